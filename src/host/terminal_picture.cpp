/*
 * Scales a frame to a grid of colour codes, two pixels to a cell, and sends the cells that differ
 * from shown_. configure fixes the picture's size and forgets what was shown; it must run before
 * the first render, since the scaling divides by that size. render clears the terminal once after
 * each configure, has sample fill pixels_, then compares and draws cell by cell.
 */
#include "host/terminal_picture.h"

#include <algorithm>

namespace host {

namespace {

constexpr char UPPER_HALF_BLOCK[] = "\xE2\x96\x80";
constexpr char LOWER_HALF_BLOCK[] = "\xE2\x96\x84";
constexpr char FULL_BLOCK[] = "\xE2\x96\x88";
constexpr uint64_t UNKNOWN = ~uint64_t(0);

// Splits src items into dst adjoining runs, run i going from starts[i] up to starts[i + 1]: 320
// over 200 gives 0, 1, 3, 4, 6 and so on. With dst above src some runs are empty.
std::vector<int> span_starts(int src, int dst) {
  std::vector<int> starts(size_t(dst) + 1);
  for (int i = 0; i <= dst; ++i) starts[size_t(i)] = int(int64_t(i) * src / dst);
  return starts;
}

// A cell of two colours with the fewest colour changes.
void draw_cell(TerminalPen& pen, std::string& out, uint32_t upper, uint32_t lower) {
  if (upper == lower) {
    // A full block in the foreground already in force saves the colour code that a space would
    // need.
    if (pen.bg() != upper && pen.fg() == upper) return pen.put(out, FULL_BLOCK);
    pen.colour(out, TerminalPen::ANY, upper);
    return pen.put(out, " ");
  }
  // With foreground A and background B in force, a cell of B over A costs two changes as an upper
  // block and none as a lower one.
  const int upper_changes = (pen.fg() != upper) + (pen.bg() != lower);
  const int lower_changes = (pen.fg() != lower) + (pen.bg() != upper);
  if (lower_changes < upper_changes) {
    pen.colour(out, lower, upper);
    return pen.put(out, LOWER_HALF_BLOCK);
  }
  pen.colour(out, upper, lower);
  pen.put(out, UPPER_HALF_BLOCK);
}

}  // namespace

void TerminalPicture::configure(int cols, int rows) {
  cols_ = std::max(cols, 1);
  rows_ = std::max(rows, 1);
  // Pixels are square: 4:3 in width x (2 rows).
  if (int64_t(cols_) * 3 > int64_t(rows_) * 2 * 4) {
    // The area is too wide, so the rows decide: 80 x 24 gives a picture of 64 x 24 with left_ 8.
    height_ = rows_;
    width_ = std::max(1, rows_ * 2 * 4 / 3);
  } else {
    width_ = cols_;
    height_ = std::max(1, cols_ * 3 / 4 / 2);
  }
  left_ = (cols_ - width_) / 2;
  top_ = (rows_ - height_) / 2;
  // The spans depend on the picture's size, so this makes the next sample rebuild them.
  src_w_ = src_h_ = 0;
  shown_.assign(size_t(width_) * height_, UNKNOWN);
  cleared_ = false;
}

void TerminalPicture::sample(const pc::Frame& frame, ColourDepth depth) {
  const int ph = height_ * 2;
  if (frame.width != src_w_ || frame.height != src_h_) {
    src_w_ = frame.width;
    src_h_ = frame.height;
    const std::vector<int> xs = span_starts(src_w_, width_), ys = span_starts(src_h_, ph);
    column_of_.resize(size_t(src_w_));
    for (int px = 0; px < width_; ++px)
      for (int x = xs[size_t(px)]; x < xs[size_t(px) + 1]; ++x)
        column_of_[size_t(x)] = uint16_t(px);
    x_spans_.resize(size_t(width_));
    y_spans_.resize(size_t(ph));
    for (int i = 0; i < width_; ++i)
      x_spans_[size_t(i)] = {xs[size_t(i)], xs[size_t(i) + 1] - xs[size_t(i)]};
    for (int i = 0; i < ph; ++i)
      y_spans_[size_t(i)] = {ys[size_t(i)], ys[size_t(i) + 1] - ys[size_t(i)]};
  }
  pixels_.resize(size_t(width_) * ph);
  // No 24-bit colour equals ~0, so the first pixel is looked up.
  uint32_t last_rgb = ~0u, last_code = 0;
  std::vector<uint32_t> sums(size_t(width_) * 3);
  for (int py = 0; py < ph; ++py) {
    std::fill(sums.begin(), sums.end(), 0);
    const Span ys = y_spans_[size_t(py)];
    // A pixel finer than the frame (a huge terminal) takes the frame pixel under it.
    const int first_y = std::min(ys.first, src_h_ - 1), rows = std::max(ys.count, 1);
    for (int y = first_y; y < first_y + rows; ++y) {
      const uint8_t* row = frame.pixels.data() + size_t(y) * src_w_;
      const pc::Palette& palette = frame.palette_of_row(y);
      for (int x = 0; x < src_w_; ++x) {
        const pc::Rgb c = palette[row[x]];
        uint32_t* s = &sums[size_t(column_of_[size_t(x)]) * 3];
        s[0] += c.r;
        s[1] += c.g;
        s[2] += c.b;
      }
    }
    for (int px = 0; px < width_; ++px) {
      const Span xs = x_spans_[size_t(px)];
      uint32_t* s = &sums[size_t(px) * 3];
      // column_of_ never names such a column, so its sums are still 0 here.
      if (xs.count == 0) {  // no frame column of its own: the one under it
        const pc::Rgb c = frame.colour_at(std::min(xs.first, src_w_ - 1), first_y);
        s[0] = c.r, s[1] = c.g, s[2] = c.b;
      }
      const uint32_t n = xs.count == 0 ? 1 : uint32_t(xs.count) * uint32_t(rows);
      // Adding n / 2 rounds to the nearest: 10 and 13 average to 12, not 11.
      const uint32_t rgb = (s[0] + n / 2) / n << 16 | (s[1] + n / 2) / n << 8 | (s[2] + n / 2) / n;
      // Neighbours often share a colour: its nearest is looked up once.
      if (rgb != last_rgb) last_rgb = rgb, last_code = colour_code(rgb, depth);
      pixels_[size_t(py) * width_ + px] = last_code;
    }
  }
}

void TerminalPicture::render(const pc::Frame& frame, TerminalPen& pen, std::string& out) {
  // Returns before the clear, so an empty frame leaves the terminal as it was.
  if (frame.width <= 0 || frame.height <= 0) return;
  if (!cleared_) {
    pen.clear(out, cols_);
    cleared_ = true;
  }
  sample(frame, pen.depth());
  for (int r = 0; r < height_; ++r) {
    for (int c = 0; c < width_; ++c) {
      const uint32_t upper = pixels_[size_t(2 * r) * width_ + c];
      const uint32_t lower = pixels_[size_t(2 * r + 1) * width_ + c];
      uint64_t& shown = shown_[size_t(r) * width_ + c];
      const uint64_t cell = uint64_t(upper) << 32 | lower;
      if (shown == cell) continue;
      // Recorded as sent once its codes are in out: if the caller drops them, the cell stays stale
      // until it changes or configure runs.
      shown = cell;
      pen.move(out, top_ + r, left_ + c);
      draw_cell(pen, out, upper, lower);
    }
  }
}

}  // namespace host
