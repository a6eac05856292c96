#include "host/checkpoints.h"

#include <algorithm>

#include "drivers/vga/vga_driver.h"
#include "pc/machine.h"

namespace host {

std::unique_ptr<pc::Machine> build_machine(const pc::MachineConfig& config) {
  auto machine = std::make_unique<pc::Machine>(config);
  drivers::install_vga_driver(*machine);
  return machine;
}

void Checkpoints::take(const pc::Machine& machine, int scene, size_t viewer_keys,
                       uint64_t text_seen) {
  const uint64_t now = machine.clock.now();
  const auto at = std::lower_bound(kept_.begin(), kept_.end(), now,
                                   [](const Checkpoint& c, uint64_t t) { return c.ns < t; });
  if (at != kept_.end() && at->ns == now) return;
  auto copy = build_machine({.profile = &machine.profile(),
                             .c_drive = machine.dos.drive().root(),
                             .current = false,
                             .cleared = false});
  copy->copy_state_from(machine);
  kept_.insert(at, {std::shared_ptr<const pc::Machine>(std::move(copy)), now, scene, viewer_keys,
                    text_seen});
}

void Checkpoints::add_from(const std::vector<Checkpoint>& others, uint64_t first_viewer_key_ns) {
  for (const Checkpoint& c : others) {
    if (c.ns > first_viewer_key_ns) break;
    const auto at = std::lower_bound(kept_.begin(), kept_.end(), c.ns,
                                     [](const Checkpoint& k, uint64_t t) { return k.ns < t; });
    if (at == kept_.end() || at->ns != c.ns) kept_.insert(at, c);
  }
}

void Checkpoints::viewer_key_pressed(uint64_t at_ns) {
  std::erase_if(kept_, [at_ns](const Checkpoint& c) { return c.ns > at_ns; });
}

void Checkpoints::viewer_keys_cut(size_t kept) {
  std::erase_if(kept_, [kept](const Checkpoint& c) { return c.viewer_keys > kept; });
}

const Checkpoint* Checkpoints::before_time(uint64_t ns) const {
  const uint64_t margin = 2 * pc::vga_frame_ns();
  if (ns < margin) return nullptr;
  const auto after = std::upper_bound(kept_.begin(), kept_.end(), ns - margin,
                                      [](uint64_t t, const Checkpoint& c) { return t < c.ns; });
  return after == kept_.begin() ? nullptr : &*std::prev(after);
}

const Checkpoint* Checkpoints::before_scene(int scene) const {
  // All kept are of the run as it now stands, so in the order of its scenes.
  const auto after = std::find_if(kept_.begin(), kept_.end(),
                                  [scene](const Checkpoint& c) { return c.scene > scene; });
  return after == kept_.begin() ? nullptr : &*std::prev(after);
}

std::unique_ptr<pc::Machine> Checkpoints::resume(const Checkpoint& from, pc::Host* host) const {
  auto machine = build_machine({.profile = &from.machine->profile(),
                                .c_drive = from.machine->dos.drive().root(),
                                .host = host,
                                .cleared = false});
  machine->copy_state_from(*from.machine);
  return machine;
}

void CheckpointTaker::checkpoint() { store_.take(pc::machine(), ++scene_, 0, text_seen_); }

}  // namespace host
