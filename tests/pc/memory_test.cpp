/*
 * Checks the addressing, the bounds and the allocation of a PC's first megabyte. The first tests
 * build a Faults object and hand it to a Memory or a FarHeap, so that a refused access can be seen
 * both in its result and in the faults collected. Later ones take a whole machine from the fixture
 * and follow the same memory through the BIOS data area, the video bus and far calls. The last two
 * expect the process itself to stop.
 */
#include <gtest/gtest.h>

#include "pc/far_heap.h"
#include "pc/memory.h"
#include "support/machine_fixture.h"

namespace {

using pc::FarPtr;

TEST(FarPtr, NormalisesToOffsetBelowSixteen) {
  // A000:7D00 + 70000 = linear A7D00 + 11170h = B8E70h.
  const FarPtr p = FarPtr{0x7D00, 0xA000}.plus(70000);
  EXPECT_EQ(p.linear(), 0xA7D00u + 70000u);
  EXPECT_EQ(p.off, 0x0);
  EXPECT_EQ(p.seg, 0xB8E7);
  // 0100:1234 is linear 1000h + 1234h = 2234h, which is 0223:0004 once the offset is below 16.
  EXPECT_EQ((FarPtr{0x1234, 0x0100}.normalised()), (FarPtr{0x4, 0x0223}));
}

TEST(Memory, ViewCrossingTheTopOfMemoryIsRefusedAsAFault) {
  pc::Faults faults;
  pc::Memory mem(faults);
  EXPECT_EQ(mem.span(FarPtr{0x000F, 0xFFFF}, 1).size(), 1u) << "FFFF:000F is the last byte";
  EXPECT_EQ(mem.span(FarPtr{0x0010, 0xFFFF}, 1).size(), 0u) << "FFFF:0010 is past 1 MiB";
  ASSERT_TRUE(faults.any());
  EXPECT_NE(faults.messages()[0].find("runs past 1 MiB"), std::string::npos);
  faults.clear();
  // F000:FFF0 is linear FFFF0h, so exactly 16 bytes remain: a view of 17 is refused whole, not
  // shortened.
  EXPECT_EQ(mem.span(FarPtr{0xFFF0, 0xF000}, 17).size(), 0u);
  EXPECT_EQ(mem.span(FarPtr{0xFFF0, 0xF000}, 16).size(), 16u);
  EXPECT_EQ(mem.read16_linear(0xFFFFF), 0xFFFF) << "open bus";
  mem.write32_linear(0xFFFFE, 0x12345678);  // dropped, not written past the array
  EXPECT_EQ(mem.read8_linear(0xFFFFE), 0);
  // Since the clear, the 17-byte view, the 16-bit read and the 32-bit write each left one fault;
  // the accesses that fit left none.
  EXPECT_EQ(faults.messages().size(), 3u);
}

TEST(Memory, StringsAreBoundedAndRoundTrip) {
  pc::Faults faults;
  pc::Memory mem(faults);
  ASSERT_TRUE(mem.write_cstring({0, 0x2000}, "KVDEMO.VOL"));
  EXPECT_EQ(mem.read_cstring({0, 0x2000}), "KVDEMO.VOL");
  auto view = mem.span({0, 0x3000}, 300);
  std::fill(view.begin(), view.end(), 'x');
  // No zero byte comes within the 256 allowed, so the result is empty with a fault, not a cut
  // string.
  EXPECT_EQ(mem.read_cstring({0, 0x3000}, 256), "");
  EXPECT_TRUE(faults.any());
}

// Overlapping moves end as a forward rep movs leaves them: below the
// source they shift, above it the first units repeat.
TEST(Memory, StringMovesOfOverlappingBytesAreForwardMoves) {
  struct Case {
    int to;  // destination offset from the source
    uint32_t count, unit;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {-2, 6, 1, {3, 4, 5, 6, 7, 8, 7, 8}}, {1, 7, 1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {1, 7, 2, {1, 1, 2, 2, 4, 4, 6, 6}},  {4, 4, 4, {1, 2, 3, 4, 1, 2, 3, 4}},
      {2, 6, 4, {1, 2, 1, 2, 3, 4, 3, 4}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // With a negative distance the source starts further in, so that the destination begins at
    // byte 0 and stays inside the vector.
    const int from = c.to < 0 ? -c.to : 0;
    // The count is in bytes, and a remainder smaller than the unit is moved too. For {1, 7, 2} the
    // pairs read are 1 2, then 2 4, then 4 6, each already changed by the move before, and the
    // last single byte is 6: 1 1 2 2 4 4 6 6.
    pc::string_move(bytes.data() + from + c.to, bytes.data() + from, c.count, c.unit);
    EXPECT_EQ(bytes, c.after) << "to " << c.to << ", " << c.count << " bytes " << c.unit
                              << " at a time";
  }
}

class FarHeapTest : public ::testing::Test {
 protected:
  // Declared before the heap, whose initialiser takes it: members are built in this order.
  pc::Faults faults;
  pc::FarHeap heap{faults, 0x20000, 0xA0000};
};

TEST_F(FarHeapTest, FirstFitNormalisedAndCoalescing) {
  const uint32_t total = heap.free_bytes();
  EXPECT_EQ(total, 0x80000u);
  const FarPtr a = heap.farmalloc(100), b = heap.farmalloc(70000), c = heap.farmalloc(16);
  for (FarPtr p : {a, b, c}) {
    EXPECT_FALSE(p.is_null());
    EXPECT_LT(p.off, 16);
  }
  EXPECT_EQ(a.linear(), 0x20000u);
  EXPECT_EQ(b.linear(), 0x20070u) << "100 bytes take 7 paragraphs";
  heap.farfree(a);
  EXPECT_EQ(heap.farmalloc(112).linear(), 0x20000u) << "first fit reuses the hole";
  heap.farfree(FarPtr{0, 0x2000});
  heap.farfree(b);
  heap.farfree(c);
  EXPECT_EQ(heap.free_bytes(), total);
  // The free total alone would also match if the range were still in pieces.
  EXPECT_EQ(heap.largest_free(), total) << "freed neighbours coalesce into one range";
  EXPECT_FALSE(faults.any());
}

TEST_F(FarHeapTest, RefusesWhatDoesNotFitAndForeignPointers) {
  EXPECT_TRUE(heap.farmalloc(0x80001).is_null());
  EXPECT_TRUE(heap.farmalloc(0).is_null());
  EXPECT_FALSE(heap.farmalloc(0x80000).is_null());
  EXPECT_TRUE(heap.farmalloc(1).is_null());
  // 5000:0000 lies inside the block that now fills the heap, but is not the start of it.
  heap.farfree(FarPtr{0, 0x5000});
  EXPECT_TRUE(faults.any()) << "freeing what the heap never gave out is a machine fault";
}

using MachineMemory = kvtest::MachineTest;

TEST_F(MachineMemory, BiosReportsConventionalMemoryOfTheProfile) {
  EXPECT_EQ(machine().mem.read16(pc::BDA_MEMORY_SIZE), 640);
  EXPECT_EQ(machine().heap.end(), 640u * 1024);
  EXPECT_EQ(machine().mem.read16(pc::BDA_CRTC_PORT), 0x3D4);
}

// A damaged picture can make the driver copy video memory onto itself.
TEST_F(MachineMemory, VideoBlockWritesFromOverlappingVideoMemoryAreForwardMoves) {
  pc::Machine& m = machine();
  uint8_t* screen = m.mem.raw() + pc::VGA_GRAPHICS_BASE;
  for (uint8_t i = 0; i < 8; ++i) screen[i] = uint8_t(i + 1);
  // The source pointer is video memory itself, one byte below the destination, as in the {1, 7, 2}
  // case of string_move.
  m.video.write_block(pc::VGA_GRAPHICS_BASE + 1, screen, 7, 2);
  EXPECT_EQ(std::vector<uint8_t>(screen, screen + 8),
            (std::vector<uint8_t>{1, 1, 2, 2, 4, 4, 6, 6}));
  m.video.read_block(pc::VGA_GRAPHICS_BASE + 4, screen, 4, 1);
  EXPECT_EQ(std::vector<uint8_t>(screen, screen + 8),
            (std::vector<uint8_t>{4, 4, 6, 6, 4, 4, 6, 6}));
  EXPECT_FALSE(m.faults.any());
}

TEST_F(MachineMemory, StaticDataAndProgramRoutines) {
  pc::Machine& m = machine();
  const FarPtr a = m.static_data(10), b = m.static_data(1);
  // Ten bytes take a whole paragraph, so the next block starts 16 bytes on.
  EXPECT_EQ(b.linear() - a.linear(), 16u);
  EXPECT_LT(b.linear() + 16, m.heap.start());
  int calls = 0;
  const FarPtr f = m.add_program_routine([&](pc::Regs& r, std::span<const uint16_t> args) {
    ++calls;
    r.ax = uint16_t(args.size() == 2 ? args[0] + args[1] : 0);
  });
  pc::Regs r;
  const uint16_t args[] = {40, 2};
  m.cpu.call_far(f, r, args);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r.ax, 42);
  m.cpu.call_far(FarPtr{0x1234, 0x5000}, r);
  EXPECT_TRUE(m.faults.any()) << "a call to where no stub is faults";
  EXPECT_EQ(calls, 1);
  m.faults.clear();
}

}  // namespace

// Programming errors stop the program at once instead of writing somewhere.
TEST(MachineInvariants, NoCurrentMachineStops) {
  // Machines of earlier tests must be gone, or the call below would return one instead of
  // stopping.
  ASSERT_FALSE(pc::has_machine());
  EXPECT_DEATH(pc::machine(), "a machine is current does not hold");
}

TEST_F(MachineMemory, StaticDataThatCannotBePlacedStops) {
  pc::Machine& m = machine();
  // The endless loop runs in the death test's child process, so using up the static data there
  // leaves this process's machine as it was.
  EXPECT_DEATH(
      {
        for (;;) m.static_data(4096);
      },
      "static data has room does not hold");
}
