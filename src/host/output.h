// One thing the frames of a run go to: a window, the terminal, a video file,
// PNG files, the page. The front end hands each output every retrace frame
// from the moment output starts, unless no output wants it.
#pragma once

#include <cstdint>
#include <string>

#include "pc/frame.h"

namespace pc {
class Keyboard;
}

namespace host {

class Output {
 public:
  virtual ~Output() = default;
  virtual void show(const pc::Frame& frame) = 0;
  // Whether the frame of the next retrace is wanted. An output that takes
  // only some frames (the page in turbo) says so a retrace ahead; a frame
  // no output wants is neither composed nor shown.
  virtual bool wants_next_frame() const { return true; }
  // Keys the user typed, for the outputs that have a keyboard.
  virtual void pump_input(pc::Keyboard&, uint64_t /*now_ns*/) {}
  // The user closed it: the run ends.
  virtual bool closed() const { return false; }
  // Completes the files; false with a one-line reason when something failed.
  virtual bool finish(std::string& /*error*/) { return true; }
};

}  // namespace host
