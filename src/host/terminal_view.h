// The presentation drawn in the terminal it was started from.
//
// The frames are drawn as terminal_drawing.h says, on the alternate screen
// with the cursor hidden, following the terminal's size. They go through a link
// that never blocks (terminal_link.h): a slow terminal gets fewer frames,
// the machine keeps its time. Keys typed go to the emulated keyboard, the
// player's to the player (terminal_keys.h). The terminal is
// put back as it was on finish, and on Ctrl+C or a termination signal
// before the process ends.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>

#include "host/frame_copy.h"
#include "host/output.h"
#include "host/terminal_drawing.h"
#include "host/terminal_link.h"

namespace host {

// Whether the terminal TERM names can show the picture: one of colour,
// with cursor movement and the alternate screen (not "dumb", not unset).
bool terminal_has_colour();
std::string terminal_name();  // TERM, or "" when unset
// The colours the terminal says it shows (COLORTERM, its description).
ColourDepth terminal_colour_depth();
// The cap on the bytes a second sent when the display is not local (a
// remote shell, whose link takes everything and shows it late): 0, no cap,
// when it is.
uint64_t default_terminal_rate();

struct TerminalSettings {
  ColourDepth depth = ColourDepth::TRUE_COLOUR;
  uint64_t bytes_per_second = 0;  // 0: no cap
};

class TerminalView : public Output {
 public:
  explicit TerminalView(TerminalSettings settings);
  ~TerminalView() override;

  void show(const pc::Frame& frame) override;
  void pump_input(ViewerInput& input, uint64_t now_ns) override;
  // With the overlay on, the player's state on the bottom line; with help, its keys.
  void player_status(const PlayerStatus& status) override;
  bool has_viewer() const override { return true; }
  bool finish(std::string& error) override;

  // After the program ends: shows the frame in full, with a line at the
  // bottom saying that a key ends the run, until a key is typed or Ctrl+C
  // (at once without a keyboard: standard input not a terminal).
  void hold(const pc::Frame& frame);

 private:
  void restore();
  // Sends the frame, against what the terminal has.
  void draw(const pc::Frame& frame);
  void read_input();

  TerminalDrawing drawing_;
  std::string status_;  // the bottom line
  FrameCopy last_;      // to draw the line anew while paused
  int out_fd_;
  TerminalLink link_;
  std::string buffer_;
  std::string pending_input_;
  bool active_ = false;
};

}  // namespace host
