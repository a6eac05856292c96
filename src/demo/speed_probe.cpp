#include "demo/speed_probe.h"

#include "demo/task_service.h"
#include "pc/machine.h"

namespace demo {

namespace {

// One pass of run_for's loop around the port read, on a 486: the running
// test (cmp, jne: 3), the virtual call (vptr load, push, call far through
// the table, frame, retf: 38), the 32-bit increment (add, adc: 6) and the
// jump back (3). The read itself is paid as the profile's port access.
constexpr uint64_t PROBE_LOOP_CYCLES = 50;

struct SpeedFactor {
  uint32_t value;
};

}  // namespace

SpeedProbe::SpeedProbe(pc::FarPtr address) : TimedRun(address) {
  record<SpeedProbeRecord>().count = 0;
}

void SpeedProbe::work() {
  pc::Machine& m = pc::machine();
  m.io.in8(SPEED_PROBE_PORT);  // no card answers: the bus cycle is the unit
  ++record<SpeedProbeRecord>().count;
  m.cpu.spend_cycles(PROBE_LOOP_CYCLES);
}

uint32_t measure_speed() {
  auto probe = new_task<SpeedProbe>();
  if (!probe) return 0;
  run_for(*probe, SPEED_PROBE_TICKS);
  return probe->count();
}

uint32_t speed_factor_for(uint32_t count) {
  return count >= FAST_MACHINE_COUNT ? FAST_SPEED_FACTOR : ORDINARY_SPEED_FACTOR;
}

uint32_t speed_factor() { return pc::machine().program_state<SpeedFactor>().value; }
void set_speed_factor(uint32_t factor) {
  pc::machine().program_state<SpeedFactor>().value = factor;
}

}  // namespace demo
