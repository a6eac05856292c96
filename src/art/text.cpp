/*
 * Sets pango markup with a private font map and unhinted grey rendering, and finds a family's font
 * file. One table serves both: font_map() loads its files into a fontconfig configuration on first
 * use, and truetype_file() searches its names. text_layout() makes a new context from that map,
 * fits it to the caller's cairo context and returns a layout the caller owns, which ink_extent()
 * can measure.
 */
#include "art/text.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <array>
#include <string>

namespace art {

namespace {
struct FontFile {
  const char* family;
  const char* path;
};
// The family strings are keys for truetype_file() alone; pango matches the names stored inside the
// font files.
constexpr std::array<FontFile, 9> FONT_FILES{{
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"DejaVu Sans Bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"URW Gothic", "/usr/share/fonts/opentype/urw-base35/URWGothic-Book.otf"},
    {"URW Gothic Demi", "/usr/share/fonts/opentype/urw-base35/URWGothic-Demi.otf"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    {"Liberation Sans Bold", "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
    {"Liberation Serif", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"Liberation Serif Bold", "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf"},
}};

// One font map for the process, made on first use; it lives to the end.
PangoFontMap* font_map() {
  static PangoFontMap* map = [] {
    FcConfig* config = FcConfigCreate();
    for (const FontFile& f : FONT_FILES)
      FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.path));
    // The FreeType type is requested because the fontconfig setter below needs a map of that kind.
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
    FcConfigDestroy(config);  // the font map holds its own reference
    return m;
  }();
  return map;
}
}  // namespace

Layout text_layout(cairo_t* cr, std::string_view markup, std::string_view font, int width,
                   Align align) {
  std::unique_ptr<PangoContext, ObjectFree> context(pango_font_map_create_context(font_map()));
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  // With metrics hinting off, and glyph rounding off below, advances keep their fractions of a
  // pixel.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context.get(), options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  pango_cairo_update_context(cr, context.get());

  Layout layout(pango_layout_new(context.get()));
  // The copy supplies the terminating zero that a string_view does not promise.
  PangoFontDescription* description = pango_font_description_from_string(std::string(font).c_str());
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);
  // Pango units are 1/1024 pixel, so a width of 200 is passed as 204800; left unset, lines are not
  // wrapped.
  if (width > 0) pango_layout_set_width(layout.get(), width * PANGO_SCALE);
  pango_layout_set_alignment(layout.get(), align == Align::LEFT     ? PANGO_ALIGN_LEFT
                                           : align == Align::CENTRE ? PANGO_ALIGN_CENTER
                                                                    : PANGO_ALIGN_RIGHT);
  pango_layout_set_markup(layout.get(), markup.data(), int(markup.size()));
  return layout;
}

// The rectangle is relative to the layout's origin, so x and y can be nonzero, even negative.
PangoRectangle ink_extent(PangoLayout* layout) {
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  return ink;
}

const char* truetype_file(std::string_view family) {
  for (const FontFile& f : FONT_FILES)
    if (family == f.family) return f.path;
  return nullptr;
}

}  // namespace art
