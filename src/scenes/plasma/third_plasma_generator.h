// The generator of the third plasma's files; run by kvbuild, never by the
// presentation. The random numbers are seeded from the time of day.
//
//   plasma3.dat  64000 bytes: a 320 x 200 cloud, row by row, made by midpoint
//                subdivision with random displacement, drawn with the pixel
//                operations into a bitmap; values 1..255, a few pixels 0.
//   plasma3.col  the sine palette with entry 0 black.
#pragma once

#include <cstdint>

namespace scenes {

int16_t plasma_displacement(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint16_t plasma_edge_point(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x, int16_t y);
void plasma_subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

uint16_t third_plasma_generator();

}  // namespace scenes
