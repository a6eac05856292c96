// One step of the text screen's fade to black, through the video BIOS, before
// the graphics interface is started.
//
// Copies the BIOS's CRT controller port (0040:0063) into crtc_port, reads all
// 256 DAC entries (int 10h AX=1017h), lowers every component of the range
// that is above 0 by one, writes all 256 back (AX=1012h), and reports done
// (1) when the components that were already 0 number at least 3 x count.
// The range is kept inside the 256 entries.
#pragma once

#include <cstdint>

#include "scenes/palette_fades.h"

namespace scenes {

// The arithmetic of one step on a copy: lowers the range by one unit and
// returns how many of its components were at 0 before the step.
uint16_t lower_components(PaletteBytes& work, uint16_t first, uint16_t count);

uint16_t bios_palette_fade_step(uint16_t first, uint16_t count);

}  // namespace scenes
