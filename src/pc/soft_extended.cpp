#include "pc/soft_extended.h"

#include <cfloat>
#include <cstring>

namespace pc {

namespace {

using U128 = unsigned __int128;

// A 256-bit unsigned number, four 64-bit words, lowest first: fixed point
// with 192 bits of fraction for the reduction of sin and cos arguments.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};
};

U256 shifted_left(uint64_t v, int n) {  // v << n, n in 0..191
  U256 out;
  const int word = n / 64, bit = n % 64;
  out.w[word] = v << bit;
  if (bit) out.w[word + 1] = v >> (64 - bit);
  return out;
}

U256 times(const U256& a, uint64_t k) {
  U256 out;
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) {
    const Wide128 p = Wide128::product(a.w[i], k) + Wide128{0, carry};
    out.w[i] = p.low;
    carry = p.high;
  }
  return out;
}

bool below(const U256& a, const U256& b) {
  for (int i = 3; i >= 0; --i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i];
  return false;
}

U256 minus(const U256& a, const U256& b) {  // a >= b
  U256 out;
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t d = a.w[i] - b.w[i] - borrow;
    borrow = a.w[i] < b.w[i] || (a.w[i] == b.w[i] && borrow);
    out.w[i] = d;
  }
  return out;
}

// pi / 2 and pi / 4 x 2^192, rounded.
constexpr U256 HALF_PI = {{0x52049C1114CF98E8u, 0x898CC51701B839A2u, 0x921FB54442D18469u, 0x1u}};
constexpr U256 QUARTER_PI = {{0x29024E088A67CC74u, 0xC4C6628B80DC1CD1u, 0xC90FDAA22168C234u, 0x0u}};
constexpr double TWO_OVER_PI = 0.63661977236758134308;

// Fixed point with 127 bits of fraction: values below 2.
constexpr int FRACTION = 127;
constexpr Wide128 ONE{uint64_t(1) << (FRACTION - 64), 0};

// Inlined into the series' loop: in WebAssembly a call passes the words and
// the result through memory.
[[gnu::always_inline]] inline Wide128 fixed_multiply(Wide128 a, Wide128 b) {
  // The series' terms soon fit in the low word: their high products are 0.
  const Wide128 low = Wide128::product(a.low, b.low), mid2 = Wide128::product(a.low, b.high),
                mid1 = a.high ? Wide128::product(a.high, b.low) : Wide128{},
                high = a.high ? Wide128::product(a.high, b.high) : Wide128{};
  // (high << 128 + (mid1 + mid2) << 64 + low) >> 127, without losing carries.
  const Wide128 mid = Wide128{0, low.high} + Wide128{0, mid1.low} + Wide128{0, mid2.low};
  // bits 128..255
  const Wide128 upper = high + Wide128{0, mid1.high} + Wide128{0, mid2.high} + Wide128{0, mid.high};
  return upper.shifted_left(1) + Wide128{0, mid.low >> 63};
}

// The Taylor series of sin (first = r, from n = 1) or cos (first = 1, from
// n = 0) at r below pi/4, to the last bit of the fixed point.
Wide128 series(Wide128 first, Wide128 r_squared, int n) {
  Wide128 sum = first, term = first;
  for (bool subtract = true; !term.is_zero(); subtract = !subtract, n += 2) {
    term = fixed_multiply(term, r_squared).divided(uint32_t((n + 1) * (n + 2)));
    sum = subtract ? sum - term : sum + term;
  }
  return sum;
}

}  // namespace

SoftExtended::SoftExtended(long double v) {
#if LDBL_MANT_DIG == 64
  std::memcpy(&mant_, &v, sizeof mant_);
  std::memcpy(&se_, reinterpret_cast<const char*>(&v) + sizeof mant_, sizeof se_);
#elif LDBL_MANT_DIG == 113
  U128 bits;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof bits);
  *this = from_binary128(bits);
#else
#error "long double is neither the x87 extended format nor IEEE quad"
#endif
}

SoftExtended::operator long double() const {
  long double v;
#if LDBL_MANT_DIG == 64
  std::memset(&v, 0, sizeof v);
  std::memcpy(&v, &mant_, sizeof mant_);
  std::memcpy(reinterpret_cast<char*>(&v) + sizeof mant_, &se_, sizeof se_);
#else
  const U128 bits = to_binary128();
  std::memcpy(&v, &bits, sizeof v);
#endif
  return v;
}

SoftExtended SoftExtended::from_binary128(U128 bits) {
  constexpr int FRACTION_BITS = 112;
  const bool negative = bits >> 127;
  const int e = int(bits >> FRACTION_BITS) & MAX_EXPONENT;
  const U128 fraction = bits & ((U128(1) << FRACTION_BITS) - 1);
  if (e == MAX_EXPONENT) return fraction ? indefinite() : infinity(negative);
  if (e == 0) return round_pack(negative, 1 - BIAS - FRACTION_BITS, fraction);
  return round_pack(negative, e - BIAS - FRACTION_BITS, fraction | U128(1) << FRACTION_BITS);
}

SoftExtended::U128 SoftExtended::to_binary128() const {
  // Quad has the same exponent range and a longer significand: exact.
  const U128 sign = U128(negative()) << 127;
  if (is_nan()) return sign | U128(MAX_EXPONENT) << 112 | U128(1) << 111;
  if (is_infinite()) return sign | U128(MAX_EXPONENT) << 112;
  if (is_zero()) return sign;
  const Unpacked u = unpack();
  const U128 fraction = U128(u.significand) << 49;  // 64 bits to the quad's 1 + 112
  if (u.exponent >= 1 - BIAS)
    return sign | U128(u.exponent + BIAS) << 112 | (fraction & ((U128(1) << 112) - 1));
  return sign | (fraction >> (1 - BIAS - u.exponent));  // the quad's denormals
}

SoftExtended SoftExtended::round_to_integer(bool down) const {
  if (is_nan()) return indefinite();
  if (is_infinite() || is_zero()) return *this;
  const Unpacked u = unpack();
  if (u.exponent >= 63) return *this;
  const bool up = down && u.negative;  // floor moves negative values away from zero
  if (u.exponent < 0) return up ? SoftExtended(-1) : zero(u.negative);
  const uint64_t fraction_mask = (uint64_t(1) << (63 - u.exponent)) - 1;
  if (!(u.significand & fraction_mask)) return *this;
  U128 whole = u.significand & ~fraction_mask;
  if (up) whole += fraction_mask + 1;
  return round_pack(u.negative, u.exponent - 63, whole);
}

SoftExtended SoftExtended::square_root() const {
  if (is_nan()) return indefinite();
  if (is_zero()) return *this;
  if (negative()) return indefinite();
  if (is_infinite()) return *this;
  const Unpacked u = unpack();
  // value = m x 2^e with e even; the root's bits, two input bits at a time,
  // over m x 2^68 so that the root has 66 bits or more, and the remainder
  // as the sticky bit.
  int e = u.exponent - 63;
  U128 m = u.significand;
  if (e & 1) {
    m <<= 1;
    --e;
  }
  constexpr int PAD = 68, PAIRS = 67;
  U128 root = 0, remainder = 0;
  for (int pair = PAIRS - 1; pair >= 0; --pair) {
    const int bit = 2 * pair - PAD;
    const unsigned two = bit >= 0 ? unsigned(m >> bit) & 3 : bit == -1 ? unsigned(m & 1) << 1 : 0;
    remainder = remainder << 2 | two;
    const U128 trial = root << 2 | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  return round_pack(false, e / 2 - PAD / 2 - 1, root << 1 | (remainder != 0));
}

SoftExtended SoftExtended::sine_or_cosine(bool cosine) const {
  constexpr int TINY = -40;    // below 2^-40, sin x rounds to x and cos x to 1
  constexpr int LARGEST = 50;  // arguments from 2^50 on are not reduced
  if (is_nan() || is_infinite()) return indefinite();
  if (is_zero()) return cosine ? SoftExtended(1) : *this;
  const Unpacked u = unpack();
  if (u.exponent < TINY) return cosine ? SoftExtended(1) : *this;
  if (u.exponent >= LARGEST) return indefinite();
  // |x| = k x pi/2 + r with |r| <= pi/4, in fixed point of 2^-192; k is
  // estimated in double, then corrected. |x| is rounded to double directly:
  // its exponent is well inside double's normal range.
  const double magnitude =
      double(u.significand) * __builtin_bit_cast(double, uint64_t(u.exponent - 63 + 1023) << 52);
  uint64_t k = uint64_t(magnitude * TWO_OVER_PI + 0.5);
  const U256 x = shifted_left(u.significand, u.exponent - 63 + 192);
  bool r_negative = false;
  U256 r256;
  while (true) {
    const U256 multiple = times(HALF_PI, k);
    r_negative = below(x, multiple);
    r256 = r_negative ? minus(multiple, x) : minus(x, multiple);
    if (!below(QUARTER_PI, r256)) break;
    if (r_negative) --k;
    else ++k;
  }
  // To 127 bits of fraction: bits 65..191 (|r| < 1, so the top word is 0).
  const Wide128 r127 = Wide128{r256.w[2], r256.w[1]}.shifted_right(1);
  const Wide128 r_squared = fixed_multiply(r127, r127);
  // sin and cos of x from those of r by the quadrant; sin(-r) = -sin r.
  const unsigned quadrant = unsigned(k & 3) + (cosine ? 1 : 0);
  const bool use_cosine = quadrant & 1;
  const Wide128 value = use_cosine ? series(ONE, r_squared, 0) : series(r127, r_squared, 1);
  bool result_negative = (quadrant & 3) >= 2;
  if (!use_cosine && r_negative) result_negative = !result_negative;
  if (!cosine && u.negative) result_negative = !result_negative;
  return round_pack(result_negative, -FRACTION, value);
}

}  // namespace pc
