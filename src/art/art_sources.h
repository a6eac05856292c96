// The editable sources of the art (SVG drawings, POV-Ray scenes, texts,
// colour stops), kept in the repository's art/ folder and built into the
// program (cmake/EmbedFiles.cmake), and the one error string of the art
// steps.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace art {

struct EmbeddedFile {
  const char* name;  // relative to art/, e.g. "palettes/vecs.txt"
  const unsigned char* bytes;
  size_t size;
};
extern const EmbeddedFile EMBEDDED_ART_SOURCES[];
extern const size_t EMBEDDED_ART_SOURCES_COUNT;

// The whole file art/NAME, or nothing (and the art error says why): the
// built-in copy, or the file NAME in the directory given to
// use_art_directory.
std::optional<std::string_view> art_source(std::string_view name);

// Later art sources come from the host directory `dir`, laid out as art/ is
// (what export_art writes); false with the art error when it is not a
// directory. An empty path: the built-in sources again.
bool use_art_directory(const std::filesystem::path& dir);

// Writes the built-in sources into `dir`, which is made and must not exist
// yet or be empty; false with the art error otherwise.
bool export_art(const std::filesystem::path& dir);

// Why the last art step failed.
const std::string& art_error();
bool art_fail(std::string message);  // sets it, false

}  // namespace art
