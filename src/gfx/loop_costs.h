// CPU cycles that the library's own pixel loops charge, estimated for a
// 486-class processor from its instruction timings: string moves and stores
// per double word, and the loops that load, test and store pixel by pixel.
#pragma once

#include <cstdint>

namespace gfx {

inline constexpr uint64_t CYCLES_PER_MOVED_DWORD = 3;   // rep movsd
inline constexpr uint32_t MOVED_UNIT_BYTES = 4;         // what one rep movsd step moves
inline constexpr uint64_t CYCLES_PER_STORED_DWORD = 4;  // rep stosd
inline constexpr uint64_t CYCLES_PER_TESTED_PIXEL = 5;  // lodsb, cmp, jz, stosb
inline constexpr uint64_t CYCLES_PER_LINE_STEP = 7;     // one Bresenham step and its store
inline constexpr uint64_t CYCLES_PER_PIXEL_CALL = 40;   // a single pixel: checks, map, store

inline constexpr uint64_t moved_bytes_cycles(uint64_t n) {
  return (n + 3) / 4 * CYCLES_PER_MOVED_DWORD;
}
inline constexpr uint64_t stored_bytes_cycles(uint64_t n) {
  return (n + 3) / 4 * CYCLES_PER_STORED_DWORD;
}

}  // namespace gfx
