// The "C" locale object is made once and kept for the life of the process.
#include "runtime/platform/c_numbers.h"

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Converts between text and numbers by "C" locale rules, such as the point as decimal sign. The
// functions share one locale object, created on first use; without it they fall back on the
// current locale.
locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

double plat_strtod_c(const char* text, char** end) {
  locale_t c = c_locale();
  return c != static_cast<locale_t>(0) ? strtod_l(text, end, c) : strtod(text, end);
}

unsigned long long plat_strtoull_c(const char* text, char** end, int base) {
  locale_t c = c_locale();
  return c != static_cast<locale_t>(0) ? strtoull_l(text, end, base, c) : strtoull(text, end, base);
}

int plat_format_double_c(char* buffer, size_t size, const char* format, double value) {
  locale_t c = c_locale();
  // uselocale affects the calling thread only. Its earlier setting is kept and put back after
  // formatting.
  locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(buffer, size, format, value);
#pragma GCC diagnostic pop
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  return n;
}
