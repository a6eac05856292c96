// The terminal display's bytes per emulated second of each scene, at
// 160 x 50 and 80 x 24 cells in each colour depth, on a terminal that takes
// every frame it is sent (up to 30 a second): the whole presentation in
// turbo from the built volume, each frame due drawn as the terminal view
// draws it. Arguments: columns, rows, depth (0 24-bit, 1 256 colours, 2 16
// colours, 3 the baseline: frames taken, nothing drawn). The time is the
// presentation's in turbo with the drawing, against the baseline's.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "host/terminal_drawing.h"
#include "pc/machine.h"
#include "scenes/scene_table.h"

namespace {

struct TerminalBytes : pc::Host {
  explicit TerminalBytes(std::optional<host::ColourDepth> depth, int cols, int rows)
      : drawing(depth.value_or(host::ColourDepth::TRUE_COLOUR)), draws(depth.has_value()) {
    drawing.resize(cols, rows);
  }
  bool wants_frames() const override { return true; }
  void present(const pc::Frame& f) override {
    if (!draws || !drawing.due(f.time_ns)) return;
    out.clear();
    drawing.draw(f, out);
    sent.push_back({f.time_ns, out.size()});
  }
  host::TerminalDrawing drawing;
  bool draws;
  std::string out;
  std::vector<std::pair<uint64_t, size_t>> sent;  // emulated time, bytes
};

// The build directory, which holds the volume, as the C: drive (only read).
std::filesystem::path build_dir() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// Bytes per emulated second between each scene's start and done marks.
void count_scenes(benchmark::State& state, const pc::Timeline& timeline,
                  const TerminalBytes& host) {
  const demo::SceneTable scenes = scenes::scene_table();
  for (size_t i = 0; i < scenes.size(); ++i) {
    const std::string prefix = "scene " + std::to_string(i + 1) + " ";
    uint64_t start = 0, end = 0;
    for (const pc::Mark& m : timeline.marks()) {
      if (m.label == prefix + scenes[i].routine_name) start = m.ns;
      if (m.label == prefix + "done") end = m.ns;
    }
    if (end <= start) continue;
    uint64_t bytes = 0;
    for (const auto& [at, n] : host.sent) bytes += at >= start && at < end ? n : 0;
    std::string name = scenes[i].routine_name;
    if (name.ends_with("_scene")) name.resize(name.size() - 6);
    state.counters[std::to_string(i + 1) + "_" + name] =
        double(bytes) / (double(end - start) / 1e9);
  }
}

void BM_TerminalBytes(benchmark::State& state) {
  if (!std::filesystem::exists(build_dir() / "kvdemo.vol")) {
    state.SkipWithError("kvdemo.vol not built");
    return;
  }
  const int depth = int(state.range(2));
  const auto colours = depth == 3 ? std::nullopt : std::optional(host::ColourDepth(depth));
  for (auto _ : state) {
    TerminalBytes host(colours, int(state.range(0)), int(state.range(1)));
    pc::Machine m({.c_drive = build_dir(), .host = &host});
    drivers::install_vga_driver(m);
    demo::run_demo(scenes::scene_table());
    state.PauseTiming();
    if (colours) count_scenes(state, m.timeline, host);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TerminalBytes)
    ->ArgNames({"cols", "rows", "depth"})
    ->ArgsProduct({{160}, {50}, {3, 0, 1, 2}})
    ->ArgsProduct({{80}, {24}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
