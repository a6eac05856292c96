// The face scene's own complete fade: palette_fade with two differences.
// Components are compared unsigned, and FADE_IN raises a component only
// while it is below both its target and 63, so a target above 63 (possible
// in a bitmap's palette) stops at 63 instead of running on.
//
// Each pass sets the palette from the working copy, moves every component of
// the range one unit toward its goal, and waits step_ms ticks at rate 1000;
// the pass that finds nothing left to move shows the goal. Any mode other
// than FADE_OUT and FADE_IN does nothing.
#pragma once

#include <cstdint>
#include <span>

#include "pc/far_ptr.h"
#include "scenes/palette_fades.h"

namespace scenes {

inline constexpr uint8_t FACE_FADE_CEILING = 63;

// One unit toward the goal for each component of the range; the result is
// the number of components that moved.
uint16_t face_fade_components(PaletteBytes& work, std::span<const uint8_t, PALETTE_BYTES> target,
                              uint16_t mode, uint16_t first, uint16_t count);

void face_palette_fade(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                       uint16_t step_ms);

}  // namespace scenes
