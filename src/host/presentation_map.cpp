/*
 * Runs the program once on a fresh machine with the scripted keys queued, then reads the scene
 * starts off the timeline's marks and the length off the clock.
 */
#include "host/presentation_map.h"

#include "demo/run_demo.h"
#include "pc/machine.h"
#include "scenes/scene_table.h"

namespace host {

PresentationMap map_presentation(const PowerOn& power_on, const std::vector<ScriptedKey>& keys) {
  PresentationMap map;
  Checkpoints checkpoints;
  CheckpointTaker taker(checkpoints);
  const auto built =
      build_machine({.profile = power_on.profile, .c_drive = power_on.c_drive, .host = &taker});
  pc::Machine& machine = *built;
  for (const ScriptedKey& k : keys) machine.keyboard.press(k.key, k.at_ns);
  if (power_on.program) power_on.program();
  else demo::run_demo(scenes::scene_table());
  map.checkpoints = checkpoints.kept();
  map.length_ns = machine.clock.now();
  for (const pc::Mark& m : machine.timeline.marks()) {
    std::string_view rest;
    const int scene = scene_of_mark(m.label, rest);
    if (scene < 1 || rest == "done") continue;
    // Scenes count from 1. If scene 3 is the first one marked, the list grows to three entries,
    // the first two NEVER; a repeated mark overwrites the start.
    if (map.scene_starts.size() < size_t(scene)) map.scene_starts.resize(size_t(scene), pc::NEVER);
    map.scene_starts[size_t(scene) - 1] = m.ns;
  }
  return map;
}

}  // namespace host
