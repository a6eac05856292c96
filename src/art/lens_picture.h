// pmbeer.gif: the bar at closing time (art/pmbeer.pov), rendered by POV-Ray.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

namespace art {

bool make_lens_picture();  // pmbeer.gif

}  // namespace art
