// Host cost of the demo's timing: an idle delay of 18 background ticks (the
// baseline), the speed probe over the same 18 ticks (about 560000 port
// reads on the default profile), and the scenes' frame pacing wait of 5
// ticks at rate 18. Counter "emulated_x": emulated seconds per host second.
#include <benchmark/benchmark.h>

#include "demo/speed_probe.h"
#include "demo/task_service.h"
#include "demo/timer_service.h"
#include "demo/timing.h"
#include "pc/machine.h"

namespace {

template <class Body>
void run_timed(benchmark::State& state, Body body) {
  pc::Machine machine;
  demo::timing_start();
  const uint64_t start = machine.clock.now();
  for (auto _ : state) body();
  state.counters["emulated_x"] =
      benchmark::Counter(double(machine.clock.now() - start) / 1e9, benchmark::Counter::kIsRate);
  demo::timing_stop();
}

void BM_DelayTicks18(benchmark::State& state) {
  run_timed(state, [] { demo::delay_ticks(18); });
}

void BM_MeasureSpeed(benchmark::State& state) {
  run_timed(state, [] { benchmark::DoNotOptimize(demo::measure_speed()); });
}

void BM_WaitTicks5At18(benchmark::State& state) {
  run_timed(state, [] { demo::wait_ticks(5, 18); });
}

BENCHMARK(BM_DelayTicks18)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeasureSpeed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaitTicks5At18)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
