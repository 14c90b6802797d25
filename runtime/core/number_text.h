// Numbers as text and text as numbers: the shortest exact text (15, 16 or 17 significant
// digits, the first that reads back as the same double), the 15-digit text PRINT shows,
// and the strict and the first-number-inside conversions back. The numeric locale is "C".
#pragma once

#include <cstddef>

// Room for any number text written here (and the slot size of format_number_ring).
inline constexpr size_t kNumberTextBytes = 128;

// Writes the shortest exact text of value into buffer (cut to size, always terminated when
// size > 0): "%.*g" with precision 15, 16 or 17, the first that strtod reads back as
// exactly value (negative zero keeps its sign: "-0"); "NULL" for the NULL number; the
// platform's text for an infinity. errno is left as it was.
void format_number_shortest(char* buffer, size_t size, double value);
// Writes "%.*g" of value with precision into buffer (cut to size, always terminated when
// size > 0) and returns the length of the whole text, exactly as snprintf would.
size_t format_number_general(char* buffer, size_t size, double value, int precision);
// The shortest exact text in a new 128-byte statement temporary.
char* format_number_temp(double value);
// The shortest exact text in the function's ring of 16 x 128 bytes.
char* format_number_ring(double value);
// The text PRINT shows: "%.15g", or "NULL", into buffer (cut to size).
void format_number_printed_into(char* buffer, size_t size, double value);
// The text PRINT shows in a new 128-byte statement temporary.
char* format_number_as_printed(double value);
// Writes the text PRINT shows ("%.15g", or "NULL") to standard output: the one number
// printer of every print form.
void print_number(double value);

// The number the whole text spells: leading and trailing ASCII blanks allowed, anything
// strtod converts in between (decimal, exponent, "inf", hexadecimal). NULL for null, a
// blank text, trailing garbage, an out-of-range value or NaN.
double text_to_number_strict(const char* text);
// The first number found inside text (at a digit, a sign before a digit or '.', or a '.'
// before a digit); NULL when there is none or when it is out of range.
double text_first_number(const char* text);
