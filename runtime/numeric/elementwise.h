// Element-wise math over whole arrays: one result per usable element of a source array, in
// the print, array-result and hash-result forms, and the LERP range, which interpolates over
// a run of t values instead of reading an array. One table drives every member.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The one-argument members: X(entry-point stem, keyword).
#define ORV_ELEMENTWISE_MEMBERS(X)                                                            \
  X(abs, "ABS") X(int, "INT") X(ceil, "CEIL") X(round, "ROUND") X(fix, "FIX") X(frac, "FRAC") \
  X(sqr, "SQR") X(cbrt, "CBRT") X(fact, "FACT") X(gamma, "GAMMA") X(lgamma, "LGAMMA")         \
  X(sin, "SIN") X(sinh, "SINH") X(cos, "COS") X(cosh, "COSH") X(tan, "TAN") X(tanh, "TANH")   \
  X(asinh, "ASINH") X(acosh, "ACOSH") X(atanh, "ATANH") X(asin, "ASIN") X(acos, "ACOS")       \
  X(sgn, "SGN") X(exp, "EXP") X(expm1, "EXPM1") X(log, "LOG") X(log1p, "LOG1P")                \
  X(log2, "LOG2") X(erf, "ERF") X(erfc, "ERFC") X(log10, "LOG10") X(deg, "DEG") X(rad, "RAD")

// Each member in three entry points. Print: the results written with the __PRINT_DELIMITER
// text between them and no line end; a NULL or text element as the __PRINT_NULL text;
// returns the element count. Array: the target array (the source itself is changed in
// place) gets the results from OPTION BASE on, the source's width, height and FFT block.
// Hash: the target hash emptied, then "1".."n" set; returns n. A missing source is fatal
// "Array not found" before anything is written, created or emptied.
#define ORV_ELEMENTWISE_DECLARE(stem, keyword)                                    \
  int32_t cmd_##stem##_print(const char* source);                                 \
  ArrayDesc* cmd_##stem##_to_array(const char* target, const char* source);      \
  int32_t cmd_##stem##_to_hash(const char* hash, const char* source);
ORV_ELEMENTWISE_MEMBERS(ORV_ELEMENTWISE_DECLARE)
#undef ORV_ELEMENTWISE_DECLARE

// CLAMP(x, lo, hi) and ROUND(x, digits) over an array, in the same three forms.
int32_t cmd_clamp_print(const char* source, double lo, double hi);
ArrayDesc* cmd_clamp_to_array(const char* target, const char* source, double lo, double hi);
int32_t cmd_clamp_to_hash(const char* hash, const char* source, double lo, double hi);
int32_t cmd_round_digits_print(const char* source, double digits);
ArrayDesc* cmd_round_digits_to_array(const char* target, const char* source, double digits);
int32_t cmd_round_digits_to_hash(const char* hash, const char* source, double digits);

// The per-element result of a member for an element number x (extra: CLAMP's bounds, ROUND's
// digit count), and whether the print form writes its NULL result as the __PRINT_NULL text
// (else as "NULL"). Keywords as in the tables above plus "CLAMP" and "ROUNDDIGITS"; an
// unknown keyword answers false.
bool elementwise_apply(const char* keyword, double x, double extra1, double extra2, double* y,
                       bool* null_as_setting);

// LERP range: LERP(a, b, t) for t = start, start + step, ... while t has not passed end
// (by a tolerance of |step| * 1e-9 + 1e-12), t accumulated by repeated addition. Fatal for
// a NULL argument, an infinite start, end or step, a zero step, a step pointing away from
// end, and for a range that never ends or yields more values than an array can hold. Every
// form counts the values before it writes or stores any.
void cmd_lerp_range_print(double a, double b, double start, double end, double step);
void cmd_lerp_range_to_array(const char* target, double a, double b, double start, double end,
                             double step);
void cmd_lerp_range_to_hash(const char* hash, double a, double b, double start, double end,
                            double step);
