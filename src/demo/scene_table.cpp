/*
 * Supplies a table with every scene named and a do-nothing routine in each place, so run_demo can
 * call any entry without testing for null.
 */
#include "demo/scene_table.h"

namespace demo {

namespace {
// 1 reports a scene that ran, not one that gave up.
uint16_t returns_at_once() { return 1; }
}  // namespace

SceneTable empty_scene_table() {
  return {{{"face_scene", returns_at_once},
           {"dot_objects_scene", returns_at_once},
           {"sprite_objects_scene", returns_at_once},
           {"rotozoom_scene", returns_at_once},
           {"plasma_scene", returns_at_once},
           {"second_plasma_scene", returns_at_once},
           {"third_plasma_scene", returns_at_once},
           {"water_scene", returns_at_once},
           {"lens_scene", returns_at_once},
           {"credits_scene", returns_at_once}}};
}

}  // namespace demo
