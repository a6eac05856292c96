// aim_open and unpack_at on arbitrary bytes inside a volume, into a block
// of the size the header names (or a smaller one, to meet the refusal).
#include "fuzz_volume_file.h"

#include <tuple>
#include "image/aim_file.h"
#include "storage/memory_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VolumeFile file(data, size, "in.aim");
  const uint32_t before = file.machine().heap.free_bytes();
  image::AimFile* aim = image::aim_open(nullptr, "in.aim");
  if (aim->aim_status == image::AIM_OK) {
    const uint32_t wanted = aim->header.unpacked_size;
    storage::MemoryBlock out{};
    const bool fits = wanted <= 70000;
    if (storage::block_alloc(out, fits ? wanted + 1 : 1000, storage::MEM_PREFER_CONVENTIONAL)) {
      std::ignore = aim->unpack_at(out, fits ? 1 : 0);  // any result, never a crash
      storage::block_free(out);
    }
  }
  image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE);
  file.check(before);
  return 0;
}
