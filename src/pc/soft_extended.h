// The x87's 80-bit extended format done in integer arithmetic, for hosts
// whose long double is something else (WebAssembly's is IEEE quad): a sign,
// a 15-bit exponent and a 64-bit significand with its integer bit, every
// result rounded once to 64 bits, to nearest, ties to even, as the x87 does
// with its precision control at 64 bits. Gradual underflow and overflow to
// infinity are as the x87's; a NaN operand or an invalid operation gives the
// x87's default NaN (the "real indefinite").
//
// sin and cos are computed here for every host (pc/extended.h): in 127-bit
// fixed point, then rounded once, so that both builds give the same bits.
#pragma once

#include <bit>
#include <cmath>
#include <compare>
#include <concepts>
#include <cstdint>

namespace pc {

// 128 bits as two words, for the arithmetic of every operation: WebAssembly
// has no 128-bit instructions, and its compilers make each shift by a
// variable count, each product and each quotient of unsigned __int128 a
// library call.
struct Wide128 {
  uint64_t high = 0, low = 0;
  static constexpr Wide128 of(unsigned __int128 v) { return {uint64_t(v >> 64), uint64_t(v)}; }
  // The full product of two words, from four of their halves.
  static constexpr Wide128 product(uint64_t a, uint64_t b) {
    const uint64_t a0 = uint32_t(a), a1 = a >> 32, b0 = uint32_t(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0;
    const uint64_t middle = (p00 >> 32) + uint32_t(p01) + uint32_t(p10);
    return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | uint32_t(p00)};
  }
  constexpr bool is_zero() const { return (high | low) == 0; }
  constexpr int top_bit() const {
    return high ? 127 - __builtin_clzll(high) : 63 - __builtin_clzll(low);
  }
  constexpr Wide128 shifted_left(int n) const {  // n in 0..127
    if (n == 0) return *this;
    if (n >= 64) return {low << (n - 64), 0};
    return {high << n | low >> (64 - n), low << n};
  }
  constexpr Wide128 shifted_right(int n) const {  // n in 0..127
    if (n == 0) return *this;
    if (n >= 64) return {0, high >> (n - 64)};
    return {high >> n, low >> n | high << (64 - n)};
  }
  friend constexpr Wide128 operator+(Wide128 a, Wide128 b) {
    const uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low), low};
  }
  friend constexpr Wide128 operator-(Wide128 a, Wide128 b) {
    return {a.high - b.high - (a.low < b.low), a.low - b.low};
  }
  // The quotient by a divisor below 2^32. The words are divided apart, so
  // that their divisions need not wait for each other: with 2^64 =
  // word_q d + word_r, the high word's remainder r carries r word_q into the
  // low word's quotient and r word_r, small, into what is left to divide.
  constexpr Wide128 divided(uint32_t d) const {
    if (high == 0) return {0, low / d};
    const uint64_t high_r = high % d, low_r = low % d;
    const uint64_t word_q = ~uint64_t(0) / d, word_r = ~uint64_t(0) % d + 1;
    const uint64_t left = high_r * word_r + low_r;  // below d (d + 1)
    return {high / d, high_r * word_q + low / d + left / d};
  }
  friend constexpr bool operator==(Wide128 a, Wide128 b) = default;
};

class SoftExtended {
 public:
  using U128 = unsigned __int128;

  constexpr SoftExtended() = default;  // +0
  template <std::integral I>
  constexpr SoftExtended(I v) : SoftExtended(from_integer(v < 0, magnitude(v))) {}
  constexpr SoftExtended(double v) : SoftExtended(from_double(v)) {}
  constexpr SoftExtended(float v) : SoftExtended(from_double(double(v))) {}
  SoftExtended(long double v);

  static constexpr SoftExtended from_bits(uint16_t sign_exponent, uint64_t significand) {
    SoftExtended e;
    e.se_ = sign_exponent;
    e.mant_ = significand;
    return e;
  }
  constexpr uint16_t sign_exponent() const { return se_; }
  constexpr uint64_t significand() const { return mant_; }
  // IEEE quad (binary128) bits, rounded to nearest even; and back, exactly.
  static SoftExtended from_binary128(U128 bits);
  U128 to_binary128() const;

  // Truncated toward zero, as a C cast compiled for the x87: a value out of
  // range of a signed store (16, 32 or 64 bits) is its lowest value, the
  // x87's integer indefinite; narrower types keep the low bits of the store
  // that their conversion goes through.
  template <std::integral I>
  explicit constexpr operator I() const {
    if constexpr (std::same_as<I, bool>) return !is_zero();
    else if constexpr (std::signed_integral<I> && sizeof(I) == 1) return I(to_signed(16));
    else if constexpr (std::signed_integral<I>) return I(to_signed(int(sizeof(I)) * 8));
    else if constexpr (sizeof(I) < 4) return I(to_signed(32));
    else if constexpr (sizeof(I) == 4) return I(to_signed(64));
    else return to_uint64();
  }
  explicit operator double() const { return to_binary(53, -1022); }
  explicit operator float() const { return float(to_binary(24, -126)); }
  explicit operator long double() const;

  friend constexpr SoftExtended operator-(SoftExtended a) {
    a.se_ ^= SIGN;
    return a;
  }
  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
    return add(a, b, false);
  }
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
    return add(a, b, true);
  }
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) { return multiply(a, b); }
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }
  SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
    return compare(a, b) == std::partial_ordering::equivalent;
  }
  friend constexpr std::partial_ordering operator<=>(SoftExtended a, SoftExtended b) {
    return compare(a, b);
  }

  friend SoftExtended floor(SoftExtended v) { return v.round_to_integer(true); }
  friend SoftExtended trunc(SoftExtended v) { return v.round_to_integer(false); }
  friend SoftExtended sqrt(SoftExtended v) { return v.square_root(); }
  friend SoftExtended sin(SoftExtended v) { return v.sine_or_cosine(false); }
  friend SoftExtended cos(SoftExtended v) { return v.sine_or_cosine(true); }

  constexpr bool is_nan() const { return exponent_bits() == MAX_EXPONENT && (mant_ << 1) != 0; }

 private:
  static constexpr uint16_t SIGN = 0x8000;
  static constexpr int BIAS = 16383;
  static constexpr int MAX_EXPONENT = 0x7FFF;
  static constexpr uint64_t TOP = uint64_t(1) << 63;

  constexpr int exponent_bits() const { return se_ & MAX_EXPONENT; }
  constexpr bool negative() const { return se_ & SIGN; }
  constexpr bool is_zero() const { return exponent_bits() == 0 && mant_ == 0; }
  constexpr bool is_infinite() const {
    return exponent_bits() == MAX_EXPONENT && (mant_ << 1) == 0;
  }
  static constexpr SoftExtended indefinite() { return from_bits(0xFFFF, 0xC000000000000000u); }
  static constexpr SoftExtended infinity(bool negative) {
    return from_bits(uint16_t((negative ? SIGN : 0) | MAX_EXPONENT), TOP);
  }
  static constexpr SoftExtended zero(bool negative) { return from_bits(negative ? SIGN : 0, 0); }

  template <std::integral I>
  static constexpr uint64_t magnitude(I v) {
    if constexpr (std::signed_integral<I>)
      return v < 0 ? uint64_t(0) - uint64_t(int64_t(v)) : uint64_t(v);
    else return uint64_t(v);
  }

  // A finite nonzero value as significand (integer bit set, also for the
  // x87's denormals, which are normalised here) and the power of two of its
  // integer bit.
  struct Unpacked {
    bool negative;
    int exponent;
    uint64_t significand;
  };
  constexpr Unpacked unpack() const {
    int e = exponent_bits() - BIAS;
    uint64_t m = mant_;
    if (exponent_bits() == 0) e = 1 - BIAS;
    // A pseudo-zero (exponent bits and no significand, never a result here)
    // keeps its zero significand: a shift by 64 has no meaning.
    const int shift = m ? std::countl_zero(m) : 0;
    return {negative(), e - shift, m << shift};
  }

  static constexpr Wide128 shift_right_sticky(Wide128 v, int n) {
    if (n <= 0) return v;
    if (n >= 128) return {0, !v.is_zero()};
    Wide128 kept = v.shifted_right(n);
    kept.low |= kept.shifted_left(n) != v;
    return kept;
  }
  // sig x 2^scale, rounded once to the format (sig may be 0).
  static constexpr SoftExtended round_pack(bool negative, int scale, U128 sig) {
    return round_pack(negative, scale, Wide128::of(sig));
  }
  static constexpr SoftExtended round_pack(bool negative, int scale, Wide128 sig) {
    if (sig.is_zero()) return zero(negative);
    const int shift = 127 - sig.top_bit();
    sig = sig.shifted_left(shift);
    scale -= shift;
    int biased = scale + 127 + BIAS;  // of the integer bit
    if (biased <= 0) {                // below the normal range: the x87's denormals
      sig = shift_right_sticky(sig, 1 - biased);
      biased = 0;
    }
    uint64_t m = sig.high;
    const uint64_t rest = sig.low;
    if (rest > TOP || (rest == TOP && (m & 1))) {
      if (++m == 0) {
        m = TOP;
        ++biased;
      } else if (biased == 0 && (m & TOP)) {
        biased = 1;  // rounded up into the normal range
      }
    }
    if (biased >= MAX_EXPONENT) return infinity(negative);
    return from_bits(uint16_t((negative ? SIGN : 0) | biased), m);
  }

  // m x 2^scale where that is a normal value: exact, every 64-bit m fits.
  static constexpr SoftExtended exact(bool negative, int scale, uint64_t m) {
    if (m == 0) return zero(negative);
    const int shift = std::countl_zero(m);
    return from_bits(uint16_t((negative ? SIGN : 0) | (BIAS + 63 + scale - shift)), m << shift);
  }
  static constexpr SoftExtended from_integer(bool negative, uint64_t m) {
    return exact(negative, 0, m);
  }

  static constexpr SoftExtended from_double(double v) {
    const uint64_t bits = __builtin_bit_cast(uint64_t, v);
    const bool negative = bits >> 63;
    const int e = int(bits >> 52) & 0x7FF;
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    if (e == 0x7FF) return fraction ? indefinite() : infinity(negative);
    if (e == 0) return exact(negative, -1074, fraction);
    return exact(negative, e - 1075, fraction | uint64_t(1) << 52);
  }

  constexpr int64_t to_signed(int bits) const {
    const int64_t lowest = -(int64_t(1) << (bits - 2)) * 2;
    if (is_nan() || is_infinite()) return lowest;
    if (is_zero()) return 0;
    const Unpacked u = unpack();
    if (u.exponent < 0) return 0;
    if (u.exponent > bits - 1 || (u.exponent == bits - 1 && !(u.negative && u.significand == TOP)))
      return lowest;
    const uint64_t whole = u.significand >> (63 - u.exponent);
    return u.negative ? int64_t(uint64_t(0) - whole) : int64_t(whole);
  }
  constexpr uint64_t to_uint64() const {
    const SoftExtended two_to_63 = from_bits(BIAS + 63, TOP);
    if (*this < two_to_63) return uint64_t(to_signed(64));
    return uint64_t((*this - two_to_63).to_signed(64)) + TOP;
  }

  // Rounded to `bits` bits of significand, with `min_exponent` the lowest
  // normal one: double or float. The result is exact in double.
  double to_binary(int bits, int min_exponent) const {
    if (is_nan()) return __builtin_nan("");
    if (is_infinite()) return negative() ? -__builtin_inf() : __builtin_inf();
    if (is_zero()) return negative() ? -0.0 : 0.0;
    const Unpacked u = unpack();
    int drop = 64 - bits;
    if (u.exponent < min_exponent) drop += min_exponent - u.exponent;
    uint64_t kept = 0;
    if (drop < 64) {
      kept = u.significand >> drop;
      const uint64_t rest = drop ? u.significand << (64 - drop) : 0;
      if (rest > TOP || (rest == TOP && (kept & 1))) ++kept;
    } else if (drop == 64 && u.significand > TOP) {
      kept = 1;  // above half the smallest denormal
    }
    const double magnitude = std::ldexp(double(kept), u.exponent - 63 + drop);
    return u.negative ? -magnitude : magnitude;
  }

  // Finite, nonzero, integer bit set, and far enough above the denormals
  // that no sum of two of them is one: the operands of the fast paths, which
  // give the bits of the general ones in 64-bit words (a product below the
  // normal range is left to the general path).
  static constexpr int FAST_LOWEST = 128;
  constexpr bool is_fast_operand() const {
    return unsigned(exponent_bits() - FAST_LOWEST) < unsigned(MAX_EXPONENT - FAST_LOWEST) &&
           (mant_ & TOP);
  }
  // m (integer bit set) at the biased exponent, with the 64 bits below it in
  // rest and whether any nonzero bits lie below those: rounded to nearest,
  // ties to even.
  static constexpr SoftExtended round_normal(bool negative, int biased, uint64_t m, uint64_t rest,
                                             bool sticky) {
    if (rest > TOP || (rest == TOP && (sticky || (m & 1)))) {
      if (++m == 0) {
        m = TOP;
        ++biased;
      }
    }
    if (biased >= MAX_EXPONENT) return infinity(negative);
    return from_bits(uint16_t((negative ? SIGN : 0) | biased), m);
  }

  // |a| >= |b|, both fast operands.
  static constexpr SoftExtended add_fast(SoftExtended a, SoftExtended b) {
    const int distance = a.exponent_bits() - b.exponent_bits();
    // b's significand aligned to a's: the word beside a's, the word below
    // it, and whether bits below those were dropped.
    uint64_t high = 0, low = 0;
    bool dropped = false;
    if (distance == 0) {
      high = b.mant_;
    } else if (distance < 64) {
      high = b.mant_ >> distance;
      low = b.mant_ << (64 - distance);
    } else if (distance == 64) {
      low = b.mant_;
    } else if (distance < 128) {
      low = b.mant_ >> (distance - 64);
      dropped = b.mant_ << (128 - distance) != 0;
    } else {
      dropped = true;
    }
    if (a.negative() == b.negative()) {
      const uint64_t sum = a.mant_ + high;
      if (sum >= a.mant_) return round_normal(a.negative(), a.exponent_bits(), sum, low, dropped);
      return round_normal(a.negative(), a.exponent_bits() + 1, TOP | sum >> 1, sum << 63 | low >> 1,
                          (low & 1) || dropped);
    }
    // The difference, one unit below it when bits were dropped (it then lies
    // strictly between that and the next unit: the sticky bit).
    Wide128 difference = Wide128{a.mant_, 0} - Wide128{high, low} - Wide128{0, dropped};
    if (difference.is_zero()) return zero(false);  // an exact zero is +0 when rounding to nearest
    const int shift = 127 - difference.top_bit();  // at most 1 when bits were dropped
    difference = difference.shifted_left(shift);
    return round_normal(a.negative(), a.exponent_bits() - shift, difference.high, difference.low,
                        dropped);
  }

  static constexpr SoftExtended add(SoftExtended a, SoftExtended b, bool subtract) {
    if (subtract) b.se_ ^= SIGN;
    if (!a.is_fast_operand() || !b.is_fast_operand()) {
      // x + 0 inline too: the scenes' coordinates are often 0.
      if (b.is_zero() && a.is_fast_operand()) return a;
      if (a.is_zero() && b.is_fast_operand()) return b;
      return add_general(a, b);
    }
    const bool b_larger = b.exponent_bits() != a.exponent_bits()
                              ? b.exponent_bits() > a.exponent_bits()
                              : b.mant_ > a.mant_;
    return b_larger ? add_fast(b, a) : add_fast(a, b);
  }
  // The rare cases out of line, so that the callers that inline the fast
  // path stay small.
  [[gnu::noinline]] static constexpr SoftExtended add_general(SoftExtended a, SoftExtended b) {
    if (a.is_nan() || b.is_nan()) return indefinite();
    if (a.is_infinite() || b.is_infinite()) {
      if (a.is_infinite() && b.is_infinite() && a.negative() != b.negative()) return indefinite();
      return a.is_infinite() ? a : b;
    }
    if (a.is_zero() && b.is_zero()) return zero(a.negative() && b.negative());
    if (a.is_zero()) return b;
    if (b.is_zero()) return a;
    Unpacked x = a.unpack(), y = b.unpack();
    if (y.exponent > x.exponent || (y.exponent == x.exponent && y.significand > x.significand)) {
      const Unpacked t = x;
      x = y;
      y = t;
    }
    // Integer bits at bit 126: one bit of headroom, 62 guard bits below.
    const int scale = x.exponent - 126;
    const Wide128 big{x.significand >> 1, x.significand << 63};
    const Wide128 small = shift_right_sticky(Wide128{y.significand >> 1, y.significand << 63},
                                             x.exponent - y.exponent);
    if (x.negative == y.negative) return round_pack(x.negative, scale, big + small);
    if (big == small) return zero(false);  // an exact zero is +0 when rounding to nearest
    return round_pack(x.negative, scale, big - small);
  }

  static constexpr SoftExtended multiply(SoftExtended a, SoftExtended b) {
    if (!a.is_fast_operand() || !b.is_fast_operand()) {
      if ((a.is_zero() && b.is_fast_operand()) || (b.is_zero() && a.is_fast_operand()))
        return zero(a.negative() != b.negative());
      return multiply_general(a, b);
    }
    // The integer bit of the product at bit 127 or 126; below the normal
    // range the general path makes the denormal.
    const bool negative = a.negative() != b.negative();
    const Wide128 p = Wide128::product(a.mant_, b.mant_);
    const int top = int(p.high >> 63), biased = a.exponent_bits() + b.exponent_bits() - BIAS + top;
    if (biased <= 0) return multiply_general(a, b);
    if (top) return round_normal(negative, biased, p.high, p.low, false);
    return round_normal(negative, biased, p.high << 1 | p.low >> 63, p.low << 1, false);
  }
  [[gnu::noinline]] static constexpr SoftExtended multiply_general(SoftExtended a, SoftExtended b) {
    const bool negative = a.negative() != b.negative();
    if (a.is_nan() || b.is_nan()) return indefinite();
    if (a.is_infinite() || b.is_infinite()) {
      if (a.is_zero() || b.is_zero()) return indefinite();
      return infinity(negative);
    }
    if (a.is_zero() || b.is_zero()) return zero(negative);
    const Unpacked x = a.unpack(), y = b.unpack();
    return round_pack(negative, x.exponent + y.exponent - 126,
                      Wide128::product(x.significand, y.significand));
  }

  static constexpr SoftExtended divide(SoftExtended a, SoftExtended b) {
    const bool negative = a.negative() != b.negative();
    if (a.is_nan() || b.is_nan()) return indefinite();
    if (a.is_infinite()) return b.is_infinite() ? indefinite() : infinity(negative);
    if (b.is_infinite()) return zero(negative);
    if (b.is_zero()) return a.is_zero() ? indefinite() : infinity(negative);
    if (a.is_zero()) return zero(negative);
    const Unpacked x = a.unpack(), y = b.unpack();
    // Two 64-bit digits of the quotient of the significands, and a sticky bit.
    const U128 q1 = (U128(x.significand) << 64) / y.significand;
    const U128 r1 = (U128(x.significand) << 64) % y.significand;
    const U128 q2 = (r1 << 64) / y.significand;
    const bool r2 = (r1 << 64) % y.significand != 0;
    const U128 sig = (q1 << 62) | (q2 >> 2) | ((q2 & 3) != 0 || r2);
    return round_pack(negative, x.exponent - y.exponent - 126, sig);
  }

  static constexpr std::partial_ordering compare(SoftExtended a, SoftExtended b) {
    if (a.is_nan() || b.is_nan()) return std::partial_ordering::unordered;
    if (a.is_zero() && b.is_zero()) return std::partial_ordering::equivalent;
    if (a.negative() != b.negative())
      return a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
    // Same sign: the magnitudes order as (exponent, significand), denormals included.
    if (a.exponent_bits() == b.exponent_bits() && a.mant_ == b.mant_)
      return std::partial_ordering::equivalent;
    const bool smaller = a.exponent_bits() != b.exponent_bits()
                             ? a.exponent_bits() < b.exponent_bits()
                             : a.mant_ < b.mant_;
    return smaller != a.negative() ? std::partial_ordering::less : std::partial_ordering::greater;
  }

  SoftExtended round_to_integer(bool down) const;
  SoftExtended square_root() const;
  SoftExtended sine_or_cosine(bool cosine) const;

  uint64_t mant_ = 0;
  uint16_t se_ = 0;
};

// For calls qualified with pc::, as the long double forms of pc/extended.h.
SoftExtended floor(SoftExtended v);
SoftExtended trunc(SoftExtended v);
SoftExtended sqrt(SoftExtended v);
SoftExtended sin(SoftExtended v);
SoftExtended cos(SoftExtended v);

}  // namespace pc
