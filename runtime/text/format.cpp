// The FORMAT format check: flags, then a width and a precision of at most 64 MiB
// each, scanned once from the start; "%%" is passed over.
#include "runtime/text/format.h"

#include <cstring>

#include "runtime/core/errors.h"

namespace {

// Reads decimal digits at *p into a bounded value; fatal with message past the bound.
void read_bounded_digits(const char** p, const char* message) {
  long v = 0;
  while (**p >= '0' && **p <= '9') {
    long d = **p - '0';
    if (v > (kMaxFormatBytes - d) / 10) rt_raise_error(message);
    v = v * 10 + d;
    ++*p;
  }
}

}  // namespace

void format_check_spec(const char* format) {
  if (!format) return;
  (void)text_length_checked(format);
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    ++p;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    read_bounded_digits(&p, "FORMAT width exceeds 64 MiB limit");
    if (*p == '*') rt_raise_error("Unresolved FORMAT width");
    if (*p == '.') {
      ++p;
      if (*p == '*') rt_raise_error("Unresolved FORMAT precision");
      read_bounded_digits(&p, "FORMAT precision exceeds 64 MiB limit");
    }
  }
}
