// The rotating picture: "lab256.gif" as a repeating texture, turned by 2
// degrees and zoomed by 8 a frame. Four passes of 128 frames each zoom from
// one texel out to a wide tiling (zoom -512) and back; the first is a plain
// rotation, the three later ones bend, and the palette fades out over the
// last 64 frames. No fade-in: the picture's palette is set at once.
#pragma once

#include <cstdint>

namespace scenes {

inline constexpr char ROTOZOOM_TEXTURE_FILE[] = "lab256.gif";
inline constexpr uint16_t ROTOZOOM_PASSES = 4;
inline constexpr int16_t ROTOZOOM_ZOOM_STEP = 8;
inline constexpr int16_t ROTOZOOM_ZOOM_FAR = -512;

// The frame state of one run of the scene.
struct RotozoomState {
  int16_t ou = 0, ov = 0;  // texture offset of the screen's centre, 8.8
  int16_t angle = 0;       // degrees
  int16_t zoom = 0;
  uint16_t pass = 0;
  bool growing = false;  // shrinking toward -512, or growing back toward 0
};

// What the frame just drawn asks for after it.
struct RotozoomStep {
  bool fade;  // one fade-out step
  bool done;  // the fourth pass is over
};

// Advances the state past the frame just drawn with it.
RotozoomStep rotozoom_advance(RotozoomState& s);

uint16_t rotozoom_scene();

}  // namespace scenes
