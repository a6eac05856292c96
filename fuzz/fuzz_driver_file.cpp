// gfx_start on a "vga.drv" of arbitrary bytes inside a volume: every start
// either fails with a code or runs mode 0 and stops again.
//
// A driver is code: entries that reach the wrong routine, or bytes that are
// no stub, fault the machine as a broken driver would crash a real PC. Such
// a run must stay inside the machine (the sanitizers watch that); only a run
// without a fault is held to giving back what it took.
#include "drivers/vga/vga_driver.h"
#include "fuzz_volume_file.h"
#include "gfx/graphics_start.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::VolumeFile file(data, size, "vga.drv");
  drivers::install_vga_driver(file.machine());
  const uint32_t before = file.machine().heap.free_bytes();
  const bool started = gfx::gfx_start("vga.drv", 0);
  if (started) gfx::gfx_stop();
  if (file.machine().faults.any()) return 0;
  // A start that fails after the image is read keeps it resident, as the
  // loader does.
  file.check(started ? before : file.machine().heap.free_bytes());
  return 0;
}
