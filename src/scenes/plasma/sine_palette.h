// The palette the plasma generators write: red, green and blue are sine waves
// of periods 64, 128 and 256 entries, each 0..62.
#pragma once

#include <cstdint>

#include "scenes/palette_fades.h"

namespace scenes {

struct PaletteEntry {
  uint8_t red, green, blue;
};

PaletteEntry sine_palette_entry(uint16_t i);
PaletteBytes sine_palette();

}  // namespace scenes
