/*
 * Works out the steps for the angle and zoom, then draws one frame with them and the fixed bend.
 */
#include "scenes/rotozoom/rotozoom_draw_bent.h"

#include "scenes/rotozoom/rotozoom_draw.h"

namespace scenes {

void rotozoom_draw_bent(int16_t ou, int16_t ov, int16_t angle, int16_t zoom,
                        std::span<const uint8_t> texture, uint16_t tw, uint16_t th) {
  rotozoom_frame(ou, ov, rotozoom_steps(angle, zoom, tw, th), ROTOZOOM_BEND, texture);
}

}  // namespace scenes
