// The generator of "watdat01.dat": 20 x the distance of every pixel from a
// centre, as 16-bit words; run by kvbuild, never by the presentation.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr int16_t WATER_CENTRE_X = 160;  // the middle of the screen
inline constexpr int16_t WATER_CENTRE_Y = 100;

uint16_t water_table_value(int16_t cx, int16_t cy, int16_t x, int16_t y);

uint16_t water_table_generator(int16_t cx, int16_t cy, int16_t width, int16_t height);

}  // namespace scenes
