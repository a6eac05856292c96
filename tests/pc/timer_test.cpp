// The PIT, the PIC and interrupt delivery, driven only through ports and the
// IVT as the program drives them.
#include <gtest/gtest.h>

#include "pc/c_runtime.h"
#include "pc/pit.h"
#include "support/machine_fixture.h"

namespace {

using pc::FarPtr;
constexpr uint64_t HOUR = 3600 * pc::NS_PER_SECOND;

// Common ground for the timer tests: hook_counter puts a counting service on vector 8, program
// sets the timer's rate, and run_until lets time pass. Tests set count back to 0 where earlier
// ticks would disturb the result.
class TimerTest : public kvtest::MachineTest {
 protected:
  // Installs an IRQ0 service that counts and ends the interrupt.
  void hook_counter() {
    pc::Machine& m = machine();
    handler = m.add_program_routine(
        [this, &m](pc::Regs&, std::span<const uint16_t>) {
          ++count;
          m.io.out8(0x20, 0x20);
        },
        pc::StubReturn::IRET);
    pc::c_runtime::setvect(8, handler);
  }
  // The control word goes first, then the low byte and the high byte of the divisor. A divisor of
  // 0 stands for 65536.
  void program(uint16_t divisor) {
    machine().io.out8(0x43, 0x36);
    machine().io.out8(0x40, uint8_t(divisor));
    machine().io.out8(0x40, uint8_t(divisor >> 8));
  }
  // Idles in steps, so the clock may end somewhat past t.
  void run_until(uint64_t t) {
    while (machine().clock.now() < t) machine().cpu.idle();
  }
  FarPtr handler;
  uint64_t count = 0;
};

TEST_F(TimerTest, BiosTickCountAdvancesAtEighteenPointTwoHertz) {
  pc::Machine& m = machine();
  const uint32_t start = m.mem.read32(pc::BDA_TIMER_TICKS);
  run_until(10 * pc::NS_PER_SECOND);
  EXPECT_EQ(m.mem.read32(pc::BDA_TIMER_TICKS) - start, 182u);  // 10 s * 18.2065
}

struct RateCase {
  uint16_t divisor;
  uint64_t expected;  // IRQs in one emulated hour
};

class TimerRate : public TimerTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TimerRate, ExactCountOverAnHourWithoutDrift) {
  hook_counter();
  program(GetParam().divisor);
  count = 0;
  const uint64_t t0 = machine().clock.now();
  run_until(t0 + HOUR);
  // One IRQ either way allows for where the hour falls within a period. Drift would show: 1 ns
  // lost in each of the 5464954 periods of divisor 786 adds up to about 5.5 ms, or eight IRQs.
  EXPECT_NEAR(double(count), double(GetParam().expected), 1.0);
}

// 1193181.67 Hz / divisor * 3600 s.
INSTANTIATE_TEST_SUITE_P(Divisors, TimerRate,
                         ::testing::Values(RateCase{0, 65543}, RateCase{786, 5464954},
                                           RateCase{11938, 359813}, RateCase{1193, 3600548}));

TEST_F(TimerTest, CountWithoutControlWordTakesEffectAtPeriodEnd) {
  hook_counter();
  program(1193);  // ~1 ms
  run_until(machine().clock.now() + 500'000);
  machine().io.out8(0x40, 0x00);
  machine().io.out8(0x40, 0x00);  // 65536, without a new control word
  count = 0;
  const uint64_t t = machine().clock.now();
  // Half of the 1 ms period had passed before the new count was written, so its end falls within
  // these 600 us.
  run_until(t + 600'000);
  EXPECT_EQ(count, 1u) << "the running 1 ms period still ends";
  // The long period lasts about 55 ms from there, so no further IRQ is due by 40 ms.
  run_until(t + 40'000'000);
  EXPECT_EQ(count, 1u) << "then the long period applies";
}

TEST_F(TimerTest, InterruptsRaisedUnderCliWaitForSti) {
  hook_counter();
  pc::Machine& m = machine();
  program(1193);
  m.cpu.cli();
  m.cpu.spend_ns(10'000'000);  // ten periods pass with IF clear
  EXPECT_EQ(count, 0u);
  // The pending request is delivered inside this call, before the clock is moved on.
  m.cpu.sti();
  EXPECT_EQ(count, 1u) << "the requests of ten periods are one pending IRQ, delivered once";
}

TEST_F(TimerTest, MaskedIrqIsDeliveredAtUnmask) {
  hook_counter();
  pc::Machine& m = machine();
  program(1193);
  // Only bit 0, the timer's line, is changed; the other lines keep their masks.
  m.io.out8(0x21, m.io.in8(0x21) | 1);
  m.cpu.spend_ns(5'000'000);
  EXPECT_EQ(count, 0u);
  m.io.out8(0x21, m.io.in8(0x21) & ~1);
  EXPECT_EQ(count, 1u);
}

TEST_F(TimerTest, NoSecondIrq0BeforeTheEndOfInterrupt) {
  pc::Machine& m = machine();
  int depth = 0, max_depth = 0, calls = 0;
  const FarPtr slow = m.add_program_routine(
      [&](pc::Regs&, std::span<const uint16_t>) {
        ++calls;
        max_depth = std::max(max_depth, ++depth);
        m.cpu.sti();  // interrupts on inside the service, as the timer service does
        if (calls == 1) m.cpu.spend_ns(3'000'000);  // the first one lasts three periods
        --depth;
        // Interrupts go off before the end of interrupt is sent, so a waiting request is taken
        // after this service returns and not on top of it.
        m.cpu.cli();
        m.io.out8(0x20, 0x20);
      },
      pc::StubReturn::IRET);
  pc::c_runtime::setvect(8, slow);
  program(1193);
  run_until(m.clock.now() + 20'000'000);
  EXPECT_EQ(max_depth, 1);
  EXPECT_GT(calls, 4);
}

TEST_F(TimerTest, ServiceSlowerThanItsPeriodFaultsInsteadOfOverflowing) {
  pc::Machine& m = machine();
  int calls = 0;
  pc::c_runtime::setvect(8, m.add_program_routine(
                                [&](pc::Regs&, std::span<const uint16_t>) {
                                  ++calls;
                                  m.cpu.sti();
                                  m.io.out8(0x20, 0x20);  // EOI with interrupts on, then more work
                                  // The interrupt is already ended and interrupts are on, so a new
                                  // request comes every 8 us or so during these 20 us. Each
                                  // service is interrupted before it can finish, and they pile up
                                  // until the machine reports a fault.
                                  m.cpu.spend_ns(20'000);
                                },
                                pc::StubReturn::IRET));
  program(10);  // an 8 us period
  m.cpu.spend_ns(1'000'000);
  EXPECT_TRUE(m.faults.any());
  EXPECT_NE(m.faults.messages()[0].find("nest"), std::string::npos);
  m.faults.clear();
}

TEST_F(TimerTest, PulseArithmeticIsExact) {
  EXPECT_EQ(pc::pit_pulses_at(3 * pc::NS_PER_SECOND), 3579545u);
  EXPECT_EQ(pc::pit_time_of_pulse(3579545), 3 * pc::NS_PER_SECOND);
  // A pulse's time has to be rounded up for this to hold: pulse 1 comes at 838.1 ns, so at 838 ns
  // it has not yet happened and at 839 ns it has.
  for (uint64_t p : {1ull, 65536ull, 1234567891ull})
    EXPECT_EQ(pc::pit_pulses_at(pc::pit_time_of_pulse(p)), p);
}

TEST_F(TimerTest, LatchedCountReadsBack) {
  pc::Machine& m = machine();
  program(20000);
  // Latches the count, so that both bytes read next belong to one value while the timer runs on.
  m.io.out8(0x43, 0x00);
  const uint16_t count = uint16_t(m.io.in8(0x40) | m.io.in8(0x40) << 8);
  EXPECT_GT(count, 0);
  EXPECT_LE(count, 20000);
}

TEST_F(TimerTest, IdleAnHourAtFifteenHundredHertz) {
  hook_counter();
  program(786);
  run_until(machine().clock.now() + HOUR);
  EXPECT_NEAR(double(count), 5464954.0, 1.0);
}

}  // namespace
