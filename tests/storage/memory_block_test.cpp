/*
 * Checks blocks of far heap and of expanded memory through allocation, mapping, copying and
 * freeing, together with the memory statistics. Contents mostly pass through the fixture's
 * fill_block and block_bytes, which map the block piece by piece, so those checks depend on
 * block_map too. Expanded blocks share one page frame: mapping one can replace what another
 * block's window showed. Heap space, pages and handles are counted on the test's own machine,
 * which lets a test compare the counts before and after to find a leak.
 */
#include "storage/memory_block.h"

#include <gtest/gtest.h>

#include "pc/c_runtime.h"
#include "storage/ems_manager.h"
#include "storage_fixture.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;

class MemoryBlockTest : public kvtest::StorageTest {
 protected:
  // Takes every byte of the far heap; given back by release_heap.
  void exhaust_heap() {
    // One allocation can take only the largest free piece, so the loop repeats until no piece is
    // left, however fragmented the heap is.
    for (uint32_t n = machine().heap.largest_free(); n > 0; n = machine().heap.largest_free())
      hogs_.push_back(pc::c_runtime::farmalloc(n));
  }
  void release_heap() {
    for (pc::FarPtr p : hogs_) pc::c_runtime::farfree(p);
    hogs_.clear();
  }
  // The pointers taken by exhaust_heap, kept because farfree needs each of them.
  std::vector<pc::FarPtr> hogs_;
};

struct PageCase {
  uint32_t size;
  uint32_t pages;
};

TEST_F(MemoryBlockTest, ExpandedBlocksTakeWholePages) {
  // Sizes round up to pages of 16384 bytes: 16384 fits in one, 16385 needs a second, and 100000 /
  // 16384 = 6.1 needs seven.
  for (const PageCase c : {PageCase{1, 1}, {16384, 1}, {16385, 2}, {65536, 4}, {100000, 7}}) {
    const uint32_t before = machine().ems.free_pages();
    MemoryBlock b{};
    ASSERT_EQ(block_alloc(b, c.size, MEM_EXPANDED), 1) << c.size;
    EXPECT_EQ(before - machine().ems.free_pages(), c.pages) << c.size;
    EXPECT_NE(b.ems_handle, 0);
    EXPECT_EQ(b.size, c.size);
    // Allocation maps nothing: an expanded block has no base at all, and its window stays null
    // until block_map.
    EXPECT_TRUE(b.window.is_null());
    EXPECT_TRUE(b.base.is_null());
    EXPECT_EQ(block_free(b), 1);
    EXPECT_EQ(machine().ems.free_pages(), before);
  }
  EXPECT_EQ(machine().ems.handles_in_use(), 1);  // only the system's handle 0
}

TEST_F(MemoryBlockTest, UnknownKindsChangeNothing) {
  for (uint16_t kind : {0, 4, 0xFFFF}) {
    // The fields hold recognisable values that no allocation produced, so a write to any of them
    // shows. The block is not freed, because handle 7 was never obtained here.
    MemoryBlock b{7, 99, {1, 2}, {3, 4}};
    const uint32_t heap = machine().heap.free_bytes();
    EXPECT_EQ(block_alloc(b, 1000, kind), 0);
    EXPECT_EQ(b.ems_handle, 7);
    EXPECT_EQ(b.size, 99u);
    EXPECT_EQ(b.window, (pc::FarPtr{1, 2}));
    EXPECT_EQ(b.base, (pc::FarPtr{3, 4}));
    EXPECT_EQ(machine().heap.free_bytes(), heap);
  }
}

TEST_F(MemoryBlockTest, PreferConventionalFallsBackToExpandedWhenTheHeapIsExhausted) {
  exhaust_heap();
  MemoryBlock conventional{};
  // Shows first that the heap really is exhausted; otherwise the fallback below could not be told
  // from an ordinary heap allocation.
  EXPECT_EQ(block_alloc(conventional, 4500, MEM_CONVENTIONAL), 0);
  EXPECT_TRUE(conventional.base.is_null());
  EXPECT_TRUE(conventional.window.is_null());
  EXPECT_EQ(block_free(conventional), 0);  // harmless after a failed allocation

  MemoryBlock b{};
  ASSERT_EQ(block_alloc(b, 64000, MEM_PREFER_CONVENTIONAL), 1);
  EXPECT_NE(b.ems_handle, 0);
  EXPECT_TRUE(b.base.is_null());
  EXPECT_TRUE(b.window.is_null());
  ASSERT_EQ(block_map(b, 0), 1);
  EXPECT_EQ(b.window.seg, pc::EMS_FRAME_SEGMENT);
  // The block is usable like any other: bytes written through the window stay.
  const Bytes data = pattern(64000);
  fill_block(b, 0, data);
  EXPECT_EQ(block_bytes(b, 0, 64000), data);
  EXPECT_EQ(block_free(b), 1);
  // Given back only now, so that the heap stays full while the fallback block is in use.
  release_heap();
  EXPECT_EQ(machine().ems.handles_in_use(), 1);
}

class NoExpandedMemoryTest : public kvtest::StorageTest {
 protected:
  // The profile has to change here, because SetUp builds the machine from it and runs after the
  // constructor.
  NoExpandedMemoryTest() { profile().ems_kb = 0; }
};

TEST_F(NoExpandedMemoryTest, ExpandedAllocationFails) {
  MemoryBlock b{};
  EXPECT_EQ(block_alloc(b, 100, MEM_EXPANDED), 0);
  EXPECT_EQ(b.ems_handle, 0);
  EXPECT_EQ(ems_status(), EMS_NO_DRIVER);
  EXPECT_EQ(block_free(b), 0);
}

TEST_F(MemoryBlockTest, FreeingReportsWhatItDid) {
  MemoryBlock empty{};
  EXPECT_EQ(block_free(empty), 0);

  MemoryBlock b{};
  const uint32_t heap = machine().heap.free_bytes();
  ASSERT_EQ(block_alloc(b, 5000, MEM_CONVENTIONAL), 1);
  const pc::FarPtr window = b.window;
  EXPECT_EQ(block_free(b), 1);
  // A second free finds nothing to release and says so. The heap count below would differ if the
  // memory had been returned twice or not at all.
  EXPECT_EQ(block_free(b), 0);
  EXPECT_EQ(machine().heap.free_bytes(), heap);
  EXPECT_EQ(b.window, window);  // left stale, as documented
  EXPECT_EQ(b.size, 0u);
}

TEST_F(MemoryBlockTest, ConventionalMapIsTheNormalisedSum) {
  MemoryBlock b = heap_block(100000);
  // 70000 exceeds what a 16-bit offset can hold, so the segment must take up the sum, leaving an
  // offset below 16.
  ASSERT_EQ(block_map(b, 70000), 1);
  EXPECT_LT(b.window.off, 16);
  EXPECT_EQ(b.window.linear(), b.base.linear() + 70000);
  EXPECT_EQ(block_free(b), 1);
}

TEST_F(MemoryBlockTest, ExpandedMapUsesUpToFourPagesAsOneWindow) {
  MemoryBlock two{};
  ASSERT_EQ(block_alloc(two, 32768, MEM_EXPANDED), 1);
  EmsMapping before{};
  ems_mapping_save(before);
  ASSERT_EQ(block_map(two, 20000), 1);
  // 20000 = 16384 + 3616, so the window lies 3616 bytes into logical page 1, which is mapped at
  // the start of the frame.
  EXPECT_EQ(two.window.linear(), uint32_t(pc::EMS_FRAME_SEGMENT) * 16 + 3616);
  EXPECT_LT(two.window.off, 16);
  EmsMapping after{};
  ems_mapping_save(after);
  // A saved mapping lists the handles of the four physical pages in elements 0 to 3 and their
  // logical pages in elements 4 to 7.
  EXPECT_EQ(after[0], two.ems_handle);
  EXPECT_EQ(after[4], 1);  // logical page 1 in physical page 0
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(after[k], before[k]) << k;  // pages past the block keep what they held
    EXPECT_EQ(after[k + 4], before[k + 4]) << k;
  }

  // At the end of a whole number of pages: nothing to map, still a window.
  ASSERT_EQ(block_map(two, 32768), 1);
  ems_mapping_save(after);
  EXPECT_EQ(after[4], 1);
  EXPECT_EQ(two.window.linear(), uint32_t(pc::EMS_FRAME_SEGMENT) * 16);

  // Past the last page: the driver refuses the logical page.
  const pc::FarPtr window = two.window;
  // 49152 / 16384 is logical page 3, but the block has only pages 0 and 1. Offset 32768 passed
  // above because it is exactly the end of the block.
  EXPECT_EQ(block_map(two, 49152), 0);
  EXPECT_EQ(ems_status(), 0x8A);
  // A failed map must leave the earlier window in place.
  EXPECT_EQ(two.window, window);
  EXPECT_EQ(block_free(two), 1);
}

TEST_F(MemoryBlockTest, ExpandedWindowReachesAtLeast49153BytesPastTheOffset) {
  MemoryBlock b{};
  ASSERT_EQ(block_alloc(b, 200000, MEM_EXPANDED), 1);
  const Bytes data = pattern(200000, 7);
  fill_block(b, 0, data);
  for (uint32_t offset : {0u, 16383u, 20000u, 100001u}) {
    ASSERT_EQ(block_map(b, offset), 1);
    // The four-page frame spans 65536 bytes, less the offset within the first page. The worst
    // remainder, 16383, leaves 49153; offset 20000 leaves 61920.
    const uint32_t reach = 65536 - offset % 16384;
    ASSERT_GE(reach, 49153u);
    EXPECT_EQ(load(b.window, reach), Bytes(data.begin() + offset, data.begin() + offset + reach))
        << offset;
  }
  EXPECT_EQ(block_free(b), 1);
}

struct FarCopyCase {
  const char* name;
  uint32_t count;
  // Only the offset is used; the segment is worked out from the block's real address. Zero keeps
  // the pointer that plus returns.
  pc::FarPtr source_skew;  // the source pointer in an unnormalised form
};

TEST_F(MemoryBlockTest, FarCopyMovesEveryByteInOrder) {
  // The bytes on each side of the copied range show a copy that starts too early or runs too far.
  constexpr uint32_t GUARD = 16;
  for (const FarCopyCase c : {FarCopyCase{"nothing", 0, {}},
                              {"one", 1, {}},
                              {"odd", 4099, {}},
                              {"below the limit", 65534, {}},
                              {"65535 bytes", 65535, {0xFFF0, 0}},
                              {"100000 bytes", 100000, {}},
                              {"offset near a wrap", 40000, {0xC000, 0}}}) {
    MemoryBlock src = heap_block(c.count + 2 * GUARD);
    MemoryBlock dst = heap_block(c.count + 2 * GUARD);
    const Bytes data = pattern(c.count + 2 * GUARD, 3);
    const Bytes fill(c.count + 2 * GUARD, 0xEE);
    store(src.base, data);
    store(dst.base, fill);
    // The same linear address as src + GUARD, with the offset part the case asks for.
    const uint32_t linear = src.base.linear() + GUARD;
    pc::FarPtr from = src.base.plus(GUARD);
    // A linear address below the wanted offset would need a negative segment, so such a case keeps
    // the ordinary pointer. An offset of 0xC000 with 40000 bytes passes 65536, so the copy has to
    // carry into the segment.
    if (c.source_skew.off != 0 && linear >= c.source_skew.off)
      from = {c.source_skew.off, uint16_t((linear - c.source_skew.off) / 16)};
    // The division by 16 drops a remainder, which would make the skewed pointer name a different
    // byte.
    ASSERT_EQ(from.linear(), linear) << c.name;
    far_copy(dst.base.plus(GUARD), from, c.count);
    const Bytes out = load(dst.base, c.count + 2 * GUARD);
    Bytes expected = fill;
    std::copy(data.begin() + GUARD, data.begin() + GUARD + c.count, expected.begin() + GUARD);
    EXPECT_EQ(out, expected) << c.name;
    block_free(src);
    block_free(dst);
  }
}

TEST_F(MemoryBlockTest, FarCopyTakesTheByteLoopFrom65535Bytes) {
  MemoryBlock a = heap_block(70000), b = heap_block(70000);
  // Measures on the emulated clock, so the result does not depend on the speed of the host.
  const auto cost = [&](uint32_t n) {
    const uint64_t t0 = machine().clock.now();
    far_copy(b.base, a.base, n);
    return machine().clock.now() - t0;
  };
  // By the cycle figures below, 65534 bytes cost about 49150 cycles and 65535 cost about 1310700,
  // a ratio near 27. The factor of five leaves room for overhead.
  const uint64_t fast = cost(65534), slow = cost(65535);
  EXPECT_GT(slow, 5 * fast);  // twenty cycles a byte against three a double word
  block_free(a);
  block_free(b);
}

struct CopyCase {
  const char* name;
  uint16_t destination_kind;
  uint16_t source_kind;
};

TEST_F(MemoryBlockTest, BlockCopyBetweenEveryPairing) {
  // The source starts 16000 bytes into its page 0 and the destination 232 bytes into its page 2,
  // so the two cross page boundaries at different points of the copy. Both ranges end inside the
  // block, at 66001 and 83001.
  constexpr uint32_t SIZE = 90000, COUNT = 50001, SRC_AT = 16000, DST_AT = 33000;
  for (const CopyCase c : {CopyCase{"conventional", MEM_CONVENTIONAL, MEM_CONVENTIONAL},
                           {"to expanded", MEM_EXPANDED, MEM_CONVENTIONAL},
                           {"from expanded", MEM_CONVENTIONAL, MEM_EXPANDED},
                           {"expanded both", MEM_EXPANDED, MEM_EXPANDED}}) {
    MemoryBlock src{}, dst{};
    ASSERT_EQ(block_alloc(src, SIZE, c.source_kind), 1);
    ASSERT_EQ(block_alloc(dst, SIZE, c.destination_kind), 1);
    const Bytes data = pattern(SIZE, 11), zero(SIZE, 0);
    fill_block(src, 0, data);
    fill_block(dst, 0, zero);
    EXPECT_EQ(block_copy(dst, src, DST_AT, SRC_AT, COUNT), 1) << c.name;
    Bytes expected = zero;
    std::copy(data.begin() + SRC_AT, data.begin() + SRC_AT + COUNT, expected.begin() + DST_AT);
    // Comparing the whole destination also catches bytes written outside the copied range.
    EXPECT_EQ(block_bytes(dst, 0, SIZE), expected) << c.name;
    block_free(src);
    block_free(dst);
  }
  EXPECT_EQ(machine().ems.handles_in_use(), 1);
}

TEST_F(MemoryBlockTest, CopyBetweenExpandedBlocksLeavesThePageFrameAlone) {
  MemoryBlock a{}, b{}, c{};
  ASSERT_EQ(block_alloc(a, 40000, MEM_EXPANDED), 1);
  ASSERT_EQ(block_alloc(b, 40000, MEM_EXPANDED), 1);
  ASSERT_EQ(block_alloc(c, 40000, MEM_EXPANDED), 1);
  fill_block(a, 0, pattern(40000, 1));
  fill_block(b, 0, pattern(40000, 2));
  fill_block(c, 0, pattern(40000, 3));
  // Block c takes over the frame before the copy, so any page that the copy of a to b left mapped
  // would show.
  ASSERT_EQ(block_map(c, 1000), 1);
  const Bytes seen = load(c.window, 30000);
  EmsMapping before{}, after{};
  ems_mapping_save(before);
  EXPECT_EQ(block_copy(b, a, 0, 0, 40000), 1);
  ems_mapping_save(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(load(c.window, 30000), seen);
  // Read only after the frame checks, because block_bytes maps b over the window of c.
  EXPECT_EQ(block_bytes(b, 0, 40000), pattern(40000, 1));
  for (MemoryBlock* m : {&a, &b, &c}) EXPECT_EQ(block_free(*m), 1);
}

TEST_F(MemoryBlockTest, StatsDescribeTheMachine) {
  MemoryBlock held{};
  // Three pages are 48 KB, the amount missing from expanded_free below.
  ASSERT_EQ(block_alloc(held, 3 * 16384, MEM_EXPANDED), 1);
  MemoryStats s{};
  EXPECT_EQ(memory_stats(s), 0);
  EXPECT_EQ(s.conventional_size, 640u * 1024);
  EXPECT_EQ(s.far_heap_free, pc::c_runtime::farcoreleft());
  EXPECT_EQ(s.expanded_total, 2048u * 1024);
  EXPECT_EQ(s.expanded_free, (2048u - 48) * 1024);
  EXPECT_EQ(s.handles_total, 64);
  EXPECT_EQ(s.handles_free, 64 - 2);  // the system's handle and ours
  EXPECT_EQ(s.driver_version, 0x40);
  block_free(held);
}

TEST_F(NoExpandedMemoryTest, StatsLeaveTheExpandedFieldsZero) {
  // Nonzero starting values prove that memory_stats writes the zeros itself.
  MemoryStats s{1, 2, 3, 4, 5, 6, 7};
  EXPECT_NE(memory_stats(s), 0);
  EXPECT_EQ(s.conventional_size, 640u * 1024);
  EXPECT_EQ(s.far_heap_free, pc::c_runtime::farcoreleft());
  EXPECT_EQ(s.expanded_total, 0u);
  EXPECT_EQ(s.expanded_free, 0u);
  EXPECT_EQ(s.handles_total, 0);
  EXPECT_EQ(s.handles_free, 0);
  EXPECT_EQ(s.driver_version, 0);
}

TEST_F(MemoryBlockTest, BlockMapAsAFarRoutine) {
  // The record must lie in the emulated memory, because the routine receives its address as
  // segment and offset; a local variable of the test has no such address.
  const pc::FarPtr record = machine().static_data(sizeof(MemoryBlock));
  MemoryBlock& b = *machine().mem.object<MemoryBlock>(record);
  ASSERT_EQ(block_alloc(b, 100000, MEM_EXPANDED), 1);
  const pc::FarPtr routine = block_map_routine();
  EXPECT_EQ(block_map_routine(), routine);  // one stub per machine
  for (const uint32_t offset : {0u, 70000u}) {
    pc::Regs r;
    // The 32-bit offset goes in as two words, low word first: 70000 is passed as 4464 and 1.
    const uint16_t args[] = {record.off, record.seg, uint16_t(offset), uint16_t(offset >> 16)};
    machine().cpu.call_far(routine, r, args);
    EXPECT_EQ(r.ax, 1);
    EXPECT_EQ(b.window.linear(), uint32_t(pc::EMS_FRAME_SEGMENT) * 16 + offset % 16384);
  }
  pc::Regs r;
  const uint16_t past[] = {record.off, record.seg, 0, 4};  // 262144: past the last page
  machine().cpu.call_far(routine, r, past);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(block_free(b), 1);
}

}  // namespace
