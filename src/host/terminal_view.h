// The presentation drawn in the terminal it was started from.
//
// Text mode goes to standard output as text (terminal_text.h), graphics
// as a picture (terminal_picture.h), at up to 30
// frames per emulated second, on the alternate screen with the cursor
// hidden; keys typed go to the emulated keyboard (arrows from their escape
// sequences, Esc alone as Esc). The terminal is put back as it was on
// finish, and on Ctrl+C or a termination signal before the process ends.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/output.h"
#include "host/terminal_picture.h"
#include "host/terminal_text.h"

namespace host {

// Whether the terminal TERM names can show the picture: one of colour,
// with cursor movement and the alternate screen (not "dumb", not unset).
bool terminal_has_colour();
std::string terminal_name();  // TERM, or "" when unset

class TerminalView : public Output {
 public:
  TerminalView();
  ~TerminalView() override;

  void show(const pc::Frame& frame) override;
  void pump_input(ViewerInput& input, uint64_t now_ns) override;
  bool has_viewer() const override { return true; }
  bool finish(std::string& error) override;

 private:
  void restore();
  void write_all(const std::string& bytes);

  TerminalPicture picture_;
  TerminalText text_;
  bool showing_text_ = false;
  std::string buffer_;
  std::string pending_input_;
  uint64_t next_draw_ns_ = 0;
  bool active_ = false;
};

}  // namespace host
