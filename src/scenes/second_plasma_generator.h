// The generator of "plasma2.dat" (the 256 x 256 table of the second plasma)
// and "plasma2.col", run by kvbuild; the presentation never runs it.
#pragma once

#include <cstdint>

namespace scenes {

// The table's byte for row r and column c (0..255 each).
uint8_t second_plasma_table_value(uint16_t c, uint16_t r);

uint16_t second_plasma_generator();

}  // namespace scenes
