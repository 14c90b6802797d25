// FORMAT and number output: the format check (flags, then a width and a precision of at
// most 64 MiB each; "%%" passed over), the argument checks, the FORMAT entry points with
// their one-conversion parse, star expansion, the code-point text form, FIX, SPC and TAB.
#include "runtime/text/format.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/values.h"
#include "runtime/text/temp_format.h"
#include "runtime/text/text_messages.h"

namespace {

// Reads decimal digits at *p into a bounded value; fatal with message past the bound.
void read_bounded_digits(const char** p, const char* message) {
  // Advances *p past the digits and leaves it on the first other character; no digits at all is
  // accepted. The bound is tested before the multiplication, so v cannot overflow. With a bound of
  // 64 MiB (67108864), v = 6710886 may take a further 4 but not a 5.
  long v = 0;
  while (**p >= '0' && **p <= '9') {
    long d = **p - '0';
    if (v > (kMaxFormatBytes - d) / 10) rt_raise_error(message);
    v = v * 10 + d;
    ++*p;
  }
}

}  // namespace

// Checks sizes and stray stars without looking at the conversion letter, which parse_user_spec
// judges afterwards. A null format passes.
void format_check_spec(const char* format) {
  if (!format) return;
  (void)text_length_checked(format);
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    // Both characters are skipped together; otherwise the second '%' would be read as the start of
    // a conversion.
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    // strchr also finds the terminating NUL, so the flag loop below has to test *p first or it
    // would run past the end of the string.
    ++p;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    read_bounded_digits(&p, kFormatMsgWidthTooLarge);
    // Stars must have been replaced by format_expand_stars before this point, as the value is the
    // sole argument passed on and a star would consume it as a width.
    if (*p == '*') rt_raise_error(kFormatMsgUnresolvedWidth);
    if (*p == '.') {
      ++p;
      if (*p == '*') rt_raise_error(kFormatMsgUnresolvedPrecision);
      read_bounded_digits(&p, kFormatMsgPrecisionTooLarge);
    }
  }
}

// ---- Argument checks ------------------------------------------------------------------

namespace {

// Decimals used by fix_digits for a NULL or negative count and by text_fix for a negative one.
constexpr int32_t kDefaultFixDigits = 6;

}  // namespace

// Drops the fraction first and checks the range afterwards, so with 8 bits 127.9 gives 127 and
// -128.9 gives -128, while 128 is fatal. Bit counts outside 1..64 are pulled to the nearer end.
int64_t format_int_value_signed(double value, int32_t bits) {
  if (!std::isfinite(value)) rt_raise_error(kFormatMsgIntegerNotFinite);
  if (bits < 1) bits = 1;
  if (bits > 64) bits = 64;
  const double t = std::trunc(value);
  const double limit = std::ldexp(1.0, bits - 1);
  // The upper test is >= because 2^63 can be held by a double but not by an int64; casting it
  // would be undefined.
  if (t < -limit || t >= limit) rt_raise_error(kFormatMsgSignedRange);
  return static_cast<int64_t>(t);
}

// With 8 bits the accepted results are 0 to 255. A value such as -0.5 truncates to negative zero,
// which is not below 0, and so passes as 0.
uint64_t format_int_value_unsigned(double value, int32_t bits) {
  if (!std::isfinite(value)) rt_raise_error(kFormatMsgIntegerNotFinite);
  if (bits < 1) bits = 1;
  if (bits > 64) bits = 64;
  const double t = std::trunc(value);
  // ldexp gives 2^64 as a double for 64 bits, where shifting a 64-bit integer by 64 would be
  // undefined.
  if (t < 0 || t >= std::ldexp(1.0, bits)) rt_raise_error(kFormatMsgUnsignedRange);
  return static_cast<uint64_t>(t);
}

int64_t format_value_int64(double value) {
  int64_t v = 0;
  if (!std::isfinite(value) || !rt_double_to_i64(value, &v)) {
    rt_raise_error(kFormatMsgValueRange);
  }
  return v;
}

// A NULL value means that no width was given and yields the fallback; a value that does not fit an
// int32 is fatal.
int32_t format_width_value(double value, int32_t fallback) {
  if (rt_is_null(value)) return fallback;
  int32_t v = 0;
  if (!rt_double_to_i32(value, &v) || value < -2147483648.0 || value > 2147483647.0) {
    rt_raise_error(kFormatMsgWidthRange);
  }
  return v;
}

// A negative count is let through: print_spc then writes nothing and text_spc returns an empty
// text.
int32_t spc_tab_count(double value) {
  if (!std::isfinite(value)) rt_raise_error(kFormatMsgSpcNotFinite);
  int32_t v = 0;
  if (!rt_double_to_i32(value, &v)) rt_raise_error(kFormatMsgSpcRange);
  return v;
}

// NULL and negative counts mean the default of 6. Infinity is tested before the sign, so minus
// infinity is an error and not a default. Very large counts pass here and are stopped later by the
// precision bound in format_expand_stars.
int32_t fix_digits(double value) {
  if (rt_is_null(value)) return kDefaultFixDigits;
  if (std::isinf(value)) rt_raise_error(kFormatMsgFixNotFinite);
  if (value < 0) return kDefaultFixDigits;
  int32_t v = 0;
  if (!rt_double_to_i32(value, &v)) rt_raise_error(kFormatMsgFixRange);
  return v;
}

// ---- FORMAT -------------------------------------------------------------------------------

namespace {

constexpr uint64_t kMaxStarSpecBytes = kMaxTextBytes - 32;

// The kind of value the caller holds, which decides the conversion letters parse_user_spec
// accepts.
enum class ValueClass { kInt, kDouble };
// The length modifiers the entry points pass a value for.
enum class Length { kNone, kChar, kShort, kLong, kLongLong, kMax, kSize, kPtrdiff, kLongDouble };

// The one conversion of a user's format string, or none.
struct Conversion {
  // Stays false for a format of plain text and "%%"; the two fields below carry meaning only when
  // it is true.
  bool present = false;
  char conversion = 0;
  Length length = Length::kNone;
};

// Parses the format string: literal text and at most one conversion of the class. Every
// other form stops with kFormatMsgUnsupported.
Conversion parse_user_spec(const char* format, ValueClass cls) {
  Conversion found;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    // p is on the second '%' here, and the loop's own step moves past it.
    if (*p == '%') continue;
    // A single value is passed on, so a second conversion would read an argument that is not
    // there.
    if (found.present) rt_raise_error(kFormatMsgUnsupported);
    while (*p && std::strchr("-+ #0", *p)) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    Length length = Length::kNone;
    // The doubled letters are tested before the single ones; otherwise "%hhd" would be read as
    // length h with the conversion letter 'h' and be refused.
    if (p[0] == 'h' && p[1] == 'h') {
      length = Length::kChar;
      p += 2;
    } else if (p[0] == 'l' && p[1] == 'l') {
      length = Length::kLongLong;
      p += 2;
    } else if (*p && std::strchr("hlqjztL", *p)) {
      switch (*p) {
        case 'h': length = Length::kShort; break;
        case 'l': length = Length::kLong; break;
        case 'q': length = Length::kLongLong; break;
        case 'j': length = Length::kMax; break;
        case 'z': length = Length::kSize; break;
        case 't': length = Length::kPtrdiff; break;
        default: length = Length::kLongDouble; break;
      }
      ++p;
    }
    const char c = *p;
    // A format that ends inside a conversion stops here. The strchr tests below depend on this,
    // since a NUL would count as found in their lists.
    if (!c) rt_raise_error(kFormatMsgUnsupported);
    bool fits;
    if (cls == ValueClass::kInt) {
      if (c == 'c') {
        fits = length == Length::kNone;  // "%lc" is the wide form
      } else {
        // Only integer letters get through, so "%s" or "%n", which would take the number for a
        // pointer, are refused.
        fits = std::strchr("diouxX", c) != nullptr && length != Length::kLongDouble;
      }
    } else {
      // "%lf" is accepted and means the same as "%f" in printf.
      fits = std::strchr("fFeEgGaA", c) != nullptr &&
             (length == Length::kNone || length == Length::kLong || length == Length::kLongDouble);
    }
    if (!fits) rt_raise_error(kFormatMsgUnsupported);
    found.present = true;
    found.conversion = c;
    found.length = length;
  }
  return found;
}

// Formats an int32 as the type the conversion names.
char* format_int_checked(const char* format, int32_t value) {
  if (!format) format = "";
  // Sizes and stars are checked before the parse, which skips digits without looking at their
  // value.
  format_check_spec(format);
  Conversion conv = parse_user_spec(format, ValueClass::kInt);
  // Plain text still goes through the formatter so that "%%" comes out as "%"; the 0 is not used.
  if (!conv.present) return temp_format(format, 0);
  const bool is_signed = conv.conversion == 'd' || conv.conversion == 'i' || conv.conversion == 'c';
  // A variadic call does not convert its argument to what the format expects, so each length needs
  // a cast to its own type. Unsigned forms go through uint32_t first: -1 with "%llx" prints
  // ffffffff, where widening it directly would print sixteen f's.
  switch (conv.length) {
    case Length::kLong:
      return is_signed ? temp_format(format, static_cast<long>(value))
                       : temp_format(format, static_cast<unsigned long>(static_cast<uint32_t>(value)));
    case Length::kLongLong:
      return is_signed ? temp_format(format, static_cast<long long>(value))
                       : temp_format(format, static_cast<unsigned long long>(static_cast<uint32_t>(value)));
    case Length::kMax:
      return is_signed ? temp_format(format, static_cast<intmax_t>(value))
                       : temp_format(format, static_cast<uintmax_t>(static_cast<uint32_t>(value)));
    case Length::kSize:
      return is_signed ? temp_format(format, static_cast<ptrdiff_t>(value))
                       : temp_format(format, static_cast<size_t>(static_cast<uint32_t>(value)));
    case Length::kPtrdiff:
      return is_signed ? temp_format(format, static_cast<ptrdiff_t>(value))
                       : temp_format(format, static_cast<size_t>(static_cast<uint32_t>(value)));
    default:  // int, and the char and short forms, which travel as int
      // The char and short forms are narrowed by printf itself: 300 with "%hhx" prints 2c.
      return is_signed ? temp_format(format, value) : temp_format(format, static_cast<unsigned int>(value));
  }
}

char* format_double_checked(const char* format, double value) {
  if (!format) format = "";
  format_check_spec(format);
  Conversion conv = parse_user_spec(format, ValueClass::kDouble);
  if (!conv.present) return temp_format(format, 0);
  // The L modifier makes printf read a long double, so passing a plain double would be a type
  // mismatch.
  if (conv.length == Length::kLongDouble) return temp_format(format, static_cast<long double>(value));
  return temp_format(format, value);
}

}  // namespace

// The three int32 entry points run the same code and differ in name only.
char* format_int32(const char* format, int32_t value) { return format_int_checked(format, value); }
char* format_int32_b(const char* format, int32_t value) { return format_int_checked(format, value); }
char* format_int32_c(const char* format, int32_t value) { return format_int_checked(format, value); }
char* format_double(const char* format, double value) { return format_double_checked(format, value); }

// Stars are written out as digits first, since format_int_checked refuses a format that still
// holds one. The star variants below work the same way.
char* format_int32_star(const char* format, bool has_width, int32_t width, bool has_precision, int32_t precision,
                        int32_t value) {
  return format_int_checked(format_expand_stars(format, has_width, width, has_precision, precision), value);
}
char* format_int32_b_star(const char* format, bool has_width, int32_t width, bool has_precision, int32_t precision,
                          int32_t value) {
  return format_int_checked(format_expand_stars(format, has_width, width, has_precision, precision), value);
}
char* format_int32_c_star(const char* format, bool has_width, int32_t width, bool has_precision, int32_t precision,
                          int32_t value) {
  return format_int_checked(format_expand_stars(format, has_width, width, has_precision, precision), value);
}
char* format_double_star(const char* format, bool has_width, int32_t width, bool has_precision, int32_t precision,
                         double value) {
  return format_double_checked(format_expand_stars(format, has_width, width, has_precision, precision), value);
}

// Rewrites the format into temporary memory with the stars as numbers: "%*.*f" with width 8 and
// precision 2 becomes "%8.2f". A star right after a point takes the precision, another one takes
// the width.
char* format_expand_stars(const char* format, bool has_width, int32_t width, bool has_precision, int32_t precision) {
  // The sign is removed in 64 bits, because the negative of the lowest int32 does not fit in 32.
  const int64_t magnitude = width < 0 ? -static_cast<int64_t>(width) : width;
  if (has_width && magnitude > kMaxFormatBytes) rt_raise_error(kFormatMsgWidthTooLarge);
  if (has_precision && precision > kMaxFormatBytes) rt_raise_error(kFormatMsgPrecisionTooLarge);
  const char* s = format ? format : "";
  const uint64_t n = text_length_checked(s);
  if (n > kMaxStarSpecBytes) rt_raise_error(kFormatMsgSpecifierTooLarge);
  uint64_t stars = 0;
  for (const char* p = s; *p; ++p) stars += *p == '*';
  // Each "*" becomes at most 11 characters ("-2147483648").
  char* out = static_cast<char*>(temp_alloc(n + stars * 11 + 1));
  char* w = out;
  for (const char* p = s; *p; ++p) {
    if (*p == '.' && p[1] == '*') {
      *w++ = '.';
      // The size 12 covers 11 characters and the NUL; w moves by the characters alone, so the next
      // one written replaces the NUL.
      if (has_precision && precision >= 0) w += std::snprintf(w, 12, "%d", precision);
      // Steps onto the star, and the loop's own step then moves past it.
      ++p;
    } else if (*p == '*') {
      if (has_width) {
        // A negative width is written with its minus sign, which printf reads as the left-justify
        // flag.
        w += std::snprintf(w, 12, "%d", width);
      } else {
        *w++ = '0';
      }
    } else {
      *w++ = *p;
    }
  }
  *w = 0;
  // The result is checked again because digits beside a star join up: "%9*d" with width 10 becomes
  // "%910d", and such a joined number can pass the bound that the width alone met.
  format_check_spec(out);
  return out;
}

// Width and precision count code points, not bytes. "日本" with width 5 has 2 points in 6 bytes, so
// it gets 3 spaces and fills 9 bytes. A negative precision keeps the whole text, a negative width
// forces left alignment, and a null text prints as the NULL text from the options.
char* format_text(const char* text, bool left_justify, int32_t width, int32_t precision) {
  const char* s = text ? text : opt_print_null();
  const uint64_t n = text_length_checked(s);
  const int64_t magnitude = width < 0 ? -static_cast<int64_t>(width) : width;
  if (magnitude > kMaxFormatBytes) rt_raise_error(kFormatMsgWidthTooLarge);
  if (precision > kMaxFormatBytes) rt_raise_error(kFormatMsgPrecisionTooLarge);
  if (width < 0) left_justify = true;
  uint64_t kept = 0;
  int64_t points = 0;
  while (kept < n && (precision < 0 || points < precision)) {
    int len = utf8_char_length(s + kept);
    // A byte that has no valid length counts as one point, so the loop keeps moving.
    if (len < 1) len = 1;
    kept += static_cast<uint64_t>(len);
    ++points;
  }
  const uint64_t pad = magnitude > points ? static_cast<uint64_t>(magnitude - points) : 0;
  // Written as a subtraction so that the test does not have to form the sum it is guarding.
  if (kMaxTextBytes - kept < pad) rt_raise_error(kFormatMsgResultTooLong);
  char* out = static_cast<char*>(temp_alloc(kept + pad + 1));
  if (left_justify) {
    std::memcpy(out, s, kept);
    std::memset(out + kept, ' ', pad);
  } else {
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, s, kept);
  }
  out[kept + pad] = 0;
  return out;
}

// ---- FIX ------------------------------------------------------------------------------------

char* text_fix(double value, int32_t digits) {
  // Callers that skip fix_digits may pass a negative count, so it is replaced here too: 1.5 with
  // -1 gives 1.500000.
  if (digits < 0) digits = kDefaultFixDigits;
  // Going through the star expansion applies the precision bound to digits before anything is
  // formatted.
  return temp_format(format_expand_stars("%.*f", false, 0, true, digits), value);
}

namespace {

// The FIX text of one source slot, or null for a NULL result (a text or NULL element).
const char* fix_of_slot(const ArrayDesc* source, int64_t slot, int32_t digits) {
  if (array_slot_is_text(source, slot)) return nullptr;
  double x = array_slot_number(source, slot);
  if (rt_is_null(x)) return nullptr;
  return text_fix(x, digits);
}

}  // namespace

// The digit count is converted before the first output, so an invalid one stops the command with
// nothing printed. The delimiter goes between elements, not after the last.
int32_t print_fix_array(const char* source, double digits) {
  ArrayDesc* a = array_find_or_error(source);
  const int32_t d = fix_digits(digits);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) std::fputs(opt_print_delimiter(), stdout);
    const char* t = fix_of_slot(a, base + i, d);
    std::fputs(t ? t : opt_print_null(), stdout);
  }
  return n;
}

ArrayDesc* fix_to_array(const char* target, const char* source, double digits) {
  ArrayDesc* a = array_find_or_error(source);
  const int32_t d = fix_digits(digits);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  // The texts are made before the target is touched: the target may be the source.
  const char** texts = static_cast<const char**>(temp_alloc(static_cast<uint64_t>(n > 0 ? n : 1) * sizeof(char*)));
  for (int32_t i = 0; i < n; ++i) texts[i] = fix_of_slot(a, base + i, d);
  // The upper index for n elements is n + base - 1: three elements from base 1 end at index 3.
  ArrayDesc* t = cmd_dim(target, static_cast<double>(n + base - 1));
  array_make_unique(t);
  // Resets all slots from the base on, so any slot beyond the n results holds 0 and not earlier
  // contents.
  for (int64_t k = base; k < array_slot_count(t); ++k) array_slot_set_number(t, k, 0.0);
  for (int32_t i = 0; i < n; ++i) {
    // A null pointer marks an element that was text or NULL in the source; it is stored as the
    // NULL number.
    if (texts[i]) {
      array_slot_set_text(t, base + i, texts[i]);
    } else {
      array_slot_set_number(t, base + i, rt_null_value());
    }
  }
  t->used_count = n;
  return t;
}

int32_t fix_to_hash(const char* target, const char* source, double digits) {
  ArrayDesc* a = array_find_or_error(source);
  const int32_t d = fix_digits(digits);
  const int32_t n = pix_usable_element_count(a);
  const int64_t base = array_option_base();
  // The hash is emptied first, so keys from a longer earlier result do not remain.
  hash_clear(hash_find_or_create(target));
  for (int32_t i = 0; i < n; ++i) {
    char key[16];
    // Keys count from 1 whatever the array base is. The largest int32 has ten digits, so 16 bytes
    // are enough.
    std::snprintf(key, sizeof key, "%d", i + 1);
    const char* t = fix_of_slot(a, base + i, d);
    if (t) {
      hash_set_string(target, key, t);
    } else {
      hash_set_number(target, key, rt_null_value());
    }
  }
  return n;
}

// ---- SPC and TAB ----------------------------------------------------------------------------

int32_t print_spc(double count, const char* text) {
  const int32_t n = spc_tab_count(count);
  // A missing or empty text means a space, so a positive count always writes something.
  const char* s = text && *text ? text : " ";
  const size_t bytes = std::strlen(s);
  for (int32_t i = 0; i < n; ++i) std::fwrite(s, 1, bytes, stdout);
  return n;
}

const char* text_spc(double count, const char* text) {
  // The buffers are shared by all calls, text_tab included, so a returned text lasts until the
  // ring comes round to its buffer again. Copy it if it has to live longer.
  static TextRing ring;
  const int32_t n = spc_tab_count(count);
  char* out = ring.next();
  out[0] = 0;
  const char* s = text && *text ? text : " ";
  const uint64_t bytes = text_length_checked(s);
  if (n <= 0) return out;
  // One byte of the buffer is kept for the closing NUL. The test comes before the copying, so a
  // text that is too long is fatal and never cut.
  if (bytes * static_cast<uint64_t>(n) > TextRing::kBytes - 1) rt_raise_error(kFormatMsgSpcTooLong);
  char* w = out;
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(w, s, bytes);
    w += bytes;
  }
  *w = 0;
  return out;
}

const char* text_tab(double count) { return text_spc(count, "\t"); }
