// The DRAW string script: one drawing command per line (colours, width, dash, modes, path,
// clip, fill and stroke) with numeric arguments written as expressions over numbers,
// variables, array elements and a few math functions. Each command calls the same
// operation as its DRAW(...) form on one target pixel array, and the paint commands record
// SVG elements when a hash is given. Every script error is fatal.
#pragma once

#include <cstdint>

// The most tokens of one script line, the command word included.
constexpr int32_t kDrawScriptMaxTokens = 8;
// Expressions nested deeper than this are refused.
constexpr int32_t kDrawScriptMaxDepth = 256;
// A name of an expression is at most this many bytes.
constexpr int32_t kDrawScriptMaxName = 127;

// Raster only: run_draw_script without a hash.
void cmd_draw_script(const char* target, const char* script, int32_t basic_line);
// With the SVG element hash.
void cmd_draw_script_svg(const char* hash_name, const char* target, const char* script,
                         int32_t basic_line);
// Runs the script line by line on the target (hash_name may be null). No script: nothing.
void run_draw_script(const char* hash_name, const char* target, const char* script,
                     int32_t basic_line);

// The canonical command name of a token (names and short forms ignoring case), the marker
// "__IGNORE__" for words that are skipped, or none.
const char* draw_script_command_name(const char* token);

// One token of a line: a view into the line text.
struct DrawScriptToken {
  const char* text;
  int32_t length;
};
// Splits a trimmed line into tokens: at the commas outside parentheses when the line holds a
// comma (pieces trimmed), else at runs of blanks. Returns the count, or -1 for more than
// slot_count tokens; *blank_split tells which way the line was split.
int32_t dscript_split_tokens(const char* line, DrawScriptToken* slots, int32_t slot_count,
                             bool* blank_split);

// Evaluates an expression (NULL allowed in the result); an error raises the script error
// with the BASIC line, script line and line text.
double dscript_eval(const char* expression, int32_t basic_line, int32_t script_line,
                    const char* line_text);
// As dscript_eval without raising: true with the value, or false with the error message
// (a static text) in *error.
bool dscript_try_eval(const char* expression, double* value, const char** error);

// The fatal script error: "DRAW script error at BASIC line %d, script line %d: %s | source:
// %s / ..." with its Japanese half.
[[noreturn]] void raise_draw_script_error(int32_t basic_line, int32_t script_line,
                                          const char* line_text, const char* message);
// The same, with the hint about blank-separated lines appended when blank_split is set.
[[noreturn]] void raise_draw_script_arg_error(int32_t basic_line, int32_t script_line,
                                              const char* line_text, const char* message,
                                              bool blank_split);
