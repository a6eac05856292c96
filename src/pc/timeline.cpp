/*
 * Finds the first mark with a given label and prints marks in the order they were recorded.
 */
#include "pc/timeline.h"

#include <cinttypes>
#include <cstdio>

namespace pc {

const Mark* Timeline::find(std::string_view label) const {
  for (const Mark& m : marks_)
    if (m.label == label) return &m;
  return nullptr;
}

std::string Timeline::format_line(const Mark& m) {
  char buf[32];
  // 1'234'567'890 ns prints as "   1.234 ", the milliseconds cut and not rounded.
  std::snprintf(buf, sizeof buf, "%4" PRIu64 ".%03" PRIu64 " ", m.ns / 1'000'000'000,
                m.ns / 1'000'000 % 1000);
  return buf + m.label;
}

std::string Timeline::format() const {
  std::string out;
  for (const Mark& m : marks_) out += format_line(m) + "\n";
  return out;
}

}  // namespace pc
