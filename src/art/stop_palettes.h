// The palettes that are whole ramps between colour stops, each from its
// stops file in art/palettes/ (see palette_ramp.h):
//
// - vecs.col from vecs.txt: the dot objects' glow, black to white heat;
// - plasma.col from plasma.txt: the plasma's loop (entry 255 meets 0);
// - watcol.col from water.txt: the water, flat at both ends.
//
// Each file's stops cover entries 0 to 255. The build step writes to the
// current DOS directory of the emulated PC; false and art_error() on failure.
#pragma once

namespace art {

bool make_glow_palette();    // vecs.col
bool make_plasma_palette();  // plasma.col
bool make_water_palette();   // watcol.col

}  // namespace art
