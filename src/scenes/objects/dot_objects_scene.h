// Scene 2, dot objects: fifty glowing dots turning about three axes, from a
// rising cone spiral to a flat spiral to a sphere of rings, each trailing a
// plume as the flame filter moves the picture up two lines a frame.
//
//   "vecs.col"  the palette the scene fades in to (768 bytes)
//
// Frame course: phase 1 (the cone) for 300 frames, fading in over the first
// 64; phase 2 morphs to the flat spiral, phase 3 to the sphere, 301 frames
// each; the last 64 frames of phase 3 fade out, and frame 903 ends the loop.
// A key is read (consumed) and jumps to phase 8 with t = 237: 64 fade-out
// frames from that frame on, and the one after them ends the loop. No key
// after the first is read.
#pragma once

#include <cstdint>

#include "pc/far_ptr.h"
#include "scenes/objects/object_math.h"

namespace scenes {

inline constexpr char DOT_PALETTE_FILE[] = "vecs.col";
inline constexpr uint16_t DOT_BITMAP_WIDTH = 320;
inline constexpr uint16_t DOT_BITMAP_HEIGHT = 202;  // two rows below the screen feed the filter
inline constexpr uint16_t DOT_FILTER_ROWS = 198;
inline constexpr uint8_t DOT_COLOUR = 255;

// What one frame does, decided at its start (steps that change no state
// between the decision and the action).
struct DotFrame {
  int16_t a1, a2, a3;
  bool read_key;  // consume the waiting key
  ShapeKind target;
  bool morph;
  bool fade_out;
  bool fade_in;
  bool last;  // the loop ends after this frame
};

// The scene's counters: angles, phase time, phase, morph and fade-in counts.
class DotCourse {
 public:
  DotFrame next(bool key_waiting);

 private:
  int16_t a1_ = 0, a2_ = 0, a3_ = 0;
  int16_t t_ = 0;
  uint16_t phase_ = 1;
  uint16_t morphs_ = 200;  // no morphing before the first change of shape
  uint16_t fade_ins_ = 0;
  bool key_taken_ = false;
  ShapeKind target_ = SHAPE_CONE;
};

// The dots of the rotated cloud in its order, on the current target, around
// its centre: (x + width / 2, y - 30 + height / 2 + 19).
void dot_objects_draw(const PointCloud& cloud);
// Steps 4 to 9 of a frame: the cloud turned and sorted, its dots drawn into
// the frame bitmap, the morph step, the flame filter, and the frame's top
// 200 rows copied to the screen (the target then).
void dot_objects_frame(PointCloud& cloud, const DotFrame& f, const Shape& target, pc::FarPtr frame);

uint16_t dot_objects_scene();

}  // namespace scenes
