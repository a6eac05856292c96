// bitmap_copy between conventional and expanded bitmaps: the range check,
// the whole-run and row paths, and where the key colour applies.
#include <gtest/gtest.h>

#include "gfx/bitmap_copy.h"
#include "gfx/gfx_fixture.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using BitmapCopy = GfxTest;

constexpr uint8_t KEY = 224;

// The salt makes source and destination differ, and values wrap at 256. With salt 5, pixel 1 is 18
// and pixel 7 is KEY.
std::vector<uint8_t> pattern(uint16_t w, uint16_t h, int salt) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 13 + salt);
  // Key pixels in every row.
  for (size_t i = 0; i < p.size(); i += 7) p[i] = KEY;
  return p;
}

TEST_F(BitmapCopy, RangeIsCheckedBeforeAnythingMoves) {
  struct Case {
    uint16_t dx, dy, w, h, sx, sy;
    uint16_t error;
  };
  // The accepted cases end exactly on the edge: 300 + 10 = 310 and 190 + 10 = 200. Starting at 311
  // ends at 321, one too far. 0xFFFF + 2 would wrap to 1 in 16 bits, so the sum has to be made in
  // a wider type.
  const Case cases[] = {
      {0, 0, 320, 200, 0, 0, GFX_OK},
      {0, 0, 320, 201, 0, 0, GFX_OUT_OF_RANGE},
      {0, 0, 10, 10, 300, 190, GFX_OK},
      {0, 0, 10, 10, 311, 0, GFX_OUT_OF_RANGE},
      {311, 0, 10, 10, 0, 0, GFX_OUT_OF_RANGE},
      {0, 191, 10, 10, 0, 0, GFX_OUT_OF_RANGE},
      {0xFFFF, 0, 2, 1, 0, 0, GFX_OUT_OF_RANGE},
  };
  const pc::FarPtr src = make_bitmap(320, 200), dst = make_bitmap(320, 200);
  set_pixels(src, pattern(320, 200, 1));
  for (const Case& c : cases) {
    // Cleared for each case, because the accepted ones write to it. After a refused one it must
    // still be all zero.
    set_pixels(dst, std::vector<uint8_t>(64000, 0));
    bitmap_copy(dst, src, c.dx, c.dy, c.w, c.h, c.sx, c.sy, WRITE_COPY, 0);
    EXPECT_EQ(gfx_last_error(), c.error) << c.sx << "," << c.sy << " " << c.w << "x" << c.h;
    if (c.error != GFX_OK) {
      EXPECT_EQ(pixels(dst), std::vector<uint8_t>(64000, 0));
    }
  }
}

// Every placement pair, both modes, whole rows and partial rectangles: the
// result is the source where it is copied and the old destination elsewhere;
// the key is left out except between two expanded blocks.
TEST_F(BitmapCopy, CopiesTheRectangleInEveryPlacement) {
  struct Shape {
    uint16_t dw, dh, sw, sh, dx, dy, w, h, sx, sy;
    const char* what;
  };
  // The second shape copies 320 * 205 = 65600 bytes, more than one 64 KB segment holds. The third
  // fills whole destination rows from parts of source rows, and the last has different row lengths
  // on the two sides.
  const Shape shapes[] = {
      {320, 200, 320, 200, 0, 0, 320, 200, 0, 0, "whole frame, one run"},
      {320, 210, 320, 210, 0, 0, 320, 205, 0, 5, "whole rows over 64 KB"},
      {100, 10, 200, 10, 0, 0, 100, 10, 50, 0, "destination width only"},
      {320, 200, 256, 256, 17, 30, 100, 60, 3, 150, "inner rectangle"},
  };
  // Each pair is destination first, then source.
  const uint16_t kinds[][2] = {{storage::MEM_CONVENTIONAL, storage::MEM_CONVENTIONAL},
                               {storage::MEM_EXPANDED, storage::MEM_EXPANDED},
                               {storage::MEM_CONVENTIONAL, storage::MEM_EXPANDED},
                               {storage::MEM_EXPANDED, storage::MEM_CONVENTIONAL}};
  for (const Shape& s : shapes)
    for (auto [dkind, skind] : kinds)
      for (uint16_t mode : {uint16_t(WRITE_COPY), uint16_t(WRITE_TRANSPARENT)}) {
        SCOPED_TRACE(std::string(s.what) + " kinds " + std::to_string(dkind) + "<-" +
                     std::to_string(skind) + " mode " + std::to_string(mode));
        const pc::FarPtr dst = make_bitmap(s.dw, s.dh, dkind), src = make_bitmap(s.sw, s.sh, skind);
        const auto before = pattern(s.dw, s.dh, 5), source = pattern(s.sw, s.sh, 99);
        set_pixels(dst, before);
        set_pixels(src, source);
        // The colour is passed with a bit set above its low byte; pixels are still compared with
        // the low byte alone, 224.
        bitmap_copy(dst, src, s.dx, s.dy, s.w, s.h, s.sx, s.sy, mode, 0x100 | KEY);
        EXPECT_EQ(gfx_last_error(), GFX_OK);
        const bool keyed = mode != WRITE_COPY &&
                           !(dkind == storage::MEM_EXPANDED && skind == storage::MEM_EXPANDED);
        // Starts as the old destination, so the comparison below also catches a write outside the
        // rectangle.
        auto expected = before;
        for (int r = 0; r < s.h; ++r)
          for (int c = 0; c < s.w; ++c) {
            const uint8_t v = source[size_t(s.sy + r) * s.sw + s.sx + c];
            if (!keyed || v != KEY) expected[size_t(s.dy + r) * s.dw + s.dx + c] = v;
          }
        EXPECT_EQ(pixels(dst), expected);
        // Freed in each of the 32 rounds; together they would need more than a megabyte of
        // conventional memory.
        bitmap_free(dst);
        bitmap_free(src);
      }
}

}  // namespace
