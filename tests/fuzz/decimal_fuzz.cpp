// Fuzz target for DECIMAL()'s number parser (decimal_parse) and the operations over it. The
// input is two texts split at the first NUL. Each is parsed and compared with a plain model
// of the parsing rules (white space around, a sign, a mantissa of digits and "." with the
// scale counting the digits after the first ".", an exponent of which digits count while it
// is below 1000000, zeros appended for a negative scale, at most kDecimalMaxDigits digits),
// normalised; sign, digits and scale must agree, and a value of a modest scale must print
// (decimal_to_text) to a text that parses back to itself when that text is within the digit
// limit. The first text plus "0" must give
// that text, and then the two (of modest scales) go through every two-operand operation and "/" (a few
// decimals, each rounding mode), which must answer a text.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_runtime.h"
#include "runtime/core/temps.h"
#include "runtime/numeric/decimal.h"

namespace {

// Values with a larger scale print as long runs of zeros; they are compared unprinted.
constexpr int32_t kFuzzMaxPrintedScale = 10000;

struct ModelNumber {
  int sign = 0;
  std::string digits;
  int64_t scale = 0;
};

bool model_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool model_digit(char c) { return c >= '0' && c <= '9'; }

bool model_parse(const std::string& text, ModelNumber* out) {
  size_t i = 0;
  while (i < text.size() && model_space(text[i])) ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  std::string digits;
  int64_t after_point = 0;
  bool point = false;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E' && !model_space(text[i]); ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (model_digit(text[i])) {
      digits += text[i];
      if (point) ++after_point;
    } else {
      return false;
    }
  }
  if (digits.empty() || digits.size() > static_cast<size_t>(kDecimalMaxDigits)) return false;
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    int64_t esign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) esign = text[i++] == '-' ? -1 : 1;
    if (i >= text.size() || !model_digit(text[i])) return false;
    for (; i < text.size() && model_digit(text[i]); ++i) {
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    }
    exponent *= esign;
  }
  while (i < text.size() && model_space(text[i])) ++i;
  if (i != text.size()) return false;
  int64_t scale = after_point - exponent;
  if (scale < 0) {
    if (static_cast<int64_t>(digits.size()) - scale > kDecimalMaxDigits) return false;
    digits.append(static_cast<size_t>(-scale), '0');
    scale = 0;
  }
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  while (scale > 0 && digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    --scale;
  }
  if (digits == "0") {
    sign = 0;
    scale = 0;
  }
  *out = {sign, digits, scale};
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "decimal: %s: \"%s\"\n", what, text.c_str());
  std::abort();
}

bool same(const DecimalNumber& v, const ModelNumber& m) {
  return v.sign == m.sign && v.scale == m.scale && v.digit_count == static_cast<int32_t>(m.digits.size()) &&
         std::string(v.digits.data(), v.digits.size()) == m.digits;
}

// Parses text as the runtime and the model do; true when both take it (and agree).
bool checked_parse(const std::string& text, DecimalNumber* v) {
  ModelNumber m;
  const bool model_ok = model_parse(text, &m);
  const bool ok = decimal_parse(text.c_str(), v);
  if (ok != model_ok) fail(ok ? "parsed a text the rules refuse" : "refused a text the rules take", text);
  if (ok && !same(*v, m)) fail("the value differs from the rules'", text);
  // Printed, a value has max(digits, scale + 1) digits (a leading "0" below one), which
  // must be within the parse limit to come back.
  if (ok && v->scale <= kFuzzMaxPrintedScale && std::max<int64_t>(v->digit_count, int64_t{v->scale} + 1) <= kDecimalMaxDigits) {
    const std::string printed = decimal_to_text(*v, -1);
    DecimalNumber back;
    if (!decimal_parse(printed.c_str(), &back) || !same(back, m)) fail("the printed value does not parse back", text);
  }
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_prepare_runtime_once(false);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string x = input.substr(0, cut);
  const std::string y = cut == std::string::npos ? std::string("1") : input.substr(cut + 1);
  DecimalNumber vx, vy;
  const bool x_ok = checked_parse(x, &vx);
  const bool y_ok = y.find('\0') == std::string::npos && checked_parse(y, &vy);
  const bool x_small = x_ok && vx.scale <= kFuzzMaxPrintedScale;
  if (!x_ok || x_small) {
    const std::string sum = decimal_op("+", 2, x.c_str(), "0", nullptr, nullptr);
    if (x_ok != (sum != "NULL")) fail("x + 0 disagrees with the parse", x);
    if (x_ok && sum != decimal_to_text(vx, -1)) fail("x + 0 is not x", x);
  }
  if (x_small && y_ok && vy.scale <= kFuzzMaxPrintedScale) {
    for (const char* op : {"+", "-", "*", "MIN", "MAX", "MOD"}) {
      if (decimal_op(op, 2, x.c_str(), y.c_str(), nullptr, nullptr) == nullptr) fail("no result text", x);
    }
    for (const char* mode : {"ROUND", "TRUNC", "FLOOR", "CEIL"}) {
      if (decimal_op("/", 4, x.c_str(), y.c_str(), "7", mode) == nullptr) fail("no result text", x);
    }
  }
  temp_free_all();
  return 0;
}
