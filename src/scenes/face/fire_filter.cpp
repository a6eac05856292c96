#include "scenes/face/fire_filter.h"

#include "pc/machine.h"

namespace scenes {

namespace {
// Per byte on a 486: four byte loads zero-extended and three adds (about 9),
// shr by 2 and sub 3 (3), the sign test and its branch (3), the store and
// the pointer and count steps (3).
constexpr uint64_t FIRE_FILTER_BYTE_CYCLES = 18;
}  // namespace

namespace {
// One row: every byte it reads lies past the row's end (two rows below less
// one at the nearest), so no write of the row reaches a read of it and the
// row can be computed as independent bytes.
void filter_row(uint8_t* __restrict out, const uint8_t* __restrict two_below,
                const uint8_t* __restrict four_below, uint32_t w) {
  for (uint32_t i = 0; i < w; ++i)
    out[i] = fire_value(two_below[i], two_below[i + 1], two_below[i + 2], four_below[i]);
}
}  // namespace

void fire_filter_bytes(std::span<uint8_t> s, uint16_t width, uint16_t rows) {
  const uint32_t w = width;
  if (w == 0 || s.size() < fire_filter_reach(width, rows)) return;
  uint8_t* b = s.data();
  for (uint32_t p = 0; p < uint32_t(rows) * w; p += w)
    filter_row(b + p, b + p + 2 * w - 1, b + p + 4 * w, w);
}

void fire_filter(pc::FarPtr start, uint16_t width, uint16_t rows) {
  pc::Machine& m = pc::machine();
  const uint32_t w = width, n = uint32_t(rows) * width;
  if (n == 0) return;
  const uint32_t a = start.linear();
  if (a >= pc::VGA_GRAPHICS_BASE && a < pc::VGA_MEMORY_END) {
    // On the screen: each byte four reads and a write over the video bus,
    // row by row as the beam may see it.
    for (uint32_t row = 0; row < n; row += w) {
      m.cpu.spend_cycles(FIRE_FILTER_BYTE_CYCLES * w);
      for (uint32_t q = a + row; q < a + row + w; ++q)
        m.video.write8(q, fire_value(m.video.read8(q + 2 * w - 1), m.video.read8(q + 2 * w),
                                     m.video.read8(q + 2 * w + 1), m.video.read8(q + 4 * w)));
    }
    return;
  }
  m.cpu.spend_cycles(FIRE_FILTER_BYTE_CYCLES * n);
  fire_filter_bytes(m.mem.span(start, fire_filter_reach(width, rows)), width, rows);
}

}  // namespace scenes
