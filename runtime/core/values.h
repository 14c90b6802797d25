// Numbers with NULL, the tagged Value record (array elements, return and argument
// registers) and the NULL-aware comparisons the compiled program calls for every IF.
// NULL is any NaN; the runtime itself always produces the quiet NaN 0x7FF8000000000000.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

constexpr int32_t kValueNumber = 0;
constexpr int32_t kValueText = 1;

// One tagged value. A zero-filled Value is the number 0 (not NULL). A text payload is an
// owned NUL-terminated UTF-8 text from the tracked allocator.
struct Value {
  int32_t type;  // kValueNumber or kValueText
  union {
    double number;
    char* text;
  };
};

// The NULL number (quiet NaN 0x7FF8000000000000). These three run on every statement,
// so they are inline.
inline double rt_null_value() { return std::bit_cast<double>(uint64_t{0x7FF8000000000000}); }
// True exactly when x is a NaN.
inline bool rt_is_null(double x) { return x != x; }
// 1 when x is neither NULL nor 0 (negative zero is 0), else 0.
inline int rt_truth(double x) { return (x == x && x != 0.0) ? 1 : 0; }
// 1.0 when both are NULL or both are equal numbers, else 0.0.
double rt_equal(double a, double b);
double rt_not_equal(double a, double b);
// 0.0 when either is NULL, else 1.0/0.0 by the comparison.
double rt_less(double a, double b);
double rt_less_equal(double a, double b);
double rt_greater(double a, double b);
double rt_greater_equal(double a, double b);
// -1.0 when x is NULL, else 0.0.
double rt_null_test(double x);
// NULL for NULL, -1.0 for an infinity, else 0.0.
double rt_inf_test(double x);

// The 64-bit operand of a bit operation: x truncated toward zero. With is_unsigned,
// 2^63..2^64-1 give their unsigned bit pattern. NaN, infinities and values outside the
// range are fatal "Bit operand must be finite and within the 64-bit range".
int64_t rt_to_bit_operand(double x, int is_unsigned);

// Range-checked conversions of a double: 1 and the truncated value in *out when x is
// finite and inside the target range, else 0 (out untouched).
int rt_double_to_i32(double x, int32_t* out);
int rt_double_to_i64(double x, int64_t* out);
// Truncated toward zero and clamped into [lo, hi]; NaN gives nan_value.
int32_t rt_double_clamp_i32(double x, int32_t lo, int32_t hi, int32_t nan_value);

// The number scanner of VALS: finds the next number at or after p (a digit, or a sign or
// '.' directly before a digit, as far as strtod reads), sets *start and *end around it and
// *value (when given) to it, NULL for a range error. False when no number is left.
bool rt_vals_next_number(const char* p, const char** start, const char** end, double* value);

// Value operations. A null Value pointer is "missing".
void elem_set_number(Value* v, double number);
// Copies text (null counts as empty); fatal "Out of memory while assigning array string".
void elem_set_string(Value* v, const char* text);
// Frees a held text; the value becomes the number 0.
void elem_clear(Value* v);
// Clears dst, then copies src (a new text copy or the number); missing src leaves 0.
void elem_copy(Value* dst, const Value* src);
void elem_swap(Value* a, Value* b);
bool elem_is_null(const Value* v);
bool elem_is_string(const Value* v);
// Number; for a text the big-endian integer of its first grapheme's bytes (last 8 count),
// 0 for the empty text; NULL for a missing value.
double elem_to_number(const Value* v);
uint64_t elem_bytes_to_integer(const unsigned char* bytes, size_t count);
// Text itself; else floor(n) as big-endian bytes without leading zeros (empty for NULL,
// n <= 0, missing). Result ring of eight 64-byte buffers.
const char* elem_to_byte_text(const Value* v);
// 1 or 0: NULL equals only NULL; texts by bytes; else rt_equal of the numbers.
int elem_equal(const Value* a, const Value* b);
