// Text through pango, with fonts from Debian's font packages only: a font map
// of its own that knows just the files below (no system configuration, no
// hinting), so the same text gives the same pixels on every machine with
// these packages.
//
//   "DejaVu Sans" (Bold, Oblique), "DejaVu Sans Mono"   fonts-dejavu-core
//   "URW Gothic" (Book, Demi)                            fonts-urw-base35
//   "Liberation Sans" (Bold), "Liberation Serif" (Bold)  fonts-liberation2
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string_view>

namespace art {

struct ObjectFree {
  void operator()(void* object) const { g_object_unref(object); }
};
using Layout = std::unique_ptr<PangoLayout, ObjectFree>;

enum class Align { LEFT, CENTRE, RIGHT };

// A layout of pango markup in `font` (a pango font description such as
// "URW Gothic Demi 20"), wrapped at `width` pixels when width > 0.
Layout text_layout(cairo_t* cr, std::string_view markup, std::string_view font, int width = 0,
                   Align align = Align::LEFT);

// Pixel extent of a layout's ink.
PangoRectangle ink_extent(PangoLayout* layout);

// The font file of a family as POV-Ray's text object reads it (TrueType).
const char* truetype_file(std::string_view family);

}  // namespace art
