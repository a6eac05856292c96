/*
 * Draws pixels, lines, boxes, ellipses and scrolls on the current target. The public coordinate
 * calls check viewport-relative points first, then add the viewport origin, and from there on work
 * in target coordinates. A screen target is passed to the driver; a bitmap target is drawn through
 * TargetPixels, which turns coordinates into byte offsets. Ellipses are built from the checked
 * pixel and line helpers, so each piece is tested on its own.
 */
#include "gfx/primitives.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/block_cursor.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/loop_costs.h"
#include "gfx/screen_path.h"
#include "gfx/targets.h"
#include "pc/machine.h"

namespace gfx {
namespace {

constexpr uint16_t COLOURS = 256;

// The check of the coordinate primitives: every point inside the viewport
// (unsigned, so negative values are out) and the colour below 256; a refusal
// sets GFX_OUT_OF_RANGE.
bool inside(const GraphicsState& g, uint16_t x, uint16_t y) {
  // The comparison is strict: in a viewport 320 wide, x 319 is inside and 320 is not.
  return x < g.viewport_width && y < g.viewport_height;
}
// Both corners of a line or a box.
bool inside(const GraphicsState& g, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return inside(g, x1, y1) && inside(g, x2, y2);
}
// The default colour lets calls that only read a pixel share this check. On acceptance last_error
// is left alone, because the drawing that follows sets it.
bool accepted(GraphicsState& g, bool points_inside, uint16_t colour = 0) {
  if (points_inside && colour < COLOURS) return true;
  g.last_error = GFX_OUT_OF_RANGE;
  return false;
}

void order(uint16_t& a, uint16_t& b) {
  if (b < a) std::swap(a, b);
}

// The pixel block of the bitmap target, addressed by target coordinates.
class TargetPixels {
 public:
  // The target must be a bitmap, as the pointer is used untested. The pitch is read once here, so
  // an object must not outlive a change of target.
  explicit TargetPixels(const GraphicsState& g)
      : cursor_(bitmap_at(g.target_pointer)->pixels), pitch_(gfx_pitch()) {}
  std::span<uint8_t> run(uint32_t x, uint32_t y, uint32_t n) {
    // Pixels are one byte each, row after row: with a pitch of 320, point (5, 2) is byte 645.
    return cursor_.bytes(y * pitch_ + x, n);
  }
  // Charges no cycles; callers add the cost of their whole operation, whereas fill charges its
  // own.
  void put(uint32_t x, uint32_t y, uint8_t c) {
    if (auto p = run(x, y, 1); !p.empty()) p[0] = c;
  }
  void fill(uint32_t x, uint32_t y, uint32_t n, uint8_t c) {
    if (auto p = run(x, y, n); !p.empty()) std::memset(p.data(), c, n);
    pc::machine().cpu.spend_cycles(stored_bytes_cycles(n));
  }

 private:
  BlockCursor cursor_;
  uint32_t pitch_;
};

void bitmap_line(const GraphicsState& g, int x1, int y1, int x2, int y2, uint8_t c) {
  TargetPixels pixels(g);
  // Drawing from left to right means x never has to step backwards, leaving only y with a sign.
  if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
  if (x1 == x2) {
    // Both ends belong to the line, hence the + 1: y from 3 to 7 is 5 pixels. The ends may come in
    // either order here, since equal x values skip the swap above.
    const int top = std::min(y1, y2), n = std::abs(y2 - y1) + 1;
    for (int i = 0; i < n; ++i) pixels.put(x1, top + i, c);
    pc::machine().cpu.spend_cycles(CYCLES_PER_LINE_STEP * n);
    return;
  }
  if (y1 == y2) {
    pixels.fill(x1, y1, uint32_t(x2 - x1 + 1), c);
    return;
  }
  const int dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 > y1 ? 1 : -1;
  const bool x_major = dy <= dx;
  const int major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // The sign of d decides whether the minor axis steps too. From (0, 0) to (5, 2), d starts at 2 *
  // 2 - 5 = -1 and runs -1, 3, -3, 1, -5, -1, which plots (0, 0), (1, 0), (2, 1), (3, 1), (4, 2),
  // (5, 2).
  int d = 2 * minor - major, x = x1, y = y1;
  for (int i = 0; i <= major; ++i) {
    pixels.put(x, y, c);
    if (x_major) ++x;
    else y += sy;
    if (d >= 0) {
      if (x_major) y += sy;
      else ++x;
      d += 2 * (minor - major);
    } else {
      d += 2 * minor;
    }
  }
  pc::machine().cpu.spend_cycles(CYCLES_PER_LINE_STEP * uint64_t(major + 1));
}

void bitmap_box(const GraphicsState& g, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2,
                uint8_t c) {
  TargetPixels pixels(g);
  // The right and bottom edges are exclusive, unlike the ends of a line: x1 = 2 and x2 = 5 fill
  // columns 2, 3 and 4.
  for (uint32_t y = y1; y < y2; ++y) pixels.fill(x1, y, x2 - x1, c);
}

// Lines through the driver or on the bitmap, origin already added.
void draw_line(GraphicsState& g, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
               uint16_t colour) {
  if (screen_target(g)) {
    screen_call(g, DRV_LINE, std::array<uint16_t, 5>{x1, y1, x2, y2, colour});
    return;
  }
  bitmap_line(g, x1, y1, x2, y2, uint8_t(colour));
  g.last_error = GFX_OK;
}

void draw_box(GraphicsState& g, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
              uint16_t colour) {
  if (screen_target(g)) {
    screen_call(g, DRV_FILL_BOX, std::array<uint16_t, 5>{x1, y1, x2, y2, colour});
    return;
  }
  bitmap_box(g, x1, y1, x2, y2, uint8_t(colour));
  g.last_error = GFX_OK;
}

// Columns l to r and rows t to b (inclusive) of the bitmap target move by n.
// A count not below the extent in that direction moves nothing.
void bitmap_scroll(const GraphicsState& g, uint16_t direction, uint16_t n, int l, int t, int r,
                   int b) {
  // An empty viewport arrives with r below l or b below t and ends here, before the row buffer is
  // sized.
  const int cols = r - l + 1, rows = b - t + 1;
  if (cols <= 0 || rows <= 0) return;
  Bitmap& bitmap = *bitmap_at(g.target_pointer);
  BlockCursor reader(bitmap.pixels), writer(bitmap.pixels);
  const uint32_t pitch = gfx_pitch();
  // Reading a row first keeps both views valid when the block is expanded.
  std::vector<uint8_t> row(static_cast<size_t>(cols));
  // Copies through the buffer, which also makes overlapping source and destination harmless within
  // a row. count must not exceed cols, the size of the buffer.
  auto move = [&](int from_x, int from_y, int to_x, int to_y, int count) {
    auto src = reader.bytes(uint32_t(from_y) * pitch + from_x, uint32_t(count));
    if (src.empty()) return;
    std::memcpy(row.data(), src.data(), size_t(count));
    auto dst = writer.bytes(uint32_t(to_y) * pitch + to_x, uint32_t(count));
    if (!dst.empty()) std::memcpy(dst.data(), row.data(), size_t(count));
    pc::machine().cpu.spend_cycles(moved_bytes_cycles(uint32_t(count)));
  };
  if (direction == SCROLL_UP || direction == SCROLL_DOWN) {
    if (n >= rows) return;
    // The order of rows matters: each must be read before it is overwritten, so moving up starts
    // at the top and moving down at the bottom. With rows 0 to 9 and n = 3, moving up copies rows
    // 3 to 9 onto 0 to 6, and rows 7 to 9 keep their old pixels.
    if (direction == SCROLL_UP)
      for (int y = t; y <= b - n; ++y) move(l, y + n, l, y, cols);
    else
      for (int y = b; y >= t + n; --y) move(l, y - n, l, y, cols);
    return;
  }
  if (n >= cols) return;
  for (int y = t; y <= b; ++y) {
    // A direction that is none of the other three moves right. With 10 columns and n = 3, 7 pixels
    // move per row and the 3 vacated columns are not cleared.
    if (direction == SCROLL_LEFT) move(l + n, y, l, y, cols - n);
    else move(l, y, l + n, y, cols - n);
  }
}

// A pixel and a line of the public calls, on the graphics state the caller
// found: an ellipse finds it once for all its pixels or lines.
void checked_pixel(GraphicsState& g, uint16_t x, uint16_t y, uint16_t colour) {
  // The test uses viewport-relative values, so it has to come before the origin is added.
  if (!accepted(g, inside(g, x, y), colour)) return;
  x = uint16_t(x + g.viewport_left);
  y = uint16_t(y + g.viewport_top);
  if (screen_target(g)) {
    screen_call(g, DRV_PUT_PIXEL, std::array<uint16_t, 3>{x, y, colour});
    return;
  }
  TargetPixels(g).put(x, y, uint8_t(colour));
  pc::machine().cpu.spend_cycles(CYCLES_PER_PIXEL_CALL);
  g.last_error = GFX_OK;
}

void checked_line(GraphicsState& g, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2,
                  uint16_t colour) {
  // A line is not clipped: one end outside the viewport refuses all of it.
  if (!accepted(g, inside(g, x1, y1, x2, y2), colour)) return;
  draw_line(g, uint16_t(x1 + g.viewport_left), uint16_t(y1 + g.viewport_top),
            uint16_t(x2 + g.viewport_left), uint16_t(y2 + g.viewport_top), colour);
}

// The midpoint walk of one quadrant; plot(x, y) for every step. The terms
// are those of 32-bit arithmetic, held wider so that radii whose squares
// overflow 32 bits give a bounded walk instead of undefined wrapping.
template <class Plot>
void midpoint_ellipse(uint16_t rx, uint16_t ry, Plot plot) {
  const int64_t a = rx, b = ry;
  int64_t x = 0, y = b;
  const int64_t A = a * a, B = b * b;
  // px and py are kept equal to 2 * B * x and 2 * A * y, so each step updates them by adding or
  // subtracting a constant.
  int64_t px = 0, py = 2 * A * b;
  int64_t d = B - A * b + A / 4;
  // First part of the arc, where x advances every time and y drops only when d is positive. For rx
  // = 4 and ry = 2 it plots (0, 2), (1, 2), (2, 2) and (3, 1). It leaves y at 0 or above, since it
  // is entered only while py is positive.
  while (px < py) {
    plot(x, y);
    if (d > 0) {
      --y;
      py -= 2 * A;
      d -= py;
    }
    ++x;
    px += 2 * B;
    d += B + px;
  }
  // Converts d for the steeper part, where y drops every time and x advances only when d is
  // negative. In the example d goes from 40 to 33, and the loop below plots (4, 0) and ends.
  d += (3 * (A - B) / 2 - (px + py)) / 2;
  while (y >= 0) {
    plot(x, y);
    if (d < 0) {
      ++x;
      px += 2 * B;
      d += px;
    }
    --y;
    py -= 2 * A;
    d += A - py;
  }
}

}  // namespace

void gfx_put_pixel(uint16_t x, uint16_t y, uint16_t colour) {
  checked_pixel(graphics_state(), x, y, colour);
}

uint16_t gfx_get_pixel(uint16_t x, uint16_t y) {
  GraphicsState& g = graphics_state();
  // A refused read returns 0, which is also a possible colour; last_error tells them apart.
  if (!accepted(g, inside(g, x, y))) return 0;
  x = uint16_t(x + g.viewport_left);
  y = uint16_t(y + g.viewport_top);
  if (screen_target(g)) return screen_call(g, DRV_GET_PIXEL, std::array<uint16_t, 2>{x, y}).ax;
  auto p = TargetPixels(g).run(x, y, 1);
  pc::machine().cpu.spend_cycles(CYCLES_PER_PIXEL_CALL);
  g.last_error = GFX_OK;
  return p.empty() ? 0 : p[0];
}

void gfx_line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour) {
  checked_line(graphics_state(), x1, y1, x2, y2, colour);
}

void gfx_fill_box(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour) {
  GraphicsState& g = graphics_state();
  if (!accepted(g, inside(g, x1, y1, x2, y2), colour)) return;
  order(x1, x2);
  order(y1, y2);
  // With exclusive far edges, equal coordinates enclose no pixels.
  if (x1 == x2 || y1 == y2) return;
  draw_box(g, uint16_t(x1 + g.viewport_left), uint16_t(y1 + g.viewport_top),
           uint16_t(x2 + g.viewport_left), uint16_t(y2 + g.viewport_top), colour);
}

void gfx_rectangle(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t colour) {
  GraphicsState& g = graphics_state();
  if (!accepted(g, inside(g, x1, y1, x2, y2), colour)) return;
  // Ordering comes after the check, so corners may be given in any order.
  order(x1, x2);
  order(y1, y2);
  x1 = uint16_t(x1 + g.viewport_left), x2 = uint16_t(x2 + g.viewport_left);
  y1 = uint16_t(y1 + g.viewport_top), y2 = uint16_t(y2 + g.viewport_top);
  // The edges include both corners, so each corner pixel is drawn twice with the same colour.
  draw_line(g, x1, y1, x1, y2, colour);
  draw_line(g, x1, y1, x2, y1, colour);
  draw_line(g, x2, y1, x2, y2, colour);
  draw_line(g, x1, y2, x2, y2, colour);
}

void gfx_clear() {
  GraphicsState& g = graphics_state();
  if (screen_target(g)) {
    screen_call(g, DRV_CLEAR, std::array<uint16_t, 0>{});
    return;
  }
  TargetPixels pixels(g);
  // Clears whole rows of the bitmap, whatever the viewport is.
  for (uint32_t y = 0; y < g.target_height; ++y) pixels.fill(0, y, gfx_pitch(), 0);
  g.last_error = GFX_OK;
}

void gfx_clear_viewport() {
  GraphicsState& g = graphics_state();
  // Goes to draw_box directly, because the exclusive far corner lies on the viewport's edge and
  // the public call's check would refuse it.
  draw_box(g, g.viewport_left, g.viewport_top, uint16_t(g.viewport_left + g.viewport_width),
           uint16_t(g.viewport_top + g.viewport_height), 0);
}

void gfx_scroll(uint16_t direction, uint16_t count) {
  GraphicsState& g = graphics_state();
  if (screen_target(g)) {
    screen_call(g, DRV_SCROLL, std::array<uint16_t, 2>{direction, count});
    return;
  }
  // bitmap_scroll takes inclusive bounds, hence the - 1 on both sizes.
  bitmap_scroll(g, direction, count, 0, 0, int(g.target_width) - 1, int(g.target_height) - 1);
  g.last_error = GFX_OK;
}

void gfx_scroll_viewport(uint16_t direction, uint16_t count) {
  GraphicsState& g = graphics_state();
  const uint16_t l = g.viewport_left, t = g.viewport_top;
  // The driver is given exclusive far edges, whereas the bitmap routine below needs the last
  // column and row.
  const uint16_t r = uint16_t(l + g.viewport_width), b = uint16_t(t + g.viewport_height);
  if (screen_target(g)) {
    screen_call(g, DRV_SCROLL_RECT, std::array<uint16_t, 6>{direction, count, l, t, r, b});
    return;
  }
  bitmap_scroll(g, direction, count, l, t, int(r) - 1, int(b) - 1);
  g.last_error = GFX_OK;
}

void gfx_ellipse(int16_t cx, int16_t cy, uint16_t rx, uint16_t ry, uint16_t colour) {
  GraphicsState& g = graphics_state();
  // The quadrant is mirrored around the centre, and points on an axis are drawn twice. A negative
  // coordinate wraps to a large one and is refused: cx = 2 with x = 5 gives 65533. The visible
  // part of the ellipse is still drawn.
  midpoint_ellipse(rx, ry, [&](int64_t x, int64_t y) {
    checked_pixel(g, uint16_t(cx + x), uint16_t(cy + y), colour);
    checked_pixel(g, uint16_t(cx - x), uint16_t(cy + y), colour);
    checked_pixel(g, uint16_t(cx + x), uint16_t(cy - y), colour);
    checked_pixel(g, uint16_t(cx - x), uint16_t(cy - y), colour);
  });
}

void gfx_filled_ellipse(int16_t cx, int16_t cy, uint16_t rx, uint16_t ry, uint16_t colour) {
  GraphicsState& g = graphics_state();
  // Each step draws two crossing lines through the centre, joining opposite mirrored points. A
  // line with an end outside the viewport is left out entirely.
  midpoint_ellipse(rx, ry, [&](int64_t x, int64_t y) {
    const uint16_t left = uint16_t(cx - x), right = uint16_t(cx + x);
    checked_line(g, right, uint16_t(cy + y), left, uint16_t(cy - y), colour);
    checked_line(g, right, uint16_t(cy - y), left, uint16_t(cy + y), colour);
  });
}

}  // namespace gfx
