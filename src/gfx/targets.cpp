/*
 * Keeps track of where drawing goes: the selected target, its size, its viewport and the current
 * position, all in the shared graphics state. Selecting a target stores the outgoing viewport and
 * loads the incoming one, so the screen and each bitmap keep their own. The drawing routines then
 * rely on the fields set here. The remaining calls hand a fixed driver entry on through a common
 * precondition check.
 */
#include "gfx/targets.h"

#include <utility>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "pc/machine.h"

namespace gfx {
namespace {

// Held with the program's state rather than in GraphicsState. It is written only when a bitmap is
// selected, so it keeps the last bitmap's value after a return to the screen.
struct TargetState {
  uint16_t pitch = 0;
};

void save_viewport_to(Bitmap& b, const GraphicsState& g) {
  b.viewport_left = g.viewport_left;
  b.viewport_top = g.viewport_top;
  b.viewport_width = g.viewport_width;
  b.viewport_height = g.viewport_height;
}

// The order is top, left, width, height, and gfx_select_target must read the slots back in the
// same order.
void save_screen_viewport(GraphicsState& g) {
  g.saved_screen_viewport[0] = g.viewport_top;
  g.saved_screen_viewport[1] = g.viewport_left;
  g.saved_screen_viewport[2] = g.viewport_width;
  g.saved_screen_viewport[3] = g.viewport_height;
}

// Precondition of the forwarding operations.
enum class Needs { LOADED, ACTIVE, ACTIVE_ON_SCREEN };

uint16_t forward(uint16_t entry, Needs needs) {
  GraphicsState& g = graphics_state();
  // Tested before the driver's state, so with a bitmap selected the call succeeds with 0 even when
  // graphics is not active.
  if (needs == Needs::ACTIVE_ON_SCREEN && g.target != TARGET_SCREEN) {
    g.last_error = GFX_OK;
    return 0;
  }
  // A driver that was never loaded (or is stopped) has no routine to forward to.
  if (needs == Needs::LOADED ? !driver_loaded() : !g.active) {
    g.last_error = GFX_NOT_ACTIVE;
    return 0;
  }
  const uint16_t result = call_driver(entry).ax;
  g.last_error = GFX_OK;
  return result;
}

}  // namespace

uint16_t gfx_select_target(uint16_t code, pc::FarPtr bitmap) {
  GraphicsState& g = graphics_state();
  // Selecting the screen again changes nothing. Selecting the same bitmap again goes through the
  // full path, which saves its viewport and loads it back.
  if (code == g.target && code == TARGET_SCREEN) {
    g.last_error = GFX_OK;
    return code;
  }
  // The outgoing viewport must be stored first, because the code below overwrites the same fields.
  if (g.target == TARGET_SCREEN) save_screen_viewport(g);
  else if (Bitmap* current = bitmap_at(g.target_pointer)) save_viewport_to(*current, g);

  if (code == TARGET_SCREEN) {
    g.target_width = g.mode_width;
    g.target_height = g.mode_height;
    g.viewport_top = g.saved_screen_viewport[0];
    g.viewport_left = g.saved_screen_viewport[1];
    g.viewport_width = g.saved_screen_viewport[2];
    g.viewport_height = g.saved_screen_viewport[3];
    g.target_pointer = SCREEN_POINTER;
    g.target = TARGET_SCREEN;
  } else if (Bitmap* b = bitmap_at(bitmap)) {
    // Rows are packed without padding, so the pitch in bytes equals the width in pixels.
    pc::machine().program_state<TargetState>().pitch = b->width;
    g.target_pointer = bitmap;
    g.target_width = b->width;
    g.target_height = b->height;
    g.viewport_left = b->viewport_left;
    g.viewport_top = b->viewport_top;
    g.viewport_width = b->viewport_width;
    g.viewport_height = b->viewport_height;
    bitmap_first_pixel(bitmap);  // drawing starts with the first pixel in reach
    g.target = code;
  }
  g.last_error = GFX_OK;
  return code;
}

uint16_t gfx_target() { return graphics_state().target; }
pc::FarPtr gfx_target_pointer() { return graphics_state().target_pointer; }
uint16_t gfx_target_width() { return graphics_state().target_width; }
uint16_t gfx_target_height() { return graphics_state().target_height; }
// Meaningful while a bitmap is the target; before the first bitmap is selected it is 0.
uint16_t gfx_pitch() { return pc::machine().program_state<TargetState>().pitch; }

void gfx_set_viewport(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  GraphicsState& g = graphics_state();
  if (!g.active) {
    g.last_error = GFX_NOT_ACTIVE;
    return;
  }
  // The corners are in target coordinates, not relative to the old viewport, and both must lie on
  // the target.
  if (x1 >= g.target_width || x2 >= g.target_width || y1 >= g.target_height ||
      y2 >= g.target_height) {
    g.last_error = GFX_OUT_OF_RANGE;
    return;
  }
  if (int16_t(x2) < int16_t(x1)) std::swap(x1, x2);
  if (int16_t(y2) < int16_t(y1)) std::swap(y1, y2);
  g.viewport_left = x1;
  g.viewport_top = y1;
  // The second corner is exclusive: x1 = 10 and x2 = 50 give a width of 40, and column 50 is
  // outside.
  g.viewport_width = uint16_t(x2 - x1);
  g.viewport_height = uint16_t(y2 - y1);
  g.last_error = GFX_OK;
}

void gfx_get_viewport(pc::FarPtr record) {
  GraphicsState& g = graphics_state();
  pc::Memory& mem = pc::machine().mem;
  // The record is four words: left, top, width, height. This is not the order of
  // saved_screen_viewport.
  mem.write16(record, g.viewport_left);
  mem.write16(record.plus(2), g.viewport_top);
  mem.write16(record.plus(4), g.viewport_width);
  mem.write16(record.plus(6), g.viewport_height);
  g.last_error = GFX_OK;
}

void gfx_set_current_x(int16_t x) {
  GraphicsState& g = graphics_state();
  // The comparison is signed and has no lower bound, so negative positions are accepted. Success
  // leaves last_error unchanged.
  if (x < int16_t(g.target_width)) g.current_x = x;
  else g.last_error = GFX_OUT_OF_RANGE;
}

void gfx_set_current_y(int16_t y) {
  GraphicsState& g = graphics_state();
  if (y < int16_t(g.target_height)) g.current_y = y;
  else g.last_error = GFX_OUT_OF_RANGE;
}

int16_t gfx_current_x() { return graphics_state().current_x; }
int16_t gfx_current_y() { return graphics_state().current_y; }

// The number is the driver entry itself. This one needs just a loaded driver, while the others
// need active graphics, and 26 to 30 do nothing unless the screen is the target.
uint16_t gfx_passthrough_7() { return forward(7, Needs::LOADED); }
uint16_t gfx_passthrough_19() { return forward(19, Needs::ACTIVE); }
uint16_t gfx_passthrough_23() { return forward(23, Needs::ACTIVE); }
uint16_t gfx_passthrough_24() { return forward(24, Needs::ACTIVE); }
uint16_t gfx_passthrough_25() { return forward(25, Needs::ACTIVE); }
uint16_t gfx_passthrough_26() { return forward(26, Needs::ACTIVE_ON_SCREEN); }
uint16_t gfx_passthrough_27() { return forward(27, Needs::ACTIVE_ON_SCREEN); }
uint16_t gfx_passthrough_28() { return forward(28, Needs::ACTIVE_ON_SCREEN); }
uint16_t gfx_passthrough_29() { return forward(29, Needs::ACTIVE_ON_SCREEN); }
uint16_t gfx_passthrough_30() { return forward(30, Needs::ACTIVE_ON_SCREEN); }
uint16_t gfx_passthrough_31() { return forward(31, Needs::ACTIVE); }

}  // namespace gfx
