/*
 * Turns one pixel's offset from the centre into a table word: offset (3, 4) gives distance 5,
 * hence 100.
 */
#include "scenes/water_table_generator.h"

#include <cmath>

namespace scenes {

uint16_t water_table_value(int16_t cx, int16_t cy, int16_t x, int16_t y) {
  const int16_t dx = int16_t(cx - x), dy = int16_t(cy - y);
  const int32_t s = int32_t(dx) * dx + int32_t(dy) * dy;
  const float r = float(std::sqrt(double(s)) * 20);
  return uint16_t(int32_t(std::floor(r)));
}

}  // namespace scenes
