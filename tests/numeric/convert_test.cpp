// Checked number-to-integer conversions: NaN, infinities and out-of-range values never
// reach an undefined C conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/numeric/convert.h"

namespace {

const double N = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// The limits apply to the truncated value, not to the input: 2147483647.9 is accepted because it
// truncates to INT32_MAX, while 2147483648.0 is one too many.
TEST(Convert, TruncInt32) {
  struct Case {
    double in;
    bool ok;
    int32_t out;
  } cases[] = {{3.9, true, 3},           {-3.9, true, -3},        {2147483647.9, true, INT32_MAX},
               {-2147483648.5, true, INT32_MIN}, {2147483648.0, false, 0}, {-2147483649.0, false, 0},
               {N, false, 0},            {INF, false, 0},         {-INF, false, 0}};
  for (const Case& c : cases) {
    // A marker that no case expects as output: after a refusal it must still be there, which shows
    // that the target is written only on success.
    int32_t v = 77;
    EXPECT_EQ(num_try_trunc_int32(c.in, &v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.out : 77) << c.in;
  }
}

// The range is lopsided in double: -2^63 is INT64_MIN and is accepted, while 2^63 is one above
// INT64_MAX and is refused. Doubles near these ends are at least 1024 apart, so there are no
// fractional edge cases like those for 32 bits.
TEST(Convert, TruncInt64) {
  struct Case {
    double in;
    bool ok;
    int64_t out;
  } cases[] = {{3.9, true, 3},
               {-3.9, true, -3},
               {9.2e18, true, 9200000000000000000},
               {-9223372036854775808.0, true, INT64_MIN},
               {9223372036854775808.0, false, 0},
               {9.3e18, false, 0},
               {-1e19, false, 0},
               {N, false, 0},
               {INF, false, 0},
               {-INF, false, 0}};
  for (const Case& c : cases) {
    int64_t v = 77;
    EXPECT_EQ(num_try_trunc_int64(c.in, &v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.out : 77) << c.in;
  }
}

// The saturating int64 truncation gives what truncating first and then saturating gives,
// around both ends of the range, at whole and fractional values and at random bits.
TEST(Convert, SaturatingInt64EqualsTruncationThenSaturation) {
  // The reference, written step by step. NaN must be handled first because it fails both
  // comparisons and would reach the cast, and the limits must come before the cast because
  // converting an out-of-range double is undefined. The 9 has to match the fallback passed in the
  // final loop.
  const auto plain = [](double x) -> int64_t {
    if (std::isnan(x)) return 9;
    const double t = std::trunc(x);
    if (t <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (t >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(t);
  };
  // 4503599627370495.5 is 2^52 - 0.5, the last double with a fractional part; from 2^52 on they
  // are all whole.
  std::vector<double> xs = {0.0, -0.0, 0.5, -0.5, 0.999999, -0.999999, 1.5, -7.7,
                            4503599627370495.5, -4503599627370495.5, 4503599627370496.0,
                            9007199254740993.0, std::numeric_limits<double>::denorm_min(),
                            -1e-310, N, INF, -INF, 1e300, -1e300};
  // Each end contributes itself and its three neighbours towards zero, then itself again and three
  // neighbours outwards, since every pass pushes before it steps.
  for (double edge : {9223372036854775808.0, -9223372036854775808.0}) {
    double x = edge;
    for (int k = 0; k < 4; ++k, x = std::nextafter(x, 0.0)) xs.push_back(x);
    x = edge;
    for (int k = 0; k < 4; ++k, x = std::nextafter(x, edge * 2)) xs.push_back(x);
  }
  // The state must not start at zero: a xorshift generator would then yield zero forever.
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (int k = 0; k < 100000; ++k) {
    bits ^= bits << 13;
    bits ^= bits >> 7;
    bits ^= bits << 17;
    double x;
    // Reinterpreting the raw bits reaches every kind of double, including NaN, infinities and
    // subnormals.
    std::memcpy(&x, &bits, sizeof x);
    xs.push_back(x);
    // Random bits are mostly very large or very small as doubles. Dividing a random integer by 1
    // to 65536 adds values inside the range, many with a fraction.
    xs.push_back(static_cast<double>(static_cast<int64_t>(bits)) /
                 static_cast<double>(1 + (bits & 0xFFFF)));
  }
  for (double x : xs) EXPECT_EQ(num_trunc_int64_sat(x, 9), plain(x)) << x;
}

// NaN gives the caller's fallback, and infinities go to the nearest end when truncating.
TEST(Convert, Saturating) {
  EXPECT_EQ(num_trunc_int32_sat(N, -5), -5);
  EXPECT_EQ(num_trunc_int32_sat(1e20), INT32_MAX);
  EXPECT_EQ(num_trunc_int32_sat(-1e20), INT32_MIN);
  EXPECT_EQ(num_trunc_int32_sat(-7.7), -7);
  EXPECT_EQ(num_trunc_int64_sat(INF), INT64_MAX);
  EXPECT_EQ(num_trunc_int64_sat(-INF), INT64_MIN);
  EXPECT_EQ(num_trunc_int64_sat(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(num_trunc_int64_sat(N, 3), 3);
  // Halves round away from zero, on both sides.
  EXPECT_EQ(num_round_int32(2.5), 3);
  EXPECT_EQ(num_round_int32(-2.5), -3);
  EXPECT_EQ(num_round_int32(N), 0);
  // Rounding treats infinity like NaN and gives 0, whereas a finite value that is too large, such
  // as 3e9, is clamped.
  EXPECT_EQ(num_round_int32(INF), 0);
  EXPECT_EQ(num_round_int32(3e9), INT32_MAX);
  // 2^64 is the first value that does not fit. This conversion gives 0 for it, as for negative
  // input and NaN, instead of saturating.
  EXPECT_EQ(num_floor_u64_or_zero(18446744073709551616.0), 0u);
  EXPECT_EQ(num_floor_u64_or_zero(-1), 0u);
  EXPECT_EQ(num_floor_u64_or_zero(N), 0u);
  EXPECT_EQ(num_floor_u64_or_zero(255.9), 255u);
  EXPECT_EQ(num_add_int64_sat(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(num_add_int64_sat(INT64_MIN, -1), INT64_MIN);
  EXPECT_EQ(num_clamp_int32(int64_t{1} << 40), INT32_MAX);
  EXPECT_EQ(num_clamp_int32(-(int64_t{1} << 40)), INT32_MIN);
}

}  // namespace
