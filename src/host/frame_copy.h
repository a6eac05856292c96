// A frame kept beyond the retrace that handed it over: its pixels, the
// palette of each of its rows and its text cells, owned, with a view that
// reads like the frame itself.
#pragma once

#include <vector>

#include "pc/frame.h"

namespace host {

class FrameCopy {
 public:
  FrameCopy() = default;
  FrameCopy(const FrameCopy& other) { assign(other.view_); }
  FrameCopy& operator=(const FrameCopy& other);

  void assign(const pc::Frame& frame);
  // The same picture: size, pixels and the colours of every row.
  bool same_picture(const pc::Frame& frame) const;
  bool empty() const { return pixels_.empty(); }
  const pc::Frame& view() const { return view_; }

 private:
  pc::Frame view_;
  std::vector<uint8_t> pixels_;
  std::vector<uint16_t> row_palette_, cells_, cell_colours_;
  std::vector<pc::Palette> palettes_;
};

}  // namespace host
