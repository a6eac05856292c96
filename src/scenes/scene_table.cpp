#include "scenes/scene_table.h"

#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/third_plasma_scene.h"
#include "scenes/water/water_scene.h"

namespace scenes {

namespace {
uint16_t water_full_screen() { return water_scene(320, 200); }
}  // namespace

demo::SceneTable scene_table() {
  demo::SceneTable table = demo::empty_scene_table();
  table[4].run = plasma_scene;
  table[5].run = second_plasma_scene;
  table[6].run = third_plasma_scene;
  table[7].run = water_full_screen;
  return table;
}

}  // namespace scenes
