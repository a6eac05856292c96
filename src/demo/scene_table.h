// The ten entries of the presentation, in the order run_demo plays them
// (demo/scene_list.h). The scenes layer fills them (scenes/scene_table.h); an
// entry not filled is a routine that returns at once.
#pragma once

#include <array>
#include <cstdint>

namespace demo {

struct SceneEntry {
  const char* routine_name;  // as the timeline shows it: "scene 4 rotozoom_scene"
  uint16_t (*run)();         // 1 when the scene ran, 0 when it gave up
};

using SceneTable = std::array<SceneEntry, 10>;

// Every entry named, none filled.
SceneTable empty_scene_table();

}  // namespace demo
