/*
 * Renders the SVG's two layers on a black square, lets a user's picture take the render's place,
 * then quantises the result over the whole palette and writes it as a GIF.
 */
#include "art/lab_texture.h"

#include "art/art_files.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/svg_picture.h"

namespace art {

namespace {
constexpr int SIZE = 256;

// Draws nine copies one SIZE apart: what sticks out past the right edge comes back in at the left
// from the copy at dx = -256.
bool draw_wrapped_layer(cairo_t* cr, SvgDrawing& svg, const char* layer) {
  for (int dy = -SIZE; dy <= SIZE; dy += SIZE)
    for (int dx = -SIZE; dx <= SIZE; dx += SIZE)
      if (!svg.draw(cr, dx, dy, SIZE, SIZE, layer)) return false;
  return true;
}
}  // namespace

std::optional<RgbaImage> lab_texture_render() {
  SvgDrawing svg("lab256.svg");
  if (!svg.ok()) return std::nullopt;
  Canvas canvas(SIZE, SIZE);
  cairo_set_source_rgb(canvas.get(), 0, 0, 0);
  cairo_paint(canvas.get());
  // The back layer is finished in all nine places first, or a neighbour's back would cover the
  // fore.
  if (!draw_wrapped_layer(canvas.get(), svg, "#back") ||
      !draw_wrapped_layer(canvas.get(), svg, "#fore"))
    return std::nullopt;
  return canvas.image();
}

bool make_lab_texture() {
  const std::optional<RgbaImage> texture = lab_texture_render();
  if (!texture) return false;
  const RgbaImage render = picture_or_override("lab256.gif", *texture);
  return write_gif("lab256.gif", indexed_picture(render, PaletteData{}, {WHOLE_RANGE, 0.5f}));
}

}  // namespace art
