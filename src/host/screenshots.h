// --screenshot T:FILE.png: the frame of the first retrace at or after
// emulated second T, as a PNG file at the frame's own size. A time before
// the first frame shown (output starts later with --start-at) or after the
// last one is reported as never shown.
#pragma once

#include <vector>

#include "host/options.h"
#include "host/output.h"

namespace host {

// The player's screenshot key: NAME.png in the current directory, or
// NAME-2.png, NAME-3.png, ... when that is taken (a file is never replaced).
std::filesystem::path free_screenshot_name(const std::string& name);

class Screenshots : public Output {
 public:
  explicit Screenshots(std::vector<Screenshot> shots);
  void show(const pc::Frame& frame) override;
  // Fails for a shot whose time the run never showed.
  bool finish(std::string& error) override;

 private:
  std::vector<Screenshot> pending_;  // latest first
  std::vector<Screenshot> missed_;   // before output started
  bool seen_frame_ = false;
  std::string error_;
};

}  // namespace host
