// The credits: the last scene. The previous scene's picture scrolls off the
// top while the palette fades to black; then three credit pictures come in
// one row or column a step, pushed from the top, from the right and from the
// left, each shown for about three seconds; then the palette fades to black.
// The keyboard is never tested: a key pressed here stays in the buffer.
//
// Returns with graphics started; after a failure graphics are stopped and
// one line is printed in text mode.
#pragma once

namespace scenes {

void credits_scene();

}  // namespace scenes
