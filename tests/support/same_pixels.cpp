/*
 * Compares two pictures of equal size and reports the first difference by its column and row.
 */
#include "support/same_pixels.h"

#include <cstdio>

namespace kvtest {

::testing::AssertionResult same_pixels(std::span<const uint8_t> got, std::span<const uint8_t> want,
                                       size_t width) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure()
           << got.size() << " pixels where " << want.size() << " were expected";
  size_t first = got.size(), differing = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    // Only the first difference is kept, the rest are counted. Index 650 at a width of 320 is
    // reported as (10, 2), from 650 % 320 and 650 / 320.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  char values[64];
  std::snprintf(values, sizeof values, "%02Xh where %02Xh was expected", got[first], want[first]);
  return ::testing::AssertionFailure()
         << "first difference at (" << first % width << ", " << first / width << "): " << values
         << "; " << differing << " of " << got.size() << " pixels differ";
}

}  // namespace kvtest
