#include "scenes/credits/credits_scene.h"

#include "demo/task_service.h"
#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"
#include "scenes/screen_scroll.h"

namespace scenes {

namespace {
constexpr const char* PICTURES[] = {"cred01.gif", "cred02.gif", "cred03.gif"};
constexpr uint16_t SHOW_TICKS = 54;  // background ticks: about 3 s
constexpr uint16_t FINAL_FADE_STEPS = 63;

void step_wait() { demo::wait_ticks(5, 18); }  // about 3.3 ms

// Picture n pushed in from the top (0), the right (1) or the left (2); each
// step scrolls the screen by one and fills the uncovered line from the bitmap.
void bring_in(uint16_t n, pc::FarPtr frame) {
  // These are the sizes of the selected target, so the caller must have selected the screen. At
  // about 3.3 ms a step, 200 rows wait about 0.7 s and 320 columns about 1.1 s.
  const uint16_t width = gfx::gfx_target_width(), height = gfx::gfx_target_height();
  if (n == 0) {
    for (uint16_t s = 0; s < height; ++s) {
      gfx::gfx_scroll(gfx::SCROLL_DOWN, 1);
      // The bottom row enters first: step 0 draws bitmap row 199 at the top, step 199 draws row 0.
      gfx::gfx_blit_to_screen(frame, 0, uint16_t(199 - s), 320, 1, 0, 0, gfx::WRITE_COPY);
      step_wait();
    }
  } else if (n == 1) {
    for (uint16_t k = width; k >= 1; --k) {
      gfx::gfx_scroll(gfx::SCROLL_LEFT, 1);
      // Counting down from 320 takes bitmap columns 0 to 319 in order, each drawn at the right
      // edge.
      gfx::gfx_blit_to_screen(frame, uint16_t(320 - k), 0, 1, 200, 319, 0, gfx::WRITE_COPY);
      step_wait();
    }
  } else {
    for (uint16_t s = 0; s < width; ++s) {
      gfx::gfx_scroll(gfx::SCROLL_RIGHT, 1);
      gfx::gfx_blit_to_screen(frame, uint16_t(319 - s), 0, 1, 200, 0, 0, gfx::WRITE_COPY);
      step_wait();
    }
  }
}
}  // namespace

void credits_scene() {
  const pc::FarPtr palette = scene_palette();
  scroll_screen_away(gfx::SCROLL_UP, palette);
  if (!scene_start_graphics()) return;
  const pc::FarPtr frame = gfx::shared_bitmap(0);
  if (!scene_bitmap(frame, 320, 200)) return;
  ScopeGuard free_frame([=] { gfx::bitmap_free(frame); });
  for (uint16_t n = 0; n < 3; ++n) {
    gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
    if (!scene_read_picture(PICTURES[n])) return;  // a picture cut short shows as far as it decoded
    gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
    gfx::gfx_get_palette(palette);
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    gfx::gfx_set_palette(palette);
    bring_in(n, frame);
    gfx::gfx_line(0, 0, 319, 0, 0);
    demo::delay_ticks(SHOW_TICKS);
  }
  for (uint16_t i = 0; i < FINAL_FADE_STEPS; ++i) {
    palette_fade_step(palette, FADE_OUT, 0, 256);
    step_wait();
  }
}

}  // namespace scenes
