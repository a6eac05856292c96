// The pen: the shortest cursor moves, one code for both colours, nothing
// for what the terminal has already.
#include <gtest/gtest.h>

#include "host/terminal_pen.h"
#include "terminal_screen.h"

namespace host {
namespace {

TEST(TerminalPen, TheShortestMove) {
  const struct {
    int from_row, from_col, row, col;
    const char* bytes;
  } cases[] = {
      {0, 0, 0, 0, ""},
      {0, 10, 0, 11, "\x1b[C"},
      {0, 10, 0, 15, "\x1b[5C"},
      {5, 5, 5, 2, "\x1b[3D"},
      {5, 5, 5, 0, "\r"},
      {3, 10, 4, 10, "\x1b[B"},
      {9, 10, 7, 10, "\x1b[2A"},
      {13, 10, 14, 12, "\x1b[B\x1b[2C"},
      {3, 10, 20, 40, "\x1b[21;41H"},
      {3, 10, 4, 0, "\x1b[5H"},  // as short as down and back: the absolute one
      {7, 3, 0, 0, "\x1b[H"},
  };
  for (const auto& c : cases) {
    TerminalPen pen;
    std::string out;
    pen.clear(out, 200);
    pen.move(out, c.from_row, c.from_col);
    out.clear();
    pen.move(out, c.row, c.col);
    EXPECT_EQ(out, c.bytes) << c.from_row << "," << c.from_col << " to " << c.row << "," << c.col;
  }
}

// In the last column the cursor waits to wrap: what comes next is placed
// by column or row and column, never counted from there.
TEST(TerminalPen, AfterTheLastColumn) {
  TerminalPen pen;
  std::string out;
  pen.clear(out, 10);
  pen.move(out, 2, 7);
  pen.put(out, "abc", 3);
  const size_t end = out.size();
  pen.move(out, 2, 4);
  EXPECT_EQ(out.substr(end), "\x1b[5G");
  pen.put(out, "x");
  pen.move(out, 3, 0);
  pen.put(out, "y");
  hosttest::TerminalScreen screen(10, 5);
  screen.feed(out);
  EXPECT_EQ(screen.text(2, 0, 10), "    x  abc");
  EXPECT_EQ(screen.text(3, 0, 2), "y ");
}

TEST(TerminalPen, ColoursOnlyWhereTheyChange) {
  TerminalPen pen;
  std::string out;
  pen.clear(out, 80);
  out.clear();
  pen.colour(out, 0x010203, 0x040506);
  EXPECT_EQ(out, "\x1b[38;2;1;2;3;48;2;4;5;6m");
  out.clear();
  pen.colour(out, 0x010203, 0x040506);
  pen.colour(out, TerminalPen::ANY, 0x040506);
  EXPECT_EQ(out, "");
  pen.colour(out, TerminalPen::ANY, 0x000000);
  EXPECT_EQ(out, "\x1b[48;2;0;0;0m");
  out.clear();
  pen.plain(out);
  pen.colour(out, 0x010203, TerminalPen::ANY);
  EXPECT_EQ(out, "\x1b[0m\x1b[38;2;1;2;3m") << "the colours are not known after a reset";

  const struct {
    ColourDepth depth;
    uint32_t fg, bg;
    const char* bytes;
  } depths[] = {{ColourDepth::COLOURS_256, 196, 21, "\x1b[38;5;196;48;5;21m"},
                {ColourDepth::COLOURS_16, 9, 4, "\x1b[91;44m"},
                {ColourDepth::COLOURS_16, 0, 15, "\x1b[30;107m"}};
  for (const auto& d : depths) {
    TerminalPen p(d.depth);
    std::string bytes;
    p.colour(bytes, d.fg, d.bg);
    EXPECT_EQ(bytes, d.bytes) << colour_depth_name(d.depth);
  }
}

}  // namespace
}  // namespace host
