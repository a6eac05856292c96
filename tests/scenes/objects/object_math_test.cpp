// The object scenes' point math and shapes against values worked out by hand
// from their definitions, and the flame filter on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "scenes/objects/cube_lattice.h"
#include "scenes/objects/flame_filter.h"
#include "scenes/objects/object_math.h"
#include "support/machine_fixture.h"

namespace {

using namespace scenes;

class ObjectMath : public kvtest::MachineTest {
 protected:
  void SetUp() override { machine(); }
};

TEST_F(ObjectMath, ConeSpiralLosesTheLastUnitWhereTheShortPiLeavesTheSineBelowOne) {
  const Shape s = cone_spiral();
  struct Case {
    int i;
    Vertex v;
  };
  for (const Case c : {Case{0, {100, 0, -30}}, Case{3, {0, 93, -21}}, Case{6, {-87, 0, -12}},
                       Case{9, {0, -81, -3}}, Case{49, {1, 0, 117}}})
    EXPECT_EQ(s[c.i], c.v) << "point " << c.i;
}

TEST_F(ObjectMath, FlatSpiralIsTheConeAtDepthZero) {
  const Shape cone = cone_spiral(), flat = flat_spiral();
  for (int i = 0; i < SHAPE_POINTS; ++i) EXPECT_EQ(flat[i], (Vertex{cone[i].x, cone[i].y, 0})) << i;
}

TEST_F(ObjectMath, RingSphereHasThreeRingsEachSideThenEightPointsAtTheOrigin) {
  const Shape s = ring_sphere();
  const Vertex first_ring[7] = {{48, 0, 10},    {24, 42, 10},  {-24, 42, 10}, {-48, 0, 10},
                                {-24, -42, 10}, {24, -42, 10}, {48, 0, 10}};
  for (int j = 0; j < 7; ++j) {
    EXPECT_EQ(s[j], first_ring[j]) << j;
    EXPECT_EQ(s[21 + j], (Vertex{first_ring[j].x, first_ring[j].y, -10})) << 21 + j;
  }
  // The first point of each ring: (int R, 0) at its height, R 48.8, 39.5, 22.7.
  struct Ring {
    int first;
    Vertex v;
  };
  for (const Ring r : {Ring{7, {39, 0, 30}}, Ring{14, {22, 0, 44}}, Ring{28, {39, 0, -30}},
                       Ring{35, {22, 0, -44}}})
    EXPECT_EQ(s[r.first], r.v) << r.first;
  for (int i = 42; i < SHAPE_POINTS; ++i) EXPECT_EQ(s[i], (Vertex{0, 0, 0})) << i;
}

TEST(CubeLattice, SideFacesLayerByLayerThenTwoPointsAtTheOrigin) {
  EXPECT_EQ(CUBE_LATTICE[0], (Vertex{-50, -50, -50}));
  EXPECT_EQ(CUBE_LATTICE[5], (Vertex{-50, 17, -50}));
  EXPECT_EQ(CUBE_LATTICE[12], (Vertex{-50, -50, -17}));
  EXPECT_EQ(CUBE_LATTICE[47], (Vertex{50, 50, 50}));
  for (int i = 0; i < 48; ++i) {
    const Vertex v = CUBE_LATTICE[i];
    EXPECT_TRUE(std::abs(v.x) == 50 || std::abs(v.y) == 50) << i;
    EXPECT_EQ(v.z, (std::array<int16_t, 4>{-50, -17, 17, 50}[i / 12])) << i;
  }
  EXPECT_EQ(CUBE_LATTICE[48], (Vertex{0, 0, 0}));
  EXPECT_EQ(CUBE_LATTICE[49], (Vertex{0, 0, 0}));
}

TEST_F(ObjectMath, ZeroAnglesCopyEveryPointUnchanged) {
  set_rotation(0, 0, 0);
  const std::vector<Vertex> src{{32767, -32768, 1}, {-1, 0, 32767}, {100, -17, -50}};
  std::vector<Vertex> dst(src.size());
  rotate_vertices(src.data(), dst.data(), int16_t(src.size()));
  EXPECT_EQ(dst, src);
}

TEST_F(ObjectMath, ResultsTruncateTowardZeroAndKeepTheirLow16Bits) {
  // 45 degrees about the first axis: x' = c1 x + s1 y, y' = c1 y - s1 x, with
  // s1 = 0.70709038 and c1 = 0.70712316 as floats (3.1415 in place of pi).
  set_rotation(45, 0, 0);
  const Vertex src[2] = {{30000, 30000, 7}, {30000, -20000, 0}};
  Vertex dst[2];
  rotate_vertices(src, dst, 2);
  EXPECT_EQ(dst[0], (Vertex{-23110, 0, 7}));    // 42426.4 wraps; 0.98 truncates to 0
  EXPECT_EQ(dst[1], (Vertex{7071, 30181, 0}));  // -35355.2 wraps
}

TEST_F(ObjectMath, RotationKeepsSingleFloatsOfTheShortPi) {
  set_rotation(90, 180, 0);
  const Rotation& r = current_rotation();
  EXPECT_EQ(r.s1, 1.0f);                  // sin(1.57075) rounds to 1 as a float
  EXPECT_NEAR(r.c1, 4.63268e-5f, 1e-9f);  // pi / 2 - 1.57075
  EXPECT_GT(r.s2, 0.0f);                  // sin(3.1415) is above 0
  EXPECT_EQ(r.s3, 0.0f);
  EXPECT_EQ(r.c3, 1.0f);
}

TEST_F(ObjectMath, NothingIsRotatedForCountsOfZeroOrBelow) {
  set_rotation(10, 20, 30);
  const Vertex src{5, 6, 7};
  Vertex dst{1, 2, 3};
  rotate_vertices(&src, &dst, 0);
  rotate_vertices(&src, &dst, -1);
  EXPECT_EQ(dst, (Vertex{1, 2, 3}));
}

TEST_F(ObjectMath, SortPutsTheLargestDepthLastAndKeepsEqualDepthsInOrder) {
  const std::vector<Vertex> v{{0, 0, 5},     {0, 0, -3},     {0, 0, 5},
                              {0, 0, 32767}, {0, 0, -32768}, {0, 0, 0}};
  std::vector<uint16_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  sort_by_depth(order.data(), v.data(), int16_t(v.size()));
  EXPECT_EQ(order, (std::vector<uint16_t>{4, 1, 5, 0, 2, 3}));
}

TEST_F(ObjectMath, MorphMovesAtMostTwoUnitsPerCoordinate) {
  Vertex current{0, 0, 0};
  const Vertex target{5, -1, -7};
  for (const Vertex expected : {Vertex{2, -1, -2}, Vertex{4, -1, -4}, Vertex{5, -1, -6},
                                Vertex{5, -1, -7}, Vertex{5, -1, -7}}) {
    morph_step(&current, &target, 1);
    EXPECT_EQ(current, expected);
  }
}

TEST_F(ObjectMath, MorphDistanceIsTakenIn16Bits) {
  // 32767 - (-32768) wraps to -1: one step down, not two up.
  Vertex current{-32768, 0, 0};
  const Vertex target{32767, 0, 0};
  morph_step(&current, &target, 1);
  EXPECT_EQ(current, (Vertex{32767, 0, 0}));
}

TEST_F(ObjectMath, CloudTurnDrawsTheNearestPointLast) {
  PointCloud cloud;
  cloud.current = cone_spiral();
  cloud.turn(0, 0, 0);
  EXPECT_EQ(cloud.rotated, cloud.current);
  EXPECT_EQ(cloud.order.front(), 0);  // z climbs with the index
  EXPECT_EQ(cloud.order.back(), 49);
}

// --- the flame filter --------------------------------------------------------

class FlameFilter : public ObjectMath {};

TEST_F(FlameFilter, WorkedValuesTwoRowsUp) {
  struct Case {
    uint8_t fill;
    uint8_t result;
  };
  // 4 x 13 = 52, / 4 = 13, - 3 = 10; 4 x 3 = 12, / 4 = 3, - 3 = 0; 15 / 4 = 3 gives 0; 255 gives
  // 252.
  for (const Case c : {Case{13, 10}, Case{3, 0}, Case{4, 1}, Case{0, 0}, Case{255, 252}}) {
    std::vector<uint8_t> p(flame_filter_bytes(8, 4), c.fill);
    flame_filter(p, 8, 4);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(p[i], c.result) << int(c.fill) << " at " << i;
    for (size_t i = 32; i < p.size(); ++i)
      ASSERT_EQ(p[i], c.fill) << "row below the written ones, " << i;
  }
  std::vector<uint8_t> p(flame_filter_bytes(8, 1), 3);
  p[2 * 8 + 3] = 6;  // 3 + 6 + 3 + 3 = 15: still 0
  flame_filter(p, 8, 1);
  EXPECT_EQ(p[3], 0);
}

TEST_F(FlameFilter, OnePixelSpreadsFromTheRowsAroundIt) {
  // 4 pixels wide, 4 rows written, a pixel of 200 at column 1 of row 4.
  std::vector<uint8_t> p(flame_filter_bytes(4, 4), 0);
  p[4 * 4 + 1] = 200;
  flame_filter(p, 4, 4);
  const std::vector<uint8_t> written{0,  47, 0,  0,   // row 0: the pixel is two rows below row 2
                                     0,  0,  0,  0,   // row 1
                                     47, 47, 47, 0,   // row 2: row 4, the pixel and its neighbours
                                     0,  0,  0,  0};  // row 3
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 16), written);
  EXPECT_EQ(p[4 * 4 + 1], 200);  // rows 4 to 7 as drawn
}

TEST_F(FlameFilter, RowEndsTakeTheirNeighboursFromTheAdjacentRows) {
  std::vector<uint8_t> p(flame_filter_bytes(4, 2), 0);
  p[2 * 4 - 1] = 100;  // last of row 1: left of row 2's first pixel
  p[3 * 4] = 60;       // first of row 3: right of row 2's last pixel
  flame_filter(p, 4, 2);
  EXPECT_EQ(p[0], 22);  // 100 / 4 - 3
  EXPECT_EQ(p[3], 12);  // 60 / 4 - 3
  EXPECT_EQ(p[4], 12);  // row 3's own first pixel, two rows up
  EXPECT_EQ(p[7], 0);   // row 3's last pixel has row 4's first, 0, on its right
}

TEST_F(FlameFilter, TheDotSceneBitmapKeepsRows198To201) {
  std::vector<uint8_t> p(flame_filter_bytes(320, 198));
  ASSERT_EQ(p.size(), 320u * 202);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 7 + i / 320);
  const std::vector<uint8_t> before = p;
  flame_filter(p, 320, 198);
  EXPECT_TRUE(std::equal(p.begin() + 198 * 320, p.end(), before.begin() + 198 * 320));
  EXPECT_NE(std::vector<uint8_t>(p.begin(), p.begin() + 320),
            std::vector<uint8_t>(before.begin(), before.begin() + 320));
}

TEST_F(FlameFilter, LeavesATooShortRunAlone) {
  std::vector<uint8_t> p(flame_filter_bytes(320, 198) - 1, 13);
  flame_filter(p, 320, 198);
  EXPECT_EQ(p, std::vector<uint8_t>(p.size(), 13));
}

}  // namespace
