// Scalar numeric built-ins with the NULL rules: a NULL argument, and an argument outside a
// function's domain, give NULL; only division and MOD by zero stop the program. One
// function per built-in; the compiled program calls them directly.
#pragma once

#include <cstdint>

double num_fix(double x);                    // FIX: toward zero; infinities stay
double num_frac(double x);                   // FRAC: x - FIX(x); infinities give NULL
double num_sgn(double x);                    // SGN: 1, -1 or 0
double num_divide(double a, double b);       // a / b; fatal "Division by zero"
double num_mod(double a, double b);          // MOD; fatal "Modulo by zero"
double num_fdim(double a, double b);         // FDIM
double num_max(double a, double b);          // MAX (NULL/inf operand: NULL)
double num_min(double a, double b);          // MIN
double num_clamp(double x, double lo, double hi);  // CLAMP (bounds exchanged when lo > hi)
double num_round_digits(double x, double n);       // ROUND(x, n): halves away from zero
double num_copysign(double a, double b);     // COPYSIGN
double num_fmod(double a, double b);         // FMOD: NULL for a zero divisor
double num_lerp(double a, double b, double t);     // LERP: (b - a) * t + a
double num_sqr(double x);                    // SQR
double num_fact(double x);                   // FACT: +inf from 171 on
double num_gamma(double x);                  // GAMMA: NULL at the poles
double num_lgamma(double x);                 // LGAMMA
double num_hypot(double a, double b);        // HYPOT
double num_expm1(double x);                  // EXPM1
double num_log1p(double x);                  // LOG1P
double num_log(double x);                    // LOG
double num_log10(double x);                  // LOG10
double num_log2(double x);                   // LOG2
double num_erf(double x);                    // ERF
double num_erfc(double x);                   // ERFC
double num_acosh(double x);                  // ACOSH
double num_atanh(double x);                  // ATANH
// NULL gives 0; otherwise truncation toward zero; infinities and values outside the int32
// range give -2147483648.
int32_t num_to_int32_or_zero(double x);
