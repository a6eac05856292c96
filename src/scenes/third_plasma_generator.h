// The generator of "plasma3.dat" (a fractal cloud made by midpoint
// subdivision with random displacement, drawn with the pixel operations into
// a bitmap) and "plasma3.col"; run by kvbuild, never by the presentation.
#pragma once

#include <cstdint>

namespace scenes {

int16_t plasma_displacement(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint16_t plasma_edge_point(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x, int16_t y);
void plasma_subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

uint16_t third_plasma_generator();

}  // namespace scenes
