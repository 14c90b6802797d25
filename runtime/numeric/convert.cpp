// Checked double-to-integer conversions shared by the numeric and drawing code.
#include "runtime/numeric/convert.h"

#include "runtime/core/values.h"

#include <cmath>
#include <limits>

namespace {
// Turns doubles into integers by testing the range before each cast, since C++ leaves an
// out-of-range cast undefined. Depending on the function, a value that does not fit is reported,
// saturated or replaced by zero. The limits are powers of two because a double holds those
// exactly, unlike the largest int64.
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;
}  // namespace

bool num_try_trunc_int32(double x, int32_t* out) { return rt_double_to_i32(x, out) != 0; }

bool num_try_trunc_int64(double x, int64_t* out) {
  // NaN fails both comparisons; 2^63 itself is already outside int64.
  if (!(x >= -kTwo63 && x < kTwo63)) return false;
  *out = static_cast<int64_t>(std::trunc(x));
  return true;
}

int32_t num_trunc_int32_sat(double x, int32_t fallback) {
  if (std::isnan(x)) return fallback;
  double t = std::trunc(x);
  if (t <= -kTwo31) return std::numeric_limits<int32_t>::min();
  if (t >= kTwo31 - 1.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

int32_t num_round_int32(double x) {
  // Must precede the saturating call, which would turn infinity into an int32 limit.
  if (!std::isfinite(x)) return 0;
  return num_trunc_int32_sat(std::round(x));
}

uint64_t num_floor_u64_or_zero(double x) {
  if (!(x >= 0.0)) return 0;
  double f = std::floor(x);
  if (f >= kTwo64) return 0;
  return static_cast<uint64_t>(f);
}

int64_t num_add_int64_sat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    // Addition overflows only when both signs agree, so the sign of b tells the direction.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

int32_t num_clamp_int32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}
