#include "scenes/plasma_scene.h"

#include <cmath>
#include <cstring>

namespace scenes {

namespace {
constexpr uint16_t BLOCK_ROWS = 50;
constexpr uint16_t BLOCK_COLUMNS = 80;
constexpr uint32_t LINE = 320;

int8_t signed_at(const std::array<uint8_t, PLASMA_WAVE_SIZE>& t, uint16_t i) {
  return int8_t(t[i % PLASMA_WAVE_SIZE]);
}
}  // namespace

PlasmaWaves plasma_wave_tables() {
  PlasmaWaves w{};
  for (uint16_t i = 0; i < PLASMA_WAVE_SIZE; ++i) {
    const double angle = i * 6.283 / 255;  // 6.283, not 2 pi: the tables do not quite close
    w.sin_table[i] = uint8_t(int(128 * std::sin(angle) + 128));
    w.cos_table[i] = uint8_t(int(128 * std::cos(angle) + 128));  // entry 0 is 256, stored as 0
  }
  return w;
}

namespace {
// Row terms: p and v of block row y.
struct RowPhase {
  int8_t p;
  int8_t v;
};

RowPhase row_phase(const PlasmaWaves& w, uint16_t a, uint16_t b, uint16_t y) {
  const int8_t p = signed_at(w.sin_table, uint16_t(y + a));
  const int8_t q = signed_at(w.sin_table, b);
  return {p, signed_at(w.cos_table, uint16_t(y + q))};  // a negative q wraps the sum by 65536
}

uint8_t block_colour(const PlasmaWaves& w, RowPhase r, uint16_t k) {
  const uint16_t x = BLOCK_COLUMNS - k;  // the leftmost block uses 80, the rightmost 1
  const int8_t u = signed_at(w.sin_table, uint16_t(x + r.p));
  return uint8_t((u + r.v) % 255);  // truncating: -1 gives colour 255
}
}  // namespace

uint8_t plasma_block_colour(const PlasmaWaves& waves, uint16_t a, uint16_t b, uint16_t y, uint16_t k) {
  return block_colour(waves, row_phase(waves, a, b, y), k);
}

void plasma_draw_frame(const PlasmaWaves& waves, uint16_t a, uint16_t b, std::span<uint8_t, 64000> pixels) {
  for (uint16_t y = 0; y < BLOCK_ROWS; ++y) {
    const RowPhase r = row_phase(waves, a, b, y);
    uint8_t* line = pixels.data() + 4 * y * LINE;
    for (uint16_t k = 0; k < BLOCK_COLUMNS; ++k) std::memset(line + 4 * k, block_colour(waves, r, k), 4);
    for (uint32_t copy = 1; copy < 4; ++copy) std::memcpy(line + copy * LINE, line, LINE);
  }
}

}  // namespace scenes
