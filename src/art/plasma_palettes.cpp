#include "art/plasma_palettes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace art {

namespace {
constexpr double TAU = 2 * std::numbers::pi;

uint8_t component(double v) {  // v in 0..1
  return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 63));
}

// 0..1, rising with zero slope at both ends.
double ease(double t) { return 0.5 - 0.5 * std::cos(std::numbers::pi * t); }
}  // namespace

PaletteData plasma_palette() {
  PaletteData p{};
  for (int i = 0; i < 256; ++i) {
    const double a = TAU * i / 256;  // one turn over the palette: entry 255 meets entry 0
    const double r = 0.5 + 0.5 * std::cos(a);
    const double g = 0.5 + 0.45 * std::cos(2 * a + 2.1);
    const double b = 0.5 + 0.5 * std::cos(a + 4.2);
    p[3 * i] = component(r);
    p[3 * i + 1] = component(g * 0.85 + 0.05);
    p[3 * i + 2] = component(b);
  }
  return p;
}

PaletteData water_palette() {
  PaletteData p{};
  for (int i = 0; i < 256; ++i) {
    const double t = ease(i / 255.0);
    const double glint = t * t * t;  // white only near the crests
    p[3 * i] = component(0.02 + 0.98 * glint);
    p[3 * i + 1] = component(0.08 + 0.55 * t + 0.37 * glint);
    p[3 * i + 2] = component(0.30 + 0.70 * std::sqrt(t));
  }
  return p;
}

}  // namespace art
