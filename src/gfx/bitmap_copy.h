// Copying a rectangle from one Bitmap into another, optionally leaving out
// the pixels of a key colour; independent of the target and of graphics
// being started.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace gfx {

void bitmap_copy(pc::FarPtr destination, pc::FarPtr source, uint16_t dx, uint16_t dy, uint16_t w,
                 uint16_t h, uint16_t sx, uint16_t sy, uint16_t mode, uint16_t key);

}  // namespace gfx
