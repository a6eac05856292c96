// The scene table with every scene built so far in its entry.
#pragma once

#include "demo/scene_table.h"

namespace scenes {

demo::SceneTable scene_table();

}  // namespace scenes
