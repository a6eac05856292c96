/*
 * Keeps a deep copy of a frame and compares later frames with it; the view's spans point into the
 * object's own vectors, so every copy has to rebuild them.
 */
#include "host/frame_copy.h"

#include <algorithm>

namespace host {

FrameCopy& FrameCopy::operator=(const FrameCopy& other) {
  if (this != &other) assign(other.view_);
  return *this;
}

void FrameCopy::assign(const pc::Frame& frame) {
  pixels_.assign(frame.pixels.begin(), frame.pixels.end());
  row_palette_.assign(frame.row_palette.begin(), frame.row_palette.end());
  palettes_.assign(frame.palettes.begin(), frame.palettes.end());
  cells_.assign(frame.cells.begin(), frame.cells.end());
  cell_colours_.assign(frame.cell_colours.begin(), frame.cell_colours.end());
  // This also brings over spans into the source's memory, which the lines below redirect to the
  // owned vectors.
  view_ = frame;
  view_.pixels = pixels_;
  view_.row_palette = row_palette_;
  view_.palettes = palettes_;
  view_.cells = cells_;
  view_.cell_colours = cell_colours_;
}

bool FrameCopy::same_picture(const pc::Frame& frame) const {
  if (frame.width != view_.width || frame.height != view_.height ||
      !std::equal(frame.pixels.begin(), frame.pixels.end(), pixels_.begin(), pixels_.end()))
    return false;
  // Otherwise the colours are compared row by row, so palettes numbered differently but equal in
  // colour still match.
  if (frame.row_palette.empty() && view_.row_palette.empty()) return frame.palette == view_.palette;
  for (int y = 0; y < frame.height; ++y)
    if (frame.palette_of_row(y) != view_.palette_of_row(y)) return false;
  return true;
}

}  // namespace host
