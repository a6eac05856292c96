#include "gfx/block_cursor.h"

#include <algorithm>

#include "pc/machine.h"

namespace gfx {
namespace {

// Counts the mappings of expanded blocks made by cursors on this machine.
struct FrameSerial {
  uint64_t value = 0;
};

constexpr uint32_t WINDOW_BYTES = 65536;
constexpr uint32_t WINDOW_PAGES = 4;

}  // namespace

bool BlockCursor::reaches(uint32_t offset, uint32_t n) const {
  if (!mapped_ || offset < from_ || uint64_t(offset) + n > to_) return false;
  return block_.ems_handle == 0 || frame_serial_ == pc::machine().program_state<FrameSerial>().value;
}

std::span<uint8_t> BlockCursor::bytes(uint32_t offset, uint32_t n) {
  if (uint64_t(offset) + n > block_.size) return {};
  if (!reaches(offset, n)) {
    mapped_ = false;
    if (!storage::block_map(block_, offset)) return {};
    const pc::FarPtr window = block_.window;
    uint64_t reach;
    if (block_.ems_handle == 0) {
      reach = WINDOW_BYTES - window.off;
    } else {
      reach = uint64_t(offset / storage::EMS_PAGE_BYTES + WINDOW_PAGES) * storage::EMS_PAGE_BYTES - offset;
      frame_serial_ = ++pc::machine().program_state<FrameSerial>().value;
    }
    from_ = offset;
    to_ = uint32_t(std::min<uint64_t>(offset + reach, block_.size));
    linear_ = window.linear();
    mapped_ = true;
    if (uint64_t(offset) + n > to_) return {};
  }
  return pc::machine().mem.span_linear(linear_ + (offset - from_), n);
}

}  // namespace gfx
