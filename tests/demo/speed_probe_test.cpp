// The speed test: port reads within 18 background ticks, and the factor.
#include "demo/speed_probe.h"

#include <cstdio>
#include <limits>
#include <string_view>

#include "demo/task_service.h"
#include "demo/timer_service.h"
#include "demo/timing.h"
#include "timer_fixture.h"

namespace {

using namespace demo;

TEST(SpeedFactor, FiveFrom450000On) {
  struct Case {
    uint32_t count, factor;
  };
  const Case cases[] = {
      {0, 1}, {449999, 1}, {450000, 5}, {450001, 5}, {std::numeric_limits<uint32_t>::max(), 5}};
  for (const Case& c : cases) EXPECT_EQ(speed_factor_for(c.count), c.factor) << c.count;
}

class SpeedProbeTest : public kvtest::TimerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The profile has to be in place before machine() is used. timing_start then supplies the slot
  // table and the hooked handler that the probe's timed run depends on, so a failure there ends
  // the test at once.
  void SetUp() override {
    use_profile(GetParam());
    machine();
    ASSERT_EQ(timing_start(), 1);
  }
  void TearDown() override {
    timing_stop();
    TimerTest::TearDown();
  }
};

TEST_P(SpeedProbeTest, CountsPortReadsIn18Ticks) {
  const uint64_t start = machine().clock.now();
  const uint64_t accesses = machine().io.accesses();
  const uint32_t count = measure_speed();
  // Elapsed emulated time is divided by one PIT period at 65536 pulses, about 54.9 ms, to give
  // background ticks.
  const double periods = double(machine().clock.now() - start) / pulses_ns(65536);
  std::printf("speed probe on %s: %u\n", GetParam(), count);

  // The first countdown step comes with the next tick, which may be due at once or a whole period
  // later, so 18 ticks last between 17 and 18 periods.
  EXPECT_GE(periods, 17.0);
  EXPECT_LE(periods, 18.001);
  // Every unit is one read of port 220h; the handler adds a few accesses a tick.
  EXPECT_GE(machine().io.accesses() - accesses, count);
  EXPECT_LE(machine().io.accesses() - accesses, uint64_t(count) + 18 * 8);
  const uint32_t expected_factor = std::string_view(GetParam()) == "386dx-40" ? 1 : 5;
  EXPECT_EQ(speed_factor_for(count), expected_factor);
  ASSERT_FALSE(task_service().table.is_null());
  // The first word of the table is the state of slot 0, and 0 means free.
  EXPECT_EQ(machine().mem.read16(task_service().table), 0) << "the probe gave its slot back";
}

INSTANTIATE_TEST_SUITE_P(Profiles, SpeedProbeTest, ::testing::Values("486dx2-66", "386dx-40"));

class SpeedProbeUnit : public kvtest::TimerTest {};

// The probe's count comes from its own unit; a fresh probe starts from 0.
TEST_F(SpeedProbeUnit, WorkReadsThePortAndCounts) {
  // This probe is never registered or timed. Calling work() directly makes the cost of one unit
  // exact: 1000 ns for the port plus 50 / 0.066, about 758 ns, gives roughly 1758 ns.
  auto probe = new_task<SpeedProbe>();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->count(), 0u);
  const uint64_t accesses = machine().io.accesses();
  const uint64_t start = machine().clock.now();
  for (int i = 0; i < 1000; ++i) probe->work();
  EXPECT_EQ(probe->count(), 1000u);
  EXPECT_EQ(machine().io.accesses() - accesses, 1000u);
  // A port access and about 50 cycles at 66 MHz each.
  EXPECT_NEAR(double(machine().clock.now() - start) / 1000, 1000 + 50 / 0.066, 30);
}

// A count of 0 is a plain result and not an error code; speed_factor_for would turn it into factor
// 1.
TEST_F(SpeedProbeUnit, MeasureSpeedWithoutMemoryGivesZero) {
  const pc::FarPtr hog = pc::c_runtime::farmalloc(machine().heap.largest_free());
  ASSERT_FALSE(hog.is_null());
  EXPECT_EQ(measure_speed(), 0u);
  pc::c_runtime::farfree(hog);
}

}  // namespace
