/*
 * Builds the fire palette, the title and the scroller's word strips as one matching set. The stops
 * and words are read and checked first; then the title is rendered and each word drawn, and
 * over_black() flattens them all. quantise() takes every image in one call, with the palette that
 * already holds the fire's ramp. Writing starts only after that has succeeded, but a failed write
 * leaves the earlier files in place.
 */
#include "art/title_and_strips.h"

#include <sstream>

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/picture_files.h"
#include "art/povray_render.h"
#include "art/text.h"

namespace art {

namespace {
constexpr char STRIP_FONT[] = "URW Gothic Semi-Bold 27";

// Over black, as the title and the strips are shown; what is left clear
// becomes entry 0.
RgbaImage over_black(const RgbaImage& render) {
  RgbaImage out = render;
  for (Rgba& p : out.pixels) {
    if (p.a < 16) {
      p = {0, 0, 0, 0};
      continue;
    }
    // Adding 127 rounds to the nearest value: c = 200 at alpha 128 gives 25727 / 255 = 100.
    auto dim = [&](uint8_t c) { return uint8_t((c * p.a + 127) / 255); };
    p = {dim(p.r), dim(p.g), dim(p.b), 255};
  }
  return out;
}

// Lays the word out twice: the canvas needs the ink's width, so a 1 by 1 canvas serves for
// measuring.
RgbaImage strip_render(const std::string& word) {
  Canvas measure(1, 1);
  Layout probe = text_layout(measure.get(), word, STRIP_FONT);
  const PangoRectangle ink = ink_extent(probe.get());
  const int width = ink.width + 6;
  Canvas canvas(width, STRIP_HEIGHT);
  cairo_t* cr = canvas.get();
  Layout layout = text_layout(cr, word, STRIP_FONT);
  // The ink's own offset is subtracted because the move places the layout's origin: with ink.x = 2
  // the origin goes to 1 and the ink starts at 3, half of the 6 spare pixels.
  const double top = (STRIP_HEIGHT - ink.height) / 2.0 - ink.y;
  cairo_move_to(cr, 3 - ink.x, top);
  pango_cairo_layout_path(cr, layout.get());
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, top + ink.y, 0, top + ink.y + ink.height);
  cairo_pattern_add_color_stop_rgb(fill, 0.0, 1.0, 1.0, 1.0);
  cairo_pattern_add_color_stop_rgb(fill, 0.45, 0.55, 0.75, 1.0);
  cairo_pattern_add_color_stop_rgb(fill, 0.5, 0.1, 0.2, 0.6);
  cairo_pattern_add_color_stop_rgb(fill, 1.0, 0.7, 0.85, 1.0);
  cairo_set_source(cr, fill);
  // The path is kept because the outline below strokes it again.
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(fill);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.2);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  return canvas.image();
}

// Takes the first word of each line and drops the rest; blank lines and lines with only a #
// comment add nothing.
std::vector<std::string> scroller_words(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string word;
    if (fields >> word) words.push_back(word);
  }
  return words;
}
}  // namespace

bool make_title_and_strips() {
  const std::optional<std::string_view> fire = art_source("palettes/fire.txt");
  const std::optional<std::string_view> message = art_source("scroller.txt");
  if (!fire || !message) return false;
  std::string error;
  const std::vector<ColourStop> stops = parse_stops(*fire, error);
  if (stops.empty()) return art_fail("palettes/fire.txt: " + error);
  if (stops.front().entry != 0 || stops.back().entry != FIRE_RANGE.count - 1)
    return art_fail("palettes/fire.txt: the fire's stops go from entry 0 to 128");
  const std::vector<std::string> words = scroller_words(*message);
  if (words.size() != STRIP_COUNT) return art_fail("scroller.txt: expected 15 words, one a line");

  const RgbaImage* title = povray_picture("title.pov");
  if (!title) return false;

  std::vector<RgbaImage> images{over_black(*title)};
  int travel = 0;
  for (const std::string& word : words) {
    images.push_back(over_black(strip_render(word)));
    travel += images.back().width + STRIP_GAP;
  }
  // The 320 held back leaves the last word room to move off the screen; each word costs its width
  // plus one gap.
  if (travel > STRIP_TRAVEL - 320)
    return art_fail(
        "scroller.txt: the words are too long to leave the screen before the fire ends");

  PaletteData palette{};
  fill_ramp(palette, stops);
  const std::vector<std::vector<uint8_t>> indices =
      quantise(images, palette, {TITLE_RANGE, 0.6f, 0});
  if (indices.size() != images.size())
    return art_fail("the title and the strips could not be quantised");
  if (!write_palette("another.col", palette)) return false;
  for (size_t i = 0; i < images.size(); ++i) {
    // The title is image 0, so a word's index is its file number: 7 gives 07.aim, 12 gives 12.aim.
    const std::string name =
        i == 0 ? "another.aim" : (i < 10 ? "0" : "") + std::to_string(i) + ".aim";
    if (!write_image_block(name, {images[i].width, images[i].height, indices[i], palette}))
      return false;
  }
  return true;
}

}  // namespace art
