/*
 * Moves a run of pixels, whole or without those matching the key, and charges the emulated CPU for
 * it.
 */
#include "gfx/write_mode.h"

#include <algorithm>
#include <cstring>

#include "gfx/loop_costs.h"
#include "pc/machine.h"

namespace gfx {

void put_run(std::span<uint8_t> destination, std::span<const uint8_t> source, uint16_t mode,
             uint8_t key) {
  // The shorter span sets the length, so neither is overrun.
  const size_t n = std::min(destination.size(), source.size());
  if (mode == WRITE_COPY) {
    pc::string_move(destination.data(), source.data(), uint32_t(n), MOVED_UNIT_BYTES);
    pc::machine().cpu.spend_cycles(moved_bytes_cycles(n));
    return;
  }
  combine_row(WRITE_TRANSPARENT, key, 0, source.first(n), destination.first(n));
  pc::machine().cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * n);
}

}  // namespace gfx
