// The regex engine: the dialect's edge cases as one table, validation, the searches' line
// rules, status texts, long patterns on the default stack, patterns whose retries multiply
// (bounded by the test's timeout), the budgeted and simulated routes against the plain
// backtracker, and a differential check of the first match against python3's re.
#include "runtime/text/regex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;

using RegexEngineTest = orvtest::RuntimeTest;
using RegexEngineDeathTest = orvtest::RuntimeTest;
using RegexDifferentialTest = orvtest::RuntimeWorkDirTest;

struct ExecCase {
  const char* pattern;
  const char* flags;
  const char* text;
  int status;
  int32_t start;
  int32_t end;
};

// Status and span of the first match of pattern (escapes converted, as every command does).
ExecCase run(const char* pattern, const char* flags, const char* text) {
  CompiledRegex rx{};
  int status = regex_compile_escaped(&rx, pattern, regex_parse_flags(flags));
  RegexSpan span{-1, -1};
  if (status == kRegexOk) status = regex_search(&rx, text, true, &span);
  regex_free(&rx);
  return {pattern, flags, text, status, span.start, span.end};
}

TEST_F(RegexEngineTest, DialectEdgeCases) {
  const ExecCase cases[] = {
      {"ab?", "", "abc", 0, 0, 1},           // '?' tries zero occurrences first
      {"colou?r", "", "colour", 0, 0, 6},    // ... and one when zero fails
      {"a*", "", "baaa", 0, 0, 0},           // leftmost wins over longest
      {"a+", "", "baaa", 0, 1, 4},
      {"a*", "", "aaab", 0, 0, 3},           // greedy
      {"^b", "", "ab", 1, -1, -1},
      {"b$", "", "ab", 0, 1, 2},
      {"b$", "", "ab\n", 1, -1, -1},         // not before a final line feed
      {"b$", "m", "ab\n", 1, -1, -1},        // not even with m
      {"$", "", "abc", 0, 3, 3},
      {"", "", "abc", 0, 0, 0},
      {"a^b", "", "xa^b", 0, 1, 4},          // '^' inside is literal
      {"a$b", "", "a$b", 0, 0, 3},           // '$' inside is literal
      {"(x)", "", "((x))", 0, 1, 4},         // no groups
      {"a|b", "", "b a|b", 0, 2, 5},         // no alternation
      {"[]a]", "", "x]", 0, 1, 2},
      {"[]a]", "", "xa", 0, 1, 2},
      {"[!a-c]", "", "bd", 0, 1, 2},
      {"[!a-c]", "", "abc", 1, -1, -1},
      {"[^a-c]", "", "bd", 0, 1, 2},
      {"[a-]", "", "x-", 0, 1, 2},
      {"[A-Z]", "i", "q", 0, 0, 1},
      {"[A-Z]", "", "q", 1, -1, -1},
      {"[a\\]]", "", "x]", 0, 1, 2},         // escaped member
      {"[a-\\z]", "", "m", 0, 0, 1},         // escaped range end
      {"\\d", "", "5d", 0, 1, 2},            // the letter d, no shorthand
      {"\\d", "", "5", 1, -1, -1},
      {"\\.", "", "a.", 0, 1, 2},
      {"\\.", "", "ab", 1, -1, -1},
      {"a\\nb", "", "a\nb", 0, 0, 3},        // front-end escape
      {"\\\\n", "", "\\n", 0, 0, 2},         // an escaped backslash then n
      {"\xC3\x89", "i", "\xC3\xA9", 1, -1, -1},  // only ASCII letters fold
      {"ABC", "i", "xabc", 0, 1, 4},
      {"a.b", "", "a\xC3\xA9" "b", 1, -1, -1},   // '.' is one byte
      {"a..b", "", "a\xC3\xA9" "b", 0, 0, 4},
      {"a**", "", "aa*", 0, 0, 3},           // second quantifier is a literal star
      {"*a", "", "x*a", 0, 1, 3},            // a leading quantifier is a literal
      {"^*", "", "*", 0, 0, 1},
      {"^", "", "abc", 0, 0, 0},
      {"^$", "", "", 0, 0, 0},
      {"^$", "", "a", 1, -1, -1},
      {"x*$", "", "abxx", 0, 2, 4},
      {"[a-c]+[0-9]", "", "zzabc9", 0, 2, 6},
      {"a?b?c", "", "xc", 0, 1, 2},
      {".*c", "", "abcabc", 0, 0, 6},
      {"[abc", "", "a", 2, -1, -1},
      {"ab\\", "", "ab", 2, -1, -1},
      {"[]", "", "]", 2, -1, -1},
      {"[^]", "", "]", 2, -1, -1},
      {"[]]", "", "]", 0, 0, 1},
  };
  for (const ExecCase& c : cases) {
    ExecCase got = run(c.pattern, c.flags, c.text);
    EXPECT_EQ(got.status, c.status) << "pattern '" << c.pattern << "' text '" << c.text << "'";
    if (c.status == kRegexOk) {
      EXPECT_EQ(got.start, c.start) << "pattern '" << c.pattern << "' text '" << c.text << "'";
      EXPECT_EQ(got.end, c.end) << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
  }
}

TEST_F(RegexEngineTest, ValidationAndCompile) {
  EXPECT_TRUE(regex_validate(""));
  EXPECT_TRUE(regex_validate(nullptr));
  EXPECT_TRUE(regex_validate("^$"));
  EXPECT_TRUE(regex_validate("a$$"));
  EXPECT_FALSE(regex_validate("a\\"));
  EXPECT_FALSE(regex_validate("[a"));
  EXPECT_FALSE(regex_validate("x[\\]"));  // the escape swallows the only ']'

  CompiledRegex rx{};
  EXPECT_EQ(regex_compile(&rx, "[a", 1), kRegexInvalid);
  EXPECT_EQ(rx.pattern, nullptr);
  EXPECT_EQ(regex_compile(nullptr, "a", 1), kRegexInvalid);
  const uint64_t used = mem_used_bytes();
  ASSERT_EQ(regex_compile_escaped(&rx, "a\\tb\\q\\", 7), kRegexInvalid);  // trailing backslash
  ASSERT_EQ(regex_compile_escaped(&rx, "a\\tb\\q", 7), kRegexOk);
  EXPECT_STREQ(rx.pattern, "a\tb\\q");
  EXPECT_EQ(rx.flags, 7);
  regex_free(&rx);
  EXPECT_EQ(rx.pattern, nullptr);
  EXPECT_EQ(rx.flags, 0);
  regex_free(&rx);  // safe twice
  EXPECT_EQ(mem_used_bytes(), used);
  EXPECT_EQ(regex_search(&rx, "a", true, nullptr), kRegexInvalid);  // nothing compiled
}

TEST_F(RegexEngineTest, FlagsText) {
  EXPECT_EQ(regex_parse_flags(nullptr), 1);
  EXPECT_EQ(regex_parse_flags("gx"), 1);
  EXPECT_EQ(regex_parse_flags("I"), 3);
  EXPECT_EQ(regex_parse_flags("mi"), 7);
  EXPECT_TRUE(regex_flags_global("xG"));
  EXPECT_FALSE(regex_flags_global("im"));
  EXPECT_TRUE(regex_flags_multiline("M"));
  EXPECT_FALSE(regex_flags_multiline(nullptr));
}

TEST_F(RegexEngineTest, AtomPrimitives) {
  bool ok = true;
  const char* p = "[]x]y";
  EXPECT_EQ(regex_atom_end(p, &ok), p + 4);
  const char* star = "\\*x";
  EXPECT_EQ(regex_atom_end(star, &ok), star + 2);
  const char* negated = "[!]]x";
  EXPECT_EQ(regex_atom_end(negated, &ok), negated + 4);
  EXPECT_TRUE(ok);
  ok = true;
  const char* q = "\\";
  EXPECT_EQ(regex_atom_end(q, &ok), q);
  EXPECT_FALSE(ok);
  ok = true;
  const char* dot = ".";
  EXPECT_TRUE(regex_atom_matches(dot, dot + 1, 'x', false, &ok));
  EXPECT_FALSE(regex_atom_matches(dot, dot + 1, 0, false, &ok));  // the NUL never matches
  EXPECT_TRUE(ok);
  EXPECT_FALSE(regex_atom_matches(dot, dot, 'x', false, &ok));  // an empty atom
  EXPECT_FALSE(ok);
  EXPECT_TRUE(regex_byte_equal('Q', 'q', true));
  EXPECT_FALSE(regex_byte_equal('Q', 'q', false));
  EXPECT_FALSE(regex_byte_equal(0xC9, 0xE9, true));
}

TEST_F(RegexEngineTest, ExecReportsOffsetsAndInvalidPatterns) {
  int32_t start = -1;
  int32_t end = -1;
  EXPECT_EQ(regex_exec("c+", 1, "abccd", &start, &end), kRegexOk);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(regex_exec("[a", 1, "a", &start, &end), kRegexInvalid);
  EXPECT_EQ(regex_exec("z", 1, "abc", &start, &end), kRegexNoMatch);
  const char* end_at = nullptr;
  bool ok = true;
  const char* text = "aab";
  EXPECT_TRUE(regex_match_here("a*b", text, false, &ok, &end_at));
  EXPECT_EQ(end_at, text + 3);
  EXPECT_FALSE(regex_match_here("^a", text, false, &ok, &end_at));  // '^' is a plain byte here
  ok = false;
  EXPECT_FALSE(regex_match_here("a", text, false, &ok, &end_at));  // a cleared flag: no match
}

struct LineCase {
  const char* pattern;
  const char* flags;
  const char* whole;
  int position;
  int at_status;     // regex_search_at
  int32_t at_start;  // relative to the position
  int lines_status;  // regex_search_lines
  int32_t lines_start;
};

TEST_F(RegexEngineTest, AnchoredSearchesFollowLineStarts) {
  const LineCase cases[] = {
      {"^x", "m", "ab\nx", 0, 0, 3, 0, 3},     // the second line
      {"^x", "", "ab\nx", 0, 1, -1, 1, -1},    // without m only the start of the text
      {"^x", "", "xx", 1, 1, -1, 1, -1},       // a search from the middle never anchors
      {"^x", "m", "xx", 1, 1, -1, 1, -1},      // nor with m in the middle of a line
      {"^x", "m", "a\nxx", 2, 0, 0, 0, 0},     // a position after a line feed is a line start
      {"^x", "m", "a\nbx\nx", 3, 0, 2, 0, 2},  // resuming in a line finds the next one
      {"^$", "m", "a\n", 0, 0, 2, 1, -1},      // only the search_at form tries the final empty line
      {"b", "", "abcb", 2, 0, 1, 0, 1},        // unanchored: a plain search from the position
  };
  for (const LineCase& c : cases) {
    CompiledRegex rx{};
    ASSERT_EQ(regex_compile_escaped(&rx, c.pattern, regex_parse_flags(c.flags)), kRegexOk);
    RegexSpan at{-1, -1};
    RegexSpan lines[kRegexSpanCount];
    for (auto& s : lines) s = {-1, -1};
    const char* position = c.whole + c.position;
    EXPECT_EQ(regex_search_at(&rx, c.whole, position, true, &at, c.flags), c.at_status)
        << c.pattern << " in '" << c.whole << "' from " << c.position;
    EXPECT_EQ(regex_search_lines(&rx, c.whole, position, kRegexSpanCount, lines, c.flags), c.lines_status)
        << c.pattern << " in '" << c.whole << "' from " << c.position;
    if (c.at_status == kRegexOk) {
      EXPECT_EQ(at.start, c.at_start) << c.pattern << " in '" << c.whole << "'";
    }
    if (c.lines_status == kRegexOk) {
      EXPECT_EQ(lines[0].start, c.lines_start) << c.pattern << " in '" << c.whole << "'";
    }
    for (int i = 1; i < kRegexSpanCount; ++i) EXPECT_EQ(lines[i].start, -1);
    regex_free(&rx);
  }
}

TEST_F(RegexEngineTest, StatusTexts) {
  char buffer[4];
  EXPECT_EQ(regex_error_text(0, buffer, sizeof buffer), 9u);
  EXPECT_STREQ(buffer, "No ");
  char full[64];
  const std::pair<int, const char*> texts[] = {{0, "No error"},
                                               {1, "No match"},
                                               {2, "Invalid regex pattern"},
                                               {3, "Out of memory"},
                                               {7, "Unknown regex error"},
                                               {-1, "Unknown regex error"}};
  for (const auto& [status, text] : texts) {
    EXPECT_EQ(regex_error_text(status, full, sizeof full), std::string(text).size() + 1);
    EXPECT_STREQ(full, text);
  }
  EXPECT_EQ(regex_error_text(2, nullptr, 0), 22u);
}

TEST_F(RegexEngineDeathTest, FailStopsWithTheStatusText) {
  EXPECT_EXIT(regex_fail(kRegexInvalid, nullptr), ExitedWithCode(1), "Regex failed: Invalid regex pattern");
  EXPECT_EXIT(regex_fail(7, nullptr), ExitedWithCode(1), "Regex failed: Unknown regex error");
}

// A pattern of a million atoms against a million-byte text runs on the default stack: the
// matcher loops over plain atoms and keeps the choice points of repeated ones on the heap.
TEST_F(RegexEngineTest, MillionAtomPatternsStayOffTheStack) {
  const std::string text(1000000, 'q');
  const std::string literal(1000000, 'q');
  const std::string dots(1000000, '.');
  int32_t start = -1;
  int32_t end = -1;
  EXPECT_EQ(regex_exec(literal.c_str(), 1, text.c_str(), &start, &end), kRegexOk);
  EXPECT_EQ(end, 1000000);
  EXPECT_EQ(regex_exec(dots.c_str(), 1, text.c_str(), &start, &end), kRegexOk);
  EXPECT_EQ(end, 1000000);
  // 200000 choice points: every 'q?' first tries zero occurrences and keeps one as the
  // alternative, so the backtracking state outgrows the matcher's frame.
  std::string optional;
  for (int i = 0; i < 200000; ++i) optional += "q?";
  const uint64_t used = mem_used_bytes();
  EXPECT_EQ(regex_exec(optional.c_str(), 1, text.c_str(), &start, &end), kRegexOk);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(mem_used_bytes(), used);  // the heap stack is given back
  // A greedy run, then 100000 more repeated atoms that take nothing.
  std::string stars = "q+";
  for (int i = 0; i < 100000; ++i) stars += "q*";
  EXPECT_EQ(regex_exec(stars.c_str(), 1, text.c_str(), &start, &end), kRegexOk);
  EXPECT_EQ(end, 1000000);
}

// --- Patterns whose backtracking retries multiply -------------------------------------------

// Each case took the plain backtracker from seconds to far beyond the test's timeout; the
// search settles them in a few pattern-times-text steps. The spans are those the plain
// backtracker gives where it finishes (the short forms checked against it below).
TEST_F(RegexEngineTest, HostilePatternsFinishWithTheFirstMatch) {
  const std::string kib64(65536, 'a');
  constexpr int32_t kIcase = kRegexFlagBase | kRegexFlagIgnoreCase;
  const struct {
    std::string pattern;
    std::string text;
    int32_t flags;
    int status;
    int32_t start;
    int32_t end;
  } cases[] = {
      {orvtest::repeat_text("a*", 10) + "b", std::string(30, 'a'), 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text(".*", 8) + "=", std::string(60, 'x'), 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text(".*", 8) + "=", std::string(65536, 'x') + "=", 1, kRegexOk, 0, 65537},
      {orvtest::repeat_text(".*", 8) + "=", std::string(65536, 'x'), 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text("a*", 10) + "b", kib64, 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text("a+", 10) + "b", kib64 + "b", 1, kRegexOk, 0, 65537},
      {orvtest::repeat_text("a?", 30) + orvtest::repeat_text("a", 30), std::string(30, 'a'), 1, kRegexOk, 0, 30},
      {orvtest::repeat_text("a?", 30) + orvtest::repeat_text("a", 30), std::string(29, 'a'), 1, kRegexNoMatch, -1, -1},
      {"^" + orvtest::repeat_text("a*", 20) + "c", kib64 + "b", 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text("[a-z]*", 6) + "1$", kib64 + "1", 1, kRegexOk, 0, 65537},
      {orvtest::repeat_text("[A-Z]*", 6) + "1$", kib64 + "12", kIcase, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text("x*y*", 6) + "z", orvtest::repeat_text("xy", 32768), 1, kRegexNoMatch, -1, -1},
      {orvtest::repeat_text(".*", 8) + "=$", orvtest::repeat_text("a=", 30000) + "b", 1, kRegexNoMatch, -1, -1},
  };
  for (const auto& c : cases) {
    int32_t start = -1;
    int32_t end = -1;
    const std::string what = c.pattern + " on " + std::to_string(c.text.size()) + " bytes";
    EXPECT_EQ(regex_exec(c.pattern.c_str(), c.flags, c.text.c_str(), &start, &end), c.status) << what;
    EXPECT_EQ(start, c.status == kRegexOk ? c.start : -1) << what;
    EXPECT_EQ(end, c.status == kRegexOk ? c.end : -1) << what;
  }
  // Anchored at a given position, as the line searches use it.
  bool ok = true;
  const char* end_at = nullptr;
  const std::string text = std::string(30, 'a') + "c";
  EXPECT_FALSE(regex_match_here((orvtest::repeat_text("a*", 10) + "b").c_str(), text.c_str(), false, &ok, &end_at));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(regex_match_here((orvtest::repeat_text("a*", 10) + "c").c_str(), text.c_str(), false, &ok, &end_at));
  EXPECT_EQ(end_at, text.c_str() + 31);
}

// A random pattern of the whole dialect: anchors, every atom kind, quantifiers (doubled ones
// included), escapes and class forms, over the bytes the texts use.
std::string random_dialect_pattern(std::mt19937& rng) {
  static const char* const atoms[] = {"a", "b", ".", "[ab]", "[!a]", "[^b-c]", "[]a]", "\\*", "*",
                                      "$", "^", "B", "[A-B]", "\\\\", "c"};
  static const char* const quantifiers[] = {"", "", "*", "+", "?", "**"};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::string p;
  if (pick(4) == 0) p += '^';
  const size_t count = pick(6);
  for (size_t i = 0; i < count; ++i) {
    p += atoms[pick(std::size(atoms))];
    p += quantifiers[pick(std::size(quantifiers))];
  }
  if (pick(4) == 0) p += '$';
  return p;
}

// The budgeted search, the simulation alone and the plain backtracker give the same status
// and span on every pattern and text, with and without flag i; regex_match_here agrees with
// the plain backtracker run on '^' and the same rest.
TEST_F(RegexEngineTest, RoutesAgreeWithThePlainBacktracker) {
  std::mt19937 rng(20261215);
  for (int n = 0; n < 20000; ++n) {
    const std::string pattern = random_dialect_pattern(rng);
    std::string text;
    const size_t length = rng() % 14;
    for (size_t k = 0; k < length; ++k) text += "abcAB*$\\^]\xE9"[rng() % 11];
    const int32_t flags = rng() % 2 ? kRegexFlagBase | kRegexFlagIgnoreCase : kRegexFlagBase;
    int32_t s[3] = {-1, -1, -1};
    int32_t e[3] = {-1, -1, -1};
    const int plain = regex_exec_backtracking(pattern.c_str(), flags, text.c_str(), &s[0], &e[0]);
    const int budgeted = regex_exec(pattern.c_str(), flags, text.c_str(), &s[1], &e[1]);
    const int simulated = regex_exec_simulated(pattern.c_str(), flags, text.c_str(), &s[2], &e[2]);
    const std::string what = "pattern '" + pattern + "' text '" + text + "' flags " + std::to_string(flags);
    ASSERT_EQ(budgeted, plain) << what;
    ASSERT_EQ(simulated, plain) << what;
    ASSERT_EQ(s[1], s[0]) << what;
    ASSERT_EQ(e[1], e[0]) << what;
    ASSERT_EQ(s[2], s[0]) << what;
    ASSERT_EQ(e[2], e[0]) << what;
    if (pattern.empty() || pattern[0] == '^' || plain == kRegexInvalid) continue;
    bool ok = true;
    const char* end_at = nullptr;
    const bool here = regex_match_here(pattern.c_str(), text.c_str(), (flags & kRegexFlagIgnoreCase) != 0, &ok, &end_at);
    const std::string anchored = "^" + pattern;
    int32_t as = -1;
    int32_t ae = -1;
    const int expect = regex_exec_backtracking(anchored.c_str(), flags, text.c_str(), &as, &ae);
    ASSERT_EQ(here, expect == kRegexOk) << what;
    if (here) {
      ASSERT_EQ(end_at - text.c_str(), ae) << what;
    }
  }
}

// --- Differential check against python3's re ------------------------------------------------

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A random pattern of the dialect without '?', and its python spelling.
void random_pattern(std::mt19937& rng, std::string* ours, std::string* theirs) {
  static const char* literals = "abc\n.";
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  ours->clear();
  theirs->clear();
  if (pick(4) == 0) {
    *ours += '^';
    *theirs += '^';
  }
  const int atoms = 1 + pick(4);
  for (int i = 0; i < atoms; ++i) {
    switch (pick(6)) {
      case 0:
        *ours += '.';
        *theirs += '.';
        break;
      case 1: {
        const bool negate = pick(2) == 0;
        *ours += negate ? "[!a-b]" : "[a-b]";
        *theirs += negate ? "[^a-b]" : "[a-b]";
        break;
      }
      case 2:
        *ours += "[c\n]";
        *theirs += "[c\\n]";
        break;
      default: {
        const char c = literals[pick(5)];
        if (c == '.') {
          *ours += "\\.";
          *theirs += "\\.";
        } else if (c == '\n') {
          *ours += "\\n";
          *theirs += "\\n";
        } else {
          *ours += c;
          *theirs += c;
        }
      }
    }
    const int q = pick(4);
    if (q == 0) {
      *ours += '*';
      *theirs += '*';
    } else if (q == 1) {
      *ours += '+';
      *theirs += '+';
    }
  }
  if (pick(4) == 0) {
    *ours += '$';
    *theirs += "\\Z";
  }
}

TEST_F(RegexDifferentialTest, FirstMatchAgreesWithPythonRe) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::mt19937 rng(20261214);
  constexpr int kCases = 3000;
  std::vector<std::string> patterns;
  std::vector<std::string> texts;
  std::ostringstream input;
  for (int i = 0; i < kCases; ++i) {
    std::string ours;
    std::string theirs;
    random_pattern(rng, &ours, &theirs);
    std::string text;
    const int length = static_cast<int>(rng() % 12);
    for (int k = 0; k < length; ++k) text += "abc\n.\xE9"[rng() % 6];
    patterns.push_back(ours);
    texts.push_back(text);
    input << hex(theirs) << ' ' << hex(text) << '\n';
  }
  orvtest::write_file("cases.txt", input.str());
  orvtest::write_file("peer.py",
                      "import re, sys\n"
                      "for line in open('cases.txt'):\n"
                      "    p, _, t = line.rstrip('\\n').partition(' ')\n"
                      "    m = re.search(bytes.fromhex(p), bytes.fromhex(t), re.DOTALL)\n"
                      "    print('%d %d' % m.span() if m else 'none')\n");
  std::string out;
  ASSERT_EQ(orvtest::run_command("python3 peer.py", &out), 0);
  std::istringstream answers(out);
  for (int i = 0; i < kCases; ++i) {
    std::string line;
    ASSERT_TRUE(std::getline(answers, line));
    CompiledRegex rx{};
    ASSERT_EQ(regex_compile_escaped(&rx, patterns[i].c_str(), 1), kRegexOk) << patterns[i];
    RegexSpan span{-1, -1};
    const int got = regex_search(&rx, texts[i].c_str(), true, &span);
    regex_free(&rx);
    const std::string ours = got == kRegexOk ? std::to_string(span.start) + " " + std::to_string(span.end) : "none";
    EXPECT_EQ(ours, line) << "pattern '" << patterns[i] << "' text '" << texts[i] << "'";
  }
}

}  // namespace
