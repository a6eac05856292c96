// The face and fire: the first scene. The text screen of the start fades to
// black through the video BIOS; graphics start; a face picture fades in and
// scrolls away upward while its palette fades; a title picture slides down
// into the upper half; then 940 frames of fire burn in the lower half with
// fifteen picture strips passing through it from right to left (a key ends
// them early); the fire burns down on the screen and the whole screen
// scrolls away downward as the palette fades out.
//
// Returns 1 with graphics started and a black palette, or 0 after a failure
// (graphics stopped, one line printed in text mode, everything released).
#pragma once

#include <cstdint>

namespace scenes {

uint16_t face_scene();

}  // namespace scenes
