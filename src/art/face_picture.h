// face.gif: the SVG art/face.svg, with a palette of its own.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

#include <optional>
#include <string_view>

#include "art/rgba_image.h"

namespace art {

bool make_face_picture();  // face.gif

// The true-colour render before it is quantised (for the tests); nothing and
// art_error() on failure.
std::optional<RgbaImage> face_render();

}  // namespace art
