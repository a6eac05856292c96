// The frames as the terminal is sent them: whole frames in the
// synchronized-update codes, at most 30 a second, drawn anew on a change
// of mode, and a line on the bottom row with the frame above it.
#include <gtest/gtest.h>

#include "host/terminal_drawing.h"
#include "terminal_frames.h"
#include "terminal_screen.h"

namespace host {
namespace {

constexpr uint64_t MS = pc::NS_PER_SECOND / 1000;

// A graphics frame of one colour, and the text frame with "Hi" at the top left.
struct Frames {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, 1);
  hosttest::TextFrame text_frame;
  pc::Frame graphics, &text = text_frame.frame;
  Frames() {
    graphics.mode = pc::VideoMode::GRAPHICS_320X200;
    graphics.width = 320;
    graphics.height = 200;
    graphics.pixels = pixels;
    graphics.palette[1] = {0, 0, 170};
  }
};

TEST(TerminalDrawing, WholeFramesAtMostThirtyASecond) {
  Frames f;
  TerminalDrawing drawing(ColourDepth::TRUE_COLOUR);
  drawing.resize(80, 30);
  std::string out;
  EXPECT_TRUE(drawing.due(0));
  drawing.draw(f.graphics, out);
  EXPECT_TRUE(out.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));
  EXPECT_FALSE(drawing.due(33 * MS));
  EXPECT_TRUE(drawing.due(TerminalDrawing::PERIOD_NS));
  // A late frame is not followed by others to catch up.
  f.graphics.time_ns = 500 * MS;
  out.clear();
  drawing.draw(f.graphics, out);
  EXPECT_EQ(out, "") << "nothing changed: nothing sent, not even the codes";
  EXPECT_FALSE(drawing.due(500 * MS + TerminalDrawing::PERIOD_NS - 1));
  EXPECT_TRUE(drawing.due(500 * MS + TerminalDrawing::PERIOD_NS));
}

TEST(TerminalDrawing, AChangeOfModeDrawsAnew) {
  Frames f;
  TerminalDrawing drawing(ColourDepth::TRUE_COLOUR);
  drawing.resize(80, 25);
  hosttest::TerminalScreen screen(80, 25);
  std::string out;
  drawing.draw(f.graphics, out);
  drawing.draw(f.text, out);
  screen.feed(out);
  EXPECT_EQ(screen.text(0, 0, 3), "Hi ");
  EXPECT_EQ(screen.at(10, 40), (hosttest::ScreenCell{" ", "", "2;0;0;0"}))
      << "nothing left of the picture";
  EXPECT_FALSE(screen.in_update());
}

TEST(TerminalDrawing, ALineOnTheBottomRowTheFrameAboveIt) {
  Frames f;
  TerminalDrawing drawing(ColourDepth::TRUE_COLOUR);
  drawing.resize(40, 15);  // the picture alone takes all 15 rows
  hosttest::TerminalScreen screen(40, 15);
  std::string out;
  drawing.draw(f.graphics, out);
  drawing.set_bottom_line("press a key");
  drawing.draw(f.graphics, out);
  screen.feed(out);
  EXPECT_EQ(screen.text(14, 0, 40), std::string(14, ' ') + "press a key" + std::string(15, ' '));
  EXPECT_EQ(screen.at(14, 0).bg, "") << "in the terminal's own colours";
  EXPECT_EQ(screen.at(13, 20).bg, "2;0;0;170") << "the picture in the rows above";
  EXPECT_EQ(screen.at(13, 0).bg, "") << "the picture made narrower to keep its shape";
  // Another line replaces the whole row; the frame, unchanged, is not sent.
  out.clear();
  drawing.set_bottom_line("ok");
  drawing.draw(f.graphics, out);
  screen.feed(out);
  EXPECT_EQ(screen.text(14, 0, 40), std::string(19, ' ') + "ok" + std::string(19, ' '));
  EXPECT_LT(out.size(), 80u);
}

}  // namespace
}  // namespace host
