// One thing the frames of a run go to: a window, the terminal, a video file,
// PNG files, the page. The front end hands each output every frame shown
// from the moment output starts, unless no output wants it: with seeks,
// steps and pauses, the frames in the order the viewer saw them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/player_action.h"
#include "pc/frame.h"
#include "pc/keyboard.h"

namespace host {

// What an output with a viewer passes on: keys for the program (they reach
// the emulated keyboard at the emulated time of the retrace), actions for
// the player (they never do).
class ViewerInput {
 public:
  virtual ~ViewerInput() = default;
  virtual void program_key(pc::Key key) = 0;
  virtual void act(const PlayerAction& action) = 0;
};

// Program keys straight to a keyboard, at one time; actions dropped.
class KeyboardInput : public ViewerInput {
 public:
  KeyboardInput(pc::Keyboard& keyboard, uint64_t now_ns) : keyboard_(keyboard), now_ns_(now_ns) {}
  void program_key(pc::Key key) override { keyboard_.press(key, now_ns_); }
  void act(const PlayerAction&) override {}

 private:
  pc::Keyboard& keyboard_;
  uint64_t now_ns_;
};

// What the player shows of itself (the overlay, the status line, the page's bar).
struct PlayerStatus {
  uint64_t position_ns = 0;                  // emulated time of the frame shown
  uint64_t length_ns = 0;                    // of the presentation; 0 while unknown
  int scene = 0;                             // 1..10; 0 before the first
  std::string_view scene_name{};             // its routine's name
  std::span<const uint64_t> scene_starts{};  // the marks known so far, scene 1 first
  double speed = 1;
  bool paused = false;
  bool seeking = false;
  bool overlay = false;  // asked for by the viewer
  bool help = false;
};

class Output {
 public:
  virtual ~Output() = default;
  virtual void show(const pc::Frame& frame) = 0;
  // Whether the frame of the next retrace is wanted. An output that takes
  // only some frames (the page in turbo) says so a retrace ahead; a frame
  // no output wants is neither composed nor shown.
  virtual bool wants_next_frame() const { return true; }
  // Keys and actions of the viewer, for the outputs that have one. Called at
  // every retrace and, while paused, every few milliseconds.
  virtual void pump_input(ViewerInput&, uint64_t /*now_ns*/) {}
  // Whether a viewer can act through it: a paused run without one, and with
  // no scripted action left, ends.
  virtual bool has_viewer() const { return false; }
  // The player's state, before each pump_input.
  virtual void player_status(const PlayerStatus&) {}
  // The user closed it: the run ends.
  virtual bool closed() const { return false; }
  // Completes the files; false with a one-line reason when something failed.
  virtual bool finish(std::string& /*error*/) { return true; }
};

}  // namespace host
