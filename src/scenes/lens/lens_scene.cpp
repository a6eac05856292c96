#include "scenes/lens/lens_scene.h"

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/bitmap_copy.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/lens/lens_render.h"
#include "scenes/lens/lens_table_generate.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
constexpr uint16_t WIDTH = 320;
constexpr uint16_t HEIGHT = 200;
constexpr uint32_t SQUARE_BUFFER_BYTES = 39200;  // as much as the table; the block needs 19604
// Per table entry at load: the word's compare against 19600 and the jump.
constexpr uint64_t CHECK_CYCLES = 4;
// Per frame: the motion's additions and tests, the calls and the counter.
constexpr uint64_t FRAME_CYCLES = 120;

// Opens and reads the table into a new far-heap buffer, null after a failure
// (its line printed, the stream ended, the buffer freed).
pc::FarPtr load_table() {
  pc::Machine& m = pc::machine();
  storage::Stream* data = scene_open(LENS_TABLE_FILE);
  if (!data) return {};
  const pc::FarPtr table = pc::c_runtime::farmalloc(LENS_TABLE_BYTES);
  if (table.is_null()) {
    scene_fail_closing(data, MSG_NO_FREE_MEMORY);
    return {};
  }
  ScopeGuard free_table([=] { pc::c_runtime::farfree(table); });
  if (!scene_read(data, LENS_TABLE_FILE, storage::conventional_block(table, LENS_TABLE_BYTES),
                  LENS_TABLE_BYTES))
    return {};
  m.cpu.spend_cycles(LENS_ENTRIES * CHECK_CYCLES);
  if (!lens_table_valid(m.mem.span(table, LENS_TABLE_BYTES))) {
    scene_fail(MSG_CANT_READ, LENS_TABLE_FILE);
    return {};
  }
  free_table.disarm();  // the scene frees it
  return table;
}

std::span<uint8_t> bitmap_pixels(pc::FarPtr bitmap) {
  return pc::machine().mem.span(gfx::bitmap_first_pixel(bitmap), LENS_WORK_PIXELS);
}
}  // namespace

LensState& lens_state() { return pc::machine().program_state<LensState>(); }

uint16_t lens_scene() {
  pc::Machine& m = pc::machine();
  const pc::FarPtr background = gfx::shared_bitmap(0), work = gfx::shared_bitmap(1);
  if (!scene_bitmap(background, WIDTH, HEIGHT)) return 0;
  ScopeGuard free_background([=] { gfx::bitmap_free(background); });
  if (!scene_bitmap(work, WIDTH, HEIGHT)) return 0;
  ScopeGuard free_work([=] { gfx::bitmap_free(work); });
  if (!scene_start_graphics()) return 0;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, background);
  if (!scene_read_picture(LENS_PICTURE_FILE)) return 0;
  const pc::FarPtr table = load_table();
  if (table.is_null()) return 0;
  ScopeGuard free_table([=] { pc::c_runtime::farfree(table); });
  const pc::FarPtr square = pc::c_runtime::farmalloc(SQUARE_BUFFER_BYTES);
  if (square.is_null()) {
    scene_fail(MSG_NO_FREE_MEMORY);
    return 0;
  }
  ScopeGuard free_square([=] { pc::c_runtime::farfree(square); });
  const pc::FarPtr palette = scene_palette();
  gfx::gfx_get_palette(palette);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_set_palette(palette);

  const std::span<const uint8_t> entries = m.mem.span(table, LENS_TABLE_BYTES);
  const std::span<const uint8_t> saved =
      m.mem.span(square.plus(gfx::IMAGE_HEADER_BYTES), LENS_SQUARE_PIXELS);
  const uint32_t factor = demo::speed_factor();
  LensState& state = lens_state();
  uint32_t frame = 0;
  do {
    gfx::bitmap_copy(work, background, 0, 0, WIDTH, HEIGHT, 0, 0, gfx::WRITE_COPY, 0);
    const LensPosition at = lens_motion(state);
    m.cpu.spend_cycles(FRAME_CYCLES);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, background);
    gfx::gfx_get_image(at.x, at.y, int16_t(at.x + LENS_SIZE), int16_t(at.y + LENS_SIZE), square);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, work);
    lens_render(at.x, at.y, entries, saved, bitmap_pixels(work), &m.cpu);
    gfx::gfx_blit_to_screen(work, 0, 0, WIDTH, HEIGHT, 0, 0, gfx::WRITE_COPY);
    ++frame;
    if (factor != 1) demo::wait_ticks(14, 18);
  } while (!key_waiting() && frame < LENS_FRAMES);

  // The screen again before the bitmaps go, so the target never names freed memory.
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  return 1;
}

}  // namespace scenes
