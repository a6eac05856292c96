#include "scenes/plasma/plasma_scene.h"

#include <cmath>
#include <cstring>

#include "demo/speed_probe.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
constexpr uint16_t BLOCK_ROWS = 50;
constexpr uint16_t BLOCK_COLUMNS = 80;
constexpr uint32_t LINE = 320;

// Per block: add, div by 255, load and sign-extend, add, idiv by 255, one
// dword store, loop (486: div r16 24, idiv r16 27).
constexpr uint64_t BLOCK_CYCLES = 64;
// Per block row: the three remainders of p, q and v, and three rep movsd of
// 80 dwords copying the line down.
constexpr uint64_t ROW_CYCLES = 100 + 3 * (80 * 3 + 12);
// Per wave table entry: fsin or fcos, two multiplies and adds, fistp, twice.
constexpr uint64_t WAVE_ENTRY_CYCLES = 2 * (300 + 50);

int8_t signed_at(const std::array<uint8_t, PLASMA_WAVE_SIZE>& t, uint16_t i) {
  return int8_t(t[i % PLASMA_WAVE_SIZE]);
}
}  // namespace

PlasmaWaves plasma_wave_tables() {
  PlasmaWaves w{};
  for (uint16_t i = 0; i < PLASMA_WAVE_SIZE; ++i) {
    const double angle = i * 6.283 / 255;  // 6.283, not 2 pi: the tables do not quite close
    w.sin_table[i] = uint8_t(int(128 * std::sin(angle) + 128));
    w.cos_table[i] = uint8_t(int(128 * std::cos(angle) + 128));  // entry 0 is 256, stored as 0
  }
  return w;
}

namespace {
// Row terms: p and v of block row y.
struct RowPhase {
  int8_t p;
  int8_t v;
};

RowPhase row_phase(const PlasmaWaves& w, uint16_t a, uint16_t b, uint16_t y) {
  const int8_t p = signed_at(w.sin_table, uint16_t(y + a));
  const int8_t q = signed_at(w.sin_table, b);
  return {p, signed_at(w.cos_table, uint16_t(y + q))};  // a negative q wraps the sum by 65536
}

uint8_t block_colour(const PlasmaWaves& w, RowPhase r, uint16_t k) {
  const uint16_t x = BLOCK_COLUMNS - k;  // the leftmost block uses 80, the rightmost 1
  const int8_t u = signed_at(w.sin_table, uint16_t(x + r.p));
  return uint8_t((u + r.v) % 255);  // truncating: -1 gives colour 255
}
}  // namespace

uint8_t plasma_block_colour(const PlasmaWaves& waves, uint16_t a, uint16_t b, uint16_t y,
                            uint16_t k) {
  return block_colour(waves, row_phase(waves, a, b, y), k);
}

SCENE_FRAME void plasma_draw_frame(const PlasmaWaves& waves, uint16_t a, uint16_t b,
                                   std::span<uint8_t, 64000> pixels, pc::Cpu* cpu) {
  for (uint16_t y = 0; y < BLOCK_ROWS; ++y) {
    if (cpu) cpu->spend_cycles(ROW_CYCLES + BLOCK_COLUMNS * BLOCK_CYCLES);
    const RowPhase r = row_phase(waves, a, b, y);
    uint8_t* line = pixels.data() + 4 * y * LINE;
    for (uint16_t k = 0; k < BLOCK_COLUMNS; ++k)
      std::memset(line + 4 * k, block_colour(waves, r, k), 4);
    for (uint32_t copy = 1; copy < 4; ++copy) std::memcpy(line + copy * LINE, line, LINE);
  }
}

uint16_t plasma_scene() {
  pc::Machine& m = pc::machine();
  const pc::FarPtr palette = scene_palette();
  storage::Stream* colours = scene_open("plasma.col");
  if (!colours) return 0;
  if (!scene_read(colours, "plasma.col", storage::conventional_block(palette, PALETTE_BYTES),
                  PALETTE_BYTES, "\nCan't read file 'plasma.col'!"))
    return 0;
  const pc::FarPtr frame = gfx::shared_bitmap(0);
  if (!scene_bitmap(frame, 320, 200)) return 0;
  ScopeGuard free_frame([=] { gfx::bitmap_free(frame); });
  const PlasmaWaves waves = plasma_wave_tables();
  m.cpu.spend_cycles(PLASMA_WAVE_SIZE * WAVE_ENTRY_CYCLES);
  gfx::gfx_start(DRIVER_FILE, 0);
  if (gfx::gfx_last_error() != gfx::GFX_OK) {
    pc::c_runtime::printf(MSG_NO_DRIVER);
    return 0;
  }
  palette_set_black();
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  gfx::gfx_clear();

  const uint32_t factor = demo::speed_factor();
  uint16_t a = 50, b = 90;
  uint32_t f = 0;
  int16_t n = 0;
  do {
    // The first step fades the bitmap's palette (the target then); the
    // later ones the screen's.
    if (n < 64) {
      palette_fade_step(palette, FADE_IN, 0, 256);
      ++n;
    }
    if (f > 136 * factor) {
      palette_fade_step(palette, FADE_OUT, 0, 256);
      ++n;
    }
    ++a;
    ++b;
    const std::span<uint8_t> bytes = m.mem.span(gfx::bitmap_first_pixel(frame), 64000);
    if (bytes.size() == 64000)
      plasma_draw_frame(waves, a, b, std::span<uint8_t, 64000>(bytes.data(), 64000), &m.cpu);
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    gfx::gfx_blit_to_screen(frame, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
    ++f;
  } while (!key_waiting() && f < 200 * factor);

  palette_fade(palette, FADE_OUT, 0, 256, 3);
  return 1;
}

}  // namespace scenes
