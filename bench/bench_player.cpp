// The player's seeks, for times spread through every scene (a quarter and
// three quarters into each), on each profile:
//   Seek/back: in one run that has played into the last scene, a seek to
//     each time in turn (an order that goes back and forth), as a viewer
//     seeks after watching: it resumes from the copy of the machine at the
//     latest scene start before the time.
//   Seek/ahead: from power-on, with the presentation's map ready (its run
//     beside the viewer's makes it in the first half second), a seek to each
//     time: it resumes from the map's copy.
//   SeekFromPowerOn: a fresh machine in turbo to the time, what a seek costs
//     with no copy to resume from (a viewer key pressed before every scene).
// Counters: the worst and the median seek in host milliseconds, from the
// action to its frame, and the worst and the median ratio to the straight
// turbo run from power-on to the same time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/front_end.h"
#include "host/presentation_map.h"
#include "pc/machine.h"
#include "pc/profile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Arrived {};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// A viewer who, once the run has reached `from_ns`, seeks to each target in
// turn and times each seek from the action to its frame; the run ends after
// the last. It wants no frame but a seek's.
class Seeker : public host::Output {
 public:
  Seeker(uint64_t from_ns, std::vector<uint64_t> targets, std::vector<double>& seconds)
      : from_ns_(from_ns), targets_(std::move(targets)), seconds_(seconds) {}
  bool has_viewer() const override { return true; }
  bool wants_next_frame() const override { return waiting_; }
  void show(const pc::Frame& f) override {
    if (!waiting_) return;
    benchmark::DoNotOptimize(f.pixels.data());
    seconds_.push_back(seconds_since(asked_));
    waiting_ = false;
  }
  void pump_input(host::ViewerInput& input, uint64_t now_ns) override {
    if (waiting_ || now_ns < from_ns_) return;
    if (next_ == targets_.size()) throw Arrived{};
    input.act({host::PlayerCommand::SEEK_TO, int64_t(targets_[next_++])});
    asked_ = Clock::now();
    waiting_ = true;
  }

 private:
  uint64_t from_ns_;
  std::vector<uint64_t> targets_;
  std::vector<double>& seconds_;
  size_t next_ = 0;
  bool waiting_ = false;
  Clock::time_point asked_;
};

void run(host::FrontEnd& front, const host::PowerOn& power_on) {
  try {
    front.run(power_on);
  } catch (const Arrived&) {
  }
}

double run_seconds(host::FrontEndSettings settings, std::unique_ptr<host::Output> output,
                   const host::PowerOn& power_on) {
  host::FrontEnd front(std::move(settings));
  front.add_output(std::move(output));
  const auto start = Clock::now();
  run(front, power_on);
  return seconds_since(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty()      ? 0
         : v.size() % 2 ? v[v.size() / 2]
                        : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The presentation on a C: drive of its own, the program's text kept out of
// the benchmark's table, and the times to seek to.
class SeekBench {
 public:
  SeekBench(benchmark::State& state, const char* profile) : state_(state) {
    const fs::path volume =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kvdemo.vol";
    if (!fs::exists(volume)) {
      state.SkipWithError("kvdemo.vol not built");
      return;
    }
    drive_ = fs::temp_directory_path() / ("kvbench-player-" + std::to_string(::getpid()));
    fs::create_directories(drive_);
    fs::copy_file(volume, drive_ / "kvdemo.vol", fs::copy_options::overwrite_existing);
    power_on_ = {.profile = pc::find_profile(profile), .c_drive = drive_};
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    std::freopen("/dev/null", "w", stdout);
    find_times();
  }
  ~SeekBench() {
    if (saved_stdout_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    fs::remove_all(drive_);
  }
  bool ready() const { return saved_stdout_ >= 0; }
  const host::PowerOn& power_on() const { return power_on_; }
  const std::vector<uint64_t>& times() const { return times_; }

  // The seeks' times in seconds, in the order of times(), as counters.
  void report(const std::vector<double>& seek_seconds) {
    std::vector<double> ms, ratios;
    for (size_t i = 0; i < seek_seconds.size(); ++i) {
      const uint64_t t = times_[i % times_.size()];
      const double straight = run_seconds({}, std::make_unique<RetraceAt>(t), power_on_);
      ms.push_back(seek_seconds[i] * 1e3);
      ratios.push_back(seek_seconds[i] / straight);
    }
    state_.counters["times"] = double(times_.size());
    state_.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
    state_.counters["median_ms"] = median(ms);
    state_.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
    state_.counters["median_ratio"] = median(ratios);
  }

 private:
  void find_times() {
    host::FrontEnd front({});
    front.run(power_on_);
    std::vector<uint64_t> starts;
    for (const pc::Mark& m : front.machine().timeline.marks())
      if (m.label.starts_with("scene ")) starts.push_back(m.ns);  // start, done, start, ...
    for (size_t i = 0; i + 1 < starts.size(); i += 2)
      for (uint64_t quarter : {1, 3})
        times_.push_back(starts[i] + (starts[i + 1] - starts[i]) * quarter / 4);
  }

  benchmark::State& state_;
  fs::path drive_;
  host::PowerOn power_on_;
  int saved_stdout_ = -1;
  std::vector<uint64_t> times_;
};

void BM_SeekBack(benchmark::State& state, const char* profile) {
  SeekBench bench(state, profile);
  if (!bench.ready()) return;
  // Back and forth: every seventh time of twenty.
  const size_t n = bench.times().size();
  std::vector<uint64_t> order;
  for (size_t i = 0; i < n; ++i) order.push_back(bench.times()[i * 7 % n]);
  std::vector<double> seconds;
  for (auto _ : state) {
    std::vector<double> round;
    host::FrontEnd front({});
    front.add_output(std::make_unique<Seeker>(bench.times().back(), order, round));
    run(front, bench.power_on());
    if (round.size() != n) return state.SkipWithError("a seek showed no frame");
    // In the order of times().
    const size_t base = seconds.size();
    seconds.resize(base + n);
    for (size_t i = 0; i < n; ++i) seconds[base + i * 7 % n] = round[i];
  }
  bench.report(seconds);
}

void BM_SeekAhead(benchmark::State& state, const char* profile) {
  SeekBench bench(state, profile);
  if (!bench.ready()) return;
  const std::shared_future<host::PresentationMap> map =
      std::async(std::launch::deferred, host::map_presentation, bench.power_on(),
                 std::vector<host::ScriptedKey>{})
          .share();
  map.wait();
  std::vector<double> seconds;
  for (auto _ : state) {
    for (uint64_t t : bench.times()) {
      host::FrontEnd front({});
      front.use_map(map);
      std::vector<double> one;
      front.add_output(std::make_unique<Seeker>(0, std::vector<uint64_t>{t}, one));
      run(front, bench.power_on());
      seconds.push_back(one.at(0));
    }
  }
  bench.report(seconds);
}

void BM_SeekFromPowerOn(benchmark::State& state, const char* profile) {
  SeekBench bench(state, profile);
  if (!bench.ready()) return;
  std::vector<double> seconds;
  for (auto _ : state)
    for (uint64_t t : bench.times())
      seconds.push_back(
          run_seconds({.start_at_ns = t}, std::make_unique<FirstFrame>(), bench.power_on()));
  bench.report(seconds);
}

}  // namespace

BENCHMARK_CAPTURE(BM_SeekBack, default, "486dx2-66")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekBack, slow, "386dx-40")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekAhead, default, "486dx2-66")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekAhead, slow, "386dx-40")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekFromPowerOn, default, "486dx2-66")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SeekFromPowerOn, slow, "386dx-40")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
