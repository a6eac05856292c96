/*
 * Saves the frames on screen at requested times. The shots wait sorted latest first, so the next
 * one due is popped off the back as frame times advance. The first error is kept, and finish
 * reports it.
 */
#include "host/screenshots.h"

#include <algorithm>

#include "host/png_file.h"
#include "pc/vga.h"

namespace host {

std::filesystem::path free_screenshot_name(const std::string& name) {
  std::error_code ec;
  std::filesystem::path file = name + ".png";
  for (int n = 2; std::filesystem::exists(file, ec); ++n)
    file = name + "-" + std::to_string(n) + ".png";
  return file;
}

Screenshots::Screenshots(std::vector<Screenshot> shots) : pending_(std::move(shots)) {
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at_ns > b.at_ns; });
}

void Screenshots::show(const pc::Frame& frame) {
  if (!seen_frame_) {
    seen_frame_ = true;
    // Times more than a retrace before the first frame shown were not on screen.
    const uint64_t period = pc::vga_frame_ns();
    while (!pending_.empty() && pending_.back().at_ns + period < frame.time_ns) {
      missed_.push_back(pending_.back());
      pending_.pop_back();
    }
  }
  if (pending_.empty() || pending_.back().at_ns > frame.time_ns) return;
  // One frame can serve several shots: with 1.00 s and 1.01 s pending, a frame at 1.02 s goes to
  // both files.
  while (!pending_.empty() && pending_.back().at_ns <= frame.time_ns) {
    std::string error;
    if (!write_png(pending_.back().file, frame, error) && error_.empty()) error_ = error;
    pending_.pop_back();
  }
}

bool Screenshots::finish(std::string& error) {
  if (error_.empty() && (!missed_.empty() || !pending_.empty())) {
    // Names the earliest shot not taken: missed_ was filled in time order, and pending_ has its
    // earliest at the back.
    const Screenshot& s = missed_.empty() ? pending_.back() : missed_.front();
    error_ = s.file.string() + ": the run showed no frame at " + format_seconds(s.at_ns) + " s";
  }
  error = error_;
  return error_.empty();
}

}  // namespace host
