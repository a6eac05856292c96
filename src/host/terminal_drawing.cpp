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

void TerminalDrawing::set_bottom_line(std::string_view line) {
  if (line.empty() != bottom_line_.empty()) drawn_ = false;  // the frame's rows change
  bottom_line_ = line;
}

void TerminalDrawing::draw(const pc::Frame& frame, std::string& out) {
  // After a frame later than a period, the count starts again: no burst to catch up.
  next_ns_ =
      next_ns_ + PERIOD_NS > frame.time_ns ? next_ns_ + PERIOD_NS : frame.time_ns + PERIOD_NS;
  const bool text = frame.mode == pc::VideoMode::TEXT_80X25;
  if (!drawn_ || text != showing_text_) {
    drawn_ = true;
    showing_text_ = text;
    const int frame_rows = bottom_line_.empty() ? rows_ : std::max(1, rows_ - 1);
    picture_.configure(cols_, frame_rows);
    text_.configure(cols_, frame_rows);
    bottom_shown_.clear();  // the screen is cleared
  }
  const size_t start = out.size();
  out += BEGIN_FRAME;
  if (text) text_.render(frame, pen_, out);
  else picture_.render(frame, pen_, out);
  if (bottom_line_ != bottom_shown_) {
    // The whole row, so that a shorter line leaves nothing of a longer one.
    const std::string_view line = std::string_view(bottom_line_).substr(0, size_t(cols_));
    const size_t before = (size_t(cols_) - line.size()) / 2;
    pen_.move(out, rows_ - 1, 0);
    pen_.plain(out);
    pen_.put(out,
             std::string(before, ' ') + std::string(line) +
                 std::string(size_t(cols_) - before - line.size(), ' '),
             cols_);
    bottom_shown_ = bottom_line_;
  }
  if (out.size() == start + BEGIN_FRAME.size()) out.resize(start);  // nothing changed
  else out += END_FRAME;
}

}  // namespace host
