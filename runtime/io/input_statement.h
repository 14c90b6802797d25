// INPUT: one line from standard input. On a terminal a small line editor in raw keyboard
// mode (redraw after every change, countdown, remaining characters, MAXLEN in graphemes,
// backspace by grapheme, time-out); from a pipe or file the bytes with the same time-out.
// The result is a text (the process-wide INPUT buffer), a number, one grapheme of an
// element, or one grapheme per element of an array; __INPUT_STATUS tells how it ended.
#pragma once

#include <cstdint>

// Largest line INPUT keeps, in bytes.
constexpr uint64_t kMaxInputLineBytes = 67108864;
// First size of the INPUT buffer.
constexpr uint64_t kInputFirstBufferBytes = 256;

// Reads one line. prompt may be null; time-out and MAXLEN are doubles, checked first:
// fatal "INPUT TIMEOUT requires a finite non-negative value", "INPUT MAXLEN requires a
// non-negative integer". overflow_mode 1 beeps, 2 shows the limit note, 3 both, others drop
// the surplus silently; trim_mode 0 none, 2 ASCII blanks and U+3000, others ASCII blanks.
// Returns the INPUT buffer (valid until the next INPUT). A time-out or the end of input
// gives the default (or the empty text) with status "TIMEOUT" or "EOF", and is fatal
// "INPUT reached EOF" without a time-out and a default. Other fatal errors: "INPUT contains
// NUL", "INPUT exceeds 64 MiB limit", "INPUT default exceeds 64 MiB limit", "INPUT I/O wait
// failed", "INPUT I/O error".
const char* input_core(const char* prompt, int32_t has_timeout, double timeout_seconds, int32_t has_default,
                       const char* default_text, int32_t show_countdown, int32_t echo, int32_t has_max_len,
                       double max_len, int32_t show_remaining, int32_t overflow_mode, int32_t trim_mode);
// input_core with no options (echo on).
const char* input_line(const char* prompt);
// The plain numeric INPUT: NULL for a text that is not one number; a number out of range
// is asked again on a terminal and fatal "INPUT numeric value out of range" otherwise.
double input_number(const char* prompt);
// Numeric INPUT with the options of input_core; default_number for an empty line, a
// time-out or the end of input when has_default, else NULL.
double input_number_core(const char* prompt, int32_t has_timeout, double timeout_seconds, int32_t has_default,
                         double default_number, int32_t show_countdown, int32_t echo, int32_t has_max_len,
                         double max_len, int32_t show_remaining, int32_t overflow_mode, int32_t trim_mode);
// INPUT into a string array, one grapheme per element: an existing array keeps its upper
// index, a new one gets max(graphemes + OPTION BASE - 1, min_upper).
void input_array(const char* name, const char* prompt, int32_t min_upper);
// INPUT into name(index): the first grapheme of the line (elem_set_grapheme).
void input_element(const char* name, double index, const char* prompt);
// name(index) := the first grapheme of text. Fatal "Array not found", "Array index out of
// bounds", "String array assignment requires a value", "String array assignment requires
// at least one character", "String grapheme is too large". Returns 1.
int elem_set_grapheme(const char* name, double index, const char* text);

// Frees the INPUT buffer (every text INPUT first, and the fatal routine); nothing held
// gives nothing to do.
void rt_free_input_buffers();
// Leaves raw keyboard mode when INPUT entered it (the end of every INPUT, before its fatal
// errors, and an exit handler); otherwise nothing.
void con_restore_input_mode();
// 1 while INPUT holds the keyboard in raw mode.
int32_t input_raw_mode_active();
