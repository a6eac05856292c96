// Pictures of a user's own (kvbuild --picture NAME=FILE.png) that replace a
// rendered picture of the volume: scaled and cropped to the picture's size,
// then quantised into the same palette range as the render they replace.
#pragma once

#include <string>
#include <string_view>

#include "art/rgba_image.h"

namespace art {

// Reads FILE.png for NAME; false and `error` when NAME is not a picture of
// the volume or the file is not a PNG. Nothing is kept then.
bool set_picture_override(std::string_view name, const std::filesystem::path& png,
                          std::string& error);
void clear_picture_overrides();

// The user's picture for NAME, scaled and cropped to width x height, or
// `render` when there is none.
RgbaImage picture_or_override(std::string_view name, RgbaImage render);
bool has_override(std::string_view name);

}  // namespace art
