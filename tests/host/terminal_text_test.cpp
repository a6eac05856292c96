// Text mode in the terminal as text: the characters in their colours,
// centred, a DAC fade sent as the changed cells only.
#include <gtest/gtest.h>

#include "host/terminal_text.h"
#include "terminal_frames.h"
#include "terminal_screen.h"

namespace host {
namespace {

using hosttest::TextFrame;

TEST(TerminalText, CharactersInTheirColoursCentred) {
  TextFrame t;
  t.cells[80 * 24 + 79] = 0x07C4;  // a line-graphics character in the last cell
  TerminalText text;
  text.configure(100, 40);  // 10 columns and 7 rows around the 80 x 25
  TerminalPen pen;
  std::string out;
  text.render(t.frame, pen, out);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J"));
  hosttest::TerminalScreen screen(100, 40);
  screen.feed(out);
  EXPECT_EQ(screen.text(7, 10, 3), "Hi ");
  EXPECT_EQ(screen.at(7, 10), (hosttest::ScreenCell{"H", "2;170;170;170", "2;0;0;0"}));
  EXPECT_EQ(screen.at(31, 89).glyph, "\xE2\x94\x80") << "C4h is a horizontal line";
  EXPECT_EQ(screen.at(6, 10), hosttest::ScreenCell{}) << "outside the text: untouched";
  std::string again;
  text.render(t.frame, pen, again);
  EXPECT_EQ(again, "");
}

TEST(TerminalText, AFadeOfTheDacSendsTheCellsItChanges) {
  TextFrame t;
  TerminalText text;
  text.configure(80, 25);
  TerminalPen pen;
  std::string out;
  text.render(t.frame, pen, out);
  t.frame.palette[7] = {85, 85, 85};  // a step of the fade
  out.clear();
  text.render(t.frame, pen, out);
  EXPECT_EQ(out, "\x1b[H\x1b[38;2;85;85;85mHi");
  // Colours per row: the second half of the screen faded further.
  std::vector<pc::Palette> palettes{t.frame.palette, t.frame.palette};
  palettes[1][7] = {0, 0, 0};
  std::vector<uint16_t> row_palette(400, 0);
  std::fill(row_palette.begin() + 200, row_palette.end(), 1);
  t.cells[80 * 20] = 0x0700 | 'x';  // black on black: nothing to show
  t.cells[80 * 5] = 0x0700 | 'y';   // in the colour the terminal has already
  t.frame.row_palette = row_palette;
  t.frame.palettes = palettes;
  out.clear();
  text.render(t.frame, pen, out);
  EXPECT_EQ(out, "\x1b[6Hy");
}

// In 16 colours the VGA's text colours are the terminal's own.
TEST(TerminalText, SixteenColoursAreTheTextColours) {
  TextFrame t;
  t.frame.palette[1] = {0, 0, 170};
  t.frame.palette[14] = {255, 255, 85};
  t.colours[0] = 0x010E;  // yellow on blue
  TerminalText text;
  text.configure(80, 25);
  TerminalPen pen(ColourDepth::COLOURS_16);
  std::string out;
  text.render(t.frame, pen, out);
  hosttest::TerminalScreen screen(80, 25);
  screen.feed(out);
  EXPECT_EQ(screen.at(0, 0), (hosttest::ScreenCell{"H", "11", "4"}));
  EXPECT_EQ(screen.at(0, 1), (hosttest::ScreenCell{"i", "7", "0"}));
}

TEST(TerminalText, CodePage437AsTheFontDrawsIt) {
  const struct {
    uint8_t ch;
    const char* utf8;
  } cases[] = {{'A', "A"},       {0x01, "\u263A"}, {0x7F, "\u2302"}, {0x82, "\u00E9"},
               {0xB0, "\u2591"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}};
  for (const auto& c : cases) EXPECT_EQ(cp437_utf8(c.ch), c.utf8) << int(c.ch);
}

}  // namespace
}  // namespace host
