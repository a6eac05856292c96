#include "scenes/lens/lens_table_generate.h"

#include <cmath>

#include "pc/c_runtime.h"
#include "pc/extended.h"
#include "pc/machine.h"
#include "scenes/scene_resources.h"

namespace scenes {

namespace {
constexpr int16_t RADIUS = 70;  // R
constexpr float EYE = 27.0f;    // d
// Per entry: the two squares and their sum, fild and fcomp against the
// bound; inside the disc fsqrt, two fmul/fdiv/fadd chains and two
// truncations through the library (about 60 cycles each), the index
// product and one word store.
constexpr uint64_t ENTRY_CYCLES = 420;
constexpr uint16_t WRITE_PIECE = LENS_ENTRIES;  // two writes of 19600 bytes

uint16_t own_pixel(int16_t x, int16_t y) {
  return uint16_t((y + RADIUS) * LENS_SIZE + (x + RADIUS));
}
}  // namespace

uint16_t lens_table_entry(int16_t x, int16_t y) {
  // K = sqrt(R^2 - d^2), about 64.5833, and the bound trunc(K) x K = 4133.33.
  const double k = std::sqrt(double(RADIUS * RADIUS) - double(EYE) * double(EYE));
  const int32_t r2 = int32_t(x) * x + int32_t(y) * y;
  if (!(std::trunc(k) * k > double(r2))) return own_pixel(x, y);
  const pc::Extended z =
      std::sqrt(double(RADIUS * RADIUS - r2));  // the library's double square root
  const auto displaced = [&](int16_t a) {
    return int16_t(pc::trunc(pc::Extended(a) * pc::Extended(EYE) / z + pc::Extended(0.5)));
  };
  return own_pixel(displaced(x), displaced(y));
}

uint16_t lens_table_generate() {
  pc::Machine& m = pc::machine();
  storage::Stream* out = generator_create(LENS_TABLE_FILE);
  if (!out) return 0;
  const pc::FarPtr buffer = pc::c_runtime::farmalloc(LENS_TABLE_BYTES);
  if (buffer.is_null()) {
    scene_fail_closing(out, MSG_NO_FREE_MEMORY);
    return 0;
  }
  const std::span<uint8_t> table = m.mem.span(buffer, LENS_TABLE_BYTES);
  uint32_t at = 0;
  for (int16_t y = -RADIUS; y < RADIUS; ++y) {
    m.cpu.spend_cycles(LENS_SIZE * ENTRY_CYCLES);
    for (int16_t x = -RADIUS; x < RADIUS; ++x, at += 2) {
      const uint16_t entry = lens_table_entry(x, y);
      table[at] = uint8_t(entry);
      table[at + 1] = uint8_t(entry >> 8);
    }
  }
  const bool written =
      generator_write(out, LENS_TABLE_FILE, storage::conventional_block(buffer, LENS_TABLE_BYTES),
                      LENS_TABLE_BYTES, WRITE_PIECE);
  storage::stream_close(out, storage::STREAM_CLOSE_AND_FREE);
  pc::c_runtime::farfree(buffer);
  return written;
}

}  // namespace scenes
