#include "scenes/objects/object_math.h"

#include <algorithm>
#include <bit>

#include "pc/machine.h"
#include "scenes/objects/cube_lattice.h"

namespace scenes {

namespace {
// The constant of the program in place of pi, as the double it was stored as.
constexpr double PI_APPROX = 3.1415;

// set_rotation: three conversions to radians (fild, fmul, fdiv) and six
// fsin or fcos (about 300 cycles each on a 486), each stored as a float.
constexpr uint64_t SET_ROTATION_CYCLES = 3 * 100 + 6 * 310;
// rotate_vertices once per call: the nine coefficients from the six values
// (fourteen fmul, four fadd or fsub, nine fstp).
constexpr uint64_t COEFFICIENT_CYCLES = 14 * 16 + 4 * 10 + 9 * 8;
// Per point: three fild, nine fmul by a coefficient, six fadd, three fistp
// and the stores of the low words, and the loop.
constexpr uint64_t POINT_ROTATION_CYCLES = 3 * 15 + 9 * (16 + 3) + 6 * 10 + 3 * 33 + 3 * 2 + 10;
// Per comparison of the library sort: the far call of the compare routine,
// the two indices scaled to vertex offsets, the two depths compared, the
// return; plus its share of the swaps.
constexpr uint64_t CYCLES_PER_COMPARISON = 70;
// Per coordinate of morph_step: load both, subtract, clamp with two compares
// and jumps, add, store.
constexpr uint64_t CYCLES_PER_MORPHED_COORDINATE = 14;
// Per point of a built shape: an fsin and an fcos, the products, two fistp.
constexpr uint64_t SHAPE_POINT_CYCLES = 2 * 310 + 100;

struct RotationRecord {
  Rotation r{0, 0, 0, 1, 1, 1};
};

void spend(uint64_t cycles) { pc::machine().cpu.spend_cycles(cycles); }

// Truncated toward zero, kept as its low 16 bits.
int16_t low_word(pc::Extended v) { return int16_t(uint16_t(int64_t(v))); }

int16_t truncated(pc::Extended v) { return int16_t(v); }

// Points 0 to 49 of the spiral, z given by the shape.
template <class Depth>
Shape spiral(Depth depth) {
  Shape s{};
  for (int16_t i = 0; i < SHAPE_POINTS; ++i) {
    const pc::Extended theta = deg_to_rad(i) * 30;
    const pc::Extended r = 100 - 2 * i;
    s[i] = {truncated(pc::cos(theta) * r), truncated(pc::sin(theta) * r), depth(i)};
  }
  return s;
}
}  // namespace

pc::Extended deg_to_rad(int16_t degrees) { return pc::Extended(degrees) * PI_APPROX / 180; }

void set_rotation(int16_t a1, int16_t a2, int16_t a3) {
  const pc::Extended r1 = deg_to_rad(a1), r2 = deg_to_rad(a2), r3 = deg_to_rad(a3);
  pc::machine().program_state<RotationRecord>().r = {float(pc::sin(r1)), float(pc::sin(r2)),
                                                     float(pc::sin(r3)), float(pc::cos(r1)),
                                                     float(pc::cos(r2)), float(pc::cos(r3))};
  spend(SET_ROTATION_CYCLES);
}

const Rotation& current_rotation() { return pc::machine().program_state<RotationRecord>().r; }

void rotate_vertices(const Vertex* src, Vertex* dst, int16_t count) {
  if (count <= 0) return;
  const Rotation& r = current_rotation();
  using E = pc::Extended;
  const E xx = E(r.s1) * r.s2 * r.s3 + E(r.c1) * r.c2, xy = E(r.s1) * r.c3,
          xz = E(r.s1) * r.c2 * r.s3 - E(r.c1) * r.s2;
  const E yx = E(r.c1) * r.s2 * r.s3 - E(r.s1) * r.c2, yy = E(r.c1) * r.c3,
          yz = E(r.c1) * r.c2 * r.s3 + E(r.s1) * r.s2;
  const E zx = E(r.s2) * r.c3, zy = -E(r.s3), zz = E(r.c2) * r.c3;
  for (int16_t i = 0; i < count; ++i) {
    const Vertex v = src[i];
    dst[i] = {low_word(xx * v.x + xy * v.y + xz * v.z), low_word(yx * v.x + yy * v.y + yz * v.z),
              low_word(zx * v.x + zy * v.y + zz * v.z)};
  }
  spend(COEFFICIENT_CYCLES + POINT_ROTATION_CYCLES * uint64_t(count));
}

void sort_by_depth(uint16_t* indices, const Vertex* vertices, int16_t count) {
  if (count <= 1) return;
  // Stable, so that equal depths come out alike from every standard library;
  // charged as n log n comparisons, so that the time is the same too.
  std::stable_sort(indices, indices + count,
                   [&](uint16_t a, uint16_t b) { return vertices[a].z < vertices[b].z; });
  spend(CYCLES_PER_COMPARISON * uint64_t(count) * std::bit_width(uint16_t(count - 1)));
}

void morph_step(Vertex* current, const Vertex* target, int16_t count) {
  if (count <= 0) return;
  auto toward = [](int16_t& c, int16_t t) {
    c = int16_t(c + std::clamp<int16_t>(int16_t(t - c), -2, 2));
  };
  for (int16_t i = 0; i < count; ++i) {
    toward(current[i].x, target[i].x);
    toward(current[i].y, target[i].y);
    toward(current[i].z, target[i].z);
  }
  spend(CYCLES_PER_MORPHED_COORDINATE * 3 * uint64_t(count));
}

Shape cone_spiral() {
  return spiral([](int16_t i) { return int16_t(3 * (i - 10)); });
}

Shape flat_spiral() {
  return spiral([](int16_t) { return int16_t(0); });
}

Shape ring_sphere() {
  Shape s{};  // points 42 to 49 stay at the origin
  size_t i = 0;
  for (bool upper : {true, false})
    for (int k : {7, 21, 35}) {
      const pc::Extended ring = pc::Extended(k) * 1.8;  // latitude in degrees
      const pc::Extended radius = pc::sin((ring + 90) / 180 * PI_APPROX) * 50;
      const pc::Extended height = 50 * pc::sin(ring / 180 * PI_APPROX);
      const int16_t z = upper ? truncated(height) : truncated((50 - height) - 50);
      for (int16_t lambda = 0; lambda <= 360; lambda += 60)
        s[i++] = {truncated(pc::cos(deg_to_rad(lambda)) * radius),
                  truncated(pc::sin(deg_to_rad(lambda)) * radius), z};
    }
  return s;
}

const Shape& ObjectShapes::operator[](ShapeKind kind) const {
  switch (kind) {
    case SHAPE_CUBE: return cube;
    case SHAPE_CONE: return cone;
    case SHAPE_FLAT: return flat;
    case SHAPE_SPHERE: break;
  }
  return sphere;
}

ObjectShapes object_shapes() {
  spend(3 * SHAPE_POINTS * SHAPE_POINT_CYCLES);
  return {CUBE_LATTICE, cone_spiral(), flat_spiral(), ring_sphere()};
}

void PointCloud::turn(int16_t a1, int16_t a2, int16_t a3) {
  set_rotation(a1, a2, a3);
  rotate_vertices(current.data(), rotated.data(), SHAPE_POINTS);
  for (uint16_t i = 0; i < SHAPE_POINTS; ++i) order[i] = i;
  sort_by_depth(order.data(), rotated.data(), SHAPE_POINTS);
}

}  // namespace scenes
