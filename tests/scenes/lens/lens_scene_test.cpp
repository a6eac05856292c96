// The lens scene's motion belongs to the program's run: a second run of the
// scene goes on from where the first left the lens.
#include <gtest/gtest.h>

#include "scenes/lens/lens_scene.h"
#include "scenes/scene_fixture.h"

namespace {

using namespace scenes;

class LensScene : public scenetest::SceneTest {};

TEST_F(LensScene, ASecondRunGoesOnFromWhereTheFirstLeftTheLens) {
  start(5);
  for (const LensPosition expected : {LensPosition{15, 6}, LensPosition{30, 12}}) {
    machine().keyboard.press_now(pc::keys::SPACE);
    EXPECT_EQ(lens_scene(), 1);
    EXPECT_EQ(lens_state().x.position, expected.x);
    EXPECT_EQ(lens_state().y.position, expected.y);
    machine().keyboard.take();
  }
  EXPECT_EQ(host_.out, "");
}

}  // namespace
