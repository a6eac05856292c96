// Storage: kvvol importing and exporting a 32 MB file against cp of the same
// file in the same run (the tools are run as processes, as a user runs them;
// the ratios are kvvol / cp, below 2.0 is the target), and stream_size and a
// whole read_long of a volume file of 1000 chunks on the emulated PC (host
// time, with the emulated time of one pass as a counter).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_programs.h"
#include "bench_setup.h"
#include "pc/machine.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "storage/volume_maintenance.h"

namespace {

namespace fs = std::filesystem;

fs::path work_dir() { return bench_work_dir("storage"); }

fs::path kvvol_path() { return built_program("kvvol"); }

double run(const std::vector<std::string>& args) { return timed_run(args); }

fs::path big_file() {
  static const fs::path file = [] {
    const fs::path f = work_dir() / "big.bin";
    std::vector<char> bytes(32u << 20);
    std::mt19937 rng(1);
    for (char& c : bytes) c = char(rng());
    std::ofstream(f, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return f;
  }();
  return file;
}

void BM_Kvvol32MBAgainstCp(benchmark::State& state) {
  const fs::path src = big_file(), copy = work_dir() / "copy.bin", archive = work_dir() / "big.vol",
                 out = work_dir() / "out.bin";
  const std::string kvvol = kvvol_path().string();
  // The best of the runs: the machine is shared, and each target is written fresh.
  double cp = 1e9, import = 1e9, exported = 1e9;
  for (auto _ : state) {
    for (const fs::path& p : {archive, copy, out}) fs::remove(p);
    if (run({kvvol, "create", archive.string()}) < 0) state.SkipWithError("kvvol create failed");
    const double c = run({"cp", src.string(), copy.string()});
    const double i = run({kvvol, "add", archive.string(), src.string()});
    const double e = run({kvvol, "get", archive.string(), "big.bin", "-o", out.string()});
    if (c < 0 || i < 0 || e < 0) state.SkipWithError("a copy failed");
    cp = std::min(cp, c);
    import = std::min(import, i);
    exported = std::min(exported, e);
  }
  state.counters["cp_ms"] = 1000 * cp;
  state.counters["import_ms"] = 1000 * import;
  state.counters["export_ms"] = 1000 * exported;
  state.counters["import_vs_cp"] = import / cp;
  state.counters["export_vs_cp"] = exported / cp;
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * (32 << 20));
}
BENCHMARK(BM_Kvvol32MBAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// A volume with "chain.dat" of 1000 chunks of 400 bytes: each write lands
// after a chunk of "other.dat", so each appends a chunk and links it.
struct ChainVolume {
  static constexpr uint32_t CHUNKS = 1000, CHUNK = 400;
  ChainVolume() {
    pc::MachineConfig config;
    config.c_drive = work_dir();
    machine = std::make_unique<pc::Machine>(config);
    storage::volume_create("chain.vol");
    storage::Stream* a = storage::stream_create(nullptr, "chain.dat");
    storage::Stream* b = storage::stream_create(nullptr, "other.dat");
    setup_must(storage::block_alloc(buffer, CHUNKS * CHUNK, storage::MEM_PREFER_CONVENTIONAL),
               "buffer");
    for (uint32_t i = 0; i < CHUNKS; ++i) {
      setup_must(a->write(buffer, 0, CHUNK) && b->write(buffer, 0, 1), "write");
    }
    storage::stream_close(a, storage::STREAM_CLOSE_AND_FREE);
    storage::stream_close(b, storage::STREAM_CLOSE_AND_FREE);
    stream = storage::stream_open(nullptr, "chain.dat", storage::STREAM_READ);
  }
  ~ChainVolume() {
    storage::stream_close(stream, storage::STREAM_CLOSE_AND_FREE);
    storage::block_free(buffer);
  }
  std::unique_ptr<pc::Machine> machine;
  storage::MemoryBlock buffer{};
  storage::Stream* stream = nullptr;
};

void BM_StreamSize1000Chunks(benchmark::State& state) {
  ChainVolume v;
  uint64_t emulated = 0;
  for (auto _ : state) {
    const uint64_t t0 = v.machine->clock.now();
    benchmark::DoNotOptimize(storage::stream_size(*v.stream));
    emulated = v.machine->clock.now() - t0;
  }
  if (storage::stream_size(*v.stream) != ChainVolume::CHUNKS * ChainVolume::CHUNK)
    state.SkipWithError("wrong size");
  state.counters["emulated_ms"] = double(emulated) / 1e6;
}
BENCHMARK(BM_StreamSize1000Chunks)->Unit(benchmark::kMillisecond);

void BM_ReadLong1000Chunks(benchmark::State& state) {
  ChainVolume v;
  uint64_t emulated = 0;
  for (auto _ : state) {
    const uint64_t t0 = v.machine->clock.now();
    setup_must(storage::stream_seek(*v.stream, 0, storage::SEEK_FROM_START), "seek");
    if (!v.stream->read_long(v.buffer, 0, ChainVolume::CHUNKS * ChainVolume::CHUNK))
      state.SkipWithError("read failed");
    emulated = v.machine->clock.now() - t0;
  }
  state.counters["emulated_ms"] = double(emulated) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * ChainVolume::CHUNKS * ChainVolume::CHUNK);
}
BENCHMARK(BM_ReadLong1000Chunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
