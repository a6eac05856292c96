// The colour depths: the nearest colour a terminal has, the depth a
// terminal says it has, and the depths' names.
#include <gtest/gtest.h>

#include "host/terminal_colours.h"

namespace host {
namespace {

TEST(TerminalColours, TheNearestColourOfEachDepth) {
  const struct {
    uint32_t rgb;
    ColourDepth depth;
    uint32_t code;
  } cases[] = {
      {0x123456, ColourDepth::TRUE_COLOUR, 0x123456},
      {0x000000, ColourDepth::COLOURS_256, 16},
      {0xFFFFFF, ColourDepth::COLOURS_256, 231},
      {0xFF0000, ColourDepth::COLOURS_256, 196},
      {0x5F87AF, ColourDepth::COLOURS_256, 67},   // on the cube exactly
      {0x2F8800, ColourDepth::COLOURS_256, 28},   // between levels 0 and 95: 0; 136 to 135
      {0x808080, ColourDepth::COLOURS_256, 244},  // a grey nearer the greys than the cube
      {0x090909, ColourDepth::COLOURS_256, 232},
      {0xF0F0F0, ColourDepth::COLOURS_256, 255},
      {0x000000, ColourDepth::COLOURS_16, 0},
      {0xAA5500, ColourDepth::COLOURS_16, 3},  // the VGA's brown is the yellow code
      {0xFF5050, ColourDepth::COLOURS_16, 9},
      {0x0000B0, ColourDepth::COLOURS_16, 4},
      {0xF8F8F8, ColourDepth::COLOURS_16, 15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_code(c.rgb, c.depth), c.code)
        << std::hex << c.rgb << " in " << colour_depth_name(c.depth);
}

TEST(TerminalColours, TheDepthATerminalSaysItHas) {
  const struct {
    const char* colorterm;
    int colours;
    bool direct;
    ColourDepth depth;
  } cases[] = {
      {"truecolor", 8, false, ColourDepth::TRUE_COLOUR},
      {"24bit", 0, false, ColourDepth::TRUE_COLOUR},
      {"", 256, true, ColourDepth::TRUE_COLOUR},  // the description's RGB or Tc flag
      {"", 256, false, ColourDepth::COLOURS_256},
      {"yes", 88, false, ColourDepth::COLOURS_16},
      {"", 8, false, ColourDepth::COLOURS_16},
      {"", 0, false, ColourDepth::COLOURS_16},  // no description
  };
  for (const auto& c : cases)
    EXPECT_EQ(colour_depth_for({c.colorterm, c.colours, c.direct}), c.depth)
        << c.colorterm << " " << c.colours;
}

TEST(TerminalColours, DepthsByName) {
  for (ColourDepth depth :
       {ColourDepth::TRUE_COLOUR, ColourDepth::COLOURS_256, ColourDepth::COLOURS_16})
    EXPECT_EQ(parse_colour_depth(colour_depth_name(depth)), depth);
  for (const char* wrong : {"", "24", "truecolor", "8"})
    EXPECT_FALSE(parse_colour_depth(wrong)) << wrong;
}

}  // namespace
}  // namespace host
