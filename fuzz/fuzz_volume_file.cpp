/*
 * Gives each fuzz input a machine of its own, with the input stored as a file in a new volume on a
 * scratch C: drive. A target constructs the VolumeFile, notes the free heap, runs the code under
 * test and then calls check. Setup failures and broken checks both end in a trap, which the fuzzer
 * reports as a crash on that input.
 */
#include "fuzz_volume_file.h"

#include <unistd.h>

#include <cstdio>

#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume_maintenance.h"

namespace fuzz {
namespace {

// The scratch C: drive, removed when the fuzzer exits.
struct ScratchDrive {
  std::filesystem::path dir;
  // The error_code overload reports a failed removal without throwing, which would end the process
  // from a destructor.
  ~ScratchDrive() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

const std::filesystem::path& scratch_drive() {
  static const ScratchDrive drive{[] {
    // In memory when the host has a RAM file system: a volume is made per input.
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", ec)
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers running side by side out of each other's volumes.
    auto d = root / ("kvfuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }()};
  return drive.dir;
}

VolumeFile::VolumeFile(const uint8_t* data, size_t size, const std::string& name) {
  pc::MachineConfig config;
  config.c_drive = scratch_drive();
  machine_ = std::make_unique<pc::Machine>(config);
  if (!storage::volume_create("fuzz.vol")) __builtin_trap();
  storage::Stream* s = storage::stream_create(nullptr, name);
  storage::MemoryBlock block{};
  // Clamped before the cast: 65536 would otherwise wrap to 0. An input of 70000 bytes keeps its
  // first 65535.
  const uint16_t n = uint16_t(size > 65535 ? 65535 : size);
  // The extra byte keeps the request above zero for an empty input.
  if (s->status != storage::STREAM_OK ||
      !storage::block_alloc(block, n + 1u, storage::MEM_CONVENTIONAL))
    __builtin_trap();
  machine_->mem.store(block.base, {data, n});
  if (n > 0 && !s->write(block, 0, n)) __builtin_trap();
  storage::block_free(block);
  storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
}

VolumeFile::~VolumeFile() { machine_.reset(); }

void check_machine(pc::Machine& machine, uint32_t heap_free_before) {
  if (machine.faults.any()) {
    for (const auto& f : machine.faults.messages())
      std::fprintf(stderr, "machine fault: %s\n", f.c_str());
    __builtin_trap();
  }
  if (machine.heap.free_bytes() != heap_free_before) {
    std::fprintf(stderr, "far heap: %u bytes before, %u after\n", heap_free_before,
                 machine.heap.free_bytes());
    __builtin_trap();
  }
}

}  // namespace fuzz
