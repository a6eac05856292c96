// The point clouds of the two object scenes: the vertex record, the rotation
// of a cloud by three angles, the order by depth, the morph toward a target
// and the shapes the clouds move between.
//
// Degrees become radians with 3.1415, not pi. The six sines and cosines are
// kept in single precision; the products of the rotation are formed in
// extended precision and truncated toward zero into 16 bits, so a result
// beyond the 16-bit range keeps its low 16 bits.
//
// The rotation of set_rotation is state of the program (one per machine), as
// the module's static record was. Every operation charges its 486 cycles to
// the current machine.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/extended.h"

namespace scenes {

struct Vertex {
  int16_t x;
  int16_t y;
  int16_t z;
  bool operator==(const Vertex&) const = default;
};
static_assert(sizeof(Vertex) == 6);

inline constexpr uint16_t SHAPE_POINTS = 50;
using Shape = std::array<Vertex, SHAPE_POINTS>;

// The sines and cosines of the three angles last given to set_rotation.
struct Rotation {
  float s1, s2, s3;
  float c1, c2, c3;
};

pc::Extended deg_to_rad(int16_t degrees);

void set_rotation(int16_t a1, int16_t a2, int16_t a3);
const Rotation& current_rotation();
// dst[i] = src[i] rotated, for i below count (nothing for count <= 0).
void rotate_vertices(const Vertex* src, Vertex* dst, int16_t count);
// Orders the indices (the caller fills them with 0 .. count - 1) so that the
// z of the vertices they name ascends; equal depths keep their order.
void sort_by_depth(uint16_t* indices, const Vertex* vertices, int16_t count);
// Moves every coordinate of current at most 2 units toward target.
void morph_step(Vertex* current, const Vertex* target, int16_t count);

Shape cone_spiral();
Shape flat_spiral();
Shape ring_sphere();

// The four shapes the clouds move between, by the number the scenes give them.
enum ShapeKind : uint16_t { SHAPE_CUBE = 0, SHAPE_CONE = 1, SHAPE_FLAT = 2, SHAPE_SPHERE = 3 };

struct ObjectShapes {
  Shape cube, cone, flat, sphere;
  const Shape& operator[](ShapeKind kind) const;
};
// Built as the scenes build them at start-up (cube_lattice is constant data).
ObjectShapes object_shapes();

// A scene's cloud: the points that morph, their rotated copy, and the order
// in which they are drawn.
struct PointCloud {
  Shape current{};
  Shape rotated{};
  std::array<uint16_t, SHAPE_POINTS> order{};

  // set_rotation, rotate_vertices into rotated, and order filled with 0 to
  // 49 and sorted by depth: the largest z comes last, drawn on top.
  void turn(int16_t a1, int16_t a2, int16_t a3);
  void morph_toward(const Shape& target) {
    morph_step(current.data(), target.data(), SHAPE_POINTS);
  }
};

}  // namespace scenes
