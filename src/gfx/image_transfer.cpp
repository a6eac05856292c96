/*
 * Copies pixel rectangles and single rows between memory blocks and the current target, and
 * rectangles between a bitmap and the screen. The image and row calls first fit their coordinates
 * to the viewport: images are clipped, rows are refused whole. Then they split on the target. A
 * screen target is handed to a driver routine through screen_call, while a bitmap target is read
 * or written here row by row through a BlockCursor, charging CPU cycles as it goes. The outcome is
 * left in the last_error field of the shared graphics state.
 */
#include "gfx/image_transfer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/block_cursor.h"
#include "gfx/graphics_start.h"
#include "gfx/graphics_state.h"
#include "gfx/loop_costs.h"
#include "gfx/screen_path.h"
#include "gfx/targets.h"
#include "gfx/write_mode.h"
#include "pc/machine.h"

namespace gfx {
namespace {

// A planar block holds this many bit planes one after another, each giving one bit of a 4-bit
// colour.
constexpr uint32_t PLANES = 4;

// The pointer is dereferenced without a test, so callers must have ruled out the screen as target
// first.
Bitmap& target_bitmap(const GraphicsState& g) { return *bitmap_at(g.target_pointer); }

// A w x h rectangle of block pixels from (skip_c, skip_r) on, combined into
// the bitmap target at (x, y).
void put_bitmap_image(const GraphicsState& g, uint32_t x, uint32_t y, uint32_t skip_c,
                      uint32_t skip_r, uint32_t w, uint32_t h, pc::FarPtr block, uint16_t mode,
                      uint16_t p1, uint16_t p2) {
  pc::Memory& mem = pc::machine().mem;
  BlockCursor pixels(target_bitmap(g).pixels);
  const uint32_t pitch = gfx_pitch(), bw = image_width(block);
  const bool planar = g.mode_bits_per_pixel == 4;
  const bool masked = is_masked_mode(mode);
  // One bit per pixel, rounded up to whole bytes: a block 10 pixels wide has bit rows of (10 + 7)
  // / 8 = 2 bytes.
  const uint32_t bit_row = (bw + 7) / 8;  // a mask row, and a plane row of the planar form
  const uint32_t plane_bytes = bit_row * image_height(block);
  for (uint32_t r = 0; r < h; ++r) {
    auto dst = pixels.bytes((y + r) * pitch + x, w);
    // Rows are fetched one at a time. The first one out of reach ends the drawing, and the rows
    // before it stay drawn.
    if (dst.empty()) return;
    const uint32_t row = skip_r + r;
    if (planar) {
      // The view spans all planes because the bits of one pixel lie plane_bytes apart.
      auto planes = mem.span(block.plus(IMAGE_HEADER_BYTES), plane_bytes * PLANES);
      if (planes.empty()) return;
      for (uint32_t i = 0; i < w; ++i) {
        const uint32_t c = skip_c + i;
        uint8_t nibble = 0;
        // The high bit of a byte is its leftmost pixel, so column 9 is tested in byte 1 with mask
        // 0x40. Plane 0 contributes 8 and plane 3 contributes 1: bits set in planes 0 and 2 give 8
        // | 2 = 10.
        for (uint32_t p = 0; p < PLANES; ++p)
          if (planes[p * plane_bytes + row * bit_row + c / 8] & (0x80 >> (c % 8)))
            nibble |= uint8_t(8 >> p);
        // The upper four bits of the target byte are kept: 0x3C with nibble 5 becomes 0x35. The
        // write mode is not consulted on this path.
        dst[i] = uint8_t((dst[i] & 0xF0) | nibble);
      }
      pc::machine().cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * PLANES * w);
      continue;
    }
    // skip_c is already in the offset, so src[i] lines up with dst[i]. The mask below still needs
    // the full column c to find its bit.
    auto src = mem.span(block.plus(IMAGE_HEADER_BYTES + row * bw + skip_c), w);
    if (src.empty()) return;
    if (mode == WRITE_COPY) {
      // A damaged block may overlap the bitmap: copied as the string move would.
      pc::string_move(dst.data(), src.data(), w, MOVED_UNIT_BYTES);
      pc::machine().cpu.spend_cycles(moved_bytes_cycles(w));
      continue;
    }
    if (masked) {
      // In a masked mode p1 and p2 together are the far pointer to the mask block. Its header is
      // skipped unread and its rows are taken to be as wide as the image's. Using the source row
      // and column keeps mask and image aligned when the image is clipped.
      auto bits = mem.span(pc::FarPtr{p1, p2}.plus(IMAGE_HEADER_BYTES + row * bit_row), bit_row);
      if (bits.empty()) return;
      for (uint32_t i = 0; i < w; ++i) {
        const uint32_t c = skip_c + i;
        dst[i] = bits[c / 8] & (0x80 >> (c % 8)) ? src[i] : dst[i];  // stored as combine_row stores
      }
    } else {
      combine_row(mode, p1, p2, src, dst);
    }
    pc::machine().cpu.spend_cycles(CYCLES_PER_TESTED_PIXEL * w);
  }
}

// Checks shared by the two transfers between a bitmap and the screen.
bool transfer_in_range(GraphicsState& g, pc::FarPtr bitmap, uint32_t bx, uint32_t by, uint32_t w,
                       uint32_t h, uint32_t sx, uint32_t sy) {
  const Bitmap* b = bitmap_at(bitmap);
  // The 16-bit arguments arrive widened, so the sums cannot wrap: bx 65000 with w 1000 gives 66000
  // and is refused. The screen side is held against the whole mode, not the viewport, and the
  // current target plays no part.
  if (!b || bx + w > b->width || by + h > b->height || sx + w > g.mode_width ||
      sy + h > g.mode_height) {
    g.last_error = GFX_OUT_OF_RANGE;
    return false;
  }
  return true;
}

// The two public transfers differ only in the driver entry, which decides the direction. The
// driver takes the bitmap as offset then segment, followed by both positions, the size and the
// mode.
void transfer(uint16_t entry, pc::FarPtr bitmap, uint16_t bx, uint16_t by, uint16_t w, uint16_t h,
              uint16_t sx, uint16_t sy, uint16_t mode) {
  GraphicsState& g = graphics_state();
  if (!transfer_in_range(g, bitmap, bx, by, w, h, sx, sy)) return;
  screen_call(g, entry, std::array<uint16_t, 9>{bitmap.off, bitmap.seg, bx, by, w, h, sx, sy, mode});
}

// The row checks of gfx_put_row and gfx_get_row.
bool row_in_range(GraphicsState& g, uint16_t x, uint16_t y, uint16_t count) {
  // Formed in 32 bits, the sum for x 65535 and count 2 is 65537 and fails instead of wrapping to
  // 1. A row may end exactly at the viewport's right edge.
  if (uint32_t(x) + count > g.viewport_width || y >= g.viewport_height) {
    g.last_error = GFX_OUT_OF_RANGE;
    return false;
  }
  return true;
}

}  // namespace

void gfx_get_image(int16_t x1, int16_t y1, int16_t x2, int16_t y2, pc::FarPtr block) {
  GraphicsState& g = graphics_state();
  // The right and bottom edges are exclusive. In a viewport 320 wide, x1 = -5 and x2 = 20 give
  // left 0, right 20 and a width of 20.
  const int32_t left = std::max<int32_t>(x1, 0), top = std::max<int32_t>(y1, 0);
  const int32_t right = std::min<int32_t>(x2, g.viewport_width),
                bottom = std::min<int32_t>(y2, g.viewport_height);
  // A reversed rectangle is stored as an empty block rather than a huge one.
  const uint16_t w = uint16_t(std::max(right - left, 0)), h = uint16_t(std::max(bottom - top, 0));
  if (screen_target(g)) {
    screen_call(g, DRV_GET_IMAGE,
                std::array<uint16_t, 6>{uint16_t(left), uint16_t(top), w, h, block.off, block.seg});
    return;
  }
  pc::Memory& mem = pc::machine().mem;
  // The block header is the width and then the height, written even for an empty rectangle so that
  // the block stays readable.
  mem.write16(block, w);
  mem.write16(block.plus(2), h);
  BlockCursor pixels(target_bitmap(g).pixels);
  const uint32_t pitch = gfx_pitch();
  for (uint32_t r = 0; r < h; ++r) {
    auto src = pixels.bytes((top + r) * pitch + left, w);
    auto dst = mem.span(block.plus(IMAGE_HEADER_BYTES + r * w), w);
    // Also ends the loop at once when w is 0, since the views are then empty.
    if (src.empty() || dst.empty()) break;
    pc::string_move(dst.data(), src.data(), w, MOVED_UNIT_BYTES);
    pc::machine().cpu.spend_cycles(moved_bytes_cycles(w));
  }
  g.last_error = GFX_OK;
}

void gfx_put_image(int16_t x, int16_t y, pc::FarPtr block, uint16_t mode, uint16_t p1,
                   uint16_t p2) {
  GraphicsState& g = graphics_state();
  int32_t w = image_width(block), h = image_height(block), px = x, py = y, skip_c = 0, skip_r = 0;
  // Clipping at the top or left turns the hidden part into a skip within the block: x = -3 with a
  // 10-pixel image gives skip_c 3, w 7 and px 0. The skip must be taken before the coordinate is
  // zeroed, and the signed 32-bit sizes let a fully hidden image go negative.
  if (py < 0) skip_r = -py, h += py, py = 0;
  if (px < 0) skip_c = -px, w += px, px = 0;
  if (py + h > g.viewport_height) h = g.viewport_height - py;
  if (px + w > g.viewport_width) w = g.viewport_width - px;
  // An image with nothing visible is not an error, and last_error keeps its earlier value.
  if (h <= 0 || w <= 0) return;
  // The shade divides by p1: with 0 there is nothing it could draw.
  if (mode == WRITE_SHADE && p1 == 0) {
    g.last_error = GFX_OUT_OF_RANGE;
    return;
  }
  if (screen_target(g)) {
    screen_call(g, DRV_PUT_IMAGE, std::array<uint16_t, 11>{
                                   uint16_t(px), uint16_t(py), uint16_t(skip_c), uint16_t(skip_r),
                                   uint16_t(w), uint16_t(h), block.off, block.seg, mode, p1, p2});
    return;
  }
  put_bitmap_image(g, px, py, skip_c, skip_r, w, h, block, mode, p1, p2);
  g.last_error = GFX_OK;
}

uint32_t gfx_image_size(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  GraphicsState& g = graphics_state();
  // A corner may equal the viewport size, because the far edges are exclusive.
  if (x1 > g.viewport_width || x2 > g.viewport_width || y1 > g.viewport_height ||
      y2 > g.viewport_height) {
    g.last_error = GFX_OUT_OF_RANGE;
    return 0;
  }
  if (screen_target(g)) {
    const pc::Regs r = screen_call(g, DRV_IMAGE_SIZE, std::array<uint16_t, 4>{x1, y1, x2, y2});
    // The driver returns the 32-bit size with its high word in DX and its low word in AX.
    return uint32_t(r.dx) << 16 | r.ax;
  }
  g.last_error = GFX_OK;
  // One byte per pixel plus the header, with the corners in either order: (0, 0) to (10, 5) needs
  // 50 bytes and the header.
  return uint32_t(std::abs(int32_t(x2) - x1)) * uint32_t(std::abs(int32_t(y2) - y1)) +
         IMAGE_HEADER_BYTES;
}

void gfx_put_row(uint16_t x, uint16_t y, uint16_t count, pc::FarPtr source, uint16_t mode,
                 uint16_t key) {
  GraphicsState& g = graphics_state();
  if (!row_in_range(g, x, y, count)) return;
  if (screen_target(g)) {
    screen_call(g, DRV_PUT_ROW,
                std::array<uint16_t, 7>{x, y, count, source.off, source.seg, mode, key});
    return;
  }
  BlockCursor pixels(target_bitmap(g).pixels);
  auto dst = pixels.bytes(uint32_t(y) * gfx_pitch() + x, count);
  auto src = pc::machine().mem.span(source, count);
  // Just the low byte of key reaches the bitmap routine.
  if (!dst.empty() && !src.empty()) put_run(dst, src, mode, uint8_t(key));
  g.last_error = GFX_OK;
}

void gfx_get_row(uint16_t x, uint16_t y, uint16_t count, pc::FarPtr destination) {
  GraphicsState& g = graphics_state();
  if (!row_in_range(g, x, y, count)) return;
  if (screen_target(g)) {
    screen_call(g, DRV_GET_ROW,
                std::array<uint16_t, 5>{x, y, count, destination.off, destination.seg});
    return;
  }
  BlockCursor pixels(target_bitmap(g).pixels);
  auto src = pixels.bytes(uint32_t(y) * gfx_pitch() + x, count);
  auto dst = pc::machine().mem.span(destination, count);
  if (!dst.empty() && !src.empty()) {
    pc::string_move(dst.data(), src.data(), count, MOVED_UNIT_BYTES);
    pc::machine().cpu.spend_cycles(moved_bytes_cycles(count));
  }
  g.last_error = GFX_OK;
}

void gfx_blit_to_screen(pc::FarPtr bitmap, uint16_t bx, uint16_t by, uint16_t width,
                        uint16_t height, uint16_t sx, uint16_t sy, uint16_t mode) {
  transfer(DRV_BLIT_BITMAP, bitmap, bx, by, width, height, sx, sy, mode);
}

void gfx_screen_transfer(pc::FarPtr bitmap, uint16_t bx, uint16_t by, uint16_t width,
                         uint16_t height, uint16_t sx, uint16_t sy, uint16_t mode) {
  transfer(DRV_BITMAP_TRANSFER, bitmap, bx, by, width, height, sx, sy, mode);
}

}  // namespace gfx
