// The palettes of the plasma and the water, designed for their pictures.
//
// plasma.col: the plasma's colours are remainders by 255 of sums of two
// signed waves, so neighbouring blocks differ by a few entries and -1 shows
// as 255: the palette loops (entry 255 sits next to entry 0) and every
// component moves smoothly, so 4 x 4 blocks flow without bands.
// watcol.col: the water's colours are |256 sin| of the ring phase: 0 at a
// zero crossing, 255 at a crest. Deep blue rises through sea green to white;
// the ends have no slope, so the cusp at 0 and the crest at 255 show no edge
// and the ring's wrap (w[359] = 4 next to w[0] = 0) is seamless.
#pragma once

#include "art/palette_ramp.h"

namespace art {

PaletteData plasma_palette();
PaletteData water_palette();

}  // namespace art
