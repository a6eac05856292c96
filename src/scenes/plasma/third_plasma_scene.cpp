/*
 * Shows a still picture once and then animates the palette alone: fade in, rotation, fade out.
 * third_plasma_pass decides from the counters what a pass does, third_plasma_step carries it out,
 * and the scene repeats the step until the passes run out or a key waits.
 */
#include "scenes/plasma/third_plasma_scene.h"

#include "demo/speed_probe.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
// Per pass: the counter tests and increments and the loop (the keyboard
// test is a DOS call, charged by DOS).
constexpr uint64_t PASS_CYCLES = 16;
constexpr uint32_t PICTURE_BYTES = 64000;

// One pass of the scene's loop: whether another follows.
SCENE_FRAME bool third_plasma_step(ThirdPlasmaCounters& counters, uint32_t factor,
                                   pc::FarPtr palette) {
  const ThirdPlasmaPass pass = third_plasma_pass(counters, factor);
  if (pass.fade_in) palette_fade_step(palette, FADE_IN, 0, 256);
  if (pass.fade_out) palette_fade_step(palette, FADE_OUT, 0, 256);
  if (pass.rotate) palette_rotate(1, 255, ROTATE_DOWN);
  pc::machine().cpu.spend_cycles(PASS_CYCLES);
  return !key_waiting() && pass.more;
}
}  // namespace

ThirdPlasmaPass third_plasma_pass(ThirdPlasmaCounters& c, uint32_t speed_factor) {
  ThirdPlasmaPass pass{};
  // k runs from 0 to 20, so an interval is 21 passes: the first fade step falls on pass 21, the
  // 64th on pass 1344.
  if (c.s < 64 && c.k == THIRD_PLASMA_INTERVAL) {
    pass.fade_in = true;
    ++c.s;
  }
  // Not tied to the interval: with a factor of 1, f = 34937 to 34999 gives a step on each of the
  // last 63 passes.
  if (c.f > 34936 * speed_factor) {
    pass.fade_out = true;
    ++c.s;
  }
  if (c.k == THIRD_PLASMA_INTERVAL) {
    // s was raised above, so rotation starts on the very pass of the 64th fade step.
    pass.rotate = c.s > 63;
    c.k = 0;
  } else {
    ++c.k;
  }
  ++c.f;
  pass.more = c.f < 35000 * speed_factor;
  return pass;
}

uint16_t third_plasma_scene() {
  storage::Stream* data = scene_open("plasma3.dat");
  if (!data) return 0;
  const pc::FarPtr picture = gfx::shared_bitmap(0);
  if (!gfx::bitmap_alloc(picture, 320, 200, storage::MEM_CONVENTIONAL)) {
    scene_fail_closing(data, MSG_NO_MEMORY);
    return 0;
  }
  ScopeGuard free_picture([=] { gfx::bitmap_free(picture); });
  if (!scene_read(data, "plasma3.dat", gfx::bitmap_at(picture)->pixels, PICTURE_BYTES)) return 0;
  const pc::FarPtr palette = scene_palette();
  if (!scene_load("plasma3.col", palette, PALETTE_BYTES)) return 0;
  gfx::gfx_start(DRIVER_FILE, 0);
  if (gfx::gfx_last_error() != gfx::GFX_OK) {
    pc::c_runtime::printf(MSG_NO_DRIVER);
    return 0;
  }
  // Black comes first, so the picture is copied unseen and appears with the fade.
  palette_set_black();
  gfx::gfx_blit_to_screen(picture, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);

  const uint32_t factor = demo::speed_factor();
  ThirdPlasmaCounters counters;
  while (third_plasma_step(counters, factor, palette)) {
  }

  // Also darkens the screen when a key ended the loop early.
  palette_fade(palette, FADE_OUT, 0, 256, 3);
  return 1;
}

}  // namespace scenes
