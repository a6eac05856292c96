// Scene 3, sprite objects: fifty sprites turning about three axes in front
// of a picture, as a cloud that goes from the side faces of a cube to a cone
// spiral, a flat spiral and a sphere of rings.
//
//   "kvlab.gif"  the picture (320 x 200) and its palette
//   "sf01.aim"   the sprite: an ImageBlock, colour 224 transparent
//
// Frame course: phase 1 (the cube) for 100 frames, then phases 2 to 4 of 301
// frames, each morphing to its shape over its first 200; the frame that
// would start phase 5, the 1004th, ends the loop undrawn. A key waiting after
// a frame ends the loop and stays in the buffer. Then 63 fade steps to black,
// one every 5 ticks at rate 18.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "scenes/objects/object_math.h"

namespace scenes {

inline constexpr char SPRITE_PICTURE_FILE[] = "kvlab.gif";
inline constexpr char SPRITE_FILE[] = "sf01.aim";
inline constexpr uint8_t SPRITE_KEY_COLOUR = 224;

struct SpriteFrame {
  int16_t a1, a2, a3;  // 0 to 359
  bool leave;          // the loop ends before this frame is drawn
  ShapeKind target;
  bool morph;
};

class SpriteCourse {
 public:
  SpriteFrame next();

 private:
  int16_t a1_ = 0, a2_ = 0, a3_ = 0;
  int16_t t_ = 0;
  int16_t phase_ = 1;
  int16_t morphs_ = 200;
  ShapeKind target_ = SHAPE_CUBE;
};

// The sprite at every point of the rotated cloud in its order, on the
// current target, its top left corner at (x + width / 2, y - 50 + height / 2
// + 20), clipped by gfx_put_image.
void sprite_objects_draw(const PointCloud& cloud, pc::FarPtr sprite);
// Steps 3 to 8 of a frame: the cloud turned and sorted, the picture copied
// into the work bitmap, the sprites drawn over it (unless sprite is null),
// the morph step, and the work bitmap copied to the screen (the target then).
void sprite_objects_frame(PointCloud& cloud, const SpriteFrame& f, const Shape& target,
                          pc::FarPtr picture, pc::FarPtr work, pc::FarPtr sprite);

uint16_t sprite_objects_scene();

}  // namespace scenes
