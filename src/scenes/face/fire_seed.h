// The fire's fuel: rows 98 and 99 of the current target, one seed value per
// column. For each column r = rand() x 10 / 32768; below 5 the seed becomes
// (rand() x 2 / 32768) x 128, that is 0 or 128; otherwise the column takes
// the seed of the one before (0 before column 0). The generator is the C
// runtime's, never seeded by the demo; the arithmetic is 32-bit signed.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr uint16_t FIRE_SEED_ROW = 98;  // and the row below it

// The seed of the next column, from the generator and the seed before.
uint8_t next_fire_seed(uint8_t seed);

void fire_seed();

}  // namespace scenes
