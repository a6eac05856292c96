#include "scenes/water/water_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
// Per pixel: load the table word, add the phase, zero-extend, div r32 by
// 360 (40 on a 486), index the ripple table, one byte store (the video bus
// charges it), loop.
constexpr uint64_t PIXEL_CYCLES = 52;
// Per ripple entry at start: fsin, the products, fistp and the absolute value.
constexpr uint64_t RIPPLE_ENTRY_CYCLES = 400;

constexpr uint32_t SCREEN = 0xA0000;
constexpr uint16_t FRAMES = 200;
constexpr uint16_t NEAR_VALUES = 4096;  // 20 x the screen's diagonal is below 4000
}  // namespace

RippleTable water_ripple_table() {
  RippleTable w{};
  for (int i = 0; i < 360; ++i) w[i] = int16_t(std::abs(int(256.0 * std::sin(i * 3.1415 / 180.0))));
  return w;
}

SCENE_FRAME void water_draw_frame(const RippleTable& w, std::span<const uint8_t> table,
                                  uint16_t width, uint16_t height, int16_t p) {
  pc::Machine& m = pc::machine();
  // The colours of the table values a screen's distances give, for this phase.
  std::array<uint8_t, NEAR_VALUES> near;
  for (uint16_t v = 0; v < NEAR_VALUES; ++v) near[v] = water_colour(w, v, p);
  std::array<uint8_t, 320> line;
  const uint16_t shown = std::min<uint16_t>(width, 320);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t row = 2 * y * width;
    // The table holds 128000 bytes and the screen 64 KB, whatever the size asked for.
    if (row + 2u * shown > table.size() || 320 * y + shown > 0x10000) break;
    m.cpu.spend_cycles(PIXEL_CYCLES * width);
    const uint8_t* values = table.data() + row;
    for (uint16_t x = 0; x < shown; ++x) {
      const uint16_t v = uint16_t(values[2 * x] | values[2 * x + 1] << 8);
      line[x] = v < NEAR_VALUES ? near[v] : water_colour(w, v, p);
    }
    m.video.write_block(SCREEN + 320 * y, line.data(), shown, 1);
  }
}

uint16_t water_scene(int16_t width, int16_t height) {
  pc::Machine& m = pc::machine();
  const pc::FarPtr palette = scene_palette();
  if (!scene_load("watcol.col", palette, PALETTE_BYTES)) return 0;
  const pc::FarPtr buffer = pc::c_runtime::farmalloc(WATER_TABLE_BYTES);
  if (buffer.is_null()) {
    scene_fail(MSG_NO_FREE_MEMORY);
    return 0;
  }
  ScopeGuard free_buffer([=] { pc::c_runtime::farfree(buffer); });
  if (!scene_load("watdat01.dat", buffer, WATER_TABLE_BYTES)) return 0;
  gfx::gfx_start(DRIVER_FILE, 0);
  if (gfx::gfx_last_error() != gfx::GFX_OK) {
    gfx::gfx_stop();
    pc::c_runtime::printf(MSG_NO_DRIVER);
    return 0;
  }
  gfx::gfx_set_palette(palette);
  const RippleTable w = water_ripple_table();
  m.cpu.spend_cycles(360 * RIPPLE_ENTRY_CYCLES);

  const std::span<const uint8_t> table = m.mem.span(buffer, WATER_TABLE_BYTES);
  const uint32_t factor = demo::speed_factor();
  int16_t p = WATER_START_PHASE;
  uint32_t f = 0;
  do {
    water_draw_frame(w, table, uint16_t(std::max<int16_t>(width, 0)),
                     uint16_t(std::max<int16_t>(height, 0)), p);
    p = int16_t(p - WATER_PHASE_STEP);
    ++f;
    if (factor != 1) demo::wait_ticks(1, 18);
  } while (!key_waiting() && f < FRAMES);

  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  return 1;
}

}  // namespace scenes
