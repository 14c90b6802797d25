// Checked conversions of user numbers to integers. Every place that turns a BASIC number
// (a coordinate, a blend operand, a count) into a C integer goes through these, so NaN,
// infinities and out-of-range values never reach an undefined C conversion.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// x truncated toward zero into *out when x is finite and inside the int32 range; false
// (out untouched) otherwise.
bool num_try_trunc_int32(double x, int32_t* out);
// x truncated toward zero into *out when x is finite and in [-2^63, 2^63); false (out
// untouched) otherwise.
bool num_try_trunc_int64(double x, int64_t* out);
// x truncated toward zero, saturated to the int32 range; NaN gives fallback.
int32_t num_trunc_int32_sat(double x, int32_t fallback = 0);
// x truncated toward zero, saturated to the int64 range; NaN gives fallback. Inline: the
// shapes' span loops call it for every row.
inline int64_t num_trunc_int64_sat(double x, int64_t fallback = 0) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (std::isnan(x)) return fallback;
  // Doubles of magnitude 2^52 and more are whole, so x reaches +-2^63 exactly when its
  // truncation does, and the conversion itself truncates.
  if (x <= -kTwo63) return std::numeric_limits<int64_t>::min();
  if (x >= kTwo63) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(x);
}
// x rounded half away from zero, saturated to the int32 range; NaN and infinities give 0
// (a non-finite user coordinate lands on 0, as the drawing transform promises).
int32_t num_round_int32(double x);
// floor(x) as an unsigned 64-bit value for x >= 0; values at or above 2^64 (infinity
// included) give 0, NaN and negatives give 0.
uint64_t num_floor_u64_or_zero(double x);
// a + b in 64 bits, saturated; coordinate sums that could leave int32 are done in this.
int64_t num_add_int64_sat(int64_t a, int64_t b);
// int64 clamped into the int32 range.
int32_t num_clamp_int32(int64_t v);
