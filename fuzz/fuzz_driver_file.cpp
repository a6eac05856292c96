// gfx_start on a "vga.drv" of arbitrary bytes inside a volume: every start
// either fails with a code or runs mode 0 and stops again.
#include "drivers/vga/vga_driver.h"
#include "fuzz_volume_file.h"
#include "gfx/graphics_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VolumeFile file(data, size, "vga.drv");
  drivers::install_vga_driver(file.machine());
  const uint32_t before = file.machine().heap.free_bytes();
  if (gfx::gfx_start("vga.drv", 0)) {
    gfx::gfx_stop();
    file.check(before);
  } else {
    // A start that fails after the image is read keeps it resident, as the
    // loader does; only faults count then.
    file.check(file.machine().heap.free_bytes());
  }
  return 0;
}
