// Numbers with NULL, the NULL-aware comparisons and the Value record operations.
#include "runtime/core/values.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"

namespace {

// Both powers are exact as doubles, while 2^63 - 1 is not; the range checks therefore exclude the
// upper bound instead of including the largest integer.
constexpr double kTwo63 = 9223372036854775808.0;   // 2^63
constexpr double kTwo64 = 18446744073709551616.0;  // 2^64
constexpr int kByteTextRing = 8;
constexpr size_t kByteTextSize = 64;

}  // namespace

double rt_equal(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  // NaN stands for NULL, and plain == would make it unequal to itself; here NULL equals NULL and
  // nothing else.
  if (na || nb) return (na && nb) ? 1.0 : 0.0;
  return a == b ? 1.0 : 0.0;
}
// Going through rt_equal keeps the two opposite: NULL against NULL gives 0, NULL against 5 gives
// 1.
double rt_not_equal(double a, double b) { return rt_equal(a, b) == 0.0 ? 1.0 : 0.0; }
double rt_less(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 0.0;
  return a < b ? 1.0 : 0.0;
}
double rt_less_equal(double a, double b) {
  // Two NULLs give 0 here even though rt_equal calls them equal, because NULL has no place in the
  // order.
  if (std::isnan(a) || std::isnan(b)) return 0.0;
  return a <= b ? 1.0 : 0.0;
}
double rt_greater(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 0.0;
  return a > b ? 1.0 : 0.0;
}
double rt_greater_equal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 0.0;
  return a >= b ? 1.0 : 0.0;
}
// True is -1 in this test and in rt_inf_test, but 1 in the comparisons above.
double rt_null_test(double x) { return std::isnan(x) ? -1.0 : 0.0; }
double rt_inf_test(double x) {
  if (std::isnan(x)) return rt_null_value();
  return std::isinf(x) ? -1.0 : 0.0;
}

int64_t rt_to_bit_operand(double x, int is_unsigned) {
  // The unsigned form only raises the upper bound, and negative values down to -2^63 stay valid.
  // Values from 2^63 up are converted through uint64_t, as a signed conversion could not hold
  // them: 2^64 - 2048 comes back as -2048.
  const double upper = is_unsigned ? kTwo64 : kTwo63;
  if (!std::isfinite(x) || x < -kTwo63 || x >= upper) {
    rt_raise_error(kCoreMsgBitOperand);
  }
  // In range, the integer conversion itself truncates toward zero.
  if (x >= kTwo63) return static_cast<int64_t>(static_cast<uint64_t>(x));
  return static_cast<int64_t>(x);
}

bool rt_vals_next_number(const char* p, const char** start, const char** end, double* value) {
  for (; *p; ++p) {
    const char c = p[0];
    const char n1 = p[1];
    bool starts = ascii_is_digit(c) || ((c == '+' || c == '-') && (ascii_is_digit(n1) || n1 == '.')) ||
                  (c == '.' && ascii_is_digit(n1));
    if (!starts) continue;
    char* stop = nullptr;
    // strtod leaves errno alone on success, so an old ERANGE would otherwise turn a good number
    // into NULL.
    errno = 0;
    double v = std::strtod(p, &stop);
    // A sign and a dot without digits, as in "-.x", pass the start test but convert nothing; the
    // search then goes on with the next byte.
    if (stop && stop > p) {
      // A number out of range, such as 1e999, is still found and its span reported, with NULL as
      // its value.
      if (value) *value = (errno == ERANGE || std::isnan(v)) ? rt_null_value() : v;
      *start = p;
      *end = stop;
      return true;
    }
  }
  return false;
}

int rt_double_to_i32(double x, int32_t* out) {
  // trunc(x) lies in the int32 range exactly when x does here; NaN fails the test.
  if (!(x > -2147483649.0 && x < 2147483648.0)) return 0;
  // out may be null when only the range matters, and it is left untouched on failure. 2147483647.9
  // is accepted and gives 2147483647.
  if (out) *out = static_cast<int32_t>(x);
  return 1;
}

int rt_double_to_i64(double x, int64_t* out) {
  if (!std::isfinite(x)) return 0;
  double t = std::trunc(x);
  if (t < -kTwo63 || t >= kTwo63) return 0;
  if (out) *out = static_cast<int64_t>(t);
  return 1;
}

int32_t rt_double_clamp_i32(double x, int32_t lo, int32_t hi, int32_t nan_value) {
  if (std::isnan(x)) return nan_value;
  // Both limits are tested before the conversion, so infinities and huge values never reach the
  // cast. In 0..10, 7.9 gives 7.
  if (x <= static_cast<double>(lo)) return lo;
  if (x >= static_cast<double>(hi)) return hi;
  return static_cast<int32_t>(std::trunc(x));
}

void elem_clear(Value* v) {
  if (!v) return;
  // A text value owns its text, which must come from the tracked heap. v must already hold a valid
  // record, since its type decides whether something is freed.
  if (v->type == kValueText && v->text) mem_free(v->text);
  v->type = kValueNumber;
  v->text = nullptr;  // zero the whole payload: the number 0
}

void elem_set_number(Value* v, double number) {
  if (!v) return;
  elem_clear(v);
  v->number = number;
}

void elem_set_string(Value* v, const char* text) {
  if (!v) return;
  // mem_strdup never returns null: an allocation failure is already the fatal memory
  // error, so "Out of memory while assigning array string" cannot be reached here.
  char* copy = mem_strdup(text ? text : "");
  // Clearing comes after the copy because text may point into the text v still holds.
  elem_clear(v);
  v->type = kValueText;
  v->text = copy;
}

void elem_copy(Value* dst, const Value* src) {
  if (!dst) return;
  // Clearing dst would free the source text if both were the same record. A null src leaves dst as
  // the number 0.
  if (dst == src) return;
  elem_clear(dst);
  if (!src) return;
  if (src->type == kValueText && src->text) {
    elem_set_string(dst, src->text);
  } else if (src->type == kValueText) {
    dst->type = kValueText;  // a text value without text stays "no text"
    dst->text = nullptr;
  } else {
    dst->number = src->number;
  }
}

void elem_swap(Value* a, Value* b) {
  if (!a || !b || a == b) return;
  // The records trade places whole, and ownership of the texts moves with them, so nothing is
  // copied or freed.
  Value t = *a;
  *a = *b;
  *b = t;
}

bool elem_is_null(const Value* v) { return v && v->type == kValueNumber && std::isnan(v->number); }
bool elem_is_string(const Value* v) { return v && v->type == kValueText && v->text; }

// The first byte is the most significant: 41 42 gives 0x4142 = 16706.
uint64_t elem_bytes_to_integer(const unsigned char* bytes, size_t count) {
  uint64_t r = 0;
  for (size_t i = 0; bytes && i < count; ++i) r = (r << 8) | bytes[i];
  return r;
}

double elem_to_number(const Value* v) {
  if (!v) return rt_null_value();
  if (v->type != kValueText) return v->number;
  if (!v->text || !v->text[0]) return 0.0;
  size_t len = text_grapheme_length(v->text);
  if (len < 1) len = 1;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(v->text);
  // Only the last 8 bytes of a longer cluster fit the integer, as in text_first_grapheme_code.
  if (len > 8) {
    p += len - 8;
    len = 8;
  }
  return static_cast<double>(elem_bytes_to_integer(p, len));
}

const char* elem_to_byte_text(const Value* v) {
  static char ring[kByteTextRing][kByteTextSize];
  static int next = 0;
  // A text is returned in place without using a slot, and is valid only while v keeps it. Other
  // results last until eight more calls have taken slots.
  if (v && v->type == kValueText && v->text) return v->text;
  char* out = ring[next];
  next = (next + 1) % kByteTextRing;
  out[0] = 0;
  if (!v || v->type != kValueNumber) return out;
  double n = v->number;
  if (std::isnan(n) || n <= 0) return out;
  double f = std::floor(n);
  uint64_t u;
  if (f >= kTwo63) {
    u = static_cast<uint64_t>(INT64_MAX);  // saturate like a signed 64-bit conversion
  } else {
    u = static_cast<uint64_t>(static_cast<int64_t>(f));
  }
  if (u == 0) return out;
  unsigned char bytes[8];
  int count = 0;
  for (int i = 7; i >= 0; --i) {
    unsigned char b = static_cast<unsigned char>(u >> (i * 8));
    // Leading zero bytes are skipped, later ones kept: 16706.7 is floored to 0x4142 and gives
    // "AB". At most 8 bytes plus the terminator are written.
    if (count == 0 && b == 0) continue;
    bytes[count++] = b;
  }
  std::memcpy(out, bytes, static_cast<size_t>(count));
  out[count] = 0;
  return out;
}

int elem_equal(const Value* a, const Value* b) {
  bool an = elem_is_null(a), bn = elem_is_null(b);
  if (an || bn) return (an && bn) ? 1 : 0;
  bool as = elem_is_string(a), bs = elem_is_string(b);
  // A text never equals a number, and two texts must match byte for byte, without kana
  // normalisation. A text value without text counts as neither text nor NULL, so it compares as
  // the number 0.
  if (as || bs) {
    if (!(as && bs)) return 0;
    return std::strcmp(a->text, b->text) == 0 ? 1 : 0;
  }
  return rt_equal(elem_to_number(a), elem_to_number(b)) == 1.0 ? 1 : 0;
}
