// kvlab.gif and sf01.aim: the lab (art/kvlab.pov) and the ball that flies
// over it (art/ball.pov), both rendered by POV-Ray. The ball is quantised
// first into the sprite's entries, then the lab into the entries below the
// key, so the backdrop's palette is the screen palette of the whole scene.
// The build step writes its files to the current DOS directory of the
// emulated PC; false and art_error() on failure.
#pragma once

namespace art {

bool make_lab_and_sprite();  // kvlab.gif, sf01.aim

}  // namespace art
