/*
 * Checks that key presses scheduled on the emulated clock reach the keyboard buffer at their time
 * and in order. A press waits until the clock passes its time, whether the CPU idles, spends time
 * or blocks in a read; then it can be peeked at or taken, through the C runtime or the keyboard
 * itself. Presses made at once skip the schedule and show the limit of the ring buffer.
 */
#include <gtest/gtest.h>

#include "pc/c_runtime.h"
#include "support/machine_fixture.h"

namespace {

using KeyboardTest = kvtest::MachineTest;

TEST_F(KeyboardTest, KeysAppearAtTheirEmulatedTime) {
  pc::Machine& m = machine();
  m.keyboard.press(pc::keys::SPACE, 2 * pc::NS_PER_SECOND);
  EXPECT_FALSE(pc::c_runtime::kbhit());
  m.clock.advance_to(2 * pc::NS_PER_SECOND - 1'000'000);
  EXPECT_FALSE(m.keyboard.waiting());
  while (!m.keyboard.waiting()) m.cpu.idle();
  EXPECT_EQ(m.clock.now(), 2 * pc::NS_PER_SECOND) << "the key event is exact";
  EXPECT_TRUE(pc::c_runtime::kbhit());
  // The word has the scan code 39h in its high byte and the ASCII code 20h in the low one.
  EXPECT_EQ(pc::c_runtime::bioskey(1), 0x3920) << "peek leaves it";
  EXPECT_EQ(pc::c_runtime::bioskey(0), 0x3920);
  EXPECT_FALSE(pc::c_runtime::kbhit());
  EXPECT_EQ(pc::c_runtime::bioskey(1), 0) << "nothing waiting";
}

TEST_F(KeyboardTest, ReadWaitsForTheNextKey) {
  pc::Machine& m = machine();
  m.keyboard.press(pc::keys::ESC, 500'000'000);
  EXPECT_EQ(pc::c_runtime::bioskey(0), 0x011B);
  EXPECT_GE(m.clock.now(), 500'000'000u);
}

TEST_F(KeyboardTest, FullBufferDropsTheKeyAndKeepsOrder) {
  pc::Machine& m = machine();
  for (int i = 0; i < 16; ++i) m.keyboard.press_now({uint8_t(0x10 + i), uint8_t('a' + i)});
  EXPECT_EQ(m.keyboard.buffered(), 15u) << "one of the 16 slots always stays empty";
  for (int i = 0; i < 15; ++i) EXPECT_EQ(m.keyboard.take().ascii, 'a' + i);
  EXPECT_FALSE(m.keyboard.waiting());
  m.keyboard.press_now(pc::keys::ENTER);  // the ring wraps
  EXPECT_EQ(m.keyboard.take().word(), 0x1C0D);
}

TEST_F(KeyboardTest, KeysPressedInOneTimeKeepTheirOrder) {
  pc::Machine& m = machine();
  m.keyboard.press(pc::keys::UP, 1000);
  m.keyboard.press(pc::keys::DOWN, 1000);
  // LEFT is queued last but is due first, so time decides before the order of the calls; UP and
  // DOWN tie at 1000.
  m.keyboard.press(pc::keys::LEFT, 500);
  m.cpu.spend_ns(2000);
  EXPECT_EQ(m.keyboard.take().scan, pc::keys::LEFT.scan);
  EXPECT_EQ(m.keyboard.take().scan, pc::keys::UP.scan);
  EXPECT_EQ(m.keyboard.take().scan, pc::keys::DOWN.scan);
}

}  // namespace
