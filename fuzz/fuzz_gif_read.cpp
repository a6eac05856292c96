// gif_open and gif_read on arbitrary bytes inside a volume, into a
// 320 x 200 bitmap.
#include "fuzz_volume_file.h"

#include <tuple>
#include "gfx/bitmap.h"
#include "gfx/targets.h"
#include "image/gif_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VolumeFile file(data, size, "in.gif");
  const pc::FarPtr bitmap = gfx::shared_bitmap(0);
  if (!gfx::bitmap_alloc(bitmap, 320, 200, storage::MEM_CONVENTIONAL)) __builtin_trap();
  gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap);
  const uint32_t before = file.machine().heap.free_bytes();
  image::GifFile* gif = image::gif_open(nullptr, "in.gif");
  if (gif->gif_status == image::GIF_OK)
    std::ignore = image::gif_read(*gif);  // any result, never a crash
  image::gif_close(gif, storage::STREAM_CLOSE_AND_FREE);
  file.check(before);
  return 0;
}
