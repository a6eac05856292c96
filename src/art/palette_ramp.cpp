/*
 * Turns a text of colour stops into a palette ramp. parse_stops lets through only strictly rising
 * entries within 0..255, and fill_ramp relies on that order and range when it indexes the palette.
 */
#include "art/palette_ramp.h"

#include <cmath>
#include <sstream>

namespace art {

std::vector<ColourStop> parse_stops(std::string_view text, std::string& error) {
  std::vector<ColourStop> stops;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    int entry, r, g, b;
    if (!(fields >> entry)) continue;  // a blank or comment line
    std::string rest;
    // Reading `rest` succeeds only if a fifth field follows, which makes the line an error.
    if (!(fields >> r >> g >> b) || (fields >> rest) || entry < 0 || entry > 255 || r < 0 ||
        r > 63 || g < 0 || g > 63 || b < 0 || b > 63 ||
        (!stops.empty() && entry <= stops.back().entry)) {
      error = "line " + std::to_string(number) +
              ": expected 'entry red green blue', entries rising, components 0..63";
      return {};
    }
    stops.push_back({entry, uint8_t(r), uint8_t(g), uint8_t(b)});
  }
  if (stops.empty()) error = "no colour stops";
  return stops;
}

void fill_ramp(PaletteData& palette, const std::vector<ColourStop>& stops) {
  for (size_t s = 0; s < stops.size(); ++s) {
    const ColourStop& a = stops[s];
    const ColourStop& b = s + 1 < stops.size() ? stops[s + 1] : a;
    // The last stop is paired with itself, so its span of 0 is raised to 1 to avoid dividing by
    // zero.
    const int span = std::max(1, b.entry - a.entry);
    for (int e = a.entry; e <= b.entry; ++e) {
      // With stops 0 at entry 0 and 63 at entry 128, entry 64 has t = 0.5 and gets 31.5, rounded
      // to 32.
      const double t = double(e - a.entry) / span;
      auto mix = [t](uint8_t from, uint8_t to) {
        return uint8_t(std::lround(from + (to - from) * t));
      };
      palette[3 * e] = mix(a.r, b.r);
      palette[3 * e + 1] = mix(a.g, b.g);
      palette[3 * e + 2] = mix(a.b, b.b);
    }
  }
}

}  // namespace art
