// The recordings' YUV conversion: every way this host runs gives the
// integer sums of rgb_to_yuv, and planes kept from frame to frame hold the
// same bytes as a conversion from scratch.
#include <gtest/gtest.h>

#include <random>

#include "host/frame_yuv.h"
#include "host_test_support.h"

namespace host {
namespace {

// Every corner of the colour cube (where the 16-bit sums are at their
// limits), each component's steps around its middle, then random colours.
pc::Palette edge_palette() {
  pc::Palette p{};
  std::mt19937 random(25);
  for (size_t i = 0; i < 256; ++i) {
    if (i < 8)
      p[i] = {uint8_t(i & 1 ? 255 : 0), uint8_t(i & 2 ? 255 : 0), uint8_t(i & 4 ? 255 : 0)};
    else if (i < 64)
      p[i] = {uint8_t(120 + i % 16), uint8_t(127 + i / 16), uint8_t(i % 2 ? 1 : 254)};
    else p[i] = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
  }
  return p;
}

TEST(YuvWays, EveryWayFillsTheIntegerSumsAndSplitsByThem) {
  const pc::Palette palette = edge_palette();
  std::vector<uint8_t> pixels(320 + 77);
  std::mt19937 random(7);
  for (uint8_t& p : pixels) p = uint8_t(random());
  for (const YuvWay& way : yuv_ways()) {
    SCOPED_TRACE(way.name);
    YuvEntries e{};
    way.fill(palette, e);
    for (size_t i = 0; i < 256; ++i) {
      const Yuv want = rgb_to_yuv(palette[i].r, palette[i].g, palette[i].b);
      ASSERT_EQ(e.luma[i], want.y) << i;
      ASSERT_EQ(e.u[i], want.u) << i;
      ASSERT_EQ(e.v[i], want.v) << i;
      ASSERT_EQ(e.packed[i], want.y * 0x0101u | uint32_t(want.u) << 16 | uint32_t(want.v) << 24);
    }
    // A whole number of the widest steps and a rest, and rows shorter than one step.
    for (size_t n : {size_t(320), pixels.size(), size_t(63), size_t(1)}) {
      std::vector<uint8_t> luma(2 * n), u(n), v(n);
      way.split(pixels.data(), e, n, luma.data(), u.data(), v.data());
      for (size_t x = 0; x < n; ++x) {
        ASSERT_EQ(luma[2 * x], e.luma[pixels[x]]) << n << " " << x;
        ASSERT_EQ(luma[2 * x + 1], e.luma[pixels[x]]) << n << " " << x;
        ASSERT_EQ(u[x], e.u[pixels[x]]) << n << " " << x;
        ASSERT_EQ(v[x], e.v[pixels[x]]) << n << " " << x;
      }
    }
  }
}

using hosttest::KeptFrame;

KeptFrame picture(int width, int height, int seed) {
  KeptFrame f;
  f.width = width;
  f.height = height;
  f.palette = edge_palette();
  f.pixels.resize(size_t(width) * size_t(height));
  std::mt19937 random(seed);
  // Runs of one colour, as text cells and pictures have, between changes.
  for (size_t i = 0; i < f.pixels.size(); ++i)
    f.pixels[i] = i % 7 == 0 ? uint8_t(random()) : f.pixels[i - (i > 0)];
  return f;
}

// From row `from` on, the palette with colour `index` changed.
void change_palette_below(KeptFrame& f, int from, uint8_t index, pc::Rgb colour) {
  f.row_palettes.assign(size_t(f.height), f.palette);
  f.row_numbers.clear();
  for (int y = 0; y < f.height; ++y) {
    f.row_numbers.push_back(uint16_t(y));
    if (y >= from) f.row_palettes[size_t(y)][index] = colour;
  }
}

// Each step changes the frame before it as a scene does: a row, a colour,
// the palette of some rows, the mode.
std::vector<KeptFrame> frame_sequence() {
  std::vector<KeptFrame> frames;
  frames.push_back(picture(320, 200, 1));
  frames.push_back(frames.back());  // the same again
  frames.push_back(frames.back());
  frames.back().pixels[57 * 320 + 300] ^= 0x81;  // one pixel of one row
  frames.push_back(frames.back());
  // A row's first and last pixels, and a run across pieces of another.
  frames.back().pixels[10 * 320] ^= 0x11;
  frames.back().pixels[10 * 320 + 319] ^= 0x22;
  for (int x = 13; x < 50; ++x) frames.back().pixels[11 * 320 + x] ^= 0x33;
  frames.push_back(frames.back());
  frames.back().palette[frames.back().pixels[0]] = {1, 2, 3};  // one colour
  frames.push_back(frames.back());
  change_palette_below(frames.back(), 120, frames.back().pixels[130 * 320], {200, 0, 0});
  frames.push_back(frames.back());
  std::swap(frames.back().row_palettes[3], frames.back().row_palettes[150]);  // rows swapped
  frames.push_back(frames.back());
  frames.back().row_palettes.clear();  // one palette again
  frames.back().row_numbers.clear();
  frames.push_back(picture(720, 400, 2));  // text
  frames.push_back(frames.back());
  frames.back().pixels[201 * 720 + 5] ^= 0x0F;  // one dot in the second row of a pair
  frames.push_back(frames.back());
  // Cells far apart in the two rows of a pair, and the last cell of a row.
  frames.back().pixels[40 * 720 + 70 * 9 + 2] ^= 0x0F;
  frames.back().pixels[41 * 720 + 3 * 9 + 7] ^= 0x0F;
  frames.back().pixels[41 * 720 + 75 * 9] ^= 0x0F;
  frames.back().pixels[99 * 720 + 719 - 1] ^= 0x0F;
  frames.push_back(frames.back());
  // The palette changed between the rows of a pair.
  change_palette_below(frames.back(), 301, frames.back().pixels[301 * 720], {0, 0, 200});
  frames.push_back(picture(320, 200, 1));  // graphics again, as at the start
  frames.push_back(picture(320, 240, 3));  // another shape: black on the canvas
  frames.push_back(picture(320, 200, 1));
  return frames;
}

// In each way, against a conversion from scratch in the plain one.
TEST(YuvFrame, KeptRowsHoldWhatAConversionFromScratchGives) {
  const std::vector<KeptFrame> frames = frame_sequence();
  for (const YuvWay& way : yuv_ways()) {
    SCOPED_TRACE(way.name);
    YuvFrame kept;
    kept.way = &way;
    RgbImage canvas;
    for (size_t i = 0; i < frames.size(); ++i) {
      const pc::Frame f = frames[i].view();
      frame_to_yuv420(f, canvas, kept);
      YuvFrame fresh;
      fresh.way = &yuv_ways().front();
      RgbImage fresh_canvas;
      frame_to_yuv420(f, fresh_canvas, fresh);
      ASSERT_EQ(kept.doubled_rows, fresh.doubled_rows) << "frame " << i;
      ASSERT_TRUE(kept.bytes == fresh.bytes) << "frame " << i;
    }
  }
}

}  // namespace
}  // namespace host
