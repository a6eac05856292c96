/*
 * Adds two moving windows onto one table to colour a row of 160 blocks; second_plasma_windows
 * places them for time t, and second_plasma_block_row reads them.
 */
#include "scenes/second_plasma_scene.h"

#include <cmath>

namespace scenes {

PlasmaWindows second_plasma_windows(float t) {
  // The quotients are taken at the precision of the sines (wider than t).
  const double td = t;
  const int row1 = int(47 * std::sin(td / 31) + 48);
  const double col1 = 47 * std::cos(td / 37) + 48;
  const int o1 = int(256 * row1 + col1);
  const int row2 = int(47 * std::cos(td / 19) + 48);
  const double col2 = 47 * std::sin(td / 24) + 48;
  // The second window is stored relative to the first: at t = 0, o1 is 256 x 48 + 95 = 12383 and
  // o2 is 256 x 95 + 48 - 12383 = 11985.
  return {uint16_t(o1), int16_t(int(256 * row2 + col2 - o1))};
}

void second_plasma_block_row(std::span<const uint8_t> table, PlasmaWindows w, uint16_t y,
                             std::span<uint8_t, 160> colours) {
  // Indexes wrap at 16 bits, so the table must hold 65536 bytes to cover every one.
  const uint16_t row = uint16_t(w.o1 + 256 * y);
  const uint16_t second = uint16_t(row + w.o2 + 1);
  for (uint16_t x = 0; x < 160; ++x) colours[x] = uint8_t(table[uint16_t(row + x)] + table[uint16_t(second + x)]);
}

}  // namespace scenes
