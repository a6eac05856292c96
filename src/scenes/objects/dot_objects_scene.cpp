/*
 * Turns a cloud of dots by three angles, morphs it from shape to shape and runs it through a flame
 * filter until the phases run out or a key cuts them short. DotCourse::next draws nothing: it
 * advances the counters and returns a DotFrame, which the scene's loop then carries out as key
 * read, drawing, palette step and wait. The frame bitmap is cleared before the loop but not within
 * it, so each picture is built on the filtered one before.
 */
#include "scenes/objects/dot_objects_scene.h"

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/objects/flame_filter.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
constexpr int16_t PHASE_LENGTH = 300;
constexpr int16_t FADE_STEPS = 64;
constexpr uint16_t MORPH_FRAMES = 200;
constexpr uint16_t KEY_PHASE = 8;
constexpr uint16_t LAST_PHASE = 3;
constexpr uint8_t DOT_RADIUS = 3;
}  // namespace

DotFrame DotCourse::next(bool key_waiting) {
  DotFrame f{};
  // Never wrapped: only their sines and cosines matter.
  a1_ = int16_t(a1_ + 1), a2_ = int16_t(a2_ + 2), a3_ = int16_t(a3_ + 3);
  ++t_;
  // Acts once. Setting t_ to 237 makes this frame the first of the 64 that fade out, and phase 8
  // lies past LAST_PHASE, so the next rollover ends the scene.
  if (key_waiting && !key_taken_) {
    f.read_key = true;
    phase_ = KEY_PHASE;
    t_ = PHASE_LENGTH - FADE_STEPS + 1;
    key_taken_ = true;
  }
  if (t_ > PHASE_LENGTH) {
    morphs_ = 0;
    t_ = 0;
    ++phase_;
    // Phase 3 rolls to 4 and a key's 8 to 9; both end the scene with the old target kept, so no
    // number above 3 becomes a ShapeKind.
    if (phase_ > LAST_PHASE) f.last = true;
    else target_ = ShapeKind(phase_);
  }
  f.a1 = a1_, f.a2 = a2_, f.a3 = a3_;
  f.target = target_;
  f.morph = morphs_ < MORPH_FRAMES;
  if (f.morph) ++morphs_;
  // True for t_ from 237 (237 + 63 = 300) to 300. The last frame has t_ back at 0 and fades
  // nothing.
  f.fade_out = t_ + FADE_STEPS - 1 >= PHASE_LENGTH && phase_ >= LAST_PHASE;
  f.fade_in = fade_ins_ < FADE_STEPS && phase_ < LAST_PHASE;
  if (f.fade_in) ++fade_ins_;
  return f;
}

void dot_objects_draw(const PointCloud& cloud) {
  const uint16_t half_width = gfx::gfx_target_width() / 2,
                 half_height = gfx::gfx_target_height() / 2;
  for (uint16_t i : cloud.order) {
    const Vertex& v = cloud.rotated[i];
    // The offsets net to 11 rows up: y = 0 lands on row half_height - 11.
    gfx::gfx_filled_ellipse(int16_t(v.x + half_width), int16_t((v.y - 30) + half_height + 19),
                            DOT_RADIUS, DOT_RADIUS, DOT_COLOUR);
  }
}

SCENE_FRAME void dot_objects_frame(PointCloud& cloud, const DotFrame& f, const Shape& target,
                                   pc::FarPtr frame) {
  cloud.turn(f.a1, f.a2, f.a3);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  dot_objects_draw(cloud);
  // The dots are already drawn, so this step first shows in the next frame.
  if (f.morph) cloud.morph_toward(target);
  flame_filter(pc::machine().mem.span(gfx::bitmap_first_pixel(frame),
                                      flame_filter_bytes(DOT_BITMAP_WIDTH, DOT_FILTER_ROWS)),
               DOT_BITMAP_WIDTH, DOT_FILTER_ROWS);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_blit_to_screen(frame, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
}

uint16_t dot_objects_scene() {
  const pc::FarPtr palette = scene_palette();
  if (!scene_load(DOT_PALETTE_FILE, palette, PALETTE_BYTES)) return 0;
  const pc::FarPtr frame = gfx::shared_bitmap(0), spare = gfx::shared_bitmap(1);
  if (!scene_bitmap(frame, DOT_BITMAP_WIDTH, DOT_BITMAP_HEIGHT)) return 0;
  ScopeGuard free_frame([=] { gfx::bitmap_free(frame); });
  if (!scene_bitmap(spare, DOT_BITMAP_WIDTH, DOT_BITMAP_HEIGHT)) return 0;
  ScopeGuard free_spare([=] { gfx::bitmap_free(spare); });
  for (pc::FarPtr b : {frame, spare}) {
    gfx::gfx_select_target(gfx::TARGET_BITMAP, b);
    gfx::gfx_clear();
  }
  if (!scene_start_graphics()) return 0;
  const ObjectShapes shapes = object_shapes();
  PointCloud cloud;
  cloud.current = shapes.cone;
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  gfx::gfx_clear();
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  // The fade-in of the first 64 frames starts from this black.
  palette_set_black();

  const uint32_t factor = demo::speed_factor();
  DotCourse course;
  DotFrame f;
  do {
    f = course.next(key_waiting());
    // Takes the key out of the keyboard buffer, so it doesn't stay waiting after the scene.
    if (f.read_key) pc::c_runtime::bioskey(0);
    dot_objects_frame(cloud, f, shapes[f.target], frame);
    if (f.fade_out) palette_fade_step(palette, FADE_OUT, 0, 256);
    if (f.fade_in) palette_fade_step(palette, FADE_IN, 0, 256);
    if (factor != 1) demo::wait_ticks(5, 18);
  } while (!f.last);

  // No closing fade: the last 64 frames took the palette to black.
  return 1;
}

}  // namespace scenes
