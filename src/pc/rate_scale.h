// Counts of one clock as counts of another: x * num / den, rounded down or
// up, exact for every x whose result fits in 64 bits. Split at whole
// multiples of den so that no product needs 128 bits: the devices convert
// at every event, and a 128-bit division is a library call on some hosts.
#pragma once

#include <cstdint>

namespace pc {

// num and den below 2^32 keep (x % den) * num within 64 bits.
constexpr uint64_t scale_down(uint64_t x, uint64_t num, uint64_t den) {
  return x / den * num + x % den * num / den;
}

constexpr uint64_t scale_up(uint64_t x, uint64_t num, uint64_t den) {
  return x / den * num + (x % den * num + den - 1) / den;
}

}  // namespace pc
