// Palette, attribute-table and background-colour access on the current
// target: the display's through the driver, a bitmap's own palette in its
// record. A Palette is 768 bytes: 256 entries of red, green, blue, 0 to 63.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace gfx {

void gfx_set_palette(pc::FarPtr palette);
void gfx_get_palette(pc::FarPtr buffer);
void gfx_restore_palette();
void gfx_set_attributes(pc::FarPtr table);
void gfx_get_attributes(pc::FarPtr buffer);
void gfx_restore_attributes();
void gfx_set_background(uint16_t colour);
uint16_t gfx_get_background();

}  // namespace gfx
