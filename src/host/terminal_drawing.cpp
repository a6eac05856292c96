#include "host/terminal_drawing.h"

#include <algorithm>

namespace host {

namespace {

constexpr std::string_view BEGIN_FRAME = "\x1b[?2026h", END_FRAME = "\x1b[?2026l";

}  // namespace

void TerminalDrawing::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  drawn_ = false;
}

void TerminalDrawing::draw(const pc::Frame& frame, std::string& out, std::string_view bottom_line) {
  // After a frame later than a period, the count starts again: no burst to catch up.
  next_ns_ = next_ns_ + PERIOD_NS > frame.time_ns ? next_ns_ + PERIOD_NS : frame.time_ns + PERIOD_NS;
  const bool text = frame.mode == pc::VideoMode::TEXT_80X25;
  if (!drawn_ || text != showing_text_) {
    drawn_ = true;
    showing_text_ = text;
    picture_.configure(cols_, rows_);
    text_.configure(cols_, rows_);
  }
  const size_t start = out.size();
  out += BEGIN_FRAME;
  if (text) text_.render(frame, pen_, out);
  else picture_.render(frame, pen_, out);
  if (!bottom_line.empty()) {
    pen_.move(out, rows_ - 1, std::max(0, (cols_ - int(bottom_line.size())) / 2));
    pen_.plain(out);
    pen_.put(out, bottom_line, int(bottom_line.size()));
  }
  if (out.size() == start + BEGIN_FRAME.size()) out.resize(start);  // nothing changed
  else out += END_FRAME;
}

}  // namespace host
