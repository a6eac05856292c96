#include "scenes/objects/flame_filter.h"

#include <cstring>

#include "pc/machine.h"

namespace scenes {

namespace {
// Per byte: four byte loads zero-extended and added, shr by 2, the compare
// with 3 and its branch, the subtract, the store two rows up, the loop.
constexpr uint64_t CYCLES_PER_FILTERED_BYTE = 16;

inline uint8_t flame(uint8_t left, uint8_t centre, uint8_t right, uint8_t below) {
  const uint16_t v = uint16_t(left + centre + right + below) / 4;
  return uint8_t(v < 3 ? 0 : v - 3);
}

#if defined(__wasm_simd128__)
// WebAssembly's compiler widens the loop below to 32-bit lanes and spends
// more on shuffles than it saves; the same sums on explicit 16-bit lanes
// run near the native speed.
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Words8 = uint16_t __attribute__((vector_size(16)));

Words8 widened(const uint8_t* p) {
  Bytes8 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return __builtin_convertvector(bytes, Words8);
}

// Pixels x to x + 7 of the row, as flame() makes them.
void flame_lanes(uint8_t* out, const uint8_t* left, const uint8_t* below, uint32_t x) {
  const Words8 three = {3, 3, 3, 3, 3, 3, 3, 3}, zero = {};
  const Words8 sum =
      widened(left + x) + widened(left + x + 1) + widened(left + x + 2) + widened(below + x);
  const Words8 quarter = sum >> 2;
  const Bytes8 bytes = __builtin_convertvector(quarter > three ? quarter - three : zero, Bytes8);
  std::memcpy(out + x, &bytes, sizeof bytes);
}
#endif

// One output row from the rows around it; out never overlaps what the row
// reads (left is the byte before the row's first).
void filter_row(uint8_t* __restrict out, const uint8_t* __restrict left,
                const uint8_t* __restrict below, uint16_t width) {
  uint32_t x = 0;
#if defined(__wasm_simd128__)
  for (; x + 8 <= width; x += 8) flame_lanes(out, left, below, x);
#else
  // Pixels per run of the inner loop: a fixed count the compiler turns into
  // vector instructions.
  constexpr uint16_t RUN = 16;
  for (; x + RUN <= width; x += RUN) {
    uint8_t* __restrict o = out + x;
    const uint8_t* l = left + x;
    const uint8_t* b = below + x;
    for (int i = 0; i < RUN; ++i) o[i] = flame(l[i], l[i + 1], l[i + 2], b[i]);
  }
#endif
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
