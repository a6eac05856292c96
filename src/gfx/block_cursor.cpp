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
  return block_.ems_handle == 0 || frame_serial_ == *serial_;
}

std::span<uint8_t> BlockCursor::map_bytes(uint32_t offset, uint32_t n) {
  if (uint64_t(offset) + n > block_.size) return {};
  pc::Machine& m = pc::machine();
  if (!reaches(offset, n)) {
    mapped_ = false;
    host_ = nullptr;
    // An expanded block is mapped at the start of a page, and never so near
    // its end that the frame keeps pages of an earlier mapping: the frame
    // then never shows one page of the block twice.
    uint32_t at = offset;
    if (block_.ems_handle != 0) {
      const uint32_t pages = storage::block_page_count(block_.size);
      const uint32_t last_full = pages > WINDOW_PAGES ? pages - WINDOW_PAGES : 0;
      at = std::min(offset / storage::EMS_PAGE_BYTES, last_full) * storage::EMS_PAGE_BYTES;
    }
    if (!storage::block_map(block_, at)) return {};
    const pc::FarPtr window = block_.window;
    uint64_t reach = WINDOW_BYTES;
    if (block_.ems_handle == 0) reach -= window.off;
    uint64_t& serial = m.program_state<FrameSerial>().value;
    serial_ = &serial;
    if (block_.ems_handle != 0) frame_serial_ = ++serial;
    from_ = at;
    to_ = uint32_t(std::min<uint64_t>(at + reach, block_.size));
    linear_ = window.linear();
    mapped_ = true;
    if (uint64_t(linear_) + (to_ - from_) <= pc::MEMORY_SIZE) host_ = m.mem.raw() + linear_;
    if (!reaches(offset, n)) return {};
  }
  return m.mem.span_linear(linear_ + (offset - from_), n);
}

}  // namespace gfx
