// The rotating picture's schedule: passes, zooms and the fade, and a key
// pressed while the first pass runs.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/graphics_start.h"
#include "scenes/rotozoom/rotozoom_scene.h"
#include "scenes/scene_fixture.h"

namespace {

using namespace scenes;

TEST(RotozoomSchedule, FourPassesOf128FramesFadingOverTheLast64) {
  RotozoomState s;
  std::vector<int16_t> zooms;   // as each frame is drawn
  std::vector<uint16_t> fades;  // frames followed by a fade step
  for (uint16_t frame = 0;; ++frame) {
    ASSERT_LT(frame, 600);
    zooms.push_back(s.zoom);
    EXPECT_EQ(s.pass, frame / 128) << frame;
    const RotozoomStep step = rotozoom_advance(s);
    if (step.fade) fades.push_back(frame);
    if (step.done) break;
  }
  ASSERT_EQ(zooms.size(), 512u);
  // Each pass: 0, -8, ... -504 shrinking, then -512, -504, ... -8 growing.
  for (uint16_t f = 0; f < 512; ++f) {
    const int k = f % 128;
    EXPECT_EQ(zooms[f], k <= 64 ? -8 * k : -8 * (128 - k)) << f;
  }
  // From the turn of the fourth pass (the frame at -504) to its end.
  ASSERT_EQ(fades.size(), 64u);
  EXPECT_EQ(fades.front(), 3 * 128 + 63);
  EXPECT_EQ(fades.back(), 510);
  EXPECT_EQ(s.angle, 1024);
  EXPECT_EQ(s.ov, 0);  // 512 half texels: 256 whole ones, round the texture
}

class RotozoomScene : public scenetest::SceneTest {};

TEST_F(RotozoomScene, AKeyInTheFirstPassEndsItWithoutFade) {
  start(5);
  const uint64_t key_at = machine().clock.now() + 500'000'000;  // well inside the first 128 frames
  machine().keyboard.press(pc::keys::SPACE, key_at);
  EXPECT_EQ(rotozoom_scene(), 1);
  EXPECT_LT(machine().clock.now() - key_at, 30'000'000u);  // within the frame it was pressed in
  EXPECT_TRUE(machine().keyboard.waiting());
  EXPECT_EQ(dac(), scenetest::decode_picture(ROTOZOOM_TEXTURE_FILE, 256, 256).palette);
  EXPECT_EQ(host_.out, "");
}

TEST_F(RotozoomScene, APictureCutShortAfterItsSignatureStillPlays) {
  start(5);
  shorten(ROTOZOOM_TEXTURE_FILE, 100);
  const storage::MemoryStats before = memory();
  machine().keyboard.press_now(pc::keys::SPACE);
  EXPECT_EQ(rotozoom_scene(), 1);
  EXPECT_EQ(host_.out, "");
  gfx::gfx_stop();  // releases the resident driver image
  EXPECT_EQ(memory().far_heap_free, before.far_heap_free);
  EXPECT_EQ(memory().expanded_free, before.expanded_free);
}

}  // namespace
