/*
 * Loads a picture and a sprite, then runs a loop of frames that ends in a fade to black. The scene
 * function holds its bitmaps and sprite memory through scope guards, so an early return of 0
 * releases what was obtained before it. SpriteCourse::next decides a frame and
 * sprite_objects_frame carries it out on the PointCloud, whose current points last from frame to
 * frame while rotated and order are rebuilt. Drawing goes to the work bitmap, so the screen
 * receives finished frames only.
 */
#include "scenes/objects/sprite_objects_scene.h"

#include <tuple>

#include "demo/speed_probe.h"
#include "demo/timer_service.h"
#include "gfx/bitmap.h"
#include "gfx/bitmap_copy.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/palette.h"
#include "gfx/targets.h"
#include "image/aim_file.h"
#include "pc/c_runtime.h"
#include "scenes/palette_fades.h"
#include "scenes/scene_resources.h"
#include "scenes/scope_guard.h"

namespace scenes {

namespace {
constexpr int16_t PHASE_END = 100;
constexpr int16_t PHASE_START = -200;
constexpr int16_t MORPH_FRAMES = 200;
constexpr int16_t END_PHASE = 5;
constexpr int16_t FULL_TURN = 360;
constexpr uint16_t FADE_STEPS = 63;

// One subtraction is enough because angles stay at 0 to 359 and steps are at most 3: 358 + 3 = 361
// becomes 1.
int16_t turned(int16_t angle, int16_t step) {
  angle = int16_t(angle + step);
  return angle > FULL_TURN - 1 ? int16_t(angle - FULL_TURN) : angle;
}
}  // namespace

SpriteFrame SpriteCourse::next() {
  SpriteFrame f{};
  a1_ = turned(a1_, 1), a2_ = turned(a2_, 2), a3_ = turned(a3_, 3);
  ++t_;
  // t_ runs from -200 to 100 after a phase change, which makes 301 frames; phase 1 starts at 0 and
  // its first counted frame is 1, which makes 100.
  if (t_ > PHASE_END) {
    morphs_ = 0;
    t_ = PHASE_START;
    ++phase_;
    // The target stays the sphere here, since phase_ - 1 would be 4, a number with no shape.
    if (phase_ == END_PHASE) f.leave = true;
    else target_ = ShapeKind(phase_ - 1);
  }
  f.a1 = a1_, f.a2 = a2_, f.a3 = a3_;
  f.target = target_;
  // At 2 units a frame, 200 morph frames can move a coordinate by up to 400.
  f.morph = !f.leave && morphs_ < MORPH_FRAMES;
  if (f.morph) ++morphs_;
  return f;
}

void sprite_objects_draw(const PointCloud& cloud, pc::FarPtr sprite) {
  // The centre comes from the current target, so the caller selects the work bitmap first. On 320
  // x 200 the point (0, 0) puts the sprite's corner at (160, 70).
  const uint16_t half_width = gfx::gfx_target_width() / 2,
                 half_height = gfx::gfx_target_height() / 2;
  for (uint16_t i : cloud.order) {
    const Vertex& v = cloud.rotated[i];
    gfx::gfx_put_image(int16_t(v.x + half_width), int16_t((v.y - 50) + half_height + 20), sprite,
                       gfx::WRITE_TRANSPARENT, SPRITE_KEY_COLOUR, 0);
  }
}

void sprite_objects_frame(PointCloud& cloud, const SpriteFrame& f, const Shape& target,
                          pc::FarPtr picture, pc::FarPtr work, pc::FarPtr sprite) {
  cloud.turn(f.a1, f.a2, f.a3);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, work);
  // Copying the whole picture also erases the sprites of the previous frame.
  gfx::bitmap_copy(work, picture, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY, 0);
  if (!sprite.is_null()) sprite_objects_draw(cloud, sprite);
  // The morph changes current after the draw, so its effect first shows when the next frame turns
  // the cloud.
  if (f.morph) cloud.morph_toward(target);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_blit_to_screen(work, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
}

uint16_t sprite_objects_scene() {
  const pc::FarPtr picture = gfx::shared_bitmap(0), work = gfx::shared_bitmap(1);
  if (!scene_bitmap(picture, 320, 200)) return 0;
  ScopeGuard free_picture([=] { gfx::bitmap_free(picture); });
  if (!scene_bitmap(work, 320, 200)) return 0;
  ScopeGuard free_work([=] { gfx::bitmap_free(work); });
  gfx::gfx_select_target(gfx::TARGET_BITMAP, picture);
  if (!scene_read_picture(SPRITE_PICTURE_FILE)) return 0;

  image::AimFile* aim = image::aim_open(nullptr, SPRITE_FILE);
  // Guarded before the status check, so a file that opened with a bad status is closed as well.
  ScopeGuard close_aim([=] { image::aim_close(aim, storage::STREAM_CLOSE_AND_FREE); });
  if (!aim || aim->aim_status != image::AIM_OK) {
    scene_fail(MSG_CANT_OPEN, SPRITE_FILE);
    return 0;
  }
  const uint32_t sprite_size = aim->header.unpacked_size;
  const pc::FarPtr sprite = pc::c_runtime::farmalloc(sprite_size);
  if (sprite.is_null()) {
    scene_fail(MSG_NO_FREE_MEMORY);
    return 0;
  }
  ScopeGuard free_sprite([=] { pc::c_runtime::farfree(sprite); });
  storage::MemoryBlock sprite_block = storage::conventional_block(sprite, sprite_size);
  std::ignore = aim->unpack_at(sprite_block, 0);  // a damaged file shows as far as it decoded
  close_aim.release();

  if (!scene_start_graphics()) return 0;
  const pc::FarPtr palette = scene_palette();
  gfx::gfx_select_target(gfx::TARGET_BITMAP, picture);
  gfx::gfx_get_palette(palette);
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::gfx_set_palette(palette);
  gfx::gfx_blit_to_screen(picture, 0, 0, 320, 200, 0, 0, gfx::WRITE_COPY);
  const ObjectShapes shapes = object_shapes();
  PointCloud cloud;
  cloud.current = shapes.cube;

  // The program drew whatever the header said; a short or damaged "sf01.aim"
  // would have it read past the block.
  const bool draw_sprites = gfx::image_fits(sprite, sprite_size);
  const uint32_t factor = demo::speed_factor();
  SpriteCourse course;
  for (;;) {
    const SpriteFrame f = course.next();
    if (f.leave) break;
    sprite_objects_frame(cloud, f, shapes[f.target], picture, work,
                         draw_sprites ? sprite : pc::FarPtr{});
    if (factor != 1) demo::wait_ticks(5, 18);
    if (key_waiting()) break;
  }

  // Each step lowers a component by 1, so 63 steps bring even the brightest value, 63, to 0.
  for (uint16_t i = 0; i < FADE_STEPS; ++i) {
    palette_fade_step(palette, FADE_OUT, 0, 256);
    demo::wait_ticks(5, 18);
  }
  return 1;
}

}  // namespace scenes
