// The second plasma: two 160 x 100 windows drifting over a 256 x 256 table
// on Lissajous paths; each 2 x 2 block shows the sum of the two layers,
// written straight into video memory.
#pragma once

#include <cstdint>
#include <span>

namespace scenes {

inline constexpr uint32_t SECOND_PLASMA_TABLE_BYTES = 70000;  // 65536 of table, then padding

// Table offsets of the two windows at time t: the first window starts at o1,
// the second at o1 + o2 + 1.
struct PlasmaWindows {
  uint16_t o1;
  int16_t o2;
};

PlasmaWindows second_plasma_windows(float t);

// One line of 160 block colours for block row y (0..99).
void second_plasma_block_row(std::span<const uint8_t> table, PlasmaWindows w, uint16_t y,
                             std::span<uint8_t, 160> colours);

// The whole screen for the windows, written into video memory a word at a
// time (each block on an even and the following odd line), cycles charged.
void second_plasma_draw_frame(std::span<const uint8_t> table, PlasmaWindows w);

uint16_t second_plasma_scene();

}  // namespace scenes
