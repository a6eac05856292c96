/*
 * Turns palette indices into colour bytes, looking each one up in the palette of its own row, so
 * rows may differ in palette. One path fits the frame to the fixed canvas; the other keeps its
 * size and adds alpha. Both overwrite the caller's image.
 */
#include "host/frame_image.h"

#include <numeric>

namespace host {

namespace {

// Returns the position after the pixel, so calls nest to write one colour twice.
uint8_t* put(uint8_t* p, pc::Rgb c) {
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  return p + 3;
}

}  // namespace

void frame_to_canvas(const pc::Frame& frame, RgbImage& out) {
  out.width = CANVAS_WIDTH;
  out.height = CANVAS_HEIGHT;
  // Cleared before the shape test, so the early return leaves no earlier picture behind.
  out.rgb.assign(size_t(CANVAS_WIDTH) * CANVAS_HEIGHT * 3, 0);
  const bool doubled = frame.width * 2 == CANVAS_WIDTH && frame.height * 2 == CANVAS_HEIGHT;
  const bool text =
      frame.width == CANVAS_WIDTH / 8 * TEXT_CELL_WIDTH && frame.height == CANVAS_HEIGHT;
  if (!doubled && !text) return;  // a frame of no known shape records as black
  for (int y = 0; y < CANVAS_HEIGHT; ++y) {
    uint8_t* p = out.rgb.data() + size_t(y) * CANVAS_WIDTH * 3;
    // Doubled, canvas rows 6 and 7 both read source row 3.
    const int source_row = doubled ? y / 2 : y;
    const uint8_t* row = frame.pixels.data() + size_t(source_row) * frame.width;
    const pc::Palette& palette = frame.palette_of_row(source_row);
    if (doubled) {
      for (int x = 0; x < frame.width; ++x) p = put(put(p, palette[row[x]]), palette[row[x]]);
    } else {
      // 80 cells of 8 kept dots fill the 640 pixels exactly.
      for (int cell = 0; cell < frame.width; cell += TEXT_CELL_WIDTH)
        for (int dot = 0; dot < TEXT_CELL_WIDTH - 1; ++dot) p = put(p, palette[row[cell + dot]]);
    }
  }
}

void frame_to_rgba(const pc::Frame& frame, RgbaImage& out) {
  out.width = frame.width;
  out.height = frame.height;
  // No clearing needed: the loops write all four bytes of each pixel.
  out.rgba.resize(frame.pixels.size() * 4);
  uint8_t* p = out.rgba.data();
  for (int y = 0; y < frame.height; ++y) {
    const pc::Palette& palette = frame.palette_of_row(y);
    for (const uint8_t index :
         frame.pixels.subspan(size_t(y) * size_t(frame.width), size_t(frame.width))) {
      const pc::Rgb c = palette[index];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 0xFF;
      p += 4;
    }
  }
}

PixelAspect crt_pixel_aspect(int width, int height) {
  // A pixel is (4 / width) wide and (3 / height) tall.
  const int x = 4 * height, y = 3 * width;
  // For 720 x 400, 1600:2160 divided by 80 gives 20:27.
  const int g = std::gcd(x, y);
  return {x / g, y / g};
}

}  // namespace host
