// The rotating picture's frame: its four steps in extended precision, and
// the pixels a frame writes into video memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/machine.h"
#include "scenes/rotozoom/rotozoom_draw.h"
#include "scenes/rotozoom/rotozoom_draw_bent.h"
#include "support/machine_fixture.h"
#include "support/same_pixels.h"

namespace {

using namespace scenes;

struct StepCase {
  int16_t angle, zoom;
  RotozoomSteps steps;
};

void PrintTo(const StepCase& c, std::ostream* os) {
  *os << "angle " << c.angle << " zoom " << c.zoom;
}

class RotozoomStepValues : public ::testing::TestWithParam<StepCase> {};

TEST_P(RotozoomStepValues, AreTheFlooredProductsScaledByTheZoom) {
  const StepCase& c = GetParam();
  const RotozoomSteps s = rotozoom_steps(c.angle, c.zoom, 256, 256);
  EXPECT_EQ(s.m, c.steps.m);
  EXPECT_EQ(s.r, c.steps.r);
  EXPECT_EQ(s.u, c.steps.u);
  EXPECT_EQ(s.w, c.steps.w);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotozoomStepValues,
    ::testing::Values(
        // The far end of a pass: 360 x -2, and floor(431.99...) x -2 for the row step in v.
        StepCase{0, -512, {-720, 0, 0, -862}}, StepCase{0, -256, {-360, 0, 0, -431}},
        StepCase{0, 0, {0, 0, 0, 0}},
        // 90 degrees of pi-to-eight-places: sin x 360 floors to 359, cos(theta + pi/2) x 432 to
        // -432.
        StepCase{90, -256, {0, -359, 432, 0}},
        // Truncating division: -13 x 8 / 256 is 0, not -1.
        StepCase{2, -8, {-11, 0, 0, -13}}),
    [](const auto& info) {
      return "angle" + std::to_string(info.param.angle) + "_zoom" +
             std::to_string(-info.param.zoom);
    });

TEST(RotozoomSteps, RowStepStaysBelow432WhereDoubleWouldRoundUp) {
  // In double precision the product rounds to 432 exactly, and the step would be -864.
  const double in_double = std::sin(1.570796325) * double(360.0f) * 1.2;
  ASSERT_EQ(std::floor(in_double), 432.0);
  EXPECT_EQ(rotozoom_steps(0, -512, 256, 256).w, -862);
}

TEST(RotozoomSteps, NegativeZoomNegatesEveryStep) {
  for (int16_t angle : {0, 2, 46, 90, 134, 271, 1022})
    for (int16_t zoom : {8, 200, 504, 512}) {
      const RotozoomSteps p = rotozoom_steps(angle, zoom, 256, 256),
                          n = rotozoom_steps(angle, int16_t(-zoom), 256, 256);
      EXPECT_EQ(n.m, -p.m) << angle << " " << zoom;
      EXPECT_EQ(n.r, -p.r) << angle << " " << zoom;
      EXPECT_EQ(n.u, -p.u) << angle << " " << zoom;
      EXPECT_EQ(n.w, -p.w) << angle << " " << zoom;
    }
}

// --- frames in video memory ----------------------------------------------------

class RotozoomFrame : public kvtest::MachineTest {
 protected:
  void SetUp() override {
    texture_.resize(ROTOZOOM_TEXTURE_BYTES);
    for (uint32_t i = 0; i < texture_.size(); ++i) texture_[i] = uint8_t(i * 13 + (i >> 8) * 7);
  }
  std::vector<uint8_t> screen() {
    const std::span<uint8_t> s = machine().mem.span_linear(pc::VGA_GRAPHICS_BASE, 64000);
    return {s.begin(), s.end()};
  }
  uint8_t texel(uint16_t u, uint16_t v) const { return texture_[(v & 0xFF00) | (u >> 8)]; }
  std::vector<uint8_t> texture_;
};

TEST_F(RotozoomFrame, ZoomZeroFillsTheScreenWithOneTexel) {
  machine();
  for (const auto& [ou, ov] : {std::pair<int16_t, int16_t>{0, 0}, {0x1234, 0x5678}}) {
    rotozoom_draw(ou, ov, 0, 0, texture_, 256, 256);
    EXPECT_TRUE(kvtest::same_pixels(
        screen(), std::vector<uint8_t>(64000, texel(uint16_t(ou), uint16_t(ov)))));
  }
}

TEST_F(RotozoomFrame, PixelsWalkTheStepsFromTheCentre) {
  machine();
  rotozoom_draw(0, 0, 0, -256, texture_, 256, 256);
  // Steps (-360, 0, 0, -431): u starts at 160 x 360 = 57600, v at 100 x 431.
  // Pixel (x, y) is texel (57600 - 360 (x + 1), 43100 - 431 y), in 16 bits.
  const std::vector<uint8_t> s = screen();
  for (const auto& [x, y] :
       {std::pair<uint32_t, uint32_t>{0, 0}, {159, 100}, {319, 199}, {200, 13}})
    EXPECT_EQ(s[320 * y + x], texel(uint16_t(57600 - 360 * (x + 1)), uint16_t(43100 - 431 * y)))
        << x << "," << y;
}

TEST_F(RotozoomFrame, NegativeZoomShowsThePictureHalfTurned) {
  machine();
  rotozoom_draw(0x0340, 0x1180, 34, 300, texture_, 256, 256);
  const std::vector<uint8_t> turned = screen();
  rotozoom_draw(0x0340, 0x1180, 34, -300, texture_, 256, 256);
  const std::vector<uint8_t> s = screen();
  // Pixel (x, y) lies as far on one side of the centre as (318 - x, 200 - y) on the other.
  for (uint32_t y = 1; y < 200; ++y)
    for (uint32_t x = 0; x < 319; ++x)
      ASSERT_EQ(s[320 * y + x], turned[320 * (200 - y) + 318 - x]) << x << "," << y;
}

TEST_F(RotozoomFrame, BentFrameAddsTwoToTheColumnStepEachRow) {
  machine();
  rotozoom_draw_bent(0, 0, 0, 0, texture_, 256, 256);
  // With zoom 0 only the bend moves: row y steps u by 2 y per pixel.
  const std::vector<uint8_t> s = screen();
  for (uint32_t y : {0u, 1u, 100u, 199u})
    for (uint32_t x : {0u, 127u, 319u})
      EXPECT_EQ(s[320 * y + x], texel(uint16_t(2 * y * (x + 1)), 0)) << x << "," << y;
}

}  // namespace
