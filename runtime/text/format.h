// FORMAT: the checks every printf-style format passes before the formatter sees it (both
// bounded by the 64 MiB text limit, no "*" left unresolved), the argument checks, the
// FORMAT entry points with their one-conversion parse, star expansion, the code-point
// text form, FIX, SPC and TAB.
#pragma once

#include <cstdint>

#include "runtime/core/text.h"

struct ArrayDesc;

// Largest width, precision and result of a FORMAT format text: the text limit.
inline constexpr long kMaxFormatBytes = static_cast<long>(kMaxTextBytes);

// Validates a printf format; none passes. Fatal "Text input exceeds 64 MiB limit",
// "FORMAT width exceeds 64 MiB limit", "Unresolved FORMAT width",
// "FORMAT precision exceeds 64 MiB limit" or "Unresolved FORMAT precision".
void format_check_spec(const char* format);

// --- Argument checks (numbers arrive as doubles; each converts or stops the program) ---
// value truncated toward zero inside -2^(bits-1) .. 2^(bits-1)-1. Fatal "FORMAT integer
// value must be finite and non-NULL", "FORMAT signed integer value out of range".
int64_t format_int_value_signed(double value, int32_t bits);
// value truncated toward zero inside 0 .. 2^bits-1. Fatal "FORMAT integer value must be
// finite and non-NULL", "FORMAT unsigned integer value out of range".
uint64_t format_int_value_unsigned(double value, int32_t bits);
// Fatal "Numeric format value outside signed 64-bit range" for NULL, infinities and values
// outside the int64 range; else truncated.
int64_t format_value_int64(double value);
// fallback for NULL; else truncated. Fatal "Numeric format width outside integer range".
int32_t format_width_value(double value, int32_t fallback);
// Fatal "SPC/TAB count must be finite and non-NULL", "SPC/TAB count outside integer range".
int32_t spc_tab_count(double value);
// 6 for NULL or a negative value; fatal "FIX precision must be finite or NULL", "FIX
// precision outside integer range".
int32_t fix_digits(double value);

// --- FORMAT (each result is a new statement temporary) ----------------------------------
// The format is literal text with at most one conversion: d i o u x X c for the
// int32 forms, f F e E g G a A for the double form, with flags "-+ #0", a width, a
// precision and a length modifier; the value is passed as exactly the type the modifier
// names. Any other conversion ("%n", "%s", "%p", "$" forms, wide forms) and a second one
// stop with kFormatMsgUnsupported; the checks of format_check_spec and
// temp_format come on top.
char* format_int32(const char* format, int32_t value);
char* format_int32_b(const char* format, int32_t value);
char* format_int32_c(const char* format, int32_t value);
char* format_double(const char* format, double value);
// The same after format_expand_stars.
char* format_int32_star(const char* format, bool has_width, int32_t width, bool has_precision,
                        int32_t precision, int32_t value);
char* format_int32_b_star(const char* format, bool has_width, int32_t width, bool has_precision,
                          int32_t precision, int32_t value);
char* format_int32_c_star(const char* format, bool has_width, int32_t width, bool has_precision,
                          int32_t precision, int32_t value);
char* format_double_star(const char* format, bool has_width, int32_t width, bool has_precision,
                         int32_t precision, double value);
// Every "*" replaced: ".*" by the precision (dropped without one or when negative), any
// other by the width ("0" without one). Fatal "FORMAT width exceeds 64 MiB limit",
// "FORMAT precision exceeds 64 MiB limit", "FORMAT specifier exceeds 64 MiB limit".
char* format_expand_stars(const char* format, bool has_width, int32_t width, bool has_precision,
                          int32_t precision);
// The text as "%s" would give it, counted in code points: null is the NULL text, a
// negative width left-justifies, a negative precision means none.
char* format_text(const char* text, bool left_justify, int32_t width, int32_t precision);

// --- FIX, SPC and TAB --------------------------------------------------------------------
// "%.<digits>f" of value (negative digits: 6); NULL and infinities as the formatter
// prints them.
char* text_fix(double value, int32_t digits);
// FIX of every used element to standard output, the print delimiter between two (a text
// or NULL element as the NULL text); returns the count. Fatal "Array not found".
int32_t print_fix_array(const char* source, double digits);
// The FIX texts into the target string array (NULL results as the NULL number).
ArrayDesc* fix_to_array(const char* target, const char* source, double digits);
// The FIX texts into the target hash under "1", "2", ...; returns the count.
int32_t fix_to_hash(const char* target, const char* source, double digits);
// The text (null or empty: one blank) count times to standard output; returns the count.
int32_t print_spc(double count, const char* text);
// The text count times in the SPC/TAB ring (8 x 8192). Fatal "SPC() result is too long".
const char* text_spc(double count, const char* text);
// count tab characters in the SPC/TAB ring.
const char* text_tab(double count);
