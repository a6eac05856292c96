// Pictures rendered by the POV-Ray program, run with fixed settings so that
// a scene gives the same pixels every time: anti-aliasing method 2 without
// jitter (threshold 0.1, depth 2), quality 9, four threads (the pixels do
// not depend on the count: 1, 4 and 8 give the same bytes),
// PNG output, no display, no user configuration (HOME is the render
// directory). Several scenes render at once, one process each.
#pragma once

#include <span>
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

// The renders in the order of the scenes; empty (and the art error) when one
// fails. A scene's font files are copied beside it under their own names.
std::vector<RgbaImage> povray_render(std::span<const PovScene> scenes);

// Every POV-Ray scene of the art.
std::span<const PovScene> pov_scenes();

// The render of the scene art/SOURCE. The first call renders every scene of
// pov_scenes() at once, one process each; later calls reuse the renders
// (the sources are built in, and the same source gives the same pixels).
// Null and the art error on failure.
const RgbaImage* povray_picture(std::string_view source);

}  // namespace art
