// Scales a frame into a target of any size in the 4:3 shape of the CRT,
// letterboxed and centred.
//
// Sharp scaling (the default): each axis is first enlarged by nearest
// neighbour to the largest whole factor that fits, then taken to the 4:3
// size by linear filtering. 200 lines into 720 become 600 whole rows
// filtered up by 1.2, so every line gets the same height (3.6 rows each)
// instead of nearest's uneven three or four, and edges stay crisp.
// Integer: only that first step, centred in the 4:3 rectangle with black
// around (an axis the frame does not fit is shrunk by nearest neighbour).
// Smooth: linear filtering from the frame's own pixels to the 4:3 size.
//
// The CRT look multiplies the scaled picture by scan lines (the last third
// of each frame line darker, where a line has two rows or more) and a soft
// mask (each column a little brighter in one channel, in turn).
//
// Pixels are 32 bits of four 8-bit channels, in whatever order the target
// uses (the caller maps the palette); every channel is filtered alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in a target of w x h.
Rect crt_rect(int w, int h);

enum class ScaleMode { SHARP, INTEGER, SMOOTH };
// "sharp", "integer", "smooth".
std::optional<ScaleMode> parse_scale_mode(std::string_view name);

// How the picture is drawn: the scaling and whether it has the CRT look.
struct Look {
  ScaleMode scale = ScaleMode::SHARP;
  bool crt = false;
};

// Where a src_w x src_h frame lands in a dst_w x dst_h target.
Rect picture_rect(ScaleMode mode, int src_w, int src_h, int dst_w, int dst_h);

class CrtScaler {
 public:
  // Sets the source and target sizes and the look; cheap when they did not change.
  void configure(int src_w, int src_h, int dst_w, int dst_h, Look look = {});
  const Rect& content() const { return content_; }
  // Draws the content rectangle only; dst has pitch_pixels pixels a row.
  void scale(const uint8_t* src, const uint32_t* palette, uint32_t* dst, size_t pitch_pixels) {
    scale(src, palette, nullptr, dst, pitch_pixels);
  }
  // The same with a palette a source row: row y maps through the 256
  // colours at palettes + 256 * row_palette[y] (null: all through the first).
  void scale(const uint8_t* src, const uint32_t* palettes, const uint16_t* row_palette,
             uint32_t* dst, size_t pitch_pixels);

  // One output position: the two source pixels it mixes and the weight of
  // the second, 0..256.
  struct Tap {
    uint16_t first, second, weight;
  };
  static std::vector<Tap> taps(int src, int dst, ScaleMode mode = ScaleMode::SHARP);

  // The CRT look of a w x h picture of src_h lines: each pixel's
  // multiplier, channel by channel (255: unchanged), row after row.
  static std::vector<uint32_t> crt_look(int w, int h, int src_h);

 private:
  // A source row's colours through the column taps, into out.
  void mix_columns(const uint32_t* line, uint32_t* out) const;
  // Multiplies output row y, just drawn, by its row of the look.
  void apply_look(size_t y, uint32_t* out) const;

  int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
  Look look_;
  Rect content_;
  std::vector<Tap> cols_;  // the source columns of each output column
  // The weights of the columns four at a time, as the vector code mixes
  // them: for the first two and the last two, 256 - w and w per channel.
  std::vector<uint16_t> col_weights_;
  std::vector<uint32_t> line_;  // a source row's colours
  int whole_factor_ = 0;        // columns are each source pixel repeated this often
  std::vector<Tap> rows_;
  // The colours of two source rows: at the content's width, or at the
  // source's own when the columns are a whole factor.
  std::vector<uint32_t> source_rows_;
  // With the CRT look: its distinct rows, and the one of each output row.
  std::vector<uint32_t> look_rows_;
  std::vector<uint16_t> look_row_of_;
};

}  // namespace host
