// The host side of a kvdemo run: implements the PC's host interface and
// hands its frames, keys and text to the outputs the user asked for.
//
// - Output starts at power-on, or with --start-at when the program marks
//   "scene N ..." on the timeline; until then the machine runs in turbo and
//   no frame is built. From the start, realtime pacing goes on if wanted.
// - With a duration, the run ends at the first retrace that many emulated
//   seconds after output started: the outputs are completed and the process
//   exits, as it does when the user closes the window.
// - SIGINT or SIGTERM (interrupts.h) stops the run at the next retrace or
//   input poll, as a duration does; the exit status is 128 + the signal.
// - Standard output carries the program's text only, as it writes it; with
//   the terminal as the display it follows the picture, after the terminal
//   is restored. The timeline (when asked) comes after the text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/output.h"
#include "pc/host.h"

namespace pc {
class Machine;
}

namespace host {

struct FrontEndSettings {
  int start_at = 0;                     // scene number; 0: from power-on
  std::optional<uint64_t> duration_ns;  // from the start of output
  bool realtime = false;                // pace with the wall clock while output runs
  bool defer_stdout = false;            // the program's text waits until the outputs finish
  bool timeline = false;                // print the timeline after the run
  // Each frame the screen as it stands at the retrace: no tear where a
  // scene draws while the beam reads.
  bool whole_frames = false;
};

class FrontEnd : public pc::Host {
 public:
  explicit FrontEnd(FrontEndSettings settings) : settings_(std::move(settings)) {}
  void add_output(std::unique_ptr<Output> output) { outputs_.push_back(std::move(output)); }
  // Before the program runs.
  void attach(pc::Machine& machine);

  // The frames some output asked for a retrace ahead.
  bool wants_frames() const override;
  // With outputs, from power-on: the first frame after --start-at is composed
  // too; never with whole frames, which the VGA takes at the retrace.
  bool follows_frames() const override;
  void present(const pc::Frame& frame) override;
  void pump_input(pc::Keyboard& keyboard, uint64_t now_ns) override;
  void write_stdout(std::string_view text) override;

  bool showing() const { return showing_; }
  uint64_t output_start_ns() const { return output_start_ns_; }

  // Marks "exit", completes the outputs, writes the waiting text, the
  // timeline and the machine's faults; the process's exit status: 0, or 1
  // when an output or standard output failed or the start scene showed no frame.
  int finish();

 private:
  // Starts output when the start scene's mark has appeared.
  bool watch_marks() const;
  void start_output(uint64_t at_ns);
  // At each retrace: starts output when its time has come, ends the run when the duration is up.
  void follow(uint64_t now_ns);
  [[noreturn]] void stop();
  // Writes to standard output; the first failure is kept for finish().
  void write_out(std::string_view text);

  FrontEndSettings settings_;
  std::vector<std::unique_ptr<Output>> outputs_;
  pc::Machine* machine_ = nullptr;
  std::string start_prefix_;         // "scene N "
  mutable size_t marks_seen_ = 0;
  mutable std::optional<uint64_t> start_mark_ns_;
  mutable bool start_scene_done_ = false;  // its "done" mark came after its start
  mutable bool frame_wanted_ = true;  // by an output, at the last retrace: the frame of this one
  bool showing_ = false;
  uint64_t output_start_ns_ = 0;
  std::string deferred_;
  char last_char_ = '\n';
  int stdout_error_ = 0;  // errno of the first failed write to standard output
  int interrupted_ = 0;  // the signal that stopped the run
  uint64_t interrupted_at_ns_ = 0;
  bool finished_ = false;
  int finish_status_ = 0;
};

}  // namespace host
