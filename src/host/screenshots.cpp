#include "host/screenshots.h"

#include <algorithm>

#include "host/png_file.h"

namespace host {

Screenshots::Screenshots(std::vector<Screenshot> shots) : pending_(std::move(shots)) {
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Screenshot& a, const Screenshot& b) { return a.at_ns > b.at_ns; });
}

void Screenshots::show(const pc::Frame& frame) {
  if (pending_.empty() || pending_.back().at_ns > frame.time_ns) return;
  while (!pending_.empty() && pending_.back().at_ns <= frame.time_ns) {
    std::string error;
    if (!write_png(pending_.back().file, frame, error) && error_.empty()) error_ = error;
    pending_.pop_back();
  }
}

bool Screenshots::finish(std::string& error) {
  if (error_.empty() && !pending_.empty()) {
    const Screenshot& s = pending_.back();
    error_ = s.file.string() + ": the run showed no frame at " + format_seconds(s.at_ns) + " s";
  }
  error = error_;
  return error_.empty();
}

}  // namespace host
