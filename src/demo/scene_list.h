// The ten scenes in the order run_demo plays them, each by the name of its
// routine as the timeline shows it ("scene 4 rotozoom_scene"). This is the
// one list: demo names the table's entries from it, the scenes layer gives
// each entry its routine (scenes/scene_table.cpp), the tests walk the table.
#pragma once

#define KV_SCENES(SCENE)      \
  SCENE(face_scene)           \
  SCENE(dot_objects_scene)    \
  SCENE(sprite_objects_scene) \
  SCENE(rotozoom_scene)       \
  SCENE(plasma_scene)         \
  SCENE(second_plasma_scene)  \
  SCENE(third_plasma_scene)   \
  SCENE(water_scene)          \
  SCENE(lens_scene)           \
  SCENE(credits_scene)
