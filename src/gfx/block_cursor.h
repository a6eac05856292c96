// A walk through the pixels of a MemoryBlock: the block is mapped at the
// first byte wanted (an expanded block at the start of its page, or of its
// last four pages) and mapped again only when a request leaves the range
// that mapping reaches (the next 64 KB of the window, within the block). Several cursors may
// walk the same or different blocks: an expanded block's mapping is taken to
// be lost as soon as any cursor maps an expanded block, since all of them
// share the one page frame.
#pragma once

#include <cstdint>
#include <span>

#include "storage/memory_block.h"

namespace gfx {

class BlockCursor {
 public:
  explicit BlockCursor(storage::MemoryBlock& block) : block_(block) {}

  // The n bytes at offset, or an empty span when they lie outside the block
  // or cannot be reached through one mapping.
  std::span<uint8_t> bytes(uint32_t offset, uint32_t n) {
    // Drawing asks for a pixel or a row at a time: a request inside the
    // current mapping is answered here, without a call.
    const uint64_t end = uint64_t(offset) + n;
    if (host_ && offset >= from_ && end <= to_ && end <= block_.size &&
        (block_.ems_handle == 0 || frame_serial_ == *serial_))
      return {host_ + (offset - from_), n};
    return map_bytes(offset, n);
  }

 private:
  std::span<uint8_t> map_bytes(uint32_t offset, uint32_t n);
  bool reaches(uint32_t offset, uint32_t n) const;

  storage::MemoryBlock& block_;
  bool mapped_ = false;
  uint32_t from_ = 0, to_ = 0;  // block offsets reachable through the mapping
  uint32_t linear_ = 0;         // linear address of offset from_
  uint64_t frame_serial_ = 0;   // page frame mapping this cursor's view belongs to
  const uint64_t* serial_ = nullptr;  // the machine's count of page frame mappings
  // The host bytes of offset from_ when the whole reach lies in emulated
  // memory (else null, and every request is checked as a view of it).
  uint8_t* host_ = nullptr;
};

}  // namespace gfx
