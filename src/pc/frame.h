// What the VGA hands the host at every vertical retrace.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

enum class VideoMode : uint8_t { TEXT_80X25 = 0x03, GRAPHICS_320X200 = 0x13 };

struct Frame {
  uint64_t number = 0;     // retraces since power-on
  uint64_t time_ns = 0;    // emulated time of this retrace
  VideoMode mode = VideoMode::TEXT_80X25;
  int width = 0, height = 0;          // 320 x 200, or 720 x 400 for text (9 x 16 cells)
  std::span<const uint8_t> pixels;    // width * height palette indices, row after row
  std::array<Rgb, 256> palette{};     // index -> colour, pel mask applied, 8 bits per component
  std::span<const uint16_t> cells;    // text mode: 80 x 25 words, character low, attribute high
  int cursor_col = -1, cursor_row = -1;  // text mode: where the cursor shows, -1 when hidden

  Rgb colour_at(int x, int y) const { return palette[pixels[size_t(y) * width + x]]; }
};

}  // namespace pc
