// Memory blocks: the handle of every large buffer of the program, either a
// far-heap allocation in conventional memory or a set of 16 KB pages of
// expanded memory reached through the page frame.
//
//   block_alloc   far heap (MEM_CONVENTIONAL), EMS pages (MEM_EXPANDED), or
//                 the heap first and EMS when it cannot supply the block
//   block_map     makes the byte at a 32-bit offset reachable at `window`:
//                 base + offset, or up to four pages mapped as one 64 KB window
//   block_copy    far_copy, or one EMS move (57h) when either side is expanded
//   far_copy      double words when no offset can wrap, else bytes with
//                 segment stepping
//
// MemoryBlock is a packed 14-byte record: it is embedded in records that live
// in emulated memory (bitmaps, decoders), so its layout is the real one.
// Results: 1 success, 0 failure.
//
// Inaccuracies: the copy loops charge estimated 486 cycle counts; the far
// heap is the PC's allocator, not the compiler runtime's.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace storage {

#pragma pack(push, 1)
struct MemoryBlock {
  uint16_t ems_handle;  // 0: conventional block (or an empty record)
  uint32_t size;        // bytes requested at allocation
  pc::FarPtr window;    // the byte at the offset last passed to block_map
  pc::FarPtr base;      // a conventional block's allocation; null for expanded
};
#pragma pack(pop)
static_assert(sizeof(MemoryBlock) == 14);

enum MemoryKind : uint16_t {
  MEM_CONVENTIONAL = 1,
  MEM_EXPANDED = 2,
  MEM_PREFER_CONVENTIONAL = 3,
};

inline constexpr uint32_t EMS_PAGE_BYTES = 16384;

struct MemoryStats {
  uint32_t conventional_size;  // BIOS base memory (0040:0013) * 1024
  uint32_t far_heap_free;
  uint32_t expanded_total;  // pages * 16384
  uint32_t expanded_free;
  uint16_t handles_total;
  uint16_t handles_free;
  uint16_t driver_version;  // BCD, 0x40 for 4.0
};

[[nodiscard]] uint16_t block_alloc(MemoryBlock& block, uint32_t size, uint16_t kind);
uint16_t block_free(MemoryBlock& block);
[[nodiscard]] uint16_t block_map(MemoryBlock& block, uint32_t offset);
[[nodiscard]] uint16_t block_copy(MemoryBlock& destination, MemoryBlock& source,
                                  uint32_t destination_offset, uint32_t source_offset,
                                  uint32_t count);
void far_copy(pc::FarPtr destination, pc::FarPtr source, uint32_t count);
// 0 when the expanded fields are filled (or no EMS is needed to fill them),
// else the nonzero result of a failed detection.
[[nodiscard]] uint16_t memory_stats(MemoryStats& stats);

// A plain buffer described as a conventional block, as callers pass one
// where a block is expected.
MemoryBlock conventional_block(pc::FarPtr buffer, uint32_t size);

// A block of the host tools' own (volume maintenance, kvvol), given back on
// every path out; ok() says whether it was allocated.
class OwnedBlock {
 public:
  OwnedBlock(uint32_t size, uint16_t kind) : ok_(block_alloc(block_, size, kind) != 0) {}
  ~OwnedBlock() {
    if (ok_) block_free(block_);
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  bool ok() const { return ok_; }
  MemoryBlock& block() { return block_; }
  // The window at offset 0 (null when it cannot be mapped).
  pc::FarPtr at_start() { return block_map(block_, 0) ? block_.window : pc::FarPtr{}; }

 private:
  MemoryBlock block_{};
  bool ok_;
};

// Pages an expanded block of `size` bytes takes (16384 -> 1, 16385 -> 2).
uint16_t block_page_count(uint32_t size);

// block_map as a far routine of the program, for code that calls it through
// a far pointer (the video driver). Word arguments: the block's offset and
// segment, the map offset's low and high word; AX = 1 or 0. Registered on
// the current machine at the first call.
pc::FarPtr block_map_routine();

}  // namespace storage
