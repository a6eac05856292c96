// Scales a frame into a target of any size in the 4:3 shape of the CRT,
// letterboxed and centred.
//
// Sharp scaling: each axis is first enlarged by nearest neighbour to the
// largest whole factor that fits, then taken to the 4:3 size by linear
// filtering. 200 lines into 720 become 600 whole rows filtered up by 1.2,
// so every line gets the same height (3.6 rows each) instead of nearest's
// uneven three or four, and edges stay crisp.
//
// Pixels are 32 bits of four 8-bit channels, in whatever order the target
// uses (the caller maps the palette); every channel is filtered alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in a target of w x h.
Rect crt_rect(int w, int h);

class CrtScaler {
 public:
  // Sets the source and target sizes; cheap when they did not change.
  void configure(int src_w, int src_h, int dst_w, int dst_h);
  const Rect& content() const { return content_; }
  // Draws the content rectangle only; dst has pitch_pixels pixels a row.
  void scale(const uint8_t* src, const uint32_t* palette, uint32_t* dst, size_t pitch_pixels) {
    scale(src, palette, nullptr, dst, pitch_pixels);
  }
  // The same with a palette a source row: row y maps through the 256
  // colours at palettes + 256 * row_palette[y] (null: all through the first).
  void scale(const uint8_t* src, const uint32_t* palettes, const uint16_t* row_palette, uint32_t* dst,
             size_t pitch_pixels);

  // One output position: the two source pixels it mixes and the weight of
  // the second, 0..256.
  struct Tap {
    uint16_t first, second, weight;
  };
  static std::vector<Tap> taps(int src, int dst);

 private:
  struct BlendedColumn {
    uint32_t x;
    Tap tap;
  };
  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  Rect content_;
  std::vector<uint16_t> nearest_cols_;     // source column of each output column
  std::vector<BlendedColumn> blended_cols_;  // the columns that mix two
  int whole_factor_ = 0;                   // columns are each source pixel repeated this often
  std::vector<Tap> rows_;
  // The colours of each source row: at the content's width, or at the
  // source's own when the columns are a whole factor.
  std::vector<uint32_t> source_rows_;
};

}  // namespace host
