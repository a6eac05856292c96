// The speed test: how many work units of a SpeedProbe (one read of the
// empty port 220h each) fit into 18 background ticks, and the speed factor
// the scenes read.
//
// The count measures the processor together with its I/O bus: each unit is
// one port access of the profile plus the loop's own cycles.
#pragma once

#include <cstdint>

#include "demo/timer_task.h"
#include "pc/ports.h"

namespace demo {

#pragma pack(push, 1)
struct SpeedProbeRecord {
  TimedRunRecord run;
  uint32_t count;  // work units done
};
#pragma pack(pop)

inline constexpr uint16_t SPEED_PROBE_PORT = pc::port::NO_CARD;
inline constexpr uint16_t SPEED_PROBE_TICKS = 18;
// A count of this or more marks a fast machine.
inline constexpr uint32_t FAST_MACHINE_COUNT = 450000;
inline constexpr uint32_t FAST_SPEED_FACTOR = 5;
inline constexpr uint32_t ORDINARY_SPEED_FACTOR = 1;

class SpeedProbe : public TimedRun {
 public:
  using Record = SpeedProbeRecord;
  explicit SpeedProbe(pc::FarPtr address);

  void work() override;  // reads port 220h and counts
  uint32_t count() const { return record<SpeedProbeRecord>().count; }
};

// The work units of one probe in 18 background ticks; 0 when no probe can be made.
uint32_t measure_speed();

// 5 for a count of 450000 or more, else 1.
uint32_t speed_factor_for(uint32_t count);

// The factor the scenes read: 0 until the speed test has set it.
uint32_t speed_factor();
void set_speed_factor(uint32_t factor);

}  // namespace demo
