/*
 * Prints the broken rule and its place, then aborts, so control never returns.
 */
#include "pc/invariant.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

void invariant_failed(const char* rule, const char* file, int line) {
  std::fprintf(stderr, "internal error at %s:%d: %s does not hold\n", file, line, rule);
  std::abort();
}

}  // namespace pc
