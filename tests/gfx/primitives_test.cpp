// Primitives on a bitmap target: the checks, the exact pixels of lines,
// boxes, rectangles, scrolls and ellipses.
#include <gtest/gtest.h>

#include <set>

#include "gfx/gfx_fixture.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using Point = std::pair<int, int>;

// Each test begins with a 320 x 200 bitmap as the target and graphics not started, so the
// primitives are checked without the driver unless a test calls start itself.
class Primitives : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    bitmap_ = make_bitmap(320, 200);
    gfx_select_target(TARGET_BITMAP, bitmap_);
  }
  // The pixels that are not 0.
  std::set<Point> drawn() {
    // A set makes the comparison independent of drawing order. The whole bitmap is scanned,
    // whatever the viewport, and a pixel drawn in colour 0 does not count.
    std::set<Point> out;
    const auto p = pixels(bitmap_);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (p[size_t(y) * 320 + x]) out.insert({x, y});
    return out;
  }
  pc::FarPtr bitmap_;
};

TEST_F(Primitives, PixelArgumentsAreChecked) {
  struct Case {
    uint16_t x, y, colour;
    uint16_t error;
  };
  // Arguments are unsigned, so -1 arrives as FFFFh and must fail as too large. Colour 256 would
  // become 0 if it were cut to a byte instead of refused.
  for (const Case c : {Case{319, 199, 255, GFX_OK}, Case{320, 0, 1, GFX_OUT_OF_RANGE},
                       Case{0, 200, 1, GFX_OUT_OF_RANGE}, Case{0, 0, 256, GFX_OUT_OF_RANGE},
                       Case{0xFFFF, 0, 1, GFX_OUT_OF_RANGE}}) {
    gfx_put_pixel(c.x, c.y, c.colour);
    EXPECT_EQ(gfx_last_error(), c.error) << c.x << "," << c.y << " " << c.colour;
  }
  EXPECT_EQ(drawn(), (std::set<Point>{{319, 199}}));
  EXPECT_EQ(gfx_get_pixel(319, 199), 255);
  gfx_get_pixel(320, 0);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
}

// The expected pixels are those of a walk from the left end, whichever end is given first. For (0,
// 0) to (4, 1) the error term starts at 2 * 1 - 4 = -2 and is 0 at x = 1. Zero counts as a step,
// so y becomes 1 at x = 2. A walk from the right would step elsewhere and leave (2, 0).
TEST_F(Primitives, LinesFollowBresenham) {
  struct Case {
    uint16_t x1, y1, x2, y2;
    std::set<Point> pixels;
  };
  const Case cases[] = {
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {4, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {0, 0, 1, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}}},
      {0, 4, 2, 0, {{0, 4}, {1, 3}, {1, 2}, {2, 1}, {2, 0}}},
      {5, 9, 5, 6, {{5, 6}, {5, 7}, {5, 8}, {5, 9}}},
      {7, 2, 3, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
      {8, 8, 8, 8, {{8, 8}}},
  };
  for (const Case& c : cases) {
    set_pixels(bitmap_, std::vector<uint8_t>(64000, 0));
    gfx_line(c.x1, c.y1, c.x2, c.y2, 9);
    EXPECT_EQ(drawn(), c.pixels) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST_F(Primitives, ALineDrawsTheSamePixelsInBothDirections) {
  // A slope of one half makes the error term reach 0 again and again, where the two directions
  // would differ: from the left (9, 10) is drawn, from the right it would be (9, 9). One pixel a
  // column gives 11.
  gfx_line(10, 10, 0, 5, 1);
  const auto forward = drawn();
  EXPECT_EQ(forward.size(), 11u);
  set_pixels(bitmap_, std::vector<uint8_t>(64000, 0));
  gfx_line(0, 5, 10, 10, 1);
  EXPECT_EQ(drawn(), forward);
}

TEST_F(Primitives, BoxesAreHalfOpenAndOrdered) {
  graphics_state().last_error = 1234;
  // Equal x edges enclose no column, so nothing is drawn and the status stays as it was. The next
  // box has its x edges swapped and must come out as columns 3 to 7. An edge of 320 is refused,
  // although the box would end at column 319.
  gfx_fill_box(5, 5, 5, 9, 3);
  EXPECT_EQ(gfx_last_error(), 1234);
  EXPECT_TRUE(drawn().empty());
  gfx_fill_box(8, 2, 3, 6, 3);
  std::set<Point> box;
  for (int y = 2; y <= 5; ++y)
    for (int x = 3; x <= 7; ++x) box.insert({x, y});
  EXPECT_EQ(drawn(), box);
  gfx_fill_box(0, 0, 320, 5, 3);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
}

TEST_F(Primitives, RectangleOfOnePointIsOnePixel) {
  gfx_rectangle(0, 0, 0, 0, 4);
  EXPECT_EQ(drawn(), (std::set<Point>{{0, 0}}));
  // Here both corners are drawn, unlike a box's far edges. The outline is 3 x 3 with (3, 2) left
  // at 0, and the first point remains.
  gfx_rectangle(4, 3, 2, 1, 4);
  std::set<Point> expected{{0, 0}};
  for (int x = 2; x <= 4; ++x) expected.insert({x, 1}), expected.insert({x, 3});
  expected.insert({2, 2});
  expected.insert({4, 2});
  EXPECT_EQ(drawn(), expected);
}

TEST_F(Primitives, ViewportOriginIsAddedAndClearViewportReachesItsEdge) {
  start();
  gfx_select_target(TARGET_BITMAP, bitmap_);
  gfx_set_viewport(10, 20, 19, 29);  // 9 x 9 at (10, 20)
  gfx_put_pixel(0, 0, 5);
  EXPECT_EQ(pixel(bitmap_, 10, 20), 5);
  gfx_put_pixel(9, 0, 5);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  // Filling with 1s makes the cleared area visible: (18, 28) is the viewport's last pixel and (19,
  // 29) lies just outside it. gfx_clear then empties the whole bitmap, regardless of the viewport.
  set_pixels(bitmap_, std::vector<uint8_t>(64000, 1));
  gfx_clear_viewport();
  const auto p = pixels(bitmap_);
  EXPECT_EQ(p[20 * 320 + 10], 0);
  EXPECT_EQ(p[28 * 320 + 18], 0);
  EXPECT_EQ(p[29 * 320 + 19], 1);
  EXPECT_EQ(p[19 * 320 + 10], 1);
  gfx_clear();
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Primitives, ScrollsMoveTheBitmapAndLeaveTheUncoveredStrip) {
  std::vector<uint8_t> rows(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) rows[size_t(y) * 320 + x] = uint8_t(y * 3 + x * 7);
  auto at = [&](const std::vector<uint8_t>& p, int x, int y) { return p[size_t(y) * 320 + x]; };
  struct Case {
    uint16_t direction;
    int dx, dy;
  };  // new (x, y) shows old (x + dx, y + dy)
  // Scrolling up by 2 shows old row 2 in row 0, while rows 198 and 199 keep their old pixels. The
  // unknown direction 999 acts as a scroll to the right.
  for (const Case c : {Case{SCROLL_UP, 0, 2}, Case{SCROLL_DOWN, 0, -2}, Case{SCROLL_LEFT, 2, 0},
                       Case{SCROLL_RIGHT, -2, 0}, Case{999, -2, 0}}) {
    set_pixels(bitmap_, rows);
    gfx_scroll(c.direction, 2);
    const auto p = pixels(bitmap_);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const int ox = x + c.dx, oy = y + c.dy;
        const bool moved = ox >= 0 && ox < 320 && oy >= 0 && oy < 200;
        // An assertion that ends the test at the first wrong pixel avoids up to 64000 failure
        // messages for one bad scroll.
        ASSERT_EQ(at(p, x, y), moved ? at(rows, ox, oy) : at(rows, x, y))
            << c.direction << " at " << x << "," << y;
      }
  }
  set_pixels(bitmap_, rows);
  gfx_scroll(SCROLL_UP, 200);  // not below the extent: nothing moves
  EXPECT_EQ(pixels(bitmap_), rows);
}

TEST_F(Primitives, EllipseOfRadiusZeroIsTheCentre) {
  gfx_ellipse(10, 10, 0, 0, 7);
  EXPECT_EQ(drawn(), (std::set<Point>{{10, 10}}));
}

TEST_F(Primitives, EllipseOfRadiusThreeStaysWithinItsBox) {
  gfx_ellipse(10, 10, 3, 3, 7);
  const auto points = drawn();
  const std::set<Point> expected{{10, 13}, {11, 13}, {9, 13}, {12, 12}, {8, 12}, {13, 11},
                                 {7, 11},  {13, 10}, {7, 10}, {10, 7},  {11, 7}, {9, 7},
                                 {12, 8},  {8, 8},   {13, 9}, {7, 9}};
  EXPECT_EQ(points, expected);
  for (auto [x, y] : points) {
    EXPECT_LE(std::abs(x - 10), 3);
    EXPECT_LE(std::abs(y - 10), 3);
  }
}

TEST_F(Primitives, FilledEllipseCoversItsOutlineAndIsRefusedLineByLineAtTheEdge) {
  gfx_filled_ellipse(10, 10, 3, 3, 255);
  const auto filled = drawn();
  set_pixels(bitmap_, std::vector<uint8_t>(64000, 0));
  gfx_ellipse(10, 10, 3, 3, 255);
  for (const Point& p : drawn()) EXPECT_TRUE(filled.count(p)) << p.first << "," << p.second;
  EXPECT_TRUE(filled.count({10, 10}));
  // The rows from y = 7 to 13 are 3, 5, 7, 7, 7, 5 and 3 pixels long, 37 in all.
  EXPECT_EQ(filled.size(), 37u);
  // At the corner every line has an end point outside: only those inside draw.
  set_pixels(bitmap_, std::vector<uint8_t>(64000, 0));
  // A line with an end at a negative x is dropped whole, not clipped, so even the quarter in view
  // stays empty.
  gfx_filled_ellipse(0, 0, 3, 3, 255);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  EXPECT_TRUE(drawn().empty());
}

// A bitmap of more than 64 KB is walked across its window: lines, boxes and
// scrolls re-map as they cross into the next 64 KB (expanded: the next pages).
TEST_F(GfxTest, BitmapsLargerThan64KAreDrawnWholly) {
  // Byte 65536 is column 256 of row 204, so the vertical line, the diagonal and the box of rows
  // 190 to 259 all cross into the second 64 KB.
  for (uint16_t kind : {uint16_t(storage::MEM_CONVENTIONAL), uint16_t(storage::MEM_EXPANDED)}) {
    SCOPED_TRACE(kind);
    const pc::FarPtr big = make_bitmap(320, 300, kind);  // 96000 bytes, six pages
    gfx_select_target(TARGET_BITMAP, big);
    gfx_line(7, 0, 7, 299, 1);
    gfx_line(0, 299, 319, 0, 2);
    gfx_fill_box(100, 190, 110, 260, 3);
    gfx_scroll(SCROLL_UP, 1);
    std::vector<uint8_t> expected(96000, 0);
    auto set = [&](int x, int y, uint8_t c) { expected[size_t(y) * 320 + x] = c; };
    for (int y = 0; y < 300; ++y) set(7, y, 1);
    // The diagonal, x-major from (0, 299) up to (319, 0), as Bresenham walks it.
    {
      const int dx = 319, dy = 299;
      int d = 2 * dy - dx, y = 299;
      for (int x = 0; x <= dx; ++x) {
        set(x, y, 2);
        if (d >= 0) --y, d += 2 * (dy - dx);
        else d += 2 * dy;
      }
    }
    for (int y = 190; y < 260; ++y)
      for (int x = 100; x < 110; ++x) set(x, y, 3);
    // After the scroll the first row is gone and the last one appears twice, because the uncovered
    // strip keeps its pixels.
    std::vector<uint8_t> scrolled(expected.begin() + 320, expected.end());
    scrolled.insert(scrolled.end(), expected.end() - 320, expected.end());
    EXPECT_EQ(pixels(big), scrolled);
    // Select the screen before freeing, so that the target no longer names this bitmap.
    gfx_select_target(TARGET_SCREEN);
    bitmap_free(big);
  }
}

}  // namespace
