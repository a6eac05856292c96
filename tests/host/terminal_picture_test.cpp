// The half-block picture: its place in the terminal, its colours, and that
// only what changed is sent again.
#include <gtest/gtest.h>

#include <regex>

#include "host/terminal_picture.h"

namespace host {
namespace {

struct TestFrame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, 0);
  pc::Frame frame;
  TestFrame() {
    frame.width = 320;
    frame.height = 200;
    frame.palette[1] = {255, 0, 0};
    frame.palette[2] = {0, 0, 255};
    frame.pixels = pixels;
  }
  void fill(int x0, int y0, int w, int h, uint8_t c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) pixels[size_t(y) * 320 + x] = c;
  }
};

TEST(TerminalPicture, FourByThreeCentredInTheTerminal) {
  struct Case {
    int cols, rows, left, top, width, height;
  } cases[] = {
      {80, 24, 8, 0, 64, 24},     // wide: full height, 64 x 48 pixels
      {80, 30, 0, 0, 80, 30},     // exact: 80 x 60
      {80, 50, 0, 10, 80, 30},    // tall: full width
      {200, 60, 20, 0, 160, 60},
  };
  for (const Case& c : cases) {
    TerminalPicture p;
    p.configure(c.cols, c.rows);
    EXPECT_EQ(p.left(), c.left) << c.cols << "x" << c.rows;
    EXPECT_EQ(p.top(), c.top) << c.cols << "x" << c.rows;
    EXPECT_EQ(p.width(), c.width) << c.cols << "x" << c.rows;
    EXPECT_EQ(p.height(), c.height) << c.cols << "x" << c.rows;
  }
}

TEST(TerminalPicture, HalfBlocksCarryTheTwoPixelsOfACell) {
  TestFrame t;
  t.fill(0, 0, 320, 100, 1);  // upper half red, lower half black
  TerminalPicture p;
  p.configure(80, 30);  // 80 x 60 pixels: cell rows 0..14 red, 15..29 black
  std::string out;
  p.render(t.frame, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J"));
  // A red row is red background spaces; the colour is set once, not per cell.
  const std::string red_bg = "\x1b[48;2;255;0;0m";
  EXPECT_NE(out.find("\x1b[1;1H" + red_bg + std::string(80, ' ')), std::string::npos);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'H'), 30);  // one move per row
  // A boundary inside a cell: line 99 falls in pixel row 29 (lines 96..99),
  // the lower half of cell row 14, so those cells are red over a blend.
  TestFrame split;
  split.fill(0, 0, 320, 99, 1);
  split.fill(0, 99, 320, 101, 2);
  TerminalPicture q;
  q.configure(80, 30);
  out.clear();
  q.render(split.frame, out);
  EXPECT_NE(out.find("\x1b[38;2;255;0;0m\xE2\x96\x80"), std::string::npos) << "no red-over-blue cell";
}

TEST(TerminalPicture, OnlyChangedCellsAreSentAgain) {
  TestFrame t;
  TerminalPicture p;
  p.configure(80, 30);
  std::string first;
  p.render(t.frame, first);
  std::string again;
  p.render(t.frame, again);
  EXPECT_EQ(again, "");

  // A 4 x 4 cell block (16 x 13.3 pixels at 4 x 3.33 source pixels each).
  t.fill(40, 40, 16, 26, 2);
  std::string change;
  p.render(t.frame, change);
  const std::regex move("\x1b\\[(\\d+);(\\d+)H");
  int moves = 0;
  for (auto it = std::sregex_iterator(change.begin(), change.end(), move); it != std::sregex_iterator(); ++it) {
    const int row = std::stoi((*it)[1]), col = std::stoi((*it)[2]);
    EXPECT_GE(row, 1 + 40 / 200.0 * 30 - 1);
    EXPECT_LE(row, 1 + 66 / 200.0 * 30 + 1);
    EXPECT_GE(col, 1 + 40 / 4 - 1);
    EXPECT_LE(col, 1 + 56 / 4 + 1);
    ++moves;
  }
  EXPECT_GT(moves, 0);
  EXPECT_LE(moves, 6);  // one per changed row of cells
  EXPECT_LT(change.size(), first.size() / 10);
}

}  // namespace
}  // namespace host
