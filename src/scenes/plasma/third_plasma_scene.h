// The third plasma: a still cloud picture brought to life by rotating
// palette entries 1 to 255 at a fixed interval of loop passes.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr uint16_t THIRD_PLASMA_INTERVAL = 20;

// The loop's counters and what one pass does with them.
struct ThirdPlasmaCounters {
  int16_t s = 0;   // fade steps taken
  uint16_t k = 0;  // passes since the last interval
  uint32_t f = 0;  // passes
};

struct ThirdPlasmaPass {
  bool fade_in;
  bool fade_out;
  bool rotate;
  bool more;  // false after the last pass (a key is tested besides)
};

ThirdPlasmaPass third_plasma_pass(ThirdPlasmaCounters& c, uint32_t speed_factor);

uint16_t third_plasma_scene();

}  // namespace scenes
