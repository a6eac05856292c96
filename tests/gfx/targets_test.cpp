// Drawing targets: switching between the screen and bitmaps keeps each
// target's viewport; the viewport's checks and ordering; the current point.
#include <gtest/gtest.h>

#include <array>

#include "gfx/gfx_fixture.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"

namespace {

using namespace gfx;
using kvtest::GfxTest;

using Targets = GfxTest;

// Left, top, width and height as the shared state holds them for the current target, not two
// corners: gfx_set_viewport(10, 20, 30, 40) reads back as 10, 20, 20, 20.
std::array<uint16_t, 4> viewport() {
  const GraphicsState& g = graphics_state();
  return {g.viewport_left, g.viewport_top, g.viewport_width, g.viewport_height};
}

TEST_F(Targets, SelectingTheScreenAgainChangesNothing) {
  start();
  gfx_set_viewport(10, 20, 30, 40);
  // Planted so that the GFX_OK below can only come from the select itself.
  graphics_state().last_error = GFX_OUT_OF_RANGE;
  EXPECT_EQ(gfx_select_target(TARGET_SCREEN), TARGET_SCREEN);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{10, 20, 20, 20}));
}

TEST_F(Targets, EachTargetKeepsItsOwnViewportAcrossSwitches) {
  start();
  const pc::FarPtr a = make_bitmap(100, 50), b = make_bitmap(64, 64);
  gfx_set_viewport(1, 2, 300, 150);
  gfx_select_target(TARGET_BITMAP, a);
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{0, 0, 100, 50}));
  gfx_set_viewport(5, 6, 50, 40);
  gfx_select_target(TARGET_BITMAP, b);
  EXPECT_EQ(gfx_target_width(), 64);
  EXPECT_EQ(gfx_pitch(), 64);
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{0, 0, 64, 64}));
  // The state held b's 0, 0, 64, 64 until now, so the next values have to come from what was kept
  // for a: 50 - 5 = 45 and 40 - 6 = 34.
  gfx_select_target(TARGET_BITMAP, a);
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{5, 6, 45, 34}));
  EXPECT_EQ(gfx_target_pointer(), a);
  gfx_select_target(TARGET_SCREEN);
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{1, 2, 299, 148}));
  EXPECT_EQ(gfx_target_pointer(), SCREEN_POINTER);
  EXPECT_EQ(gfx_target_width(), 320);
}

TEST_F(Targets, ABitmapIsATargetBeforeGraphicsIsStarted) {
  const pc::FarPtr a = make_bitmap(16, 16);
  EXPECT_EQ(gfx_select_target(TARGET_BITMAP, a), TARGET_BITMAP);
  gfx_put_pixel(3, 4, 77);
  EXPECT_EQ(gfx_last_error(), GFX_OK);
  EXPECT_EQ(pixel(a, 3, 4), 77);
  // The viewport itself needs started graphics, on any target.
  gfx_set_viewport(0, 0, 5, 5);
  EXPECT_EQ(gfx_last_error(), GFX_NOT_ACTIVE);
}

TEST_F(Targets, ViewportOrdersItsCornersAndRefusesTheEdge) {
  start();
  struct Case {
    uint16_t x1, y1, x2, y2;
    uint16_t error;
    std::array<uint16_t, 4> result;
  };
  // Corners are ordered on each axis by itself: x 10, 5 and y 20, 8 become 5, 8 with size 5 x 12.
  // Equal corners are accepted and give an empty viewport.
  const Case cases[] = {
      {10, 20, 5, 8, GFX_OK, {5, 8, 5, 12}},
      {0, 0, 319, 199, GFX_OK, {0, 0, 319, 199}},
      {0, 0, 320, 10, GFX_OUT_OF_RANGE, {0, 0, 319, 199}},
      {0, 200, 10, 10, GFX_OUT_OF_RANGE, {0, 0, 319, 199}},
      {7, 7, 7, 7, GFX_OK, {7, 7, 0, 0}},
  };
  for (const Case& c : cases) {
    // Gives a refused call a known viewport to leave unchanged, whatever the case before had set.
    if (c.error == GFX_OUT_OF_RANGE) gfx_set_viewport(0, 0, 319, 199);
    gfx_set_viewport(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(gfx_last_error(), c.error) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(viewport(), c.result) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
  // Four 16-bit words. The last case left 7, 7, 0, 0, so the 0 at offset 4 is the width; a right
  // corner would read 7.
  const pc::FarPtr record = buffer(8);
  gfx_get_viewport(record);
  EXPECT_EQ(machine().mem.read16(record.plus(4)), 0);
}

TEST_F(Targets, CurrentPointIsCheckedAgainstTheTargetSize) {
  start();
  graphics_state().last_error = 1234;
  gfx_set_current_x(-5);
  EXPECT_EQ(gfx_current_x(), -5);
  EXPECT_EQ(gfx_last_error(), 1234);  // success leaves the status
  // One past the last column is refused and the old value kept, while the negative value above was
  // accepted.
  gfx_set_current_x(320);
  EXPECT_EQ(gfx_last_error(), GFX_OUT_OF_RANGE);
  EXPECT_EQ(gfx_current_x(), -5);
  gfx_set_current_y(199);
  EXPECT_EQ(gfx_current_y(), 199);
  gfx_set_current_y(200);
  EXPECT_EQ(gfx_current_y(), 199);
}

TEST_F(Targets, StopLeavesABitmapTargetWhoseViewportTheNextStartWritesBack) {
  start();
  const pc::FarPtr a = make_bitmap(40, 30);
  gfx_select_target(TARGET_BITMAP, a);
  gfx_set_viewport(1, 1, 20, 20);
  // Stopping zeroes the viewport in the state but leaves a selected. The start that follows
  // switches to the screen and saves the state's viewport to the target it leaves, so a ends with
  // width 0 instead of 20 - 1 = 19.
  gfx_stop();
  EXPECT_EQ(gfx_target(), TARGET_BITMAP);
  start();
  EXPECT_EQ(gfx_target(), TARGET_SCREEN);
  EXPECT_EQ(bitmap_at(a)->viewport_width, 0);  // stop had zeroed the state's viewport
  EXPECT_EQ(viewport(), (std::array<uint16_t, 4>{0, 0, 320, 200}));
}

}  // namespace
