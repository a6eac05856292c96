// Water: rings spreading from a centre. A precomputed table of distances
// plus a moving phase indexes a ripple table; every pixel is written straight
// into video memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace scenes {

inline constexpr uint32_t WATER_TABLE_BYTES = 128000;  // 320 x 200 words
inline constexpr int16_t WATER_START_PHASE = 400;
inline constexpr int16_t WATER_PHASE_STEP = 10;

using RippleTable = std::array<int16_t, 360>;

RippleTable water_ripple_table();

// The colour of a pixel whose table value is v, at phase p: the sum wraps
// as a 16-bit unsigned number before the remainder by 360.
inline uint8_t water_colour(const RippleTable& w, uint16_t v, int16_t p) {
  return uint8_t(w[uint16_t(v + p) % 360]);
}

// One frame into video memory from the table of width x height values at
// phase p, a line at a time, cycles charged.
void water_draw_frame(const RippleTable& w, std::span<const uint8_t> table, uint16_t width,
                      uint16_t height, int16_t p);

uint16_t water_scene(int16_t width, int16_t height);

}  // namespace scenes
