/*
 * Draws an SVG over a whole 320 x 200 canvas, lets an override replace it and writes it as a GIF
 * with a palette of its own; a failed load or draw ends before anything is written.
 */
#include "art/face_picture.h"

#include "art/art_files.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/svg_picture.h"

namespace art {

std::optional<RgbaImage> face_render() {
  SvgDrawing svg("face.svg");
  if (!svg.ok()) return std::nullopt;
  Canvas canvas(320, 200);
  if (!svg.draw(canvas.get(), 0, 0, 320, 200)) return std::nullopt;
  return canvas.image();
}

bool make_face_picture() {
  const std::optional<RgbaImage> face = face_render();
  if (!face) return false;
  const RgbaImage render = picture_or_override("face.gif", *face);
  return write_gif("face.gif", indexed_picture(render, PaletteData{}, {WHOLE_RANGE, 0.8f}));
}

}  // namespace art
