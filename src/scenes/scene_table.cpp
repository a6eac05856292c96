#include "scenes/scene_table.h"

#include "demo/scene_list.h"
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

// A scene's routine as a table entry: most are one already.
template <auto routine>
uint16_t entry() {
  return routine();
}
// The water over the whole screen.
template <>
uint16_t entry<water_scene>() {
  return water_scene(320, 200);
}
// The credits have no result; the table's entries all return one.
template <>
uint16_t entry<credits_scene>() {
  credits_scene();
  return 1;
}

}  // namespace

demo::SceneTable scene_table() {
#define KV_SCENE_ENTRY(routine) demo::SceneEntry{#routine, entry<routine>},
  return {{KV_SCENES(KV_SCENE_ENTRY)}};
#undef KV_SCENE_ENTRY
}

}  // namespace scenes
