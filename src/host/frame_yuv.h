// Frames in the recordings' YUV 4:2:0: BT.601 studio range, chroma of each
// 2 x 2 block of the 640 x 400 canvas (frame_image.h), sited at its centre.
//
// A graphics frame is doubled on the canvas, so each 2 x 2 block is one
// pixel: its luma, blue and red difference come from a table of the row's
// palette (one lookup a pixel), and each luma row is stored once and sent
// twice. Text takes its luma from the table too, and the chroma of a block
// of one colour; other blocks mix their four colours. Each of the frame's
// palettes keeps its table from frame to frame while it stays the same, and
// a row whose pixels and table are the frame before's keeps its planes.
#pragma once

#include <sys/uio.h>

#include <array>
#include <cstdint>
#include <span>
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

// A palette's 256 entries in YUV.
struct YuvEntries {
  alignas(64) std::array<uint8_t, 256> luma;
  alignas(64) std::array<uint8_t, 256> u;  // blue difference
  alignas(64) std::array<uint8_t, 256> v;  // red difference
  // Luma twice, blue and red difference, from the low byte up.
  alignas(64) std::array<uint32_t, 256> packed;
};

// The ways of a conversion's two steps: a palette's entries made, and n
// pixels looked up in them and split into doubled luma (2n bytes), blue and
// red difference (n bytes each).
struct YuvWay {
  const char* name;
  void (*fill)(const pc::Palette& palette, YuvEntries& out);
  void (*split)(const uint8_t* pixels, const YuvEntries& table, size_t n, uint8_t* luma, uint8_t* u,
                uint8_t* v);
};
// The ways this host's processor runs, the fastest last: each gives the
// same bytes.
std::span<const YuvWay> yuv_ways();

// The entries of a palette, made anew when the palette it follows changes,
// each time under a new generation (never 0).
class YuvTable {
 public:
  void follow(const pc::Palette& palette, const YuvWay& way, uint64_t& last_generation);
  uint64_t generation() const { return generation_; }
  const YuvEntries& entries() const { return entries_; }

 private:
  YuvEntries entries_{};
  pc::Palette palette_{};
  uint64_t generation_ = 0;
};

// One frame's planes: luma (half its rows when they are doubled), then blue
// and red difference.
struct YuvFrame {
  // The way it is made in: the fastest, unless a measurement chooses another.
  const YuvWay* way = &yuv_ways().back();
  std::vector<uint8_t> bytes;
  bool doubled_rows = false;
  // The frame in stream order as pieces of bytes (a doubled row twice).
  void pieces(std::vector<iovec>& out) const;

  // The tables of the frame's palettes (one, or one a palette of its rows).
  std::vector<YuvTable> tables;
  uint64_t last_generation = 0;
  // The rows in the planes: each one's pixels and its table's generation
  // (0 for none), all of them at the width and height of the last frame.
  int kept_width = 0, kept_height = 0;
  std::vector<uint8_t> kept_pixels;
  std::vector<uint64_t> kept_generations;
};

// Graphics and text frames from their palettes' tables, any other shape
// (black) through the canvas.
void frame_to_yuv420(const pc::Frame& frame, RgbImage& canvas, YuvFrame& out);
// Through the canvas, each of its pixels times its multiplier in look
// (CrtScaler::crt_look of the canvas: blue in the low byte, then green, red).
void frame_to_yuv420_with_look(const pc::Frame& frame, const std::vector<uint32_t>& look,
                               RgbImage& canvas, YuvFrame& out);

}  // namespace host
