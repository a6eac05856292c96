// The dot scene's flame: each pixel becomes a quarter of the sum of its left
// and right neighbours, itself and the pixel two rows below, less 3 (never
// below 0), written two rows above the row it reads.
//
// Rows y = 2 to rows + 1 are filtered, top to bottom, so every read sees
// the pixels of before the pass; rows 0 to rows - 1 are written and the four
// rows below keep what was drawn. A row's first pixel takes as its left neighbour
// the last pixel of the row above, its last pixel as its right neighbour the
// first of the row below: the memory is one run of bytes.
#pragma once

#include <cstdint>
#include <span>

namespace scenes {

// The bytes the filter touches: rows + 4 rows of width (the last row read is rows + 3).
inline constexpr uint32_t flame_filter_bytes(uint16_t width, uint16_t rows) {
  return (uint32_t(rows) + 4) * width;
}

// Runs one pass when pixels holds flame_filter_bytes; a shorter run is left
// alone. Charges its 486 cycles to the current machine.
void flame_filter(std::span<uint8_t> pixels, uint16_t width, uint16_t rows);

}  // namespace scenes
