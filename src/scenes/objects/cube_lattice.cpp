#include "scenes/objects/cube_lattice.h"

namespace scenes {

namespace {
constexpr std::array<int16_t, 4> LAYERS{-50, -17, 17, 50};
// Each layer's ring of twelve (x, y) pairs, in the order the shape lists them.
constexpr std::array<std::array<int16_t, 2>, 12> RING{{{-50, -50},
                                                       {-17, -50},
                                                       {17, -50},
                                                       {50, -50},
                                                       {-50, -17},
                                                       {-50, 17},
                                                       {50, -17},
                                                       {50, 17},
                                                       {-50, 50},
                                                       {-17, 50},
                                                       {17, 50},
                                                       {50, 50}}};

constexpr Shape lattice() {
  Shape s{};  // the last two points stay at the origin
  size_t i = 0;
  for (int16_t z : LAYERS)
    for (const auto& xy : RING) s[i++] = {xy[0], xy[1], z};
  return s;
}
}  // namespace

constinit const Shape CUBE_LATTICE = lattice();

}  // namespace scenes
