// System constants: the "__" names through which the runtime reports its settings and
// state, as texts (var_get_string_constant) and numbers (sysconst_get_number); printing a
// name; the kind of a named container; π under OPTION PI; the temporary directory; the
// command-line argument index #n; and the capture of the last heredoc text.
#pragma once

#include <cstdint>

// Text of a string system constant; valid until the setting changes ("__PWD"/"__CWD"
// until their next read). Any other name: fatal "Unknown string system constant".
const char* var_get_string_constant(const char* name);
// The "__" branch of var_get_number. Any other "__" name: fatal "String system constant
// used as a number".
double sysconst_get_number(const char* name);
// Whether a string or numeric system constant of that name exists (the core's tables, then
// the modules'); never an error.
bool sysconst_has_string(const char* name);
bool sysconst_has_number(const char* name);
// Calls visit for every system constant the core and the modules report, texts first:
// is_text 1 for a string constant, 0 for a numeric one.
void sysconst_for_each(void (*visit)(const char* name, int32_t is_text, void* context), void* context);
// Stores one of the five writable __ARRAY_* numbers (other names: nothing).
void sysconst_set_array_number(const char* name, double value);

// Writes to stdout, without newline, the string variable's text when one exists and holds
// a text, else var_get_number(name) as "%.15g" or "NULL".
void print_variable(const char* name);
// A numeric constant as "%.15g"/"NULL"; the name "NULL" as "NULL"; any other name as the
// string constant's text (fatal when unknown).
void print_system_constant(const char* name);

// 3 pixel array, 4 other array, 5 hash, 0 neither (arrays tested first).
int32_t var_container_kind(const char* name);
// 0 no such array; else the element at index: 2 text, 1 number, 0 NULL.
int32_t array_element_kind(const char* name, double index);

// π cut to the OPTION PI digit count ("%.*f") and read back: 3.14 for 2 digits.
double rt_pi_value();
// The platform's temporary directory without trailing separators ("." when unknown), as
// a statement temporary.
const char* rt_temp_directory();

// #n as a command-line argument index: 0 stays 0; negative counts from the end (n +
// count). The result must be 1..count-1, else fatal "Command-line argument #%d was not
// provided" with n as written.
int32_t rt_resolve_argv_index(int32_t n);
// The argument's UTF-8 text; n = 0 is fatal "File index #0 cannot be used as a path".
const char* rt_argument_path(int32_t n);

// "__LAST_HEREDOC": reset to empty, and append whole UTF-8 characters up to 8192 bytes
// (then one truncation warning, and nothing more until the next reset).
constexpr int32_t kHeredocBytes = 8192;
void heredoc_capture_reset();
void heredoc_capture_append(const char* text);
