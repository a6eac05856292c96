#include "scenes/lens/lens_render.h"

#include "scenes/lens/lens_motion.h"
#include "scenes/lens/lens_table_generate.h"

namespace scenes {

namespace {
// Per pixel, as the compiled loop runs with far pointers: the table word
// (les and mov, 7), the square's byte at that index (6), the work pixel's
// address and its store (3), the column counter and the jump (5).
constexpr uint64_t PIXEL_CYCLES = 21;
// Per row: the row's start in the work bitmap (an imul by 320, 13 to 26)
// and the outer counter.
constexpr uint64_t ROW_CYCLES = 30;
constexpr uint32_t WORK_PITCH = 320;

uint16_t entry_at(std::span<const uint8_t> table, uint32_t i) {
  return uint16_t(table[2 * i] | table[2 * i + 1] << 8);
}
}  // namespace

bool lens_table_valid(std::span<const uint8_t> table) {
  if (table.size() < LENS_TABLE_BYTES) return false;
  for (uint32_t i = 0; i < LENS_ENTRIES; ++i)
    if (entry_at(table, i) >= LENS_SQUARE_PIXELS) return false;
  return true;
}

void lens_render(int16_t x, int16_t y, std::span<const uint8_t> table,
                 std::span<const uint8_t> square, std::span<uint8_t> work, pc::Cpu* cpu) {
  if (x < 0 || x > LENS_X_LIMIT || y < 0 || y > LENS_Y_LIMIT) return;
  if (table.size() < LENS_TABLE_BYTES || square.size() < LENS_SQUARE_PIXELS ||
      work.size() < LENS_WORK_PIXELS)
    return;
  const uint8_t* entries = table.data();
  for (uint32_t r = 0; r < uint32_t(LENS_SIZE); ++r) {
    if (cpu) cpu->spend_cycles(ROW_CYCLES + LENS_SIZE * PIXEL_CYCLES);
    uint8_t* out = work.data() + (uint32_t(y) + r) * WORK_PITCH + uint32_t(x);
    for (uint32_t c = 0; c < uint32_t(LENS_SIZE); ++c, entries += 2)
      out[c] = square[entries[0] | entries[1] << 8];
  }
}

}  // namespace scenes
