// The generator of the water's table; run by kvbuild, never by the
// presentation.
//
//   watdat01.dat  128000 bytes: for each pixel of a width x height screen,
//                 row by row, floor(20 x its distance from the centre) as a
//                 16-bit little-endian word (the distance rounded to a
//                 32-bit float first).
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr int16_t WATER_CENTRE_X = 160;  // the middle of the screen
inline constexpr int16_t WATER_CENTRE_Y = 100;

uint16_t water_table_value(int16_t cx, int16_t cy, int16_t x, int16_t y);

uint16_t water_table_generator(int16_t cx, int16_t cy, int16_t width, int16_t height);

}  // namespace scenes
