// Bitmaps and the image operations: allocation, clipping of gfx_put_image,
// the write modes, rows, and the range checks of the screen transfers.
#include <gtest/gtest.h>

#include <numeric>

#include "gfx/gfx_fixture.h"
#include "gfx/image_transfer.h"
#include "gfx/targets.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using Images = GfxTest;

// A w x h block whose pixel (c, r) is 10 * r + c + 1 (never 0).
std::vector<uint8_t> numbered(uint16_t w, uint16_t h) {
  // While w is at most 10 and the values stay below 256, each value names one pixel, so a wrong
  // row or column shows up: in a 10 x 10 block, pixel (3, 2) holds 24.
  std::vector<uint8_t> p(size_t(w) * h);
  for (uint16_t r = 0; r < h; ++r)
    for (uint16_t c = 0; c < w; ++c) p[size_t(r) * w + c] = uint8_t(10 * r + c + 1);
  return p;
}

TEST_F(Images, AllocatedBitmapIsZeroedWithAWholeViewportAndFreedOnce) {
  const pc::FarPtr record = buffer(sizeof(Bitmap));
  // The EEh fill comes first so that a viewport field or palette byte left unset by bitmap_alloc
  // cannot pass as zero. Emptying pixels afterwards keeps the filler from looking like a block
  // already held.
  machine().mem.store(record, std::vector<uint8_t>(sizeof(Bitmap), 0xEE));
  bitmap_at(record)->pixels = {};
  ASSERT_EQ(bitmap_alloc(record, 320, 200, storage::MEM_CONVENTIONAL), 1);
  const Bitmap& b = *bitmap_at(record);
  EXPECT_EQ(uint32_t(b.pixels.size), 64000u);  // a copy: the field is packed
  EXPECT_EQ(b.viewport_left, 0);
  EXPECT_EQ(b.viewport_top, 0);
  EXPECT_EQ(b.viewport_width, 320);
  EXPECT_EQ(b.viewport_height, 200);
  EXPECT_TRUE(std::all_of(b.palette, b.palette + 768, [](uint8_t v) { return v == 0; }));
  EXPECT_EQ(bitmap_free(record), 1);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(bitmap_free(record), 0);
}

TEST_F(Images, AllocationFailureSetsNoMemory) {
  const pc::FarPtr record = buffer(sizeof(Bitmap));
  *bitmap_at(record) = Bitmap{};
  // The product, 4294836225 bytes, still fits in 32 bits, so the request fails for its size and
  // not because it wrapped to something small.
  EXPECT_EQ(bitmap_alloc(record, 65535, 65535, storage::MEM_CONVENTIONAL), 0);
  EXPECT_EQ(gfx_last_error(), GFX_NO_MEMORY);
  EXPECT_EQ(bitmap_at(record)->width, 0);
}

TEST_F(Images, PutImageClipsToTheViewport) {
  struct Case {
    int16_t x, y;
    int first_column, columns, dest_x;
  };
  const Case cases[] = {
      {-3, 5, 3, 7, 0},     // columns 3 to 9 at x 0 to 6
      {315, 0, 0, 5, 315},  // columns 0 to 4
      {100, 0, 0, 10, 100},
  };
  const pc::FarPtr block = image_block(10, 10, numbered(10, 10));
  for (const Case& c : cases) {
    const pc::FarPtr a = make_bitmap(320, 200);
    gfx_select_target(TARGET_BITMAP, a);
    gfx_put_image(c.x, c.y, block, WRITE_COPY, 0, 0);
    EXPECT_EQ(gfx_last_error(), GFX_OK);
    const auto p = pixels(a);
    const int top = std::max<int>(c.y, 0);
    for (int col = 0; col < 320; ++col) {
      // Comparing just the block's top row makes the expected value the column plus 1. At x = -3,
      // bitmap column 0 shows block column 0 - 0 + 3 = 3, which holds 4. A case with a negative y
      // would need 10 for each skipped row added.
      const int block_col = col - c.dest_x + c.first_column;
      const bool inside = col >= c.dest_x && col < c.dest_x + c.columns;
      EXPECT_EQ(p[size_t(top) * 320 + col], inside ? uint8_t(block_col + 1) : 0)
          << c.x << " col " << col;
    }
  }
}

// A block inside the bitmap it is put into, one pixel left of where it
// lands: rep movsd moves it a double word at a time, each read before it
// is written.
TEST_F(Images, PutImageOfABlockOverlappingItsBitmapIsAForwardMove) {
  const pc::FarPtr a = make_bitmap(320, 200);
  // These bytes form a block in the bitmap's own row 0: the words 8 and 1 for the size, then
  // pixels 1 to 8 at offsets 4 to 11. The first double word puts 1 2 3 4 at offsets 5 to 8,
  // replacing the 5 at offset 8 with a 4, so the second one reads 4 6 7 8. A forward copy by
  // single bytes would give eight 1s.
  set_pixels(a, std::vector<uint8_t>{8, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  gfx_select_target(TARGET_BITMAP, a);
  gfx_put_image(5, 0, bitmap_at(a)->pixels.base, WRITE_COPY, 0, 0);
  const auto p = pixels(a);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 5, p.begin() + 13),
            (std::vector<uint8_t>{1, 2, 3, 4, 4, 6, 7, 8}));
  EXPECT_FALSE(machine().faults.any());
}

TEST_F(Images, PutImageOutsideTheViewportDrawsNothingAndLeavesTheStatus) {
  const pc::FarPtr a = make_bitmap(320, 200), block = image_block(10, 10, numbered(10, 10));
  gfx_select_target(TARGET_BITMAP, a);
  // At each of these positions the block has just left the view: 10 columns from x = -10 end at
  // column -1. The marker 1234 shows that the call sets no status, not even GFX_OK.
  for (auto [x, y] : {std::pair<int16_t, int16_t>{320, 0}, {0, 200}, {-10, 0}, {0, -10}}) {
    graphics_state().last_error = 1234;
    gfx_put_image(x, y, block, WRITE_COPY, 0, 0);
    EXPECT_EQ(gfx_last_error(), 1234);
  }
  const auto p = pixels(a);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](uint8_t v) { return v == 0; }));
}

// Two pixels go to x = 1 of a four-pixel row, so a write past either end changes an outer pixel
// that must keep d. The meaning of p1 and p2 follows the mode: a key, a key and the colour drawn,
// or a divisor and an addend. Shade works on the destination: 100 / 2 + 16 = 66, while 100 / 1 +
// 200 = 300 is kept as 44.
TEST_F(Images, WriteModesCombineSourceAndDestination) {
  struct Case {
    const char* name;
    uint16_t mode, p1, p2;
    uint8_t s, d, expected;
  };
  const Case cases[] = {
      {"copy", WRITE_COPY, 0, 0, 0x5A, 0x0F, 0x5A},
      {"and", WRITE_AND, 0, 0, 0x5A, 0x0F, 0x0A},
      {"or", WRITE_OR, 0, 0, 0x5A, 0x0F, 0x5F},
      {"xor", WRITE_XOR, 0, 0, 0x5A, 0x0F, 0x55},
      {"transparent, key pixel", WRITE_TRANSPARENT, 224, 0, 224, 7, 7},
      {"transparent, other pixel", WRITE_TRANSPARENT, 224, 0, 223, 7, 223},
      {"transparent, key is the low byte", WRITE_TRANSPARENT, 0x1E0, 0, 224, 7, 7},
      {"stencil, key pixel", WRITE_STENCIL, 9, 33, 9, 7, 7},
      {"stencil, other pixel", WRITE_STENCIL, 9, 33, 1, 7, 33},
      {"shade under a non-zero source", WRITE_SHADE, 2, 16, 5, 100, 66},
      {"shade under a zero source", WRITE_SHADE, 2, 16, 0, 100, 100},
      {"shade kept to 8 bits", WRITE_SHADE, 1, 200, 5, 100, 44},
  };
  for (const Case& c : cases) {
    const pc::FarPtr a = make_bitmap(4, 1);
    set_pixels(a, std::vector<uint8_t>(4, c.d));
    gfx_select_target(TARGET_BITMAP, a);
    gfx_put_image(1, 0, image_block(2, 1, std::vector<uint8_t>(2, c.s)), c.mode, c.p1, c.p2);
    EXPECT_EQ(pixels(a), (std::vector<uint8_t>{c.d, c.expected, c.expected, c.d})) << c.name;
  }
}

TEST_F(Images, ShadeWithDivisorZeroIsRefused) {
  const pc::FarPtr a = make_bitmap(4, 1);
  set_pixels(a, std::vector<uint8_t>(4, 100));
  gfx_select_target(TARGET_BITMAP, a);
  gfx_put_image(0, 0, image_block(4, 1, std::vector<uint8_t>(4, 5)), WRITE_SHADE, 0, 16);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  EXPECT_EQ(pixels(a), std::vector<uint8_t>(4, 100));
}

TEST_F(Images, MaskedModeDrawsWhereTheMaskBitIsSet) {
  const pc::FarPtr a = make_bitmap(10, 2);
  gfx_select_target(TARGET_BITMAP, a);
  // Mask rows of 10 bits: 1010000001, 0100000000.
  const pc::FarPtr mask =
      image_block(2, 2, std::vector<uint8_t>{0b10100000, 0b01000000, 0b01000000, 0});
  // The mask's far pointer is split over the two parameters, offset first. Each mask row starts on
  // a new byte with the leftmost pixel in the top bit, so column 9 is the second bit of the second
  // byte.
  gfx_put_image(0, 0, image_block(10, 2, numbered(10, 2)), WRITE_MASKED, mask.off, mask.seg);
  const auto p = pixels(a);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 3);
  EXPECT_EQ(p[9], 10);
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[11], 12);
}

TEST_F(Images, PlanarBlocksSetTheLowFourBitsIn16ColourModes) {
  graphics_state().mode_bits_per_pixel = 4;
  const pc::FarPtr a = make_bitmap(8, 2, storage::MEM_CONVENTIONAL, 0xA5);
  gfx_select_target(TARGET_BITMAP, a);
  // Two rows of 8 pixels: each plane is one byte a row, plane 0 giving bit 3.
  const std::vector<uint8_t> planes{0b10000000, 0b00000001, 0b11000000, 0b00000011,
                                    0b11100000, 0b00000111, 0b11110000, 0b00001111};
  // Planes are stored whole, one after the other, two bytes each. Pixel 1 of row 0 is clear in
  // plane 0 and set in the other three, giving 0111: A5h becomes A7h, its low half replaced and
  // its high half kept.
  gfx_put_image(0, 0, image_block(8, 2, planes), WRITE_COPY, 0, 0);
  EXPECT_EQ(pixels(a), (std::vector<uint8_t>{0xAF, 0xA7, 0xA3, 0xA1, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0,
                                             0xA0, 0xA0, 0xA0, 0xA1, 0xA3, 0xA7, 0xAF}));
}

TEST_F(Images, GetImageClampsToTheViewport) {
  const pc::FarPtr a = make_bitmap(320, 20);
  std::vector<uint8_t> all(320 * 20);
  std::iota(all.begin(), all.end(), uint8_t(0));
  set_pixels(a, all);
  gfx_select_target(TARGET_BITMAP, a);
  const pc::FarPtr block = buffer(4 + 320 * 10);
  // Right and bottom are exclusive, and the corners are cut to the viewport before the size is
  // stored. Thus 0 to 400 becomes 320 columns, all this buffer has room for, and the later -5 to 2
  // keeps columns 0 and 1.
  gfx_get_image(0, 0, 400, 10, block);
  EXPECT_EQ(image_width(block), 320);
  EXPECT_EQ(image_height(block), 10);
  std::vector<uint8_t> rows(320 * 10);
  machine().mem.load(block.plus(4), rows);
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), all.begin()));
  gfx_get_image(-5, 3, 2, 5, block);
  EXPECT_EQ(image_width(block), 2);
  EXPECT_EQ(image_height(block), 2);
  EXPECT_EQ(machine().mem.read8(block.plus(4)), all[3 * 320]);
}

TEST_F(Images, RowsAreCheckedAgainstTheViewport) {
  const pc::FarPtr a = make_bitmap(320, 200), src = buffer(320);
  machine().mem.store(src, std::vector<uint8_t>(20, 224));
  machine().mem.write8(src.plus(3), 9);
  gfx_select_target(TARGET_BITMAP, a);
  // A row may end exactly at the edge: 300 + 20 = 320 fits, 301 + 20 = 321 does not.
  gfx_put_row(300, 199, 20, src, WRITE_COPY, 0);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  gfx_put_row(301, 0, 20, src, WRITE_COPY, 0);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  gfx_put_row(0, 200, 1, src, WRITE_COPY, 0);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  gfx_put_row(0, 0, 20, src, WRITE_TRANSPARENT, 0x1E0);  // key 224
  EXPECT_EQ(pixel(a, 3, 0), 9);
  EXPECT_EQ(pixel(a, 4, 0), 0);
  EXPECT_EQ(pixel(a, 319, 199), 224);
  const pc::FarPtr dst = buffer(20);
  gfx_get_row(300, 199, 20, dst);
  EXPECT_EQ(machine().mem.read8(dst.plus(3)), 9);
}

TEST_F(Images, ScreenTransfersAreCheckedAgainstBitmapAndMode) {
  start();
  const pc::FarPtr a = make_bitmap(320, 200);
  struct Case {
    uint16_t bx, by, w, h, sx, sy;
    uint16_t error;
  };
  // The source must fit the bitmap and the destination the mode: 1 + 320 exceeds the screen's
  // width, 1 + 200 the bitmap's height.
  const Case cases[] = {
      {0, 0, 320, 200, 0, 0, GFX_OK},           {0, 0, 320, 200, 1, 0, GFX_OUT_OF_RANGE},
      {0, 1, 320, 200, 0, 0, GFX_OUT_OF_RANGE}, {0, 199, 320, 1, 0, 0, GFX_OK},
      {319, 0, 1, 200, 319, 0, GFX_OK},         {0, 0, 1, 201, 0, 0, GFX_OUT_OF_RANGE},
  };
  for (const Case& c : cases) {
    gfx_blit_to_screen(a, c.bx, c.by, c.w, c.h, c.sx, c.sy, WRITE_COPY);
    EXPECT_EQ(gfx_last_error(), c.error)
        << c.bx << "," << c.by << " " << c.w << "x" << c.h << " to " << c.sx;
    gfx_screen_transfer(a, c.bx, c.by, c.w, c.h, c.sx, c.sy, WRITE_COPY);
    EXPECT_EQ(gfx_last_error(), c.error);
  }
  gfx_stop();
  // Stopped, the mode's size is 0: the range check comes first.
  gfx_blit_to_screen(a, 0, 0, 320, 200, 0, 0, WRITE_COPY);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  // An empty transfer fits even a mode of size 0, so it gets past the range check to the one for
  // active graphics.
  gfx_blit_to_screen(a, 0, 0, 0, 0, 0, 0, WRITE_COPY);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
}

TEST_F(Images, ImageSizeCountsTheHeader) {
  const pc::FarPtr a = make_bitmap(320, 200);
  gfx_select_target(TARGET_BITMAP, a);
  // At one byte a pixel this is 320 * 200 + 4. Equal left and right edges leave just the 4 header
  // bytes.
  EXPECT_EQ(gfx_image_size(0, 0, 320, 200), 64004u);
  EXPECT_EQ(gfx_image_size(10, 10, 10, 50), 4u);
  gfx_image_size(0, 0, 321, 1);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  start();
  EXPECT_EQ(gfx_image_size(0, 0, 320, 200), 64004u);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
}

}  // namespace
