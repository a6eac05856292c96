// Stand-ins for the pictures of the face scene, the credits and the object
// scenes, written on the current machine's C: with the program's own GIF and
// animation writers: "face.gif", "another.col", "another.aim", "01.aim" to
// "15.aim", "cred01.gif" to "cred03.gif", "vecs.col", "kvlab.gif" and
// "sf01.aim". Small patterns, quick to make, whose sizes
// are those the scenes expect.
#pragma once

#include <cstdint>

namespace scenetest {

inline constexpr uint16_t TITLE_HEIGHT = 90;
inline constexpr uint16_t STRIP_HEIGHT = 40;
// Strip k (0 to 14) is this wide: wide enough that the last strips are
// still on the screen when the fire ends.
inline constexpr uint16_t strip_width(uint16_t k) { return uint16_t(200 + 8 * k); }

bool write_scene_pictures();

}  // namespace scenetest
