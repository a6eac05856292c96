// The fire's filter over `rows` rows of `width` bytes from `start`, in
// increasing address order: byte p takes
//   (s[p + 2w - 1] + s[p + 2w] + s[p + 2w + 1] + s[p + 4w]) / 4 - 3,
// or 0 when that is not positive: the three bytes two rows below and the
// one four rows below. The memory is one linear array, so the neighbours of
// a row's end bytes are the ends of the adjacent rows, and the four rows
// below the last one written are read as they are. `start` may lie in
// conventional memory (the fire's bitmap) or in video memory (the burn-down
// on the screen), where every read and write is a bus access.
#pragma once

#include <cstdint>
#include <span>

#include "pc/far_ptr.h"

namespace scenes {

// Bytes a call reads and writes from its start: its rows and four below.
inline constexpr uint32_t fire_filter_reach(uint16_t width, uint16_t rows) {
  return (uint32_t(rows) + 4) * width;
}

// The value of one byte from its four sources.
inline constexpr uint8_t fire_value(uint8_t left, uint8_t below, uint8_t right, uint8_t far_below) {
  const int v = (left + below + right + far_below) / 4 - 3;
  return uint8_t(v > 0 ? v : 0);
}

// The filter on host bytes (at least fire_filter_reach of them).
void fire_filter_bytes(std::span<uint8_t> s, uint16_t width, uint16_t rows);

void fire_filter(pc::FarPtr start, uint16_t width, uint16_t rows);

}  // namespace scenes
