// The dot and sprite object scenes: their frame courses, the key rules, a
// clipped sprite and files cut short. Their failures, durations and pictures
// at fixed times are with the other scenes' in scenes_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/graphics_start.h"
#include "gfx/primitives.h"
#include "gfx/targets.h"
#include "pc/c_runtime.h"
#include "scenes/objects/dot_objects_scene.h"
#include "scenes/objects/sprite_objects_scene.h"
#include "scenes/scene_fixture.h"

namespace {

using namespace scenes;

// --- frame courses -------------------------------------------------------------

// Frame numbers (from 1) at which a course's flag is set, and the last frame.
struct DotRun {
  std::vector<int> read_key, fade_out, fade_in, morph;
  int frames = 0;
};

DotRun run_dot_course(std::vector<int> key_frames) {
  DotCourse course;
  DotRun r;
  for (int n = 1; n < 5000; ++n) {
    const bool key = std::find(key_frames.begin(), key_frames.end(), n) != key_frames.end();
    const DotFrame f = course.next(key);
    if (f.read_key) r.read_key.push_back(n);
    if (f.fade_out) r.fade_out.push_back(n);
    if (f.fade_in) r.fade_in.push_back(n);
    if (f.morph) r.morph.push_back(n);
    if (f.last) {
      r.frames = n;
      break;
    }
  }
  return r;
}

std::vector<int> frames(int first, int last) {
  std::vector<int> v;
  for (int n = first; n <= last; ++n) v.push_back(n);
  return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DotCourse, WithoutAKeyDraws903FramesFadingInThenOutInPhaseThree) {
  const DotRun r = run_dot_course({});
  EXPECT_EQ(r.frames, 903);
  EXPECT_EQ(r.fade_in, frames(1, 64));
  EXPECT_EQ(r.fade_out,
            frames(839, 902));  // t from 237 to 300 in phase 3, which starts in frame 602
  EXPECT_EQ(r.morph, frames(301, 500) + frames(602, 801) + frames(903, 903));
  EXPECT_TRUE(r.read_key.empty());
}

TEST(DotCourse, AKeyInFrameTenIsReadAndFadesOutUntilFrame73) {
  const DotRun r =
      run_dot_course({10, 11, 40});  // still waiting, then a second key: neither is read
  EXPECT_EQ(r.read_key, std::vector<int>{10});
  EXPECT_EQ(r.fade_out, frames(10, 73));
  EXPECT_EQ(r.fade_in, frames(1, 9));
  EXPECT_EQ(r.frames, 74);
}

TEST(DotCourse, TargetsFollowThePhases) {
  DotCourse course;
  std::vector<ShapeKind> targets;
  for (int n = 1; n <= 903; ++n) {
    const DotFrame f = course.next(false);
    if (n == 300 || n == 301 || n == 602) targets.push_back(f.target);
    EXPECT_EQ(f.a1, n);
    EXPECT_EQ(f.a3, 3 * n);  // never wrapped
  }
  EXPECT_EQ(targets, (std::vector<ShapeKind>{SHAPE_CONE, SHAPE_FLAT, SHAPE_SPHERE}));
}

TEST(SpriteCourse, Draws1003FramesWithAnglesKeptBelow360) {
  SpriteCourse course;
  int drawn = 0;
  std::vector<int> morphs, changes;
  ShapeKind target = SHAPE_CUBE;
  for (int n = 1; n < 5000; ++n) {
    const SpriteFrame f = course.next();
    if (f.leave) break;
    ++drawn;
    for (int16_t a : {f.a1, f.a2, f.a3}) {
      ASSERT_GE(a, 0) << "frame " << n;
      ASSERT_LE(a, 359) << "frame " << n;
    }
    if (n == 179) {
      EXPECT_EQ(f.a2, 358);
    } else if (n == 180) {
      EXPECT_EQ(f.a2, 0);  // 360 lowered in the same step
    }
    if (f.morph) morphs.push_back(n);
    if (f.target != target) changes.push_back(n), target = f.target;
  }
  EXPECT_EQ(drawn, 1003);
  EXPECT_EQ(changes,
            (std::vector<int>{101, 402, 703}));  // toward the cone, the flat spiral, the sphere
  EXPECT_EQ(morphs, frames(101, 300) + frames(402, 601) + frames(703, 902));
}

// --- the scenes on the emulated PC --------------------------------------------

struct Scene {
  const char* name;
  uint16_t (*run)();
};
const Scene DOTS{"dot_objects", dot_objects_scene};
const Scene SPRITES{"sprite_objects", sprite_objects_scene};

class ObjectScene : public scenetest::SceneTest {
 protected:
  // Runs a scene that must succeed; the emulated seconds it took.
  double emulated_seconds(const Scene& scene) {
    const uint64_t t0 = machine().clock.now();
    EXPECT_EQ(scene.run(), 1);
    return double(machine().clock.now() - t0) / 1e9;
  }
};

TEST_F(ObjectScene, DotsReadTheFirstKeyAndLeaveTheSecond) {
  start(5);
  machine().keyboard.press_now(pc::keys::SPACE);
  machine().keyboard.press_now(pc::keys::ESC);
  const double seconds = emulated_seconds(DOTS);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(pc::c_runtime::bioskey(0) >> 8, pc::keys::ESC.scan);
  EXPECT_FALSE(machine().keyboard.waiting());
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));  // 64 fade-out frames, from frame 1
  EXPECT_LT(seconds, 2.5);                         // 65 frames, not 903
}

TEST_F(ObjectScene, SpritesDrawTheFirstFrameThenFadeWithTheKeyLeftWaiting) {
  start(5);
  machine().keyboard.press_now(pc::keys::SPACE);
  const double seconds = emulated_seconds(SPRITES);
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
  // 64 waits of 5 ticks at rate 18 (1518 a second), one after the frame and one per step.
  EXPECT_GE(seconds, 64 * 5 / 1518.0);
  EXPECT_LT(seconds, 1.0);
  // The first frame: the picture with the sprites over a small part of it.
  const std::vector<uint8_t> shown = screen();
  const std::vector<uint8_t> picture =
      scenetest::decode_picture(SPRITE_PICTURE_FILE, 320, 200).pixels;
  const auto differ = std::inner_product(shown.begin(), shown.end(), picture.begin(), 0,
                                         std::plus<>(), std::not_equal_to<>());
  EXPECT_GT(differ, 0);
  EXPECT_LT(differ, 64000 / 4);
}

// A scene failing with graphics started frees the bitmap it had selected;
// the next scene that allocates the same record still draws into it.
TEST_F(ObjectScene, DotsStillDrawAfterTheSpriteSceneFailedOnItsSprite) {
  start(5, {"sf01.aim"});
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(dot_objects_scene(), 1);  // leaves graphics started
  EXPECT_EQ(sprite_objects_scene(), 0);
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(dot_objects_scene(), 1);
  const std::vector<uint8_t> shown = screen();
  EXPECT_GT(std::count_if(shown.begin(), shown.end(), [](uint8_t p) { return p != 0; }), 1000);
}

// --- a sprite at the top left --------------------------------------------------

TEST_F(ObjectScene, ASpriteLeftOfAndAboveTheBitmapIsClippedNotRejected) {
  start(5);
  const pc::FarPtr work = gfx::shared_bitmap(1);
  ASSERT_EQ(gfx::bitmap_alloc(work, 320, 200, storage::MEM_CONVENTIONAL), 1);
  gfx::gfx_select_target(gfx::TARGET_BITMAP, work);
  gfx::gfx_clear();
  // A 4 x 4 sprite: colour 10 + 4 row + column, the last of row 2 the key colour.
  const pc::FarPtr sprite = pc::c_runtime::farmalloc(gfx::IMAGE_HEADER_BYTES + 16);
  std::span<uint8_t> s = machine().mem.span(sprite, gfx::IMAGE_HEADER_BYTES + 16);
  s[0] = 4, s[1] = 0, s[2] = 4, s[3] = 0;
  for (int i = 0; i < 16; ++i) s[4 + i] = uint8_t(10 + i);
  s[4 + 4 * 2 + 3] = SPRITE_KEY_COLOUR;
  PointCloud cloud;
  cloud.rotated[0] = {-162, -72, 0};  // top left corner at (-2, -2)
  for (int i = 1; i < SHAPE_POINTS; ++i) cloud.rotated[i] = {1000, 1000, 0};  // wholly outside
  for (int i = 0; i < SHAPE_POINTS; ++i) cloud.order[i] = uint16_t(i);
  const uint16_t error = gfx::gfx_last_error();
  sprite_objects_draw(cloud, sprite);
  EXPECT_EQ(gfx::gfx_last_error(), error);
  std::span<uint8_t> p = machine().mem.span(gfx::bitmap_at(work)->pixels.base, 64000);
  // Rows 2 and 3, columns 2 and 3 of the sprite land at (0, 0) to (1, 1); the key colour leaves 0.
  EXPECT_EQ((std::vector<uint8_t>{p[0], p[1], p[2], p[320], p[321], p[322], p[640]}),
            (std::vector<uint8_t>{20, 0, 0, 24, 25, 0, 0}));
  pc::c_runtime::farfree(sprite);
  gfx::bitmap_free(work);
}

// --- files cut short ----------------------------------------------------------

// The scene does not look at how the picture decoded or the sprite unpacked;
// a sprite whose header does not fit its block is not drawn.
class ObjectSceneShortFile : public ObjectScene,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(ObjectSceneShortFile, RunsWithWhatWasReadAndGivesBackAllItTook) {
  start(5);
  shorten(GetParam(), 20);  // past the header, a few bytes into the data
  machine().keyboard.press_now(pc::keys::SPACE);
  const storage::MemoryStats before = memory();
  EXPECT_EQ(sprite_objects_scene(), 1);
  EXPECT_EQ(host_.out, "");
  gfx::gfx_stop();
  EXPECT_EQ(memory().far_heap_free, before.far_heap_free);
}

INSTANTIATE_TEST_SUITE_P(Files, ObjectSceneShortFile, ::testing::Values("kvlab.gif", "sf01.aim"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
