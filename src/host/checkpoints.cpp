/*
 * Keeps copies of a machine in time order and builds new machines from them. A run's host adds
 * entries through take, before_time or before_scene picks one, and resume copies it into a fresh
 * machine. The stored copy is only read, so one entry can be resumed many times.
 */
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

namespace {

// A machine built as `source` was, holding its state.
std::unique_ptr<pc::Machine> copy_of(const pc::Machine& source, pc::Host* host, bool current) {
  auto copy = build_machine({.profile = &source.profile(),
                             .c_drive = source.dos.drive().root(),
                             .host = host,
                             .current = current,
                             .cleared = false});
  copy->copy_state_from(source);
  return copy;
}

}  // namespace

std::vector<Checkpoint>::iterator Checkpoints::slot(uint64_t ns) {
  // The first entry not earlier than ns, so inserting there keeps kept_ sorted.
  return std::lower_bound(kept_.begin(), kept_.end(), ns,
                          [](const Checkpoint& c, uint64_t t) { return c.ns < t; });
}

void Checkpoints::take(const pc::Machine& machine, int scene, size_t viewer_keys,
                       uint64_t text_seen) {
  const uint64_t now = machine.clock.now();
  const auto at = slot(now);
  if (at != kept_.end() && at->ns == now) return;
  kept_.insert(at, {copy_of(machine, nullptr, false), now, scene, viewer_keys, text_seen});
}

void Checkpoints::add_from(const std::vector<Checkpoint>& others, uint64_t first_viewer_key_ns) {
  for (const Checkpoint& c : others) {
    if (c.ns > first_viewer_key_ns) break;
    const auto at = slot(c.ns);
    // The inserted entry shares its machine with the other list; no machine state is copied.
    if (at == kept_.end() || at->ns != c.ns) kept_.insert(at, c);
  }
}

void Checkpoints::viewer_key_pressed(uint64_t at_ns) {
  std::erase_if(kept_, [at_ns](const Checkpoint& c) { return c.ns > at_ns; });
}

void Checkpoints::viewer_keys_cut(size_t kept) {
  // After a cut to 2 keys, an entry that took 2 stays and one that took 3 goes.
  std::erase_if(kept_, [kept](const Checkpoint& c) { return c.viewer_keys > kept; });
}

const Checkpoint* Checkpoints::before_time(uint64_t ns) const {
  const uint64_t margin = 2 * pc::vga_frame_ns();
  // Without this test the unsigned subtraction below would wrap and select the latest checkpoint.
  if (ns < margin) return nullptr;
  const auto after = std::upper_bound(kept_.begin(), kept_.end(), ns - margin,
                                      [](uint64_t t, const Checkpoint& c) { return t < c.ns; });
  return after == kept_.begin() ? nullptr : &*std::prev(after);
}

const Checkpoint* Checkpoints::before_scene(int scene) const {
  // All kept are of the run as it now stands, so in the order of its scenes.
  const auto after = std::find_if(kept_.begin(), kept_.end(),
                                  [scene](const Checkpoint& c) { return c.scene > scene; });
  // An entry for the requested scene itself qualifies, since only later scenes are passed over.
  return after == kept_.begin() ? nullptr : &*std::prev(after);
}

std::unique_ptr<pc::Machine> Checkpoints::resume(const Checkpoint& from, pc::Host* host) const {
  return copy_of(*from.machine, host, true);
}

// Scenes count from 1, as scene_ is raised before it is stored.
void CheckpointTaker::checkpoint() { store_.take(pc::machine(), ++scene_, 0, text_seen_); }

}  // namespace host
