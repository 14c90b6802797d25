// Checked number-to-integer conversions: NaN, infinities and out-of-range values never
// reach an undefined C conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/numeric/convert.h"

namespace {

const double N = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

TEST(Convert, TruncInt32) {
  struct Case {
    double in;
    bool ok;
    int32_t out;
  } cases[] = {{3.9, true, 3},           {-3.9, true, -3},        {2147483647.9, true, INT32_MAX},
               {-2147483648.5, true, INT32_MIN}, {2147483648.0, false, 0}, {-2147483649.0, false, 0},
               {N, false, 0},            {INF, false, 0},         {-INF, false, 0}};
  for (const Case& c : cases) {
    int32_t v = 77;
    EXPECT_EQ(num_try_trunc_int32(c.in, &v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.out : 77) << c.in;
  }
}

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

TEST(Convert, Saturating) {
  EXPECT_EQ(num_trunc_int32_sat(N, -5), -5);
  EXPECT_EQ(num_trunc_int32_sat(1e20), INT32_MAX);
  EXPECT_EQ(num_trunc_int32_sat(-1e20), INT32_MIN);
  EXPECT_EQ(num_trunc_int32_sat(-7.7), -7);
  EXPECT_EQ(num_trunc_int64_sat(INF), INT64_MAX);
  EXPECT_EQ(num_trunc_int64_sat(-INF), INT64_MIN);
  EXPECT_EQ(num_trunc_int64_sat(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(num_trunc_int64_sat(N, 3), 3);
  EXPECT_EQ(num_round_int32(2.5), 3);
  EXPECT_EQ(num_round_int32(-2.5), -3);
  EXPECT_EQ(num_round_int32(N), 0);
  EXPECT_EQ(num_round_int32(INF), 0);
  EXPECT_EQ(num_round_int32(3e9), INT32_MAX);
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
