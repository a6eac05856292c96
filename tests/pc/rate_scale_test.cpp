#include "pc/rate_scale.h"

#include <gtest/gtest.h>

#include <limits>

#include "pc/pit.h"
#include "pc/vga.h"

namespace pc {
namespace {

struct Rate {
  const char* name;
  uint64_t num, den;
};

// The device clocks' conversions both ways, against 128-bit arithmetic.
const Rate RATES[] = {
    {"ns to dots", VGA_DOT_HZ, NS_PER_SECOND},
    {"dots to ns", NS_PER_SECOND, VGA_DOT_HZ},
    {"ns to pulses", PIT_NUMERATOR, PIT_DENOMINATOR},
    {"pulses to ns", PIT_DENOMINATOR, PIT_NUMERATOR},
};

TEST(RateScale, MatchesWideArithmetic) {
  for (const Rate& r : RATES) {
    const uint64_t limit =
        std::numeric_limits<uint64_t>::max() / r.num * r.den / 2;  // results well inside 64 bits
    for (uint64_t x :
         {uint64_t(0), uint64_t(1), r.den - 1, r.den, r.den + 1, r.num - 1, r.num, 3 * r.den - 1,
          uint64_t(457'440'000'000), uint64_t(1) << 40, limit - 1, limit}) {
      const unsigned __int128 product = (unsigned __int128)x * r.num;
      EXPECT_EQ(scale_down(x, r.num, r.den), uint64_t(product / r.den)) << r.name << " " << x;
      EXPECT_EQ(scale_up(x, r.num, r.den), uint64_t((product + r.den - 1) / r.den))
          << r.name << " " << x;
    }
  }
}

TEST(RateScale, DotsAndTimesRoundTrip) {
  // The first dot at or after a time begins at or after it; the dot before it, before.
  for (uint64_t ns :
       {uint64_t(1), uint64_t(14'268'000), uint64_t(125'014'000'000), uint64_t(457'440'123'456)}) {
    const uint64_t dot = vga_dots_at(ns);
    EXPECT_LE(vga_time_of_dot(dot), ns);
    EXPECT_GT(vga_time_of_dot(dot + 1), ns);
  }
}

}  // namespace
}  // namespace pc
