// How a put combines a source pixel s with the destination pixel d in each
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

// Whether d changes, and to what. The shade divisor 0 leaves d (the
// division would trap); the masked mode's mask bit is the caller's test.
inline bool combine_pixel(uint16_t mode, uint16_t p1, uint16_t p2, uint8_t s, uint8_t& d) {
  switch (mode) {
    case WRITE_COPY: d = s; return true;
    case WRITE_AND: d &= s; return true;
    case WRITE_OR: d |= s; return true;
    case WRITE_XOR: d ^= s; return true;
    case WRITE_TRANSPARENT:
      if (s == uint8_t(p1)) return false;
      d = s;
      return true;
    case WRITE_STENCIL:
      if (s == uint8_t(p1)) return false;
      d = uint8_t(p2);
      return true;
    case WRITE_SHADE:
      if (s == 0 || p1 == 0) return false;
      d = uint8_t(d / p1 + uint8_t(p2));
      return true;
    default: d = s; return true;
  }
}

// A row of pixels moved as the row and copy operations move them:
// WRITE_COPY moves every byte (a string move), any other mode leaves out the
// bytes equal to the key. Charges the loop's cycles.
void put_run(std::span<uint8_t> destination, std::span<const uint8_t> source, uint16_t mode,
             uint8_t key);

}  // namespace gfx
