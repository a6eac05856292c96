// The player's checkpoints: copies of the machine at the program's
// checkpoints (the start of each scene), so that a seek resumes from the
// nearest one before its target instead of powering on.
//
// A checkpoint holds the run that led to it: the scripted program keys (in
// its keyboard) and the first `viewer_keys` keys of the viewer's log. It
// stays valid while that log's first keys stand and no later key of the
// log lies before it:
//   - a key the viewer presses at t ends those after t (a future that no
//     longer comes);
//   - a seek back that drops the viewer's keys from its target on ends
//     those that took any of them.
// Resuming from one is exact (Machine::copy_state_from): the frame shown at
// any time after it and the run on are those of the run from power-on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "pc/host.h"

namespace pc {
class Machine;
struct MachineConfig;
}  // namespace pc

namespace host {

struct Checkpoint {
  std::shared_ptr<const pc::Machine> machine;  // set aside: never current, never run
  uint64_t ns = 0;                             // its emulated time
  int scene = 0;                               // the scene that starts from it
  size_t viewer_keys = 0;                      // of the viewer's log, pressed before it
  uint64_t text_seen = 0;                      // bytes of the program's text written before it
};

class Checkpoints {
 public:
  // A copy of the machine, unless one at its time is kept already.
  void take(const pc::Machine& machine, int scene, size_t viewer_keys, uint64_t text_seen);
  // Those of another run with no viewer (the presentation's map), valid
  // while no viewer key lies before them.
  void add_from(const std::vector<Checkpoint>& others, uint64_t first_viewer_key_ns);

  void viewer_key_pressed(uint64_t at_ns);
  void viewer_keys_cut(size_t kept);

  // The latest checkpoint from which the frame at `ns` can be composed (at
  // least two retraces before it, so the frames up to it are composed in
  // full), or the latest before a scene starts.
  const Checkpoint* before_time(uint64_t ns) const;
  const Checkpoint* before_scene(int scene) const;
  // Into a new machine, the current one (built as the checkpoint's was).
  std::unique_ptr<pc::Machine> resume(const Checkpoint& from, pc::Host* host) const;

  const std::vector<Checkpoint>& kept() const { return kept_; }

 private:
  std::vector<Checkpoint>::iterator slot(uint64_t ns);  // where a checkpoint at ns goes

  std::vector<Checkpoint> kept_;  // by time
};

// A host for a run of its own that keeps a checkpoint at each of the
// program's, with the bytes of its text written so far.
class CheckpointTaker : public pc::Host {
 public:
  explicit CheckpointTaker(Checkpoints& store) : store_(store) {}
  void checkpoint() override;
  void write_stdout(std::string_view text) override { text_seen_ += text.size(); }

 private:
  Checkpoints& store_;
  uint64_t text_seen_ = 0;
  int scene_ = 0;
};

// A new machine built as the front end builds every machine: with the VGA driver.
std::unique_ptr<pc::Machine> build_machine(const pc::MachineConfig& config);

}  // namespace host
