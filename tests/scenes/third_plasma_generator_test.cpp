// The cloud generator's three operations on a small bitmap target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "gfx/bitmap.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "scene_fixture.h"
#include "scenes/plasma/third_plasma_generator.h"
#include "support/same_pixels.h"

namespace {

using namespace scenes;

// Draws on a shared bitmap instead of the screen, so each test starts from pixels that are all 0,
// the value these tests treat as unset.
class CloudGenerator : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    start(1);
    bitmap_ = gfx::shared_bitmap(0);
    ASSERT_EQ(gfx::bitmap_alloc(bitmap_, 320, 200, storage::MEM_CONVENTIONAL), 1);
    gfx::gfx_select_target(gfx::TARGET_BITMAP, bitmap_);
    gfx::gfx_clear();
  }
  void TearDown() override {
    // The screen becomes the target again before the bitmap is freed, so no drawing target refers
    // to released memory.
    gfx::gfx_select_target(gfx::TARGET_SCREEN);
    gfx::bitmap_free(bitmap_);
    SceneTest::TearDown();
  }
  // Returns a copy, so a picture taken before an operation can be compared with one taken after
  // it. The 64000 bytes are the 320 x 200 allocated in SetUp.
  std::vector<uint8_t> pixels() {
    const std::span<uint8_t> s = machine().mem.span(gfx::bitmap_first_pixel(bitmap_), 64000);
    return {s.begin(), s.end()};
  }

  pc::FarPtr bitmap_;
};

// The bound d is the Euclidean distance with its fraction dropped: 319² + 199² = 141362, whose
// root is 375.98, gives 375. A zero-length edge permits only 0.
TEST_F(CloudGenerator, DisplacementStaysWithinTheEdgeLength) {
  pc::c_runtime::srand(7);
  struct Case {
    int16_t x1, y1, x2, y2, d;
  };
  for (const Case c : {Case{0, 0, 0, 0, 0}, Case{0, 0, 3, 4, 5}, Case{319, 199, 0, 0, 375},
                       Case{10, 0, 0, 0, 10}}) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
      const int v = plasma_displacement(c.x1, c.y1, c.x2, c.y2);
      ASSERT_LE(std::abs(v), c.d) << c.x2;
      seen.insert(v);
    }
    // Both signs come out, not -d every time.
    if (c.d > 0) {
      // The set is ordered, so its first and last elements are the smallest and largest
      // displacement seen.
      EXPECT_TRUE(*seen.begin() < 0 && *seen.rbegin() > 0) << c.d;
    }
  }
}

TEST_F(CloudGenerator, EdgePointKeepsItsValuesInRange) {
  // Replays each random number: the displacement predicts the edge point.
  struct Case {
    uint16_t a, b;
  };
  bool clipped = false, raised = false, refused = false;
  for (const Case c : {Case{250, 250}, Case{1, 1}, Case{200, 200}, Case{120, 60}}) {
    gfx::gfx_put_pixel(0, 0, c.a);
    gfx::gfx_put_pixel(200, 0, c.b);
    for (uint32_t seed = 1; seed < 3000; ++seed) {
      pc::c_runtime::srand(seed);
      const int16_t d = plasma_displacement(0, 0, 200, 0);
      // Seeding again makes plasma_edge_point draw the same random number that produced d.
      pc::c_runtime::srand(seed);
      // Clears the result of the previous seed; otherwise a refused 256 would leave that older
      // value to be read back.
      gfx::gfx_put_pixel(100, 0, 0);
      const uint16_t v = plasma_edge_point(0, 0, 200, 0, 100, 0);
      // The sum is unsigned, so a negative one wraps to a large number and is clipped to 225, not
      // raised to 1. With both ends 1 and d = -5, it becomes 65532.
      const uint16_t sum = uint16_t(((c.a + c.b) >> 1) + d);
      const uint16_t expected = sum > 256 ? 225 : sum == 0 ? 1 : sum;
      ASSERT_EQ(v, expected) << c.a << "+" << c.b << " " << d;
      ASSERT_EQ(gfx::gfx_get_pixel(100, 0),
                v == 256 ? 0 : v);  // 256 is refused: the pixel stays unset
      clipped |= sum > 256;
      raised |= sum == 0;
      refused |= v == 256;
    }
  }
  EXPECT_TRUE(clipped && raised && refused);
}

TEST_F(CloudGenerator, OnePixelSquareIsLeftAlone) {
  gfx::gfx_put_pixel(0, 0, 9);
  gfx::gfx_put_pixel(1, 1, 11);
  const std::vector<uint8_t> before = pixels();
  pc::c_runtime::srand(3);
  plasma_subdivide(0, 0, 1, 1);
  EXPECT_TRUE(kvtest::same_pixels(pixels(), before));
  pc::c_runtime::srand(3);
  const int first = pc::c_runtime::rand();
  pc::c_runtime::srand(3);
  plasma_subdivide(0, 0, 1, 1);
  EXPECT_EQ(pc::c_runtime::rand(), first);  // no random number was taken
}

TEST_F(CloudGenerator, SetEdgePointsAreKeptAndUnsetOnesComputed) {
  // A 3 x 3 square: the corners set, the top midpoint set, the others unset.
  for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) gfx::gfx_put_pixel(x, y, 100);
  // A 7 among corners of 100 makes a recomputed midpoint easy to tell from a kept one.
  gfx::gfx_put_pixel(1, 0, 7);
  plasma_subdivide(0, 0, 2, 2);
  EXPECT_EQ(gfx::gfx_get_pixel(1, 0), 7);
  const uint16_t right = gfx::gfx_get_pixel(2, 1), bottom = gfx::gfx_get_pixel(1, 2),
                 left = gfx::gfx_get_pixel(0, 1);
  for (uint16_t v : {right, bottom, left}) EXPECT_TRUE(v >= 1 && v <= 255) << v;
  // The centre is the mean of the four edge points, without displacement.
  EXPECT_EQ(gfx::gfx_get_pixel(1, 1), (7 + right + bottom + left) >> 2);
}

TEST_F(CloudGenerator, WholePictureCoversTheScreen) {
  pc::c_runtime::srand(1);
  for (auto [x, y] : {std::pair{0, 0}, {319, 199}, {0, 199}, {319, 0}})
    gfx::gfx_put_pixel(x, y, 128);
  plasma_subdivide(0, 0, 319, 199);
  const std::vector<uint8_t> p = pixels();
  // Up to one percent of the 64000 pixels may be 0, since a computed 256 leaves its pixel unset.
  EXPECT_LT(std::count(p.begin(), p.end(), 0), 640);
  EXPECT_GT(std::set<uint8_t>(p.begin(), p.end()).size(), 100u);
}

}  // namespace
