/*
 * Fills the first ten entries of the demo's table with the scenes' entry functions, the index
 * fixing which scene an entry runs. Entries beyond these stay as empty_scene_table made them. Two
 * small wrappers adapt scenes whose signature does not match the entries, which take no arguments
 * and return a uint16_t.
 */
#include "scenes/scene_table.h"

#include "scenes/credits/credits_scene.h"
#include "scenes/face/face_scene.h"
#include "scenes/lens/lens_scene.h"
#include "scenes/objects/dot_objects_scene.h"
#include "scenes/objects/sprite_objects_scene.h"
#include "scenes/plasma/plasma_scene.h"
#include "scenes/plasma/second_plasma_scene.h"
#include "scenes/plasma/third_plasma_scene.h"
#include "scenes/rotozoom/rotozoom_scene.h"
#include "scenes/water/water_scene.h"

namespace scenes {

namespace {
// Fixes the size at 320 x 200, as an entry cannot pass one.
uint16_t water_full_screen() { return water_scene(320, 200); }
// The credits have no result; the table's entries all return one.
uint16_t credits_entry() {
  credits_scene();
  return 1;
}
}  // namespace

demo::SceneTable scene_table() {
  demo::SceneTable table = demo::empty_scene_table();
  table[0].run = face_scene;
  table[1].run = dot_objects_scene;
  table[2].run = sprite_objects_scene;
  table[3].run = rotozoom_scene;
  table[4].run = plasma_scene;
  table[5].run = second_plasma_scene;
  table[6].run = third_plasma_scene;
  table[7].run = water_full_screen;
  table[8].run = lens_scene;
  table[9].run = credits_entry;
  return table;
}

}  // namespace scenes
