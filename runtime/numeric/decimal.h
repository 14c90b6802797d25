// DECIMAL(): exact decimal arithmetic on numbers written as texts (+ - * / MIN MAX MOD,
// ROUND TRUNC FLOOR CEIL, SQRT, ABS, SIGN) over ASCII digit strings, and its element-wise
// text, array and hash forms. Every bad input gives "NULL"; only running out of memory is fatal.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

// Most digits of a parsed mantissa, and of a value padded with zeros.
inline constexpr int32_t kDecimalMaxDigits = 4096;
// Bound of the decimals argument of ROUND, TRUNC, FLOOR, CEIL, "/" and SQRT.
inline constexpr int32_t kDecimalMaxDecimals = 4096;

// sign x digits x 10^-scale; digits without leading zeros ("0" for zero, whose sign is 0).
struct DecimalNumber {
  int32_t sign = 0;
  rt::string digits;
  int32_t digit_count = 0;
  int32_t scale = 0;
};

// Parses a decimal text (white space around it, optional sign, digits with ".", an optional
// exponent); false for anything else or past the digit limit.
bool decimal_parse(const char* text, DecimalNumber* out);
// The text of v with k decimals (k < 0: its own scale) in the shared result ring.
const char* decimal_to_text(const DecimalNumber& v, int32_t k);

// One operation: op (text), operand count n, operands x, y, third and fourth. The result
// text, or "NULL" for an unknown operation, a wrong count or any invalid operand.
const char* decimal_op(const char* op, int32_t n, const char* x, const char* y, const char* third,
                       const char* fourth);
// As decimal_op; an operand whose flag is set is an array taken element-wise (a number by
// its shortest text, a text as it stands, a NULL number as "NULL"), the results joined by
// the print delimiter (NULL results shown as the print NULL text).
const char* decimal_text(const char* op, int32_t n, int32_t x_is_array, const char* x_name, const char* x,
                         int32_t y_is_array, const char* y_name, const char* y, const char* third,
                         const char* fourth);
// The element-wise results into a target string array (NULL number for "NULL"). Every
// result is made before the target changes, so the target may be an operand.
void decimal_to_array(const char* target, const char* op, int32_t n, int32_t x_is_array, const char* x_name,
                      const char* x, int32_t y_is_array, const char* y_name, const char* y, const char* third,
                      const char* fourth);
// The element-wise results into a target hash under "1", "2", ...
void decimal_to_hash(const char* target, const char* op, int32_t n, int32_t x_is_array, const char* x_name,
                     const char* x, int32_t y_is_array, const char* y_name, const char* y, const char* third,
                     const char* fourth);
