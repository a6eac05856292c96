// The player's seeks: a seek to emulated time T from power-on (what a seek
// back does: a fresh machine in turbo, no frame composed before T's) against
// the straight turbo run of the same span, for times spread through every
// scene, on each profile. Counters: the worst and the median seek in host
// milliseconds, and the worst and the median ratio to the straight run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "pc/machine.h"
#include "pc/profile.h"

namespace {

namespace fs = std::filesystem;

struct Arrived {};

// Ends the run at the first frame shown: the seek's frame.
struct FirstFrame : host::Output {
  void show(const pc::Frame& f) override {
    benchmark::DoNotOptimize(f.pixels.data());
    throw Arrived{};
  }
};

// Wants no frame and ends the run at the first retrace at or after a time.
struct RetraceAt : host::Output {
  explicit RetraceAt(uint64_t at_ns) : at_ns_(at_ns) {}
  bool wants_next_frame() const override { return false; }
  void show(const pc::Frame&) override {}
  void pump_input(host::ViewerInput&, uint64_t now_ns) override {
    if (now_ns >= at_ns_) throw Arrived{};
  }

 private:
  uint64_t at_ns_;
};

double run_seconds(host::FrontEndSettings settings, std::unique_ptr<host::Output> output,
                   const host::PowerOn& power_on) {
  host::FrontEnd front(std::move(settings));
  front.add_output(std::move(output));
  const auto start = std::chrono::steady_clock::now();
  try {
    front.run(power_on);
  } catch (const Arrived&) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The times of the scenes' marks in a straight run: a quarter and three
// quarters into each scene.
std::vector<uint64_t> times_in_every_scene(const host::PowerOn& power_on) {
  host::FrontEnd front({});
  front.run(power_on);
  std::vector<uint64_t> starts, times;
  for (const pc::Mark& m : front.machine().timeline.marks())
    if (m.label.starts_with("scene ")) starts.push_back(m.ns);
  for (size_t i = 0; i + 1 < starts.size(); i += 2)
    for (uint64_t quarter : {1, 3})
      times.push_back(starts[i] + (starts[i + 1] - starts[i]) * quarter / 4);
  return times;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_SeekFromPowerOn(benchmark::State& state, const char* profile) {
  const fs::path volume =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kvdemo.vol";
  if (!fs::exists(volume)) {
    state.SkipWithError("kvdemo.vol not built");
    return;
  }
  const fs::path drive =
      fs::temp_directory_path() / ("kvbench-player-" + std::to_string(::getpid()));
  fs::create_directories(drive);
  fs::copy_file(volume, drive / "kvdemo.vol", fs::copy_options::overwrite_existing);
  const host::PowerOn power_on{.profile = pc::find_profile(profile), .c_drive = drive};
  // The program's text would interleave with the benchmark's table.
  std::fflush(stdout);
  const int saved_stdout = ::dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);
  const std::vector<uint64_t> times = times_in_every_scene(power_on);
  std::vector<double> seek_ms, ratios;
  for (auto _ : state) {
    for (uint64_t t : times) {
      const double seek = run_seconds({.start_at_ns = t}, std::make_unique<FirstFrame>(), power_on);
      const double straight = run_seconds({}, std::make_unique<RetraceAt>(t), power_on);
      seek_ms.push_back(seek * 1e3);
      ratios.push_back(seek / straight);
    }
  }
  std::fflush(stdout);
  ::dup2(saved_stdout, STDOUT_FILENO);
  ::close(saved_stdout);
  state.counters["times"] = double(times.size());
  state.counters["worst_ms"] = *std::max_element(seek_ms.begin(), seek_ms.end());
  state.counters["median_ms"] = median(seek_ms);
  state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["median_ratio"] = median(ratios);
  fs::remove_all(drive);
}
BENCHMARK_CAPTURE(BM_SeekFromPowerOn, default, "486dx2-66")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekFromPowerOn, slow, "386dx-40")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
