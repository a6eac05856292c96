// volume_mount on an archive of arbitrary bytes, then every directory and
// chain walked as kvvol check walks them, and the first file read whole.
#include <fstream>
#include <sstream>
#include <tuple>

#include "fuzz_volume_file.h"
#include "storage/memory_block.h"
#include "storage/stream.h"
#include "storage/volume.h"
#include "tools/kvvol_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ofstream(fuzz::scratch_drive() / "in.vol", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  pc::MachineConfig config;
  config.c_drive = fuzz::scratch_drive();
  pc::Machine machine(config);
  const uint32_t before = machine.heap.free_bytes();
  const int16_t handle = storage::volume_mount("in.vol");
  if (handle) {
    std::ostringstream problems;
    tools::check_current_volume("in.vol", problems);
    storage::Stream* s = storage::stream_open(nullptr, "a", storage::STREAM_READ);
    storage::MemoryBlock block{};
    if (s->status == storage::STREAM_OK &&
        storage::block_alloc(block, 65536, storage::MEM_PREFER_CONVENTIONAL)) {
      const uint32_t length = storage::stream_size(*s);
      std::ignore =
          s->read_long(block, 0, length < 65536 ? length : 65536);  // any result, never a crash
      storage::block_free(block);
    }
    storage::stream_close(s, storage::STREAM_CLOSE_AND_FREE);
    storage::volume_unmount(handle);
  }
  fuzz::check_machine(machine, before);
  return 0;
}
