// The generator of the second plasma's files; run by kvbuild, never by the
// presentation.
//
//   plasma2.dat  70000 bytes: the value of row r, column c (0..255 each) at
//                byte 256 r + c, the low 8 bits of 83 (cos(0.09 d) + 3 +
//                cos(c / 21) + cos(r / 26)) + 1, d the distance from (128,
//                128); bytes 65536 on are padding, written as zeros.
//   plasma2.col  the sine palette (sine_palette.h).
#pragma once

#include <cstdint>

namespace scenes {

// The table's byte for row r and column c (0..255 each).
uint8_t second_plasma_table_value(uint16_t c, uint16_t r);

uint16_t second_plasma_generator();

}  // namespace scenes
