// Bit operators on numbers: the shift/AND/XOR/OR operator of compiled expressions, the
// bit-of function, BITREVERSE and BITCOUNT, and the per-element bit functions that the
// ARRAY() vector forms apply. All use 64-bit two's-complement patterns.
#pragma once

#include <cstdint>

// Operator codes of num_bit_operator.
enum BitOperatorCode : int32_t {
  kBitShiftLeftUnsigned = 0,
  kBitShiftRightLogical = 1,
  kBitShiftLeftSigned = 2,
  kBitShiftRightArithmetic = 3,
  kBitAnd = 4,
  kBitXor = 5,
  kBitOr = 6,
};

// The two's-complement bit pattern of trunc(x) when x lies inside the signed 64-bit range,
// the operand rule of the bit functions for the usual case; false otherwise (NaN, so NULL,
// included), where the checked way decides.
inline bool num_bit_pattern_in_range(double x, uint64_t* pattern) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(x >= -kTwo63 && x < kTwo63)) return false;
  *pattern = static_cast<uint64_t>(static_cast<int64_t>(x));
  return true;
}
// a (op code) b. NULL operand: NULL. Shift counts (codes 0-3) must be integers 0..63
// (fatal "Shift count must be an integer from 0 to 63"); operands outside the 64-bit
// range are fatal through rt_to_bit_operand. Codes 0, 1 read the result unsigned.
double num_bit_operator_checked(double a, double b, int32_t code);
// num_bit_operator_checked, with AND, OR, XOR and the unsigned left shift answered inline
// for operands inside the signed 64-bit range: compiled programs use them in their
// innermost loops.
inline double num_bit_operator(double a, double b, int32_t code) {
  uint64_t x = 0;
  if (num_bit_pattern_in_range(a, &x)) {
    if (code == kBitShiftLeftUnsigned) {
      if (b >= 0.0 && b <= 63.0) {
        const auto n = static_cast<unsigned>(b);
        if (static_cast<double>(n) == b) return static_cast<double>(x << n);
      }
    } else if (uint64_t y = 0; num_bit_pattern_in_range(b, &y)) {
      switch (code) {
        case kBitAnd:
          return static_cast<double>(static_cast<int64_t>(x & y));
        case kBitOr:
          return static_cast<double>(static_cast<int64_t>(x | y));
        case kBitXor:
          return static_cast<double>(static_cast<int64_t>(x ^ y));
        default:
          break;
      }
    }
  }
  return num_bit_operator_checked(a, b, code);
}
// Bit trunc(n) of x as 1 or 0; NULL for NULL operands or n outside 0..63; x outside the
// 64-bit range is fatal through rt_to_bit_operand. The usual case (x inside the range, n in
// 0..63) is answered inline: compiled programs test bits in their innermost loops.
double num_bit_of_checked(double x, double n);
inline double num_bit_of(double x, double n) {
  uint64_t pattern = 0;
  if (n > -1.0 && n < 64.0 && num_bit_pattern_in_range(x, &pattern)) {
    return static_cast<double>((pattern >> static_cast<int>(n)) & 1u);
  }
  return num_bit_of_checked(x, n);
}
// BITREVERSE: the low `bits` bits of floor(value) reversed (fatal checks on the inputs).
double num_bitreverse(double value, double bits);
// BITCOUNT: one bits in the low 32 bits of floor(value).
double num_bitcount(double value);

// Element bit functions of the ARRAY() forms (x element, y operand); NULL in, NULL out.
double vec_bit_shift(double x, double y, bool left);       // "SHL" / "SHR"
double vec_bit_logic(double x, double y, int32_t op);       // "AND"(0) "OR"(1) "XOR"(2)
double vec_bit_not(double x);                                // "NOT"
double vec_bit_rotate(double x, double y);                   // "ROTATE"
double vec_bit_rotate_dir(double x, double y, bool left);   // "ROL" / "ROR"
double vec_bit_set(double x, double y);                      // "BITSET"
double vec_bit_clear(double x, double y);                    // "BITCLR"
double vec_bit_toggle(double x, double y);                   // "BITTOGGLE"
double vec_bit_test(double x, double y);                     // "BITTEST"
