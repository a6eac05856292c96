/*
 * Builds palette files from built-in text: the stops are parsed, checked, spread into a ramp and
 * written, and a failure at one step skips the rest.
 */
#include "art/stop_palettes.h"

#include <string>

#include "art/art_sources.h"
#include "art/picture_files.h"

namespace art {

namespace {
bool make_stop_palette(const std::string& source, std::string_view file) {
  const std::optional<std::string_view> text = art_source(source);
  if (!text) return false;
  std::string error;
  const std::vector<ColourStop> stops = parse_stops(*text, error);
  if (stops.empty()) return art_fail(source + ": " + error);
  // Stops from 0 to 200, say, are refused here, before anything is written. The emptiness test
  // above must come first, as front and back need an element.
  if (stops.front().entry != 0 || stops.back().entry != 255)
    return art_fail(source + ": the stops go from entry 0 to 255");
  PaletteData palette{};
  fill_ramp(palette, stops);
  return write_palette(file, palette);
}
}  // namespace

bool make_glow_palette() { return make_stop_palette("palettes/vecs.txt", "vecs.col"); }
bool make_plasma_palette() { return make_stop_palette("palettes/plasma.txt", "plasma.col"); }
bool make_water_palette() { return make_stop_palette("palettes/water.txt", "watcol.col"); }

}  // namespace art
