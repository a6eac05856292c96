// The half-block picture: its place in the terminal, its colours, and that
// only what changed is sent again.
#include <gtest/gtest.h>

#include "host/terminal_picture.h"
#include "terminal_screen.h"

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
      {80, 24, 8, 0, 64, 24},   // wide: full height, 64 x 48 pixels
      {80, 30, 0, 0, 80, 30},   // exact: 80 x 60
      {80, 50, 0, 10, 80, 30},  // tall: full width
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

// The picture of a frame as a terminal shows it, drawn from a clear screen.
hosttest::TerminalScreen shown(const pc::Frame& frame, int cols, int rows,
                               ColourDepth depth = ColourDepth::TRUE_COLOUR) {
  TerminalPicture picture;
  picture.configure(cols, rows);
  TerminalPen pen(depth);
  std::string out;
  picture.render(frame, pen, out);
  hosttest::TerminalScreen screen(cols, rows);
  screen.feed(out);
  return screen;
}

constexpr char UPPER[] = "\xE2\x96\x80";

TEST(TerminalPicture, HalfBlocksCarryTheTwoPixelsOfACell) {
  TestFrame t;
  t.fill(0, 0, 320, 100, 1);  // upper half red, lower half black
  TerminalPicture p;
  p.configure(80, 30);  // 80 x 60 pixels: cell rows 0..14 red, 15..29 black
  TerminalPen pen;
  std::string out;
  p.render(t.frame, pen, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J"));
  hosttest::TerminalScreen screen(80, 30);
  screen.feed(out);
  for (int row : {0, 14, 15, 29})
    for (int col : {0, 79}) {
      EXPECT_EQ(screen.at(row, col).glyph, " ") << row << "," << col;
      EXPECT_EQ(screen.at(row, col).bg, row < 15 ? "2;255;0;0" : "2;0;0;0") << row << "," << col;
    }
  // The colour is set once for all its cells, not per cell or per row.
  size_t reds = 0;
  for (size_t at = out.find("255;0;0"); at != std::string::npos; at = out.find("255;0;0", at + 1))
    ++reds;
  EXPECT_EQ(reds, 1u);

  // A boundary inside a cell: line 99 falls in pixel row 29 (lines 96..99),
  // the lower half of cell row 14, so those cells are red over a blend.
  TestFrame split;
  split.fill(0, 0, 320, 99, 1);
  split.fill(0, 99, 320, 101, 2);
  const hosttest::TerminalScreen s = shown(split.frame, 80, 30);
  const hosttest::ScreenCell& cell = s.at(14, 40);
  EXPECT_EQ(cell.glyph, UPPER);
  EXPECT_EQ(cell.fg, "2;255;0;0");
  EXPECT_NE(cell.bg, "2;255;0;0") << "a blend";
  EXPECT_NE(cell.bg, "2;0;0;255") << "a blend";
  EXPECT_EQ(s.at(15, 40), (hosttest::ScreenCell{" ", "", "2;0;0;255"}));
}

TEST(TerminalPicture, ColoursInTheTerminalsDepth) {
  TestFrame t;
  t.fill(0, 0, 320, 100, 1);    // red
  t.fill(0, 100, 320, 100, 2);  // blue
  const struct {
    ColourDepth depth;
    const char *red, *blue;
  } cases[] = {{ColourDepth::TRUE_COLOUR, "2;255;0;0", "2;0;0;255"},
               {ColourDepth::COLOURS_256, "5;196", "5;21"},
               {ColourDepth::COLOURS_16, "1", "4"}};
  for (const auto& c : cases) {
    const hosttest::TerminalScreen s = shown(t.frame, 80, 30, c.depth);
    EXPECT_EQ(s.at(0, 0).bg, c.red) << colour_depth_name(c.depth);
    EXPECT_EQ(s.at(29, 79).bg, c.blue) << colour_depth_name(c.depth);
  }
}

TEST(TerminalPicture, OnlyChangedCellsAreSentAgain) {
  TestFrame t;
  TerminalPicture p;
  p.configure(80, 30);
  TerminalPen pen;
  std::string first;
  p.render(t.frame, pen, first);
  std::string again;
  p.render(t.frame, pen, again);
  EXPECT_EQ(again, "");

  // A 4 x 4 cell block (16 x 13.3 pixels at 4 x 3.33 source pixels each).
  t.fill(40, 40, 16, 26, 2);
  std::string change;
  p.render(t.frame, pen, change);
  hosttest::TerminalScreen screen(80, 30);
  screen.feed(first + change);
  EXPECT_TRUE(screen == shown(t.frame, 80, 30));
  EXPECT_LT(change.size(), first.size() / 10);
}

// Frames drawn one after another, each against what the terminal has,
// leave the screen a single drawing of the last frame leaves: every move
// lands where it should, every colour left out was in force. A picture
// narrower than the terminal (columns before it) and one as wide (the
// cursor waits to wrap in the last column), in each depth.
TEST(TerminalPicture, ChangesLeaveTheScreenAFullDrawingLeaves) {
  const struct { int cols, rows; } sizes[] = {{80, 24}, {80, 30}, {37, 11}};
  for (ColourDepth depth :
       {ColourDepth::TRUE_COLOUR, ColourDepth::COLOURS_256, ColourDepth::COLOURS_16})
    for (const auto& size : sizes) {
      TestFrame t;
      for (int i = 0; i < 256; ++i)
        t.frame.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
      TerminalPicture p;
      p.configure(size.cols, size.rows);
      TerminalPen pen(depth);
      hosttest::TerminalScreen screen(size.cols, size.rows);
      uint32_t seed = 1;
      for (int frame = 0; frame < 12; ++frame) {
        for (int block = 0; block < 6; ++block) {
          seed = seed * 1103515245 + 12345;
          const int x = int(seed >> 8) % 300, y = int(seed >> 16) % 180;
          t.fill(x, y, 1 + int(seed % 20), 1 + int(seed >> 24) % 20, uint8_t(seed >> 4));
        }
        std::string out;
        p.render(t.frame, pen, out);
        screen.feed(out);
        ASSERT_TRUE(screen == shown(t.frame, size.cols, size.rows, depth))
            << colour_depth_name(depth) << " " << size.cols << "x" << size.rows << " frame "
            << frame;
      }
    }
}

}  // namespace
}  // namespace host
