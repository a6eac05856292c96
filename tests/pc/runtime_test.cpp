// The C runtime, profiles, timeline and program state.
#include <gtest/gtest.h>

#include "pc/c_runtime.h"
#include "support/machine_fixture.h"

namespace {

using RuntimeTest = kvtest::MachineTest;

TEST_F(RuntimeTest, RandIsTheStandardsExampleGenerator) {
  machine();
  // next = next * 1103515245 + 12345; value = next / 65536 % 32768, from next = 1.
  EXPECT_EQ(pc::c_runtime::rand(), 16838);
  EXPECT_EQ(pc::c_runtime::rand(), 5758);
  EXPECT_EQ(pc::c_runtime::rand(), 10113);
  // Seeding with 1 gives the same sequence as never seeding.
  pc::c_runtime::srand(1);
  EXPECT_EQ(pc::c_runtime::rand(), 16838);
  pc::c_runtime::srand(42);
  EXPECT_EQ(pc::c_runtime::rand(), 19081);
}

TEST_F(RuntimeTest, EmptyPortsReadFFAndCostOneAccess) {
  pc::Machine& m = machine();
  const uint64_t t = m.clock.now();
  EXPECT_EQ(pc::c_runtime::inportb(0x220), 0xFF);
  EXPECT_EQ(m.clock.now() - t, m.profile().io_ns);
}

TEST_F(RuntimeTest, CyclesChargeAtTheProfileClock) {
  pc::Machine& m = machine();
  const uint64_t t = m.clock.now();
  // One charge is 15151.51 ns; dropping the fraction each time would give 66 * 15151 = 999966 ns,
  // 34 short.
  for (int i = 0; i < 66; ++i) m.cpu.spend_cycles(1000);  // 66000 cycles at 66 MHz
  EXPECT_EQ(m.clock.now() - t, 1'000'000u) << "fractions of a nanosecond carry over";
}

TEST_F(RuntimeTest, CyclesSpentInsideAnInterruptAreChargedOnce) {
  pc::Machine& m = machine();
  pc::c_runtime::setvect(8, m.add_program_routine(
                                [&m](pc::Regs&, std::span<const uint16_t>) {
                                  m.cpu.spend_cycles(660);  // 10 us
                                  // Ends the interrupt, without which the second tick would not be
                                  // delivered. The port write costs io_ns, which per_irq counts.
                                  m.io.out8(0x20, 0x20);
                                },
                                pc::StubReturn::IRET));
  const uint64_t t = m.clock.now();
  // Ticks are about 54.9 ms apart, so two fall within the 120 ms and a third would not.
  m.cpu.spend_cycles(66'000 * 120);  // 120 ms: two timer ticks fall inside
  const uint64_t per_irq = m.profile().irq_entry_ns + 10'000 + m.profile().io_ns;
  EXPECT_EQ(m.cpu.irqs_delivered(), 2u) << "a long cost loses no timer request";
  // The services' time comes on top of the 120 ms: it neither uses up the cycles being spent nor
  // is added twice.
  EXPECT_EQ(m.clock.now() - t, 120'000'000 + 2 * per_irq);
}

TEST_F(RuntimeTest, VideoBusChargesPerTransfer) {
  use_profile("386dx-40");  // 8-bit bus: a double word is four transfers
  pc::Machine& m = machine();
  const auto& costs = m.profile().video;
  uint64_t t = m.clock.now();
  m.video.write32(pc::VGA_GRAPHICS_BASE, 0x01020304);
  EXPECT_EQ(m.clock.now() - t, 4u * costs.write_ns);
  t = m.clock.now();
  const uint8_t row[320] = {};
  // The unit of 4 saves nothing on this bus: 80 double words of four transfers are still 320.
  m.video.write_block(pc::VGA_GRAPHICS_BASE, row, 320, 4);
  EXPECT_EQ(m.clock.now() - t, 320u * costs.write_ns);
  m.video.write8(0x9FFFF, 1);
  EXPECT_TRUE(m.faults.any()) << "below video memory";
  m.faults.clear();
}

TEST(Profiles, ListedAndFound) {
  ASSERT_GE(pc::profiles().size(), 2u);
  EXPECT_EQ(pc::default_profile().name, "486dx2-66");
  ASSERT_NE(pc::find_profile("386dx-40"), nullptr);
  EXPECT_EQ(pc::find_profile("8086"), nullptr);
}

TEST(Timeline, FormatsSecondsWithThreeDecimals) {
  pc::Timeline t;
  // The time is cut, not rounded, so 41.250999999 s prints as 41.250. The later time is marked
  // first to show that lines keep the order of marking.
  t.mark(41'250'999'999, "scene 4 rotozoom_scene");
  t.mark(5'000'000, "start");
  EXPECT_EQ(t.format(), "  41.250 scene 4 rotozoom_scene\n   0.005 start\n");
  EXPECT_EQ(t.find("start")->ns, 5'000'000u);
  EXPECT_EQ(t.find("exit"), nullptr);
}

struct Counter {
  int value = 0;
};

TEST(ProgramState, FreshOnEveryMachine) {
  kvtest::TempDir dir;
  pc::MachineConfig config;
  config.c_drive = dir.path();
  {
    // This machine must be destroyed at the end of the block, before the next is built, so that
    // the second one's count of 0 shows the state went with its machine.
    pc::Machine m(config);
    m.program_state<Counter>().value = 5;
    EXPECT_EQ(pc::machine().program_state<Counter>().value, 5);
  }
  pc::Machine m(config);
  EXPECT_EQ(m.program_state<Counter>().value, 0);
  EXPECT_EQ(&pc::machine(), &m);
}

}  // namespace
