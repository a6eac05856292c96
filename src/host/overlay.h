// The player's overlay, drawn by the host over the picture (never into
// frames, recordings or screenshots): the status line at the top, the seek
// bar with the scenes marked at the bottom, the keys in the middle. An
// image of its own, ARGB with transparent pixels where nothing is drawn,
// at a fixed size the window stretches over the picture; text in the
// 8 x 16 text-mode font.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/output.h"

namespace host {

class Overlay {
 public:
  static constexpr int WIDTH = 640, HEIGHT = 400;
  struct Parts {
    bool status = false;  // the status line
    bool bar = false;     // the seek bar
    bool help = false;    // the keys
  };

  // Draws the parts for this state; false when there is nothing to draw.
  bool render(const PlayerStatus& status, Parts parts);
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  // Whether overlay point (x, y) lies on the bar; the time the bar gives at x
  // (nothing while the presentation's length is unknown).
  static bool on_bar(int x, int y);
  static std::optional<uint64_t> time_at(uint64_t length_ns, int x);

 private:
  void box(int x, int y, int w, int h, uint32_t argb);
  void text(int x, int y, std::string_view s, uint32_t argb);
  void bar(const PlayerStatus& status);

  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(size_t(WIDTH) * HEIGHT);
};

}  // namespace host
