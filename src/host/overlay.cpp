/*
 * Paints the player's state into one 640 x 400 image, pixels_. Each render clears it to
 * transparent, then lays down the status line, the seek bar and the key help in that order, so a
 * later part covers an earlier one. Drawing clips to the image, so callers may pass coordinates
 * that run off it. on_bar and time_at go the other way, from a point to a time, using the same bar
 * constants as the drawing.
 */
#include "host/overlay.h"

#include <algorithm>

#include "host/player_keys.h"
#include "host/player_text.h"
#include "pc/text_font.h"

namespace host {

namespace {

constexpr int GLYPH_W = 8, GLYPH_H = 16;
constexpr uint32_t SHADE = 0xB0000000;  // the boxes behind text
constexpr uint32_t TEXT = 0xFFFFFFFF;
constexpr uint32_t TRACK = 0xFF505050;
constexpr uint32_t PLAYED = 0xFFE0A030;
constexpr uint32_t MARK = 0xFFFFFFFF;
constexpr int MARGIN = 8;
constexpr int BAR_X = 16, BAR_W = Overlay::WIDTH - 2 * BAR_X, BAR_Y = Overlay::HEIGHT - 28,
              BAR_H = 8;

}  // namespace

// Stores argb as it is, without blending, so a shade has to be drawn before the text on it.
void Overlay::box(int x, int y, int w, int h, uint32_t argb) {
  for (int row = std::max(0, y); row < std::min(HEIGHT, y + h); ++row)
    std::fill_n(pixels_.begin() + ptrdiff_t(row) * WIDTH + std::max(0, x),
                std::max(0, std::min(WIDTH, x + w) - std::max(0, x)), argb);
}

void Overlay::text(int x, int y, std::string_view s, uint32_t argb) {
  for (const char c : s) {
    // The cast keeps characters above 127 from becoming negative indexes where char is signed.
    const uint8_t* glyph = pc::TEXT_FONT_8X16[uint8_t(c)];
    for (int row = 0; row < GLYPH_H; ++row)
      for (int col = 0; col < GLYPH_W; ++col)
        if ((glyph[row] >> (7 - col)) & 1 && x + col >= 0 && x + col < WIDTH && y + row >= 0 &&
            y + row < HEIGHT)
          pixels_[size_t(y + row) * WIDTH + size_t(x + col)] = argb;
    x += GLYPH_W;
  }
}

void Overlay::bar(const PlayerStatus& s) {
  box(0, BAR_Y - 24, WIDTH, HEIGHT - (BAR_Y - 24), SHADE);
  box(BAR_X, BAR_Y, BAR_W, BAR_H, TRACK);
  if (s.length_ns == 0) return;
  // A position past the length stays at the bar's end: half the length gives 16 + 304 = 320, all
  // of it 624.
  const auto x_of = [&](uint64_t ns) {
    return BAR_X + int(double(std::min(ns, s.length_ns)) / double(s.length_ns) * BAR_W);
  };
  box(BAR_X, BAR_Y, x_of(s.position_ns) - BAR_X, BAR_H, PLAYED);
  for (size_t i = 0; i < s.scene_starts.size(); ++i) {
    // A skipped mark still counts in i, so the labels stay true scene numbers.
    if (s.scene_starts[i] == pc::NEVER) continue;
    const int x = x_of(s.scene_starts[i]);
    box(x, BAR_Y - 4, 2, BAR_H + 8, MARK);
    text(x + 3, BAR_Y - 20, std::to_string(i + 1), TEXT);
  }
}

bool Overlay::render(const PlayerStatus& s, Parts parts) {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  if (!parts.status && !parts.bar && !parts.help) return false;
  // The bar brings the status line with it, even when parts.status is off.
  if (parts.status || parts.bar) {
    const std::string line = status_line(s);
    box(0, 0, int(line.size()) * GLYPH_W + 2 * MARGIN, GLYPH_H + 2 * MARGIN / 2, SHADE);
    text(MARGIN, MARGIN / 2, line, TEXT);
  }
  if (parts.bar) bar(s);
  if (parts.help) {
    const auto help = player_key_help();
    const int rows = int(help.size()), w = 52 * GLYPH_W, h = (rows + 2) * GLYPH_H;
    const int x = (WIDTH - w) / 2, y = (HEIGHT - h) / 2;
    box(x, y, w, h, SHADE);
    for (int i = 0; i < rows; ++i) {
      text(x + GLYPH_W, y + (i + 1) * GLYPH_H, help[size_t(i)].keys, PLAYED);
      text(x + 25 * GLYPH_W, y + (i + 1) * GLYPH_H, help[size_t(i)].what, TEXT);
    }
  }
  return true;
}

bool Overlay::on_bar(int x, int y) {
  return x >= BAR_X && x < BAR_X + BAR_W && y >= BAR_Y - 12 && y < BAR_Y + BAR_H + 12;
}

std::optional<uint64_t> Overlay::time_at(uint64_t length_ns, int x) {
  if (length_ns == 0) return std::nullopt;
  // Undoes x_of up to pixel rounding: x = 320 gives half the length, points beside the bar 0 or
  // the full length.
  const double share = std::clamp(double(x - BAR_X) / BAR_W, 0.0, 1.0);
  return uint64_t(share * double(length_ns));
}

}  // namespace host
