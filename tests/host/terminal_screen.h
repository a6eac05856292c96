// A terminal for the tests: takes the codes the terminal outputs send and
// keeps the screen they make, cell by cell, so that a test checks what a
// viewer sees rather than the bytes. Half blocks are kept as the colours of
// their two halves (an upper block, or a blank of one colour), however they
// were drawn. A code it does not know fails the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hosttest {

struct ScreenCell {
  std::string glyph = " ";
  std::string fg, bg;  // "2;R;G;B", "5;N" or "N" (0-15); "" the terminal's own
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

class TerminalScreen {
 public:
  TerminalScreen(int cols, int rows) : cols_(cols), rows_(rows), cells_(size_t(cols) * rows) {}
  void feed(std::string_view bytes);

  const ScreenCell& at(int row, int col) const { return cells_[size_t(row) * cols_ + col]; }
  // The glyphs of a row from a column, "" past the end.
  std::string text(int row, int col, int count) const;
  bool operator==(const TerminalScreen& other) const { return cells_ == other.cells_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool in_update() const { return in_update_; }

 private:
  void control(std::string_view parameters, char final_byte);
  void colours(std::string_view parameters);
  void put(std::string glyph);

  int cols_, rows_;
  std::vector<ScreenCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  bool in_update_ = false;
  std::string fg_, bg_;
};

}  // namespace hosttest
