// Scalar math built-ins: NULL and domain rules, ROUND, FACT, GAMMA, MOD and the
// int32 conversion, checked against the values the built-ins promise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/core/values.h"
#include "runtime/numeric/math.h"

namespace {

// A quiet NaN stands for NULL, both as an input and as an expected result.
const double N = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

// NaN compares unequal to itself, so a NULL result has to be tested this way and not with
// EXPECT_EQ.
bool is_null(double x) { return std::isnan(x); }

struct Unary {
  const char* label;
  double (*fn)(double);
  double in;
  double out;  // NaN: NULL expected
};

TEST(Math, UnaryTable) {
  // Overflow and infinite input are kept apart: FACT 171 and GAMMA 172 are too large for a double
  // and give infinity, while FACT and GAMMA of infinity give NULL. FIX, SQR, LOG and EXPM1 let
  // positive infinity through.
  const Unary cases[] = {
      {"FIX -2.7", num_fix, -2.7, -2},      {"FIX 2.7", num_fix, 2.7, 2},
      {"FIX inf", num_fix, INF, INF},       {"FIX NULL", num_fix, N, N},
      {"FRAC inf", num_frac, INF, N},       {"SGN -0", num_sgn, -0.0, 0},
      {"SGN -inf", num_sgn, -INF, -1},      {"SGN inf", num_sgn, INF, 1},
      {"SGN NULL", num_sgn, N, N},          {"SQR -1", num_sqr, -1, N},
      {"SQR 9", num_sqr, 9, 3},             {"SQR inf", num_sqr, INF, INF},
      {"FACT 5", num_fact, 5, 120},         {"FACT 0", num_fact, 0, 1},
      {"FACT 1", num_fact, 1, 1},           {"FACT 2.5", num_fact, 2.5, N},
      {"FACT -1", num_fact, -1, N},         {"FACT 171", num_fact, 171, INF},
      {"FACT 1e300", num_fact, 1e300, INF}, {"FACT inf", num_fact, INF, N},
      {"GAMMA 5", num_gamma, 5, 24},        {"GAMMA 0", num_gamma, 0, N},
      {"GAMMA -3", num_gamma, -3, N},       {"GAMMA -1e-13", num_gamma, -1e-13, N},
      {"GAMMA -3-1e-13", num_gamma, -3 - 1e-13, N},
      {"GAMMA inf", num_gamma, INF, N},     {"GAMMA 172", num_gamma, 172, INF},
      {"LGAMMA 0", num_lgamma, 0, N},       {"LOG 0", num_log, 0, N},
      {"LOG inf", num_log, INF, INF},       {"LOG2 -1", num_log2, -1, N},
      {"LOG10 NULL", num_log10, N, N},      {"LOG10 100", num_log10, 100, 2},
      {"LOG1P -1", num_log1p, -1, N},       {"LOG1P inf", num_log1p, INF, N},
      {"ACOSH 0.5", num_acosh, 0.5, N},     {"ACOSH 1", num_acosh, 1, 0},
      {"ATANH 1", num_atanh, 1, N},         {"ATANH -1", num_atanh, -1, N},
      {"ERF inf", num_erf, INF, N},         {"ERFC inf", num_erfc, -INF, N},
      {"ERF 0", num_erf, 0, 0},             {"EXPM1 -inf", num_expm1, -INF, -1},
      {"EXPM1 inf", num_expm1, INF, INF},   {"EXPM1 NULL", num_expm1, N, N},
  };
  for (const Unary& c : cases) {
    double r = c.fn(c.in);
    // A NaN expectation needs its own branch, because EXPECT_DOUBLE_EQ fails whenever either side
    // is NaN.
    if (std::isnan(c.out)) {
      EXPECT_TRUE(is_null(r)) << c.label << " gave " << r;
    } else {
      EXPECT_DOUBLE_EQ(r, c.out) << c.label;
    }
  }
}

TEST(Math, SignsOfZeroAndFractions) {
  // EXPECT_DOUBLE_EQ treats 0 and -0 as equal, so the sign bit is read directly.
  EXPECT_TRUE(std::signbit(num_sqr(-0.0)));
  EXPECT_NEAR(num_frac(-2.7), -0.7, 1e-12);
  // Just above the pole at -3 the result is huge but finite, whereas the table expects NULL the
  // same distance below it.
  EXPECT_TRUE(std::isfinite(num_gamma(-3 + 1e-13)));
  EXPECT_GT(std::fabs(num_gamma(-3 + 1e-13)), 1e10);
  EXPECT_TRUE(std::isfinite(num_gamma(-2.5)));
  // The sign bit of -0.0 counts as negative here.
  EXPECT_DOUBLE_EQ(num_copysign(3, -0.0), -3);
  EXPECT_TRUE(is_null(num_copysign(INF, 1)));
}

struct Binary {
  const char* label;
  double (*fn)(double, double);
  double a, b;
  double out;
};

// MOD takes the sign of the dividend: 7 MOD -3 is 1 and -7 MOD 3 is -1. FMOD by zero or infinity
// gives NULL, where MOD by zero ends the program and MOD by infinity returns the dividend. A NULL
// operand wins over a zero divisor, so NULL/0 is not fatal.
TEST(Math, BinaryTable) {
  // ROUND sends halves away from zero and cuts the digit count to a whole number, so 2.9 digits
  // act as 2. 1.005 gives 1 because the nearest double lies slightly below 1.005. Extreme digit
  // counts must not overflow the scaling: 400 returns the value unchanged and -400 gives 0.
  const Binary cases[] = {
      {"7 MOD -3", num_mod, 7, -3, 1},      {"-7 MOD 3", num_mod, -7, 3, -1},
      {"7.5 MOD 2", num_mod, 7.5, 2, 1.5},  {"inf MOD 2", num_mod, INF, 2, N},
      {"5 MOD inf", num_mod, 5, INF, 5},    {"NULL MOD 0", num_mod, N, 0, N},
      {"FMOD 7,0", num_fmod, 7, 0, N},      {"FMOD 7,inf", num_fmod, 7, INF, N},
      {"1/inf", num_divide, 1, INF, 0},     {"inf/inf", num_divide, INF, INF, N},
      {"NULL/0", num_divide, N, 0, N},      {"6/4", num_divide, 6, 4, 1.5},
      {"MAX 1,inf", num_max, 1, INF, N},    {"MAX 1,2", num_max, 1, 2, 2},
      {"MIN 1,2", num_min, 1, 2, 1},        {"FDIM inf,1", num_fdim, INF, 1, N},
      {"FDIM 5,2", num_fdim, 5, 2, 3},      {"FDIM 2,5", num_fdim, 2, 5, 0},
      {"HYPOT 3,4", num_hypot, 3, 4, 5},    {"HYPOT inf", num_hypot, INF, 4, N},
      {"ROUND 2.5,0", num_round_digits, 2.5, 0, 3},
      {"ROUND -2.5,0", num_round_digits, -2.5, 0, -3},
      {"ROUND 1234.5,-2", num_round_digits, 1234.5, -2, 1200},
      {"ROUND 1.23456,400", num_round_digits, 1.23456, 400, 1.23456},
      {"ROUND 5,-400", num_round_digits, 5, -400, 0},
      {"ROUND 1e300,300", num_round_digits, 1e300, 300, 1e300},
      {"ROUND 1.005,2", num_round_digits, 1.005, 2, 1},
      {"ROUND 1.2345,2.9", num_round_digits, 1.2345, 2.9, 1.23},
      {"ROUND NULL", num_round_digits, N, 2, N},
      {"ROUND inf digits", num_round_digits, 1, INF, N},
  };
  for (const Binary& c : cases) {
    double r = c.fn(c.a, c.b);
    if (std::isnan(c.out)) {
      EXPECT_TRUE(is_null(r)) << c.label << " gave " << r;
    } else {
      EXPECT_DOUBLE_EQ(r, c.out) << c.label;
    }
  }
  double z = num_round_digits(-0.004, 2);
  // This comparison would also pass for -0.0, so the sign bit is checked separately.
  EXPECT_EQ(z, 0.0);
  EXPECT_FALSE(std::signbit(z));
}

TEST(Math, ClampLerpAndInt32) {
  // The two bounds may come in either order, and a NULL bound makes the result NULL.
  EXPECT_EQ(num_clamp(5, 10, 0), 5);
  EXPECT_EQ(num_clamp(-1, 10, 0), 0);
  EXPECT_EQ(num_clamp(11, 0, 10), 10);
  EXPECT_TRUE(is_null(num_clamp(1, N, 2)));
  EXPECT_EQ(num_lerp(0, 10, 0.25), 2.5);
  // The fraction is not limited to 0..1: 0 + (10 - 0) * 2 = 20.
  EXPECT_EQ(num_lerp(0, 10, 2), 20);
  EXPECT_TRUE(is_null(num_lerp(0, N, 2)));
  EXPECT_EQ(num_to_int32_or_zero(N), 0);
  EXPECT_EQ(num_to_int32_or_zero(-3.9), -3);
  // Values outside the int32 range give INT32_MIN whatever their sign; only NULL gives 0. Values
  // in range lose their fraction towards zero.
  EXPECT_EQ(num_to_int32_or_zero(3e9), INT32_MIN);
  EXPECT_EQ(num_to_int32_or_zero(-INF), INT32_MIN);
  EXPECT_EQ(num_to_int32_or_zero(2147483647.0), INT32_MAX);
}

TEST(MathDeath, DivisionAndModuloByZero) {
  EXPECT_EXIT(num_divide(1, 0), ::testing::ExitedWithCode(1), "Division by zero");
  // Negative zero equals zero, so it is fatal as a divisor too.
  EXPECT_EXIT(num_divide(1, -0.0), ::testing::ExitedWithCode(1), "Division by zero");
  EXPECT_EXIT(num_mod(7, 0), ::testing::ExitedWithCode(1), "Modulo by zero");
}

}  // namespace
