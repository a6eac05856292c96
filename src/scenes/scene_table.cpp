#include "scenes/scene_table.h"

namespace scenes {

demo::SceneTable scene_table() { return demo::empty_scene_table(); }

}  // namespace scenes
