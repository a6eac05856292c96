// How a put combines source pixels with the destination pixels in each
// write mode (WriteMode, with its two parameters p1 and p2).
#pragma once

#include <cstdint>
#include <span>

#include "gfx/bitmap.h"

namespace gfx {

inline bool is_masked_mode(uint16_t mode) {
  return mode != WRITE_COPY && mode != WRITE_AND && mode != WRITE_OR && mode != WRITE_XOR &&
         mode != WRITE_TRANSPARENT && mode != WRITE_STENCIL && mode != WRITE_SHADE;
}

// A row of source pixels s combined into the destination pixels d, d
// changing where the mode says and to what; the mode is decided once for
// the row, not at every pixel. The shade divisor 0 leaves d (the division
// would trap). A masked mode copies: its mask bits are the caller's test.
inline void combine_row(uint16_t mode, uint16_t p1, uint16_t p2, std::span<const uint8_t> s,
                        std::span<uint8_t> d) {
  const auto each = [&](auto combine) {
    for (size_t i = 0; i < s.size(); ++i) combine(s[i], d[i]);
  };
  const uint8_t key = uint8_t(p1), colour = uint8_t(p2);
  switch (mode) {
    case WRITE_AND: return each([](uint8_t a, uint8_t& b) { b &= a; });
    case WRITE_OR: return each([](uint8_t a, uint8_t& b) { b |= a; });
    case WRITE_XOR: return each([](uint8_t a, uint8_t& b) { b ^= a; });
    // Every pixel is stored, the kept ones unchanged: a store under a
    // condition becomes slow lane-by-lane code in WebAssembly's vectors.
    case WRITE_TRANSPARENT: return each([key](uint8_t a, uint8_t& b) { b = a != key ? a : b; });
    case WRITE_STENCIL:
      return each([key, colour](uint8_t a, uint8_t& b) { b = a != key ? colour : b; });
    case WRITE_SHADE:
      if (p1 == 0) return;
      return each([p1, colour](uint8_t a, uint8_t& b) {
        if (a != 0) b = uint8_t(b / p1 + colour);
      });
    default: return each([](uint8_t a, uint8_t& b) { b = a; });
  }
}

// A row of pixels moved as the row and copy operations move them:
// WRITE_COPY moves every byte (a string move), any other mode leaves out the
// bytes equal to the key. Charges the loop's cycles.
void put_run(std::span<uint8_t> destination, std::span<const uint8_t> source, uint16_t mode,
             uint8_t key);

}  // namespace gfx
