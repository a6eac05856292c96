// The screen path shared by the operations that draw or read the current
// target: is the screen the target, and the call of its driver routine,
// which needs started graphics. Both take the graphics state the operation
// found once.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "pc/regs.h"

namespace gfx {

inline bool screen_target(const GraphicsState& g) { return g.target == TARGET_SCREEN; }

// Calls the driver routine and sets GFX_OK, or sets GFX_NOT_ACTIVE (AX 0)
// when graphics is not started.
template <size_t N>
pc::Regs screen_call(GraphicsState& g, uint16_t entry, const std::array<uint16_t, N>& args) {
  if (!g.active) {
    g.last_error = GFX_NOT_ACTIVE;
    return {};
  }
  const pc::Regs r = call_driver(entry, args);
  g.last_error = GFX_OK;
  return r;
}

}  // namespace gfx
