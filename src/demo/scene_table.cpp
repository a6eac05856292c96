/*
 * Expands the scene list into named entries that share one placeholder routine, which returns 1.
 */
#include "demo/scene_table.h"

#include "demo/scene_list.h"

namespace demo {

namespace {
uint16_t returns_at_once() { return 1; }
}  // namespace

SceneTable empty_scene_table() {
#define KV_NAMED_ENTRY(routine) SceneEntry{#routine, returns_at_once},
  return {{KV_SCENES(KV_NAMED_ENTRY)}};
#undef KV_NAMED_ENTRY
}

}  // namespace demo
