#include "scenes/face/fire_seed.h"

#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"

namespace scenes {

namespace {
// One random number in use: the runtime's rand (a 32-bit multiply and add
// done in 16-bit halves, about 40 cycles), then imul r32 (up to 42) and
// idiv r32 (43) on a 486.
constexpr uint64_t RANDOM_NUMBER_CYCLES = 125;
// The column loop: compare, branch, the two pixel calls' argument pushes.
constexpr uint64_t SEED_COLUMN_CYCLES = 12;
}  // namespace

uint8_t next_fire_seed(uint8_t seed) {
  pc::Machine& m = pc::machine();
  const int32_t r = int32_t(pc::c_runtime::rand()) * 10 / 32768;
  m.cpu.spend_cycles(RANDOM_NUMBER_CYCLES);
  if (r >= 5) return seed;
  m.cpu.spend_cycles(RANDOM_NUMBER_CYCLES);
  return uint8_t(int32_t(pc::c_runtime::rand()) * 2 / 32768 * 128);
}

void fire_seed() {
  pc::Machine& m = pc::machine();
  uint8_t seed = 0;
  const uint16_t width = gfx::gfx_target_width();
  for (uint16_t x = 0; x < width; ++x) {
    seed = next_fire_seed(seed);
    gfx::gfx_put_pixel(x, FIRE_SEED_ROW, seed);
    gfx::gfx_put_pixel(x, FIRE_SEED_ROW + 1, seed);
    m.cpu.spend_cycles(SEED_COLUMN_CYCLES);
  }
}

}  // namespace scenes
