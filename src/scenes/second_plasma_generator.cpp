/*
 * Computes one table byte from cosine rings around (128, 128) plus one cosine wave along each
 * axis.
 */
#include "scenes/second_plasma_generator.h"

#include <cmath>

namespace scenes {

uint8_t second_plasma_table_value(uint16_t c, uint16_t r) {
  const double cf = c, rf = r;
  const double d = std::sqrt((cf - 128) * (cf - 128) + (rf - 128) * (rf - 128));
  // The 3 keeps the sum of the three cosines between 0 and 6.
  const double h = std::cos(0.09 * d) + 3 + std::cos(cf / 21) + std::cos(rf / 26);
  return uint8_t(int(83 * h + 1));  // 1..499: values from 256 up wrap
}

}  // namespace scenes
