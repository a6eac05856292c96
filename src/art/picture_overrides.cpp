/*
 * Holds one table, shared by the whole process, from picture name to replacement image. An
 * override has to be set before the build step for that picture asks picture_or_override.
 */
#include "art/picture_overrides.h"

#include <map>

#include "art/art_files.h"

namespace art {

namespace {
// The table is built on first use; std::less<> allows lookups by string_view without making a
// string.
std::map<std::string, RgbaImage, std::less<>>& overrides() {
  static std::map<std::string, RgbaImage, std::less<>> table;
  return table;
}
}  // namespace

bool set_picture_override(std::string_view name, const std::filesystem::path& png,
                          std::string& error) {
  const ArtFile* file = find_art_file(name);
  if (!file || file->kind != ArtKind::GIF) {
    error = "'" + std::string(name) + "' is not a picture of the volume (" + picture_names() + ")";
    return false;
  }
  RgbaImage image = load_png(png, error);
  // A width of 0 is how a failed load shows; `error` was passed to load_png for the reason.
  if (image.width == 0) return false;
  // Scaling happens once, here; a second override for the same name replaces the first.
  overrides()[std::string(name)] = cover(image, file->width, file->height);
  return true;
}

void clear_picture_overrides() { overrides().clear(); }

bool has_override(std::string_view name) { return overrides().find(name) != overrides().end(); }

RgbaImage picture_or_override(std::string_view name, RgbaImage render) {
  const auto it = overrides().find(name);
  return it == overrides().end() ? render : it->second;
}

}  // namespace art
