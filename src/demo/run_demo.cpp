#include "demo/run_demo.h"

#include <string>

#include "demo/speed_probe.h"
#include "demo/timing.h"
#include "gfx/graphics_start.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "storage/volume.h"

namespace demo {

namespace {

constexpr char ARCHIVE_NAME[] = "kvdemo.vol";

// Six prints: the first without a leading newline, the last without a
// trailing one, so the cursor stays at the end of the text.
constexpr const char* CLOSING_TEXT[] = {
    "kvdemo was written by KV Lab in the autumn of 1994.",
    "\nCopyright (c) 1994 KV Lab. All rights reserved.",
    "\nCall our bulletin boards for news, sources and the next release:",
    "\n  The Nowhere Node     555-0142   every night 22:00 - 06:00",
    "\n  Imaginary Harbour    555-0187   24 hours",
    "\n  Blank Map BBS        555-0163   weekends 18:00 - 08:00",
};

// Where the presentation stands, for a resume from a checkpoint.
struct Progress {
  int16_t volume = 0;
  size_t next_scene = 0;
};

Progress& progress() { return pc::machine().program_state<Progress>(); }

}  // namespace

uint16_t run_demo(const SceneTable& scenes) {
  if (!timing_start()) {
    // Without the slots or the stack the handler times nothing: there could
    // be no speed test and no paced scene.
    pc::c_runtime::printf("\nNot enough memory!");
    timing_stop();
    return 0;
  }

  pc::c_runtime::printf("\nTest computer speed. Please wait...");
  set_speed_factor(speed_factor_for(measure_speed()));
  pc::c_runtime::printf("Ok");

  const int16_t volume = storage::volume_mount(ARCHIVE_NAME);
  if (volume == 0) {
    pc::c_runtime::printf("Can't open file %s !", ARCHIVE_NAME);
    timing_stop();
    return 0;
  }
  progress() = {.volume = volume, .next_scene = 0};
  return resume_demo(scenes);
}

uint16_t resume_demo(const SceneTable& scenes) {
  pc::Machine& m = pc::machine();
  for (Progress& p = progress(); p.next_scene < scenes.size(); ++p.next_scene) {
    const size_t i = p.next_scene;
    m.host().checkpoint();
    const std::string number = std::to_string(i + 1);
    m.mark("scene " + number + " " + scenes[i].routine_name);
    scenes[i].run();
    m.mark("scene " + number + " done");
    // One key ended the scene; a second one is left to end the next. A key
    // after the last scene stays in the buffer.
    if (i + 1 < scenes.size() && pc::c_runtime::kbhit()) pc::c_runtime::bioskey(0);
  }

  gfx::gfx_stop();
  for (const char* line : CLOSING_TEXT) pc::c_runtime::printf("%s", line);
  timing_stop();
  return storage::volume_unmount(progress().volume);
}

}  // namespace demo
