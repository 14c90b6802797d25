// Scalar math built-ins. Each follows the same shape: NULL and domain checks first,
// then the platform math function; nothing here logs or keeps state.
#include "runtime/numeric/math.h"

#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/core/values.h"
#include "runtime/numeric/numeric_messages.h"

namespace {

// Does arithmetic on doubles in which NaN stands for NULL. Functions that test null_or_inf turn
// infinities into NULL; those that test only rt_is_null let them through, and num_divide and
// num_lerp then turn a NaN born from infinities back into rt_null_value. The functions stand
// alone, except that num_frac builds on num_fix and the two gamma functions share gamma_pole, so
// calls can come in any order.
constexpr double kDoubleMax = 1.7976931348623157e308;
constexpr double kGammaPoleEpsilon = 1e-12;
constexpr double kRoundDigitLimit = 308;

bool is_finite(double x) { return std::isfinite(x); }
bool null_or_inf(double x) { return !std::isfinite(x); }

// Rounds to the nearest integer with halves away from zero.
double round_half_away(double x) { return std::round(x); }

}  // namespace

double num_fix(double x) {
  if (rt_is_null(x)) return rt_null_value();
  // -0 is ">= 0" so floor keeps it; negative values go toward zero with ceil.
  return x >= 0 ? std::floor(x) : std::ceil(x);
}

// Infinities must be refused first, because inf - inf would be NaN. The result keeps the sign of
// x: -2.75 gives -2.75 - (-2) = -0.75.
double num_frac(double x) {
  if (null_or_inf(x)) return rt_null_value();
  return x - num_fix(x);
}

double num_sgn(double x) {
  if (rt_is_null(x)) return rt_null_value();
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

// A divisor of -0 also equals 0 and is fatal. Two infinities divide to NaN, which leaves as NULL,
// while a finite overflow stays infinite.
double num_divide(double a, double b) {
  if (rt_is_null(a) || rt_is_null(b)) return rt_null_value();
  if (b == 0) rt_raise_error(kMathMsgDivisionByZero);
  double r = a / b;
  return rt_is_null(r) ? rt_null_value() : r;
}

// The result takes the sign of the dividend: -7 MOD 3 is -1. An infinite dividend has no
// remainder, and an infinite divisor leaves a unchanged.
double num_mod(double a, double b) {
  if (rt_is_null(a) || rt_is_null(b)) return rt_null_value();
  if (b == 0) rt_raise_error(kMathMsgModuloByZero);
  if (std::isinf(a)) return rt_null_value();
  if (std::isinf(b)) return a;
  return std::fmod(a, b);
}

double num_fdim(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b)) return rt_null_value();
  return a > b ? a - b : 0.0;
}

double num_max(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b)) return rt_null_value();
  return b > a ? b : a;
}

double num_min(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b)) return rt_null_value();
  return b < a ? b : a;
}

double num_clamp(double x, double lo, double hi) {
  if (null_or_inf(x) || null_or_inf(lo) || null_or_inf(hi)) return rt_null_value();
  if (lo > hi) {
    double t = lo;
    lo = hi;
    hi = t;
  }
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}

double num_round_digits(double x, double n) {
  if (null_or_inf(x) || null_or_inf(n)) return rt_null_value();
  n = std::trunc(n);
  if (n > kRoundDigitLimit) return x;
  if (n < -kRoundDigitLimit) return 0.0;
  // |n| <= 308 here, so the conversion is exact and defined.
  int64_t k = static_cast<int64_t>(n);
  double r = 0;
  if (k >= 0) {
    double h = std::pow(10.0, static_cast<double>(k));
    // Comparing x with kDoubleMax / h finds an overflow of x * h before it happens; such an x is
    // returned unrounded.
    if (h == 0 || !is_finite(h) || x > kDoubleMax / h || x < -kDoubleMax / h) return x;
    r = round_half_away(x * h) / h;
  } else {
    // Negative digits divide by 10^-k instead of multiplying by a fraction such as 0.01, which a
    // double cannot hold exactly.
    double h = std::pow(10.0, static_cast<double>(-k));
    if (h == 0 || !is_finite(h)) return 0.0;
    r = round_half_away(x / h) * h;
  }
  if (r == 0) return 0.0;  // never a negative zero
  return r;
}

double num_copysign(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b)) return rt_null_value();
  return std::copysign(a, b);
}

double num_fmod(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b) || b == 0) return rt_null_value();
  return std::fmod(a, b);
}

double num_lerp(double a, double b, double t) {
  if (rt_is_null(a) || rt_is_null(b) || rt_is_null(t)) return rt_null_value();
  double r = (b - a) * t + a;
  return rt_is_null(r) ? rt_null_value() : r;
}

double num_sqr(double x) {
  if (rt_is_null(x) || x < 0) return rt_null_value();
  return std::sqrt(x);
}

double num_fact(double x) {
  if (rt_is_null(x) || x < 0 || std::isinf(x) || std::floor(x) != x) return rt_null_value();
  double r = 1;
  // The break on infinity bounds the loop: a huge x such as 1e300 stops once i reaches 171 instead
  // of counting on.
  for (uint64_t i = 2; x >= static_cast<double>(i); ++i) {
    r *= static_cast<double>(i);
    if (std::isinf(r)) break;
  }
  return r;
}

namespace {

// The test applies from zero downward, so -1e-13 counts as a pole while +1e-13 does not.
bool gamma_pole(double x) {
  return x <= 0 && std::fabs(x - std::trunc(x)) < kGammaPoleEpsilon;
}

}  // namespace

double num_gamma(double x) {
  if (null_or_inf(x) || gamma_pole(x)) return rt_null_value();
  double r = std::tgamma(x);
  return rt_is_null(r) ? rt_null_value() : r;
}

double num_lgamma(double x) {
  if (null_or_inf(x) || gamma_pole(x)) return rt_null_value();
  double r = std::lgamma(x);
  return rt_is_null(r) ? rt_null_value() : r;
}

double num_hypot(double a, double b) {
  if (null_or_inf(a) || null_or_inf(b)) return rt_null_value();
  return std::hypot(a, b);
}

double num_expm1(double x) {
  if (rt_is_null(x)) return rt_null_value();
  return std::expm1(x);
}

// Here x = -1 is refused because the logarithm of zero has no finite value.
double num_log1p(double x) {
  if (null_or_inf(x) || x <= -1) return rt_null_value();
  return std::log1p(x);
}

double num_log(double x) {
  if (rt_is_null(x) || x <= 0) return rt_null_value();
  return std::log(x);
}

double num_log10(double x) {
  if (rt_is_null(x) || x <= 0) return rt_null_value();
  return std::log10(x);
}

double num_log2(double x) {
  if (rt_is_null(x) || x <= 0) return rt_null_value();
  return std::log2(x);
}

double num_erf(double x) {
  if (null_or_inf(x)) return rt_null_value();
  return std::erf(x);
}

double num_erfc(double x) {
  if (null_or_inf(x)) return rt_null_value();
  return std::erfc(x);
}

double num_acosh(double x) {
  if (null_or_inf(x) || x < 1) return rt_null_value();
  return std::acosh(x);
}

double num_atanh(double x) {
  if (null_or_inf(x) || x <= -1 || x >= 1) return rt_null_value();
  return std::atanh(x);
}

int32_t num_to_int32_or_zero(double x) {
  if (rt_is_null(x)) return 0;
  int32_t v = 0;
  // A failed conversion yields INT32_MIN, so callers get a defined number instead of an undefined
  // cast.
  if (!rt_double_to_i32(x, &v)) return INT32_MIN;
  return v;
}
