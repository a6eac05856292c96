// The side faces of a cube as a cloud: the 48 points of a 4 x 4 x 4 grid over
// -50, -17, 17, 50 with x or y at +-50, layer by layer from z = -50, then two
// points at the origin.
#pragma once

#include "scenes/objects/object_math.h"

namespace scenes {

extern const Shape CUBE_LATTICE;

}  // namespace scenes
