#include "host/terminal_pen.h"

namespace host {

namespace {

// ESC [ n letter, with n left out when it is 1.
void append_step(std::string& out, int n, char letter) {
  out += "\x1b[";
  if (n != 1) append_number(out, unsigned(n));
  out += letter;
}

// From a known column to another on the same row.
void append_column_move(std::string& out, int from, int to) {
  if (to == from) return;
  if (to == 0) {
    out += '\r';
    return;
  }
  std::string relative, absolute = "\x1b[";
  if (from != -1) append_step(relative, to > from ? to - from : from - to, to > from ? 'C' : 'D');
  append_number(absolute, unsigned(to + 1));
  absolute += 'G';
  out += !relative.empty() && relative.size() <= absolute.size() ? relative : absolute;
}

}  // namespace

void TerminalPen::clear(std::string& out, int cols) {
  out += "\x1b[0m\x1b[2J\x1b[H";
  cols_ = cols;
  row_ = col_ = 0;
  fg_ = bg_ = ANY;
}

void TerminalPen::move(std::string& out, int row, int col) {
  if (row == row_ && col == col_) return;
  std::string absolute = "\x1b[";
  if (row != 0 || col != 0) append_number(absolute, unsigned(row + 1));
  if (col != 0) {
    absolute += ';';
    append_number(absolute, unsigned(col + 1));
  }
  absolute += 'H';
  std::string relative;
  if (row_ != UNKNOWN) {
    if (row != row_)
      append_step(relative, row > row_ ? row - row_ : row_ - row, row > row_ ? 'B' : 'A');
    append_column_move(relative, col_, col);
  }
  out += row_ != UNKNOWN && relative.size() < absolute.size() ? relative : absolute;
  row_ = row;
  col_ = col;
}

void TerminalPen::colour(std::string& out, uint32_t fg, uint32_t bg) {
  const bool set_fg = fg != ANY && fg != fg_, set_bg = bg != ANY && bg != bg_;
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  if (set_fg) append_colour_parameters(out, false, fg_ = fg, depth_);
  if (set_fg && set_bg) out += ';';
  if (set_bg) append_colour_parameters(out, true, bg_ = bg, depth_);
  out += 'm';
}

void TerminalPen::put(std::string& out, std::string_view glyphs, int cells) {
  out += glyphs;
  // In the last column the cursor stays, waiting to wrap: its column is
  // then not one a relative move can count from.
  if (col_ != UNKNOWN) col_ = col_ + cells < cols_ ? col_ + cells : UNKNOWN;
}

void TerminalPen::plain(std::string& out) {
  out += "\x1b[0m";
  fg_ = bg_ = ANY;
}

}  // namespace host
