// The 8 x 16 text-mode character set, code page 437 order. It is rasterised
// at build time from a free monospaced font (src/tools/fontgen), never taken
// from a vendor's ROM.
#pragma once

#include <cstdint>

namespace pc {

extern const uint8_t TEXT_FONT_8X16[256][16];

}  // namespace pc
