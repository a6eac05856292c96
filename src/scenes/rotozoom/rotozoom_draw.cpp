#include "scenes/rotozoom/rotozoom_draw.h"

#include <array>

#include "pc/extended.h"
#include "pc/machine.h"

namespace scenes {

namespace {
// Per pixel: the two 16-bit additions (1 each), the two high bytes into the
// texel index (2), the texel load with its segment prefix (2), the byte
// store (1; the video bus charges the transfer), the counter and the jump
// (1 + 3).
constexpr uint64_t PIXEL_CYCLES = 11;
// Per row: the two row additions, the row's start values and the outer
// counter.
constexpr uint64_t ROW_CYCLES = 10;
// Per frame: four fsin/fcos (about 250 each), their products, four floor
// calls of the library, the 32-bit imul and idiv of each step, and the
// 16-bit products of the start.
constexpr uint64_t STEP_CYCLES = 4 * (250 + 20 + 100 + 13 + 43) + 60;

constexpr uint32_t SCREEN = 0xA0000;
constexpr uint16_t WIDTH = 320;
constexpr uint16_t HEIGHT = 200;
constexpr uint16_t HALF_WIDTH = WIDTH / 2;
constexpr uint16_t HALF_HEIGHT = HEIGHT / 2;

// The constants as the program wrote them: pi to eight places and pi/2 as
// its half (double), 180 and 360 (single), the aspect correction (double).
constexpr double PI = 3.14159265;
constexpr double HALF_PI = 1.570796325;
constexpr float HALF_TURN_DEGREES = 180.0f;
constexpr float STEP_SCALE = 360.0f;
constexpr double ASPECT = 1.2;

int16_t step(pc::Extended value, int16_t zoom, uint16_t side) {
  return int16_t(int32_t(pc::floor(value)) * int32_t(zoom) / int32_t(side));
}
}  // namespace

RotozoomSteps rotozoom_steps(int16_t angle, int16_t zoom, uint16_t tw, uint16_t th) {
  if (tw == 0 || th == 0) return {};
  const pc::Extended theta =
      pc::Extended(angle) * pc::Extended(PI) / pc::Extended(HALF_TURN_DEGREES);
  const pc::Extended across = theta + pc::Extended(HALF_PI);
  const pc::Extended scale = pc::Extended(STEP_SCALE), aspect = pc::Extended(ASPECT);
  // sin(pi/2 as written) x 360 x 1.2 lies just below 432 here; double
  // precision would round the product up to 432.
  return {step(pc::cos(theta) * scale, zoom, tw), step(pc::sin(theta) * scale, zoom, th),
          step(pc::cos(across) * scale * aspect, zoom, tw),
          step(pc::sin(across) * scale * aspect, zoom, th)};
}

void rotozoom_frame(int16_t ou, int16_t ov, RotozoomSteps s, int16_t bend,
                    std::span<const uint8_t> texture) {
  if (texture.size() < ROTOZOOM_TEXTURE_BYTES) return;
  pc::Machine& m = pc::machine();
  m.cpu.spend_cycles(STEP_CYCLES);
  // The screen's centre maps to (ou, ov); products and sums wrap at 16 bits.
  uint16_t u = uint16_t(ou - s.m * HALF_WIDTH - s.u * HALF_HEIGHT);
  uint16_t v = uint16_t(ov - s.r * HALF_WIDTH - s.w * HALF_HEIGHT);
  const uint8_t* texels = texture.data();
  std::array<uint8_t, WIDTH> line;
  uint16_t du = uint16_t(s.m);
  for (uint32_t y = 0; y < HEIGHT; ++y) {
    m.cpu.spend_cycles(ROW_CYCLES + WIDTH * PIXEL_CYCLES);
    // Only the low 16 bits of the sums are read: the texel's row is the high
    // byte of v, its column that of u.
    uint32_t uc = u, vc = v;
    for (uint32_t x = 0; x < WIDTH; ++x) {
      uc += du;
      vc += uint16_t(s.r);
      line[x] = texels[(vc & 0xFF00) | ((uc >> 8) & 0xFF)];
    }
    m.video.write_block(SCREEN + WIDTH * y, line.data(), WIDTH, 1);
    u = uint16_t(u + uint16_t(s.u));
    v = uint16_t(v + uint16_t(s.w));
    du = uint16_t(du + uint16_t(bend));
  }
}

void rotozoom_draw(int16_t ou, int16_t ov, int16_t angle, int16_t zoom,
                   std::span<const uint8_t> texture, uint16_t tw, uint16_t th) {
  rotozoom_frame(ou, ov, rotozoom_steps(angle, zoom, tw, th), 0, texture);
}

}  // namespace scenes
