// What the VGA hands the host at every vertical retrace: the picture as the
// beam read it, row by row (vga.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pc {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

using Palette = std::array<Rgb, 256>;

enum class VideoMode : uint8_t { TEXT_80X25 = 0x03, GRAPHICS_320X200 = 0x13 };

struct Frame {
  uint64_t number = 0;   // retraces since power-on
  uint64_t time_ns = 0;  // emulated time of this retrace
  VideoMode mode = VideoMode::TEXT_80X25;
  int width = 0, height = 0;        // 320 x 200, or 720 x 400 for text (9 x 16 cells)
  std::span<const uint8_t> pixels;  // width * height palette indices, row after row
  Palette palette{};                // index -> colour, pel mask applied, 8 bits per component
  // When the palette changed while the frame was shown: for each row, its
  // palette in palettes (the DAC as the beam found it). Empty: every row
  // shows palette.
  std::span<const uint16_t> row_palette;
  std::span<const Palette> palettes;
  std::span<const uint16_t> cells;  // text mode: 80 x 25 words, character low, attribute high
  // Text mode: the palette indices of each cell's foreground (low byte) and
  // background (high byte), through the attribute controller, with blinking
  // applied (a blinked-off character has its background as foreground).
  std::span<const uint16_t> cell_colours;
  int cursor_col = -1, cursor_row = -1;  // text mode: where the cursor shows, -1 when hidden

  const Palette& palette_of_row(int y) const {
    return row_palette.empty() ? palette : palettes[row_palette[size_t(y)]];
  }
  Rgb colour_at(int x, int y) const { return palette_of_row(y)[pixels[size_t(y) * width + x]]; }
};

}  // namespace pc
