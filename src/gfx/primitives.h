// Drawing primitives on the current target: pixels, lines, boxes,
// rectangles, clearing, scrolling and ellipses. Coordinates are relative to
// the viewport origin and checked against its size; the screen is drawn by
// the driver, a bitmap by the library's own routines.
#pragma once

#include <cstdint>

namespace gfx {

enum ScrollDirection : uint16_t {
  SCROLL_UP = 512,
  SCROLL_DOWN = 513,
  SCROLL_LEFT = 514,
  SCROLL_RIGHT = 515,
};

void gfx_put_pixel(uint16_t x, uint16_t y, uint16_t colour);
uint16_t gfx_get_pixel(uint16_t x, uint16_t y);
void gfx_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour);
void gfx_fill_box(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour);
void gfx_rectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour);
void gfx_clear();
void gfx_clear_viewport();
void gfx_scroll(uint16_t direction, uint16_t count);
void gfx_scroll_viewport(uint16_t direction, uint16_t count);
void gfx_ellipse(int16_t cx, int16_t cy, uint16_t rx, uint16_t ry, uint16_t colour);
void gfx_filled_ellipse(int16_t cx, int16_t cy, uint16_t rx, uint16_t ry, uint16_t colour);

}  // namespace gfx
