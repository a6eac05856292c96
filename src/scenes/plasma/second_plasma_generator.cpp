/*
 * Computes a 256 x 256 table of summed cosine waves and writes it, then a sine palette, to two
 * files. The table is filled in a far buffer, and both stream and buffer are released before the
 * result of the write is looked at. The palette file is started after the table file has
 * succeeded; a failure in either gives 0.
 */
#include "scenes/plasma/second_plasma_generator.h"

#include <algorithm>
#include <cmath>

#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/sine_palette.h"
#include "scenes/scene_resources.h"

namespace scenes {

namespace {
// Per table byte: fsqrt, three fcos, the divisions, products and fistp.
constexpr uint64_t VALUE_CYCLES = 1200;
// Two pieces make up the 70000 bytes, a count too large for a uint16_t.
constexpr uint16_t TABLE_PIECE = 35000;
}  // namespace

uint8_t second_plasma_table_value(uint16_t c, uint16_t r) {
  const double cf = c, rf = r;
  const double d = std::sqrt((cf - 128) * (cf - 128) + (rf - 128) * (rf - 128));
  const double h = std::cos(0.09 * d) + 3 + std::cos(cf / 21) + std::cos(rf / 26);
  // At c = r = 128 the distance is 0 and h about 5.19, so 83 h + 1 truncates to 431 and is stored
  // as 431 - 256 = 175.
  return uint8_t(int(83 * h + 1));  // 1..499: values from 256 up wrap
}

uint16_t second_plasma_generator() {
  pc::Machine& m = pc::machine();
  storage::Stream* data = generator_create("plasma2.dat");
  if (!data) return 0;
  const pc::FarPtr buffer = pc::c_runtime::farmalloc(SECOND_PLASMA_TABLE_BYTES);
  if (buffer.is_null()) {
    scene_fail_closing(data, MSG_NO_FREE_MEMORY);
    return 0;
  }
  const std::span<uint8_t> table = m.mem.span(buffer, SECOND_PLASMA_TABLE_BYTES);
  std::fill(table.begin(), table.end(), 0);  // the padding, never read, written as zeros
  for (uint16_t c = 0; c < 256; ++c) {
    m.cpu.spend_cycles(256 * VALUE_CYCLES);
    for (uint16_t r = 0; r < 256; ++r) table[256 * r + c] = second_plasma_table_value(c, r);
  }
  const bool written = generator_write(
      data, "plasma2.dat", storage::conventional_block(buffer, SECOND_PLASMA_TABLE_BYTES),
      SECOND_PLASMA_TABLE_BYTES, TABLE_PIECE);
  storage::stream_close(data, storage::STREAM_CLOSE_AND_FREE);
  pc::c_runtime::farfree(buffer);
  // Tested after the close and the free, so a failed write goes through both as well.
  if (!written) return 0;

  storage::Stream* colours = generator_create("plasma2.col");
  if (!colours) return 0;
  const pc::FarPtr palette = scene_palette();
  m.mem.store(palette, sine_palette());
  const bool palette_written =
      generator_write(colours, "plasma2.col", storage::conventional_block(palette, PALETTE_BYTES),
                      PALETTE_BYTES, PALETTE_BYTES);
  storage::stream_close(colours, storage::STREAM_CLOSE_AND_FREE);
  return palette_written;
}

}  // namespace scenes
