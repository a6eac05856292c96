// Timeline marks: labels at emulated times, for `kvdemo --timeline` and tests.
// Printed one a line as seconds with three decimals (truncated), a space and
// the label:   "  41.250 scene 4 rotozoom_scene".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct Mark {
  uint64_t ns;
  std::string label;
};

class Timeline {
 public:
  void mark(uint64_t ns, std::string label) { marks_.push_back({ns, std::move(label)}); }
  const std::vector<Mark>& marks() const { return marks_; }
  const Mark* find(std::string_view label) const;
  static std::string format_line(const Mark& m);
  std::string format() const;

 private:
  std::vector<Mark> marks_;
};

}  // namespace pc
