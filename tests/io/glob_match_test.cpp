// The glob language and the small regex matcher of FILES conditions: example tables, the
// "**/" variants, class ranges over high bytes, regex quantifiers and anchors, the invalid
// pattern stop, patterns far longer than the machine stack could recurse over, patterns whose
// retries or variants multiply (bounded by the test's timeout), and both matchers against
// the former backtrackers and the full variant list, kept here as the reference.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/io/glob_match.h"
#include "io/glob_reference.h"
#include "runtime/text/regex_atoms.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool match;
};

TEST(GlobMatch, ExampleTable) {
  const GlobCase cases[] = {
      {"*.png", "a.png", true},        {"*.png", "sub/a.png", false},
      {"*.png", "a.PNG", false},       {"**/*.png", "sub/a.png", true},
      {"**/*.png", "x/y/a.png", true}, {"**/*.png", "a.jpg", false},
      {"src/**", "src/a.c", true},     {"src/**", "src/x/y.c", true},
      {"src/**", "src", false},        {"a?c", "abc", true},
      {"a?c", "a/c", false},           {"a?c", "ac", false},
      {"[!a-c]x", "dx", true},         {"[!a-c]x", "ax", false},
      {"[!a-c]x", "/x", false},        {"[^.]*", "readme", true},
      {"[^.]*", ".hidden", false},     {"a/*/c", "a/b/x/c", false},
      {"a/*/c", "a/b/c", true},        {"a/**/c", "a/b/x/c", true},
      {"*", "", true},                 {"", "", true},
      {"", "a", false},                {"a*", "a/b", false},
      {"a**", "a/b", true},            {"[]a", "a", false},
      {"[-a]", "-", true},             {"[a-]", "-", true},
      {"[ab", "a", true},              {"a\\b", "a\\b", true},
      {"*.c", ".c", true},             {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},      {"**b", "x/y/b", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  EXPECT_TRUE(glob_match(nullptr, nullptr));
  EXPECT_FALSE(glob_match(nullptr, "x"));
}

TEST(GlobMatch, VariantsLetDoubleStarSlashMatchNothing) {
  const GlobCase cases[] = {
      {"a/**/c", "a/c", true},           {"a/**/c", "a/b/x/c", true},
      {"src/**/*.c", "src/main.c", true}, {"src/**/*.c", "src/x/y.c", true},
      {"**/*.png", "a.png", true},        {"a/*/c", "a/c", false},
      {"**/x/**/y", "x/y", true},         {"**/x/**/y", "q/x/r/s/y", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_glob_match_variants(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
    EXPECT_EQ(dirs_glob_match_variants(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
  EXPECT_FALSE(glob_match("a/**/c", "a/c"));  // only through the variant
}

TEST(GlobMatch, VariantCountGrowth) {
  const struct {
    const char* pattern;
    long count;
  } cases[] = {{"a/b", 1}, {"a/**/b", 2}, {"a/**/b/**/c", 5}, {"a/**/b/**/c/**/d", 16},
               {"a/**/b/**/c/**/d/**/e", 65}};
  for (const auto& c : cases) EXPECT_EQ(glob_variant_count(c.pattern), c.count) << c.pattern;
  // 20 occurrences still count; from 21 on the count would pass LONG_MAX and stays there.
  EXPECT_EQ(glob_variant_count(orvtest::repeat_text("**/", 20).c_str()), 6613313319248080001L);
  EXPECT_EQ(glob_variant_count(orvtest::repeat_text("**/", 21).c_str()), LONG_MAX);
  EXPECT_EQ(glob_variant_count(orvtest::repeat_text("**/", 400).c_str()), LONG_MAX);
}

TEST(GlobMatch, HighByteRangesNeverMatchButSingleMembersDo) {
  // Bytes of 0x80 and above compare as negative: a range with an ASCII end never takes
  // them; between two high ends the signed order holds.
  const std::string hi(1, '\xE3');
  EXPECT_TRUE(glob_match("[\x80-\xFF]", "\x80"));
  EXPECT_FALSE(glob_match("[\xFF-\x80]", "\x80"));
  EXPECT_FALSE(glob_match("[\x01-\x7F]", hi.c_str()));
  EXPECT_FALSE(glob_match("[\x01-\xFF]", hi.c_str()));
  EXPECT_FALSE(glob_match("[a-\xFF]", hi.c_str()));
  EXPECT_TRUE(glob_match("[\xE3]", hi.c_str()));
  EXPECT_TRUE(glob_match("[!a-z]", hi.c_str()));
  // '?' is one byte, not one character.
  EXPECT_FALSE(glob_match("?", "\xE3\x81\x82"));
  EXPECT_TRUE(glob_match("???", "\xE3\x81\x82"));
}

TEST(GlobMatch, ClassMatchMovesPastTheClass) {
  const char* pattern = "[a-c]rest";
  const char* p = pattern + 1;
  EXPECT_TRUE(glob_class_match(&p, 'b'));
  EXPECT_STREQ(p, "rest");
  p = pattern + 1;
  EXPECT_FALSE(glob_class_match(&p, '/'));
  EXPECT_STREQ(p, "rest");
  const char* open = "ab";
  p = open;
  EXPECT_TRUE(glob_class_match(&p, 'b'));
  EXPECT_EQ(*p, 0);
}

TEST(GlobMatch, MillionLiteralBytesRunOnTheDefaultStack) {
  std::string text(1000000, 'x');
  text[999999] = 'y';
  EXPECT_TRUE(glob_match(text.c_str(), text.c_str()));
  std::string other = text;
  other[999999] = 'z';
  EXPECT_FALSE(glob_match(text.c_str(), other.c_str()));
  // Stars among the literals keep their choice points on the heap.
  std::string starred;
  for (int i = 0; i < 200000; ++i) starred += "x*";
  EXPECT_TRUE(glob_match(starred.c_str(), text.c_str()));
}

// The former route, kept as the reference: tests/io/glob_reference.h.

// Each case ran for minutes or ran out of memory with the former route; now a few pattern-
// times-name steps.
TEST(GlobMatch, HostilePatternsFinish) {
  const std::string a60(60, 'a');
  const std::string deep = orvtest::repeat_text("d/", 30) + "x";
  const struct {
    std::string pattern;
    std::string text;
    bool match;
  } cases[] = {
      {orvtest::repeat_text("*a", 9) + "*b", a60, false},
      {orvtest::repeat_text("*a", 9) + "*b", a60 + "b", true},
      {orvtest::repeat_text("*a", 9) + "*b", a60 + "/b", false},
      {orvtest::repeat_text("**a", 9) + "**b", a60 + "/" + a60 + "/c", false},
      {orvtest::repeat_text("**a", 9) + "**b", orvtest::repeat_text("a/", 30) + "b", true},
      {orvtest::repeat_text("*a", 40) + "*b", std::string(4000, 'a'), false},
      {orvtest::repeat_text("?*", 20) + "b", a60, false},
      {orvtest::repeat_text("**/", 11) + "x", "x", true},       // 11 "**/" in 34 bytes
      {orvtest::repeat_text("**/", 11) + "x", deep, true},
      {orvtest::repeat_text("**/", 11) + "x", deep + "y", false},
      {orvtest::repeat_text("**/", 11) + "x", "a/b/y", false},
      {orvtest::repeat_text("a/**/", 40) + "z", orvtest::repeat_text("a/", 40) + "z", true},
      {orvtest::repeat_text("a/**/", 40) + "z", orvtest::repeat_text("a/", 39) + "z", false},
      {orvtest::repeat_text("**/*a", 12) + "b", orvtest::repeat_text("q/a", 12) + "c", false},
      {"[" + orvtest::repeat_text("**/", 11) + "]", "*", true},  // inside a class: distinct variants only
      {"[" + orvtest::repeat_text("**/", 11) + "]", "/", false},
      // A long pattern that must back up: only the states entered are remembered.
      {orvtest::repeat_text("x*", 20000) + "y", std::string(100000, 'x') + "y", true},
      {orvtest::repeat_text("x*", 200) + "y", std::string(2000, 'x') + "/y", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files_glob_match_variants(c.pattern.c_str(), c.text.c_str()), c.match) << c.pattern << " vs " << c.text;
    EXPECT_EQ(dirs_glob_match_variants(c.pattern.c_str(), c.text.c_str()), c.match) << c.pattern << " vs " << c.text;
  }
  EXPECT_FALSE(glob_match((orvtest::repeat_text("*a", 9) + "*b").c_str(), a60.c_str()));
}

using GlobMatchDeathTest = orvtest::RuntimeTest;

// Distinct variants past the limit stop with the expansion message of each listing.
TEST_F(GlobMatchDeathTest, TooManyDistinctVariantsStop) {
  std::string pattern = "[";
  for (int i = 0; i < 17; ++i) pattern += std::string(1, static_cast<char>('a' + i)) + "**/";
  pattern += "]";
  EXPECT_EXIT(files_glob_match_variants(pattern.c_str(), "/"), ::testing::ExitedWithCode(1),
              "Out of memory while expanding FILES glob pattern");
  EXPECT_EXIT(dirs_glob_match_variants(pattern.c_str(), "/"), ::testing::ExitedWithCode(1),
              "Out of memory while expanding DIRS glob pattern");
}

// Fewer than `most` pieces drawn at random, joined.
template <size_t N>
std::string random_pattern(std::mt19937& rng, const char* const (&pieces)[N], size_t most) {
  std::string pattern;
  const size_t count = rng() % most;
  for (size_t i = 0; i < count; ++i) pattern += pieces[rng() % N];
  return pattern;
}

// Up to 8 bytes drawn at random from alphabet.
std::string random_text(std::mt19937& rng, const std::string& alphabet) {
  std::string text;
  const size_t length = rng() % 9;
  for (size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
  return text;
}

// Every pattern and text of this file's glob tables, and random patterns over the glob's own
// bytes ("**/" inside classes and after a third asterisk included), give the former result.
TEST(GlobMatch, AgreesWithTheFormerRoute) {
  const std::vector<std::string> table_patterns = {
      "*.png", "**/*.png", "src/**", "a?c", "[!a-c]x", "[^.]*", "a/*/c", "a/**/c", "*", "",
      "a*", "a**", "[]a", "[-a]", "[a-]", "[ab", "a\\b", "*.c", "a*b*c", "**b", "src/**/*.c",
      "**/x/**/y", "[\x80-\xff]", "[\xe9]"};
  const std::vector<std::string> table_texts = {
      "a.png", "sub/a.png", "a.PNG", "x/y/a.png", "a.jpg", "src/a.c", "src/x/y.c", "src", "abc",
      "a/c", "ac", "dx", "ax", "/x", "readme", ".hidden", "a/b/x/c", "a/b/c", "", "a", "a/b",
      "-", "a\\b", ".c", "axxbyyc", "axxbyy", "x/y/b", "src/main.c", "x/y", "q/x/r/s/y", "\xe9"};
  for (const auto& p : table_patterns) {
    for (const auto& t : table_texts) {
      ASSERT_EQ(glob_match(p.c_str(), t.c_str()), reference_glob(p.c_str(), t.c_str())) << p << " vs " << t;
      ASSERT_EQ(files_glob_match_variants(p.c_str(), t.c_str()), reference_variants(p, t)) << p << " vs " << t;
    }
  }
  static const char* const pieces[] = {"a", "b", "/", "*", "**", "**/", "?", "[ab]", "[!a]", "[",
                                       "]", "-", "[a-b]", "***/", "[**/]"};
  std::mt19937 rng(20261215);
  for (int n = 0; n < 20000; ++n) {
    const std::string pattern = random_pattern(rng, pieces, 7);
    const std::string text = random_text(rng, "ab/*-][");
    ASSERT_EQ(glob_match(pattern.c_str(), text.c_str()), reference_glob(pattern.c_str(), text.c_str()))
        << pattern << " vs " << text;
    ASSERT_EQ(files_glob_match_variants(pattern.c_str(), text.c_str()), reference_variants(pattern, text))
        << pattern << " vs " << text;
  }
}

struct RegexCase {
  const char* pattern;
  const char* options;
  const char* text;
  bool match;
};

using FilesRegex = orvtest::RuntimeWorkDirTest;

TEST_F(FilesRegex, AnchorsQuantifiersAndCase) {
  const RegexCase cases[] = {
      {"ab?c", "", "ac", true},     {"ab?c", "", "abc", true},   {"ab?c", "", "abbc", false},
      {"a+", "", "xaa", true},      {"^a+", "", "b", false},     {"^a+b", "", "aaab", true},
      {"^$", "", "", true},         {"^$", "", "a", false},      {"$", "", "abc", true},
      {"^", "", "x", true},         {"", "", "x", true},         {"c$", "", "abc", true},
      {"c$", "", "cab", false},     {"a$b", "", "a$b", true},    {"x^", "", "x^", true},
      {"^TEST", "i", "test_a.c", true}, {"^TEST", "", "test_a.c", false},
      {"^TEST", "xI", "test_a.c", true}, {"a.c", "", "abc", true}, {"a\\.c", "", "abc", false},
      {"[0-9]+\\.png", "", "x12.png", true}, {"(a|b)", "", "a", false},
      {"(a|b)", "", "(a|b)", true}, {"a*b", "", "b", true},      {"^a*$", "", "aaaa", true},
      {"^a*$", "", "aaba", false}, {"[]x]", "", "]", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files_regex_search(c.pattern, c.options, c.text), c.match)
        << c.pattern << " /" << c.options << " vs " << c.text;
}

TEST_F(FilesRegex, MatchHereMayEndEarly) {
  bool valid = true;
  EXPECT_TRUE(mini_regex_match_here("ab", "abc", false, &valid));
  EXPECT_FALSE(mini_regex_match_here("$", "abc", false, &valid));
  EXPECT_TRUE(valid);
}

TEST_F(FilesRegex, UnterminatedClassStopsOnlyWhenReached) {
  // The attempt fails at 'q' before it reaches the class.
  EXPECT_FALSE(files_regex_search("^q[a", "", "xyz"));
  EXPECT_FALSE(files_regex_search("q\\", "", "abc"));
  EXPECT_EXIT(files_regex_search("x[a", "", "xa"), ::testing::ExitedWithCode(1),
              "Invalid regex pattern after expansion");
  EXPECT_EXIT(files_regex_search("a\\", "", "a"), ::testing::ExitedWithCode(1),
              "Invalid regex pattern after expansion");
}

TEST_F(FilesRegex, LongPatternsRunOnTheDefaultStack) {
  // A tenth of the length under the sanitizers, whose frames are larger too.
  const size_t length = ORVTEST_ASAN ? 100000 : 1000000;
  std::string text(length, 'x');
  EXPECT_TRUE(files_regex_search(("^" + text + "$").c_str(), "", text.c_str()));
  std::string starred;
  for (size_t i = 0; i < length / 10; ++i) starred += "x*";
  EXPECT_TRUE(files_regex_search(("^" + starred + "$").c_str(), "", text.c_str()));
}

// --- The former small regex route, kept as the reference -----------------------------------

// The former attempt at one position: every quantifier tried zero occurrences first, backing
// up to the latest choice. A malformed atom fails the attempt and clears *valid.
bool reference_regex_here(const char* r, const char* s, bool ignore_case, bool* valid) {
  struct Choice {
    const char* rest;
    const char* at;
    const char* atom;
    const char* atom_end;
    bool repeat;
  };
  std::vector<Choice> choices;
  auto atom_matches = [&](const char* a, const char* e, const char* at) {
    bool ok = true;
    const bool m = regex_atom_matches(a, e, static_cast<unsigned char>(*at), ignore_case, &ok);
    if (!ok) *valid = false;
    return ok && m;
  };
  for (;;) {
    bool failed = false;
    while (!failed) {
      if (*r == 0) return true;
      if (r[0] == '$' && r[1] == 0) {
        if (*s == 0) return true;
        failed = true;
        break;
      }
      bool ok = true;
      const char* e = regex_atom_end(r, &ok);
      if (!ok) {
        *valid = false;
        failed = true;
        break;
      }
      const char q = *e;
      if (q == '?' || q == '*') {
        choices.push_back({e + 1, s, r, e, q == '*'});
        r = e + 1;
      } else if (q == '+') {
        if (!atom_matches(r, e, s)) {
          failed = true;
        } else {
          choices.push_back({e + 1, s + 1, r, e, true});
          r = e + 1;
          ++s;
        }
      } else if (atom_matches(r, e, s)) {
        r = e;
        ++s;
      } else {
        failed = true;
      }
    }
    if (!*valid) return false;
    for (;;) {
      if (choices.empty()) return false;
      Choice& top = choices.back();
      if (top.atom && atom_matches(top.atom, top.atom_end, top.at)) {
        ++top.at;
        r = top.rest;
        s = top.at;
        if (!top.repeat) top.atom = nullptr;
        break;
      }
      if (!*valid) return false;
      choices.pop_back();
    }
  }
}

// The former search: 1 match, 0 no match, -1 the invalid-pattern stop.
int reference_regex_search(const std::string& pattern, bool ignore_case, const std::string& text) {
  bool valid = true;
  bool found = false;
  const char* r = pattern.c_str();
  if (*r == '^') {
    found = reference_regex_here(r + 1, text.c_str(), ignore_case, &valid);
  } else {
    for (const char* s = text.c_str();; ++s) {
      found = reference_regex_here(r, s, ignore_case, &valid);
      if (found || !valid || *s == 0) break;
    }
  }
  return valid ? (found ? 1 : 0) : -1;
}

// Each case took minutes or more with the former route (a*a*...: every split of the a's is
// tried at every start); now a few pattern-times-name steps.
TEST_F(FilesRegex, HostilePatternsFinish) {
  const std::string a60(60, 'a');
  const std::string a4000(4000, 'a');
  const struct {
    std::string pattern;
    const char* options;
    std::string text;
    bool match;
  } cases[] = {
      {orvtest::repeat_text("a*", 10) + "b", "", a60, false},
      {orvtest::repeat_text("a*", 10) + "b", "", a60 + "b", true},
      {orvtest::repeat_text("A*", 10) + "b", "i", a60, false},
      {"^" + orvtest::repeat_text("a*", 10) + "$", "", a60 + "c", false},
      {orvtest::repeat_text("a?", 30) + orvtest::repeat_text("a", 30) + "b", "", a60, false},
      {orvtest::repeat_text(".*", 12) + "=", "", a60, false},
      {orvtest::repeat_text("a+", 20) + "b", "", a4000, false},
      {orvtest::repeat_text("[a-c]*", 40) + "x", "", a4000, false},
      {orvtest::repeat_text("[a-c]*", 40) + "a$", "", a4000, true},
      {orvtest::repeat_text("a*", 2000) + "b", "", a4000, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(files_regex_search(c.pattern.c_str(), c.options, c.text.c_str()), c.match)
        << c.pattern << " /" << c.options << " vs " << c.text.size() << " bytes";
  bool valid = true;
  EXPECT_FALSE(mini_regex_match_here((orvtest::repeat_text("a*", 10) + "b").c_str(), a60.c_str(), false, &valid));
  EXPECT_TRUE(valid);
}

// A malformed atom behind many quantifiers is still found by the first attempt that gets
// there, and only then.
TEST_F(FilesRegex, HostilePatternWithAnUnterminatedClassStops) {
  const std::string pattern = orvtest::repeat_text("a*", 10) + "b[x";
  EXPECT_FALSE(files_regex_search(pattern.c_str(), "", std::string(60, 'a').c_str()));
  EXPECT_EXIT(files_regex_search(pattern.c_str(), "", (std::string(60, 'a') + "b").c_str()),
              ::testing::ExitedWithCode(1), "Invalid regex pattern after expansion");
}

// Every pattern and text of this file's regex table, and random patterns over the dialect's
// own bytes (anchors, quantifiers, classes, escapes, malformed atoms), give the former
// result, the invalid-pattern stop included; mini_regex_match_here agrees at every start.
TEST_F(FilesRegex, AgreesWithTheFormerRoute) {
  const std::vector<std::string> table_patterns = {
      "ab?c", "a+", "^a+", "^a+b", "^$", "$", "^", "", "c$", "a$b", "x^", "^TEST", "a.c",
      "a\\.c", "[0-9]+\\.png", "(a|b)", "a*b", "^a*$", "[]x]", "^q[a", "q\\", "x[a", "a\\"};
  const std::vector<std::string> table_texts = {
      "ac", "abc", "abbc", "xaa", "b", "aaab", "", "a", "x", "cab", "a$b", "x^", "test_a.c",
      "x12.png", "(a|b)", "aaaa", "aaba", "]", "xyz", "xa", "TEST"};
  for (const auto& p : table_patterns) {
    for (const auto& t : table_texts) {
      for (const bool fold : {false, true}) {
        const int expected = reference_regex_search(p, fold, t);
        if (expected < 0) continue;  // the stop is checked on the random patterns below
        ASSERT_EQ(files_regex_search(p.c_str(), fold ? "i" : "", t.c_str()), expected == 1)
            << p << " vs " << t;
      }
    }
  }
  static const char* const pieces[] = {"a", "b", "A", ".", "?", "*", "+", "$", "^", "[ab]",
                                       "[^a]", "[", "]", "\\", "\\*", "[a-b]", "[]a]", "x"};
  std::mt19937 rng(20261216);
  int stops = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string pattern = random_pattern(rng, pieces, 8);
    const std::string text = random_text(rng, "abAB$^[]*x");
    const bool fold = rng() % 2 == 0;
    const int expected = reference_regex_search(pattern, fold, text);
    // The stop is fatal, so here it is compared through mini_regex_match_here's flag.
    bool any_invalid = false;
    const bool anchored = !pattern.empty() && pattern[0] == '^';
    for (size_t at = 0; at <= text.size(); ++at) {
      bool valid = true;
      bool ref_valid = true;
      const char* rest = pattern.c_str() + (anchored ? 1 : 0);
      const bool here = mini_regex_match_here(rest, text.c_str() + at, fold, &valid);
      const bool ref_here = reference_regex_here(rest, text.c_str() + at, fold, &ref_valid);
      ASSERT_EQ(here, ref_here) << pattern << " vs " << text << " at " << at;
      ASSERT_EQ(valid, ref_valid) << pattern << " vs " << text << " at " << at;
      any_invalid = any_invalid || !valid;
      if (anchored) break;
    }
    if (expected < 0) {
      ++stops;
      ASSERT_TRUE(any_invalid) << pattern << " vs " << text;
    } else {
      ASSERT_EQ(files_regex_search(pattern.c_str(), fold ? "i" : "", text.c_str()), expected == 1)
          << pattern << " vs " << text;
    }
  }
  EXPECT_GT(stops, 0);  // the random patterns do reach malformed atoms
}

}  // namespace
