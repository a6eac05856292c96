/*
 * Reduces 24-bit colours to what a terminal can take and writes the matching escape parameters.
 * The depth is parsed from text or chosen from the terminal's description; colour_code turns a
 * colour into a code for that depth, and append_colour_parameters spells it out. Both must be
 * given the same depth, since a code is an RGB value at one depth and a palette index at the
 * others.
 */
#include "host/terminal_colours.h"

#include <array>

namespace host {

namespace {

struct Rgb8 {
  int r, g, b;
};

// The 16 colours as the VGA shows them, in the order of the codes 30-37
// and 90-97 (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<Rgb8, 16> ANSI_16 = {{{0, 0, 0},
                                           {170, 0, 0},
                                           {0, 170, 0},
                                           {170, 85, 0},
                                           {0, 0, 170},
                                           {170, 0, 170},
                                           {0, 170, 170},
                                           {170, 170, 170},
                                           {85, 85, 85},
                                           {255, 85, 85},
                                           {85, 255, 85},
                                           {255, 255, 85},
                                           {85, 85, 255},
                                           {255, 85, 255},
                                           {85, 255, 255},
                                           {255, 255, 255}}};
constexpr int CUBE_LEVELS[6] = {0, 95, 135, 175, 215, 255};

// Left squared: a root would not change which colour is nearest.
int distance(Rgb8 a, Rgb8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest of the cube's six levels to a component.
int cube_step(int v) {
  // 48 and 115 are the midpoints between the levels 0, 95 and 135. From there on the levels are 40
  // apart, and taking off 35 puts the borders halfway: 154 gives 119 / 40 = 2 (level 135), 155
  // gives 120 / 40 = 3 (level 175).
  if (v < 48) return 0;
  if (v < 115) return 1;
  return (v - 35) / 40;
}

uint32_t nearest_256(Rgb8 c) {
  const int r = cube_step(c.r), g = cube_step(c.g), b = cube_step(c.b);
  const Rgb8 cube{CUBE_LEVELS[r], CUBE_LEVELS[g], CUBE_LEVELS[b]};
  // Greys 232-255 are 8, 18, ..., 238.
  const int mean = (c.r + c.g + c.b) / 3;
  // The + 5 rounds to the nearest step: a mean of 100 gives 97 / 10 = 9, which is level 98. The
  // outer cases keep the step within 0-23.
  const int grey_step = mean < 8 ? 0 : mean > 238 ? 23 : (mean - 8 + 5) / 10;
  const int level = 8 + 10 * grey_step;
  const Rgb8 grey{level, level, level};
  // A tie goes to the cube. For 128, 128, 128 the cube offers 135 (distance 147) and the greys 128
  // (distance 0), so the result is 232 + 12 = 244.
  if (distance(c, grey) < distance(c, cube)) return uint32_t(232 + grey_step);
  return uint32_t(16 + 36 * r + 6 * g + b);
}

uint32_t nearest_16(Rgb8 c) {
  uint32_t best = 0;
  for (uint32_t i = 1; i < ANSI_16.size(); ++i)
    if (distance(c, ANSI_16[i]) < distance(c, ANSI_16[best])) best = i;
  return best;
}

}  // namespace

std::optional<ColourDepth> parse_colour_depth(std::string_view text) {
  if (text == "24bit") return ColourDepth::TRUE_COLOUR;
  if (text == "256") return ColourDepth::COLOURS_256;
  if (text == "16") return ColourDepth::COLOURS_16;
  return std::nullopt;
}

const char* colour_depth_name(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TRUE_COLOUR: return "24bit";
    case ColourDepth::COLOURS_256: return "256";
    case ColourDepth::COLOURS_16: break;
  }
  return "16";
}

ColourDepth colour_depth_for(const TerminalColours& terminal) {
  // Either sign of 24-bit support outranks the colour count; a count of 0, for no description,
  // ends at 16 colours below.
  if (terminal.colorterm == "truecolor" || terminal.colorterm == "24bit" || terminal.direct)
    return ColourDepth::TRUE_COLOUR;
  return terminal.colours >= 256 ? ColourDepth::COLOURS_256 : ColourDepth::COLOURS_16;
}

uint32_t colour_code(uint32_t rgb, ColourDepth depth) {
  // Red is taken without a mask, so the top byte of rgb has to be 0.
  const Rgb8 c{int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
  switch (depth) {
    case ColourDepth::TRUE_COLOUR: return rgb;
    case ColourDepth::COLOURS_256: return nearest_256(c);
    case ColourDepth::COLOURS_16: break;
  }
  return nearest_16(c);
}

void append_number(std::string& out, unsigned v) {
  char digits[10];
  int n = 0;
  do digits[n++] = char('0' + v % 10);
  while ((v /= 10) != 0);
  while (n) out += digits[--n];
}

void append_colour_parameters(std::string& out, bool background, uint32_t code, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TRUE_COLOUR:
      out += background ? "48;2;" : "38;2;";
      append_number(out, code >> 16);
      out += ';';
      append_number(out, (code >> 8) & 0xFF);
      out += ';';
      append_number(out, code & 0xFF);
      return;
    case ColourDepth::COLOURS_256:
      out += background ? "48;5;" : "38;5;";
      append_number(out, code);
      return;
    // The bright codes start at 8, hence the 90 - 8 below: code 9 gives 82 + 9 = 91 as foreground
    // and 101 as background.
    case ColourDepth::COLOURS_16: break;
  }
  // 30-37 and 40-47, the bright ones 90-97 and 100-107.
  append_number(out, (code < 8 ? 30 : 90 - 8) + (background ? 10 : 0) + code);
}

}  // namespace host
