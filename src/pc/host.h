// The one interface out of the PC: what a front end (window, terminal,
// recorder, test) receives and gives. Every call has a do-nothing default,
// so a null host is the default host.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/frame.h"

namespace pc {

class Keyboard;

class Host {
 public:
  virtual ~Host() = default;
  // Whether present() wants frames; building a text-mode picture costs time.
  virtual bool wants_frames() const { return false; }
  // Whether frames may be wanted from the next retrace on: the VGA then
  // composes them line by line (a host that starts wanting frames part way
  // through says so ahead, or its first frame is the screen at the retrace).
  virtual bool follows_frames() const { return wants_frames(); }
  // At every vertical retrace (70.086 Hz). The frame is valid during the call.
  virtual void present(const Frame&) {}
  // At every vertical retrace, after present: pass host keys on; a host that
  // keeps pace with the wall clock (or pauses) waits here.
  virtual void pump_input(Keyboard&, uint64_t /*now_ns*/) {}
  // Where the program can go on from a copy of the machine: its own call
  // stack holds nothing but its main loop (the start of each scene).
  virtual void checkpoint() {}
  // Bytes the program writes to DOS standard output (handle 1 and 2).
  virtual void write_stdout(std::string_view) {}
};

}  // namespace pc
