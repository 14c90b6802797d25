// Number texts. The shortest exact text tries "%.15g", "%.16g" and "%.17g" and keeps the
// first that strtod reads back as the same double, so 0.1 prints as "0.1" while 0.1 + 0.2
// keeps the 17 digits that tell it apart.
#include "runtime/core/number_text.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"

namespace {

constexpr const char* kNullText = "NULL";
constexpr int kFirstPrecision = 15;
constexpr int kLastPrecision = 17;

// True when text is consumed completely by strtod and gives exactly value (with the sign
// of a zero). std::from_chars reads the same "C"-locale decimal forms as strtod, exactly
// rounded, and much faster; it answers out of range where strtod would give an infinity
// or a value that underflowed, and those few texts go to strtod itself.
bool reads_back(const char* text, size_t length, double value) {
  double back = 0;
  auto [end, ec] = std::from_chars(text, text + length, back);
  if (ec != std::errc()) {
    char* stop = nullptr;
    back = std::strtod(text, &stop);
    end = stop;
  }
  if (end != text + length) return false;
  if (back != value) return false;
  return value != 0 || std::signbit(back) == std::signbit(value);
}

// Writes "%.*g" of value with precision into buffer (cut to size) and returns the length
// of the whole text, as snprintf would. std::to_chars with the general format and a
// precision produces exactly the printf text.
size_t format_general(char* buffer, size_t size, double value, int precision) {
  char text[kNumberTextBytes];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
  if (ec != std::errc()) return static_cast<size_t>(std::snprintf(buffer, size, "%.*g", precision, value));
  size_t length = static_cast<size_t>(end - text);
  size_t kept = length < size ? length : size - 1;
  std::memcpy(buffer, text, kept);
  buffer[kept] = 0;
  return length;
}

// Significant digits of the shortest text that reads back as value: no precision below it
// can read back, so the search may start there.
int shortest_digit_count(double value) {
  char text[kNumberTextBytes];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  if (ec != std::errc()) return kFirstPrecision;
  int digits = 0;
  for (const char* p = text; p < end && *p != 'e'; ++p) digits += (*p >= '0' && *p <= '9');
  return digits;
}

}  // namespace

size_t format_number_general(char* buffer, size_t size, double value, int precision) {
  if (!buffer || size == 0) return 0;
  return format_general(buffer, size, value, precision);
}

void format_number_shortest(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return;
  int saved_errno = errno;
  if (rt_is_null(value)) {
    text_copy_cut(buffer, size, kNullText);
    errno = saved_errno;
    return;
  }
  if (std::isinf(value)) {
    std::snprintf(buffer, size, "%.*g", kFirstPrecision, value);
    errno = saved_errno;
    return;
  }
  int start = shortest_digit_count(value);
  if (start < kFirstPrecision) start = kFirstPrecision;
  if (start > kLastPrecision) start = kLastPrecision;
  for (int precision = start; precision <= kLastPrecision; ++precision) {
    size_t length = format_general(buffer, size, value, precision);
    if (length < size && reads_back(buffer, length, value)) break;
  }
  errno = saved_errno;
}

char* format_number_temp(double value) {
  char* out = static_cast<char*>(temp_alloc(kNumberTextBytes));
  format_number_shortest(out, kNumberTextBytes, value);
  return out;
}

char* format_number_ring(double value) {
  static NumberTextRing ring;
  char* out = ring.next();
  format_number_shortest(out, NumberTextRing::kBytes, value);
  return out;
}

void format_number_printed_into(char* buffer, size_t size, double value) {
  if (!buffer || size == 0) return;
  if (rt_is_null(value)) {
    text_copy_cut(buffer, size, kNullText);
    return;
  }
  std::snprintf(buffer, size, "%.15g", value);
}

void print_number(double value) {
  char text[kNumberTextBytes];
  format_number_printed_into(text, sizeof text, value);
  std::fputs(text, stdout);
}

char* format_number_as_printed(double value) {
  char* out = static_cast<char*>(temp_alloc(kNumberTextBytes));
  format_number_printed_into(out, kNumberTextBytes, value);
  return out;
}

double text_to_number_strict(const char* text) {
  if (!text) return rt_null_value();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (ascii_is_space(*p)) ++p;
  if (!*p) return rt_null_value();
  const char* start = reinterpret_cast<const char*>(p);
  char* end = nullptr;
  int saved_errno = errno;
  errno = 0;
  double value = std::strtod(start, &end);
  bool range_error = errno == ERANGE;
  errno = saved_errno;
  if (end == start) return rt_null_value();
  const unsigned char* q = reinterpret_cast<const unsigned char*>(end);
  while (ascii_is_space(*q)) ++q;
  if (*q) return rt_null_value();
  if (range_error || std::isnan(value)) return rt_null_value();
  return value;
}

double text_first_number(const char* text) {
  if (!text) return rt_null_value();
  const char* start = nullptr;
  const char* end = nullptr;
  double value = 0;
  const int saved_errno = errno;
  const bool found = rt_vals_next_number(text, &start, &end, &value);
  errno = saved_errno;
  return found ? value : rt_null_value();
}
