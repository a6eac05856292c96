#include "scenes/objects/flame_filter.h"

#include "pc/machine.h"

namespace scenes {

namespace {
// Per byte: four byte loads zero-extended and added, shr by 2, the compare
// with 3 and its branch, the subtract, the store two rows up, the loop.
constexpr uint64_t CYCLES_PER_FILTERED_BYTE = 16;

// Pixels per run of the inner loop: a fixed count the compiler turns into
// vector instructions.
constexpr uint16_t RUN = 16;

inline uint8_t flame(uint8_t left, uint8_t centre, uint8_t right, uint8_t below) {
  const uint16_t v = uint16_t(left + centre + right + below) / 4;
  return uint8_t(v < 3 ? 0 : v - 3);
}

// One output row from the rows around it; out never overlaps what the row
// reads (left is the byte before the row's first).
void filter_row(uint8_t* __restrict out, const uint8_t* __restrict left, const uint8_t* __restrict below,
                uint16_t width) {
  uint32_t x = 0;
  for (; x + RUN <= width; x += RUN) {
    uint8_t* __restrict o = out + x;
    const uint8_t* l = left + x;
    const uint8_t* b = below + x;
    for (int i = 0; i < RUN; ++i) o[i] = flame(l[i], l[i + 1], l[i + 2], b[i]);
  }
  for (; x < width; ++x) out[x] = flame(left[x], left[x + 1], left[x + 2], below[x]);
}
}  // namespace

void flame_filter(std::span<uint8_t> pixels, uint16_t width, uint16_t rows) {
  if (width == 0 || pixels.size() < flame_filter_bytes(width, rows)) return;
  uint8_t* p = pixels.data();
  for (uint32_t y = 2; y < uint32_t(rows) + 2; ++y)
    filter_row(p + (y - 2) * width, p + y * width - 1, p + (y + 2) * width, width);
  pc::machine().cpu.spend_cycles(CYCLES_PER_FILTERED_BYTE * width * rows);
}

}  // namespace scenes
