// A frame as 24-bit colour half blocks: each character cell shows two
// pixels, the upper as the foreground of U+2580 and the lower as the
// background, so cells of the usual 1:2 shape give square pixels. The
// picture keeps the 4:3 shape of the CRT, centred in the terminal; each of
// its pixels is the mean colour of the frame's pixels under it.
//
// Only cells that changed since the last render are sent, with colours and
// cursor moves left out where the terminal already has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/frame.h"

namespace host {

class TerminalPicture {
 public:
  // Terminal size in cells; clears what was drawn.
  void configure(int cols, int rows);
  // Appends what brings the terminal from the last picture to this frame.
  void render(const pc::Frame& frame, std::string& out);

  // The picture's area, in cells.
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Span {
    int first, count;
  };
  void sample(const pc::Frame& frame);

  int cols_ = 0, rows_ = 0;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // height in cells: 2 pixels each
  int src_w_ = 0, src_h_ = 0;
  std::vector<Span> x_spans_, y_spans_;
  std::vector<uint16_t> column_of_;  // picture column of each frame column
  std::vector<uint32_t> pixels_;  // width_ x 2 height_, 0xRRGGBB
  std::vector<uint64_t> shown_;   // per cell: upper << 32 | lower; ~0 when unknown
  bool cleared_ = false;
  uint32_t fg_ = ~0u, bg_ = ~0u;  // what the terminal has set now
};

}  // namespace host
