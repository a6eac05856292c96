// Palette fades: the palette operations every scene shares.
//
// Each operation reads the palette of the current drawing target into a
// working copy, changes the copy one unit per component and step, and sets
// the whole copy back (gfx_get_palette / gfx_set_palette). The display palette
// is the only state. Components are compared as signed bytes; ranges are
// (first, count) entries, 16-bit, and are kept inside the 256 entries (a range
// running past entry 255 stops there instead of writing past the copy).
//
// The arithmetic on a copy (fade_components, rotate_entries_down, ...) is
// exposed for the scenes' tests; it touches neither the display nor the target.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/far_ptr.h"

namespace scenes {

inline constexpr uint16_t FADE_OUT = 0;
inline constexpr uint16_t FADE_IN = 1;
inline constexpr uint16_t SHIFT_UP = 512;
inline constexpr uint16_t SHIFT_DOWN = 513;
inline constexpr uint16_t ROTATE_DOWN = 514;

inline constexpr uint32_t PALETTE_BYTES = 768;
using PaletteBytes = std::array<uint8_t, PALETTE_BYTES>;

// The component bytes [begin, end) of entries (first, count), kept inside the palette.
struct ComponentRange {
  uint32_t begin, end;
  uint32_t size() const { return end - begin; }
};
ComponentRange component_range(uint16_t first, uint16_t count);

// One unit toward the goal of `mode` for each component byte of the range;
// the result is the number of components that moved (0: the range is at its
// goal). Modes other than FADE_IN and FADE_OUT change nothing and return 0.
uint16_t fade_components(PaletteBytes& work, std::span<const uint8_t, PALETTE_BYTES> target,
                         uint16_t mode, uint16_t first, uint16_t count);
// Entry i takes entry i + 1 over the range; the first entry goes to the last.
void rotate_entries_down(PaletteBytes& work, uint16_t first, uint16_t count);
// SHIFT_UP / SHIFT_DOWN on whole entries; an entry with a component at its
// limit is left as it is, so no hue shifts.
void shift_entries(PaletteBytes& work, uint16_t mode, uint16_t first, uint16_t count);

// The fades' working copy: 768 bytes of the program's data, where the
// palette goes on its way between a copy and the target (or the BIOS).
pc::FarPtr palette_workspace();
// The current target's palette read into a copy, and a copy set back whole,
// through the working copy.
PaletteBytes palette_read();
void palette_write(const PaletteBytes& palette);

// The operations the scenes call.
void palette_set_black();
void palette_fade_step(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count);
void palette_fade(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                  uint16_t step_ms);

// A complete fade with its own component step (palette_fade's is
// fade_components): each pass sets the palette from the copy, steps the
// copy, charges cycles_per_component for every component of the range and
// waits step_ms ticks at rate 1000; the pass that finds nothing left to
// move shows the goal. Modes other than FADE_IN and FADE_OUT do nothing.
using FadeStep = uint16_t (*)(PaletteBytes& work, std::span<const uint8_t, PALETTE_BYTES> target,
                              uint16_t mode, uint16_t first, uint16_t count);
void palette_fade_passes(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                         uint16_t step_ms, FadeStep step, uint64_t cycles_per_component);
void palette_rotate(uint16_t first, uint16_t count, uint16_t direction);

// The rest of the library, which no scene calls.
void palette_copy_range(pc::FarPtr dst, pc::FarPtr src, uint16_t dst_first, uint16_t src_first,
                        uint16_t count);
void palette_shift_step(uint16_t mode, uint16_t first, uint16_t count);
void palette_grey_from_red(uint16_t first, uint16_t count);
void palette_keep_red(uint16_t first, uint16_t count);
void palette_keep_green(uint16_t first, uint16_t count);
void palette_keep_blue(uint16_t first, uint16_t count);

}  // namespace scenes
