// The regex commands: tests and counts with '\b' marks, text minus regex, REGEXREPLACE and
// REPLACE with a regex, match lists and positions, SPLIT and REGEXSPLIT, and their fatal
// errors.
#include "runtime/text/regex_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;
using orvtest::exact;

using RegexCommandsTest = orvtest::RuntimeTest;
using RegexCommandsDeathTest = orvtest::RuntimeTest;
using SplitTest = orvtest::RuntimeTest;
using SplitDeathTest = orvtest::RuntimeTest;

// "か" + combining voiced mark, and its composed form "が".
const std::string kKaVoiced = "\xE3\x81\x8B\xE3\x82\x99";
const std::string kGa = "\xE3\x81\x8C";

// Elements OPTION BASE .. upper index as texts ("#n" for a number n).
std::vector<std::string> elements(const char* name) {
  // A missing array and an empty one both give an empty list, so tests that care about the
  // difference also check upper_index.
  ArrayDesc* a = array_find(name);
  std::vector<std::string> out;
  if (!a) return out;
  for (int64_t k = array_option_base(); k <= a->upper_index; ++k) {
    const char* text = array_slot_text(a, k);
    if (text) {
      out.emplace_back(text);
    } else {
      char number[64];
      // "%g" leaves whole numbers without decimals, so position 3 reads "#3" in the expected
      // lists.
      std::snprintf(number, sizeof number, "#%g", array_slot_number(a, k));
      out.emplace_back(number);
    }
  }
  return out;
}

using Texts = std::vector<std::string>;

// Chooses the function for a row, so that the rules in which the counts differ stand side by side
// in one table.
enum class Fn { kTest, kCountAll, kCountMatches };

struct CountCase {
  Fn fn;
  std::string text;
  const char* pattern;
  const char* flags;
  double expected;
};

// The two counts treat an empty match at the end differently: regex_count_all gives 2 for "x*" in
// "ab", leaving out the end, while regex_count_matches with "g" includes it and finds 2 for "a*"
// in "aa". Without "g" the latter stops at the first match; the former ignores the missing flag.
TEST_F(RegexCommandsTest, TestsAndCounts) {
  const CountCase cases[] = {
      {Fn::kTest, "cat", "\\bcat\\b", "", 1},
      {Fn::kTest, "cats", "\\bcat\\b", "", 0},
      {Fn::kTest, "concat cat", "\\bcat", "", 1},  // a rejected match does not hide a later one
      {Fn::kTest, "abc", "\\b", "", 0},            // only marks: nothing to search
      {Fn::kTest, "abc", "", "", 0},
      {Fn::kTest, "ABC", "b", "i", 1},
      {Fn::kCountAll, "cats cat", "\\bcat\\b", "", 1},
      {Fn::kCountAll, "ab", "x*", "", 2},          // empty matches at 0 and 1, not at the end
      {Fn::kCountAll, "", "x*", "", 1},            // the end is searched for the empty text
      {Fn::kCountAll, "aXbXc", "X", "", 2},
      {Fn::kCountAll, "aaa", "^a", "", 1},
      {Fn::kCountAll, "a\na", "^a", "m", 2},
      {Fn::kCountAll, "abc", "\\b", "", 0},
      {Fn::kCountAll, "a_b c", "\\b[a-z_]+\\b", "", 2},
      {Fn::kCountAll, "caf\xC3\xA9 cat", "\\bcaf", "", 1},  // bytes of 0x80 and above are no word bytes
      {Fn::kCountMatches, "aa", "a*", "g", 2},     // 'aa', then the empty match at the end
      {Fn::kCountMatches, "aa", "a*", "", 1},
      {Fn::kCountMatches, "aXbXc", "X", "G", 2},
      {Fn::kCountMatches, kKaVoiced + "x" + kKaVoiced, kGa.c_str(), "g", 2},  // composed first
      {Fn::kCountMatches, "abc", "\\b", "g", 0},
  };
  for (const CountCase& c : cases) {
    double got = 0;
    switch (c.fn) {
      case Fn::kTest: got = regex_test(c.text.c_str(), c.pattern, c.flags); break;
      case Fn::kCountAll: got = regex_count_all(c.text.c_str(), c.pattern, c.flags); break;
      case Fn::kCountMatches: got = regex_count_matches(c.text.c_str(), c.pattern, c.flags); break;
    }
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.fn) << " '" << c.text << "' by '" << c.pattern << "'";
  }
  // Null pointers for text, pattern and flags are taken as empty, and an empty pattern finds
  // nothing.
  EXPECT_EQ(regex_test(nullptr, nullptr, nullptr), 0);
}

// A '\b' at either end of the pattern is cut off and reported as a flag, so the engine is given
// only the rest. It is a mark only after an even number of backslashes: of the three in the third
// case the first two are an escaped backslash and the last belongs to the b. A lone '\b' counts as
// leading only.
TEST_F(RegexCommandsTest, BoundaryMarks) {
  bool leading = false;
  bool trailing = false;
  const struct {
    const char* pattern;
    const char* prepared;
    bool leading;
    bool trailing;
  } cases[] = {
      {"\\bcat\\b", "cat", true, true},
      {"cat\\\\b", "cat\\\\b", false, false},    // the backslash before b is itself escaped
      {"cat\\\\\\b", "cat\\\\", false, true},
      {"\\b", "", true, false},
      {"b\\b", "b", false, true},
  };
  for (const auto& c : cases) {
    // Both flags are set on each call, also to false, since the variables still hold the result of
    // the case before. The prepared pattern belongs to the caller and goes back through mem_free.
    char* prepared = regex_prepare_pattern(c.pattern, &leading, &trailing);
    EXPECT_STREQ(prepared, c.prepared) << c.pattern;
    EXPECT_EQ(leading, c.leading) << c.pattern;
    EXPECT_EQ(trailing, c.trailing) << c.pattern;
    mem_free(prepared);
  }
  // The start and the end of the text count as non-word neighbours, so offsets 0 and 3 of "a b"
  // are boundaries like offset 1 between the letter and the blank.
  const char* text = "a b";
  EXPECT_TRUE(regex_is_word_boundary(text, text));
  EXPECT_TRUE(regex_is_word_boundary(text, text + 1));
  EXPECT_TRUE(regex_is_word_boundary(text, text + 3));
  const char* word = "ab";
  // Between two word bytes there is no boundary.
  EXPECT_FALSE(regex_is_word_boundary(word, word + 1));
  EXPECT_TRUE(regex_is_word_char('_'));
  // 0xC3 is the first byte of a UTF-8 letter such as é; the test goes by single bytes, so letters
  // beyond ASCII are not word characters.
  EXPECT_FALSE(regex_is_word_char(0xC3));
}

// Matches are removed, all of them with "g" and otherwise the first. Empty matches take nothing
// away, and a pattern that is empty or only a mark leaves the text as it is. In "cat catalog" the
// boundary keeps the second word whole and the blank stays.
TEST_F(RegexCommandsTest, Subtraction) {
  const struct {
    std::string text;
    const char* pattern;
    const char* flags;
    const char* expected;
  } cases[] = {
      {"a1b22c", "[0-9]+", "g", "abc"},
      {"a1b22c", "[0-9]+", "", "ab22c"},
      {"cat catalog", "\\bcat\\b", "g", " catalog"},
      {"cats", "\\b", "g", "cats"},
      {"ab", "x*", "g", "ab"},
      {"abc", "", "g", "abc"},
      {kKaVoiced + "a", kGa.c_str(), "g", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(regex_subtract(c.text.c_str(), c.pattern, c.flags), c.expected) << c.text << " - " << c.pattern;
  }
}

// One input with the results of both commands, which part only where the replacement holds a "$".
struct ReplaceCase {
  std::string text;
  const char* pattern;
  const char* flags;
  const char* replacement;
  std::string regexreplace;
  std::string replace;
};

// REGEXREPLACE expands "$0" to the match, "$$" to one "$" and "$1" to nothing when the pattern has
// no group; "$x" and a final "$" stay. REPLACE inserts the replacement literally. Neither treats
// '\b' as a boundary mark.
TEST_F(RegexCommandsTest, RegexReplaceAndReplace) {
  // Empty matches are replaced at the end of the text too: "x*" in "abc" matches at 0, 1, 2 and 3
  // and gives "-a-b-c-". After a match '^' does not fit at the point where the search goes on, so
  // "1a1" loses only its first digit; with "m" it also fits after a line end.
  const ReplaceCase cases[] = {
      {"a1b22", "[0-9]+", "g", "<$0>", "a<1>b<22>", "a<$0>b<$0>"},
      {"a1b22", "[0-9]+", "g", "x$1y", "axybxy", "ax$1ybx$1y"},
      {"a1b22", "[0-9]+", "g", "$$", "a$b$", "a$$b$$"},
      {"a1b22", "[0-9]+", "", "#", "a#b22", "a#b22"},
      {"a1", "[0-9]", "", "$x$", "a$x$", "a$x$"},
      {"abc", "x*", "g", "-", "-a-b-c-", "-a-b-c-"},
      {"abc", "x*", "", "-", "-abc", "-abc"},
      {"1a1", "^[0-9]", "g", "N", "Na1", "Na1"},
      {"a\n1", "^[0-9]", "gm", "N", "a\nN", "a\nN"},
      {"1\n1", "^[0-9]", "g", "N", "N\n1", "N\n1"},
      {"cat", "\\bcat\\b", "g", "X", "cat", "cat"},  // '\b' is the letter b here
      {"bcatb", "\\bcat\\b", "g", "X", "X", "X"},
      {"AbA", "a", "gi", "_", "_b_", "_b_"},
      {"", "x*", "g", "E", "E", "E"},
      {kKaVoiced + "x", kGa.c_str(), "", "G", "Gx", "Gx"},
      {"aXb", "X", "", kKaVoiced.c_str(), "a" + kGa + "b", "a" + kGa + "b"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(std::string(regex_replace(c.text.c_str(), c.pattern, c.flags, c.replacement)), c.regexreplace)
        << c.text << " / " << c.pattern << " / " << c.replacement;
    EXPECT_EQ(std::string(replace_regex(c.text.c_str(), c.pattern, c.flags, c.replacement)), c.replace)
        << c.text << " / " << c.pattern << " / " << c.replacement;
  }
  // An empty pattern returns the text unchanged here, whereas replace_regex treats it as a fatal
  // error.
  EXPECT_STREQ(regex_replace("abc", "", "g", "X"), "abc");
  temp_free_all();
}

// Appending returns 0 on success and 1 when the result would pass the limit.
TEST_F(RegexCommandsTest, ResultBufferGrowsToTheLimit) {
  char* buffer = nullptr;
  uint64_t length = 0;
  uint64_t capacity = 0;
  EXPECT_EQ(regex_buffer_append(&buffer, &length, &capacity, "ab", 2), 0);
  // The first allocation is 64 bytes even for two; the next append needs more than 102 and doubles
  // it to 128.
  EXPECT_EQ(capacity, 64u);
  std::string chunk(100, 'x');
  EXPECT_EQ(regex_buffer_append(&buffer, &length, &capacity, chunk.data(), chunk.size()), 0);
  EXPECT_EQ(capacity, 128u);
  EXPECT_EQ(length, 102u);
  // The null source shows that the limit is checked before any byte is read, and length and
  // contents stay valid after the refusal.
  EXPECT_EQ(regex_buffer_append(&buffer, &length, &capacity, nullptr, kRegexResultMaxBytes), 1);
  EXPECT_EQ(length, 102u);  // nothing appended
  temp_buffer_discard(buffer);
}

// Both commands put their own name before the regex error, so a user sees which one failed.
TEST_F(RegexCommandsDeathTest, ReplaceErrors) {
  EXPECT_EXIT(replace_regex("abc", "", "g", "x"), ExitedWithCode(1),
              exact("REPLACE() regex pattern must not be empty"));
  EXPECT_EXIT(regex_replace("abc", "[a", "g", "x"), ExitedWithCode(1),
              exact("REGEXREPLACE regex failed: Invalid regex pattern"));
  EXPECT_EXIT(replace_regex("abc", "a\\", "g", "x"), ExitedWithCode(1),
              exact("REPLACE regex failed: Invalid regex pattern"));
}

TEST_F(RegexCommandsDeathTest, ReplaceResultAbove64MiBIsFatal) {
  // 1048576 letters, each replaced by 65 bytes, make 68157440 bytes, just above the limit of
  // 67108864; with 64 bytes each the result would meet it exactly.
  const std::string text(1 << 20, 'a');
  EXPECT_EXIT(regex_replace(text.c_str(), "a", "g", std::string(65, 'b').c_str()), ExitedWithCode(1),
              exact("REGEXREPLACE result exceeds 64 MiB limit"));
  EXPECT_EXIT(replace_regex(text.c_str(), "a", "g", std::string(65, 'b').c_str()), ExitedWithCode(1),
              exact("REPLACE regex result exceeds 64 MiB limit"));
}

// An open bracket and a trailing backslash are both invalid patterns. These commands share one
// message without a command name.
TEST_F(RegexCommandsDeathTest, InvalidPatternsStopTheOtherCommands) {
  EXPECT_EXIT(regex_test("a", "[abc", ""), ExitedWithCode(1), exact("Regex failed: Invalid regex pattern"));
  EXPECT_EXIT(regex_count_all("a", "ab\\", ""), ExitedWithCode(1), exact("Regex failed: Invalid regex pattern"));
  EXPECT_EXIT(regex_split("parts", "a", "[", ""), ExitedWithCode(1), exact("Regex failed: Invalid regex pattern"));
  EXPECT_EXIT(regex_matches_to_array("m", "a", "[", "", 0), ExitedWithCode(1),
              exact("Regex failed: Invalid regex pattern"));
}

TEST_F(RegexCommandsDeathTest, SubtractionAbove8191BytesIsFatal) {
  const std::string text(8192, 'x');
  // The limit applies to the result and not to the input: 8192 bytes less one match leave 8191 and
  // pass, while a pattern that finds nothing leaves 8192 and is fatal.
  EXPECT_EQ(std::string(regex_subtract(text.c_str(), "x", "")).size(), 8191u);
  EXPECT_EXIT(regex_subtract(text.c_str(), "y", "g"), ExitedWithCode(1), exact("String subtraction result is too long"));
}

// The lists take all matches even without "g".
TEST_F(RegexCommandsTest, MatchLists) {
  regex_matches_to_array("m", "aa", "a*", "", 0);
  EXPECT_EQ(elements("m"), (Texts{"aa", ""}));
  EXPECT_EQ(array_find("m")->used_count, 2);
  regex_positions_to_array("p", "aa", "a*", "");
  // The match list has an empty entry for the end of "aa", but the positions leave it out, so the
  // two arrays can differ in length for the same pattern.
  EXPECT_EQ(elements("p"), (Texts{"#0"}));
  regex_matches_to_array("m", "ab 12 cd", "[a-z]+", "", 0);
  EXPECT_EQ(elements("m"), (Texts{"ab", "cd"}));
  // Groups 0 and -1 both mean the whole match. The pattern has no groups, so other numbers and
  // NULL give an empty text for each match; the number of elements still equals the number of
  // matches.
  const struct {
    double group;
    Texts expected;
  } groups[] = {{0, {"ab", "cd"}}, {-1, {"ab", "cd"}}, {1, {"", ""}}, {-2, {"", ""}}, {10, {"", ""}},
                {9, {"", ""}}, {null(), {"", ""}}};
  for (const auto& g : groups) {
    regex_matches_to_array("g", "ab 12 cd", "[a-z]+", "", g.group);
    EXPECT_EQ(elements("g"), g.expected) << g.group;
  }
  regex_positions_to_array("p", "abcb", "b", "");
  EXPECT_EQ(elements("p"), (Texts{"#1", "#3"}));
  regex_positions_to_array("p", (kKaVoiced + "x").c_str(), "x", "");
  // Positions refer to the composed text: the two code points of the kana become one, so x stands
  // at 1 and not at 2.
  EXPECT_EQ(elements("p"), (Texts{"#1"}));
  // The pattern is the second byte of é. The position is that of the character the match falls in:
  // a, é, a, é puts them at 1 and 3.
  regex_positions_to_array("p", "a\xC3\xA9" "a\xC3\xA9", "\xA9", "");  // starts inside a character
  EXPECT_EQ(elements("p"), (Texts{"#1", "#3"}));
  regex_matches_to_array("m", "x\nab\nac", "^a.", "m", 0);
  EXPECT_EQ(elements("m"), (Texts{"ab", "ac"}));
  regex_matches_to_array("m", "abc", "", "", 0);
  EXPECT_EQ(elements("m"), Texts{});
  // An empty pattern replaces the old list with an empty array and does not leave the earlier
  // matches standing.
  EXPECT_EQ(array_find("m")->upper_index, -1);
  EXPECT_EQ(array_find("m")->used_count, 0);
}

// The base shifts both the indexes and the reported positions: b at offsets 1 and 3 gives 2 and 4,
// stored in elements 1 and 2.
TEST_F(RegexCommandsTest, PositionsCountFromOptionBase) {
  opt_set_base(1);
  regex_positions_to_array("p", "abcb", "b", "");
  EXPECT_EQ(elements("p"), (Texts{"#2", "#4"}));
  EXPECT_EQ(array_find("p")->upper_index, 2);
  regex_matches_to_array("m", "xyz", "q", "", 0);
  // An empty array ends one below its base, so with base 1 the upper index is 0 and not -1.
  EXPECT_EQ(array_find("m")->upper_index, 0);
}

// An array can carry a width and a height as a pixel picture. A match list makes it a plain array
// again, or the old measures would no longer fit its two elements.
TEST_F(RegexCommandsTest, MatchListResetsPixelState) {
  cmd_dim("pic", 15);
  ArrayDesc* pic = array_find("pic");
  pic->width = 2;
  pic->height = 2;
  regex_matches_to_array("pic", "a1b2", "[0-9]", "", 0);
  // Read through the pointer from before the call: the descriptor is updated in place.
  EXPECT_EQ(pic->width, 0);
  EXPECT_EQ(elements("pic"), (Texts{"1", "2"}));
}

// The matches are stored under "1", "2" and so on. Here "g" decides between the first match and
// all of them, unlike in the array form.
TEST_F(RegexCommandsTest, MatchHash) {
  regex_matches_to_hash("h", "a1b2", "[0-9]", "");
  EXPECT_EQ(hash_count("h"), 1);
  EXPECT_STREQ(hash_get_text("h", "1"), "1");
  // Each call clears the hash first, so the count is that of the last call and not a sum.
  regex_matches_to_hash("h", "a1b2", "[0-9]", "g");
  EXPECT_EQ(hash_count("h"), 2);
  EXPECT_STREQ(hash_get_text("h", "2"), "2");
  regex_matches_to_hash("h", "aa", "a*", "g");
  EXPECT_EQ(hash_count("h"), 2);
  EXPECT_STREQ(hash_get_text("h", "2"), "");
  regex_matches_to_hash("h", "a1", "", "g");  // cleared, nothing stored
  EXPECT_EQ(hash_count("h"), 0);
}

// Serves both split tests; for regex_split the delimiter is a pattern and the limit is not used.
struct SplitCase {
  std::string text;
  const char* delimiter;
  double limit;
  Texts parts;
};

// A limit of -1 means no limit, and 0 gives no parts at all. Otherwise the last part allowed keeps
// the rest unsplit: "a,b,,c" with limit 2 gives "a" and "b,,c". Empty text has no parts, while a
// delimiter at the end adds an empty one.
TEST_F(SplitTest, SplitByText) {
  const SplitCase cases[] = {
      {"a,b,,c", ",", -1, {"a", "b", "", "c"}},
      {"a,b,,c", ",", 2, {"a", "b,,c"}},
      {"a,", ",", -1, {"a", ""}},
      {"", ",", -1, {}},
      {"a,b", ",", 0, {}},
      {"a,b", ",", 1, {"a,b"}},
      {"a,b", "", -1, {"a,b"}},
      {"a::b::", "::", -1, {"a", "b", ""}},
      {"a" + kKaVoiced + "b", kGa.c_str(), -1, {"a" + kKaVoiced + "b"}},  // no kana composition
  };
  for (const SplitCase& c : cases) {
    text_split("parts", c.text.c_str(), c.delimiter, c.limit);
    EXPECT_EQ(elements("parts"), c.parts) << "'" << c.text << "' by '" << c.delimiter << "' limit " << c.limit;
    // elements() reads up to the upper index, so used_count has to be checked on its own.
    EXPECT_EQ(array_find("parts")->used_count, static_cast<int32_t>(c.parts.size()));
  }
}

// Unlike SPLIT, an empty text gives one empty part, and the text is composed before the search.
// "x*" matches empty at 0, 1, 2 and 3 of "abc", and these four cuts leave five parts, the outer
// two empty.
TEST_F(SplitTest, RegexSplit) {
  const SplitCase cases[] = {
      {"abc", "x*", 0, {"", "a", "b", "c", ""}},
      {"", "[0-9]+", 0, {""}},
      {"a1b22c", "[0-9]+", 0, {"a", "b", "c"}},
      {"1a", "[0-9]+", 0, {"", "a"}},
      {"abc", "", 0, {"abc"}},
      {"1\n1", "^1", 0, {"", "\n1"}},
      {"a" + kKaVoiced + "b", kGa.c_str(), 0, {"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    regex_split("parts", c.text.c_str(), c.delimiter, "");
    EXPECT_EQ(elements("parts"), c.parts) << "'" << c.text << "' by '" << c.delimiter << "'";
    EXPECT_EQ(array_find("parts")->used_count, static_cast<int32_t>(c.parts.size()));
  }
  // With "m" the second 1 follows a line end and is a delimiter too, so the line end is left alone
  // between two empty parts.
  regex_split("parts", "1\n1", "^1", "m");
  EXPECT_EQ(elements("parts"), (Texts{"", "\n", ""}));
}

// A split gives the array new storage of the exact size, whatever its dimension was, and drops the
// picture measures.
TEST_F(SplitTest, SplitReplacesTheWholeArray) {
  opt_set_base(1);
  cmd_dim("parts", 20);
  ArrayDesc* a = array_find("parts");
  a->width = 4;
  a->height = 5;
  // From here "shared" uses the same storage, so the split must let go of it and not resize it in
  // place.
  array_assign("shared", "parts");
  text_split("parts", "x;y", ";", -1);
  a = array_find("parts");
  EXPECT_EQ(a->upper_index, 2);
  EXPECT_EQ(a->width, 0);
  // One holder shows that the new storage belongs to parts alone; the old one stays with "shared",
  // elements 1 to 20.
  EXPECT_EQ(array_storage_holders(a), 1);
  EXPECT_EQ(elements("parts"), (Texts{"x", "y"}));
  EXPECT_EQ(array_element_count(array_find("shared")), 20);  // the old sharer keeps its storage
  regex_split("fresh", "p-q", "-", "");
  EXPECT_EQ(elements("fresh"), (Texts{"p", "q"}));
}

TEST_F(SplitTest, HundredThousandPartsPass) {
  // One comma fewer than the limit, since n delimiters make n + 1 parts; exactly at the limit both
  // commands still pass.
  const std::string commas(kMaxSplitParts - 1, ',');
  regex_split("parts", commas.c_str(), ",", "");
  EXPECT_EQ(array_find("parts")->used_count, kMaxSplitParts);
  text_split("parts", commas.c_str(), ",", -1);
  EXPECT_EQ(array_find("parts")->used_count, kMaxSplitParts);
}

TEST_F(SplitDeathTest, SplitErrors) {
  // One value for each way to be wrong: a fraction, below -1, above 100000, NULL and infinity.
  for (double limit : {1.5, -2.0, 100001.0, null(), inf()}) {
    EXPECT_EXIT(text_split("parts", "a,b", ",", limit), ExitedWithCode(1),
                exact("SPLIT limit must be -1 or an integer from 0 to 100000"));
  }
  // One more comma than in the passing test makes the part that is too many. SPLIT reports it even
  // though its limit argument is -1.
  const std::string commas(kMaxSplitParts, ',');
  EXPECT_EXIT(regex_split("parts", commas.c_str(), ",", ""), ExitedWithCode(1), exact("REGEXSPLIT part limit exceeded"));
  EXPECT_EXIT(text_split("parts", commas.c_str(), ",", -1), ExitedWithCode(1), exact("SPLIT part limit exceeded"));
}

TEST_F(SplitDeathTest, BudgetAndTextLimits) {
  // A part of nearly 64 MiB leaves no room for the array's own bookkeeping.
  const std::string big = std::string(kSplitBudgetBytes - 10, 'a') + ",b";
  EXPECT_EXIT(text_split("parts", big.c_str(), ",", -1), ExitedWithCode(1), exact("SPLIT memory limit exceeded"));
  EXPECT_EXIT(regex_split("parts", big.c_str(), ",", ""), ExitedWithCode(1),
              exact("REGEXSPLIT memory limit exceeded"));
  // One byte too many: the input limit stops the command before it searches, for a split and a
  // regex replacement alike.
  const std::string too_long(kSplitBudgetBytes + 1, 'a');
  EXPECT_EXIT(text_split("parts", too_long.c_str(), ",", -1), ExitedWithCode(1),
              exact("Text input exceeds 64 MiB limit"));
  EXPECT_EXIT(regex_replace(too_long.c_str(), "a", "", "b"), ExitedWithCode(1),
              exact("Text input exceeds 64 MiB limit"));
}

// The budget counts the bytes used so far and grows with each part. Appending returns 0 on success
// and 2 when the budget is spent.
TEST_F(SplitTest, PartListAndBudget) {
  SplitParts list;
  uint64_t budget = 0;
  EXPECT_EQ(split_part_append(&list, &budget, "abc", 3), 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_STREQ(list.texts[0], "abc");
  // Ten bytes are left. The eight letters and a terminator would fit, yet the part is refused, so
  // more than the text itself is charged.
  budget = kSplitBudgetBytes - 10;
  EXPECT_EQ(split_part_append(&list, &budget, "abcdefgh", 8), 2);
  // A refused part leaves the list as it was, and the caller still has to free it.
  EXPECT_EQ(list.count, 1);
  split_parts_free(&list);
  // Freeing also resets the pointer, so the list does not keep an address that is no longer valid.
  EXPECT_EQ(list.texts, nullptr);
}

}  // namespace
