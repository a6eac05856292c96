/*
 * Hides from callers whether a buffer lies on the far heap or in expanded memory. A nonzero
 * ems_handle sends block_map, block_copy and block_free through the EMS manager; with zero they
 * work from base as a plain far pointer. A block is allocated, mapped at an offset before its
 * window is used, and freed; block_copy works from handles and bases and needs no mapping.
 * Expanded blocks share one page frame, so mapping one changes what an earlier window of another
 * shows. The manager answers 0 for success, which is turned into 1 here.
 */
#include "storage/memory_block.h"

#include <algorithm>
#include <cstring>

#include "pc/bios.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "storage/ems_manager.h"

namespace storage {

namespace {

// 486 timings of the copy loops: REP MOVSD/MOVSB start-up and per element,
// and one turn of the byte loop that steps segments (LODSB, test, STOSB,
// test, LOOP).
constexpr uint64_t REP_MOVS_SETUP_CYCLES = 12;
constexpr uint64_t REP_MOVS_ELEMENT_CYCLES = 3;
constexpr uint64_t BYTE_LOOP_CYCLES = 20;

// far_copy compares against this with a strict "less than": from offset 16, 65518 bytes (sum
// 65534) still go the fast way, 65519 do not.
constexpr uint32_t FAST_COPY_LIMIT = 65535;

// Bytes up to the point where the offset of p wraps to 0.
uint32_t to_segment_end(pc::FarPtr p) { return 0x10000u - p.off; }

}  // namespace

// Rounds up to whole pages: 40000 bytes are 2 full pages and a rest of 7232, so 3. A size of 0
// takes no page.
uint16_t block_page_count(uint32_t size) {
  return uint16_t(size / EMS_PAGE_BYTES + ((size & (EMS_PAGE_BYTES - 1)) != 0 ? 1 : 0));
}

// An unknown kind is refused before the record is touched. MEM_PREFER_CONVENTIONAL falls through
// to the EMS request when farmalloc returns null.
uint16_t block_alloc(MemoryBlock& block, uint32_t size, uint16_t kind) {
  if (kind != MEM_CONVENTIONAL && kind != MEM_EXPANDED && kind != MEM_PREFER_CONVENTIONAL) return 0;
  if (kind != MEM_EXPANDED) {
    const pc::FarPtr p = pc::c_runtime::farmalloc(size);
    block.window = p;
    block.base = p;
    if (!p.is_null()) {
      block.ems_handle = 0;
      block.size = size;
      return 1;
    }
    if (kind == MEM_CONVENTIONAL) return 0;
  }
  uint16_t handle = 0;
  if (ems_alloc(handle, block_page_count(size)) != EMS_OK) {
    block.ems_handle = 0;
    block.window = {};
    return 0;
  }
  block.ems_handle = handle;
  // An expanded block has no address until block_map gives it one.
  block.window = {};
  block.base = {};
  block.size = size;
  return 1;
}

// The handle is tested first because an expanded block's base is null. When ems_free fails the
// record keeps its handle, so the call can be repeated. After a successful free both handle and
// base are empty, and a second call returns 0.
uint16_t block_free(MemoryBlock& block) {
  if (block.ems_handle != 0) {
    if (ems_free(block.ems_handle) != EMS_OK) return 0;
    block.ems_handle = 0;
    block.base = {};
    block.size = 0;
    return 1;
  }
  if (block.base.is_null()) return 0;
  pc::c_runtime::farfree(block.base);
  block.base = {};
  block.size = 0;
  return 1;
}

uint16_t block_map(MemoryBlock& block, uint32_t offset) {
  if (block.ems_handle == 0) {
    block.window = block.base.plus(offset);
    return 1;
  }
  const uint16_t page = uint16_t(offset / EMS_PAGE_BYTES);
  const uint32_t pages = block_page_count(block.size);
  // An offset equal to the size is accepted without mapping a page of its own, for transfers of 0
  // bytes at the end. Stream::read_long on a 32768-byte block finishes with such a read at 32768:
  // that is page 2, and the block has only pages 0 and 1.
  if (offset != block.size && ems_map(block.ems_handle, page, 0) != EMS_OK) return 0;
  // The following pages fill the rest of the frame, as far as the block has them. With 40000 bytes
  // (3 pages) and offset 20000, page 1 goes to physical page 0, page 2 to physical page 1, nothing
  // more is mapped, and the window starts 3616 bytes into the frame.
  for (uint16_t k = 1; k <= 3; ++k)
    if (uint32_t(page) + k < pages && ems_map(block.ems_handle, uint16_t(page + k), k) != EMS_OK)
      return 0;
  const pc::FarPtr frame = ems_frame_pointer(0);
  if (frame.is_null()) return 0;
  block.window = frame.plus(offset % EMS_PAGE_BYTES);
  return 1;
}

uint16_t block_copy(MemoryBlock& destination, MemoryBlock& source, uint32_t destination_offset,
                    uint32_t source_offset, uint32_t count) {
  const bool dst_expanded = destination.ems_handle != 0;
  const bool src_expanded = source.ems_handle != 0;
  const auto page = [](uint32_t offset) { return uint16_t(offset / EMS_PAGE_BYTES); };
  const auto in_page = [](uint32_t offset) { return uint16_t(offset % EMS_PAGE_BYTES); };
  if (!dst_expanded && !src_expanded) {
    far_copy(destination.base.plus(destination_offset), source.base.plus(source_offset), count);
    return 1;
  }
  if (dst_expanded && src_expanded) {
    return ems_move_between(destination.ems_handle, page(destination_offset),
                            in_page(destination_offset), source.ems_handle, page(source_offset),
                            in_page(source_offset), count) == EMS_OK;
  }
  // With one side expanded, the direction tells ems_move which way the data goes; the conventional
  // side is passed as a far pointer either way.
  if (dst_expanded) {
    return ems_move(EMS_TO_EXPANDED, source.base.plus(source_offset), destination.ems_handle,
                    page(destination_offset), in_page(destination_offset), count) == EMS_OK;
  }
  return ems_move(EMS_FROM_EXPANDED, destination.base.plus(destination_offset), source.ems_handle,
                  page(source_offset), in_page(source_offset), count) == EMS_OK;
}

void far_copy(pc::FarPtr destination, pc::FarPtr source, uint32_t count) {
  pc::Machine& m = pc::machine();
  const auto fits = [count](pc::FarPtr p) {
    return int32_t(p.off + count) < int32_t(FAST_COPY_LIMIT);
  };
  if (int32_t(count) < int32_t(FAST_COPY_LIMIT) && fits(destination) && fits(source)) {
    // 10 bytes are 2 double words and 2 single bytes: 24 + 3 * 4 = 36 cycles. An empty copy still
    // pays the start-up.
    m.cpu.spend_cycles(2 * REP_MOVS_SETUP_CYCLES +
                       REP_MOVS_ELEMENT_CYCLES * (count / 4 + count % 4));
    if (count == 0) return;
    const auto dst = m.mem.span(destination, count);
    const auto src = m.mem.span(source, count);
    if (dst.empty() || src.empty()) return;
    pc::string_move(dst.data(), src.data(), count & ~3u, 4);
    pc::string_move(dst.data() + (count & ~3u), src.data() + (count & ~3u), count % 4, 1);
    return;
  }
  // The byte loop: each pointer steps to the next 64 KB when its offset wraps.
  m.cpu.spend_cycles(BYTE_LOOP_CYCLES * uint64_t(count));
  while (count > 0) {
    // A run stops at the nearer segment end, so neither span crosses one. Copying 100 bytes to
    // offset 0xFFF0 from offset 0 takes a run of 16, then one of 84.
    const uint32_t run = std::min({count, to_segment_end(destination), to_segment_end(source)});
    const auto dst = m.mem.span(destination, run);
    const auto src = m.mem.span(source, run);
    if (dst.empty() || src.empty()) return;
    pc::string_move(dst.data(), src.data(), run, 1);
    count -= run;
    destination.off = uint16_t(destination.off + run);
    source.off = uint16_t(source.off + run);
    // A run cannot pass the segment end, so an offset of 0 here means it was just reached; 0x1000
    // paragraphs are 64 KB.
    if (destination.off == 0) destination.seg = uint16_t(destination.seg + 0x1000);
    if (source.off == 0) source.seg = uint16_t(source.seg + 0x1000);
  }
}

// The conventional figures are filled in first and hold even when the expanded ones are cleared
// and a failure is returned.
uint16_t memory_stats(MemoryStats& stats) {
  pc::Machine& m = pc::machine();
  stats.conventional_size = uint32_t(m.mem.read16(pc::BDA_MEMORY_SIZE)) * 1024;
  stats.far_heap_free = pc::c_runtime::farcoreleft();
  const auto clear_expanded = [&stats] {
    stats.expanded_total = stats.expanded_free = 0;
    stats.handles_total = stats.handles_free = stats.driver_version = 0;
  };
  if (!ems_driver_accepted()) {
    const uint16_t detection = ems_detect();
    if (detection != EMS_OK) {
      clear_expanded();
      return detection;
    }
  }
  uint16_t total = 0, free = 0, version = 0, handles = 0, in_use = 0;
  if (ems_page_counts(total, free) != EMS_OK || ems_version(version) != EMS_OK ||
      ems_handle_counts(handles, in_use) != EMS_OK) {
    clear_expanded();
    return EMS_FAILED;
  }
  stats.expanded_total = uint32_t(total) * EMS_PAGE_BYTES;
  stats.expanded_free = uint32_t(free) * EMS_PAGE_BYTES;
  stats.handles_total = handles;
  stats.handles_free = uint16_t(handles - in_use);
  stats.driver_version = version;
  return 0;
}

// The record only borrows the buffer: block_free would pass it to farfree.
MemoryBlock conventional_block(pc::FarPtr buffer, uint32_t size) {
  return {0, size, buffer, buffer};
}

namespace {
struct BlockMapRoutine {
  pc::FarPtr address;
};
}  // namespace

pc::FarPtr block_map_routine() {
  pc::Machine& m = pc::machine();
  BlockMapRoutine& r = m.program_state<BlockMapRoutine>();
  // The address is kept per machine, so each machine registers the routine once.
  if (r.address.is_null()) {
    r.address = m.add_program_routine([](pc::Regs& regs, std::span<const uint16_t> args) {
      regs.ax = 0;
      if (args.size() < 4) return;
      MemoryBlock* block = pc::machine().mem.object<MemoryBlock>({args[0], args[1]});
      // The high word comes last: words 0x2000 and 1 give offset 0x12000.
      if (block != nullptr) regs.ax = block_map(*block, uint32_t(args[3]) << 16 | args[2]);
    });
  }
  return r.address;
}

}  // namespace storage
