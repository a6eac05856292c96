/*
 * Runs the rotating picture from loading to its last frame. The picture is read into a bitmap, its
 * palette is set on the screen, and the loop then samples the bitmap's bytes directly. Each turn
 * draws from the state, advances it and acts on the answer, so the fade and the end follow the
 * frame they belong to.
 */
#include "scenes/rotozoom/rotozoom_scene.h"

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/rotozoom/rotozoom_draw.h"
#include "scenes/rotozoom/rotozoom_draw_bent.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
constexpr uint16_t TEXTURE_SIDE = 256;
constexpr int16_t ANGLE_STEP = 2;
constexpr int16_t HALF_TEXEL = 128;
// Per frame: the state's additions and tests around the draw.
constexpr uint64_t FRAME_CYCLES = 30;
}  // namespace

RotozoomStep rotozoom_advance(RotozoomState& s) {
  s.angle = int16_t(s.angle + ANGLE_STEP);
  // In 8.8 the 16 bits wrap after 256 texels, the texture's side, so the wrap shows no jump.
  s.ov = int16_t(s.ov + HALF_TEXEL);
  s.zoom = int16_t(s.growing ? s.zoom + ROTOZOOM_ZOOM_STEP : s.zoom - ROTOZOOM_ZOOM_STEP);
  // From zoom 0 the first advance gives -8, the 64th gives -512 and turns round, and the 128th is
  // back at 0 and ends the pass.
  if (s.zoom >= 0) s.growing = false, ++s.pass;
  if (s.zoom <= ROTOZOOM_ZOOM_FAR) s.growing = true;
  // In the last pass growing holds from advance 64 to 127, which makes 64 fade steps; advance 128
  // gives done without a fade.
  return {s.pass == ROTOZOOM_PASSES - 1 && s.growing, s.pass >= ROTOZOOM_PASSES};
}

uint16_t rotozoom_scene() {
  pc::Machine& m = pc::machine();
  const pc::FarPtr texture = gfx::shared_bitmap(0);
  if (!scene_bitmap(texture, TEXTURE_SIDE, TEXTURE_SIDE)) return 0;
  ScopeGuard free_texture([=] { gfx::bitmap_free(texture); });
  if (!scene_start_graphics()) return 0;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, texture);
  if (!scene_read_picture(ROTOZOOM_TEXTURE_FILE)) return 0;
  const pc::FarPtr palette = scene_palette();
  // Must come before the screen is selected: the picture's colours are in the bitmap target's
  // palette.
  gfx::gfx_get_palette(palette);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_set_palette(palette);

  const std::span<const uint8_t> texels =
      m.mem.span(gfx::bitmap_first_pixel(texture), ROTOZOOM_TEXTURE_BYTES);
  const uint32_t factor = demo::speed_factor();
  RotozoomState s;
  for (RotozoomStep next{}; !next.done;) {
    if (s.pass == 0) rotozoom_draw(s.ou, s.ov, s.angle, s.zoom, texels, TEXTURE_SIDE, TEXTURE_SIDE);
    else rotozoom_draw_bent(s.ou, s.ov, s.angle, s.zoom, texels, TEXTURE_SIDE, TEXTURE_SIDE);
    next = rotozoom_advance(s);
    m.cpu.spend_cycles(FRAME_CYCLES);
    if (next.fade) palette_fade_step(palette, FADE_OUT, 0, 256);
    if (factor != 1) demo::wait_ticks(4, 18);
    if (key_waiting()) break;
  }
  return 1;
}

}  // namespace scenes
