/*
 * Gives the shared pass loop, palette_fade_passes, this scene's rule for moving a range of
 * components and its cost in cycles per component.
 */
#include "scenes/face/face_palette_fade.h"

namespace scenes {

namespace {
// Compare with the goal (and the ceiling), step and store one component byte.
constexpr uint64_t FACE_FADE_COMPONENT_CYCLES = 8;
}  // namespace

uint16_t face_fade_components(PaletteBytes& work, std::span<const uint8_t, PALETTE_BYTES> target,
                              uint16_t mode, uint16_t first, uint16_t count) {
  // An unknown mode reports 0 moved, the same as a finished fade.
  if (mode != FADE_IN && mode != FADE_OUT) return 0;
  const ComponentRange r = component_range(first, count);
  uint16_t moved = 0;
  for (uint32_t i = r.begin; i < r.end; ++i) {
    const uint8_t c = work[i];
    // With a target of 70, 62 rises to 63 and then holds; fading out stops at 0 and ignores
    // target.
    if (mode == FADE_IN ? c < target[i] && c < FACE_FADE_CEILING : c > 0) {
      work[i] = uint8_t(mode == FADE_IN ? c + 1 : c - 1);
      ++moved;
    }
  }
  return moved;
}

void face_palette_fade(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                       uint16_t step_ms) {
  palette_fade_passes(target, mode, first, count, step_ms, face_fade_components,
                      FACE_FADE_COMPONENT_CYCLES);
}

}  // namespace scenes
