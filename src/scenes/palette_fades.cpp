/*
 * Changes palettes by copying them out, editing the copy and setting it back whole. Most
 * operations go through change_palette, which reads the current target's palette, applies one
 * edit, charges the cycles and writes the result; palette_fade_passes instead keeps one copy
 * across its passes, and palette_copy_range works between two palettes in memory. component_range
 * turns entries into clipped byte offsets for the edits and for the cycle charge, so both cover
 * the same bytes. Reads and writes of the target share the single block from palette_workspace.
 */
#include "scenes/palette_fades.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "demo/timer_service.h"
#include "gfx/graphics_state.h"
#include "gfx/palette.h"
#include "pc/machine.h"

namespace scenes {

// The sum is formed in 32 bits so that first + count cannot wrap. Entries (250, 10) give bytes 750
// to 768, that is 6 entries; a first of 256 or more gives an empty range at 768. Both ends are
// multiples of 3, so a range holds whole entries.
ComponentRange component_range(uint16_t first, uint16_t count) {
  const uint32_t begin = std::min<uint32_t>(3u * first, PALETTE_BYTES);
  const uint32_t end = std::min<uint32_t>(3u * (uint32_t(first) + count), PALETTE_BYTES);
  return {begin, end};
}

uint16_t fade_components(PaletteBytes& work, std::span<const uint8_t, PALETTE_BYTES> target,
                         uint16_t mode, uint16_t first, uint16_t count) {
  if (mode != FADE_IN && mode != FADE_OUT) return 0;
  const ComponentRange r = component_range(first, count);
  uint16_t moved = 0;
  for (uint32_t i = r.begin; i < r.end; ++i) {
    const int8_t c = int8_t(work[i]);
    // FADE_IN only raises and FADE_OUT only lowers, so a component already above its target stays
    // there during a fade in. Bytes of 128 and more count as negative, and a fade out leaves them
    // alone. The target is not looked at for FADE_OUT.
    if (mode == FADE_IN ? c < int8_t(target[i]) : c > 0) {
      work[i] = uint8_t(mode == FADE_IN ? c + 1 : c - 1);
      ++moved;
    }
  }
  return moved;
}

void rotate_entries_down(PaletteBytes& work, uint16_t first, uint16_t count) {
  const ComponentRange r = component_range(first, count);
  // Without this an empty range would make n - 3 wrap to a huge length. A single entry passes and
  // is copied back onto itself.
  if (r.end - r.begin < 3) return;
  // The first entry aside, the rest one entry down, the first at the end: a
  // general rotation would follow its cycles a byte at a time.
  uint8_t* range = work.data() + r.begin;
  const uint32_t n = r.end - r.begin;
  const std::array<uint8_t, 3> entry{range[0], range[1], range[2]};
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(range, range + 3, n - 3);
  std::memcpy(range + n - 3, entry.data(), 3);
}

void shift_entries(PaletteBytes& work, uint16_t mode, uint16_t first, uint16_t count) {
  if (mode != SHIFT_UP && mode != SHIFT_DOWN) return;
  const ComponentRange r = component_range(first, count);
  for (uint32_t i = r.begin; i + 3 <= r.end; i += 3) {
    uint8_t* e = work.data() + i;
    // All three components must have room before one moves: going up, (62, 10, 10) becomes (63,
    // 11, 11), while (63, 10, 10) stays.
    if (mode == SHIFT_UP && e[0] < 63 && e[1] < 63 && e[2] < 63) {
      for (int c = 0; c < 3; ++c) ++e[c];
    } else if (mode == SHIFT_DOWN && e[0] > 0 && e[1] > 0 && e[2] > 0) {
      for (int c = 0; c < 3; ++c) --e[c];
    }
  }
}

namespace {
// Compare, step and store one component byte.
constexpr uint64_t FADE_COMPONENT_CYCLES = 6;
// rep movsb over the rotated entries.
constexpr uint64_t ROTATE_BYTE_CYCLES = 3;
// Load, test and store a whole entry.
constexpr uint64_t ENTRY_FILTER_CYCLES = 10;

// The working copy: in the original a local array; here a fixed place in the
// program's data, since the graphics interface is handed its far address.
struct FadeWorkspace {
  // Null until palette_workspace is first called.
  pc::FarPtr copy;
};
}  // namespace

// Reserves the block on the first call and returns the same address from then on. Its contents
// hold only until the next palette_read or palette_write, so callers keep their own PaletteBytes.
pc::FarPtr palette_workspace() {
  pc::Machine& m = pc::machine();
  FadeWorkspace& w = m.program_state<FadeWorkspace>();
  if (w.copy.is_null()) w.copy = m.static_data(PALETTE_BYTES);
  return w.copy;
}

PaletteBytes palette_read() {
  const pc::FarPtr copy = palette_workspace();
  gfx::gfx_get_palette(copy);
  PaletteBytes p{};
  pc::machine().mem.load(copy, p);
  return p;
}

void palette_write(const PaletteBytes& palette) {
  const pc::FarPtr copy = palette_workspace();
  pc::machine().mem.store(copy, palette);
  gfx::gfx_set_palette(copy);
}

namespace {
// Reads all 768 bytes whatever range the caller works on, so p must point to a full palette.
PaletteBytes palette_at(pc::FarPtr p) {
  PaletteBytes bytes{};
  pc::machine().mem.load(p, bytes);
  return bytes;
}

uint64_t range_bytes(uint16_t first, uint16_t count) {
  const ComponentRange r = component_range(first, count);
  return r.end - r.begin;
}

// Reads the palette, applies `change` to the copy and sets it back.
template <class Change>
void change_palette(uint16_t first, uint16_t count, uint64_t cycles_per_byte, Change change) {
  PaletteBytes work = palette_read();
  change(work);
  // The charge follows the clipped range, although the whole palette is set back.
  pc::machine().cpu.spend_cycles(cycles_per_byte * range_bytes(first, count));
  palette_write(work);
}

// The filter receives a pointer to the first of an entry's three bytes and may change all three.
// The per-byte charge is a whole-number division, 10 / 3 = 3, so an entry costs 9 cycles.
void filter_entries(uint16_t first, uint16_t count, void (*filter)(uint8_t* entry)) {
  change_palette(first, count, ENTRY_FILTER_CYCLES / 3, [&](PaletteBytes& work) {
    const ComponentRange r = component_range(first, count);
    for (uint32_t i = r.begin; i + 3 <= r.end; i += 3) filter(work.data() + i);
  });
}
}  // namespace

void palette_set_black() {
  pc::Machine& m = pc::machine();
  // As many bytes as the mode's palette has; the rest of the copy stays black too.
  const uint32_t n = std::min<uint32_t>(gfx::graphics_state().mode_palette_bytes, PALETTE_BYTES);
  m.cpu.spend_cycles(n / 2);  // rep stosw
  // n affects only the charge, for example 384 cycles for 768 bytes; the palette written is all
  // zero in any case.
  palette_write(PaletteBytes{});
}

// Makes one step without waiting, so the caller repeats and paces it. The target is read for
// FADE_IN only. An unknown mode returns before the palette is read or set.
void palette_fade_step(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count) {
  if (mode != FADE_IN && mode != FADE_OUT) return;
  const PaletteBytes goal = mode == FADE_IN ? palette_at(target) : PaletteBytes{};
  change_palette(first, count, FADE_COMPONENT_CYCLES,
                 [&](PaletteBytes& work) { fade_components(work, goal, mode, first, count); });
}

void palette_fade_passes(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                         uint16_t step_ms, FadeStep step, uint64_t cycles_per_component) {
  if (mode != FADE_IN && mode != FADE_OUT) return;
  const PaletteBytes goal = mode == FADE_IN ? palette_at(target) : PaletteBytes{};
  // Read once, before the loop: the passes build on this copy, so a palette change made elsewhere
  // during the fade is overwritten by the next pass.
  PaletteBytes work = palette_read();
  // The pass that finds nothing left to move is the one that shows the goal.
  for (bool moving = range_bytes(first, count) != 0; moving;) {
    palette_write(work);
    // Writing comes before stepping, so a component going from 0 to 2 shows 0, 1 and 2 in three
    // passes, and the third finds nothing to move. A step function must therefore return 0 at some
    // point, or the loop does not end.
    moving = step(work, goal, mode, first, count) != 0;
    pc::machine().cpu.spend_cycles(cycles_per_component * range_bytes(first, count));
    demo::wait_ticks(step_ms, 1000);
  }
}

void palette_fade(pc::FarPtr target, uint16_t mode, uint16_t first, uint16_t count,
                  uint16_t step_ms) {
  palette_fade_passes(target, mode, first, count, step_ms, fade_components, FADE_COMPONENT_CYCLES);
}

void palette_rotate(uint16_t first, uint16_t count, uint16_t direction) {
  change_palette(first, count, ROTATE_BYTE_CYCLES, [&](PaletteBytes& work) {
    // With another direction the same palette is set back and the cycles are still charged.
    if (direction == ROTATE_DOWN) rotate_entries_down(work, first, count);
  });
}

void palette_copy_range(pc::FarPtr dst, pc::FarPtr src, uint16_t dst_first, uint16_t src_first,
                        uint16_t count) {
  const ComponentRange from = component_range(src_first, count);
  const ComponentRange to = component_range(dst_first, count);
  // The shorter of the two clipped ranges decides: 10 entries from 0 to 250 copy 18 bytes, the 6
  // entries that fit.
  const uint32_t n = std::min(from.end - from.begin, to.end - to.begin);
  // src is copied out whole before dst is written, so the two may overlap.
  PaletteBytes bytes = palette_at(src);
  pc::machine().mem.store(dst.plus(to.begin),
                          std::span<const uint8_t>(bytes).subspan(from.begin, n));
  pc::machine().cpu.spend_cycles(ROTATE_BYTE_CYCLES * n);
}

void palette_shift_step(uint16_t mode, uint16_t first, uint16_t count) {
  if (mode != SHIFT_UP && mode != SHIFT_DOWN) return;
  change_palette(first, count, ENTRY_FILTER_CYCLES / 3,
                 [&](PaletteBytes& work) { shift_entries(work, mode, first, count); });
}

// Green and blue are lost: (40, 10, 5) becomes (40, 40, 40).
void palette_grey_from_red(uint16_t first, uint16_t count) {
  filter_entries(first, count, [](uint8_t* e) { e[1] = e[2] = e[0]; });
}

// The entry (40, 10, 5) becomes (40, 0, 0), and a second call changes nothing more.
void palette_keep_red(uint16_t first, uint16_t count) {
  filter_entries(first, count, [](uint8_t* e) { e[1] = e[2] = 0; });
}

void palette_keep_green(uint16_t first, uint16_t count) {
  filter_entries(first, count, [](uint8_t* e) { e[0] = e[2] = 0; });
}

void palette_keep_blue(uint16_t first, uint16_t count) {
  filter_entries(first, count, [](uint8_t* e) { e[0] = e[1] = 0; });
}

}  // namespace scenes
