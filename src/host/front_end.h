// The host side of a kvdemo run, and the player over it: implements the
// PC's host interface, hands its frames to the outputs the user asked for,
// and lets the viewer pause, step, change speed and seek to any emulated time.
//
// Use (main.cpp, page_main.cpp):
//   FrontEnd front(settings);               // clock: the viewer's (viewer_clock.h)
//   front.add_output(...);                  // window, terminal, files, page
//   front.run({.profile, .c_drive});        // powers on, plays, returns when the program has ended
//   front.machine() ...                     // the last machine, e.g. for the closing screen
//   return front.finish();                  // the exit status
// Outputs pass the viewer's keys and actions on in Output::pump_input
// (output.h: ViewerInput::program_key, ViewerInput::act) and read the
// player's state in Output::player_status; act() may also be called
// directly from the page's controls while a pump_input runs.
//
// - Output starts at power-on, or at a start target: --start-at SCENE with
//   the first frame after the scene's mode set (the first picture of its
//   own; its mark "scene N ..." on the timeline comes before), --start-at
//   TIME with the frame at that time; the same for previous/next scene. Until then the machine runs
//   in turbo and composes no frame. From the start, realtime pacing goes on if wanted.
// - The frame at emulated time T is the first retrace frame at or after T.
// - Pacing: emulated time runs at the speed (1/8 to 8) against the viewer's
//   clock; paused, the program stands still inside the retrace while the
//   outputs keep pumping; a step runs to the next retrace and pauses again.
// - Seeking to T: forward, the machine runs on in turbo without showing
//   frames until the frame at T; backward, the run is abandoned (unwound
//   out of the program by an exception: the page build needs exception
//   catching) and a fresh machine is powered on that replays in turbo the
//   scripted program keys and the viewer's keys pressed before T, at their
//   emulated times; the viewer's keys from T on are dropped. Either way the
//   frame shown at T and the run after it are those of a straight run with
//   the same keys. Previous/next scene seek to a scene's start mark. When a
//   viewer could seek back (an output has one, or actions are scripted), the
//   machine is copied at the start of each scene (checkpoints.h), and a seek
//   resumes from the latest copy before its target instead of powering on
//   (forward too, when that copy lies more than a second ahead).
// - Scripted actions (--keys T:pause, ...) fire on the viewer's clock.
// - With a duration, the run ends at the first retrace after that many
//   emulated seconds have been played since output started (seeks and
//   pauses do not count): the outputs are completed and the process exits,
//   as it does when the user closes the window. A run paused with no viewer
//   to resume it and no scripted action left ends there too.
// - SIGINT or SIGTERM (interrupts.h) stops the run at the next retrace or
//   input poll, as a duration does; the exit status is 128 + the signal.
// - Standard output carries the program's text only, once, as it writes
//   it: a run replayed after a seek back writes none of what was written.
//   With the terminal as the display it follows the picture, after the
//   terminal is restored. The timeline (when asked) is that of the last
//   machine, after the text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/checkpoints.h"
#include "host/frame_copy.h"
#include "host/option_values.h"
#include "host/output.h"
#include "host/viewer_clock.h"
#include "pc/host.h"

namespace pc {
class Machine;
struct Profile;
}  // namespace pc

namespace host {

struct FrontEndSettings {
  int start_at = 0;                       // scene number; 0: from power-on (or start_at_ns)
  std::optional<uint64_t> duration_ns{};  // of emulated time played from the start of output
  bool realtime = false;                  // pace with the viewer's clock while output runs
  bool defer_stdout = false;              // the program's text waits until the outputs finish
  bool timeline = false;                  // print the timeline after the run
  // Each frame the screen as it stands at the retrace: no tear where a
  // scene draws while the beam reads.
  bool whole_frames = false;
  std::optional<uint64_t> start_at_ns{};  // output starts with the frame at this time
  double speed = 1;
  bool paused = false;                    // pause on the first frame shown
  std::vector<ScriptedKey> keys{};        // program keys at emulated times, on every power-on
  std::vector<ScriptedAction> actions{};  // player actions on the viewer's clock
  ViewerClock* clock = nullptr;           // null: the wall clock
};

// "scene 4 rotozoom_scene": 4 and "rotozoom_scene"; 0 for other labels.
int scene_of_mark(std::string_view label, std::string_view& rest);

// When each scene starts and when the program ends (presentation_map.h).
struct PresentationMap {
  std::vector<uint64_t> scene_starts;   // scene 1 first; pc::NEVER for a scene that did not start
  uint64_t length_ns = 0;               // the emulated time at which the program ended
  std::vector<Checkpoint> checkpoints;  // of its run, at the start of each scene
};

// How each machine of the run is powered on.
struct PowerOn {
  const pc::Profile* profile = nullptr;  // null: the default profile
  std::filesystem::path c_drive = ".";
  std::function<uint16_t()> program = nullptr;  // null: the presentation (run_demo)
};

class FrontEnd : public pc::Host, private ViewerInput {
 public:
  explicit FrontEnd(FrontEndSettings settings);
  ~FrontEnd() override;
  void add_output(std::unique_ptr<Output> output) { outputs_.push_back(std::move(output)); }

  // Powers on and runs the program until it ends, again after each seek
  // back; the program's result (run_demo's: 0 when it could not start).
  uint16_t run(const PowerOn& power_on);
  // Before a program runs on a machine of the caller's (tests).
  void attach(pc::Machine& machine) { attach(machine, nullptr); }
  pc::Machine& machine() { return *machine_; }

  // The frames some output asked for a retrace ahead.
  bool wants_frames() const override;
  // With outputs, from power-on: the first frame after --start-at is composed
  // too; never with whole frames, which the VGA takes at the retrace.
  bool follows_frames() const override;
  void present(const pc::Frame& frame) override;
  void pump_input(pc::Keyboard& keyboard, uint64_t now_ns) override;
  void write_stdout(std::string_view text) override;
  void checkpoint() override;

  // Where the screenshot action sends the frame shown, with a name of its
  // scene and time ("scene04-rotozoom-41.250").
  using ScreenshotWriter = std::function<void(const pc::Frame&, const std::string& name)>;
  void on_screenshot(ScreenshotWriter writer) { screenshot_ = std::move(writer); }
  // A viewer's action, taken at this retrace or pause poll, after the outputs' input.
  void act(const PlayerAction& action) override { pending_actions_.push_back(action); }
  PlayerStatus status() const;
  // The presentation's map (presentation_map.h), when it is ready: the
  // length and the scenes not yet reached in the status.
  void use_map(std::shared_future<PresentationMap> map) { map_ = std::move(map); }
  bool showing() const { return showing_; }
  uint64_t output_start_ns() const { return output_start_ns_; }

  // Marks "exit", completes the outputs, writes the waiting text, the
  // timeline and the machine's faults; the process's exit status: 0, or 1
  // when an output or standard output failed or the start scene showed no
  // frame, 2 when the start time lies past the end.
  int finish();

 private:
  struct SeekTarget {
    uint64_t ns = 0;  // a time, or
    int scene = 0;    // the start mark of a scene
  };
  struct Restart {};

  void attach(pc::Machine& machine, const Checkpoint* resumed);
  void program_key(pc::Key key) override;
  void apply(const PlayerAction& action);
  void read_marks() const;
  bool reached(const SeekTarget& target, uint64_t now_ns) const;
  void seek(SeekTarget target);
  // The checkpoint a seek to the target resumes from, if any is worth it.
  const Checkpoint* resume_point(const SeekTarget& target);
  void arrive(uint64_t frame_ns);
  void start_output(uint64_t at_ns);
  // At each retrace: ends the run on a signal or when the duration is up.
  void follow(uint64_t now_ns);
  // The outputs' input and the scripted actions due.
  void take_input(uint64_t now_ns);
  void hold_while_paused(uint64_t now_ns);
  void pace(uint64_t now_ns);
  void restart_pacing() { anchored_ = false; }
  uint64_t position_ns() const;
  [[noreturn]] void stop();
  // Writes to standard output; the first failure is kept for finish().
  void write_out(std::string_view text);

  FrontEndSettings settings_;
  WallClock wall_clock_;
  ViewerClock* clock_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::unique_ptr<pc::Machine> owned_machine_;
  pc::Machine* machine_ = nullptr;

  // The current machine's timeline as read so far.
  mutable size_t marks_seen_ = 0;
  mutable std::vector<uint64_t> scene_starts_;  // index scene - 1
  mutable int scene_ = 0;
  mutable std::string scene_name_;
  mutable std::vector<uint64_t> scene_ends_;
  mutable bool frame_wanted_ = true;  // by an output, at the last retrace: the frame of this one

  std::shared_future<PresentationMap> map_;
  mutable std::vector<uint64_t> status_starts_;  // this run's, then the map's

  // The player.
  std::optional<SeekTarget> seek_;           // where the machine runs to in turbo
  std::optional<SeekTarget> restart_;        // where the next machine runs to
  const Checkpoint* resume_from_ = nullptr;  // what the next machine starts as
  bool viewer_acts_ = false;                 // a viewer or the script may seek or take a screenshot
  bool keeps_checkpoints_ = false;
  bool map_checkpoints_taken_ = false;
  Checkpoints checkpoints_;
  bool restarting_ = false;  // the machine is being abandoned
  bool paused_ = false;
  bool step_ = false;
  double speed_ = 1;
  bool overlay_ = false, help_ = false;
  std::vector<ScriptedKey> viewer_keys_;  // the viewer's program keys, in order
  std::vector<ScriptedAction> actions_;   // still to come, latest first
  std::vector<PlayerAction> pending_actions_;
  bool anchored_ = false;
  uint64_t anchor_emulated_ns_ = 0;
  int64_t anchor_viewer_ns_ = 0;
  std::optional<uint64_t> last_frame_ns_;
  FrameCopy shown_;  // the frame last shown, for screenshots
  ScreenshotWriter screenshot_;
  uint64_t played_before_ns_ = 0;  // of earlier stretches, between seeks
  uint64_t stretch_start_ns_ = 0;

  bool showing_ = false;
  uint64_t output_start_ns_ = 0;
  uint64_t text_seen_ = 0;     // bytes of the program's text in this machine's run
  uint64_t text_written_ = 0;  // the most of it any run has written
  std::string deferred_;
  char last_char_ = '\n';
  int stdout_error_ = 0;  // errno of the first failed write to standard output
  int interrupted_ = 0;   // the signal that stopped the run
  uint64_t interrupted_at_ns_ = 0;
  bool finished_ = false;
  int finish_status_ = 0;
};

}  // namespace host
