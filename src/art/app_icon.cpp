/*
 * Renders one SVG source to a PNG at each listed size, then writes the unchanged SVG text as the
 * scalable icon. It stops at the first failure and leaves the files already written in place.
 */
#include "art/app_icon.h"

#include <fstream>
#include <optional>

#include "art/art_sources.h"
#include "art/rgba_image.h"
#include "art/svg_picture.h"

namespace art {

namespace fs = std::filesystem;

std::string icon_path(int size) {
  if (size == 0) return "hicolor/scalable/apps/kvdemo.svg";
  const std::string n = std::to_string(size);
  return "hicolor/" + n + "x" + n + "/apps/kvdemo.png";
}

bool write_icons(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return art_fail(dir.string() + ": no such directory");
  const std::optional<std::string_view> source = art_source(ICON_SOURCE);
  SvgDrawing drawing(ICON_SOURCE);
  if (!source || !drawing.ok()) return false;
  // A directory that cannot be made is not reported here; it shows when the file inside it fails
  // to open.
  auto prepared = [&](int size) {
    const fs::path file = dir / icon_path(size);
    fs::create_directories(file.parent_path(), ec);
    return file;
  };
  for (int size : ICON_SIZES) {
    Canvas canvas(size, size);
    if (!drawing.draw(canvas.get(), 0, 0, size, size)) return false;
    const fs::path file = prepared(size);
    if (!save_png(canvas.surface.get(), file)) return art_fail("cannot write " + file.string());
  }
  const fs::path scalable = prepared(0);
  std::ofstream out(scalable, std::ios::binary | std::ios::trunc);
  out << *source;
  // Flushing before the test brings out write errors that the buffer would still hide.
  return out.flush() ? true : art_fail("cannot write " + scalable.string());
}

}  // namespace art
