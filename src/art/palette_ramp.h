// Palettes as 768 bytes (256 entries of red, green, blue, 0..63), and ramps
// between colour stops that a person edits in a text file:
//
//   # entry  red green blue      (components 0..63)
//   0        0   0     0
//   128      63  63    63
//
// Entries between two stops go linearly from one to the other, rounded; a
// ramp whose stops rise in every component rises in brightness too.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace art {

using PaletteData = std::array<uint8_t, 768>;

struct ColourStop {
  int entry;
  uint8_t r, g, b;
};

// The stops of a stops file, ascending; empty with `error` when a line does
// not parse, an entry is out of 0..255 or not above the one before, or a
// component is above 63.
std::vector<ColourStop> parse_stops(std::string_view text, std::string& error);

// Fills the entries from the first stop to the last.
void fill_ramp(PaletteData& palette, const std::vector<ColourStop>& stops);

}  // namespace art
