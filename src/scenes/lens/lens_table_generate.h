// The generator of the bouncing lens's table; run by kvbuild, never by the
// presentation.
//
//   lendat01.dat  39200 bytes: 140 x 140 16-bit little-endian entries, row
//                 by row. Entry r x 140 + c belongs to pixel (c, r) of the
//                 lens square and holds the index s x 140 + t of the pixel
//                 (t, s) of the picture square under the lens that it shows:
//                 inside a disc of radius about 64.29 a sphere of radius 70
//                 seen from 27 pixels away magnifies the middle about 2.6
//                 times; outside it every entry is its own pixel.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr char LENS_TABLE_FILE[] = "lendat01.dat";
inline constexpr int16_t LENS_SIZE = 140;  // the square's side, D
inline constexpr uint16_t LENS_ENTRIES = 19600;
inline constexpr uint32_t LENS_TABLE_BYTES = 2 * LENS_ENTRIES;

// The entry of the lens pixel at (x, y) from the square's centre, x and y
// from -70 to 69. The one place where the table's precisions meet: the
// eye distance is a float, the disc's bound a double, the displacement
// extended.
uint16_t lens_table_entry(int16_t x, int16_t y);

// Writes "lendat01.dat" to a DOS file; 1 when written, 0 after a failure
// (graphics stopped, its line printed, everything it took given back).
uint16_t lens_table_generate();

}  // namespace scenes
