// The glob language and the small regex matcher of FILES conditions: example tables, the
// "**/" variants, class ranges over high bytes, regex quantifiers and anchors, the invalid
// pattern stop, and patterns far longer than the machine stack could recurse over.
#include <gtest/gtest.h>

#include <string>

#include "runtime/io/glob_match.h"
#include "support/runtime_fixture.h"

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
  std::string text(1000000, 'x');
  EXPECT_TRUE(files_regex_search(("^" + text + "$").c_str(), "", text.c_str()));
  std::string starred;
  for (int i = 0; i < 100000; ++i) starred += "x*";
  EXPECT_TRUE(files_regex_search(("^" + starred + "$").c_str(), "", text.c_str()));
}

}  // namespace
