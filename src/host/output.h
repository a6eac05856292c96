// One thing the frames of a run go to: a window, the terminal, a video file,
// PNG files. The front end hands each output every retrace frame from the
// moment output starts.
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
  // Keys the user typed, for the outputs that have a keyboard.
  virtual void pump_input(pc::Keyboard&, uint64_t /*now_ns*/) {}
  // The user closed it: the run ends.
  virtual bool closed() const { return false; }
  // Completes the files; false with a one-line reason when something failed.
  virtual bool finish(std::string& /*error*/) { return true; }
};

}  // namespace host
