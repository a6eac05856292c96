// A frame as half blocks: each character cell shows two pixels, one as
// the foreground of a half block (upper U+2580 or lower U+2584, whichever
// needs fewer colour changes) and the other as the background, so cells of
// the usual 1:2 shape give square pixels. The picture keeps the 4:3 shape
// of the CRT, centred in its area; each of its pixels is the mean colour
// of the frame's pixels under it, in the pen's colour depth.
//
// Only cells that changed since the last render are sent, through the pen
// (terminal_pen.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal_pen.h"
#include "pc/frame.h"

namespace host {

class TerminalPicture {
 public:
  // The area of the terminal it is drawn in, from its top left, in cells;
  // clears what was drawn.
  void configure(int cols, int rows);
  // Appends what brings the terminal from the last picture to this frame.
  void render(const pc::Frame& frame, TerminalPen& pen, std::string& out);

  // The picture's area, in cells.
  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  struct Span {
    int first, count;
  };
  void sample(const pc::Frame& frame, ColourDepth depth);

  int cols_ = 0, rows_ = 0;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;  // height in cells: 2 pixels each
  int src_w_ = 0, src_h_ = 0;
  std::vector<Span> x_spans_, y_spans_;
  std::vector<uint16_t> column_of_;  // picture column of each frame column
  std::vector<uint32_t> pixels_;     // width_ x 2 height_, colour codes
  std::vector<uint64_t> shown_;      // per cell: upper << 32 | lower; ~0 when unknown
  bool cleared_ = false;
};

}  // namespace host
