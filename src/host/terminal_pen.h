// What the terminal has now, the cursor's place and the colours in force,
// and the shortest codes that change it: the cursor moved by the fewest
// bytes (relative, to a column, to a row and column, or a carriage
// return), one colour code for both colours, nothing where the terminal
// has it already.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal_colours.h"

namespace host {

class TerminalPen {
 public:
  static constexpr uint32_t ANY = ~0u;  // a colour that does not matter here

  explicit TerminalPen(ColourDepth depth = ColourDepth::TRUE_COLOUR) : depth_(depth) {}
  ColourDepth depth() const { return depth_; }

  // After the screen was cleared: colours reset, the cursor at home, in a
  // terminal this many columns wide.
  void clear(std::string& out, int cols);
  // Row and column from 0.
  void move(std::string& out, int row, int col);
  // Colour codes (colour_code); ANY leaves that one as it is.
  void colour(std::string& out, uint32_t fg, uint32_t bg);
  // Characters at the cursor, which moves on by their cells.
  void put(std::string& out, std::string_view glyphs, int cells = 1);
  // The terminal's own colours.
  void plain(std::string& out);

  uint32_t fg() const { return fg_; }
  uint32_t bg() const { return bg_; }

 private:
  static constexpr int UNKNOWN = -1;
  ColourDepth depth_;
  int cols_ = 0;
  int row_ = UNKNOWN, col_ = UNKNOWN;
  uint32_t fg_ = ANY, bg_ = ANY;  // ANY: not known
};

}  // namespace host
