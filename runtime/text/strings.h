// The string built-ins: character codes and CHR, graphemes from the left, the right and the
// middle, slices and slice lists, INSTR, ASCII case mapping and trimming, plain REPLACE,
// subtraction and counting (after kana voicing composition), repetition and division.
// Counts and positions are in grapheme clusters; results live in the functions' result
// rings (8 x 8192 bytes, 8 x 16 for CHR) or are the static empty text or the argument.
#pragma once

#include <cstdint>

#include "runtime/core/temps.h"
#include "runtime/core/text.h"

// Largest result of the ring functions, in bytes.
inline constexpr size_t kMaxRingTextBytes = TextRing::kBytes - 1;

// -1 for the empty or absent text, else text_first_grapheme_code.
double text_code(const char* text);
// -1 for NULL, else x.
double number_code(double x);
// CHR: the empty text for NULL and 0; a code above 0x10FFFF or in 0xD800..0xDFFF as its
// big-endian bytes without leading zeros; else UTF-8. Fatal "CHR numeric value outside
// signed 64-bit range".
const char* text_char_from_code(double x);
// The empty text for NULL, else text_char_from_code.
const char* number_char(double x);
// The first grapheme, the empty text for the empty text.
const char* text_first_grapheme(const char* text);

// A slice number rounded down to a signed 64-bit value. Fatal "String slice failed:
// non-finite position or length / ..." and "String slice failed: position or length out of
// range / ...".
int64_t slice_position(double x);
// n graphemes from the start (fatal "String slice is too long" at 8192 bytes).
const char* text_left(const char* text, double n);
// n graphemes from the end; the text itself when n covers it all.
const char* text_right(const char* text, double n);
// length graphemes from position (OPTION BASE based, negative from the end); a negative
// length takes the graphemes ending at position.
const char* text_mid(const char* text, double position, double length);
// Mode 0: text_mid(a, b); mode 1: from a to b, both inclusive. A non-NULL bound that is
// not a finite int32 is fatal "String slice index out of bounds".
const char* text_slice(const char* text, double a, double b, int32_t mode);
// The pieces of count slices one after another: kind 0 one grapheme at first, kind 2 start
// to end, other kinds start and length. Fatal "Array slice text is too long".
const char* text_slice_list(const char* text, int32_t count, const double* firsts,
                            const double* seconds, const int32_t* kinds);
// INSTR: the 1-based grapheme position of search at or after start (NULL = 1), 0 when
// absent; the start itself for an empty search. Fatal "INSTR failed: ..." for a non-finite
// or out-of-range start.
double text_instr(const char* text, const char* search, double start);

// ASCII case mapping and white-space trimming; fatal "String result is too long" past
// 8191 bytes.
const char* text_lower(const char* text);
const char* text_upper(const char* text);
const char* text_trim_left(const char* text);
const char* text_trim_right(const char* text);
const char* text_trim(const char* text);

// Plain REPLACE after kana composition of all three texts (non-overlapping, left to
// right). Fatal "String replacement result is too long".
const char* text_replace(const char* text, const char* search, const char* replacement);
// text minus every occurrence of search. Fatal "String subtraction result is too long".
const char* text_subtract(const char* text, const char* search);
// Non-overlapping occurrences of search (0 for an empty search).
double text_count(const char* text, const char* search);

// floor(graphemes x factor) graphemes taken cyclically. Fatal "Repeated string is too
// long".
const char* text_repeat(const char* text, double factor);
// text_repeat(text, 1 / divisor); the empty text for NULL; fatal "String division by zero".
const char* text_divide(const char* text, double divisor);

