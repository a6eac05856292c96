// The EMS driver through int 67h, as the expanded memory manager calls it.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/machine_fixture.h"

namespace {

// Calls the driver as a DOS program does, with values in registers and a status back in AH, where
// 0 means success. Page contents are read and written straight through the page frame.
class EmsTest : public kvtest::MachineTest {
 protected:
  // AH of ax holds the function and AL its subfunction or physical page. The returned registers
  // carry the results as the interrupt left them.
  pc::Regs call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
    pc::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    machine().cpu.interrupt(0x67, r);
    return r;
  }
  // Reports a failed allocation but doesn't stop the test, so the handle returned means something
  // only when that check passed.
  uint16_t allocate(uint16_t pages) {
    const pc::Regs r = call(0x4300, pages);
    EXPECT_EQ(r.ah(), 0);
    return r.dx;
  }
  uint8_t map(uint8_t physical, uint16_t logical, uint16_t handle) {
    return call(uint16_t(0x4400 | physical), logical, handle).ah();
  }
  // The frame has four windows of 16 KB from linear address D0000h, numbered 0 to 3. Writes
  // through this pointer don't pass through the driver, so it has to pick them up from memory
  // itself.
  uint8_t* frame(int physical) { return machine().mem.raw() + 0xD0000 + physical * 16384; }
  // A move/exchange record at a fixed place in conventional memory.
  uint8_t move(bool exchange, uint32_t length, uint8_t st, uint16_t sh, uint16_t so, uint16_t ss,
               uint8_t dt, uint16_t dh, uint16_t dof, uint16_t ds) {
    pc::Memory& mem = machine().mem;
    const pc::FarPtr rec{0, 0x3000};
    // The record is 18 bytes without padding: the length, then for source and destination a type
    // byte, a handle, an offset and a last word. Type 0 is conventional memory, where the last
    // word is a segment; type 1 is expanded memory, where it is a logical page.
    mem.write32(rec, length);
    mem.write8(rec.plus(4), st), mem.write16(rec.plus(5), sh), mem.write16(rec.plus(7), so),
        mem.write16(rec.plus(9), ss);
    mem.write8(rec.plus(11), dt), mem.write16(rec.plus(12), dh), mem.write16(rec.plus(14), dof),
        mem.write16(rec.plus(16), ds);
    pc::Regs r;
    r.ax = exchange ? 0x5701 : 0x5700;
    // The driver finds the record through DS:SI.
    r.ds = rec.seg;
    r.si = rec.off;
    machine().cpu.interrupt(0x67, r);
    return r.ah();
  }
};

TEST_F(EmsTest, DeviceNameVersionFrameAndCounts) {
  pc::Machine& m = machine();
  // Programs detect the driver by following vector 67h and looking for its device name at offset
  // 10 of that segment; the vector's own offset plays no part in this.
  const pc::FarPtr v = m.mem.read_far({0x67 * 4, 0});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.mem.raw()) + v.seg * 16 + 10, 8), "EMMXXXX0");
  // The version is two decimal digits in one byte, so 40h means 4.0.
  EXPECT_EQ(call(0x4600).al(), 0x40);
  EXPECT_EQ(call(0x4100).bx, 0xD000);
  const pc::Regs counts = call(0x4200);
  EXPECT_EQ(counts.dx, 128) << "2 MB of 16 KB pages";
  EXPECT_EQ(counts.bx, 128);
  EXPECT_EQ(call(0x5402).bx, 64);
  EXPECT_EQ(call(0x4B00).bx, 1) << "the system's handle 0";
}

struct StatusCase {
  const char* what;
  uint16_t ax, bx, dx;
  uint8_t status;
};

class EmsStatus : public EmsTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(EmsStatus, ErrorsAsTheInterfaceDefines) {
  const uint16_t h = allocate(2);
  // The cases name handle 1 in their dx values, so the first allocation must return exactly that.
  ASSERT_EQ(h, 1);
  const StatusCase& c = GetParam();
  EXPECT_EQ(call(c.ax, c.bx, c.dx).ah(), c.status) << c.what;
}

// With two of the 128 pages taken, 126 are free: asking for 127 is more than free, and asking for
// 129 more than exist. Handle 1 has logical pages 0 and 1 only, and the frame has windows 0 to 3,
// so logical page 2 and physical page 4 are each the first number out of range.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmsStatus,
    ::testing::Values(StatusCase{"zero pages", 0x4300, 0, 0, 0x89},
                      StatusCase{"more than exist", 0x4300, 129, 0, 0x87},
                      StatusCase{"more than free", 0x4300, 127, 0, 0x88},
                      StatusCase{"map bad handle", 0x4400, 0, 7, 0x83},
                      StatusCase{"map logical out of range", 0x4400, 2, 1, 0x8A},
                      StatusCase{"map physical out of range", 0x4404, 0, 1, 0x8B},
                      StatusCase{"release unknown", 0x4500, 0, 9, 0x83},
                      StatusCase{"release system handle", 0x4500, 0, 0, 0x83},
                      StatusCase{"bad subfunction", 0x5400, 0, 0, 0x8F},
                      StatusCase{"unknown function", 0x6100, 0, 0, 0x84},
                      StatusCase{"restore never saved", 0x4800, 0, 1, 0x8E}));

TEST_F(EmsTest, MappingCopiesPagesInAndOut) {
  const uint16_t h = allocate(3);
  ASSERT_EQ(map(0, 0, h), 0);
  frame(0)[5] = 0xAB;
  // Page 1 takes the window of page 0, so the byte written above has to be saved to page 0 before
  // it is covered.
  ASSERT_EQ(map(0, 1, h), 0);
  EXPECT_EQ(frame(0)[5], 0) << "a fresh page is zero";
  ASSERT_EQ(map(2, 0, h), 0);
  EXPECT_EQ(frame(2)[5], 0xAB) << "the first page was written back and shows again";
  EXPECT_EQ(call(0x4200).bx, 125);
  EXPECT_EQ(call(0x4500, 0, h).ah(), 0);
  EXPECT_EQ(call(0x4200).bx, 128);
  EXPECT_EQ(map(0, 0, h), 0x83) << "released handles are gone";
}

// A copy of the machine (the player's checkpoints) takes the allocated
// pages, and from then on each machine's pages are its own.
TEST_F(EmsTest, ACopyOfTheMachineHasTheAllocatedPages) {
  const uint16_t h = allocate(2);
  ASSERT_EQ(map(0, 0, h), 0);
  frame(0)[5] = 0xAB;
  const uint16_t gone = allocate(1);
  ASSERT_EQ(map(1, 0, gone), 0);
  // Marks a page that is about to be freed, so that its old contents would show if the page were
  // handed out again without being cleared.
  frame(1)[9] = 0xEE;
  ASSERT_EQ(map(1, 1, h), 0);  // page 0 of `gone` written back
  ASSERT_EQ(call(0x4500, 0, gone).ah(), 0);
  ASSERT_EQ(map(0, 1, h), 0);  // page 0 of h written back

  pc::Machine copy({.c_drive = drive_.path(), .current = false, .cleared = false});
  copy.copy_state_from(machine());
  // The fixture's call() reaches the first machine only, so the copy needs a helper of its own.
  const auto copy_call = [&](uint16_t ax, uint16_t bx, uint16_t dx) {
    pc::Regs r;
    r.ax = ax, r.bx = bx, r.dx = dx;
    copy.cpu.interrupt(0x67, r);
    return r;
  };
  uint8_t* copy_frame = copy.mem.raw() + 0xD0000;
  // Only the two pages of h are still taken; the one of the released handle counts as free again.
  EXPECT_EQ(copy_call(0x4200, 0, 0).bx, 126) << "the same pages free";
  ASSERT_EQ(copy_call(0x4400, 0, h).ah(), 0);
  EXPECT_EQ(copy_frame[5], 0xAB);
  copy_frame[5] = 0x11;
  ASSERT_EQ(copy_call(0x4401, 1, h).ah(), 0);
  // Page 0 now shows in windows 0 and 1 at once. Window 0 was never remapped after the write of
  // 11h, so the driver must fetch that byte from the live window.
  ASSERT_EQ(copy_call(0x4401, 0, h).ah(), 0);
  EXPECT_EQ(copy_frame[16384 + 5], 0x11);
  // A page allocated again is zero in the copy too, whatever the freed one held.
  const uint16_t fresh = copy_call(0x4300, 1, 0).dx;
  ASSERT_EQ(copy_call(0x4400, 0, fresh).ah(), 0);
  EXPECT_EQ(copy_frame[9], 0);

  // Both machines had page 0 of h; the copy changed its byte to 11h, which must not reach this
  // one.
  ASSERT_EQ(map(2, 0, h), 0);
  EXPECT_EQ(frame(2)[5], 0xAB) << "the copy's writes stay in the copy";
}

TEST_F(EmsTest, MovesAndExchangesStayCoherentWithTheFrame) {
  pc::Memory& mem = machine().mem;
  const uint16_t a = allocate(2), b = allocate(2);
  ASSERT_EQ(map(1, 1, a), 0);  // page 1 of a is visible in physical page 1
  for (int i = 0; i < 100; ++i) mem.write8_linear(0x40000 + i, uint8_t(i + 1));
  // Conventional 4000:0000 -> a, page 0, offset 16380: spans into the mapped page 1.
  ASSERT_EQ(move(false, 100, 0, 0, 0, 0x4000, 1, a, 16380, 0), 0);
  // Four bytes fit between offset 16380 and the end of page 0, so the fifth byte, with value 5, is
  // the first of page 1.
  EXPECT_EQ(frame(1)[0], 5) << "bytes 4.. land in the mapped page, seen at once";
  // a -> b, then exchange b with conventional memory.
  ASSERT_EQ(move(false, 100, 1, a, 16380, 0, 1, b, 0, 1), 0);
  for (int i = 0; i < 100; ++i) mem.write8_linear(0x50000 + i, 0xEE);
  // After this the values 1 to 100 are in conventional memory and the EEh bytes in page 1 of b.
  ASSERT_EQ(move(true, 100, 0, 0, 0, 0x5000, 1, b, 0, 1), 0);
  EXPECT_EQ(mem.read8_linear(0x50000), 1);
  // 63h is 99, the last of the 100 bytes exchanged.
  EXPECT_EQ(mem.read8_linear(0x50063), 100);
  ASSERT_EQ(map(0, 1, b), 0);
  EXPECT_EQ(frame(0)[0], 0xEE);
  EXPECT_EQ(frame(1)[0], 5) << "moves leave the mapping as it was";
}

// Each call breaks one rule and expects its own status. The single page of a makes the limits
// exact: 16384 is one past the last offset in a page, and a length of 16385 is one byte more than
// the handle holds. 100001h is one byte above the 1 MB limit for a move.
TEST_F(EmsTest, MoveChecks) {
  const uint16_t a = allocate(1);
  EXPECT_EQ(move(false, 100, 2, 0, 0, 0x4000, 1, a, 0, 0), 0x98) << "memory type";
  EXPECT_EQ(move(false, 100, 0, 0, 0, 0x4000, 1, a, 16384, 0), 0x95) << "offset in page";
  EXPECT_EQ(move(false, 16385, 0, 0, 0, 0x4000, 1, a, 0, 0), 0x93) << "longer than the handle";
  EXPECT_EQ(move(false, 100, 0, 0, 0, 0x4000, 1, 9, 0, 0), 0x83);
  EXPECT_EQ(move(false, 0x100001, 0, 0, 0, 0x4000, 1, a, 0, 0), 0x96);
  EXPECT_EQ(move(false, 100, 0, 0, 0xFFF0, 0xFFFF, 1, a, 0, 0), 0xA2);
  const uint16_t b = allocate(2);
  // The regions are bytes 0 to 199 and 100 to 299 of the same page, so they share bytes 100 to
  // 199.
  EXPECT_EQ(move(true, 200, 1, b, 0, 0, 1, b, 100, 0), 0x97) << "overlapping exchange";
}

TEST_F(EmsTest, SaveAndRestorePageMap) {
  const uint16_t h = allocate(2);
  map(0, 0, h);
  frame(0)[0] = 7;
  EXPECT_EQ(call(0x4700, 0, h).ah(), 0);
  // One map can be saved for a handle at a time; a second save is refused and leaves the first to
  // be restored.
  EXPECT_EQ(call(0x4700, 0, h).ah(), 0x8D);
  map(0, 1, h);
  EXPECT_EQ(call(0x4800, 0, h).ah(), 0);
  // The 7 went back to page 0 when page 1 took the window, and it shows again once the restored
  // map puts page 0 there.
  EXPECT_EQ(frame(0)[0], 7);
}

// Builds its own machine because the profile without expanded memory has to be in the
// configuration at construction. The profile is passed by pointer and is declared first, so it
// outlives the machine.
TEST(EmsAbsent, NoDriverLeavesTheVectorWithoutTheName) {
  pc::Profile none = pc::default_profile();
  none.ems_kb = 0;
  kvtest::TempDir dir;
  pc::MachineConfig config;
  config.profile = &none;
  config.c_drive = dir.path();
  pc::Machine m(config);
  const pc::FarPtr v = m.mem.read_far({0x67 * 4, 0});
  EXPECT_NE(std::string(reinterpret_cast<char*>(m.mem.raw()) + v.seg * 16 + 10, 8), "EMMXXXX0");
  pc::Regs r;
  r.ax = 0x4200;
  m.cpu.interrupt(0x67, r);
  EXPECT_FALSE(m.faults.any()) << "the vector points at a bare iret";
}

}  // namespace
