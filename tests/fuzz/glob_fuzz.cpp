// Fuzz target for the glob matcher of FILES and DIRS conditions: a pattern and a name split
// at the first NUL. glob_match runs on every input; the "**/" variant matchers run where
// they cannot stop the program (which they do by design past kGlobMaxVariants distinct
// variants): a variant list within that bound, or every "**/" a plain group matched in
// place (no class, no third asterisk before it). The FILES and DIRS forms must agree. Where the former matchers kept as the
// reference (tests/io/glob_reference.h) finish quickly (a few asterisk runs, a short name,
// a short variant list), both present matchers must give their answers.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/io/glob_match.h"
#include "tests/io/glob_reference.h"

namespace {

// The reference backtracks over every asterisk run: time of the order of the name's length
// to the power of the runs, times the variants. Within these it stays well under a second.
constexpr int kReferenceMaxStarRuns = 4;
constexpr size_t kReferenceMaxName = 24;
constexpr long kReferenceMaxVariants = 16;

int star_runs(const std::string& pattern) {
  int runs = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '*' && (i == 0 || pattern[i - 1] != '*')) ++runs;
  }
  return runs;
}

// No class anywhere and no "**/" after a third asterisk: every "**/" is matched in place.
bool plain_groups(const std::string& pattern) {
  if (pattern.find('[') != std::string::npos) return false;
  for (size_t at = pattern.find("**/"); at != std::string::npos; at = pattern.find("**/", at + 1)) {
    if (at > 0 && pattern[at - 1] == '*') return false;
  }
  return true;
}

[[noreturn]] void fail(const char* what, const std::string& pattern, const std::string& name) {
  std::fprintf(stderr, "glob: %s: pattern \"%s\", name \"%s\"\n", what, pattern.c_str(), name.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string pattern = input.substr(0, cut);
  std::string name = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  name = name.substr(0, name.find('\0'));
  const bool plain = glob_match(pattern.c_str(), name.c_str());
  const long variants = glob_variant_count(pattern.c_str());
  if (variants < 1 || (static_cast<size_t>(variants) > kGlobMaxVariants && !plain_groups(pattern))) return 0;
  const bool files = files_glob_match_variants(pattern.c_str(), name.c_str());
  if (dirs_glob_match_variants(pattern.c_str(), name.c_str()) != files) fail("FILES and DIRS differ", pattern, name);
  if (plain && !files) fail("the pattern itself matches but its variants do not", pattern, name);
  if (star_runs(pattern) > kReferenceMaxStarRuns || name.size() > kReferenceMaxName ||
      variants > kReferenceMaxVariants) {
    return 0;
  }
  if (plain != reference_glob(pattern.c_str(), name.c_str())) fail("glob_match differs from the reference", pattern, name);
  if (files != reference_variants(pattern, name)) fail("the variants differ from the reference", pattern, name);
  return 0;
}
