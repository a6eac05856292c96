// Pictures, sprites and palettes as the presentation stores them, written
// and read with the program's own code on the current emulated PC: GIF87a
// through gif_create/gif_write from a bitmap, animation data files holding
// one ImageBlock through aim_create/aim_write, and 768-byte palettes through
// a stream. Names are DOS paths of the emulated PC (C: or the mounted volume).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "art/quantise.h"

namespace art {

bool write_gif(std::string_view name, const IndexedPicture& picture);
bool write_image_block(std::string_view name,
                       const IndexedPicture& picture);  // the palette is not stored
bool write_palette(std::string_view name, const PaletteData& palette);

// A picture of the size given, read into a bitmap of that size; nothing
// when it does not read or its screen is of another size.
std::optional<IndexedPicture> read_gif(std::string_view name, int width, int height);
std::optional<IndexedPicture> read_image_block(std::string_view name);  // palette left black
std::optional<PaletteData> read_palette(std::string_view name);

}  // namespace art
