/*
 * Builds the ripple table and colours a line of pixels from it; values must hold at least as many
 * entries as out.
 */
#include "scenes/water_scene.h"

#include <cmath>
#include <cstdlib>

namespace scenes {

RippleTable water_ripple_table() {
  RippleTable w{};
  // The short 3.1415 leaves entry 90 just under 256, so it truncates to 255 and still fits a byte.
  for (int i = 0; i < 360; ++i) w[i] = int16_t(std::abs(int(256.0 * std::sin(i * 3.1415 / 180.0))));
  return w;
}

void water_line(const RippleTable& w, std::span<const uint16_t> values, int16_t p, std::span<uint8_t> out) {
  for (size_t x = 0; x < out.size(); ++x) out[x] = water_colour(w, values[x], p);
}

}  // namespace scenes
