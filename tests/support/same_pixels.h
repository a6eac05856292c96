// Two screens (or any pictures `width` pixels wide) compared pixel by pixel:
// on a difference, the first differing pixel's place and both values and
// how many differ, instead of the start of two 64000-byte arrays.
//
//   EXPECT_TRUE(kvtest::same_pixels(screen(), expected));
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvtest {

::testing::AssertionResult same_pixels(std::span<const uint8_t> got, std::span<const uint8_t> want,
                                       size_t width = 320);

}  // namespace kvtest
