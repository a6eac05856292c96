// Frames as RGB pictures, the form every output starts from.
//
// The page draws a frame at its own size in RGBA (four bytes a pixel, alpha
// opaque) and scales it to the 4:3 shape as the window does.
//
// A frame is palette indices; the pictures here are 8-bit RGB, three bytes a
// pixel, row after row. Recordings need one size for the whole run, so they
// use the canvas below: 320 x 200 doubled to 640 x 400, and text mode
// (720 x 400, cells 9 dots wide) with the ninth dot of each cell left out,
// as the VGA shows it in its 8-dot mode. Both fill the 4:3 frame with
// pixels 5:6 (width to height).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/frame.h"

namespace host {

inline constexpr int CANVAS_WIDTH = 640;
inline constexpr int CANVAS_HEIGHT = 400;
inline constexpr int TEXT_CELL_WIDTH = 9;

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

// The frame on the recording canvas (640 x 400).
void frame_to_canvas(const pc::Frame& frame, RgbImage& out);

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
};

// The frame at its own size (320 x 200, or 720 x 400 for text).
void frame_to_rgba(const pc::Frame& frame, RgbaImage& out);

// Pixel aspect (width : height) of a frame shown in the 4:3 shape of the CRT.
struct PixelAspect {
  int x, y;
};
PixelAspect crt_pixel_aspect(int width, int height);

}  // namespace host
