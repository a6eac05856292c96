/*
 * Checks the failure text of the picture comparison: a byte changed at index 3 * 320 + 17 = 977 is
 * reported as (17, 3) with both values in hex, and pictures of unequal length by their two sizes.
 */
#include "support/same_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SamePixels, AFailureNamesTheFirstDifferingPixelAndBothValues) {
  const std::vector<uint8_t> want(64000, 7);
  std::vector<uint8_t> got = want;
  EXPECT_TRUE(kvtest::same_pixels(got, want));
  got[3 * 320 + 17] = 0xAB;
  got[63999] = 0;
  const ::testing::AssertionResult r = kvtest::same_pixels(got, want);
  ASSERT_FALSE(r);
  EXPECT_STREQ(r.message(),
               "first difference at (17, 3): ABh where 07h was expected; 2 of 64000 pixels differ");
  EXPECT_STREQ(kvtest::same_pixels(std::vector<uint8_t>(10), want).message(),
               "10 pixels where 64000 were expected");
}

}  // namespace
