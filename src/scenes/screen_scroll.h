// The whole screen moved away one row a step, as the face scene and the
// credits end a picture: for the screen's height, one scroll by one row, a
// fade step (FADE_OUT) every third step, and a wait of 5 ticks at rate 18.
// Going up, the row uncovered at the bottom is blanked in colour 0; going
// down, the uncovered top row keeps what the scroll left there.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace scenes {

void scroll_screen_away(uint16_t direction, pc::FarPtr palette);

}  // namespace scenes
