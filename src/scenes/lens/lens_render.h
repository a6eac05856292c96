// The lens drawn into the work bitmap: every pixel of the 140 x 140 square
// at (x, y) shows the pixel of the saved square that its table entry names.
// No arithmetic beyond the lookup: the square roots are all in the table.
#pragma once

#include <cstdint>
#include <span>

#include "pc/cpu.h"

namespace scenes {

inline constexpr uint32_t LENS_SQUARE_PIXELS = 19600;  // 140 x 140
inline constexpr uint32_t LENS_WORK_PIXELS = 64000;    // 320 x 200

// Whether every entry of a table read from a file names a pixel of the
// square (is below 19600); the scene refuses a table that does not.
bool lens_table_valid(std::span<const uint8_t> table);

// work[(y + r) x 320 + x + c] = square[entry r x 140 + c]. The square must
// lie inside the work bitmap (0 <= x <= 180, 0 <= y <= 60; a position
// outside draws nothing) and every entry must be valid. With a CPU, each
// row charges its cycles as it is drawn.
void lens_render(int16_t x, int16_t y, std::span<const uint8_t> table,
                 std::span<const uint8_t> square, std::span<uint8_t> work, pc::Cpu* cpu = nullptr);

}  // namespace scenes
