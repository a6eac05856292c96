/*
 * Decides for one pass of a loop whether to fade in, rotate or fade out, and advances the counters
 * behind those choices.
 */
#include "scenes/third_plasma_scene.h"

namespace scenes {

ThirdPlasmaPass third_plasma_pass(ThirdPlasmaCounters& c, uint32_t speed_factor) {
  ThirdPlasmaPass pass{};
  if (c.s < 64 && c.k == THIRD_PLASMA_INTERVAL) {
    pass.fade_in = true;
    ++c.s;
  }
  if (c.f > 34936 * speed_factor) {
    pass.fade_out = true;
    ++c.s;
  }
  // k counts from 0 up to the interval before it restarts, so this branch is taken every
  // THIRD_PLASMA_INTERVAL + 1 passes.
  if (c.k == THIRD_PLASMA_INTERVAL) {
    pass.rotate = c.s > 63;
    c.k = 0;
  } else {
    ++c.k;
  }
  ++c.f;
  pass.more = c.f < 35000 * speed_factor;
  return pass;
}

}  // namespace scenes
