#include "scenes/plasma/second_plasma_scene.h"

#include <array>
#include <cmath>
#include <cstring>

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
// Per block: two byte loads and an add, mov ah,al, two word stores (the
// video bus charges the stores), loop.
constexpr uint64_t BLOCK_CYCLES = 8;
// Per block row: pointers to the next table row and screen line pair.
constexpr uint64_t ROW_CYCLES = 20;
// Per frame: six x87 sines and cosines with their divisions and products.
constexpr uint64_t WINDOW_CYCLES = 6 * 330;

constexpr uint32_t SCREEN = 0xA0000;
}  // namespace

PlasmaWindows second_plasma_windows(float t) {
  // The quotients are taken at the precision of the sines (wider than t).
  const double td = t;
  const int row1 = int(47 * std::sin(td / 31) + 48);
  const double col1 = 47 * std::cos(td / 37) + 48;
  const int o1 = int(256 * row1 + col1);
  const int row2 = int(47 * std::cos(td / 19) + 48);
  const double col2 = 47 * std::sin(td / 24) + 48;
  return {uint16_t(o1), int16_t(int(256 * row2 + col2 - o1))};
}

void second_plasma_block_row(std::span<const uint8_t> table, PlasmaWindows w, uint16_t y,
                             std::span<uint8_t, 160> colours) {
  const uint16_t row = uint16_t(w.o1 + 256 * y);
  const uint16_t second = uint16_t(row + w.o2 + 1);
  if (row + 160u <= table.size() && second + 160u <= table.size() && row <= 0xFFFF - 159 &&
      second <= 0xFFFF - 159) {
    const uint8_t* a = table.data() + row;
    const uint8_t* b = table.data() + second;
    for (int x = 0; x < 160; ++x) colours[x] = uint8_t(a[x] + b[x]);
    return;
  }
  // A window that runs past offset FFFFh wraps within the 64 KB table segment.
  for (uint16_t x = 0; x < 160; ++x)
    colours[x] = uint8_t(table[uint16_t(row + x)] + table[uint16_t(second + x)]);
}

SCENE_FRAME void second_plasma_draw_frame(std::span<const uint8_t> table, PlasmaWindows w) {
  pc::Machine& m = pc::machine();
  std::array<uint8_t, 160> colours;
  std::array<uint8_t, 320> line;
  for (uint16_t y = 0; y < 100; ++y) {
    m.cpu.spend_cycles(ROW_CYCLES + 160 * BLOCK_CYCLES);
    second_plasma_block_row(table, w, y, colours);
    // Each colour twice, as one 16-bit store: the compiler makes whole vectors of
    // it, where two byte stores became a store per byte lane.
    for (int x = 0; x < 160; ++x) {
      const uint16_t pair = uint16_t(colours[x] * 0x0101u);
      std::memcpy(line.data() + 2 * x, &pair, 2);
    }
    m.video.write_block(SCREEN + 640 * y, line.data(), 320, 2);
    m.video.write_block(SCREEN + 640 * y + 320, line.data(), 320, 2);
  }
}

uint16_t second_plasma_scene() {
  pc::Machine& m = pc::machine();
  storage::Stream* data = scene_open("plasma2.dat");
  if (!data) return 0;
  const pc::FarPtr buffer = pc::c_runtime::farmalloc(SECOND_PLASMA_TABLE_BYTES);
  if (buffer.is_null()) {
    scene_fail_closing(data, MSG_NO_FREE_MEMORY);
    return 0;
  }
  ScopeGuard free_buffer([=] { pc::c_runtime::farfree(buffer); });
  const storage::MemoryBlock table = storage::conventional_block(buffer, SECOND_PLASMA_TABLE_BYTES);
  if (!scene_read(data, "plasma2.dat", table, SECOND_PLASMA_TABLE_BYTES)) return 0;
  const pc::FarPtr palette = scene_palette();
  if (!scene_load("plasma2.col", palette, PALETTE_BYTES)) return 0;
  gfx::gfx_start(DRIVER_FILE, 0);
  if (gfx::gfx_last_error() != gfx::GFX_OK) {
    pc::c_runtime::printf(MSG_NO_DRIVER);
    return 0;
  }
  gfx::gfx_set_palette(palette);

  const std::span<const uint8_t> bytes = m.mem.span(buffer, SECOND_PLASMA_TABLE_BYTES);
  const uint32_t factor = demo::speed_factor();
  for (float t = 0; t < 400 * factor; ++t) {
    if (t > 336 * factor) palette_fade_step(palette, FADE_OUT, 0, 256);
    m.cpu.spend_cycles(WINDOW_CYCLES);
    second_plasma_draw_frame(bytes, second_plasma_windows(t));
    if (key_waiting()) t = 20000;  // past the end for either factor
  }

  palette_fade(palette, FADE_OUT, 0, 256, 3);
  return 1;
}

}  // namespace scenes
