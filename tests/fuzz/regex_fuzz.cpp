// Fuzz target for the regex engine: the first byte picks the flags (bit 0 'i', bit 1 'm'),
// the rest is a pattern and a text separated by the first NUL. The pattern is validated and
// compiled; a valid one is searched from every position with the three search forms, then
// handed to REGEXREPLACE and REGEXSPLIT. Inputs with more than kMaxQuantifiers quantifier
// characters or a text above kMaxText bytes are skipped: the engine has no step limit, and
// the time of a non-matching search grows as the text length to the power of the repeated
// atoms, which is the documented limit and no finding.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (tests/fuzz/seeds/regex and committed crash files run that way under ctest).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/text/regex.h"
#include "runtime/text/regex_commands.h"
#include "fuzz_runtime.h"

namespace {

constexpr size_t kMaxQuantifiers = 3;
constexpr size_t kMaxText = 96;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_prepare_runtime_once(false);
  const char* flags_by_bits[] = {"g", "gi", "gm", "gim"};
  const char* flags = flags_by_bits[data[0] & 3];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string pattern = rest.substr(0, nul);
  std::string text = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
  text = text.substr(0, text.find('\0'));
  size_t quantifiers = 0;
  for (char c : pattern) quantifiers += (c == '*' || c == '+' || c == '?');
  if (quantifiers > kMaxQuantifiers || text.size() > kMaxText) return 0;

  CompiledRegex rx{};
  const bool valid = regex_validate(pattern.c_str());
  const int status = regex_compile_escaped(&rx, pattern.c_str(), regex_parse_flags(flags));
  if (status != kRegexOk) {
    if (status != kRegexInvalid) __builtin_trap();
    return 0;
  }
  // The escape conversion never changes validity.
  if (!valid && pattern.find('\\') == std::string::npos) __builtin_trap();
  const char* whole = text.c_str();
  for (size_t at = 0; at <= text.size(); ++at) {
    RegexSpan spans[kRegexSpanCount];
    for (auto& s : spans) s = {-1, -1};
    const size_t remaining = text.size() - at;
    int found = regex_search_at(&rx, whole, whole + at, true, spans, flags);
    if (found == kRegexOk && (spans[0].start < 0 || spans[0].start > spans[0].end ||
                              static_cast<size_t>(spans[0].end) > remaining)) {
      __builtin_trap();
    }
    found = regex_search_lines(&rx, whole, whole + at, kRegexSpanCount, spans, flags);
    if (found == kRegexInvalid) __builtin_trap();
  }
  regex_free(&rx);
  regex_replace(whole, pattern.c_str(), flags, "<$0>");
  regex_split("fuzzParts", whole, pattern.c_str(), flags);
  temp_free_all();
  return 0;
}
