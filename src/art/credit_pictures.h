// cred01.gif .. cred03.gif: the pages of art/credits.txt set with pango over
// a backdrop of copper bars and a gradient sky drawn with cairo, each with a
// palette of its own.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

#include <optional>
#include <string_view>

#include "art/rgba_image.h"

namespace art {

bool make_credit_pictures();  // cred01.gif .. cred03.gif

// The true-colour render before it is quantised (for the tests); nothing and
// art_error() on failure.
std::optional<RgbaImage> credit_render(std::string_view name);

}  // namespace art
