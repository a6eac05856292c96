// Text mode in the terminal as text: the 80 x 25 characters of the frame,
// each in its own foreground and background colour (the attribute
// controller's and the DAC's, so a fade of the DAC fades the text), in the
// pen's colour depth, centred in its area. Characters are code page 437,
// sent as UTF-8.
//
// Only cells that changed since the last render are sent, through the pen
// (terminal_pen.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal_pen.h"
#include "pc/frame.h"

namespace host {

// The UTF-8 form of a code page 437 character, as the VGA's font draws it
// (the control codes as their glyphs: 01h a face, 03h a heart, ...).
std::string cp437_utf8(uint8_t ch);

class TerminalText {
 public:
  // The area of the terminal it is drawn in, from its top left, in cells;
  // clears what was drawn.
  void configure(int cols, int rows);
  // Appends what brings the terminal from the last render to this text frame.
  void render(const pc::Frame& frame, TerminalPen& pen, std::string& out);

 private:
  int cols_ = 0, rows_ = 0, left_ = 0, top_ = 0;
  struct Shown {
    uint16_t ch = 0xFFFF;
    uint32_t fg = 0, bg = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::vector<Shown> shown_;
  bool cleared_ = false;
};

}  // namespace host
