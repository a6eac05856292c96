/*
 * Keeps one constant table of the art's files and answers from it: the whole table, one row by
 * name, or the GIF names joined for a message. The rows live as long as the program, so spans and
 * pointers into them may be kept and need no freeing.
 */
#include "art/art_files.h"

#include <array>

namespace art {

namespace {
// The size must match the rows: one row too many does not compile, while one too few leaves a last
// row with a null name, which the name comparison in find_art_file cannot take. A range is a first
// entry and a count, so TITLE_RANGE {129, 127} ends at 129 + 127 - 1 = 255.
constexpr std::array<ArtFile, 26> FILES{{
    {"vecs.col", ArtKind::PALETTE, 0, 0, WHOLE_RANGE},
    {"kvlab.gif", ArtKind::GIF, 320, 200, LAB_RANGE},
    {"sf01.aim", ArtKind::IMAGE_BLOCK, 16, 16, SPRITE_RANGE, "kvlab.gif"},
    {"lab256.gif", ArtKind::GIF, 256, 256, WHOLE_RANGE},
    {"pmbeer.gif", ArtKind::GIF, 320, 200, WHOLE_RANGE},
    {"face.gif", ArtKind::GIF, 320, 200, WHOLE_RANGE},
    {"another.col", ArtKind::PALETTE, 0, 0, WHOLE_RANGE},
    {"another.aim", ArtKind::IMAGE_BLOCK, TITLE_WIDTH, TITLE_HEIGHT, TITLE_RANGE, "another.col"},
    {"01.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"02.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"03.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"04.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"05.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"06.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"07.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"08.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"09.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"10.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"11.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"12.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"13.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"14.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"15.aim", ArtKind::IMAGE_BLOCK, 0, STRIP_HEIGHT, TITLE_RANGE, "another.col"},
    {"cred01.gif", ArtKind::GIF, 320, 200, CREDITS_LOW_RANGE},
    {"cred02.gif", ArtKind::GIF, 320, 200, CREDITS_HIGH_RANGE},
    {"cred03.gif", ArtKind::GIF, 320, 200, CREDITS_LOW_RANGE},
}};
}  // namespace

std::span<const ArtFile> art_files() { return FILES; }

// The match is exact, case included, and a name without a row gives null, so test the result
// before use.
const ArtFile* find_art_file(std::string_view name) {
  for (const ArtFile& f : FILES)
    if (name == f.name) return &f;
  return nullptr;
}

std::string picture_names() {
  std::string names;
  // The separator goes in front of each name but the first: "kvlab.gif, lab256.gif, ...", in table
  // order.
  for (const ArtFile& f : FILES)
    if (f.kind == ArtKind::GIF) names += (names.empty() ? "" : ", ") + std::string(f.name);
  return names;
}

}  // namespace art
