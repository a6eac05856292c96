// lab256.gif: the texture of the rotozoomer, the SVG art/lab256.svg drawn
// as a tile among its eight neighbours so that it wraps seamlessly.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

#include <optional>
#include <string_view>

#include "art/rgba_image.h"

namespace art {

bool make_lab_texture();  // lab256.gif

// The true-colour render before it is quantised (for the tests); nothing and
// art_error() on failure.
std::optional<RgbaImage> lab_texture_render();

}  // namespace art
