// The x87's 80-bit extended precision, in which the program computes the
// values it says are extended (the rotozoomer's steps, the products of the
// object math, the lens table's coordinates). On x86-64 hosts long double
// is that format.
#pragma once

#include <cfloat>

namespace pc {

using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "long double is not the x87 extended format on this host");

}  // namespace pc
