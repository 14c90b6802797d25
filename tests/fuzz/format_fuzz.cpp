// Fuzz target for FORMAT's checks of its format text (format_check_spec and the
// one-conversion parse behind format_int32 and format_double). The first byte picks the
// number form (bit 0) and a value from a small table (the other bits); the rest, up to a NUL,
// is the format text. A plain model of the rules decides whether FORMAT takes it: literal
// text and "%%", at most one conversion of flags "-+ #0", a width, a precision (no "*"), a
// length modifier and a conversion the form allows. Only a format text it takes reaches the
// runtime, since a refused one stops the program by design: a taken one that stops it shows
// as an exit, and a taken one without a length modifier must give what the C library's
// snprintf gives for the value. Widths and precisions above kFuzzMaxWidth are skipped.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_runtime.h"
#include "runtime/core/temps.h"
#include "runtime/text/format.h"

namespace {

// Larger widths and precisions give long results without reaching new code.
constexpr long kFuzzMaxWidth = 4096;

const int32_t kInts[] = {0, 1, -1, 42, 2147483647, -2147483647 - 1, 255, 65, -300, 123456};
const double kDoubles[] = {0.0, -0.0, 1.5, -2.25, 1e300, 1e-300, NAN, INFINITY, -INFINITY, 123456.789};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at s[*i]; false past kFuzzMaxWidth.
bool small_number(const std::string& s, size_t* i) {
  long v = 0;
  for (; *i < s.size() && digit(s[*i]); ++*i) {
    v = v * 10 + (s[*i] - '0');
    if (v > kFuzzMaxWidth) return false;
  }
  return true;
}

// Whether FORMAT takes the format text for the form; *length_given says a length modifier
// was used.
bool model_takes(const std::string& s, bool integer, bool* length_given) {
  bool converted = false;
  *length_given = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    ++i;
    if (i < s.size() && s[i] == '%') continue;
    if (converted) return false;
    while (i < s.size() && std::strchr("-+ #0", s[i])) ++i;
    if (!small_number(s, &i)) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (!small_number(s, &i)) return false;
    }
    std::string length;
    if (s.compare(i, 2, "hh") == 0 || s.compare(i, 2, "ll") == 0) {
      length = s.substr(i, 2);
    } else if (i < s.size() && std::strchr("hlqjztL", s[i])) {
      length = s.substr(i, 1);
    }
    i += length.size();
    if (i >= s.size()) return false;
    const char c = s[i];
    if (integer) {
      if (c == 'c' ? !length.empty() : (!std::strchr("diouxX", c) || length == "L")) return false;
    } else if (!std::strchr("fFeEgGaA", c) || !(length.empty() || length == "l" || length == "L")) {
      return false;
    }
    *length_given = !length.empty();
    converted = true;
  }
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "format: %s: \"%s\"\n", what, text.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz_prepare_runtime_once(false);
  const bool integer = (data[0] & 1) == 0;
  const size_t pick = (data[0] >> 1) % 10;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));
  bool length_given = false;
  if (!model_takes(text, integer, &length_given)) return 0;
  format_check_spec(text.c_str());
  const char* got = integer ? format_int32(text.c_str(), kInts[pick]) : format_double(text.c_str(), kDoubles[pick]);
  if (got == nullptr) fail("no result", text);
  if (!length_given) {
    std::vector<char> want(text.size() + 2 * kFuzzMaxWidth + 400);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    if (integer) {
      std::snprintf(want.data(), want.size(), text.c_str(), kInts[pick]);
    } else {
      std::snprintf(want.data(), want.size(), text.c_str(), kDoubles[pick]);
    }
#pragma GCC diagnostic pop
    if (std::strcmp(got, want.data()) != 0) fail("the result differs from snprintf's", text);
  }
  temp_free_all();
  return 0;
}
