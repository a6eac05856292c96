/*
 * Reads and writes the palette, attribute table and background colour. Palette calls choose by
 * target: a bitmap's palette is copied to or from its record in memory, while the screen's goes
 * through the driver and needs active graphics. The restore calls feed the saved fields of the
 * graphics state back through the ordinary set calls.
 */
#include "gfx/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/screen_path.h"
#include "pc/machine.h"

namespace gfx {
namespace {

// The screen path's precondition; sets GFX_NOT_ACTIVE when it fails.
bool require_active() {
  GraphicsState& g = graphics_state();
  if (!g.active) g.last_error = GFX_NOT_ACTIVE;
  return g.active;
}

// The driver takes a far pointer as two words, offset first.
void call_with(uint16_t entry, pc::FarPtr p) {
  call_driver(entry, std::array<uint16_t, 2>{p.off, p.seg});
  graphics_state().last_error = GFX_OK;
}

// Gives a state field a machine address, so that it can be passed on like a caller's own buffer.
pc::FarPtr saved(size_t field) { return graphics_state_pointer().plus(uint32_t(field)); }

pc::FarPtr target_palette() {
  return graphics_state().target_pointer.plus(uint32_t(offsetof(Bitmap, palette)));
}

void copy_palette(pc::FarPtr to, pc::FarPtr from) {
  auto dst = pc::machine().mem.span(to, PALETTE_BYTES);
  auto src = pc::machine().mem.span(from, PALETTE_BYTES);
  // Both views must be available before anything is moved, so a palette is never half copied.
  if (!dst.empty() && !src.empty()) pc::string_move(dst.data(), src.data(), PALETTE_BYTES);
  graphics_state().last_error = GFX_OK;
}

// The attribute operations act on the screen only.
void attributes(uint16_t entry, pc::FarPtr table) {
  // For a bitmap target this succeeds without doing anything, and the active check is not reached.
  if (!screen_target(graphics_state())) graphics_state().last_error = GFX_OK;
  else if (require_active()) call_with(entry, table);
}

}  // namespace

void gfx_set_palette(pc::FarPtr palette) {
  if (!screen_target(graphics_state())) copy_palette(target_palette(), palette);
  else if (require_active()) call_with(DRV_SET_PALETTE, palette);
}

void gfx_get_palette(pc::FarPtr buffer) {
  if (!screen_target(graphics_state())) copy_palette(buffer, target_palette());
  else if (require_active()) call_with(DRV_GET_PALETTE, buffer);
}

// Follows the current target: with a bitmap selected, the saved palette goes into that bitmap's
// record.
void gfx_restore_palette() { gfx_set_palette(saved(offsetof(GraphicsState, saved_palette))); }

void gfx_set_attributes(pc::FarPtr table) { attributes(DRV_SET_ATTRIBUTES, table); }
void gfx_get_attributes(pc::FarPtr buffer) { attributes(DRV_GET_ATTRIBUTES, buffer); }
void gfx_restore_attributes() {
  gfx_set_attributes(saved(offsetof(GraphicsState, saved_attributes)));
}

// The target is not consulted here, so the driver is called even while a bitmap is selected.
void gfx_set_background(uint16_t colour) {
  if (!require_active()) return;
  call_driver(DRV_SET_BACKGROUND, std::array<uint16_t, 1>{colour});
  graphics_state().last_error = GFX_OK;
}

uint16_t gfx_get_background() {
  // The driver may return 0 as well; last_error tells the two apart.
  if (!require_active()) return 0;
  const uint16_t colour = call_driver(DRV_GET_BACKGROUND).ax;
  graphics_state().last_error = GFX_OK;
  return colour;
}

}  // namespace gfx
