// Host cost of the plasmas' and the water's frames, against plain writes of
// a screenful of memory, and the four scenes in turbo from the built volume.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "demo/run_demo.h"
#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"
#include "scenes/plasma/plasma_scene.h"
#include "scenes/scene_table.h"
#include "scenes/plasma/second_plasma_generator.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/water/water_scene.h"
#include "scenes/water/water_table_generator.h"

namespace {

namespace fs = std::filesystem;

void BM_WriteScreenOfMemory(benchmark::State& state) {
  std::vector<uint8_t> screen(64000);
  uint8_t v = 0;
  for (auto _ : state) {
    std::memset(screen.data(), v++, screen.size());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WriteScreenOfMemory);

void BM_PlasmaFrame(benchmark::State& state) {
  pc::Machine m;
  const scenes::PlasmaWaves waves = scenes::plasma_wave_tables();
  std::vector<uint8_t> pixels(64000);
  uint16_t a = 50;
  for (auto _ : state) {
    ++a;
    scenes::plasma_draw_frame(waves, a, uint16_t(a + 40), std::span<uint8_t, 64000>(pixels.data(), 64000), &m.cpu);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_PlasmaFrame);

void BM_SecondPlasmaFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> table(scenes::SECOND_PLASMA_TABLE_BYTES);
  for (uint16_t r = 0; r < 256; ++r)
    for (uint16_t c = 0; c < 256; ++c) table[256 * r + c] = scenes::second_plasma_table_value(c, r);
  float t = 0;
  for (auto _ : state) scenes::second_plasma_draw_frame(table, scenes::second_plasma_windows(t++));
}
BENCHMARK(BM_SecondPlasmaFrame);

void BM_WaterFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> table(scenes::WATER_TABLE_BYTES);
  for (int16_t y = 0; y < 200; ++y)
    for (int16_t x = 0; x < 320; ++x) {
      const uint16_t v = scenes::water_table_value(scenes::WATER_CENTRE_X, scenes::WATER_CENTRE_Y, x, y);
      std::memcpy(&table[2 * (320 * y + x)], &v, 2);
    }
  const scenes::RippleTable w = scenes::water_ripple_table();
  int16_t p = scenes::WATER_START_PHASE;
  for (auto _ : state) {
    scenes::water_draw_frame(w, table, 320, 200, p);
    p = int16_t(p - scenes::WATER_PHASE_STEP);
  }
}
BENCHMARK(BM_WaterFrame);

// The volume the build made, beside the bench directory.
fs::path built_volume() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "kvdemo.vol"; }

// Scenes 5 to 8 as run_demo plays them; the counter is emulated seconds per host second.
void BM_PlasmasAndWaterTurbo(benchmark::State& state) {
  const fs::path drive = fs::temp_directory_path() / "kvbench-scenes";
  fs::create_directories(drive);
  if (!fs::exists(built_volume())) {
    state.SkipWithError("kvdemo.vol not built");
    return;
  }
  fs::copy_file(built_volume(), drive / "kvdemo.vol", fs::copy_options::overwrite_existing);
  const demo::SceneTable all = scenes::scene_table();
  demo::SceneTable table = demo::empty_scene_table();
  for (int i = 4; i < 8; ++i) table[i] = all[i];
  double emulated = 0, host = 0;
  for (auto _ : state) {
    pc::MachineConfig config;
    config.c_drive = drive;
    pc::Machine m(config);
    drivers::install_vga_driver(m);
    const auto start = std::chrono::steady_clock::now();
    demo::run_demo(table);
    host += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    emulated += m.clock.now() / 1e9;
  }
  state.counters["emulated_s_per_host_s"] = emulated / host;
  fs::remove_all(drive);
}
BENCHMARK(BM_PlasmasAndWaterTurbo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
