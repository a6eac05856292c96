/*
 * Reads back each entry of art_files() by its kind, turns it into an indexed picture with a name,
 * and paints the lot on one labelled sheet. All positions are worked out before anything is drawn,
 * because the canvas needs its final height when it is made. places[i] belongs to tiles[i], so
 * both vectors keep the same order. The first file that cannot be read ends the work before a
 * canvas exists, and no PNG is written.
 */
#include "art/contact_sheet.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "art/art_files.h"
#include "art/art_sources.h"
#include "art/picture_files.h"
#include "art/text.h"

namespace art {

namespace {
// The width comes to 800: two 320-pixel pictures and one 128-pixel palette, with margins between
// and around them, exactly fill a row.
constexpr int MARGIN = 8, LABEL = 14, SHEET_WIDTH = 2 * 320 + 3 * MARGIN + 16 * 8 + MARGIN;
constexpr int SWATCH = 8;  // a palette as 16 x 16 squares of this size

struct Tile {
  std::string label;
  IndexedPicture picture;
  bool is_palette = false;
};

// Pixels equal to `key` become fully transparent; a key of -1 matches none, as an index is 0..255.
// ARGB32 is premultiplied, but with alpha only 0 or 255 the colours need no scaling.
Surface surface_of_indexed(const IndexedPicture& p, int key) {
  Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height));
  // Cairo wants a flush before its pixels are touched directly and mark_dirty afterwards.
  cairo_surface_flush(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  uint8_t* data = cairo_image_surface_get_data(s.get());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t i = p.pixels[size_t(y) * p.width + x];
      const uint8_t* c = &p.palette[3 * size_t(i)];
      uint32_t v = i == key ? 0
                            : 0xFF000000u | uint32_t(to_8bit(c[0])) << 16 |
                                  uint32_t(to_8bit(c[1])) << 8 | to_8bit(c[2]);
      std::memcpy(data + size_t(y) * stride + 4 * size_t(x), &v, 4);
    }
  cairo_surface_mark_dirty(s.get());
  return s;
}

IndexedPicture palette_swatches(const PaletteData& palette) {
  IndexedPicture p{16 * SWATCH, 16 * SWATCH,
                   std::vector<uint8_t>(size_t(16 * SWATCH) * 16 * SWATCH), palette};
  // Each square shows its own palette index: pixel (20, 9) is in column 2 of row 1, so it gets 1 *
  // 16 + 2 = 18.
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.pixels[size_t(y) * p.width + x] = uint8_t((y / SWATCH) * 16 + x / SWATCH);
  return p;
}
}  // namespace

bool write_contact_sheet(const std::filesystem::path& png) {
  std::vector<Tile> tiles;
  for (const ArtFile& file : art_files()) {
    std::optional<IndexedPicture> picture;
    if (file.kind == ArtKind::GIF) picture = read_gif(file.name, file.width, file.height);
    if (file.kind == ArtKind::PALETTE)
      if (const std::optional<PaletteData> palette = read_palette(file.name))
        picture = palette_swatches(*palette);
    // An image block carries no palette, so it borrows that of the file named by shown_with;
    // without one the tile counts as unreadable.
    if (file.kind == ArtKind::IMAGE_BLOCK) {
      picture = read_image_block(file.name);
      const ArtFile* colours = find_art_file(file.shown_with);
      std::optional<PaletteData> palette;
      if (colours && colours->kind == ArtKind::GIF) {
        if (const std::optional<IndexedPicture> gif =
                read_gif(colours->name, colours->width, colours->height))
          palette = gif->palette;
      } else if (colours) {
        palette = read_palette(colours->name);
      }
      if (picture && palette) picture->palette = *palette;
      else picture.reset();
    }
    if (!picture)
      return art_fail(std::string("cannot read ") + file.name + " for the contact sheet");
    tiles.push_back({file.name, std::move(*picture), file.kind == ArtKind::PALETTE});
  }

  // Flow layout: tiles left to right, a new row when the width is full.
  struct Placed {
    int x, y;
  };
  std::vector<Placed> places;
  int x = MARGIN, y = MARGIN, row_height = 0;
  for (const Tile& t : tiles) {
    const int w = std::max(t.picture.width, 60), h = t.picture.height + LABEL;
    // The test on x keeps a tile wider than the sheet from leaving an empty row above itself.
    if (x + w + MARGIN > SHEET_WIDTH && x > MARGIN)
      x = MARGIN, y += row_height + MARGIN, row_height = 0;
    places.push_back({x, y});
    x += w + MARGIN;
    row_height = std::max(row_height, h);
  }
  // The loop adds a row's height only when the next row starts, so the last row is added here.
  const int height = y + row_height + MARGIN;

  Canvas canvas(SHEET_WIDTH, height);
  cairo_t* cr = canvas.get();
  cairo_set_source_rgb(cr, 0.16, 0.16, 0.18);
  cairo_paint(cr);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const Tile& t = tiles[i];
    const int key = t.label == "sf01.aim" ? SPRITE_KEY : -1;
    Surface picture = surface_of_indexed(t.picture, key);
    cairo_set_source_surface(cr, picture.get(), places[i].x, places[i].y + LABEL);
    // The filter belongs to the source pattern, which the call above has just replaced, so it is
    // set again for each tile.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    Layout label = text_layout(cr, t.label, "DejaVu Sans Mono 8");
    cairo_move_to(cr, places[i].x, places[i].y);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.85);
    pango_cairo_show_layout(cr, label.get());
  }
  return save_png(canvas.surface.get(), png) || art_fail("cannot write " + png.string());
}

}  // namespace art
