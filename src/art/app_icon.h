// kvdemo's desktop icon, drawn from art/icon.svg with librsvg: a PNG file
// at each size that desktops look for in the hicolor icon theme, and the
// drawing itself as the scalable icon.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace art {

inline constexpr std::array<int, 8> ICON_SIZES = {16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr char ICON_SOURCE[] = "icon.svg";

// Where an icon theme keeps the icon of a size (0: the scalable one):
// "hicolor/48x48/apps/kvdemo.png", "hicolor/scalable/apps/kvdemo.svg".
std::string icon_path(int size);

// Writes every icon under dir (which must exist); false and the art error
// when the drawing cannot be read or a file cannot be written.
bool write_icons(const std::filesystem::path& dir);

}  // namespace art
