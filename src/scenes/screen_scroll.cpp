/*
 * Empties the screen one row at a time while the palette fades, the wait in each step setting the
 * pace.
 */
#include "scenes/screen_scroll.h"

#include "demo/timer_service.h"
#include "gfx/graphics_state.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "scenes/palette_fades.h"

namespace scenes {

void scroll_screen_away(uint16_t direction, pc::FarPtr palette) {
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  const uint16_t width = gfx::gfx_target_width(), height = gfx::gfx_target_height();
  for (uint16_t i = 1; i <= height; ++i) {
    gfx::gfx_scroll(direction, 1);
    // Counting from 1, a screen of 200 rows fades at steps 3, 6 and so on to 198, 66 times.
    if (i % 3 == 0) palette_fade_step(palette, FADE_OUT, 0, 256);
    if (direction == gfx::SCROLL_UP)
      gfx::gfx_line(0, uint16_t(height - 1), uint16_t(width - 1), uint16_t(height - 1), 0);
    demo::wait_ticks(5, 18);
  }
}

}  // namespace scenes
