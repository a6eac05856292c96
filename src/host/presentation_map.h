// The presentation's map for the player's bar and length: when each scene
// starts and when the program ends, from a run of its own on a machine of
// its own (no frames, no text, no pacing), with the scripted program keys,
// and the checkpoints of that run (a seek ahead can resume from them).
// It takes what a turbo run takes (a few tenths of a second); native front
// ends make it on a thread beside the run (a machine is per thread).
#pragma once

#include <cstdint>
#include <vector>

#include "host/front_end.h"

namespace host {

PresentationMap map_presentation(const PowerOn& power_on, const std::vector<ScriptedKey>& keys);

}  // namespace host
