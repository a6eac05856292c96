// The drawing target (the screen or a Bitmap), its viewport, the current
// point, and the operations that only forward to driver entries.
//
// The current target's size and viewport are kept in GraphicsState; a
// bitmap's own viewport waits in its record while it is not the target, the
// screen's in saved_screen_viewport while a bitmap is.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"

namespace gfx {

uint16_t gfx_select_target(uint16_t code, pc::FarPtr bitmap = {});
uint16_t gfx_target();
pc::FarPtr gfx_target_pointer();
uint16_t gfx_target_width();
uint16_t gfx_target_height();
// Bytes from one row of the current bitmap target to the next.
uint16_t gfx_pitch();

void gfx_set_viewport(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void gfx_get_viewport(pc::FarPtr record);  // left, top, width, height

void gfx_set_current_x(int16_t x);
void gfx_set_current_y(int16_t y);
int16_t gfx_current_x();
int16_t gfx_current_y();

uint16_t gfx_passthrough_7();
uint16_t gfx_passthrough_19();
uint16_t gfx_passthrough_23();
uint16_t gfx_passthrough_24();
uint16_t gfx_passthrough_25();
uint16_t gfx_passthrough_26();
uint16_t gfx_passthrough_27();
uint16_t gfx_passthrough_28();
uint16_t gfx_passthrough_29();
uint16_t gfx_passthrough_30();
uint16_t gfx_passthrough_31();

}  // namespace gfx
