/*
 * Checks the expanded memory calls against two kinds of int 67h driver: a stub installed by the
 * test, to see which drivers are refused and how often they are called, and the test machine's
 * own, to see allocation, mapping and moves at work. The calls answer EMS_OK or EMS_FAILED, and
 * ems_status gives the reason, so it is read right after the call it belongs to. The mapping table
 * and the page frame are shared by all handles, so what the frame shows depends on the order of
 * the maps before it.
 */
#include "storage/ems_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pc/c_runtime.h"
#include "storage/memory_block.h"
#include "storage_fixture.h"

namespace {

using namespace storage;
using kvtest::Bytes;
using kvtest::pattern;

class EmsManagerTest : public kvtest::StorageTest {
 protected:
  // Puts a driver of our own behind int 67h: its device header in a far-heap
  // allocation (with `name` at offset 10), its entry a stub after it. Every
  // call is counted and answered by `answer`.
  void install_fake_driver(const char* name, std::function<void(pc::Regs&)> answer) {
    pc::Machine& m = machine();
    const pc::FarPtr header = pc::c_runtime::farmalloc(64);
    m.mem.store(header.plus(10), {reinterpret_cast<const uint8_t*>(name), 8});
    const uint16_t id = m.routines.add([this, answer](pc::Regs& r, std::span<const uint16_t>) {
      ++driver_calls_;
      answer(r);
    });
    // The entry shares the header's segment, because the usual check for an EMS driver looks for
    // the device name at offset 10 of the segment that int 67h points to. Offset 32 lies clear of
    // the name, which ends at 18.
    const pc::FarPtr entry{uint16_t(header.off + 32), header.seg};
    pc::Routines::write_stub(m.mem.span(entry, pc::STUB_SIZE), id, pc::StubReturn::IRET);
    pc::c_runtime::setvect(0x67, entry);
  }
  int driver_calls_ = 0;
};

TEST_F(EmsManagerTest, WithoutTheDeviceNameNoDriverIsEverCalled) {
  // The name is wrong only in its last character. None of the calls below may reach the driver,
  // which the counter confirms at the end.
  install_fake_driver("EMMXXXX1", [](pc::Regs& r) { r.set_ah(0); });
  EXPECT_EQ(ems_detect(), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_NO_DRIVER);
  uint16_t handle = 0, total = 0, free = 0;
  EXPECT_EQ(ems_alloc(handle, 1), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_NO_DRIVER);
  EXPECT_EQ(ems_page_counts(total, free), EMS_FAILED);
  EXPECT_EQ(ems_map(1, 0, 0), EMS_FAILED);
  EXPECT_TRUE(ems_frame_pointer(0).is_null());
  EXPECT_EQ(ems_move(EMS_TO_EXPANDED, {0, 0x2000}, 1, 0, 0, 16), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_NO_DRIVER);
  EXPECT_EQ(driver_calls_, 0);
}

TEST_F(EmsManagerTest, AnOldDriverIsRefused) {
  // Every call gets status 0 in AH and 0x32 in AL, version 3.2 in the packed decimal form the EMS
  // version call uses.
  install_fake_driver("EMMXXXX0", [](pc::Regs& r) {
    r.set_ah(0);
    if (r.ah() == 0 && (r.ax & 0xFF00) == 0) r.set_al(0x32);
  });
  EXPECT_EQ(ems_detect(), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_OLD_VERSION);
  EXPECT_EQ(driver_calls_, 1);  // the version only
  uint16_t handle = 0;
  // The refusal is remembered: this call repeats the old-version status without asking the driver
  // again.
  EXPECT_EQ(ems_alloc(handle, 1), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_OLD_VERSION);
  EXPECT_EQ(driver_calls_, 1);
}

TEST_F(EmsManagerTest, DetectionAcceptsThePcDriver) {
  EXPECT_EQ(ems_detect(), EMS_OK);
  EXPECT_EQ(ems_status(), 0);
  EXPECT_TRUE(ems_driver_accepted());
  uint16_t version = 0;
  EXPECT_EQ(ems_version(version), EMS_OK);
  EXPECT_EQ(version, 0x40);
}

TEST_F(EmsManagerTest, AllocationChecksTheFreePagesFirst) {
  uint16_t total = 0, free = 0;
  ASSERT_EQ(ems_page_counts(total, free), EMS_OK);
  EXPECT_EQ(total, 128);
  uint16_t big = 0;
  // Takes all but 9 of the free pages, so a request for 10 is one too many and a request for 9
  // fits exactly.
  ASSERT_EQ(ems_alloc(big, uint16_t(free - 9)), EMS_OK);
  uint16_t handles = 0, in_use = 0;
  ASSERT_EQ(ems_handle_counts(handles, in_use), EMS_OK);
  uint16_t handle = 0xBEEF;
  EXPECT_EQ(ems_alloc(handle, 10), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_NOT_ENOUGH_PAGES);
  EXPECT_EQ(handle, 0xBEEF);
  uint16_t after = 0;
  ASSERT_EQ(ems_handle_counts(handles, after), EMS_OK);
  EXPECT_EQ(after, in_use);  // no allocation was attempted
  EXPECT_EQ(ems_alloc(handle, 9), EMS_OK);
  EXPECT_EQ(ems_free(handle), EMS_OK);
  EXPECT_EQ(ems_free(big), EMS_OK);
  EXPECT_EQ(ems_free(big), EMS_FAILED);
  EXPECT_EQ(ems_status(), 0x83);  // the driver's "invalid handle"
}

TEST_F(EmsManagerTest, FramePointers) {
  // The frame holds physical pages 0 to 3, so 4 is the first one refused. Page 2 starts at 2 *
  // 16384 = 32768.
  EXPECT_TRUE(ems_frame_pointer(4).is_null());
  EXPECT_EQ(ems_status(), EMS_BAD_PHYSICAL_PAGE);
  EXPECT_EQ(ems_frame_pointer(2), (pc::FarPtr{32768, pc::EMS_FRAME_SEGMENT}));
  EXPECT_EQ(ems_frame_pointer(0), (pc::FarPtr{0, pc::EMS_FRAME_SEGMENT}));
}

TEST_F(EmsManagerTest, TheMappingTableFollowsMapsAndFrees) {
  uint16_t handles[5] = {};
  for (uint16_t& h : handles) ASSERT_EQ(ems_alloc(h, 8), EMS_OK);
  // The calls below name handle 5 by number; it is the fifth one taken, as handle 0 belongs to the
  // system.
  ASSERT_EQ(handles[4], 5);
  ASSERT_EQ(ems_map(5, 7, 1), EMS_OK);
  EmsMapping saved{};
  ems_mapping_save(saved);
  // Entries 0 to 3 hold the handle shown in each physical page and entries 4 to 7 its logical
  // page, so physical page 1 fills entries 1 and 5.
  EXPECT_EQ(saved[1], 5);
  EXPECT_EQ(saved[5], 7);
  // A refused map leaves its entry alone.
  EXPECT_EQ(ems_map(5, 8, 1), EMS_FAILED);
  EXPECT_EQ(ems_status(), 0x8A);
  ems_mapping_save(saved);
  EXPECT_EQ(saved[5], 7);
  ASSERT_EQ(ems_free(5), EMS_OK);
  ems_mapping_save(saved);
  // Freeing clears the handle entry but leaves the logical page number behind.
  EXPECT_EQ(saved[1], 0);
  EXPECT_EQ(saved[5], 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ems_free(handles[i]), EMS_OK);
  EXPECT_EQ(machine().ems.handles_in_use(), 1);
}

TEST_F(EmsManagerTest, MappingRestoreMapsTheSavedPagesBack) {
  uint16_t h = 0;
  ASSERT_EQ(ems_alloc(h, 8), EMS_OK);
  for (uint16_t k = 0; k < 4; ++k) ASSERT_EQ(ems_map(h, uint16_t(k + 4), k), EMS_OK);
  const pc::FarPtr frame = ems_frame_pointer(0);
  store(frame, pattern(65536, 5));
  // The save records page numbers, not contents: the data stays in logical pages 4 to 7 and
  // reappears once they are mapped again.
  EmsMapping saved{};
  ems_mapping_save(saved);
  for (uint16_t k = 0; k < 4; ++k) ASSERT_EQ(ems_map(h, k, k), EMS_OK);
  EXPECT_NE(load(frame, 65536), pattern(65536, 5));
  ems_mapping_restore(saved);
  EXPECT_EQ(load(frame, 65536), pattern(65536, 5));
  EXPECT_EQ(ems_free(h), EMS_OK);
}

TEST_F(EmsManagerTest, MovesAndExchangesThroughTheDriver) {
  uint16_t h = 0;
  // Four pages are 65536 bytes; the moves at page 1, offset 100 end at 16384 + 100 + 40000 = 56484
  // and cross page boundaries on the way.
  ASSERT_EQ(ems_alloc(h, 4), EMS_OK);
  MemoryBlock a = heap_block(40000), b = heap_block(40000);
  store(a.base, pattern(40000, 1));
  store(b.base, pattern(40000, 2));
  // Into the handle at page 1, offset 100, and back out into b.
  ASSERT_EQ(ems_move(EMS_TO_EXPANDED, a.base, h, 1, 100, 40000), EMS_OK);
  ASSERT_EQ(ems_move(EMS_FROM_EXPANDED, b.base, h, 1, 100, 40000), EMS_OK);
  EXPECT_EQ(load(b.base, 40000), pattern(40000, 1));
  // An exchange swaps the two regions.
  store(b.base, pattern(40000, 2));
  ASSERT_EQ(ems_move(EMS_EXCHANGE, b.base, h, 1, 100, 40000), EMS_OK);
  EXPECT_EQ(load(b.base, 40000), pattern(40000, 1));
  ASSERT_EQ(ems_move(EMS_FROM_EXPANDED, a.base, h, 1, 100, 40000), EMS_OK);
  EXPECT_EQ(load(a.base, 40000), pattern(40000, 2));
  // Between two places of expanded memory.
  uint16_t g = 0;
  ASSERT_EQ(ems_alloc(g, 4), EMS_OK);
  // Destination first, then source: page 2, offset 5 of g receives page 1, offset 100 of h.
  ASSERT_EQ(ems_move_between(g, 2, 5, h, 1, 100, 30000), EMS_OK);
  ASSERT_EQ(ems_move(EMS_FROM_EXPANDED, b.base, g, 2, 5, 30000), EMS_OK);
  const Bytes moved = pattern(40000, 2);
  EXPECT_EQ(load(b.base, 30000), Bytes(moved.begin(), moved.begin() + 30000));
  EXPECT_EQ(ems_move(3, a.base, h, 0, 0, 16), EMS_FAILED);
  EXPECT_EQ(ems_status(), EMS_BAD_DIRECTION);
  EXPECT_EQ(ems_free(h), EMS_OK);
  EXPECT_EQ(ems_free(g), EMS_OK);
  block_free(a);
  block_free(b);
}

// block_map leaves the pages past a block's end as they were, so one logical
// page can show in two physical pages at once; the copy that was not written
// must never overwrite the one that was.
TEST_F(EmsManagerTest, APageShownTwiceKeepsWhatWasWrittenThroughEither) {
  uint16_t h = 0;
  ASSERT_EQ(ems_alloc(h, 4), EMS_OK);
  const pc::FarPtr frame = ems_frame_pointer(0);
  for (uint16_t written : {2, 3}) {
    ASSERT_EQ(ems_map(h, 3, 2), EMS_OK);
    ASSERT_EQ(ems_map(h, 3, 3), EMS_OK);
    // Physical page 2 is replaced before page 3 below. Writing through 2 makes the stale copy
    // leave the frame after the written one, and writing through 3 on the next turn makes it leave
    // before.
    machine().mem.write8(frame.plus(written * 16384u + 5), uint8_t(0x50 + written));
    ASSERT_EQ(ems_map(h, 0, 2), EMS_OK);
    ASSERT_EQ(ems_map(h, 1, 3), EMS_OK);
    ASSERT_EQ(ems_map(h, 3, 0), EMS_OK);
    EXPECT_EQ(machine().mem.read8(frame.plus(5)), 0x50 + written) << written;
  }
  EXPECT_EQ(ems_free(h), EMS_OK);
}

TEST_F(EmsManagerTest, SavedPageMapsAreTheDrivers) {
  uint16_t h = 0;
  ASSERT_EQ(ems_alloc(h, 4), EMS_OK);
  ASSERT_EQ(ems_map(h, 0, 0), EMS_OK);
  EXPECT_EQ(ems_save_page_map(h), EMS_OK);
  EXPECT_EQ(ems_save_page_map(h), EMS_FAILED);  // one save per handle
  EXPECT_EQ(ems_status(), 0x8D);
  ASSERT_EQ(ems_map(h, 3, 0), EMS_OK);
  EXPECT_EQ(ems_restore_page_map(h), EMS_OK);
  EXPECT_EQ(ems_restore_page_map(h), EMS_FAILED);
  EXPECT_EQ(ems_status(), 0x8E);
  EXPECT_EQ(ems_free(h), EMS_OK);
}

}  // namespace
