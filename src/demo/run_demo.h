// The program's entry routine.
#pragma once

#include <cstdint>

#include "demo/scene_table.h"

namespace demo {

// Plays the presentation on the current machine; the result is the exit status.
uint16_t run_demo(const SceneTable& scenes);

}  // namespace demo
