// The software extended precision's work in the page, compiled to
// WebAssembly by bench/extended_wasm.sh: the object math's dot products of
// small integers (a third of them 0, as in the flat shapes) and sin and cos
// of the degrees the scenes turn through. Prints the host milliseconds of
// each and a checksum of the results, which must not differ between builds.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "pc/soft_extended.h"

namespace {

using pc::SoftExtended;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

uint64_t dot_products(int frames) {
  uint64_t check = 0;
  for (int frame = 0; frame < frames; ++frame) {
    const SoftExtended angle = SoftExtended(int16_t(frame % 360)) * SoftExtended(3.1415) / 180;
    const float s = float(sin(angle)), c = float(cos(angle));
    const SoftExtended xx = SoftExtended(s) * c + SoftExtended(c) * s, xy = SoftExtended(s) * c,
                       xz = SoftExtended(s) * s - SoftExtended(c) * c;
    for (int i = 0; i < 400; ++i) {
      const int16_t x = int16_t(i % 5 == 0 ? 0 : i - 200), y = int16_t(i * 3 % 97),
                    z = int16_t(frame % 3 ? 0 : i % 50 - 25);
      check += uint16_t(int64_t(xx * x + xy * y + xz * z));
    }
  }
  return check;
}

uint64_t sines_and_cosines(int count) {
  uint64_t check = 0;
  const SoftExtended to_radians = SoftExtended(3.14159265) / 180;
  for (int i = 0; i < count; ++i) {
    const SoftExtended x = SoftExtended(int16_t(i % 1441 - 720)) * to_radians;
    check += sin(x).significand() ^ cos(x).significand();
  }
  return check;
}

}  // namespace

int main() {
  auto start = std::chrono::steady_clock::now();
  const uint64_t dots = dot_products(2000);
  const double dot_ms = milliseconds_since(start);
  start = std::chrono::steady_clock::now();
  const uint64_t trig = sines_and_cosines(40000);
  const double trig_ms = milliseconds_since(start);
  std::printf("%.2f %.2f %016llx\n", dot_ms, trig_ms, static_cast<unsigned long long>(dots ^ trig));
}
