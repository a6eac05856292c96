// The program's entry routine.
#pragma once

#include <cstdint>

#include "demo/scene_table.h"

namespace demo {

// Plays the presentation on the current machine; the result is the exit status.
// Before each scene it offers the host a checkpoint (pc::Host::checkpoint).
uint16_t run_demo(const SceneTable& scenes);
// Goes on from a checkpoint: on a machine whose state was copied
// (pc::Machine::copy_state_from) from one that stood at a checkpoint.
uint16_t resume_demo(const SceneTable& scenes);

}  // namespace demo
