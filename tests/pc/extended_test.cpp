// pc::SoftExtended against the x87 itself: on x86-64, long double is the
// hardware format, so every operation can be checked bit for bit.
#include "pc/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using pc::SoftExtended;

#if LDBL_MANT_DIG == 64

struct Bits {
  uint16_t sign_exponent;
  uint64_t significand;
  friend bool operator==(const Bits&, const Bits&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Bits& b) {
    char text[40];
    std::snprintf(text, sizeof text, "%04X:%016llX", b.sign_exponent,
                  static_cast<unsigned long long>(b.significand));
    return os << text;
  }
};

Bits bits_of(long double v) {
  Bits b{};
  std::memcpy(&b.significand, &v, sizeof b.significand);
  std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&v) + sizeof b.significand,
              sizeof b.sign_exponent);
  return b;
}
Bits bits_of(SoftExtended v) { return {v.sign_exponent(), v.significand()}; }

// The double and float overloads return plain integers, so narrowed results are also compared by
// bits and a lost sign of zero shows up.
uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
uint32_t bits_of(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Every operation on one pair, the software form against the hardware.
void expect_same_operations(long double a, long double b) {
  const SoftExtended x(a), y(b);
  SCOPED_TRACE(::testing::Message() << std::hexfloat << a << " and " << b);
  EXPECT_EQ(bits_of(x + y), bits_of(a + b));
  EXPECT_EQ(bits_of(x - y), bits_of(a - b));
  EXPECT_EQ(bits_of(x * y), bits_of(a * b));
  // Only a NaN quotient is left out, as from -0 / -0 or infinity / -infinity. The NaN from adding
  // opposite infinities is still compared bit for bit above.
  if (!std::isnan(a / b)) {
    EXPECT_EQ(bits_of(x / y), bits_of(a / b));
  }
  EXPECT_EQ(x < y, a < b);
  EXPECT_EQ(x == y, a == b);
  EXPECT_EQ(x >= y, a >= b);
}

void expect_same_functions(long double a) {
  const SoftExtended x(a);
  SCOPED_TRACE(::testing::Message() << std::hexfloat << a);
  EXPECT_EQ(bits_of(pc::floor(x)), bits_of(std::floor(a)));
  EXPECT_EQ(bits_of(pc::trunc(x)), bits_of(std::trunc(a)));
  // Negative arguments would give a NaN root. -0.0 passes this test, so the sign of its root is
  // checked.
  if (a >= 0) {
    EXPECT_EQ(bits_of(pc::sqrt(x)), bits_of(std::sqrt(a)));
  }
  EXPECT_EQ(bits_of(double(x)), bits_of(double(a)));
  EXPECT_EQ(bits_of(float(x)), bits_of(float(a)));
  // The integer types the scenes store (out of their range C leaves the
  // result open: see OutOfRangeIntegersAreTheX87Stores).
  if (std::fabs(a) < 0x1p63L) {
    // The guards keep the hardware cast defined, as C++ gives an out-of-range conversion no result
    // to compare with.
    EXPECT_EQ(int64_t(x), int64_t(a));
  }
  if (std::fabs(a) < 0x1p31L) {
    EXPECT_EQ(int32_t(x), int32_t(a));
  }
  if (std::fabs(a) < 0x1p15L) {
    EXPECT_EQ(int16_t(x), int16_t(a));
  }
  // The lower bound is -1 and not 0 because conversion truncates first: -0.5 becomes 0, which fits
  // an unsigned type.
  if (a > -1 && a < 0x1p16L) {
    EXPECT_EQ(uint16_t(x), uint16_t(a));
  }
}

struct PairCase {
  const char* name;
  long double a, b;
};

// Pairs whose results differ between double, quad and the x87's 64-bit
// significand, or sit on its rounding boundaries and range limits.
const PairCase PAIRS[] = {
    {"third", 1.0L, 3.0L},
    {"tenths", 0.1L, 0.2L},
    {"rotozoom_angle", 3.14159265L, 180.0L},
    {"tie_rounds_to_even", 1.0L, 0x1p-64L},
    {"above_tie_rounds_up", 1.0L, 0x1.8p-64L},
    {"carry_into_next_binade", 0x1.fffffffffffffffep0L, 0x1p-64L},
    {"tie_below_one", 1.0L, -0x1p-65L},
    {"far_below_the_last_bit", 1.0L, 0x1p-200L},
    {"integers_beyond_double", 9223372036854775807.0L, 1.0L},
    {"cancellation", 0x1.0000000000000002p0L, 0x1.0000000000000000p0L},
    {"exact_zero_is_positive", 2.5L, 2.5L},
    {"negative_zeros", -0.0L, -0.0L},
    {"denormal_operands", 0x1p-16440L, 0x1.8p-16443L},
    {"denormal_results", 0x1.23456789abcdefp-16370L, 0x1p12L},
    {"denormal_rounding", 0x1.fffffffffffffffep-16382L, 0x1.0000000000000002p1L},
    {"overflow", 0x1p16000L, 0x1p1000L},
    {"largest", LDBL_MAX, 0x1p-1L},
    {"infinity", std::numeric_limits<long double>::infinity(), 2.0L},
    {"opposite_infinities", std::numeric_limits<long double>::infinity(),
     -std::numeric_limits<long double>::infinity()},
    {"division_by_zero", -7.0L, 0.0L},
    {"negative_zero_and_a_number", -0.0L, 3.0L},
    // Where the word-sized paths of sums and products hand over to the
    // general ones: the lowest exponent they take (2^-16255) and the one
    // below, results at the bottom of the normal range and below it, bits
    // dropped beside a tie, a carry out of the largest exponent.
    {"cancellation_at_the_lowest_word_exponent", 0x1.0000000000000002p-16255L, 0x1p-16255L},
    {"cancellation_below_it", 0x1.0000000000000002p-16256L, 0x1p-16256L},
    {"product_at_the_normal_floor", 0x1p-8000L, 0x1.fffffffffffffffep-8382L},
    {"product_just_below_it", 0x1.fffffffffffffffep-8000L, 0x1.fffffffffffffffep-8384L},
    {"cancellation_into_the_denormals", 0x1.0000000000000002p-16380L, 0x1p-16380L},
    {"dropped_bits_below_a_tie", 1.0L, -0x1.0000000000000002p-65L},
    {"dropped_bits_above_a_tie", 0x1.0000000000000002p0L, -0x1.fffffffffffffffep-65L},
    {"sum_overflows", LDBL_MAX, 0x1p16383L},
};

class SoftExtendedPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(SoftExtendedPairs, GiveTheBitsOfTheX87) {
  const PairCase& c = GetParam();
  expect_same_operations(c.a, c.b);
  // The swapped call is needed because subtraction, division and the orderings depend on which
  // operand comes first.
  expect_same_operations(c.b, c.a);
  expect_same_functions(c.a);
  expect_same_functions(c.b);
}

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SoftExtendedPairs, ::testing::ValuesIn(PAIRS),
                         [](const auto& info) { return std::string(info.param.name); });

// Random significands over a wide range of exponents, both signs.
TEST(SoftExtended, RandomOperandsGiveTheBitsOfTheX87) {
  std::mt19937_64 random(18);
  std::uniform_int_distribution<int> exponent(-90, 90);
  auto value = [&] {
    const uint64_t significand = random() | uint64_t(1) << 63;
    long double v = std::ldexp(static_cast<long double>(significand), exponent(random) - 63);
    return random() & 1 ? -v : v;
  };
  for (int i = 0; i < 20000; ++i) {
    long double a = value(), b = value();
    if (i % 4 == 0)
      b = a * (1 + std::ldexp(1.0L, -int(random() % 64)));  // close values: cancellation
    expect_same_operations(a, b);
    expect_same_functions(a);
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(SoftExtended, ConversionsRoundAsTheHardwareDoes) {
  // From the program's integer and binary types, exact.
  for (int64_t i : {int64_t(0), int64_t(-1), int64_t(INT16_MIN), INT64_MAX, INT64_MIN,
                    int64_t(0x123456789abcdef)})
    EXPECT_EQ(bits_of(SoftExtended(i)), bits_of(static_cast<long double>(i))) << i;
  EXPECT_EQ(bits_of(SoftExtended(UINT64_MAX)), bits_of(static_cast<long double>(UINT64_MAX)));
  for (double d : {0.1, -1e-310, 5e-324, 1e308, -0.0})
    EXPECT_EQ(bits_of(SoftExtended(d)), bits_of(static_cast<long double>(d))) << d;
  for (float f : {0.1f, -1e-40f, 3e38f})
    EXPECT_EQ(bits_of(SoftExtended(f)), bits_of(static_cast<long double>(f))) << f;
  // To double and float at ties, above ties and in their denormal ranges.
  for (long double v : {0x1.00000000000008p0L, 0x1.00000000000018p0L, 0x1.000000000000080002p0L,
                        0x1.8p-1075L, 0x1p-1075L, 0x1.ffffffffffffffp1023L, 0x1.000001p0L,
                        0x1.0000030p0L, 0x1.8p-150L, 0x1p-150L, 0x1.ffffffp127L})
    expect_same_functions(v);
}

TEST(SoftExtended, OutOfRangeIntegersAreTheX87Stores) {
  // What x86-64 code gives: the integer indefinite of the 16, 32 or 64-bit
  // store, and the low bits of the store for the types narrower than it.
  struct Case {
    long double v;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    int8_t i8;
  };
  const Case cases[] = {
      {40000.0L, INT16_MIN, 40000, 40000, 40000, 40000, 0},
      {-40000.5L, INT16_MIN, 25536, -40000, 4294927296u, -40000, 0},
      {3e9L, INT16_MIN, 0, INT32_MIN, 3000000000u, 3000000000, 0},
      {-3e9L, INT16_MIN, 0, INT32_MIN, 1294967296u, -3000000000, 0},
      {1e19L, INT16_MIN, 0, INT32_MIN, 0, INT64_MIN, 0},
      {std::numeric_limits<long double>::infinity(), INT16_MIN, 0, INT32_MIN, 0, INT64_MIN, 0},
  };
  for (const Case& c : cases) {
    const SoftExtended x(c.v);
    SCOPED_TRACE(double(c.v));
    EXPECT_EQ(int16_t(x), c.i16);
    EXPECT_EQ(uint16_t(x), c.u16);
    EXPECT_EQ(int32_t(x), c.i32);
    EXPECT_EQ(uint32_t(x), c.u32);
    EXPECT_EQ(int64_t(x), c.i64);
    EXPECT_EQ(int8_t(x), c.i8);
  }
  EXPECT_EQ(uint64_t(SoftExtended(1.5e19L)), 15000000000000000000u);
  EXPECT_EQ(uint64_t(SoftExtended(-1)), UINT64_MAX);
}

#ifdef __SIZEOF_FLOAT128__
TEST(SoftExtended, QuadBitsRoundToNearestEven) {
  // The form of long double literals in WebAssembly.
  auto quad_bits = [](__float128 q) {
    SoftExtended::U128 b;
    std::memcpy(&b, &q, sizeof b);
    return b;
  };
  for (long double v : {3.14159265L, -0.1L, 0x1p-16445L, 0x1.8p-16440L, LDBL_MAX, 0.0L}) {
    const SoftExtended x = SoftExtended::from_binary128(quad_bits(__float128(v)));
    EXPECT_EQ(bits_of(x), bits_of(v)) << double(v);
    EXPECT_EQ(x.to_binary128(), quad_bits(__float128(v))) << double(v);
  }
  const __float128 one = 1, last_bit = __float128(0x1p-63L);
  EXPECT_EQ(bits_of(SoftExtended::from_binary128(quad_bits(one + last_bit / 2))),
            bits_of(1.0L));  // tie, even
  EXPECT_EQ(bits_of(SoftExtended::from_binary128(quad_bits(one + last_bit * 3 / 2))),
            bits_of(1.0L + 0x1p-62L));
  EXPECT_EQ(bits_of(SoftExtended::from_binary128(quad_bits(one + last_bit / 2 + last_bit / 1024))),
            bits_of(1.0L + 0x1p-63L));
}
#endif

// Argument and results are stored as bits, so the expected values do not pass through the host's
// own sine and cosine.
struct TrigCase {
  const char* name;
  Bits x, sin, cos;  // sin and cos correctly rounded
};

// The first six are arguments where the C library's long double sin is a
// last bit off.
const TrigCase TRIG[] = {
    {"near_pi_a",
     {0x4000, 0xC01EC3F88942F264u},
     {0x3FFC, 0x8E9A605F696AD771u},
     {0xBFFE, 0xFD81667F337C8D56u}},
    {"near_pi_b",
     {0x4000, 0xC5B47F3FC2D543DBu},
     {0x3FFA, 0xD6BDA1AFDCE58BE3u},
     {0xBFFE, 0xFFA5DF571D767A52u}},
    {"near_pi_c",
     {0x4000, 0xC7F063C2A6A96470u},
     {0x3FF9, 0x8FB98C74317FE4A5u},
     {0xBFFE, 0xFFF5E9B2F3414C65u}},
    {"near_pi_d",
     {0x4000, 0xCA2C48458A7D8507u},
     {0xBFF9, 0x8E34FD9221DAFD57u},
     {0xBFFE, 0xFFF61FF4B4CCF64Du}},
    {"near_pi_e",
     {0x4000, 0xCD861F09E03BB5E8u},
     {0xBFFB, 0x8EAAF23D280C8741u},
     {0xBFFE, 0xFF60CA505D5B2526u}},
    {"near_pi_f",
     {0x4000, 0xCFC2038CC40FD67Fu},
     {0xBFFB, 0xD5E118E70DB10C98u},
     {0xBFFE, 0xFE99A47B396BC205u}},
    {"near_half_pi",
     {0x3FFF, 0xC90FDA9E46A7843Eu},
     {0x3FFE, 0xFFFFFFFFFFFFFFE2u},
     {0x3FE1, 0xF6B04F7DB1319899u}},
    {"one",
     {0x3FFF, 0x8000000000000000u},
     {0x3FFE, 0xD76AA47848677021u},
     {0x3FFE, 0x8A51407DA8345C92u}},
    {"small",
     {0x3FEB, 0x8637BD05AF6C69B6u},
     {0x3FEB, 0x8637BD05AF53D139u},
     {0x3FFE, 0xFFFFFFFFFF734334u}},
    {"hundred",
     {0x4005, 0xC800000000000000u},
     {0xBFFE, 0x81A12DBC626DC038u},
     {0x3FFE, 0xDCC0EDFB32FEFB20u}},
    {"negative",
     {0xC000, 0xA000000000000000u},
     {0xBFFE, 0x9935786E7E558405u},
     {0xBFFE, 0xCD17BF7C2C5BE958u}},
};

class SoftExtendedTrig : public ::testing::TestWithParam<TrigCase> {};

TEST_P(SoftExtendedTrig, SinAndCosAreCorrectlyRounded) {
  const TrigCase& c = GetParam();
  const SoftExtended x = SoftExtended::from_bits(c.x.sign_exponent, c.x.significand);
  EXPECT_EQ(bits_of(pc::sin(x)), c.sin);
  EXPECT_EQ(bits_of(pc::cos(x)), c.cos);
  // The hardware type's functions are the same computation.
  EXPECT_EQ(bits_of(pc::sin(static_cast<long double>(x))), c.sin);
  EXPECT_EQ(bits_of(pc::cos(static_cast<long double>(x))), c.cos);
}

INSTANTIATE_TEST_SUITE_P(Table, SoftExtendedTrig, ::testing::ValuesIn(TRIG),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoftExtended, SinAndCosKeepTheirLimits) {
  EXPECT_EQ(bits_of(pc::sin(SoftExtended(-0.0))), bits_of(-0.0L));
  EXPECT_EQ(bits_of(pc::cos(SoftExtended(0x1p-50))), bits_of(1.0L));
  EXPECT_EQ(bits_of(pc::sin(SoftExtended(0x1p-50))), bits_of(0x1p-50L));
  EXPECT_TRUE(pc::sin(SoftExtended(std::numeric_limits<double>::infinity())).is_nan());
  EXPECT_TRUE(pc::cos(SoftExtended(0x1p60)).is_nan());  // beyond the reduced range
  // Within one step of the C library's long double functions across the
  // degrees the scenes turn through.
  for (int degrees = -720; degrees <= 720; ++degrees) {
    const long double x = static_cast<long double>(degrees) * 3.14159265L / 180;
    const long double s = pc::sin(x), c = pc::cos(x);
    const auto step = [](long double v) {
      return v == 0 ? 0.0L : std::ldexp(1.0L, std::ilogb(v) - 63);
    };
    EXPECT_LE(std::fabs(s - std::sin(x)), step(s)) << degrees;
    EXPECT_LE(std::fabs(c - std::cos(x)), step(c)) << degrees;
  }
}

TEST(SoftExtended, ExtendedPrecisionDecidesTheRotozoomerStep) {
  // sin(1.570796325) x 360 x 1.2 lies just below 432 in extended precision;
  // double rounds the product up to 432.
  const SoftExtended product = pc::sin(SoftExtended(1.570796325L)) * 360 * SoftExtended(1.2);
  // Taking the floor turns a difference in the last bits into a whole unit, so this fails if any
  // intermediate result is rounded to double.
  EXPECT_EQ(int(pc::floor(product)), 431);
  EXPECT_EQ(int(std::floor(std::sin(1.570796325) * 360 * 1.2)), 432);
}

TEST(SoftExtended, ComparisonsOrderAsTheX87) {
  const SoftExtended nan = SoftExtended(0.0) / SoftExtended(0.0);
  EXPECT_TRUE(nan.is_nan());
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < SoftExtended(1));
  // A NaN is unordered, so >= must be false as well. Writing it as the negation of < would give
  // true here.
  EXPECT_FALSE(nan >= SoftExtended(1));
  EXPECT_TRUE(SoftExtended(-0.0) == SoftExtended(0.0));
  // The first operand is denormal, below 2^-16382, and the second normal, so the order must hold
  // across that boundary.
  EXPECT_TRUE(SoftExtended(0x1p-16440L) < SoftExtended(0x1p-16380L));
  // With two negative numbers the larger magnitude is the smaller value, so comparing the bits as
  // plain integers would give the wrong order.
  EXPECT_TRUE(SoftExtended(-2) < SoftExtended(-1));
  EXPECT_TRUE(SoftExtended(-1) < SoftExtended(0x1p-16440L));
}

#endif  // LDBL_MANT_DIG == 64

// The two-word arithmetic under every operation against the compiler's
// 128-bit type: carries across the words, every shift count, quotients.
// Exponent bits with no significand, a pattern no operation here makes (the
// x87 calls it an invalid operand): taken as a zero, not shifted by 64.
TEST(SoftExtended, APseudoZeroIsTakenAsZero) {
  const SoftExtended pseudo_zero = SoftExtended::from_bits(0x3FFF, 0);
  const SoftExtended one = SoftExtended::from_bits(0x3FFF, 0x8000000000000000u);
  EXPECT_EQ((pseudo_zero * one).sign_exponent(), 0);
  EXPECT_EQ((pseudo_zero * one).significand(), 0u);
  EXPECT_EQ((pseudo_zero + one).significand(), one.significand());
  EXPECT_EQ((pseudo_zero - one).sign_exponent(), 0xBFFF);
}

TEST(Wide128, AgreesWithTheCompilersUnsigned128) {
  using U128 = unsigned __int128;
  const auto as_u128 = [](pc::Wide128 v) { return U128(v.high) << 64 | v.low; };
  std::mt19937_64 random(128);
  const uint64_t edges[] = {0, 1, 0xFFFFFFFFu, 0x100000000u, ~uint64_t(0), uint64_t(1) << 63};
  for (int i = 0; i < 2000; ++i) {
    const uint64_t a = i < 36 ? edges[i / 6] : random(), b = i < 36 ? edges[i % 6] : random();
    const pc::Wide128 x{a, b}, y{b, a};
    ASSERT_EQ(as_u128(pc::Wide128::product(a, b)), U128(a) * b) << a << " x " << b;
    ASSERT_EQ(as_u128(x + y), as_u128(x) + as_u128(y));
    ASSERT_EQ(as_u128(x - y), as_u128(x) - as_u128(y));
    if (as_u128(x) != 0) {
      ASSERT_EQ(x.top_bit(), 127 - int(a ? __builtin_clzll(a) : 64 + __builtin_clzll(b)));
    }
    for (int n = 0; n < 128; ++n) {
      ASSERT_EQ(as_u128(x.shifted_left(n)), as_u128(x) << n) << n;
      ASSERT_EQ(as_u128(x.shifted_right(n)), as_u128(x) >> n) << n;
    }
    for (uint32_t d : {1u, 3u, 12u, 0xFFFFFFFFu, uint32_t(random()) | 1u})
      ASSERT_EQ(as_u128(x.divided(d)), as_u128(x) / d) << d;
  }
}

}  // namespace
