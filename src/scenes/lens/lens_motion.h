// The bouncing lens's path: it falls toward the floor (y = 60) and rebounds,
// while it swings between the left edge and the right one (x = 180). Moving
// toward the floor or the right edge a speed grows by 1 every 4 frames,
// moving away it shrinks by 1 every 3; each hit costs one unit, and a lens
// at rest there is kicked off again (vertically with a kick that grows from
// 8 to 14 and starts over, sideways always with 5). All arithmetic is signed
// 16-bit.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr int16_t LENS_X_LIMIT = 180;  // 320 - 140
inline constexpr int16_t LENS_Y_LIMIT = 60;   // 200 - 140

// One axis of the motion: -1 moves toward the limit, 1 away from it.
struct LensAxis {
  int16_t position = 0;
  int16_t tick = 0;  // frames since the speed last changed
  int16_t direction = -1;
  int16_t speed = 3;
  int16_t kick = 0;
};

// The ten variables, at their start values. The scene keeps one for the
// whole run of the program: a second run of the scene goes on from where
// the first left it.
struct LensState {
  LensAxis y{.kick = 8};
  LensAxis x{.kick = 5};
};

struct LensPosition {
  int16_t x, y;
};

// One frame's move; the new top-left corner of the lens square.
LensPosition lens_motion(LensState& s);

}  // namespace scenes
