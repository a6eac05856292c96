// The colours a terminal is sent: 24-bit, the 256 of the xterm palette
// (a 6 x 6 x 6 cube and 24 greys), or the 16 of the plain codes. Fewer
// colours mean shorter codes, and fewer cells that change from frame to
// frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

enum class ColourDepth : uint8_t { TRUE_COLOUR, COLOURS_256, COLOURS_16 };

// "24bit", "256" or "16"; nothing for anything else.
std::optional<ColourDepth> parse_colour_depth(std::string_view text);
const char* colour_depth_name(ColourDepth depth);

// What a terminal says of itself: COLORTERM, and its description's
// number of colours and whether it takes 24-bit colours (the RGB or Tc flag).
struct TerminalColours {
  std::string_view colorterm;
  int colours = 0;  // 0 when it has no description
  bool direct = false;
};
ColourDepth colour_depth_for(const TerminalColours& terminal);

// The colour 0xRRGGBB as the terminal is sent it at a depth: the colour
// itself in 24-bit, else the index of the nearest colour it has.
uint32_t colour_code(uint32_t rgb, ColourDepth depth);
// The parameters of the code's colour change: "38;2;R;G;B", "48;5;N", "91", ...
void append_colour_parameters(std::string& out, bool background, uint32_t code, ColourDepth depth);

void append_number(std::string& out, unsigned v);

}  // namespace host
