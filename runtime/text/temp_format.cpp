// Formatting into statement temporaries: the format check, then a measuring run,
// then the real run into a temporary of exactly the measured size.
#include "runtime/text/temp_format.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/temps.h"
#include "runtime/text/format.h"
#include "runtime/text/text_messages.h"

namespace {

// True when the format holds a "%n" conversion (after flags, width, precision and
// length modifiers).
bool has_n_conversion(const char* format) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0123456789.*'", *p)) ++p;
    while (*p && std::strchr("hlLqjzt", *p)) ++p;
    if (*p == 'n') return true;
    if (!*p) break;
  }
  return false;
}

}  // namespace

char* temp_vformat(const char* format, va_list ap) {
  if (!format) format = "";
  format_check_spec(format);
  if (has_n_conversion(format)) rt_raise_error(kFormatMsgLengthFailed);
  va_list again;
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  if (n < 0) {
    va_end(again);
    rt_raise_error(kFormatMsgLengthFailed);
  }
  if (n > kMaxFormatBytes) {
    va_end(again);
    rt_raise_error(kFormatMsgResultTooLong);
  }
  char* out = static_cast<char*>(temp_alloc(static_cast<uint64_t>(n) + 1));
  int m = std::vsnprintf(out, static_cast<size_t>(n) + 1, format, again);
  va_end(again);
  if (m != n) rt_raise_error(kFormatMsgOutputFailed);
  return out;
}

char* temp_format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char* r = temp_vformat(format, ap);
  va_end(ap);
  return r;
}
