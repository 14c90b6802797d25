// DECIMAL() arithmetic (see decimal.h): schoolbook operations on ASCII digit strings, long
// division with at most nine trial products per quotient digit, a digit-by-digit square
// root, and rounding by the dropped digits. Results go to one shared ring of heap buffers;
// "NULL" is a statement temporary.
#include "runtime/numeric/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/values.h"
#include "runtime/numeric/text_results.h"

namespace {

using Digits = rt::string;

// Exponent digits are added only while the exponent is below this.
constexpr int64_t kExponentCap = 1000000;
// Most digits of the integer whose root SQRT takes: a root of at most kDecimalMaxDigits
// digits before rounding, plus one guard digit, squared.
constexpr size_t kSqrtMaxRadicandDigits = 2 * (static_cast<size_t>(kDecimalMaxDigits) + 1);

// kRound takes halves away from zero, kTrunc goes toward zero, kFloor toward minus infinity and
// kCeil toward plus infinity. Since digits hold a magnitude, the last two need the sign to know
// whether to step up.
enum class Mode { kRound, kTrunc, kFloor, kCeil };

// A null text means ROUND, and case does not matter. For an unknown word the output is left unset,
// so callers must test the result first.
bool parse_mode(const char* text, Mode* mode) {
  if (text == nullptr || strcasecmp(text, "ROUND") == 0) *mode = Mode::kRound;
  else if (strcasecmp(text, "TRUNC") == 0) *mode = Mode::kTrunc;
  else if (strcasecmp(text, "FLOOR") == 0) *mode = Mode::kFloor;
  else if (strcasecmp(text, "CEIL") == 0) *mode = Mode::kCeil;
  else return false;
  return true;
}

// Leaves at least one digit: "007" becomes "7", while "000" and the empty string become "0".
// decimal_compare_digits depends on this form, because it takes a longer string for a larger
// number.
void decimal_strip_leading_zeros(Digits& d) {
  size_t i = 0;
  while (i + 1 < d.size() && d[i] == '0') ++i;
  if (i > 0) d.erase(0, i);
  if (d.empty()) d.assign(1, '0');
}

// False for an empty string too, so "nothing dropped" and "only zeros dropped" count alike.
bool decimal_digits_nonzero(const Digits& d) { return d.find_first_not_of('0') != Digits::npos; }

// Zero has sign 0, and the other routines test for zero by the sign alone. This also keeps "-0"
// out of the results.
void decimal_set_zero(DecimalNumber& v) {
  v.sign = 0;
  v.digits.assign(1, '0');
  v.digit_count = 1;
  v.scale = 0;
}

// Brings a value to its shortest form without changing it. Trailing zeros go only while they are
// decimals: digits "1200" with scale 3 become "12" with scale 1, but "1200" with scale 0 stays.
// The digits may end up shorter than the scale, as in 0.05, which is "5" with scale 2.
void decimal_normalize(DecimalNumber& v) {
  decimal_strip_leading_zeros(v.digits);
  size_t drop = 0;
  while (v.scale - static_cast<int32_t>(drop) > 0 && v.digits.size() - drop > 1 &&
         v.digits[v.digits.size() - 1 - drop] == '0')
    ++drop;
  if (drop > 0) {
    v.digits.resize(v.digits.size() - drop);
    v.scale -= static_cast<int32_t>(drop);
  }
  v.digit_count = static_cast<int32_t>(v.digits.size());
  if (v.digits == "0") decimal_set_zero(v);
}

// Appends n zeros; false when the digits would pass the digit limit.
bool decimal_pad_zeros(Digits& d, int64_t n) {
  // Zero or negative n is a success without change, so callers need not test whether padding is
  // needed.
  if (n <= 0) return true;
  if (static_cast<int64_t>(d.size()) + n > kDecimalMaxDigits) return false;
  d.append(static_cast<size_t>(n), '0');
  return true;
}

// Both strings must be free of leading zeros. Then the length decides first, and for equal lengths
// byte order is numeric order.
int decimal_compare_digits(const Digits& a, const Digits& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = std::memcmp(a.data(), b.data(), a.size());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The extra leading cell takes the final carry, as in 999 + 1; it is stripped when it stays 0.
Digits decimal_add_digits(const Digits& a, const Digits& b) {
  Digits out(std::max(a.size(), b.size()) + 1, '0');
  int carry = 0;
  size_t ia = a.size(), ib = b.size(), io = out.size();
  while (io > 0) {
    int s = carry;
    if (ia > 0) s += a[--ia] - '0';
    if (ib > 0) s += b[--ib] - '0';
    out[--io] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  decimal_strip_leading_zeros(out);
  return out;
}

// a - b for a >= b.
Digits decimal_sub_digits(const Digits& a, const Digits& b) {
  // With a smaller than b the last borrow would be lost and the digits would be wrong, so callers
  // compare first. Here s lies between -10 and 9, which is why adding 10 once is enough before the
  // remainder.
  Digits out = a;
  int borrow = 0;
  size_t ib = b.size();
  for (size_t i = out.size(); i-- > 0;) {
    int s = (out[i] - '0') - borrow - (ib > 0 ? b[--ib] - '0' : 0);
    borrow = s < 0;
    out[i] = static_cast<char>('0' + (s + 10) % 10);
  }
  decimal_strip_leading_zeros(out);
  return out;
}

// Sums the products by column first and carries once at the end. Digits i and j meet in cell i + j
// + 1, so cell 0 receives nothing but a carry. For 12 x 34 the cells are 0, 3, 10, 8, which carry
// to "0408" and strip to "408". A single product is at most 81, so the 64-bit columns have ample
// room.
Digits decimal_mul_digits(const Digits& a, const Digits& b) {
  rt::vector<uint64_t> cells(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t da = static_cast<uint64_t>(a[i] - '0');
    if (da == 0) continue;
    for (size_t j = 0; j < b.size(); ++j) cells[i + j + 1] += da * static_cast<uint64_t>(b[j] - '0');
  }
  Digits out(cells.size(), '0');
  uint64_t carry = 0;
  for (size_t i = cells.size(); i-- > 0;) {
    uint64_t s = cells[i] + carry;
    out[i] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  decimal_strip_leading_zeros(out);
  return out;
}

// q must be a single digit: then the carry is at most 8 (9 x 9 + 8 = 89) and the leading cell
// holds it as one digit.
Digits decimal_mul_small(const Digits& a, int q) {
  Digits out(a.size() + 1, '0');
  int carry = 0;
  for (size_t i = a.size(); i-- > 0;) {
    int s = (a[i] - '0') * q + carry;
    out[i + 1] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  out[0] = static_cast<char>('0' + carry);
  decimal_strip_leading_zeros(out);
  return out;
}

// Overwrites a lone "0" instead of extending it, so a running remainder or root keeps no leading
// zero and stays fit for decimal_compare_digits.
void decimal_append_digit(Digits& d, char digit) {
  if (d == "0") d[0] = digit;
  else d.push_back(digit);
}

// Long division of digit strings (divisor not zero): quotient and remainder.
void decimal_divide_digits(const Digits& dividend, const Digits& divisor, Digits* quotient, Digits* remainder) {
  Digits multiples[10];
  // The nine multiples are made once, so a quotient digit costs some comparisons and at most one
  // subtraction. multiples[0] stays empty and is not read, since q = 0 skips the subtraction.
  for (int q = 1; q <= 9; ++q) multiples[q] = decimal_mul_small(divisor, q);
  Digits rem = "0";
  Digits quo;
  quo.reserve(dividend.size());
  for (char c : dividend) {
    decimal_append_digit(rem, c);
    int q = 0;
    if (rem != "0") {
      // The remainder was below the divisor before the digit was appended, so it is now below ten
      // times the divisor and 9 is the highest possible digit. For 157 / 12 the steps are 1 (q 0),
      // 15 (q 1, left 3) and 37 (q 3, left 1): quotient "013", stripped to 13, remainder 1.
      for (q = 9; q >= 1; --q)
        if (decimal_compare_digits(multiples[q], rem) <= 0) break;
      if (q > 0) rem = decimal_sub_digits(rem, multiples[q]);
    }
    quo.push_back(static_cast<char>('0' + q));
  }
  if (quo.empty()) quo.assign(1, '0');
  decimal_strip_leading_zeros(quo);
  *quotient = std::move(quo);
  *remainder = std::move(rem);
}

// 2 x remainder >= divisor.
bool decimal_half_reached(const Digits& remainder, const Digits& divisor) {
  // Doubling the remainder avoids halving the divisor, which would not be exact for an odd one.
  return decimal_compare_digits(decimal_add_digits(remainder, remainder), divisor) >= 0;
}

bool decimal_any_nonzero(const Digits& dropped) { return decimal_digits_nonzero(dropped); }

// The result may be one digit longer, as when "999" becomes "1000"; callers set digit_count after
// this step.
void decimal_add_one_ulp(Digits& d) { d = decimal_add_digits(d, "1"); }

// Rounds the kept magnitude by the dropped digits; false for an unknown mode.
void decimal_apply_rounding(Digits& kept, const Digits& dropped, int32_t sign, Mode mode) {
  bool up = false;
  switch (mode) {
    case Mode::kTrunc: break;
    // The first dropped digit alone settles a half: 5 or more goes up in magnitude, so -2.5 rounds
    // to -3. This requires dropped to start right behind the last kept place, with its leading
    // zeros present.
    case Mode::kRound: up = !dropped.empty() && dropped[0] >= '5'; break;
    // Going down means a larger magnitude for a negative value: -1.21 to one decimal keeps "12",
    // drops "1" and becomes -1.3. kCeil mirrors this for positive values.
    case Mode::kFloor: up = sign < 0 && decimal_any_nonzero(dropped); break;
    case Mode::kCeil: up = sign > 0 && decimal_any_nonzero(dropped); break;
  }
  if (up) decimal_add_one_ulp(kept);
}

// Rounds v to k decimals (negative k: to tens, hundreds, ...). mode_text is examined only
// when digits are dropped. False when invalid.
bool decimal_round_to(DecimalNumber& v, int32_t k, const char* mode_text) {
  // Nothing is lost here, so zeros are added to reach exactly k decimals: 1.5 to three decimals
  // turns "15" into "1500" with scale 3. The result is deliberately not normalized, or the zeros
  // would vanish again.
  if (k >= 0 && k >= v.scale) {
    if (!decimal_pad_zeros(v.digits, static_cast<int64_t>(k) - v.scale)) return false;
    v.scale = k;
    v.digit_count = static_cast<int32_t>(v.digits.size());
    return true;
  }
  Mode mode;
  if (!parse_mode(mode_text, &mode)) return false;
  // The number of leading digits that survive. For 12.345 (five digits, scale 3) k = 1 gives 3,
  // keeping "123" and dropping "45"; k = -1 gives 1, keeping "1" and dropping "2345".
  int64_t p = static_cast<int64_t>(v.digits.size()) - v.scale + k;
  Digits kept, dropped;
  if (p > 0) {
    kept = v.digits.substr(0, static_cast<size_t>(p));
    dropped = v.digits.substr(static_cast<size_t>(p));
  } else {
    // The cut lies at or left of the first digit. The missing zeros go in front of the dropped
    // part so that its first digit has the right place value: 0.004 to one decimal drops "04",
    // which ROUND leaves at 0 and CEIL lifts to 0.1.
    kept.assign(1, '0');
    dropped.assign(static_cast<size_t>(-p), '0');
    dropped += v.digits;
  }
  decimal_apply_rounding(kept, dropped, v.sign, mode);
  decimal_strip_leading_zeros(kept);
  // A value rounded away loses its sign, but keeps the k decimals.
  if (kept == "0") {
    decimal_set_zero(v);
    v.scale = k > 0 ? k : 0;
    if (v.scale > 0) v.digits.assign(1, '0');
    return true;
  }
  // Puts zeros back for the integer places that were cut: 1250 with k = -2 keeps "12", rounds up
  // to "13" and becomes "1300".
  if (k < 0 && !decimal_pad_zeros(kept, -static_cast<int64_t>(k))) return false;
  v.digits = std::move(kept);
  v.digit_count = static_cast<int32_t>(v.digits.size());
  v.scale = k > 0 ? k : 0;
  return true;
}

// Appends zeros to the operand with fewer decimals; false past the digit limit.
bool decimal_align_scales(DecimalNumber& a, DecimalNumber& b) {
  if (a.scale < b.scale) {
    if (!decimal_pad_zeros(a.digits, static_cast<int64_t>(b.scale) - a.scale)) return false;
    a.scale = b.scale;
  } else if (b.scale < a.scale) {
    if (!decimal_pad_zeros(b.digits, static_cast<int64_t>(a.scale) - b.scale)) return false;
    b.scale = a.scale;
  }
  a.digit_count = static_cast<int32_t>(a.digits.size());
  b.digit_count = static_cast<int32_t>(b.digits.size());
  return true;
}

// -1, 0 or 1 comparing aligned values.
int compare_aligned(const DecimalNumber& a, const DecimalNumber& b) {
  if (a.sign != b.sign) return a.sign < b.sign ? -1 : 1;
  // Must precede the digit comparison: aligning may have padded a zero to several zeros, which
  // breaks the rule that length shows size.
  if (a.sign == 0) return 0;
  int c = decimal_compare_digits(a.digits, b.digits);
  // Of two negative values the one with the larger magnitude is the smaller.
  return a.sign < 0 ? -c : c;
}

// Shared by the texts decimal_to_text makes, so a result is overwritten once enough later ones
// have been made; whoever needs it longer must copy it.
HeapRing& result_ring() {
  static HeapRing ring;
  return ring;
}

const char* null_text() { return temp_copy_string("NULL"); }

// The decimals argument: a finite number in -4096 .. 4096 (floored); false otherwise.
bool decimal_parse_digits(const char* text, int32_t* out) {
  if (text == nullptr || std::strcmp(text, "NULL") == 0) return false;
  const char* p = text;
  while (ascii_is_space(*p)) ++p;
  if (*p == '\0') return false;
  char* end = nullptr;
  // strtod also reads fractions and exponents, so "1e2" means 100 decimals. Anything but white
  // space behind the number is refused below.
  double x = std::strtod(p, &end);
  if (end == p) return false;
  while (ascii_is_space(*end)) ++end;
  if (*end != '\0' || !std::isfinite(x)) return false;
  // Tested before flooring, so 4096.5 is refused instead of becoming 4096, and the cast below is
  // within range. A value of -0.5 floors to -1.
  if (x < -kDecimalMaxDecimals || x > kDecimalMaxDecimals) return false;
  *out = static_cast<int32_t>(std::floor(x));
  return true;
}

// y is taken by value because its sign is flipped for a subtraction and its digits may be padded;
// x is copied before aligning.
bool add_sub(const DecimalNumber& x, DecimalNumber y, bool subtract, DecimalNumber* out) {
  if (subtract) y.sign = -y.sign;
  // A zero operand returns the other one as it is. Besides saving work, this keeps padded zeros
  // out of the digit comparison below.
  if (x.sign == 0) { *out = y; return true; }
  if (y.sign == 0) { *out = x; return true; }
  DecimalNumber a = x;
  if (!decimal_align_scales(a, y)) return false;
  DecimalNumber r;
  r.scale = a.scale;
  if (a.sign == y.sign) {
    r.digits = decimal_add_digits(a.digits, y.digits);
    r.sign = a.sign;
  } else {
    // With opposite signs the smaller magnitude is taken from the larger, whose sign wins. 1.5 -
    // 2.25 aligns to 150 and 225, leaves 75 at scale 2 and takes the sign of -2.25, giving -0.75.
    int c = decimal_compare_digits(a.digits, y.digits);
    if (c == 0) {
      decimal_set_zero(r);
    } else if (c > 0) {
      r.digits = decimal_sub_digits(a.digits, y.digits);
      r.sign = a.sign;
    } else {
      r.digits = decimal_sub_digits(y.digits, a.digits);
      r.sign = y.sign;
    }
  }
  // Removes decimals that became zero, so 1.5 + 0.5 gives 2 and not 2.0.
  decimal_normalize(r);
  *out = std::move(r);
  return true;
}

// The remainder takes the sign of x, as C's % does: -7 and 3 give -1.
bool decimal_mod(const DecimalNumber& x, const DecimalNumber& y, DecimalNumber* out) {
  // Integers only. Parsed operands are normalized, so "4.00" has scale 0 and is accepted.
  if (x.scale != 0 || y.scale != 0 || y.sign == 0) return false;
  DecimalNumber r;
  if (x.sign == 0) {
    decimal_set_zero(r);
  } else {
    Digits q;
    decimal_divide_digits(x.digits, y.digits, &q, &r.digits);
    r.sign = x.sign;
    // Also clears the sign when the division leaves nothing.
    decimal_normalize(r);
  }
  *out = std::move(r);
  return true;
}

bool divide(const DecimalNumber& x, const DecimalNumber& y, const char* decimals, const char* mode_text,
            DecimalNumber* out) {
  int32_t k = 0;
  Mode mode;
  // decimal_parse_digits must run before k is tested, since it is what sets k. Unlike
  // decimal_round_to, the mode is checked even if the division turns out exact.
  if (y.sign == 0 || !decimal_parse_digits(decimals, &k) || k < 0 || !parse_mode(mode_text, &mode)) return false;
  Digits dividend = x.digits, divisor = y.digits;
  // Scales the operands so that the integer quotient is x / y in units of the k-th decimal. For 1
  // / 3 with k = 2 the shift is 2, and 100 / 3 gives 33, read as 0.33. A negative shift pads the
  // divisor instead of cutting the dividend: 1.234 / 2 with k = 1 becomes 1234 / 200, so the
  // remainder stays exact.
  int64_t shift = static_cast<int64_t>(k) + y.scale - x.scale;
  if (shift >= 0) {
    if (!decimal_pad_zeros(dividend, shift)) return false;
  } else if (!decimal_pad_zeros(divisor, -shift)) {
    return false;
  }
  DecimalNumber r;
  Digits remainder;
  decimal_divide_digits(dividend, divisor, &r.digits, &remainder);
  int32_t exact_sign = x.sign * y.sign;
  bool rem_nonzero = decimal_digits_nonzero(remainder);
  bool up = false;
  // The remainder plays the part of the dropped digits. For 2 / 3 with k = 2, 200 / 3 leaves 2;
  // twice 2 reaches 3, so ROUND lifts 66 to 67.
  switch (mode) {
    case Mode::kRound: up = rem_nonzero && decimal_half_reached(remainder, divisor); break;
    case Mode::kTrunc: break;
    case Mode::kFloor: up = exact_sign < 0 && rem_nonzero; break;
    case Mode::kCeil: up = exact_sign > 0 && rem_nonzero; break;
  }
  if (up) decimal_add_one_ulp(r.digits);
  // The sign is set after rounding, so a negative quotient that rounds to zero does not print a
  // minus.
  r.sign = decimal_digits_nonzero(r.digits) ? exact_sign : 0;
  // No normalizing here: the result keeps exactly k decimals, trailing zeros included.
  r.scale = k;
  r.digit_count = static_cast<int32_t>(r.digits.size());
  *out = std::move(r);
  return true;
}

// The value of the first count digits of d (count at most 17, so a double holds it exactly).
double decimal_leading_value(const Digits& d, size_t count) {
  double v = 0;
  for (size_t i = 0; i < count; ++i) v = v * 10 + (d[i] - '0');
  return v;
}

// Leading digits a root digit estimate reads of each operand.
constexpr size_t kRootEstimateDigits = 15;

// An upper bound of the next root digit x, the largest with (10 x twice + x) x <= rem:
// x <= rem / (10 x twice), estimated from the leading digits with one unit to spare.
int decimal_root_digit_bound(const Digits& rem, const Digits& twice) {
  if (twice == "0") return 9;
  // Compares the length of rem with that of 10 x twice. Two or more extra digits mean a ratio
  // above 9, so the estimate is skipped.
  int64_t gap = static_cast<int64_t>(rem.size()) - static_cast<int64_t>(twice.size() + 1);
  if (gap < 0) return 0;  // rem < 10 x twice
  if (gap > 1) return 9;
  size_t ca = std::min(rem.size(), kRootEstimateDigits), cb = std::min(twice.size(), kRootEstimateDigits);
  // The power of ten lost by reading leading digits only, with one more in the divisor for the
  // factor 10.
  int64_t exponent = static_cast<int64_t>(rem.size() - ca) - static_cast<int64_t>(twice.size() - cb + 1);
  double ratio = decimal_leading_value(rem, ca) / decimal_leading_value(twice, cb) *
                 std::pow(10.0, static_cast<double>(exponent));
  // The added unit covers the double's rounding and the digits left unread: the bound may be one
  // too high, which the caller's downward search corrects, but must not be too low. For rem 52 and
  // twice 2 the ratio is 2.6 and the bound 3.
  return ratio >= 8 ? 9 : static_cast<int>(ratio) + 1;
}

// Integer square root of a digit string, two digits of it per root digit: the root's
// digits, and whether a remainder is left. Each root digit is the largest x with
// (20 x root + x) x <= remainder, tried downwards from an estimate that is rarely off.
Digits decimal_isqrt_digits(const Digits& n, bool* remainder_left) {
  Digits root = "0", twice = "0", rem = "0";  // twice is 2 x root
  size_t i = 0;
  // An odd digit count starts with a single digit, so that the later pairs end on the units place.
  size_t group = n.size() % 2 == 0 ? 2 : 1;
  while (i < n.size()) {
    for (size_t g = 0; g < group; ++g) decimal_append_digit(rem, n[i + g]);
    i += group;
    group = 2;
    int x = decimal_root_digit_bound(rem, twice);
    // Appending x to twice forms 20 x root + x. For 1522756, after the root digit 1, rem is 52 and
    // twice is 2: 23 x 3 = 69 is too much, 22 x 2 = 44 fits, so the next digit is 2 and 8 is left.
    // If no x fits, the loop ends with 0 and rem stays as it is.
    for (; x > 0; --x) {
      Digits trial = twice;
      decimal_append_digit(trial, static_cast<char>('0' + x));
      Digits product = decimal_mul_small(trial, x);
      if (decimal_compare_digits(product, rem) <= 0) {
        rem = decimal_sub_digits(rem, product);
        break;
      }
    }
    decimal_append_digit(root, static_cast<char>('0' + x));
    twice = decimal_add_digits(root, root);
  }
  *remainder_left = decimal_digits_nonzero(rem);
  return root;
}

// The root of v to k decimals, rounded in the mode by its dropped digits. The root is
// exact: floor(root x 10^(k+1)) is the integer root of v's digits scaled by
// 10^(2(k+1) - scale), and a digit 1 is appended when anything was left over, so that the
// rounding modes see an inexact tail. A root of more than kDecimalMaxDigits digits is
// refused before any work, as the digit limit refuses other results.
bool decimal_sqrt(const DecimalNumber& v, const char* decimals, const char* mode_text, DecimalNumber* out,
                  int32_t* k_out) {
  int32_t k = 0;
  if (v.sign < 0 || !decimal_parse_digits(decimals, &k) || k < 0) return false;
  DecimalNumber r;
  decimal_set_zero(r);
  // The zero keeps scale k so that it is written with k decimals. The mode text is not looked at
  // on this path.
  if (v.sign == 0) {
    r.scale = k;
    *out = std::move(r);
    *k_out = k;
    return true;
  }
  int64_t integer_digits = static_cast<int64_t>(v.digits.size()) - v.scale;
  // Two integer digits of v give one of the root, rounded up: five digits give three.
  int64_t root_integer_digits = integer_digits > 0 ? (integer_digits + 1) / 2 : 0;
  if (root_integer_digits + k > kDecimalMaxDigits) return false;
  // The extra decimal in k + 1 is the guard digit. For the root of 2 with k = 2 the shift is 6:
  // the integer root of 2000000 is 1414 with a remainder, so the digits become "14141" at scale 4,
  // and rounding keeps "141", that is 1.41.
  int64_t shift = 2 * (static_cast<int64_t>(k) + 1) - v.scale;
  Digits n;
  bool inexact = false;
  if (shift >= 0) {
    n = v.digits;
    n.append(static_cast<size_t>(shift), '0');
  } else if (-shift < static_cast<int64_t>(v.digits.size())) {
    // Digits below the needed precision cannot change the integer root; it matters only whether
    // one of them is nonzero, which inexact records.
    size_t keep = v.digits.size() - static_cast<size_t>(-shift);
    n = v.digits.substr(0, keep);
    inexact = decimal_digits_nonzero(v.digits.substr(keep));
  } else {
    // All digits lie below the precision. v is not zero here, so something is certainly left over
    // and CEIL must still be able to step up.
    n.assign(1, '0');
    inexact = true;
  }
  if (n.size() > kSqrtMaxRadicandDigits) return false;
  bool remainder_left = false;
  r.digits = decimal_isqrt_digits(n, &remainder_left);
  r.scale = k + 1;
  if (inexact || remainder_left) {
    r.digits.push_back('1');
    r.scale = k + 2;
  }
  r.sign = 1;
  // Strips the leading zero of a root such as "01", since decimal_round_to derives its cut from
  // the digit count.
  decimal_normalize(r);
  if (!decimal_round_to(r, k, mode_text)) return false;
  // Rounding up can add a digit (9.99 to 10.0), so the limit is tested again on the finished root.
  if (r.digits.size() > static_cast<size_t>(kDecimalMaxDigits)) return false;
  *out = std::move(r);
  *k_out = k;
  return true;
}

bool is_word(const char* op, const char* word) { return strcasecmp(op, word) == 0; }

}  // namespace

// Reads an optional sign, digits with a point and an exponent, with white space allowed around the
// number. The output is written on success alone; a failed parse leaves it unchanged.
bool decimal_parse(const char* text, DecimalNumber* out) {
  if (text == nullptr) return false;
  const char* p = text;
  while (ascii_is_space(*p)) ++p;
  int32_t sign = 1;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
  Digits digits;
  int64_t after_point = 0;
  bool seen_point = false;
  int64_t count = 0;
  for (; *p && *p != 'e' && *p != 'E' && !ascii_is_space(*p); ++p) {
    if (*p == '.') { seen_point = true; continue; }
    if (*p < '0' || *p > '9') return false;
    // Counts each digit given, leading and trailing zeros included, before normalizing can shorten
    // the number.
    if (++count > kDecimalMaxDigits) return false;
    digits.push_back(*p);
    if (seen_point) ++after_point;
  }
  // Rejects the empty text, a lone sign and a lone point.
  if (count == 0) return false;
  int64_t exponent = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    int64_t esign = 1;
    if (*p == '+' || *p == '-') esign = *p++ == '-' ? -1 : 1;
    if (*p < '0' || *p > '9') return false;
    // Further digits are read but no longer added, so a very long exponent cannot overflow and
    // still counts as well formed. The value stays below ten million.
    for (; *p >= '0' && *p <= '9'; ++p)
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
    exponent *= esign;
  }
  while (ascii_is_space(*p)) ++p;
  if (*p != '\0') return false;
  // Merges point and exponent into one scale: "1.25e1" has 2 - 1 = 1 decimal (12.5). A negative
  // scale turns into zeros: "1.2e3" gives -2, so "12" is padded to "1200" with scale 0.
  int64_t s = after_point - exponent;
  DecimalNumber v;
  v.sign = sign;
  if (s < 0) {
    if (!decimal_pad_zeros(digits, -s)) return false;
    s = 0;
  }
  if (s > INT32_MAX) return false;
  v.scale = static_cast<int32_t>(s);
  v.digits = std::move(digits);
  // Gives the canonical form the other routines expect, and turns "-0.00" into plain zero.
  decimal_normalize(v);
  *out = std::move(v);
  return true;
}

const char* decimal_to_text(const DecimalNumber& v, int32_t k) {
  // k only places the point and does not round, so a k of 0 or more must equal v's scale; negative
  // k means that scale.
  if (k < 0) k = v.scale;
  uint64_t count = v.digits.size();
  // The four extra bytes are a sign, the "0." in front and the terminating zero. The zeros between
  // point and digits are covered by adding k when it exceeds the digit count.
  uint64_t size = count + 4 + (static_cast<uint64_t>(k) > count ? static_cast<uint64_t>(k) : 0);
  char* out = result_ring().take(size);
  char* p = out;
  if (v.sign < 0) *p++ = '-';
  if (k == 0) {
    std::memcpy(p, v.digits.data(), count);
    p += count;
  } else if (static_cast<uint64_t>(k) < count) {
    // Digits "1234" with k = 2 are split into "12.34".
    std::memcpy(p, v.digits.data(), count - k);
    p += count - k;
    *p++ = '.';
    std::memcpy(p, v.digits.data() + (count - k), static_cast<size_t>(k));
    p += k;
  } else {
    *p++ = '0';
    *p++ = '.';
    // Fills up to the first stored digit: "5" with k = 3 gets two zeros and becomes 0.005.
    std::memset(p, '0', static_cast<size_t>(k) - count);
    p += static_cast<size_t>(k) - count;
    std::memcpy(p, v.digits.data(), count);
    p += count;
  }
  *p = '\0';
  return out;
}

// Each operation demands its own argument count n; a wrong count, an operand that does not parse,
// a refused result and an unknown word all give "NULL". The symbols are compared exactly, the
// words without regard to case.
const char* decimal_op(const char* op, int32_t n, const char* x, const char* y, const char* third,
                       const char* fourth) {
  if (op == nullptr) return null_text();
  DecimalNumber a, b, r;
  auto parse1 = [&] { return n == 1 && decimal_parse(x, &a); };
  auto parse2 = [&] { return n == 2 && decimal_parse(x, &a) && decimal_parse(y, &b); };
  if (std::strcmp(op, "+") == 0 || std::strcmp(op, "-") == 0) {
    if (!parse2() || !add_sub(a, b, op[0] == '-', &r)) return null_text();
    return decimal_to_text(r, -1);
  }
  if (std::strcmp(op, "*") == 0) {
    if (!parse2()) return null_text();
    // The digits multiply as integers and the decimals add up: 1.5 x 0.2 is 15 x 2 = 30 at scale
    // 2, normalized to 0.3.
    r.digits = decimal_mul_digits(a.digits, b.digits);
    r.sign = a.sign * b.sign;
    r.scale = a.scale + b.scale;
    decimal_normalize(r);
    return decimal_to_text(r, -1);
  }
  if (std::strcmp(op, "/") == 0) {
    if (n != 4 || !decimal_parse(x, &a) || !decimal_parse(y, &b) || !divide(a, b, third, fourth, &r))
      return null_text();
    // Written with the requested decimals, so 1 / 2 to three decimals reads 0.500, while + - *
    // drop trailing zeros.
    return decimal_to_text(r, r.scale);
  }
  if (is_word(op, "MIN") || is_word(op, "MAX")) {
    if (!parse2()) return null_text();
    // Alignment pads the copies, so the winner is returned from the untouched originals without
    // added zeros.
    DecimalNumber ca = a, cb = b;
    if (!decimal_align_scales(ca, cb)) return null_text();
    int c = compare_aligned(ca, cb);
    // Equal values take the first operand.
    bool take_second = is_word(op, "MIN") ? c > 0 : c < 0;
    r = take_second ? b : a;
    decimal_normalize(r);
    return decimal_to_text(r, -1);
  }
  if (is_word(op, "MOD")) {
    if (!parse2() || !decimal_mod(a, b, &r)) return null_text();
    return decimal_to_text(r, -1);
  }
  if (is_word(op, "ABS")) {
    if (!parse1()) return null_text();
    a.sign = a.sign != 0 ? 1 : 0;
    return decimal_to_text(a, -1);
  }
  if (is_word(op, "SIGN")) {
    if (!parse1()) return null_text();
    return temp_copy_string(a.sign < 0 ? "-1" : a.sign > 0 ? "1" : "0");
  }
  if (is_word(op, "ROUND") || is_word(op, "TRUNC") || is_word(op, "FLOOR") || is_word(op, "CEIL")) {
    int32_t k = 0;
    if (n != 2 || !decimal_parse(x, &a) || !decimal_parse_digits(y, &k)) return null_text();
    // The operation's own name serves as the mode text.
    if (!decimal_round_to(a, k, op)) return null_text();
    // For negative k the value already has its zeros put back and scale 0, so -1 writes it as an
    // integer.
    return decimal_to_text(a, k >= 0 ? k : -1);
  }
  if (is_word(op, "SQRT")) {
    int32_t k = 0;
    if (n != 3 || !decimal_parse(x, &a) || !decimal_sqrt(a, y, third, &r, &k)) return null_text();
    return decimal_to_text(r, k);
  }
  return null_text();
}

namespace {

// A scalar counts as 0, as does an array that is not found, so the callers' maximum is taken over
// real arrays.
int64_t decimal_operand_count(int32_t flag, const char* name) {
  if (!flag) return 0;
  const ArrayDesc* a = array_find(name);
  return a ? pix_usable_element_count(a) : 0;
}

// A scalar is repeated for each i. Past the end of a shorter array the operand is "NULL", which
// decimal_parse refuses, so that result is "NULL" as well.
const char* decimal_operand_at(int32_t flag, const char* name, const char* scalar, int64_t i) {
  if (!flag) return scalar;
  const ArrayDesc* a = array_find(name);
  if (a == nullptr || i < 0 || i >= pix_usable_element_count(a)) return "NULL";
  // i counts from 0, while slots start at the option base.
  int64_t slot = array_option_base() + i;
  if (!array_slot_valid(a, slot)) return "NULL";
  // A text element is a decimal text as any operand is (array results leave texts).
  if (array_slot_is_text(a, slot)) return array_slot_text(a, slot);
  // Numbers pass through their printed form, so the arithmetic works on the decimal text rather
  // than on the binary value.
  double v = array_slot_number(a, slot);
  return rt_is_null(v) ? "NULL" : format_number_temp(v);
}

// Runs the operation element-wise, handing each result (i, text) to sink. Returns count.
template <class Sink>
int64_t for_each_result(const char* op, int32_t n, int32_t xa, const char* xn, const char* x, int32_t ya,
                        const char* yn, const char* y, const char* third, const char* fourth, Sink&& sink) {
  int64_t cx = decimal_operand_count(xa, xn), cy = decimal_operand_count(ya, yn);
  int64_t count = cx > cy ? cx : cy;
  // Copied once before the loop: x or y may itself be an earlier result in the ring, and the
  // results made here would overwrite it.
  const char* xs = temp_copy_string(x ? x : "NULL");
  const char* ys = temp_copy_string(y ? y : "NULL");
  for (int64_t i = 0; i < count; ++i)
    sink(i, decimal_op(op, n, decimal_operand_at(xa, xn, xs, i), decimal_operand_at(ya, yn, ys, i), third, fourth));
  return count;
}

bool is_null_result(const char* t) { return std::strcmp(t, "NULL") == 0; }

}  // namespace

const char* decimal_text(const char* op, int32_t n, int32_t x_is_array, const char* x_name, const char* x,
                         int32_t y_is_array, const char* y_name, const char* y, const char* third,
                         const char* fourth) {
  if (!x_is_array && !y_is_array) return decimal_op(op, n, x, y, third, fourth);
  // A ring of its own, so joined texts do not use up slots of the ring for single results.
  static HeapRing ring;
  TextBuilder joined{};
  const char* delimiter = opt_print_delimiter();
  for_each_result(op, n, x_is_array, x_name, x, y_is_array, y_name, y, third, fourth,
                  [&](int64_t i, const char* t) {
                    if (i > 0) text_builder_append(&joined, delimiter);
                    // A "NULL" result is shown as the print option says, while the array and hash
                    // forms store a real null.
                    text_builder_append(&joined, is_null_result(t) ? opt_print_null() : t);
                  });
  const char* text = text_builder_result(&joined);
  size_t len = std::strlen(text);
  char* out = ring.take(len + 1);
  std::memcpy(out, text, len + 1);
  return out;
}

void decimal_to_array(const char* target, const char* op, int32_t n, int32_t x_is_array, const char* x_name,
                      const char* x, int32_t y_is_array, const char* y_name, const char* y, const char* third,
                      const char* fourth) {
  int64_t count = decimal_operand_count(x_is_array, x_name);
  int64_t cy = decimal_operand_count(y_is_array, y_name);
  if (cy > count) count = cy;
  // Two scalars count as no elements here, unlike in decimal_text, which computes them as a single
  // operation.
  if ((!x_is_array && !y_is_array) || count == 0) {
    array_result_empty(target);
    return;
  }
  // Every result is made before the target is touched, since the target may be an operand:
  // a null holder stands for "NULL".
  rt::vector<rt::owned_text> results;
  results.reserve(static_cast<size_t>(count));
  for_each_result(op, n, x_is_array, x_name, x, y_is_array, y_name, y, third, fourth,
                  [&](int64_t, const char* t) {
                    // The copy is needed because t may sit in a ring slot that a later element
                    // reuses.
                    results.emplace_back(is_null_result(t) ? nullptr : mem_strdup(t));
                  });
  ArrayDesc* array = array_result_sized(target, static_cast<int32_t>(count));
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < count; ++i) {
    // release() passes ownership of the text to the array slot, so the holder no longer frees it.
    if (results[i]) array_slot_adopt_text(array, base + i, results[i].release());
    else array_slot_set_number(array, base + i, rt_null_value());
  }
}

void decimal_to_hash(const char* target, const char* op, int32_t n, int32_t x_is_array, const char* x_name,
                     const char* x, int32_t y_is_array, const char* y_name, const char* y, const char* third,
                     const char* fourth) {
  // Done before the test below, so two scalars leave the target existing and empty.
  hash_clear(hash_find_or_create(target));
  if (!x_is_array && !y_is_array) return;
  for_each_result(op, n, x_is_array, x_name, x, y_is_array, y_name, y, third, fourth,
                  [&](int64_t i, const char* t) {
                    // Room for the longest 64-bit number, its sign and the terminating zero. Keys
                    // start at "1" whatever the option base is.
                    char key[24];
                    std::snprintf(key, sizeof key, "%lld", static_cast<long long>(i + 1));
                    if (is_null_result(t)) hash_set_number(target, key, rt_null_value());
                    else hash_set_string(target, key, t);
                  });
}
