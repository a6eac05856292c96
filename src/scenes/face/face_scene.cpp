#include "scenes/face/face_scene.h"

#include <array>
#include <cstdio>
#include <tuple>

#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "pc/c_runtime.h"
#include "scenes/face/bios_palette_fade_step.h"
#include "scenes/face/face_palette_fade.h"
#include "scenes/face/fire_filter.h"
#include "scenes/face/fire_phase.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"
#include "scenes/screen_scroll.h"

namespace scenes {

namespace {
constexpr char FACE_PICTURE[] = "face.gif";
constexpr char TITLE_PALETTE[] = "another.col";
constexpr char TITLE_PICTURE[] = "another.aim";

// The 55 rows written from here end at offset 63983 and the filter's reads, four rows further
// down, at 65263, so both stay inside the 64 KB segment.
constexpr pc::FarPtr BURN_DOWN_START{46384, 0xA000};  // 16 bytes before screen row 145
constexpr uint16_t BURN_DOWN_PASSES = 20;
constexpr uint16_t STRIP_AREA_TOP = 100;

// What the scene holds from loading on: the title block and the strips.
struct FaceBlocks {
  pc::FarPtr title;
  std::array<pc::FarPtr, FACE_STRIPS> strips{};
  uint16_t loaded = 0;

  // Leaves the pointers and the count as they are, so it may run only once for a set of blocks.
  void release() {
    if (!title.is_null()) pc::c_runtime::farfree(title);
    for (uint16_t k = 0; k < loaded; ++k) pc::c_runtime::farfree(strips[k]);
  }
};

// A VGA component is at most 63, so 63 steps bring it to 0 and the 64th call at the latest finds
// all 768 there and ends the loop.
void text_fade() {
  while (!bios_palette_fade_step(0, 256)) demo::wait_ticks(1, 100);  // 10 ms
}

// The failure line for a picture that did not unpack whole into its block,
// or null. The program showed whatever the block then held; a damaged
// file's header may even claim rows beyond it, which the slide and the fire
// would read past the block.
const char* unpack_problem(const image::AimFile& aim, pc::FarPtr block, uint32_t size) {
  if (aim.aim_status == storage::STREAM_NO_MEMORY) return MSG_NO_FREE_MEMORY;
  if (aim.aim_status != image::AIM_OK || !gfx::image_fits(block, size)) return MSG_CANT_READ;
  return nullptr;
}

// Graphics stopped, then the failure's line; false.
bool fail(const char* format, const char* name) {
  gfx::gfx_stop();
  pc::c_runtime::printf(format, name);
  return false;
}

// The title picture in a block of the far heap, or null after the failure's
// line (the file closed after it; the scene frees what it holds).
pc::FarPtr load_title() {
  image::AimFile* aim = image::aim_open(nullptr, TITLE_PICTURE);
  ScopeGuard close_aim([=] { image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE); });
  if (!aim || aim->aim_status != image::AIM_OK) {
    fail(MSG_CANT_OPEN, TITLE_PICTURE);
    return {};
  }
  const uint32_t size = aim->header.unpacked_size;
  const pc::FarPtr title = pc::c_runtime::farmalloc(size);
  if (title.is_null()) {
    fail(MSG_NO_FREE_MEMORY, TITLE_PICTURE);
    return {};
  }
  ScopeGuard free_title([=] { pc::c_runtime::farfree(title); });
  storage::MemoryBlock block = storage::conventional_block(title, size);
  std::ignore = aim->unpack_at(block, 0);  // unpack_problem reads the status it leaves
  const char* problem = unpack_problem(*aim, title, size);
  close_aim.release();
  if (problem) {
    fail(problem, TITLE_PICTURE);
    return {};
  }
  free_title.disarm();  // the scene's blocks hold it
  return title;
}

// The fifteen strips, each file opened once for its size and once to unpack;
// false after the failure's line (the file closed after it).
bool load_strips(FaceBlocks& blocks) {
  for (uint16_t k = 0; k < FACE_STRIPS; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "%02u.aim", unsigned(k + 1));
    image::AimFile* sized = image::aim_open(nullptr, name);
    ScopeGuard close_sized([=] { image::aim_close(sized, storage::STREAM_CLOSE_AND_FREE); });
    if (!sized || sized->aim_status != image::AIM_OK) return fail(MSG_CANT_OPEN, name);
    const uint32_t size = sized->header.unpacked_size;
    close_sized.release();
    const pc::FarPtr strip = pc::c_runtime::farmalloc(size);
    if (strip.is_null()) return fail(MSG_NO_FREE_MEMORY, name);
    blocks.strips[k] = strip;
    blocks.loaded = uint16_t(k + 1);
    image::AimFile* aim = image::aim_open(nullptr, name);
    ScopeGuard close_aim([=] { image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE); });
    if (!aim || aim->aim_status != image::AIM_OK) return fail(MSG_CANT_OPEN, name);
    storage::MemoryBlock block = storage::conventional_block(strip, size);
    std::ignore = aim->unpack_at(block, 0);  // unpack_problem reads the status it leaves
    if (const char* problem = unpack_problem(*aim, strip, size)) return fail(problem, name);
  }
  return true;
}

void slide_title(pc::FarPtr title) {
  const int16_t h = int16_t(gfx::image_height(title));
  // The top edge runs from -h, just above the screen, to 1, so a title 100 rows high takes 102
  // draws. The last draw leaves row 0 as the one before painted it.
  for (int16_t i = 0; i <= h + 1; ++i) {
    gfx::gfx_put_image(0, int16_t(i - h), title, gfx::WRITE_COPY, 0, 0);
    demo::wait_ticks(5, 18);
  }
}

void burn_down(pc::FarPtr first_strip) {
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  // The last fire frame can leave strips on the screen from row 120, while the filter starts only
  // at the end of row 144, so their upper rows would stay without this box. Strips 30 rows high
  // give a box down to row 150.
  gfx::gfx_fill_box(0, STRIP_AREA_TOP, uint16_t(gfx::gfx_target_width() - 1),
                    uint16_t(gfx::image_height(first_strip) + 120), 0);
  // No new seeds are written, so the fire dims as each byte takes the mean of its four sources
  // less 3.
  for (uint16_t pass = 0; pass < BURN_DOWN_PASSES; ++pass) {
    fire_filter(BURN_DOWN_START, 320, FIRE_ROWS);
    demo::wait_ticks(3, 18);
  }
}
}  // namespace

uint16_t face_scene() {
  text_fade();
  if (!scene_start_graphics()) return 0;
  const pc::FarPtr frame = gfx::shared_bitmap(0);
  if (!scene_bitmap(frame, 320, 200)) return 0;
  ScopeGuard free_frame([=] { gfx::bitmap_free(frame); });
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  if (!scene_read_picture(FACE_PICTURE)) return 0;

  const pc::FarPtr palette = scene_palette();
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  gfx::gfx_get_palette(palette);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  palette_set_black();
  gfx::gfx_blit_to_screen(frame, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
  face_palette_fade(palette, FADE_IN, 0, 256, 3);

  storage::Stream* colours = scene_open(TITLE_PALETTE);
  if (!colours) return 0;
  if (!scene_read(colours, TITLE_PALETTE, storage::conventional_block(palette, PALETTE_BYTES),
                  PALETTE_BYTES))
    return 0;
  FaceBlocks blocks;
  ScopeGuard release_blocks([&] { blocks.release(); });
  blocks.title = load_title();
  if (blocks.title.is_null()) return 0;
  if (!load_strips(blocks)) return 0;

  demo::wait_ticks(18, 58);
  scroll_screen_away(gfx::SCROLL_UP, palette);
  gfx::gfx_start(DRIVER_FILE, 0);  // not tested: the driver is resident
  gfx::gfx_set_palette(palette);
  slide_title(blocks.title);
  fire_phase(blocks.strips, frame);
  burn_down(blocks.strips[0]);
  scroll_screen_away(gfx::SCROLL_DOWN, palette);
  return 1;
}

}  // namespace scenes
