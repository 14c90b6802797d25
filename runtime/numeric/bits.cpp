// Bit operators over 64-bit patterns of numbers. The conversion of a number to a pattern
// is the core's rt_to_bit_operand; the result is read back signed or unsigned.
#include "runtime/numeric/bits.h"

#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/core/values.h"
#include "runtime/numeric/array_messages.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/numeric_messages.h"

namespace {

// 2^63, the first value beyond int64; a double at or above it cannot be cast to int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

// Reads the pattern as 0 to 2^64 - 1. A double holds 53 significant bits, so large patterns are
// rounded: all 64 bits set comes back as 2^64.
double as_unsigned(uint64_t u) { return static_cast<double>(u); }
// Reads the same pattern as two's complement, so all 64 bits set comes back as -1.
double as_signed(uint64_t u) { return static_cast<double>(static_cast<int64_t>(u)); }
uint64_t pattern(double x, bool unsigned_range) {
  return static_cast<uint64_t>(rt_to_bit_operand(x, unsigned_range ? 1 : 0));
}

uint64_t rotate_left(uint64_t v, unsigned k) {
  k &= 63;
  // Without this exit the right shift would be by 64, which is undefined for a 64-bit value.
  if (k == 0) return v;
  return (v << k) | (v >> (64 - k));
}

// Bit index of the BITSET family: NULL (false) for infinities, y <= -1 or y >= 64.
bool bit_index(double y, int* k) {
  // Fractions truncate toward zero, so -0.5 selects bit 0 and 63.9 selects bit 63. The bounds keep
  // the callers' shifts within 0..63.
  if (!std::isfinite(y) || y <= -1 || y >= 64) return false;
  *k = static_cast<int>(std::trunc(y));
  return true;
}

}  // namespace

// NULL in either operand wins before any conversion or error. Only the two unsigned shift codes
// convert the left operand with the unsigned range.
double num_bit_operator_checked(double a, double b, int32_t code) {
  if (rt_is_null(a) || rt_is_null(b)) return rt_null_value();
  uint64_t x = pattern(a, code == kBitShiftLeftUnsigned || code == kBitShiftRightLogical);
  // Relies on the four shift codes being consecutive with no other operator among them; any
  // further code in this range would run as the arithmetic right shift.
  if (code >= kBitShiftLeftUnsigned && code <= kBitShiftRightArithmetic) {
    // The count must be a whole number in 0..63. A fraction is an error here, whereas
    // vec_bit_shift truncates it.
    if (!std::isfinite(b) || b < 0 || b > 63 || std::trunc(b) != b) {
      rt_raise_error(kMathMsgShiftCount);
    }
    unsigned n = static_cast<unsigned>(b);
    switch (code) {
      case kBitShiftLeftUnsigned:
        return as_unsigned(x << n);
      case kBitShiftRightLogical:
        return as_unsigned(x >> n);
      case kBitShiftLeftSigned:
        return as_signed(x << n);
      default: {
        uint64_t r = x >> n;
        // The shift on an unsigned value brings in zeros, so the top n bits are filled by hand
        // when the sign bit was set. Pattern FFFFFFFFFFFFFFF8 (-8) shifted by 1 becomes
        // 7FFFFFFFFFFFFFFC, and with the top bit filled it reads as -4.
        if (n != 0 && (x >> 63)) r |= ~(~uint64_t{0} >> n);
        return as_signed(r);
      }
    }
  }
  uint64_t y = pattern(b, false);
  switch (code) {
    case kBitAnd:
      return as_signed(x & y);
    case kBitXor:
      return as_signed(x ^ y);
    case kBitOr:
      return as_signed(x | y);
    default:
      return rt_null_value();  // not an operator code the translator emits
  }
}

double num_bit_of_checked(double x, double n) {
  if (rt_is_null(x) || rt_is_null(n)) return rt_null_value();
  int32_t k = 0;
  // A position outside 0..63 gives NULL, not 0, and so never reaches the shift.
  if (!num_try_trunc_int32(n, &k) || k < 0 || k > 63) return rt_null_value();
  return static_cast<double>((pattern(x, false) >> k) & 1u);
}

// Mirrors the lowest bits of value within a field of the given width; higher bits are dropped.
double num_bitreverse(double value, double bits) {
  if (rt_is_null(value))
    rt_raise_error(kBitMsgReverseValueNull);
  if (rt_is_null(bits))
    rt_raise_error(kBitMsgReverseCountNull);
  if (std::isinf(value))
    rt_raise_error(kBitMsgReverseValueFinite);
  if (std::isinf(bits))
    rt_raise_error(kBitMsgReverseCountFinite);
  if (value < 0)
    rt_raise_error(kBitMsgReverseValueNegative);
  // The width is floored before the range test: 4.9 means 4, and 0.5 becomes 0 and fails.
  double fb = std::floor(bits);
  if (fb < 1 || fb > 32)
    rt_raise_error(kBitMsgReverseCountRange);
  int count = static_cast<int>(fb);
  uint64_t v = num_floor_u64_or_zero(value);
  uint64_t r = 0;
  for (int i = 0; i < count; ++i) {
    // Bit i moves to count - 1 - i: value 3 with width 4 sets bits 3 and 2, giving 12.
    if ((v >> i) & 1u) r |= uint64_t{1} << (count - 1 - i);
  }
  return static_cast<double>(r);
}

double num_bitcount(double value) {
  if (rt_is_null(value))
    rt_raise_error(kBitMsgCountValueNull);
  if (std::isinf(value))
    rt_raise_error(kBitMsgCountValueFinite);
  if (value < 0)
    rt_raise_error(kBitMsgCountValueNegative);
  // Only the low 32 bits are counted, so 4294967296 (2^32) gives 0.
  uint64_t v = num_floor_u64_or_zero(value) & 0xFFFFFFFFu;
  return static_cast<double>(__builtin_popcountll(v));
}

double vec_bit_shift(double x, double y, bool left) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  uint64_t v = pattern(x, false);
  if (std::isinf(y)) rt_raise_error(kArrayMsgShiftFinite);
  // Any negative count gives NULL, even -0.5, unlike the bit index rule. Counts of 64 and more
  // answer 0 directly, because a shift that wide is undefined.
  if (y < 0) return rt_null_value();
  if (y >= 64) return 0.0;
  unsigned n = static_cast<unsigned>(std::trunc(y));
  return as_unsigned(left ? v << n : v >> n);
}

double vec_bit_logic(double x, double y, int32_t op) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  uint64_t a = pattern(x, false);
  uint64_t b = pattern(y, false);
  // Codes 0 and 1 are AND and OR; any other code runs as XOR.
  switch (op) {
    case 0:
      return as_signed(a & b);
    case 1:
      return as_signed(a | b);
    default:
      return as_signed(a ^ b);
  }
}

double vec_bit_not(double x) {
  if (rt_is_null(x)) return rt_null_value();
  return as_signed(~pattern(x, false));
}

// Positive counts rotate left, negative ones right, and whole turns of 64 drop out. The result is
// read unsigned, even for a count of 0.
double vec_bit_rotate(double x, double y) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  if (!std::isfinite(y) || y < -kTwo63 || y >= kTwo63)
    rt_raise_error(kArrayMsgRotateRange);
  int64_t k = static_cast<int64_t>(std::trunc(y));
  // The range test lets -2^63 through, and its negation below would overflow int64.
  if (k == INT64_MIN) return rt_null_value();
  uint64_t v = pattern(x, false);
  if (k == 0) return as_unsigned(v);
  if (k > 0) return as_unsigned(rotate_left(v, static_cast<unsigned>(k % 64)));
  unsigned r = static_cast<unsigned>((-k) % 64);
  // A right rotation by r is a left rotation by 64 - r: y = -1 rotates left by 63. The mask turns
  // 64 into 0 when r is 0.
  return as_unsigned(rotate_left(v, (64 - r) & 63));
}

double vec_bit_rotate_dir(double x, double y, bool left) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  // Infinite and negative counts give NULL here, before vec_bit_rotate could raise its range error
  // for an infinity. The direction comes from left alone.
  if (std::isinf(y) || y < 0) return rt_null_value();
  if (y >= kTwo63) rt_raise_error(kArrayMsgRotateRange);
  return vec_bit_rotate(x, left ? y : -y);
}

double vec_bit_set(double x, double y) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  int k = 0;
  if (!bit_index(y, &k)) return rt_null_value();
  // Unsigned reading keeps bit 63 positive: setting it in 0 gives 9223372036854775808. Clear and
  // toggle read their results the same way.
  return as_unsigned(pattern(x, false) | (uint64_t{1} << k));
}

double vec_bit_clear(double x, double y) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  int k = 0;
  if (!bit_index(y, &k)) return rt_null_value();
  return as_unsigned(pattern(x, false) & ~(uint64_t{1} << k));
}

double vec_bit_toggle(double x, double y) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  int k = 0;
  if (!bit_index(y, &k)) return rt_null_value();
  return as_unsigned(pattern(x, false) ^ (uint64_t{1} << k));
}

double vec_bit_test(double x, double y) {
  if (rt_is_null(x) || rt_is_null(y)) return rt_null_value();
  int k = 0;
  if (!bit_index(y, &k)) return rt_null_value();
  // Yields 0 or 1; an index outside the accepted range has already given NULL.
  return static_cast<double>((pattern(x, false) >> k) & 1u);
}
