/*
 * Reads colour stops from a text, spreads them over a zeroed palette and writes that, so entries
 * outside the first and last stop stay black.
 */
#include "art/glow_palette.h"

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/picture_files.h"

namespace art {

bool make_glow_palette() {
  const std::optional<std::string_view> text = art_source("palettes/vecs.txt");
  if (!text) return false;
  std::string error;
  const std::vector<ColourStop> stops = parse_stops(*text, error);
  if (stops.empty()) return art_fail("palettes/vecs.txt: " + error);
  PaletteData palette{};
  fill_ramp(palette, stops);
  return write_palette("vecs.col", palette);
}

}  // namespace art
