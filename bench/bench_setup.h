// A step of a benchmark's setup that must succeed: a failed one would leave
// the benchmark timing nothing.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void setup_must(bool done, const char* what) {
  if (done) return;
  std::fprintf(stderr, "benchmark setup failed: %s\n", what);
  std::abort();
}
