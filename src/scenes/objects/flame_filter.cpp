#include "scenes/objects/flame_filter.h"

#include "pc/machine.h"

namespace scenes {

namespace {
// Per byte: four byte loads zero-extended and added, shr by 2, the compare
// with 3 and its branch, the subtract, the store two rows up, the loop.
constexpr uint64_t CYCLES_PER_FILTERED_BYTE = 16;

// One output row from the four rows around it; out never overlaps what the
// row reads.
void filter_row(uint8_t* __restrict out, const uint8_t* __restrict left, const uint8_t* __restrict below,
                uint16_t width) {
  for (uint16_t x = 0; x < width; ++x) {
    const uint16_t sum = uint16_t(left[x] + left[x + 1] + left[x + 2] + below[x]);
    const uint16_t v = sum / 4;
    out[x] = uint8_t(v < 3 ? 0 : v - 3);
  }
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
