/*
 * Computes the distance table in memory, writes it to its file and returns 1 only if the whole
 * write succeeded. Every way out after the allocation frees the buffer.
 */
#include "scenes/water/water_table_generator.h"

#include <algorithm>
#include <cmath>

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/scene_resources.h"
#include "scenes/water/water_scene.h"

namespace scenes {

namespace {
// Per value: two 16-bit products and a sum in 32 bits, fild, fsqrt, fmul,
// fstp to a float, floor (a library call) and fistp.
constexpr uint64_t VALUE_CYCLES = 250;
// The piece size is a 16-bit number, too small for 128000, so the table goes out in two halves.
constexpr uint16_t TABLE_PIECE = 64000;
}  // namespace

uint16_t water_table_value(int16_t cx, int16_t cy, int16_t x, int16_t y) {
  const int16_t dx = int16_t(cx - x), dy = int16_t(cy - y);
  // Corner (0, 0) with centre (160, 100) gives 25600 + 10000 = 35600, too big for int16_t, hence
  // the 32-bit sum. Its root times 20 is about 3773.6, stored as 3773.
  const int32_t s = int32_t(dx) * dx + int32_t(dy) * dy;
  const float r = float(std::sqrt(double(s)) * 20);
  return uint16_t(int32_t(std::floor(r)));
}

uint16_t water_table_generator(int16_t cx, int16_t cy, int16_t width, int16_t height) {
  pc::Machine& m = pc::machine();
  const pc::FarPtr buffer = pc::c_runtime::farmalloc(WATER_TABLE_BYTES);
  if (buffer.is_null()) {
    scene_fail(MSG_NO_FREE_MEMORY);
    return 0;
  }
  const std::span<uint8_t> table = m.mem.span(buffer, WATER_TABLE_BYTES);
  for (int16_t y = 0; y < height; ++y) {
    // A negative width counts as 0; converted directly it would become a huge unsigned charge.
    m.cpu.spend_cycles(uint64_t(std::max<int16_t>(width, 0)) * VALUE_CYCLES);
    for (int16_t x = 0; x < width; ++x) {
      const uint32_t at = 2 * (uint32_t(y) * uint32_t(width) + uint32_t(x));
      if (at + 2 > table.size()) continue;  // a size beyond 320 x 200 words stays inside the buffer
      const uint16_t v = water_table_value(cx, cy, x, y);
      // Low byte first: 3773 is 0x0EBD, stored as BD, 0E.
      table[at] = uint8_t(v);
      table[at + 1] = uint8_t(v >> 8);
    }
  }
  storage::Stream* data = generator_create("watdat01.dat");
  if (!data) {
    pc::c_runtime::farfree(buffer);
    return 0;
  }
  const bool written =
      generator_write(data, "watdat01.dat", storage::conventional_block(buffer, WATER_TABLE_BYTES),
                      WATER_TABLE_BYTES, TABLE_PIECE);
  storage::stream_close(data, storage::STREAM_CLOSE_AND_FREE);
  pc::c_runtime::farfree(buffer);
  return written;
}

}  // namespace scenes
