// The rotating picture with the bend of its later passes: the column step
// in u of row y is the plain one plus 2 x y, so the picture leans more and
// more from the top of the screen to the bottom.
#pragma once

#include <cstdint>
#include <span>

namespace scenes {

inline constexpr int16_t ROTOZOOM_BEND = 2;  // added to the column step in u after each row

void rotozoom_draw_bent(int16_t ou, int16_t ov, int16_t angle, int16_t zoom,
                        std::span<const uint8_t> texture, uint16_t tw, uint16_t th);

}  // namespace scenes
