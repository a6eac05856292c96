#include "scenes/face/fire_phase.h"

#include <algorithm>

#include "gfx/bitmap.h"
#include "gfx/graphics_state.h"
#include "gfx/image_transfer.h"
#include "gfx/loop_costs.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/face/fire_filter.h"
#include "scenes/face/fire_seed.h"
#include "scenes/scene_frame.h"
#include "scenes/scene_resources.h"

namespace scenes {

namespace {
constexpr uint32_t FIRE_CLEARED_BYTES = 16000;  // bitmap rows 0 to 49
constexpr uint32_t FIRE_FILTER_START = 14400;   // bitmap row 45
constexpr uint32_t FIRE_COPY_BYTES = 32000;     // bitmap rows 0 to 99
constexpr uint32_t FIRE_SCREEN = 0xA7D00;       // A000:7D00, screen row 100

// rep movsw of the fire's half screen: 3 cycles a word on a 486, besides
// the bus writes the video bus charges.
constexpr uint64_t FIRE_COPY_WORD_CYCLES = 3;
// A strip's turn in the frame loop: the call, its clipping test, the step.
constexpr uint64_t STRIP_STEP_CYCLES = 20;

// One frame: the fire in the bitmap's upper half, the strips over it at x,
// the half copied to the screen's lower half. False without the bitmap.
SCENE_FRAME bool fire_frame(std::span<const pc::FarPtr, FACE_STRIPS> strips, pc::FarPtr frame,
                            std::span<const int16_t, FACE_STRIPS> gap, int16_t x, int16_t width) {
  pc::Machine& m = pc::machine();
  const pc::FarPtr bytes = gfx::bitmap_first_pixel(frame);
  const std::span<uint8_t> half = m.mem.span(bytes, FIRE_COPY_BYTES);
  if (half.empty()) return false;
  std::fill_n(half.begin(), FIRE_CLEARED_BYTES, 0);
  m.cpu.spend_cycles(gfx::stored_bytes_cycles(FIRE_CLEARED_BYTES));
  fire_seed();
  fire_filter(bytes.plus(FIRE_FILTER_START), 320, FIRE_ROWS);
  int16_t at = x;
  for (uint16_t k = 0; k < FACE_STRIPS; ++k) {
    gfx::gfx_put_image(at, STRIP_TOP, strips[k], gfx::WRITE_COPY, 0, 0);
    m.cpu.spend_cycles(STRIP_STEP_CYCLES);
    at = int16_t(at + gap[k]);
    if (at > width) break;
  }
  // The copy runs with interrupts off: the timer waits for its end.
  pc::c_runtime::disable();
  m.video.write_block(FIRE_SCREEN, half.data(), FIRE_COPY_BYTES, 2);
  m.cpu.spend_cycles(FIRE_COPY_WORD_CYCLES * FIRE_COPY_BYTES / 2);
  pc::c_runtime::enable();
  return true;
}

}  // namespace

uint16_t fire_phase(std::span<const pc::FarPtr, FACE_STRIPS> strips, pc::FarPtr frame) {
  gfx::gfx_select_target(gfx::TARGET_BITMAP, frame);
  gfx::gfx_clear();
  std::array<int16_t, FACE_STRIPS> gap;
  for (uint16_t k = 0; k < FACE_STRIPS; ++k)
    gap[k] = int16_t(gfx::image_width(strips[k]) + STRIP_SPACING);
  const int16_t width = int16_t(gfx::gfx_target_width());
  int16_t x = width;
  uint16_t frames = 0;
  do {
    if (!fire_frame(strips, frame, gap, x, width)) return frames;
    x = int16_t(x - STRIP_STEP);
    ++frames;
  } while (!key_waiting() && frames < FIRE_FRAMES);
  return frames;
}

}  // namespace scenes
