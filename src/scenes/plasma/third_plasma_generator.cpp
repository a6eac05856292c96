/*
 * Grows a random cloud in a 320 x 200 bitmap by recursive midpoint subdivision and writes it to a
 * file, then a sine palette to a second one. The bitmap itself holds the state of the recursion:
 * an edge pixel of 0 counts as not yet computed, and neighbouring rectangles share their edges
 * through these pixels. The bitmap therefore has to be the selected target, cleared and given its
 * four corners, before the subdivision starts.
 */
#include "scenes/plasma/third_plasma_generator.h"

#include <cmath>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "pc/machine.h"
#include "scenes/plasma/sine_palette.h"
#include "scenes/scene_resources.h"

namespace scenes {

namespace {
// x87: two fild, two fmul (pow), fadd, fsqrt, the random number's scaling,
// fmul, fistp.
constexpr uint64_t DISPLACEMENT_CYCLES = 300;
// The midpoints, the centre's sum and the four calls.
constexpr uint64_t SUBDIVIDE_CYCLES = 60;

constexpr uint32_t PICTURE_BYTES = 64000;
constexpr uint16_t PICTURE_PIECE = 32000;

// Scales a rand() of 0..32767 to 0..255; the product can pass 16 bits, hence the int32_t.
int16_t random_colour() { return int16_t((int32_t(pc::c_runtime::rand()) * 256) / 32768); }
}  // namespace

// Multiplies the segment's length by a random factor, so the noise shrinks with the rectangles:
// with d = 319 and n = 24000 the factor is 0.5 and the result 159.
int16_t plasma_displacement(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  pc::machine().cpu.spend_cycles(DISPLACEMENT_CYCLES);
  const double d =
      std::sqrt(std::pow(double(int16_t(x2 - x1)), 2.0) + std::pow(double(int16_t(y2 - y1)), 2.0));
  const int32_t n = (int32_t(pc::c_runtime::rand()) * 32000) / 32768;
  return int16_t(int(d * ((n / 32000.0 - 0.5) * 2)));  // -d to d
}

uint16_t plasma_edge_point(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x, int16_t y) {
  const uint16_t a = gfx::gfx_get_pixel(uint16_t(x1), uint16_t(y1));
  const uint16_t b = gfx::gfx_get_pixel(uint16_t(x2), uint16_t(y2));
  uint16_t v = uint16_t(((a + b) >> 1) + plasma_displacement(x1, y1, x2, y2));
  // For a = 100 and b = 51 the mean is 75; a displacement of -80 gives -5, which as uint16_t is
  // 65531 and becomes 225.
  if (v > 256) v = 225;  // also every negative sum; 256 itself passes and is refused below
  // A 0 would read as unset, and the rectangle across the edge would compute the point again with
  // a new random number.
  if (v == 0) v = 1;
  gfx::gfx_put_pixel(uint16_t(x), uint16_t(y), v);
  return v;
}

void plasma_subdivide(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const int16_t xm = int16_t((x1 + x2) / 2);
  const int16_t ym = int16_t((y1 + y2) / 2);
  // Ends when both sides are at most 1 long; a rectangle 1 wide and 2 high is still split, as ym
  // is past y1.
  if (xm <= x1 && ym <= y1) return;
  pc::machine().cpu.spend_cycles(SUBDIVIDE_CYCLES);
  // A point already set is kept; one read as 0 (never set, or refused as 256) is computed.
  auto edge = [](int16_t ax, int16_t ay, int16_t bx, int16_t by, int16_t x, int16_t y) -> uint16_t {
    const uint16_t v = gfx::gfx_get_pixel(uint16_t(x), uint16_t(y));
    return v ? v : plasma_edge_point(ax, ay, bx, by, x, y);
  };
  const uint16_t top = edge(x1, y1, x2, y1, xm, y1);
  const uint16_t right = edge(x2, y1, x2, y2, x2, ym);
  const uint16_t bottom = edge(x1, y2, x2, y2, xm, y2);
  const uint16_t left = edge(x1, y1, x1, y2, x1, ym);
  // The centre is the plain mean of the four edge points, with no displacement, and is written
  // without a look at what is there.
  gfx::gfx_put_pixel(uint16_t(xm), uint16_t(ym), uint16_t(top + right + bottom + left) >> 2);
  plasma_subdivide(x1, y1, xm, ym);
  plasma_subdivide(xm, y1, x2, ym);
  plasma_subdivide(xm, ym, x2, y2);
  plasma_subdivide(x1, ym, xm, y2);
}

uint16_t third_plasma_generator() {
  pc::Machine& m = pc::machine();
  storage::Stream* data = generator_create("plasma3.dat");
  if (!data) return 0;
  const pc::FarPtr picture = gfx::shared_bitmap(0);
  if (!gfx::bitmap_alloc(picture, 320, 200, storage::MEM_CONVENTIONAL)) {
    scene_fail_closing(data, MSG_NO_MEMORY);
    return 0;
  }
  gfx::gfx_select_target(gfx::TARGET_BITMAP, picture);
  gfx::gfx_clear();
  pc::c_runtime::srand(uint32_t(pc::c_runtime::time()));
  gfx::gfx_put_pixel(0, 0, random_colour());
  gfx::gfx_put_pixel(319, 199, random_colour());
  gfx::gfx_put_pixel(0, 199, random_colour());
  gfx::gfx_put_pixel(319, 0, random_colour());
  plasma_subdivide(0, 0, 319, 199);

  const bool written = generator_write(data, "plasma3.dat", gfx::bitmap_at(picture)->pixels,
                                       PICTURE_BYTES, PICTURE_PIECE);
  storage::stream_close(data, storage::STREAM_CLOSE_AND_FREE);
  // Moves the target off the bitmap before its memory is freed.
  gfx::gfx_select_target(gfx::TARGET_SCREEN);
  gfx::bitmap_free(picture);
  if (!written) return 0;

  storage::Stream* colours = generator_create("plasma3.col");
  if (!colours) return 0;
  PaletteBytes p = sine_palette();
  p[0] = p[1] = p[2] = 0;  // entry 0 black: it never rotates
  const pc::FarPtr buffer = scene_palette();
  m.mem.store(buffer, p);
  const bool palette_written =
      generator_write(colours, "plasma3.col", storage::conventional_block(buffer, PALETTE_BYTES),
                      PALETTE_BYTES, PALETTE_BYTES);
  storage::stream_close(colours, storage::STREAM_CLOSE_AND_FREE);
  return palette_written;
}

}  // namespace scenes
