// vecs.col: the colour stops of art/palettes/vecs.txt as one ramp.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

namespace art {

bool make_glow_palette();  // vecs.col

}  // namespace art
