/*
 * Takes a rendered scene, lets an override replace it and writes it as a GIF quantised over the
 * whole range from an empty palette.
 */
#include "art/lens_picture.h"

#include "art/art_files.h"
#include "art/picture_files.h"
#include "art/picture_overrides.h"
#include "art/povray_render.h"

namespace art {

bool make_lens_picture() {
  const RgbaImage* bar = povray_picture("pmbeer.pov");
  if (!bar) return false;
  const RgbaImage render = picture_or_override("pmbeer.gif", *bar);
  return write_gif("pmbeer.gif", indexed_picture(render, PaletteData{}, {WHOLE_RANGE, 0.8f}));
}

}  // namespace art
