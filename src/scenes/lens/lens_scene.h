// The bouncing lens: "pmbeer.gif" fills the screen and a lens of 140 x 140
// pixels bounces over it for 400 frames. Each frame copies the clean picture
// into the work bitmap, saves the square under the lens from the clean
// picture, draws the lens through "lendat01.dat" and shows the work bitmap.
// No fades: the next scene takes the picture out.
//
// The table is checked when it is read: one entry of 19600 or more (a pixel
// outside the saved square) and the scene refuses the file as unreadable.
#pragma once

#include <cstdint>

#include "scenes/lens/lens_motion.h"

namespace scenes {

inline constexpr char LENS_PICTURE_FILE[] = "pmbeer.gif";
inline constexpr uint32_t LENS_FRAMES = 400;

// The motion's state of this run of the program, at its start values until
// the scene first runs.
LensState& lens_state();

uint16_t lens_scene();

}  // namespace scenes
