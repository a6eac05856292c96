#include "scenes/lens/lens_motion.h"

namespace scenes {

namespace {
constexpr int16_t Y_KICK_FIRST = 8;
constexpr int16_t Y_KICK_LAST = 14;

// Steps 2 to 7 for one axis: the speed follows the direction, the position
// moves by `scale` times the speed, and the limits turn it round.
void move_axis(LensAxis& a, int16_t scale, int16_t limit, bool growing_kick) {
  if (a.direction == -1) {
    if (a.tick >= 4) ++a.speed, a.tick = 0;
  } else if (a.tick >= 3) {
    --a.speed, a.tick = 0;
  }
  a.position = int16_t(a.position + int16_t(-a.direction * scale * a.speed));
  if (a.speed <= 0) a.direction = -1, a.speed = 0;
  if (a.position < 0) a.position = 0, a.direction = -1;
  if (a.position > limit) {
    a.position = limit, a.direction = 1, --a.speed, a.tick = 0;
    if (a.speed <= 0) a.speed = 0;
  }
  if (a.speed == 0 && a.position == limit) {
    a.direction = 1;
    a.speed = a.kick;
    if (growing_kick && ++a.kick > Y_KICK_LAST) a.kick = Y_KICK_FIRST;
  }
}
}  // namespace

LensPosition lens_motion(LensState& s) {
  ++s.y.tick;
  ++s.x.tick;
  move_axis(s.y, 2, LENS_Y_LIMIT, true);
  move_axis(s.x, 5, LENS_X_LIMIT, false);
  if (s.y.speed + s.x.speed < 4) s.x.speed = int16_t(s.x.speed + 2);
  return {s.x.position, s.y.position};
}

}  // namespace scenes
