// The host cost of the emulated PC's accounting, against the same work
// without it in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "pc/c_drive.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"

namespace {

std::unique_ptr<pc::Machine> make_machine() {
  pc::MachineConfig config;
  config.c_drive = std::filesystem::temp_directory_path();
  return std::make_unique<pc::Machine>(config);
}

// An IRQ0 service that counts and ends the interrupt.
void hook_counting_irq0(pc::Machine& m, uint64_t& count) {
  pc::c_runtime::setvect(8, m.add_program_routine(
                                [&m, &count](pc::Regs&, std::span<const uint16_t>) {
                                  ++count;
                                  m.io.out8(0x20, 0x20);
                                },
                                pc::StubReturn::IRET));
}

void BM_Baseline_MemoryWrite(benchmark::State& state) {
  std::vector<uint8_t> bytes(4096);
  uint32_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index inside the 4096 bytes: i = 4096 writes byte 0 again.
    bytes[i & 4095] = uint8_t(i);
    ++i;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Baseline_MemoryWrite);

void BM_PortRead(benchmark::State& state) {
  auto m = make_machine();
  for (auto _ : state) benchmark::DoNotOptimize(m->io.in8(0x220));
}
BENCHMARK(BM_PortRead);

void BM_SpendCycles(benchmark::State& state) {
  auto m = make_machine();
  for (auto _ : state) m->cpu.spend_cycles(7);
}
BENCHMARK(BM_SpendCycles);

void BM_Irq0Delivery(benchmark::State& state) {
  // One IRQ0 per iteration: a counting service that ends the interrupt.
  auto m = make_machine();
  uint64_t count = 0;
  hook_counting_irq0(*m, count);
  for (auto _ : state) {
    // Raising only records the request; the service runs in deliver_pending, so both calls are
    // needed for one full interrupt per iteration.
    m->pic.raise(0);
    m->cpu.deliver_pending();
  }
  benchmark::DoNotOptimize(count);
}
BENCHMARK(BM_Irq0Delivery);

void BM_Baseline_Memcpy64000(benchmark::State& state) {
  std::vector<uint8_t> src(64000, 7), dst(64000);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::ClobberMemory();
  }
  // Gives a rate in bytes per second, directly comparable with the two video benchmarks below,
  // which also count 64000 bytes per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_Baseline_Memcpy64000);

void BM_VideoBusWrite64000(benchmark::State& state) {
  auto m = make_machine();
  std::vector<uint8_t> src(64000, 7);
  for (auto _ : state) {
    m->video.write_block(pc::VGA_GRAPHICS_BASE, src.data(), 64000, 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_VideoBusWrite64000);

void BM_VideoBusWrite64000Bytewise(benchmark::State& state) {
  // What a scene that stores pixel by pixel pays.
  auto m = make_machine();
  for (auto _ : state) {
    // The same 64000 bytes as the block write, but in 64000 calls, so the accounting is paid per
    // byte.
    for (uint32_t i = 0; i < 64000; ++i) m->video.write8(pc::VGA_GRAPHICS_BASE + i, uint8_t(i));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_VideoBusWrite64000Bytewise);

void BM_IdleHourAt1518Hz(benchmark::State& state) {
  for (auto _ : state) {
    // A new machine for each iteration, so every hour starts from the same state; building it is
    // part of the measured time.
    auto m = make_machine();
    uint64_t count = 0;
    hook_counting_irq0(*m, count);
    // Timer channel 0 takes its divisor low byte first, then high: 786 is 0x312, sent as 0x12 and
    // 0x03. The timer's 1193182 Hz / 786 gives about 1518 Hz, or some 5.46 million interrupts in
    // the hour.
    m->io.out8(0x43, 0x36), m->io.out8(0x40, 786 & 0xFF), m->io.out8(0x40, 786 >> 8);
    // Counted from the present clock value, so any time already spent on setup does not shorten
    // the hour.
    const uint64_t end = m->clock.now() + 3600 * pc::NS_PER_SECOND;
    while (m->clock.now() < end) m->cpu.idle();
    benchmark::DoNotOptimize(count);
  }
}
// The fixed count keeps the library from choosing its own number of emulated hours.
BENCHMARK(BM_IdleHourAt1518Hz)->Unit(benchmark::kMillisecond)->Iterations(2);

// Host folders of N files named file00000.dat ..., made once per size and
// dated an hour back, as a C: drive that has been there a while.
class HostFolders {
 public:
  ~HostFolders() {
    std::error_code ec;
    for (const auto& [n, dir] : made_) std::filesystem::remove_all(dir, ec);
  }
  const std::filesystem::path& of(int64_t files) {
    for (const auto& [n, dir] : made_)
      if (n == files) return dir;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kv_bench_c_drive_" + std::to_string(files) + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    char name[32];
    for (int64_t i = 0; i < files; ++i) {
      std::snprintf(name, sizeof name, "file%05lld.dat", static_cast<long long>(i));
      std::ofstream(dir / name) << 'x';
    }
    std::filesystem::last_write_time(
        dir, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    made_.emplace_back(files, dir);
    return made_.back().second;
  }

 private:
  std::vector<std::pair<int64_t, std::filesystem::path>> made_;
} host_folders;

// 200 files named as a DOS program names them (upper case) from a folder of
// state.range(0) files: the 20000 case against the 200 case is the ratio.
void BM_CDrive200Opens(benchmark::State& state) {
  const pc::CDrive drive(host_folders.of(state.range(0)));
  char name[32];
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      std::snprintf(name, sizeof name, "C:\\FILE%05d.DAT", i * int(state.range(0) / 200));
      pc::ResolvedPath path = drive.resolve(name);
      benchmark::DoNotOptimize(path);
    }
  }
}
BENCHMARK(BM_CDrive200Opens)->Arg(200)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
