// wait_ticks in emulated time: ticks of 1193800 / rate, the quotient cut to
// 16 bits, so that rate 18 means divisor 786 (about 1518 ticks a second).
#include "timer_fixture.h"

namespace {

using namespace demo;

class WaitTicks : public kvtest::TimerTest {
 protected:
  void SetUp() override {
    TimerTest::SetUp();
    hook_with_stack();
  }
  void TearDown() override {
    timer_unhook();
    interrupt_stack_free();
    TimerTest::TearDown();
  }
  // Emulated nanoseconds that wait_ticks(count, rate) takes.
  uint64_t timed_wait(uint16_t count, uint16_t rate, uint16_t expected_result = TIMER_OK) {
    const uint64_t start = machine().clock.now();
    EXPECT_EQ(wait_ticks(count, rate), expected_result);
    return machine().clock.now() - start;
  }
};

// The wait's client is faster than a slow client already there, so it
// sets the PIT, and the slow one (called on the first tick) sees its divisor.
// The PIT restarts its count at the change: the wait lasts count periods.
TEST_F(WaitTicks, LastsCountTicksOfTheRatesDivisor) {
  struct Case {
    uint16_t count, rate, divisor;
    double seconds;
  };
  const Case cases[] = {
      {5, 18, 786, 0.003294},
      {18, 58, 20582, 0.310495},
      {100, 100, 11938, 1.000515},
      {1000, 1000, 1193, 0.999848},
  };
  // Besides the ticks: a handful of port accesses and the last tick's handler.
  constexpr double OVERHEAD_NS = 40'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    uint32_t programmed = 0;
    const pc::FarPtr spy = callback([&] { programmed = machine().pit.divisor(); });
    ASSERT_EQ(rate_acquire(spy, 65535), 1);
    const double ns = double(timed_wait(c.count, c.rate));
    EXPECT_EQ(programmed, c.divisor);
    const double ticks_ns = pulses_ns(uint64_t(c.count) * c.divisor);
    EXPECT_GE(ns, ticks_ns);
    EXPECT_LE(ns, ticks_ns + OVERHEAD_NS);
    EXPECT_NEAR(ns / 1e9, c.seconds, 0.0001);
    EXPECT_EQ(timer_service().state, 1);
    EXPECT_EQ(machine().pit.divisor(), 65535u) << "the slow client's rate is back";
    ASSERT_EQ(rate_release(timer_service().primary_id), TIMER_OK);
    EXPECT_EQ(machine().pit.divisor(), 65536u);
  }
}

TEST_F(WaitTicks, ZeroTicksAcquiresAndReleasesAtOnce) {
  const uint64_t accesses = machine().io.accesses();
  const uint64_t ns = timed_wait(0, 18);
  EXPECT_LT(ns, 50'000u);
  EXPECT_GE(machine().io.accesses() - accesses, 6u) << "the rate set and reset";
  EXPECT_EQ(timer_service().state, 0);
  EXPECT_EQ(machine().pit.divisor(), 65536u);
}

TEST_F(WaitTicks, RefusedClientReturns201WithoutWaiting) {
  ASSERT_EQ(rate_acquire(callback([] {}), 100), 1);
  ASSERT_EQ(rate_acquire(callback([] {}), 1000), 2);
  EXPECT_LT(timed_wait(5, 18, TIMER_WAIT_REFUSED), 10'000u) << "the mask set and cleared, no tick";
  EXPECT_EQ(timer_service().state, 2);
  EXPECT_EQ(machine().pit.divisor(), 100u);
  rate_release(1);
  rate_release(2);
}

TEST_F(WaitTicks, RateZeroIsRefused) {
  EXPECT_EQ(timed_wait(5, 0, TIMER_WAIT_REFUSED), 0u);
  EXPECT_EQ(timer_service().state, 0);
}

TEST_F(WaitTicks, NextToASlowerClientKeepsItsRate) {
  int slow_calls = 0;
  ASSERT_EQ(rate_acquire(counting_callback(slow_calls), 20582), 1);  // rate 58
  // 468 ticks of divisor 795; the slow client is called every
  // 20582 / 795 = 25 of them, from the first: ticks 1, 26, ..., 451.
  timed_wait(468, 1500);
  EXPECT_EQ(slow_calls, 19);
  EXPECT_EQ(timer_service().state, 1);
  EXPECT_EQ(timer_service().primary_id, 1);
  EXPECT_EQ(machine().pit.divisor(), 20582u) << "the slower client's rate is back";
  rate_release(1);
}

}  // namespace
