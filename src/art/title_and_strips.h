// another.col, another.aim and 01.aim .. 15.aim: the fire's palette, the
// title (art/title.pov, POV-Ray) and the fifteen words of the scroller
// (art/scroller.txt, set with pango). The title and the strips share the
// entries above the fire and are quantised together into them.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

namespace art {

bool make_title_and_strips();  // another.col, another.aim, 01.aim .. 15.aim

}  // namespace art
