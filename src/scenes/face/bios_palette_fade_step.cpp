/*
 * One fade step is a round trip: the BIOS copies the DAC into a workspace in emulated memory, the
 * range is lowered on a host copy, and the whole table goes back the same way.
 */
#include "scenes/face/bios_palette_fade_step.h"

#include "gfx/graphics_state.h"
#include "pc/bios.h"
#include "pc/machine.h"

namespace scenes {

namespace {
// Load, compare with 0, decrement or count, store: one component byte.
constexpr uint64_t LOWER_COMPONENT_CYCLES = 6;

constexpr uint16_t READ_DAC_BLOCK = 0x1017;
constexpr uint16_t SET_DAC_BLOCK = 0x1012;

void dac_block(uint16_t function, pc::FarPtr table) {
  pc::Regs r;
  r.ax = function;
  r.bx = 0;
  r.cx = 256;
  r.es = table.seg;
  r.dx = table.off;
  pc::machine().cpu.interrupt(0x10, r);
}
}  // namespace

uint16_t lower_components(PaletteBytes& work, uint16_t first, uint16_t count) {
  const ComponentRange r = component_range(first, count);
  uint16_t at_zero = 0;
  for (uint32_t i = r.begin; i < r.end; ++i) {
    // A component at 0 is only counted, as decrementing the byte would wrap it to 255.
    if (work[i] > 0) --work[i];
    else ++at_zero;
  }
  return at_zero;
}

uint16_t bios_palette_fade_step(uint16_t first, uint16_t count) {
  pc::Machine& m = pc::machine();
  gfx::graphics_state().crtc_port = m.mem.read16(pc::BDA_CRTC_PORT);
  const pc::FarPtr table = palette_workspace();  // the BIOS fills and reads it back
  dac_block(READ_DAC_BLOCK, table);
  PaletteBytes work{};
  m.mem.load(table, work);
  const uint16_t at_zero = lower_components(work, first, count);
  m.cpu.spend_cycles(LOWER_COMPONENT_CYCLES * component_range(first, count).size());
  m.mem.store(table, work);
  dac_block(SET_DAC_BLOCK, table);
  // With count 256, done means 768 zeros; the step that lowers the last 1 still returns 0.
  return at_zero >= 3u * count ? 1 : 0;
}

}  // namespace scenes
