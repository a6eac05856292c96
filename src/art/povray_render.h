// Pictures rendered by the POV-Ray program, run with fixed settings so that
// a scene gives the same pixels every time: anti-aliasing method 2 without
// jitter (threshold 0.1, depth 2), quality 9, four threads (the pixels do
// not depend on the count: 1, 4 and 8 give the same bytes),
// PNG output, no display, no user configuration (HOME is the render
// directory). Several scenes render at once, one process each.
#pragma once

#include <string>
#include <vector>

#include "art/rgba_image.h"

namespace art {

struct PovScene {
  std::string source;  // the .pov file's name in art/, written beside the render
  int width, height;
  bool alpha = false;                // background transparent
  std::vector<std::string> fonts{};  // families of text.h the scene's text objects name by file
};

// The render of the scene art/SOURCE, one of the art's POV-Ray scenes (the
// table in povray_render.cpp). The first call renders every one of them at
// once, one process each; later calls reuse the renders
// (the sources are built in, and the same source gives the same pixels).
// Null and the art error on failure.
const RgbaImage* povray_picture(std::string_view source);

}  // namespace art
