/*
 * Turns a text script into calls of the drawing setters, path and paint operations on one target
 * array. run_draw_script cuts the text into lines, dscript_split_tokens cuts a line into views,
 * command_name_of maps the first view to a canonical name, and run_command checks the argument
 * count before it evaluates anything. Numeric arguments go through a recursive descent parser that
 * reports errors by return value; dscript_eval turns those into fatal errors. Token views and the
 * LineContext borrow the current line string, so they hold until the next line is read. Lines take
 * effect one by one, so commands before a failing line have already run.
 */
#include "runtime/draw/draw_script.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/platform/c_numbers.h"

namespace {

constexpr size_t kArgMessageBytes = 128;  // "STROKEPRESERVE requires no arguments" and the like

// Compares n bytes, which need no terminator, with a whole word. Both must end together: neither
// "MOD" nor "MODES" matches "MODE".
bool equal_nocase(const char* a, size_t n, const char* b) {
  size_t i = 0;
  for (; i < n && b[i]; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return i == n && b[i] == 0;
}

// --- Expressions ------------------------------------------------------------------------

struct Parser {
  // Next unread byte of a null-terminated text. The terminator is no blank, digit, letter or
  // operator, so every scan stops there.
  const char* p;
  const char* error;  // first error; none while parsing goes well
  // Calls of parse_unary now open, held against kDrawScriptMaxDepth so that deep nesting cannot
  // use up the stack.
  int32_t depth;
};

void skip_blanks(Parser* s) {
  while (ascii_is_space(*s->p)) ++s->p;
}

// Returns false so that a caller can report and leave in one statement.
bool fail(Parser* s, const char* message) {
  if (!s->error) s->error = message;
  return false;
}

// Declared ahead because parse_primary needs it for parentheses and arguments, which closes the
// recursion.
bool parse_expression(Parser* s, double* out);

// A function is chosen by name and argument count together, so ABS with two arguments ends with
// *known false just like an unknown word. A NaN argument is taken as NULL and makes the result
// NULL.
double apply_function(const char* name, size_t n, const double* args, int32_t count, bool* known) {
  *known = true;
  const auto is = [&](const char* word) { return equal_nocase(name, n, word); };
  // Looks no further than count, because the caller's array is not filled beyond it.
  const bool null_arg = (count >= 1 && std::isnan(args[0])) || (count >= 2 && std::isnan(args[1]));
  const double x = count >= 1 ? args[0] : 0;
  if (count == 1) {
    if (is("ABS")) return null_arg ? rt_null_value() : std::fabs(x);
    // INT rounds down, not toward zero: INT(-2.5) is -3.
    if (is("INT") || is("FLOOR")) return null_arg ? rt_null_value() : std::floor(x);
    if (is("CEIL")) return null_arg ? rt_null_value() : std::ceil(x);
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (is("ROUND")) return null_arg ? rt_null_value() : std::round(x);
    if (is("SQR") || is("SQRT")) return null_arg || x < 0 ? rt_null_value() : std::sqrt(x);
    if (is("SIN")) return null_arg ? rt_null_value() : std::sin(x);
    if (is("COS")) return null_arg ? rt_null_value() : std::cos(x);
    if (is("TAN")) return null_arg ? rt_null_value() : std::tan(x);
    if (is("ATN") || is("ATAN")) return null_arg ? rt_null_value() : std::atan(x);
    // Zero is refused along with negatives, so the logarithm gives NULL there and not minus
    // infinity.
    if (is("LOG")) return null_arg || x <= 0 ? rt_null_value() : std::log(x);
    if (is("LOG10")) return null_arg || x <= 0 ? rt_null_value() : std::log10(x);
    if (is("EXP")) return null_arg ? rt_null_value() : std::exp(x);
    if (is("SGN")) return null_arg ? rt_null_value() : x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
  } else if (count == 2) {
    const double y = args[1];
    if (is("MIN")) return null_arg ? rt_null_value() : x < y ? x : y;
    if (is("MAX")) return null_arg ? rt_null_value() : x > y ? x : y;
  }
  *known = false;
  return rt_null_value();
}

// Reads one operand: a parenthesised expression, a number, a bare name, or a name with arguments.
// Leading signs have been taken by parse_unary before this is reached.
bool parse_primary(Parser* s, double* out) {
  skip_blanks(s);
  const char c = *s->p;
  if (c == '(') {
    ++s->p;
    if (!parse_expression(s, out)) return false;
    skip_blanks(s);
    if (*s->p != ')') return fail(s, kDrawMsgScriptMissingParen);
    ++s->p;
    return true;
  }
  // A leading dot starts a number, so .5 is valid. If the conversion consumes nothing, as with a
  // lone dot, the text is refused.
  if (ascii_is_digit(c) || c == '.') {
    char* end = nullptr;
    const double v = plat_strtod_c(s->p, &end);
    if (!end || end == s->p) return fail(s, kDrawMsgScriptInvalidNumber);
    s->p = end;
    *out = v;
    return true;
  }
  if (ascii_is_letter(c) || c == '_' || c == '@') {
    const char* start = s->p;
    while (ascii_is_alnum(*s->p) || *s->p == '_' || *s->p == '$' || *s->p == '@') {
      ++s->p;
    }
    const size_t n = static_cast<size_t>(s->p - start);
    // Checked before the copy, since name has room for kDrawScriptMaxName bytes and the
    // terminator.
    if (n > static_cast<size_t>(kDrawScriptMaxName)) return fail(s, kDrawMsgScriptNameTooLong);
    char name[kDrawScriptMaxName + 1];
    std::memcpy(name, start, n);
    name[n] = 0;
    // Without a '(' the cursor goes back to the end of the name; the operator loops skip the
    // blanks themselves.
    const char* after_name = s->p;
    skip_blanks(s);
    if (*s->p != '(') {
      s->p = after_name;
      if (equal_nocase(name, n, "NULL")) {
        *out = rt_null_value();
      } else {
        *out = var_get_number(name);
      }
      return true;
    }
    ++s->p;
    double args[kDrawScriptMaxTokens];
    int32_t count = 0;
    skip_blanks(s);
    // An empty list passes here with count 0, then fails below: an array wants exactly one index,
    // and no function takes zero arguments.
    if (*s->p != ')') {
      for (;;) {
        double v = 0;
        if (!parse_expression(s, &v)) return false;
        // The argument has been parsed by now, so with room for eight the ninth is read and then
        // refused before it is stored.
        if (count >= kDrawScriptMaxTokens) return fail(s, kDrawMsgScriptTooManyArgs);
        args[count++] = v;
        skip_blanks(s);
        // After a comma another expression must follow: MAX(1,) fails at the ')' as an unexpected
        // token.
        if (*s->p == ',') {
          ++s->p;
          continue;
        }
        break;
      }
    }
    skip_blanks(s);
    if (*s->p != ')') return fail(s, kDrawMsgScriptMissingParenArgs);
    ++s->p;
    // An array of that name comes before the functions.
    if (array_find(name)) {
      // Arrays have one index here, and an array named SIN makes SIN(1) read its element, not the
      // sine.
      if (count != 1) return fail(s, kDrawMsgScriptArrayIndex);
      *out = arrayop_element_number_or_length(name, args[0]);
      return true;
    }
    bool known = false;
    *out = apply_function(name, n, args, count, &known);
    if (!known) return fail(s, kDrawMsgScriptUnknownFunction);
    return true;
  }
  // The end of the text gets its own message, so "2+" reports a missing expression and not a wrong
  // character.
  if (c == 0) return fail(s, kDrawMsgScriptExpressionExpected);
  return fail(s, kDrawMsgScriptUnexpectedToken);
}

// Signs bind tighter than the operators and may repeat: 2*-3 is -6 and --3 is 3. Each parenthesis
// or argument passes through here on its way down, so this one counter bounds the whole recursion.
bool parse_unary(Parser* s, double* out) {
  if (++s->depth > kDrawScriptMaxDepth) return fail(s, kDrawMsgScriptTooDeep);
  skip_blanks(s);
  bool ok = false;
  if (*s->p == '+') {
    ++s->p;
    ok = parse_unary(s, out);
  } else if (*s->p == '-') {
    ++s->p;
    ok = parse_unary(s, out);
    if (ok) *out = std::isnan(*out) ? rt_null_value() : -*out;
  } else {
    ok = parse_primary(s, out);
  }
  --s->depth;
  return ok;
}

// Folds from the left into *out: 12/3*2 goes 4, then 8. Once *out is NULL it stays NULL, but the
// remaining operands are still parsed, so syntax errors after it are found.
bool parse_term(Parser* s, double* out) {
  if (!parse_unary(s, out)) return false;
  for (;;) {
    skip_blanks(s);
    const char op = *s->p;
    if (op != '*' && op != '/' && op != '%') return true;
    ++s->p;
    double rhs = 0;
    if (!parse_unary(s, &rhs)) return false;
    if (std::isnan(*out) || std::isnan(rhs)) {
      *out = rt_null_value();
    } else if (op == '*') {
      *out = *out * rhs;
    } else if (op == '/') {
      *out = *out / rhs;
      // Division by zero is left to floating point: 1/0 stays infinite, while 0/0 is NaN and
      // becomes NULL. The remainder by zero is NULL at once.
      if (std::isnan(*out)) *out = rt_null_value();
    } else {
      *out = rhs == 0 ? rt_null_value() : std::fmod(*out, rhs);
      // fmod takes the sign of the left side, so -7%3 is -1. An infinite left side gives NaN,
      // which is turned into NULL here.
      if (std::isnan(*out)) *out = rt_null_value();
    }
  }
}

// The lowest level of precedence, also folded from the left: 10-4-3 is 3, and in 2+3*4 parse_term
// has made 12 of the product before the sum gives 14.
bool parse_expression(Parser* s, double* out) {
  if (!parse_term(s, out)) return false;
  for (;;) {
    skip_blanks(s);
    const char op = *s->p;
    if (op != '+' && op != '-') return true;
    ++s->p;
    double rhs = 0;
    if (!parse_term(s, &rhs)) return false;
    if (std::isnan(*out) || std::isnan(rhs)) {
      *out = rt_null_value();
    } else {
      *out = op == '+' ? *out + rhs : *out - rhs;
      // Two infinities that cancel out are the case caught here.
      if (std::isnan(*out)) *out = rt_null_value();
    }
  }
}

// --- Commands -----------------------------------------------------------------------------

struct CommandName {
  const char* name;
  // Null for a command without a short form.
  const char* short_form;
};

// run_command picks its branch by the canonical name, so a new row needs a branch there as well;
// without one the command would be accepted and do nothing.
const CommandName kCommands[] = {
    {"PENSET", "PS"},      {"FILLSET", "FLS"},      {"STROKESET", "SS"},
    {"MODE", "MD"},        {"ORIGIN", "ORG"},       {"OUTPUT", "OUT"},
    {"OPACITY", nullptr},  {"DRAWMODE", nullptr},   {"WIDTH", "W"},
    {"DASH", "DS"},        {"DASHCAP", "DC"},       {"FILLRULE", "FR"},
    {"NEWPATH", "NP"},     {"MOVETO", "M"},         {"LINETO", "L"},
    {"CURVETO", "C"},      {"CLOSEPATH", "CP"},     {"CLIP", "CL"},
    {"EOCLIP", "ECL"},     {"RESETCLIP", "RCL"},    {"STROKE", "S"},
    {"FILL", "F"},         {"STROKEPRESERVE", "SP"}, {"FILLPRESERVE", "FP"},
    {"FILLSTROKE", "FS"},  {"STROKEFILL", "SF"},
};
// Lines that begin with these are skipped whole. Their arguments are neither counted nor
// evaluated, though the token limit of a line still applies.
const char* const kIgnored[] = {"BBOX", "ADVANCE", "BASELINE"};

const char* command_name_of(const char* text, size_t n) {
  for (const CommandName& c : kCommands) {
    if (equal_nocase(text, n, c.name) || (c.short_form && equal_nocase(text, n, c.short_form))) {
      return c.name;
    }
  }
  for (const char* word : kIgnored) {
    if (equal_nocase(text, n, word)) return "__IGNORE__";
  }
  return nullptr;
}

// One running line: where errors point and how it was split.
struct LineContext {
  int32_t basic_line;
  // Counted from 1, with blank and comment lines included.
  int32_t script_line;
  // The trimmed line without its comment, borrowed from run_draw_script.
  const char* text;
  // Set when the line was split at blanks; argument errors then carry the hint.
  bool blank_split;
};

// Copies, because a view is not terminated at its own end and the parser would read on into the
// next token.
rt::string token_text(const DrawScriptToken& t) { return rt::string(t.text, t.length); }

double eval_token(const LineContext& line, const DrawScriptToken& t) {
  const rt::string text = token_text(t);
  return dscript_eval(text.c_str(), line.basic_line, line.script_line, line.text);
}

// Truncation toward zero; NULL or a value outside int32 gives -2147483648.
int32_t to_int(double v) {
  if (std::isnan(v)) return INT32_MIN;
  // Truncated before the range test, so 2147483647.9 still passes as 2147483647, and -2.9 gives
  // -2.
  const double t = std::trunc(v);
  if (t < static_cast<double>(INT32_MIN) || t > static_cast<double>(INT32_MAX)) return INT32_MIN;
  return static_cast<int32_t>(t);
}

// The SVG form runs when a hash is given and the output is not raster. Everything else goes to the
// raster form, except vector output, which does nothing without a hash.
void run_paint(const char* hash_name, const char* target, const char* command) {
  ArrayDesc* a = draw_require_pixel_array(target);
  // Read anew at each paint, since an OUTPUT line earlier in the script may have changed it.
  const int32_t mode = a->draw.outputMode;
  const bool svg = text_given(hash_name) && mode != kOutputRaster;
  if (svg) {
    if (!std::strcmp(command, "STROKE")) cmd_draw_stroke_svg(hash_name, target);
    else if (!std::strcmp(command, "FILL")) cmd_draw_fill_svg(hash_name, target);
    else if (!std::strcmp(command, "STROKEPRESERVE")) cmd_draw_strokepreserve_svg(hash_name, target);
    else if (!std::strcmp(command, "FILLPRESERVE")) cmd_draw_fillpreserve_svg(hash_name, target);
    else if (!std::strcmp(command, "FILLSTROKE")) cmd_draw_fillstroke_svg(hash_name, target);
    else if (!std::strcmp(command, "STROKEFILL")) cmd_draw_strokefill_svg(hash_name, target);
    return;
  }
  // Leaves before any paint operation is called, so nothing that operation does to the path
  // happens either.
  if (mode == kOutputVector) return;
  if (!std::strcmp(command, "STROKE")) cmd_draw_stroke(target);
  else if (!std::strcmp(command, "FILL")) cmd_draw_fill(target);
  else if (!std::strcmp(command, "STROKEPRESERVE")) cmd_draw_strokepreserve(target);
  else if (!std::strcmp(command, "FILLPRESERVE")) cmd_draw_fillpreserve(target);
  else if (!std::strcmp(command, "FILLSTROKE")) cmd_draw_fillstroke(target);
  else if (!std::strcmp(command, "STROKEFILL")) cmd_draw_strokefill(target);
}

bool is_paint(const char* command) {
  return !std::strcmp(command, "STROKE") || !std::strcmp(command, "FILL") ||
         !std::strcmp(command, "STROKEPRESERVE") || !std::strcmp(command, "FILLPRESERVE") ||
         !std::strcmp(command, "FILLSTROKE") || !std::strcmp(command, "STROKEFILL");
}

// Runs one command with its argument tokens (args[0 .. count - 1]).
void run_command(const char* hash_name, const char* target, const LineContext& line,
                 const char* command, const DrawScriptToken* args, int32_t count) {
  // The count a command needs, with the report that names it: "MODE requires 1 argument".
  const auto need_format = [&](int32_t n, const char* format) {
    // A wrong count ends in a fatal error that does not return, so the code after need() may index
    // args up to the count it asked for.
    if (count == n) return;
    char message[kArgMessageBytes];
    std::snprintf(message, sizeof message, format, command, n);
    raise_draw_script_arg_error(line.basic_line, line.script_line, line.text, message,
                                line.blank_split);
  };
  const auto need = [&](int32_t n) {
    need_format(n, n == 0   ? kDrawMsgScriptNoArguments
                   : n == 1 ? kDrawMsgScriptOneArgument
                            : kDrawMsgScriptArguments);
  };
  const auto integer = [&](int32_t i) { return to_int(eval_token(line, args[i])); };
  const auto number = [&](int32_t i) { return eval_token(line, args[i]); };
  // Word arguments are taken as written: MATH after MODE is not looked up as a variable.
  const auto word = [&](int32_t i) { return token_text(args[i]); };
  if (!std::strcmp(command, "PENSET") || !std::strcmp(command, "FILLSET") ||
      !std::strcmp(command, "STROKESET")) {
    need(4);
    // Evaluated one after the other, so the leftmost faulty argument is the one reported.
    const int32_t r = integer(0), g = integer(1), b = integer(2), a = integer(3);
    if (command[0] == 'P') cmd_draw_penset(target, r, g, b, a);
    else if (command[0] == 'F') cmd_draw_fillset(target, r, g, b, a);
    else cmd_draw_strokeset(target, r, g, b, a);
  } else if (!std::strcmp(command, "MODE")) {
    need(1);
    cmd_draw_mode(target, word(0).c_str());
  } else if (!std::strcmp(command, "ORIGIN")) {
    if (count == 0) {
      cmd_draw_origin_center(target);
    } else {
      need_format(2, kDrawMsgScriptNoneOrTwoArguments);
      const int32_t x = integer(0), y = integer(1);
      cmd_draw_origin(target, x, y);
    }
  } else if (!std::strcmp(command, "OUTPUT")) {
    need(1);
    cmd_draw_output(target, word(0).c_str());
  } else if (!std::strcmp(command, "OPACITY")) {
    need(1);
    cmd_draw_opacity(target, number(0));
  } else if (!std::strcmp(command, "DRAWMODE")) {
    need(1);
    cmd_draw_drawmode_name(target, word(0).c_str());
  } else if (!std::strcmp(command, "WIDTH")) {
    need(1);
    cmd_draw_width(target, number(0));
  } else if (!std::strcmp(command, "DASH")) {
    if (count == 0) {
      cmd_draw_dash_off(target);
    } else {
      // Eight tokens with the command word leave at most seven values, so the array always has
      // room.
      double values[kDrawScriptMaxTokens];
      for (int32_t i = 0; i < count; ++i) values[i] = number(i);
      cmd_draw_dash(target, count, values);
    }
  } else if (!std::strcmp(command, "DASHCAP")) {
    need(1);
    cmd_draw_dashcap(target, word(0).c_str());
  } else if (!std::strcmp(command, "FILLRULE")) {
    need(1);
    cmd_draw_fillrule(target, word(0).c_str());
  } else if (!std::strcmp(command, "NEWPATH")) {
    need(0);
    cmd_draw_newpath(target);
  } else if (!std::strcmp(command, "MOVETO") || !std::strcmp(command, "LINETO")) {
    need(2);
    const int32_t x = integer(0), y = integer(1);
    if (command[0] == 'M') cmd_draw_moveto(target, x, y);
    else cmd_draw_lineto(target, x, y);
  } else if (!std::strcmp(command, "CURVETO")) {
    need(6);
    int32_t v[6];
    for (int32_t i = 0; i < 6; ++i) v[i] = integer(i);
    cmd_draw_curveto(target, v[0], v[1], v[2], v[3], v[4], v[5]);
  } else if (!std::strcmp(command, "CLOSEPATH")) {
    need(0);
    cmd_draw_closepath(target);
  } else if (!std::strcmp(command, "CLIP")) {
    need(0);
    cmd_draw_clip(target);
  } else if (!std::strcmp(command, "EOCLIP")) {
    need(0);
    cmd_draw_eoclip(target);
  } else if (!std::strcmp(command, "RESETCLIP")) {
    need(0);
    cmd_draw_resetclip(target);
  } else if (is_paint(command)) {
    need(0);
    run_paint(hash_name, target, command);
  }
}

}  // namespace

const char* draw_script_command_name(const char* token) {
  if (!token) return nullptr;
  return command_name_of(token, std::strlen(token));
}

// One comma anywhere, even inside parentheses, switches the whole line to comma splitting: "L,
// MAX(1,2), 5" gives three tokens, but "L MAX(1,2) 5" gives one. Empty pieces between commas are
// kept, so a missing argument is noticed when it is evaluated.
int32_t dscript_split_tokens(const char* line, DrawScriptToken* slots, int32_t slot_count,
                             bool* blank_split) {
  int32_t count = 0;
  const bool comma = std::strchr(line, ',') != nullptr;
  if (blank_split) *blank_split = !comma;
  const auto add = [&](const char* start, const char* end) {
    while (start < end && ascii_is_space(*start)) ++start;
    while (end > start && ascii_is_space(end[-1])) --end;
    if (count >= slot_count) return false;
    slots[count++] = {start, static_cast<int32_t>(end - start)};
    return true;
  };
  if (comma) {
    int32_t depth = 0;
    const char* start = line;
    for (const char* p = line;; ++p) {
      if (*p == '(') {
        ++depth;
      } else if (*p == ')') {
        // A stray ')' does not take the depth below zero, which would keep later commas from
        // splitting.
        if (depth > 0) --depth;
      } else if ((*p == ',' && depth == 0) || *p == 0) {
        // The end of the line closes the last piece even inside an open parenthesis; the parser
        // reports the imbalance.
        if (!add(start, p)) return -1;
        if (*p == 0) break;
        start = p + 1;
      }
    }
    return count;
  }
  // Every blank separates here, so "1 + 2" counts as three arguments.
  const char* p = line;
  for (;;) {
    while (ascii_is_space(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !ascii_is_space(*p)) ++p;
    if (!add(start, p)) return -1;
  }
  return count;
}

// A null expression is treated as empty and fails as such. On failure *value is left untouched.
bool dscript_try_eval(const char* expression, double* value, const char** error) {
  Parser s{expression ? expression : "", nullptr, 0};
  double v = 0;
  bool ok = parse_expression(&s, &v);
  if (ok) {
    skip_blanks(&s);
    // The whole text must be used up: "2 3" parses the 2, then fails at the 3.
    if (*s.p) ok = fail(&s, kDrawMsgScriptTrailingText);
  }
  if (!ok) {
    if (error) *error = s.error;
    return false;
  }
  if (value) *value = v;
  if (error) *error = nullptr;
  return true;
}

double dscript_eval(const char* expression, int32_t basic_line, int32_t script_line,
                    const char* line_text) {
  double v = 0;
  const char* error = nullptr;
  if (!dscript_try_eval(expression, &v, &error)) {
    raise_draw_script_error(basic_line, script_line, line_text, error);
  }
  return v;
}

void raise_draw_script_error(int32_t basic_line, int32_t script_line, const char* line_text,
                             const char* message) {
  const char* text = line_text ? line_text : "";
  const char* what = message ? message : "";
  char report[2048];
  // The values are passed twice because the format has two language halves; order and types must
  // match it. A longer report is cut to the buffer.
  std::snprintf(report, sizeof report, kDrawMsgScriptError,
                basic_line, script_line, what, text, basic_line, script_line, what, text);
  rt_raise_error(report);
}

void raise_draw_script_arg_error(int32_t basic_line, int32_t script_line, const char* line_text,
                                 const char* message, bool blank_split) {
  // This call does not return, so the hint below is reached for blank-split lines alone.
  if (!blank_split) raise_draw_script_error(basic_line, script_line, line_text, message);
  char extended[384];
  std::snprintf(extended, sizeof extended, kDrawMsgScriptWithHint, message ? message : "",
                kDrawMsgScriptBlankHint);
  raise_draw_script_error(basic_line, script_line, line_text, extended);
}

void run_draw_script(const char* hash_name, const char* target, const char* script,
                     int32_t basic_line) {
  if (!text_given(target)) rt_raise_error(kDrawMsgScriptTarget);
  if (!script) return;
  // The target is checked and selected before the first line, so a bad one is fatal even for a
  // script of comments.
  draw_require_pixel_array(target);
  draw_select_target(target);
  const rt::string copy(script);
  rt::string line;
  int32_t script_line = 0;
  size_t at = 0;
  // The text after the last newline counts as a line even when empty; at then becomes size + 1 and
  // the loop ends.
  while (at <= copy.size()) {
    size_t end = copy.find('\n', at);
    if (end == rt::string::npos) end = copy.size();
    // Counted before blank and comment lines are skipped, so reported numbers match the script as
    // written.
    ++script_line;
    line.assign(copy, at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first apostrophe starts a comment wherever it stands, so no argument can contain one.
    const size_t quote = line.find('\'');
    if (quote != rt::string::npos) line.resize(quote);
    size_t first = 0, last = line.size();
    while (first < last && ascii_is_space(line[first])) ++first;
    while (last > first && ascii_is_space(line[last - 1])) --last;
    // The token views and error texts point into this string, so it must not change until
    // run_command returns.
    line = line.substr(first, last - first);
    if (line.empty()) continue;
    DrawScriptToken tokens[kDrawScriptMaxTokens];
    bool blank_split = false;
    const int32_t count = dscript_split_tokens(line.c_str(), tokens, kDrawScriptMaxTokens,
                                               &blank_split);
    LineContext context{basic_line, script_line, line.c_str(), blank_split};
    // Handled before tokens[0] or count - 1 is used, as a negative count tells nothing of how many
    // tokens there were.
    if (count < 0) {
      raise_draw_script_arg_error(basic_line, script_line, line.c_str(),
                                  kDrawMsgScriptTooManyArgs, blank_split);
    }
    // A non-empty line yields at least one token. For ", 1, 2" that token is empty, matches no
    // name and is reported as unknown.
    const char* command = command_name_of(tokens[0].text, static_cast<size_t>(tokens[0].length));
    if (!command) {
      raise_draw_script_error(basic_line, script_line, line.c_str(), kDrawMsgScriptUnknownCommand);
    }
    if (!std::strcmp(command, "__IGNORE__")) continue;
    run_command(hash_name, target, context, command, tokens + 1, count - 1);
  }
}

void cmd_draw_script(const char* target, const char* script, int32_t basic_line) {
  run_draw_script(nullptr, target, script, basic_line);
}

void cmd_draw_script_svg(const char* hash_name, const char* target, const char* script,
                         int32_t basic_line) {
  run_draw_script(hash_name, target, script, basic_line);
}
