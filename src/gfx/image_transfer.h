// Moving rectangles and rows between the current target and ImageBlocks in
// memory, in every write mode, and whole bitmaps to and from the screen.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace gfx {

void gfx_get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, pc::FarPtr block);
void gfx_put_image(int16_t x, int16_t y, pc::FarPtr block, uint16_t mode, uint16_t p1, uint16_t p2);
uint32_t gfx_image_size(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void gfx_put_row(uint16_t x, uint16_t y, uint16_t count, pc::FarPtr source, uint16_t mode,
                 uint16_t key);
void gfx_get_row(uint16_t x, uint16_t y, uint16_t count, pc::FarPtr destination);

void gfx_blit_to_screen(pc::FarPtr bitmap, uint16_t bx, uint16_t by, uint16_t width,
                        uint16_t height, uint16_t sx, uint16_t sy, uint16_t mode);
// The reverse of gfx_blit_to_screen: the screen rectangle at (sx, sy) into
// the bitmap at (bx, by).
void gfx_screen_transfer(pc::FarPtr bitmap, uint16_t bx, uint16_t by, uint16_t width,
                         uint16_t height, uint16_t sx, uint16_t sy, uint16_t mode);

}  // namespace gfx
