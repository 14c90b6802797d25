// The string built-ins: the slicing table under both OPTION BASE values, CHR and the
// codes, INSTR, case and trims, REPLACE/subtraction/counting after kana composition,
// repetition and division, slice lists, grapheme ranges and every "too long" fatal.
#include "runtime/text/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using Strings = orvtest::RuntimeWorkDirTest;
using StringsDeath = orvtest::RuntimeWorkDirTest;

// NULL reaches the string calls as a quiet NaN. NaN is unequal even to itself, so it appears here
// as an argument but not as an expected result.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// One slicing call on 'abcdef' and its result under OPTION BASE 0 and 1.
struct SliceCase {
  const char* what;
  int base;
  // A captureless lambda converts to a plain function pointer, so the row stores the call without
  // running it. The test can then set the option base before the call happens.
  const char* (*call)();
  const char* expected;
};

// Held as one pointer so that a test can check whether a call hands back this same address.
const char* kText = "abcdef";

const SliceCase kSliceCases[] = {
    {"left 2", 0, [] { return text_left(kText, 2); }, "ab"},
    {"left 2.9", 0, [] { return text_left(kText, 2.9); }, "ab"},
    {"left 0", 0, [] { return text_left(kText, 0); }, ""},
    {"left -0.5", 0, [] { return text_left(kText, -0.5); }, ""},
    {"left NULL", 0, [] { return text_left(kText, kNull); }, ""},
    {"right 2", 0, [] { return text_right(kText, 2); }, "ef"},
    {"right 10", 0, [] { return text_right(kText, 10); }, "abcdef"},
    {"right 0", 0, [] { return text_right(kText, 0); }, ""},
    {"mid 0,2", 0, [] { return text_mid(kText, 0, 2); }, "ab"},
    {"mid 2,3", 0, [] { return text_mid(kText, 2, 3); }, "cde"},
    {"mid -2,2", 0, [] { return text_mid(kText, -2, 2); }, "ef"},
    {"mid 4,10", 0, [] { return text_mid(kText, 4, 10); }, "ef"},
    {"mid 6,1", 0, [] { return text_mid(kText, 6, 1); }, ""},
    {"mid 3,-2", 0, [] { return text_mid(kText, 3, -2); }, "cd"},
    {"mid 1,-5", 0, [] { return text_mid(kText, 1, -5); }, "ab"},
    {"mid -10,2", 0, [] { return text_mid(kText, -10, 2); }, "ab"},
    {"mid NULL", 0, [] { return text_mid(kText, kNull, 2); }, ""},
    {"mid huge length", 0, [] { return text_mid(kText, 1, 9.0e18); }, "bcdef"},
    {"slice 1..3", 0, [] { return text_slice(kText, 1, 3, 1); }, "bcd"},
    {"slice -3..-1", 0, [] { return text_slice(kText, -3, -1, 1); }, "def"},
    {"slice 4..2", 0, [] { return text_slice(kText, 4, 2, 1); }, ""},
    {"slice 2..100", 0, [] { return text_slice(kText, 2, 100, 1); }, "cdef"},
    {"slice start,length", 0, [] { return text_slice(kText, 2, 2, 0); }, "cd"},
    {"mid 1,2", 1, [] { return text_mid(kText, 1, 2); }, "ab"},
    {"mid 0,2", 1, [] { return text_mid(kText, 0, 2); }, "ab"},
    {"mid 3,2", 1, [] { return text_mid(kText, 3, 2); }, "cd"},
    {"mid -1,1", 1, [] { return text_mid(kText, -1, 1); }, "f"},
    {"slice 2..4", 1, [] { return text_slice(kText, 2, 4, 1); }, "bcd"},
    {"left 2", 1, [] { return text_left(kText, 2); }, "ab"},
};

TEST_F(Strings, SlicingTableUnderBothBases) {
  for (const SliceCase& c : kSliceCases) {
    // The base has to be set before c.call(), because the same arguments mean different positions
    // under each base.
    opt_set_base(c.base);
    // The base is part of the message because labels such as "left 2" and "mid 0,2" occur under
    // both bases.
    EXPECT_STREQ(c.call(), c.expected) << c.what << " (OPTION BASE " << c.base << ")";
  }
}

TEST_F(Strings, RightReturnsTheArgumentWhenItCoversTheText) {
  // Both sides are char pointers, so this compares addresses: a count that covers all 6 characters
  // gives back the argument itself, not a copy.
  EXPECT_EQ(text_right(kText, 6), kText);
  EXPECT_STREQ(text_right(nullptr, 3), "");
}

TEST_F(Strings, SlicesCountGraphemes) {
  // Three emoji of 4 bytes each, joined by two 3-byte U+200D joiners: 18 bytes that count as one
  // grapheme. In the text below the positions are a = 0, family = 1, e with accent = 2 and z = 3.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string text = "a" + family + "e\xCC\x81z";
  EXPECT_EQ(std::string(text_mid(text.c_str(), 1, 1)), family);
  EXPECT_STREQ(text_mid(text.c_str(), 2, 1), "e\xCC\x81");
  EXPECT_STREQ(text_right(text.c_str(), 1), "z");
  EXPECT_STREQ(text_first_grapheme("e\xCC\x81x"), "e\xCC\x81");
  EXPECT_STREQ(text_first_grapheme(""), "");
}

// The kinds differ from the flag of text_slice. Kind 0 takes the single character at 0, "a"; the
// piece 1,3 of kind 2 gives "bcd"; kind 1 reads -1,1 as start and length and gives "f". As a
// range, -1..1 would run backwards and add nothing.
TEST_F(Strings, SliceListJoinsItsPieces) {
  const double firsts[] = {0, 1, -1};
  const double seconds[] = {0, 3, 1};
  const int32_t kinds[] = {0, 2, 1};
  EXPECT_STREQ(text_slice_list(kText, 3, firsts, seconds, kinds), "abcdf");
}

TEST_F(Strings, CodesAndChr) {
  // Empty and null texts both have code -1, whereas the first-grapheme variant below answers 0 for
  // an empty text.
  EXPECT_EQ(text_code(""), -1);
  EXPECT_EQ(text_code(nullptr), -1);
  EXPECT_EQ(text_first_grapheme_code(""), 0);
  EXPECT_EQ(text_code("A"), 65);
  // The code is the character's UTF-8 bytes read as one big-endian number, not its Unicode code
  // point: 0xC3 * 256 + 0xA9 = 50089.
  EXPECT_EQ(text_code("\xC3\xA9"), 50089);
  EXPECT_EQ(text_code("\xE3\x81\x82"), 14909826);
  EXPECT_EQ(number_code(kNull), -1);
  EXPECT_EQ(number_code(7), 7);
  struct Case {
    // A code that is a valid Unicode code point is encoded as UTF-8. Others, such as surrogates
    // and values above 0x10FFFF, are written as their own bytes, highest first without leading
    // zeros, and -1 gives all eight bytes 0xFF. This is why 50089 does not return to its two-byte
    // character while 14909826 does return to its three-byte one.
    double code;
    std::string bytes;
  } cases[] = {
      {65, "A"},
      {65.9, "A"},
      {0, ""},
      {-0.5, ""},
      {kNull, ""},
      {14909826, "\xE3\x81\x82"},
      {50089, "\xEC\x8E\xA9"},  // U+C3A9, not the character whose code 50089 is
      {0xD800, "\xD8"},         // 0xD8 0x00 ends at the zero byte
      {-1, std::string(8, '\xFF')},
      {0x110000, std::string("\x11", 1)},  // 0x11 0x00 0x00
  };
  // Building a std::string from the result stops at the first zero byte, so the expected bytes
  // stop there too.
  for (const Case& c : cases) EXPECT_EQ(std::string(text_char_from_code(c.code)), c.bytes) << c.code;
  EXPECT_STREQ(number_char(kNull), "");
  // A three-byte character's code gives it back.
  EXPECT_STREQ(text_char_from_code(text_code("\xE3\x81\x82")), "\xE3\x81\x82");
}

TEST_F(Strings, Instr) {
  // Positions are 1-based and count graphemes: in a + accent, b, c the "c" is at 3, not at its
  // byte position. A NULL start means 1, and 2.7 is cut to 2. An empty search is found at the
  // start itself, up to one past the end (4 for "abc"), and gives 0 beyond that. One literal is
  // split because the hex escape would otherwise swallow the following "bc".
  struct Case {
    const char* text;
    const char* search;
    double start;
    double expected;
  } cases[] = {
      {"abcabc", "c", kNull, 3}, {"abcabc", "c", 4, 6},  {"abc", "", kNull, 1}, {"abc", "", 4, 4},
      {"abc", "", 5, 0},         {"abc", "c", -3, 3},    {"abc", "x", 1, 0},    {"a\xCC\x81" "bc", "c", 1, 3},
      {"abcabc", "ca", 2.7, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(text_instr(c.text, c.search, c.start), c.expected) << c.text << "/" << c.search;
}

TEST_F(Strings, GraphemeCountRange) {
  const char* t = "ae\xCC\x81z";
  // The text is five bytes, one for a, one for e, two for the accent and one for z, so t + 5 is
  // its end.
  EXPECT_EQ(text_grapheme_count_range(t, t + 5), 3);
  EXPECT_EQ(text_grapheme_count_range(t, t + 2), 1);  // the cut e + accent is not whole
  // A range whose end lies before its start counts as empty, as does one with a null start.
  EXPECT_EQ(text_grapheme_count_range(t + 2, t), 0);
  EXPECT_EQ(text_grapheme_count_range(nullptr, t), 0);
}

TEST_F(Strings, CaseAndTrimAreAsciiOnly) {
  // The two bytes of the accented capital pass through unchanged; only A to Z are mapped.
  EXPECT_STREQ(text_lower("AbC\xC3\x89"), "abc\xC3\x89");
  EXPECT_STREQ(text_upper("abc\xC3\xA9"), "ABC\xC3\xA9");
  EXPECT_STREQ(text_trim(" \t\r\n\v\fx y \n"), "x y");
  EXPECT_STREQ(text_trim_left("  x "), "x ");
  EXPECT_STREQ(text_trim_right("  x "), "  x");
  // The leading U+3000 wide space stays because trimming looks for ASCII white space only; the
  // trailing ASCII space goes.
  EXPECT_STREQ(text_trim("\xE3\x80\x80x "), "\xE3\x80\x80x");
}

TEST_F(Strings, ReplaceSubtractCountAfterKanaComposition) {
  // Inserted text is not searched again, and an empty search text changes nothing.
  EXPECT_STREQ(text_replace("aaa", "a", "bb"), "bbbbbb");
  EXPECT_STREQ(text_replace("abc", "", "x"), "abc");
  // Both "an" pairs go: b, an, an, a leaves "ba".
  EXPECT_STREQ(text_subtract("banana", "an"), "ba");
  // Matches do not overlap, so the search resumes after each hit: 2 here, where overlapping
  // matches would make 3.
  EXPECT_EQ(text_count("aaaa", "aa"), 2);
  EXPECT_EQ(text_count("aaaa", ""), 0);
  // U+304C (ga) finds U+304B U+3099 (ka + combining voiced mark).
  const char* decomposed = "x\xE3\x81\x8B\xE3\x82\x99y";
  EXPECT_EQ(text_count(decomposed, "\xE3\x81\x8C"), 1);
  EXPECT_STREQ(text_replace(decomposed, "\xE3\x81\x8C", "G"), "xGy");
  EXPECT_STREQ(text_subtract(decomposed, "\xE3\x81\x8C"), "xy");
}

TEST_F(Strings, RepeatAndDivide) {
  // The factor scales the character count and the fraction is dropped: 2 * 1.5 = 3 characters give
  // "aba", and 3 * 0.5 = 1.5 gives one. Division follows the same rule, so 3 / 2 leaves "a".
  struct Case {
    const char* text;
    double factor;
    const char* expected;
  } cases[] = {{"ab", 2, "abab"}, {"ab", 1.5, "aba"}, {"abc", 0.5, "a"}, {"ab", -1, ""}, {"ab", kNull, ""}, {"", 3, ""}};
  for (const auto& c : cases) EXPECT_STREQ(text_repeat(c.text, c.factor), c.expected) << c.text << "*" << c.factor;
  EXPECT_STREQ(text_divide("abcdef", 2), "abc");
  EXPECT_STREQ(text_divide("abc", 2), "a");
  EXPECT_STREQ(text_divide("abc", -2), "");
  EXPECT_STREQ(text_divide("abc", kNull), "");
}

TEST_F(Strings, ResultsAtTheRingLimit) {
  // 8191 bytes is the longest result allowed; with its terminator it takes 8192. The failure table
  // goes one byte over.
  const std::string full(8191, 'x');
  EXPECT_EQ(std::string(text_left(full.c_str(), 9000)), full);
  EXPECT_EQ(std::string(text_repeat("x", 8191)), full);
  EXPECT_EQ(std::string(text_upper(full.c_str())), std::string(8191, 'X'));
}

TEST_F(StringsDeath, Failures) {
  // The numbers sit just past their limits: 9.3e18 is above 2^63, 2147483648 is 2^31, and "ab"
  // 4096 times is 8192 bytes. A negative zero divisor still counts as zero. The subtraction
  // removes nothing, yet its unchanged result must fit the limit too.
  struct Case {
    const char* message;
    void (*call)();
  } cases[] = {
      {"CHR numeric value outside signed 64-bit range", [] { text_char_from_code(INFINITY); }},
      {"CHR numeric value outside signed 64-bit range", [] { text_char_from_code(9.3e18); }},
      {"String slice failed: non-finite position or length / 文字列の位置・文字数には有限値を指定してください。",
       [] { text_left("abc", INFINITY); }},
      {"String slice failed: position or length out of range / 文字列の位置・文字数が整数の範囲外です。",
       [] { text_mid("abc", 1e19, 1); }},
      {"String slice index out of bounds", [] { text_slice("abc", 2147483648.0, 1, 0); }},
      {"INSTR failed: non-finite start position / 【INSTR】開始位置には有限値を指定してください。",
       [] { text_instr("a", "a", -INFINITY); }},
      {"INSTR failed: start position out of range / 【INSTR】開始位置が整数の範囲外です。",
       [] { text_instr("a", "a", 1e19); }},
      {"String division by zero", [] { text_divide("abc", -0.0); }},
      {"Repeated string is too long", [] { text_repeat("ab", 4096); }},
      {"Repeated string is too long", [] { text_repeat("ab", 1e300); }},
      {"String replacement result is too long", [] { text_replace(std::string(4096, 'a').c_str(), "a", "bb"); }},
      {"String subtraction result is too long", [] { text_subtract(std::string(8192, 'a').c_str(), "b"); }},
      {"String result is too long", [] { text_lower(std::string(8192, 'a').c_str()); }},
      {"String result is too long", [] { text_trim_left(std::string(8192, 'a').c_str()); }},
      {"String slice is too long", [] { text_left(std::string(8192, 'a').c_str(), 8192); }},
  };
  // Each call ends the process, so EXPECT_EXIT runs it in a child and the loop goes on.
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ExitedWithCode(1), exact(c.message)) << c.message;
  // Each piece of 4096 characters fits alone; together they make 8192, one over the limit, so the
  // joined length is what fails.
  const double firsts[] = {0, 0};
  const double seconds[] = {4096, 4096};
  const int32_t kinds[] = {1, 1};
  static std::string long_text;
  long_text = std::string(5000, 'a');
  EXPECT_EXIT(text_slice_list(long_text.c_str(), 2, firsts, seconds, kinds), ExitedWithCode(1),
              exact("Array slice text is too long"));
}

}  // namespace
