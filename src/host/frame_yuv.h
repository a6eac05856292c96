// Frames in the recordings' YUV 4:2:0: BT.601 studio range, chroma of each
// 2 x 2 block of the 640 x 400 canvas (frame_image.h), sited at its centre.
//
// A graphics frame is doubled on the canvas, so each 2 x 2 block is one
// pixel: its luma, blue and red difference come from a table of the row's
// palette (one lookup a pixel), and each luma row is stored once and sent
// twice. Text takes its luma from the table too, and the chroma of a block
// of one colour; other blocks mix their four colours. The table is kept
// from row to row and frame to frame while the palette stays the same.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/frame_image.h"

namespace host {

// BT.601 studio range, as integer sums.
struct Yuv {
  uint8_t y, u, v;
};
inline Yuv rgb_to_yuv(int r, int g, int b) {
  return {uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// A palette's entries as luma twice, blue and red difference, from the low
// byte up, made anew when the palette it follows changes.
class YuvTable {
 public:
  const uint32_t* follow(const pc::Palette& palette);

 private:
  std::array<uint32_t, 256> entries_{};
  pc::Palette palette_{};
  bool filled_ = false;
};

// One frame's planes: luma (half its rows when they are doubled), then blue
// and red difference.
struct YuvFrame {
  std::vector<uint8_t> bytes;
  bool doubled_rows = false;
  YuvTable table;
  // The frame in stream order as pieces of bytes (a doubled row twice).
  void pieces(std::vector<iovec>& out) const;
};

// Graphics frames straight from the palette, text through the canvas.
void frame_to_yuv420(const pc::Frame& frame, RgbImage& canvas, YuvFrame& out);
// Through the canvas, each of its pixels times its multiplier in look
// (CrtScaler::crt_look of the canvas: blue in the low byte, then green, red).
void frame_to_yuv420_with_look(const pc::Frame& frame, const std::vector<uint32_t>& look,
                               RgbImage& canvas, YuvFrame& out);

}  // namespace host
