// What a terminal is sent for the frames: text mode as text
// (terminal_text.h), graphics as a picture (terminal_picture.h), through
// one pen, at up to 30 frames per emulated second, each frame wrapped in
// the synchronized-update codes (terminals that know them show whole
// frames, the others ignore them). The screen is drawn anew after a resize
// or a change of mode. A line of text can take the bottom row (a status
// line, the closing screen's hint), the frame then drawn in the rows above.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal_pen.h"
#include "host/terminal_picture.h"
#include "host/terminal_text.h"
#include "pc/clock.h"
#include "pc/frame.h"

namespace host {

class TerminalDrawing {
 public:
  static constexpr uint64_t PERIOD_NS = pc::NS_PER_SECOND / 30;

  explicit TerminalDrawing(ColourDepth depth) : pen_(depth) {}
  // The terminal's size in cells: the next frame is drawn anew.
  void resize(int cols, int rows);
  // Whether a frame at this emulated time is due.
  bool due(uint64_t time_ns) const { return time_ns >= next_ns_; }
  // Text (ASCII) centred on the bottom row from the next frame on; "" none.
  void set_bottom_line(std::string_view line);
  // Appends what brings the terminal to this frame; nothing when nothing changed.
  void draw(const pc::Frame& frame, std::string& out);

 private:
  TerminalPicture picture_;
  TerminalText text_;
  TerminalPen pen_;
  int cols_ = 80, rows_ = 24;
  bool showing_text_ = false, drawn_ = false;
  std::string bottom_line_, bottom_shown_;
  uint64_t next_ns_ = 0;
};

}  // namespace host
