/*
 * Fills a 768-byte palette from three sines of the entry number, three bytes per entry in the
 * order red, green, blue.
 */
#include "scenes/plasma/sine_palette.h"

#include <cmath>
#include <numbers>

namespace scenes {

namespace {
// Period 64: entry 16 gives 62, entry 48 gives 0.
uint8_t sine_component(uint16_t i, double period) {
  return uint8_t(int(31 * std::sin(i * std::numbers::pi * 2 / period) + 31));
}
}  // namespace

PaletteEntry sine_palette_entry(uint16_t i) {
  return {sine_component(i, 64), sine_component(i, 128), sine_component(i, 256)};
}

PaletteBytes sine_palette() {
  PaletteBytes p{};
  for (uint16_t i = 0; i < 256; ++i) {
    const PaletteEntry e = sine_palette_entry(i);
    p[3 * i] = e.red;
    p[3 * i + 1] = e.green;
    p[3 * i + 2] = e.blue;
  }
  return p;
}

}  // namespace scenes
