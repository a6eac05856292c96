// The rotating picture's frame: a 256 x 256 texture repeated over the whole
// screen, rotated by `angle` degrees and scaled by `zoom`, written straight
// into video memory (A000:0000, 320 x 200, row after row).
//
// The four steps (u and v per column, u and v per row, 8.8 fixed point) come
// from the angle in extended precision, each floored, multiplied by the zoom
// and divided by the texture's side in 32-bit signed arithmetic (truncating)
// and kept to 16 bits. The row steps carry the 1.2 of the mode's tall pixels.
// Walking a row adds the column steps before each pixel, in 16 bits that
// wrap; the pixel is the texel (high byte of u, high byte of v), so the
// texture must be one 64 KB array. A negative zoom negates every step, which
// turns the picture half round about the screen's centre; zoom 0 fills the
// screen with the texel at (high byte of ou, high byte of ov).
#pragma once

#include <cstdint>
#include <span>

namespace scenes {

inline constexpr uint32_t ROTOZOOM_TEXTURE_BYTES = 65536;

struct RotozoomSteps {
  int16_t m;  // column step in u
  int16_t r;  // column step in v
  int16_t u;  // row step in u
  int16_t w;  // row step in v
};

// The only extended-precision computation of the rotating picture. tw and
// th are the texture's width and height (256); 0 gives no steps.
RotozoomSteps rotozoom_steps(int16_t angle, int16_t zoom, uint16_t tw, uint16_t th);

// One frame of the given steps centred on (ou, ov); the column step in u
// grows by `bend` after each row. Cycles are charged a row at a time, as the
// row goes into video memory. A texture shorter than 64 KB draws nothing.
void rotozoom_frame(int16_t ou, int16_t ov, RotozoomSteps steps, int16_t bend,
                    std::span<const uint8_t> texture);

// The plain rotation and zoom.
void rotozoom_draw(int16_t ou, int16_t ov, int16_t angle, int16_t zoom,
                   std::span<const uint8_t> texture, uint16_t tw, uint16_t th);

}  // namespace scenes
