// The x87's 80-bit extended precision, in which the program computes the
// values it says are extended (the rotozoomer's steps, the products of the
// object math, the lens table's coordinates). On x86-64 hosts long double
// is that format; elsewhere (WebAssembly, whose long double is IEEE quad)
// pc::SoftExtended gives the same bits in integer arithmetic.
//
// Call the functions of extended values as pc::floor, pc::sqrt, pc::sin...:
// floor, trunc and sqrt are exact operations, the same on every host; sin
// and cos are computed by pc::SoftExtended on every host, not by the C
// library, whose long double sin and cos differ between hosts in the last bit.
#pragma once

#include <cfloat>
#include <cmath>

#include "pc/soft_extended.h"

namespace pc {

#if LDBL_MANT_DIG == 64
using Extended = long double;

inline Extended floor(Extended v) { return std::floor(v); }
inline Extended trunc(Extended v) { return std::trunc(v); }
inline Extended sqrt(Extended v) { return std::sqrt(v); }
inline Extended sin(Extended v) { return static_cast<Extended>(sin(SoftExtended(v))); }
inline Extended cos(Extended v) { return static_cast<Extended>(cos(SoftExtended(v))); }
#else
using Extended = SoftExtended;
#endif

}  // namespace pc
