// The fire phase of the face scene: frames of fire in a bitmap, copied to
// the lower half of the screen, with fifteen picture strips passing through.
//
// Each frame clears bitmap rows 0 to 49, seeds rows 98 and 99, filters rows
// 45 to 99 (from rows 47 to 103), draws the strips from the running x (each
// the width of the one before plus 25 further right, until one starts past
// the right edge) at row 20, and copies rows 0 to 99 to screen rows 100 to
// 199 with interrupts off. The strips move 4 pixels left a frame. Strips
// reaching into rows 45 to 49 feed the next frame's fire. The phase ends
// after 940 frames, or after the frame in which a key is found waiting (it
// is not read).
#pragma once

#include <cstdint>
#include <span>

#include "pc/far_ptr.h"

namespace scenes {

inline constexpr uint16_t FACE_STRIPS = 15;  // "01.aim" to "15.aim"
inline constexpr uint16_t FIRE_FRAMES = 940;
inline constexpr uint16_t FIRE_ROWS = 55;     // rows the filter rewrites
inline constexpr int16_t STRIP_STEP = 4;      // pixels the strips move a frame
inline constexpr int16_t STRIP_SPACING = 25;  // from one strip's right edge to the next
inline constexpr int16_t STRIP_TOP = 20;      // in the bitmap; screen row 120

// Runs the phase on the 320 x 200 bitmap (selected and cleared first) and
// returns the number of frames drawn.
uint16_t fire_phase(std::span<const pc::FarPtr, FACE_STRIPS> strips, pc::FarPtr bitmap);

}  // namespace scenes
