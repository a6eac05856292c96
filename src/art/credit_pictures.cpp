#include "art/credit_pictures.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/text.h"

namespace art {

namespace {
constexpr int W = 320, H = 200;
constexpr int BODY_TOP = 66, BODY_HEIGHT = 110;  // between the heading and the lower bar
constexpr int BARS_BOTTOM = 192;  // a longer text may reach into the lower bar, not past it

// Set on the lines it was given: no line broken, none wider than the picture.
bool fits_across(PangoLayout* layout) {
  const PangoRectangle ink = ink_extent(layout);
  return !pango_layout_is_wrapped(layout) && ink.x >= 0 && ink.x + ink.width <= W;
}

std::optional<RgbaImage> fail_render(std::string message) {
  art_fail(std::move(message));
  return std::nullopt;
}

struct Page {
  std::string name;
  double hue = 0;
  int line = 0, heading_line = 0;  // in the file, for messages
  std::string heading;
  std::string body;
};

std::vector<Page> parse_pages(std::string_view text) {
  std::vector<Page> pages;
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with("#")) continue;
    if (line.starts_with("== ")) {
      std::istringstream fields(line.substr(3));
      Page page;
      page.line = number;
      fields >> page.name >> page.hue;
      pages.push_back(page);
    } else if (!pages.empty()) {
      Page& page = pages.back();
      if (page.heading.empty()) page.heading = line, page.heading_line = number;
      else page.body += (page.body.empty() ? "" : "\n") + line;
    }
  }
  return pages;
}

// A colour of the hue (degrees) at the lightness l (0..1), fully saturated.
void hue_colour(double hue, double l, double& r, double& g, double& b) {
  // The usual HSL to RGB formula, with 30 degrees as one step of k. Hue 0 at l 0.5 gives k = 0, 8
  // and 4, so red is 0.5 + 0.5 = 1 and green and blue are 0.5 - 0.5 = 0. The fmod brings hues past
  // 360 back, which the +40 and +180 of the callers can produce.
  auto channel = [&](double shift) {
    const double k = std::fmod(shift + hue / 30.0, 12.0);
    const double a = std::min(l, 1 - l);
    return l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
  };
  r = channel(0), g = channel(8), b = channel(4);
}

void draw_backdrop(cairo_t* cr, double hue) {
  double r, g, b;
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, H);
  hue_colour(hue, 0.04, r, g, b);
  cairo_pattern_add_color_stop_rgb(sky, 0, r, g, b);
  hue_colour(hue, 0.22, r, g, b);
  cairo_pattern_add_color_stop_rgb(sky, 0.55, r, g, b);
  hue_colour(hue, 0.05, r, g, b);
  cairo_pattern_add_color_stop_rgb(sky, 1, r, g, b);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // Copper bars: a bright core fading to black at both edges.
  for (const double y : {8.0, 180.0}) {
    // The gradient is placed in canvas coordinates, so each bar needs a pattern of its own.
    cairo_pattern_t* bar = cairo_pattern_create_linear(0, y, 0, y + 12);
    hue_colour(hue + 40, 0.0, r, g, b);
    cairo_pattern_add_color_stop_rgb(bar, 0, r, g, b);
    hue_colour(hue + 40, 0.75, r, g, b);
    cairo_pattern_add_color_stop_rgb(bar, 0.5, r, g, b);
    hue_colour(hue + 40, 0.0, r, g, b);
    cairo_pattern_add_color_stop_rgb(bar, 1, r, g, b);
    cairo_rectangle(cr, 0, y, W, 12);
    cairo_set_source(cr, bar);
    cairo_fill(cr);
    cairo_pattern_destroy(bar);
  }
}

void draw_text_with_shadow(cairo_t* cr, PangoLayout* layout, double x, double y, double hue,
                           bool heading) {
  cairo_move_to(cr, x + 2, y + 2);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
  pango_cairo_show_layout(cr, layout);
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, layout);
  PangoRectangle ink = ink_extent(layout);
  cairo_pattern_t* fill = cairo_pattern_create_linear(0, y + ink.y, 0, y + ink.y + ink.height);
  double r, g, b;
  hue_colour(hue + (heading ? 180 : 0), 0.95, r, g, b);
  cairo_pattern_add_color_stop_rgb(fill, 0, r, g, b);
  hue_colour(hue + (heading ? 180 : 0), heading ? 0.5 : 0.75, r, g, b);
  cairo_pattern_add_color_stop_rgb(fill, 1, r, g, b);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  cairo_pattern_destroy(fill);
}
}  // namespace

std::optional<RgbaImage> credit_render(std::string_view name) {
  const std::optional<std::string_view> text = art_source("credits.txt");
  if (!text) return std::nullopt;
  const std::vector<Page> pages = parse_pages(*text);
  for (const Page& page : pages) {
    if (page.name != name) continue;
    Canvas canvas(W, H);
    cairo_t* cr = canvas.get();
    draw_backdrop(cr, page.hue);
    Layout heading = text_layout(cr, page.heading, "URW Gothic Semi-Bold 30", W, Align::CENTRE);
    const std::string where =
        "credits.txt, the page of line " + std::to_string(page.line) + " (" + page.name + "): ";
    if (!fits_across(heading.get()))
      return fail_render(where + "the heading on line " + std::to_string(page.heading_line) +
                         " is wider than the picture");
    draw_text_with_shadow(cr, heading.get(), 0, 22, page.hue, true);
    // The body stands centred between the heading and the lower bar.
    Layout body = text_layout(cr, page.body, "Liberation Sans 10", W, Align::CENTRE);
    const PangoRectangle ink = ink_extent(body.get());
    if (!fits_across(body.get()))
      return fail_render(where + "a line of its text is wider than the picture");
    if (BODY_TOP + ink.height > BARS_BOTTOM)
      return fail_render(where + "its text runs past the lower bar");
    draw_text_with_shadow(cr, body.get(), 0,
                          BODY_TOP + std::max(0, BODY_HEIGHT - ink.height) / 2.0 - ink.y, page.hue,
                          false);
    return canvas.image();
  }
  art_fail("credits.txt: no page for " + std::string(name));
  return std::nullopt;
}

// The scene sets the incoming picture's palette while the outgoing one is
// still on screen: the pictures take the halves of the palette in turn, and
// each palette keeps the half of the picture before it.
bool make_credit_pictures() {
  PaletteData palette{};
  for (const char* name : CREDIT_PICTURES) {
    const std::optional<RgbaImage> page = credit_render(name);
    if (!page) return false;
    const RgbaImage render = picture_or_override(name, *page);
    const IndexedPicture picture =
        indexed_picture(render, palette, {find_art_file(name)->range, 0.7f});
    if (!write_gif(name, picture)) return false;
    palette = picture.palette;
  }
  return true;
}

}  // namespace art
