// Text by code point and grapheme, kana voicing composition, comparison, concatenation,
// join and the 64 MiB limit.
#include "runtime/core/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/core/temps.h"
#include "support/runtime_fixture.h"

namespace {

using ::testing::ExitedWithCode;

// Builds the UTF-8 bytes of one code point. utf8_encode hands back the byte count, 1 to 4, and the
// string is made from that count, so the buffer needs no room for a terminator. For example,
// cp(0x0301) is the two bytes CC 81.
std::string cp(uint32_t code_point) {
  char buf[4];
  int n = utf8_encode(code_point, buf);
  return std::string(buf, static_cast<size_t>(n));
}

using Utf8Test = orvtest::RuntimeTest;
using GraphemeTest = orvtest::RuntimeTest;
using TextTest = orvtest::RuntimeTest;
using KanaTest = orvtest::RuntimeTest;
using TextLimitTest = orvtest::RuntimeTest;
using TextLimitDeathTest = orvtest::RuntimeTest;

// Each input is passed through c_str(), so a NUL follows its last byte. That is how a cut sequence
// is made: E3 81 followed by NUL gives 1, not 2, which means a lead whose followers are missing is
// stepped over alone and the bytes after it are looked at again.
TEST_F(Utf8Test, CharLengthFollowsLeadByteAndTerminator) {
  struct Case {
    std::string bytes;
    int length;
  } cases[] = {
      {"", 0},
      {"A", 1},
      {"\xC3\xA9", 2},
      {"\xC3", 1},               // 2-byte lead cut by the terminator
      {"\xE3\x81\x8B", 3},
      {"\xE3\x81", 1},
      {"\xF0\x9F\x87\xAF", 4},
      {"\xF0\x9F\x87", 1},
      {"\x80", 1},               // stray continuation byte
      {"\xFF\x80", 1},
      {"\xC3" "A", 2},           // the follower's form is not checked
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_char_length(c.bytes.c_str()), c.length) << c.bytes;
}

TEST_F(Utf8Test, EncodeDecodeRoundTripEveryCodePoint) {
  // Four bytes for the longest encoding and a fifth for the terminator written after it.
  char buf[5];
  // The loop starts at 1 because code point 0 encodes as the terminator itself, for which
  // utf8_char_length gives 0. The surrogates D800 to DFFF are not skipped, so they must round-trip
  // as well.
  for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
    int n = utf8_encode(c, buf);
    buf[n] = 0;
    int expected = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(n, expected) << c;
    ASSERT_EQ(utf8_char_length(buf), n) << c;
    ASSERT_EQ(utf8_decode(buf, n), c) << c;
  }
  EXPECT_EQ(utf8_encode(0xD800, buf), 3);  // surrogates encode like any value
  EXPECT_EQ(std::string(buf, 3), "\xED\xA0\x80");
}

// first_length is in bytes and count is in clusters. The family emoji is three 4-byte people
// joined by two 3-byte joiners, 4+3+4+3+4 = 18 bytes in one cluster. Two regional indicators make
// 8 bytes and close the cluster at once, so a third indicator or a mark after them starts a new
// one.
TEST_F(GraphemeTest, ClusterLengthsAndCounts) {
  const std::string flag_jp = cp(0x1F1EF) + cp(0x1F1F5);
  struct Case {
    const char* what;
    std::string text;
    size_t first_length;
    int32_t count;
  } cases[] = {
      {"empty", "", 0, 0},
      {"ascii", "abc", 1, 3},
      {"e + acute", "e" + cp(0x0301), 3, 1},
      {"flag pair", flag_jp, 8, 1},
      {"three regional indicators", flag_jp + cp(0x1F1FA), 8, 2},
      {"flag pair then mark", flag_jp + cp(0x0301), 8, 2},
      {"single indicator takes a mark", cp(0x1F1EF) + cp(0x0301), 6, 1},
      {"joiner at the end", "a" + cp(0x200D), 4, 1},
      {"a ZWJ b", "a" + cp(0x200D) + "b", 5, 1},
      {"family emoji", cp(0x1F468) + cp(0x200D) + cp(0x1F469) + cp(0x200D) + cp(0x1F467), 18, 1},
      {"skin tone", cp(0x1F44D) + cp(0x1F3FD), 8, 1},
      {"variation selector", cp(0x2764) + cp(0xFE0F), 6, 1},
      {"ideographic variation", cp(0x845B) + cp(0xE0100), 7, 1},
      {"several marks", "o" + cp(0x0308) + cp(0x0301) + cp(0x20DD), 8, 1},
      {"uncomposed kana stays two", cp(0x304B) + cp(0x3099), 3, 2},
      {"hangul jamo are separate", cp(0x1100) + cp(0x1161), 3, 2},
      {"lead cut by terminator", "\xC3", 1, 1},
      {"lone continuation", "\x80" "a", 1, 2},
      {"CR LF are two", "\r\n", 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_grapheme_length(c.text.c_str()), c.first_length) << c.what;
    EXPECT_EQ(text_grapheme_count(c.text.c_str()), c.count) << c.what;
  }
  // A null text reads as an empty one in both functions.
  EXPECT_EQ(text_grapheme_length(nullptr), 0u);
  EXPECT_EQ(text_grapheme_count(nullptr), 0);
}

// Reference splitter written straight from the cluster rules, one code point at a time,
// with no shortcuts: the runtime's fast paths must give the same clusters on random texts.
size_t reference_cluster(const char* p) {
  // Decodes the code point at q into *c and returns its length in bytes, so the caller can move on
  // by that amount.
  auto step = [](const char* q, uint32_t* c) {
    int n = utf8_char_length(q);
    *c = utf8_decode(q, n);
    return static_cast<size_t>(n);
  };
  if (!*p) return 0;
  uint32_t c = 0;
  size_t len = step(p, &c);
  // A complete indicator pair returns right away, so marks after a flag are not taken in. A single
  // indicator falls through to the loop below and can carry marks: 1F1EF followed by 0301 gives 4
  // + 2 = 6 bytes.
  if (is_regional_indicator(c) && p[len]) {
    uint32_t d = 0;
    size_t m = step(p + len, &d);
    if (is_regional_indicator(d)) return len + m;
  }
  while (p[len]) {
    uint32_t d = 0;
    size_t m = step(p + len, &d);
    // A joiner pulls in the next code point whatever it is, so "a", joiner, "b" is one cluster of
    // 1 + 3 + 1 = 5 bytes.
    if (d == 0x200D) {
      len += m;
      // The check keeps a joiner at the end of the text from stepping past the terminator. The
      // value left in d is not used again, because the next pass decodes afresh.
      if (p[len]) len += step(p + len, &d);
    } else if (is_combining_mark(d)) {
      len += m;
    } else {
      break;
    }
  }
  return len;
}

TEST_F(GraphemeTest, FastPathsMatchTheReferenceOnRandomTexts) {
  // Pieces chosen to hit every rule and every lead byte the fast paths single out,
  // including raw and over-long byte forms.
  const std::vector<std::string> pieces = {
      "a", " ", cp(0x00E9), cp(0x0301), cp(0x036F), cp(0x0370), cp(0x1AB0), cp(0x1DFF), cp(0x200D),
      cp(0x20D0), cp(0x2100), cp(0x3042), cp(0x3099), cp(0xFE0F), cp(0xFE20), cp(0xFF21), cp(0x1F1E6),
      cp(0x1F1FF), cp(0x1F3FB), cp(0x1F600), cp(0xE0100), cp(0xE01F0), "\xE0\x8C\x81",  // over-long U+0301
      "\xF0\x80\x8C\x81", "\xF0\x82\x80\x8D", "\x80", "\xC3", "\xFF", "\xCC", "\xE2\x80"};
  // The fixed seed makes each run build the same texts, so the round number in a failure message
  // is enough to reproduce it.
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
    int32_t expected_count = 0;
    // Every byte offset is tried, not just cluster starts. The scan therefore also begins on
    // continuation bytes and inside over-long forms, where the fast paths must still agree with
    // the reference.
    for (size_t at = 0; at < text.size(); ++at) {
      size_t ref = reference_cluster(text.c_str() + at);
      ASSERT_EQ(text_grapheme_length(text.c_str() + at), ref) << round << " at " << at;
    }
    // Counts clusters by hopping from one to the next. No piece holds a NUL byte, so the reference
    // length is at least 1 inside the text and the loop ends.
    for (size_t at = 0; at < text.size(); at += reference_cluster(text.c_str() + at)) ++expected_count;
    ASSERT_EQ(text_grapheme_count(text.c_str()), expected_count) << round;
  }
}

TEST_F(GraphemeTest, MarkAndIndicatorRanges) {
  struct Range {
    uint32_t first, last;
  } marks[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
               {0xFE20, 0xFE2F}, {0xFE00, 0xFE0F}, {0xE0100, 0xE01EF}, {0x1F3FB, 0x1F3FF}};
  // Both ends of a range are inclusive, and the code points just outside must not be marks. A
  // range added to this table must not touch another one, or the neighbour checks would fail.
  for (const Range& r : marks) {
    EXPECT_TRUE(is_combining_mark(r.first));
    EXPECT_TRUE(is_combining_mark(r.last));
    EXPECT_FALSE(is_combining_mark(r.first - 1)) << std::hex << r.first;
    EXPECT_FALSE(is_combining_mark(r.last + 1)) << std::hex << r.last;
  }
  // The kana voicing mark is not a combining mark here, which is why an uncomposed ka + 3099
  // counts as two clusters in the table above. The joiner on the next line is also excluded
  // because it has a cluster rule of its own.
  EXPECT_FALSE(is_combining_mark(0x3099));
  EXPECT_FALSE(is_combining_mark(0x200D));
  EXPECT_TRUE(is_regional_indicator(0x1F1E6));
  EXPECT_TRUE(is_regional_indicator(0x1F1FF));
  EXPECT_FALSE(is_regional_indicator(0x1F1E5));
  EXPECT_FALSE(is_regional_indicator(0x1F200));
}

// The code is the cluster's bytes read as one big-endian integer, not its code point. C3 A9 gives
// 195 * 256 + 169 = 50089, and in "AB" only the first cluster counts, so the result is 65.
TEST_F(TextTest, FirstGraphemeCodeReadsItsBytesBigEndian) {
  EXPECT_EQ(text_first_grapheme_code(nullptr), 0.0);
  EXPECT_EQ(text_first_grapheme_code(""), 0.0);
  EXPECT_EQ(text_first_grapheme_code("AB"), 65.0);
  EXPECT_EQ(text_first_grapheme_code("\xC3\xA9"), 50089.0);
  EXPECT_EQ(text_first_grapheme_code(cp(0x3042).c_str()), 14909826.0);
  // A 9-byte cluster keeps its last 8 bytes.
  std::string long_cluster = "e" + cp(0x0301) + cp(0x0302) + cp(0x0303) + cp(0x0304) + "x";
  // The cluster is "e" plus four 2-byte marks, so the "e" is shifted out and CC81 CC82 CC83 CC84
  // remain. The value needs more than the 53 bits a double holds exactly, so the expected constant
  // goes through the same conversion to round alike.
  EXPECT_EQ(text_first_grapheme_code(long_cluster.c_str()), static_cast<double>(0xCC81CC82CC83CC84ull));
}

TEST_F(TextTest, NonAsciiDetection) {
  EXPECT_FALSE(text_has_non_ascii(nullptr));
  // 7F is the last ASCII byte and 80 the first one beyond it, so these cases pin both sides of the
  // boundary.
  EXPECT_FALSE(text_has_non_ascii("plain\x7F"));
  EXPECT_TRUE(text_has_non_ascii("caf\xC3\xA9"));
  EXPECT_TRUE(text_has_non_ascii("\x80"));
}

// The size is that of the whole destination including the terminator, so at most size - 1 bytes of
// text are kept. "abc" just fits into 4, while "abcdef" into 4 also ends up as "abc".
TEST_F(TextTest, CopyCutKeepsWhatFitsAndTerminates) {
  struct Case {
    const char* text;
    size_t size;
    const char* expected;
  } const cases[] = {
      {"abc", 8, "abc"},    {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"abcd", 4, "abc"},
      {"abc", 1, ""},       {nullptr, 8, ""},     {"", 8, ""},
      {"\xE3\x81\x82", 3, "\xE3\x81"},  // a cut may split a character
  };
  for (const Case& c : cases) {
    char buffer[8];
    // Filling the buffer first means a missing terminator shows up as trailing x characters
    // instead of being hidden by a zero that happened to be there.
    std::memset(buffer, 'x', sizeof buffer);
    text_copy_cut(buffer, c.size, c.text);
    EXPECT_STREQ(buffer, c.expected) << (c.text ? c.text : "(null)") << " into " << c.size;
  }
  char untouched[2] = {'x', 'y'};
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  text_copy_cut(untouched, 0, "abc");
  EXPECT_EQ(untouched[0], 'x');
  text_copy_cut(nullptr, 8, "abc");  // nothing to write into

  // The byte-count form stops at the count, not at a terminator.
  char part[8];
  text_copy_cut_bytes(part, sizeof part, "sheet1.xml>", 6);
  EXPECT_STREQ(part, "sheet1");
  text_copy_cut_bytes(part, 4, "sheet1", 6);
  EXPECT_STREQ(part, "she");
  text_copy_cut_bytes(part, sizeof part, nullptr, 0);
  EXPECT_STREQ(part, "");
}

TEST_F(TextTest, FormatCutKeepsWhatFitsAndTerminates) {
  char buffer[8];
  // "arg #12" is 7 characters, which with the terminator fills the 8 bytes exactly. With size 5
  // only the first 4 characters remain, and the space is one of them.
  text_format_cut(buffer, sizeof buffer, "%s #%d", "arg", 12);
  EXPECT_STREQ(buffer, "arg #12");
  text_format_cut(buffer, 5, "%s #%d", "arg", 12);
  EXPECT_STREQ(buffer, "arg ");
  text_format_cut(buffer, 1, "%d", 7);
  EXPECT_STREQ(buffer, "");
  char untouched[2] = {'x', 'y'};
  text_format_cut(untouched, 0, "%d", 7);
  EXPECT_EQ(untouched[0], 'x');
  text_format_cut(nullptr, 8, "%d", 7);  // nothing to write into
}

// The pairs @ with ` and [ with { differ by 20 hex just as A and a do, but they are not letters. A
// fold that only flipped that bit would wrongly match them. A null argument equals nothing, not
// even another null.
TEST_F(TextTest, AsciiEqualityFoldsOnlyLatinLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"MATH", "math", true},   {"Global", "GLOBAL", true}, {"png", "PNG", true},
      {"", "", true},           {"MSB", "MSBX", false},     {"MSBX", "MSB", false},
      {"a", "b", false},        {"@", "`", false},          {"[", "{", false},
      {"\xC3\xA9", "\xC3\x89", false},  // no folding outside ASCII
      {"\xC3\xA9", "\xC3\xA9", true},   {nullptr, "", false}, {"", nullptr, false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_ascii_equal_nocase(c.a, c.b), c.equal)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

TEST_F(KanaTest, ComposePairsExactly) {
  const uint32_t voiced_rows[] = {0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055, 0x3057,
                                  0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066,
                                  0x3068, 0x306F, 0x3072, 0x3075, 0x3078, 0x307B};
  int voiced = 0;
  int semi = 0;
  // The scan covers the hiragana and katakana blocks, so the totals below catch any extra pair and
  // not only a missing one.
  for (uint32_t base = 0x3000; base < 0x3100; ++base) {
    if (kana_compose_pair(base, 0x3099)) ++voiced;
    if (kana_compose_pair(base, 0x309A)) ++semi;
  }
  // The 20 rows above exist in both scripts, which gives 40. The single cases 3046, 309D, 30A6 and
  // 30EF to 30F2 add 7, for 47 in all. The semi-voiced mark applies to the five ha-row kana in
  // each script, hence 10.
  EXPECT_EQ(voiced, 47);
  EXPECT_EQ(semi, 10);
  for (uint32_t base : voiced_rows) {
    EXPECT_EQ(kana_compose_pair(base, 0x3099), base + 1);
    // Katakana lies 60 hex above the matching hiragana, so one list of bases serves both: 304B
    // gives 304C, and 30AB gives 30AC.
    EXPECT_EQ(kana_compose_pair(base + 0x60, 0x3099), base + 0x61);
  }
  struct Case {
    uint32_t base, mark, composed;
  } cases[] = {
      {0x3046, 0x3099, 0x3094}, {0x309D, 0x3099, 0x309E}, {0x30A6, 0x3099, 0x30F4},
      {0x30EF, 0x3099, 0x30F7}, {0x30F0, 0x3099, 0x30F8}, {0x30F1, 0x3099, 0x30F9},
      {0x30F2, 0x3099, 0x30FA}, {0x306F, 0x309A, 0x3071}, {0x30DB, 0x309A, 0x30DD},
      {0x30FD, 0x3099, 0},      {0x304B, 0x309A, 0},      {0x304B, 0x309B, 0},
      {0x0041, 0x3099, 0},      {0xFF76, 0xFF9E, 0},
  };
  // A result of 0 means that the two do not compose. The zero rows cover the katakana iteration
  // mark, ka with the semi-voiced mark, the spacing mark 309B, an ASCII letter and the half-width
  // forms.
  for (const Case& c : cases) EXPECT_EQ(kana_compose_pair(c.base, c.mark), c.composed) << std::hex << c.base;
}

// The composed results agree with Unicode's canonical decompositions for every pair but
// the katakana iteration mark.
TEST_F(KanaTest, ComposedFormsMatchUnicodeDecompositions) {
  FILE* data = std::fopen("/usr/share/unicode/UnicodeData.txt", "r");
  ORVTEST_NEED_PEER(data != nullptr, "unicode-data");
  char line[1024];
  int checked = 0;
  while (std::fgets(line, sizeof line, data)) {
    unsigned composed = 0, base = 0, mark = 0;
    char name[256];
    // Fields: code;name;category;ccc;bidi;decomposition;...
    if (std::sscanf(line, "%x;%255[^;];%*[^;];%*[^;];%*[^;];%x %x;", &composed, name, &base, &mark) != 4) continue;
    if (mark != 0x3099 && mark != 0x309A) continue;
    // The katakana iteration mark is deliberately left uncomposed by the runtime.
    if (composed == 0x30FE) {
      EXPECT_EQ(kana_compose_pair(base, mark), 0u);
      continue;
    }
    EXPECT_EQ(kana_compose_pair(base, mark), composed) << std::hex << composed;
    ++checked;
  }
  std::fclose(data);
  // The 47 voiced and 10 semi-voiced pairs from the test above. The iteration mark is handled
  // before the counter and is not part of it.
  EXPECT_EQ(checked, 57);
}

TEST_F(KanaTest, NormalizeCases) {
  struct Case {
    const char* what;
    std::string input, output;
  } cases[] = {
      {"empty", "", ""},
      {"ka + voiced", cp(0x304B) + cp(0x3099), cp(0x304C)},
      {"ha + semi-voiced", cp(0x30CF) + cp(0x309A), cp(0x30D1)},
      {"iteration mark stays", cp(0x30FD) + cp(0x3099), cp(0x30FD) + cp(0x3099)},
      {"mark at the start stays", cp(0x3099) + "a", cp(0x3099) + "a"},
      {"second mark stays", cp(0x304B) + cp(0x3099) + cp(0x3099), cp(0x304C) + cp(0x3099)},
      {"mark after ascii stays", "a" + cp(0x3099), "a" + cp(0x3099)},
      {"spacing mark stays", cp(0x304B) + cp(0x309B), cp(0x304B) + cp(0x309B)},
      {"in context", "x" + cp(0x30C6) + cp(0x3099) + "y" + cp(0x30D8) + cp(0x309A),
       "x" + cp(0x30C7) + "y" + cp(0x30DA)},
      {"invalid bytes pass through", "\xFF\x80" + cp(0x3099), "\xFF\x80" + cp(0x3099)},
  };
  for (const Case& c : cases) {
    // The result is a fresh allocation that the caller must release with mem_free, even for empty
    // or null input.
    char* out = text_normalize(c.input.c_str());
    EXPECT_EQ(std::string(out), c.output) << c.what;
    mem_free(out);
  }
  char* out = text_normalize(nullptr);
  EXPECT_STREQ(out, "");
  mem_free(out);
}

// Comparison must equal strcmp of the two normalised texts, including the shortcut taken
// for texts that cannot hold a voicing mark (lenient and over-long mark forms included).
TEST_F(KanaTest, ComparisonMatchesNormaliseThenCompareOnRandomTexts) {
  // The odd byte forms stand for voicing marks when the low six bits of each follower are taken:
  // E3 42 59 gives 3099, E3 C2 9A gives 309A, and the over-long F0 83 82 99 gives 3099. 3098 is a
  // near miss that differs from the mark only in its last byte, and a lone E3 is a cut lead.
  const std::vector<std::string> pieces = {"a", cp(0x304B), cp(0x304C), cp(0x30CF), cp(0x3099), cp(0x309A),
                                           cp(0x30FD), "\xE3\x42\x59", "\xE3\xC2\x9A",
                                           "\xF0\x83\x82\x99", cp(0x3098), "\xE3"};
  std::mt19937 rng(7);
  // strcmp promises only the sign of its result, so both sides are reduced to -1, 0 or 1 before
  // they are compared.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (int round = 0; round < 20000; ++round) {
    std::string a, b;
    for (int i = static_cast<int>(rng() % 5); i > 0; --i) a += pieces[rng() % pieces.size()];
    for (int i = static_cast<int>(rng() % 5); i > 0; --i) b += pieces[rng() % pieces.size()];
    char* na = text_normalize(a.c_str());
    char* nb = text_normalize(b.c_str());
    int expected = sign(std::strcmp(na, nb));
    mem_free(na);
    mem_free(nb);
    ASSERT_EQ(sign(text_compare_normalized(a.c_str(), b.c_str())), expected) << round;
  }
}

TEST_F(KanaTest, ComparisonNormalisesBothSidesAndFreesCopies) {
  // The comparison may need normalised copies of its inputs. The usage taken here must be reached
  // again after the two calls that involve a split kana, or a copy has leaked.
  uint64_t used = mem_used_bytes();
  std::string ga_split = cp(0x304B) + cp(0x3099);
  std::string ga = cp(0x304C);
  EXPECT_EQ(text_compare_normalized(ga_split.c_str(), ga.c_str()), 0);
  EXPECT_EQ(text_compare_normalized(ga.c_str(), ga_split.c_str()), 0);
  EXPECT_EQ(mem_used_bytes(), used);
  EXPECT_EQ(text_compare_normalized(nullptr, ""), 0);
  EXPECT_LT(text_compare_normalized("a", "b"), 0);
  EXPECT_GT(text_compare_normalized("b", "a"), 0);
  EXPECT_LT(text_compare_normalized("abc", "abcd"), 0);
  // C3 is 195 as an unsigned byte and sorts after z, which is 122. As a signed char it would be
  // -61 and the order would flip.
  EXPECT_GT(text_compare_normalized("\xC3\xA9", "z"), 0);  // bytes compare unsigned
  EXPECT_LT(text_compare_normalized(cp(0x304B).c_str(), ga.c_str()), 0);
}

// Two kinds of ownership meet here. text_duplicate returns memory for mem_free, while the concat
// and join results are temporaries that temp_free_all releases together. Null pieces count as
// empty text in all of them.
TEST_F(TextTest, DuplicateConcatJoin) {
  char* copy = text_duplicate(nullptr);
  EXPECT_STREQ(copy, "");
  mem_free(copy);
  copy = text_duplicate("abc");
  EXPECT_STREQ(copy, "abc");
  mem_free(copy);

  EXPECT_STREQ(text_concat("ab", "cd"), "abcd");
  EXPECT_STREQ(text_concat(nullptr, "cd"), "cd");
  EXPECT_STREQ(text_concat("ab", nullptr), "ab");
  EXPECT_STREQ(text_join(4, "a", nullptr, "bc", "d"), "abcd");
  EXPECT_STREQ(text_join(0), "");
  const char* list[] = {"x", "", "yz"};
  EXPECT_STREQ(text_join_list(3, list), "xyz");
  temp_free_all();
}

// An addition that would pass the limit returns false and leaves the total unchanged, so the
// caller still holds a valid count.
TEST_F(TextTest, BudgetAddStopsAt64MiB) {
  uint64_t total = 0;
  EXPECT_TRUE(text_budget_add(&total, kMaxTextBytes - 1));
  EXPECT_TRUE(text_budget_add(&total, 1));
  EXPECT_EQ(total, kMaxTextBytes);
  EXPECT_FALSE(text_budget_add(&total, 1));
  EXPECT_EQ(total, kMaxTextBytes);
  total = 5;
  // 5 + UINT64_MAX wraps around to 4, which is far below the limit. A check that added first and
  // compared afterwards would let this through.
  EXPECT_FALSE(text_budget_add(&total, UINT64_MAX));
  EXPECT_EQ(total, 5u);
}

// Big texts made once per test: a run of bytes with a terminator at the chosen length.
std::string big_text(uint64_t length, char fill = 'a') { return std::string(static_cast<size_t>(length), fill); }

// The limit is inclusive: exactly kMaxTextBytes bytes are allowed, and the terminator is not
// counted.
TEST_F(TextLimitTest, TextOfExactly64MiBIsAccepted) {
  std::string text = big_text(kMaxTextBytes);
  EXPECT_EQ(text_length_checked(text.c_str()), kMaxTextBytes);
  char* copy = temp_copy_string(text.c_str());
  EXPECT_EQ(std::strlen(copy), kMaxTextBytes);
  temp_free_all();
}

TEST_F(TextLimitDeathTest, OneByteMoreIsFatal) {
  std::string text = big_text(kMaxTextBytes + 1);
  // EXPECT_EXIT runs the statement in a child process, so the fatal exit with status 1 does not
  // end the test program. Measuring and copying must report the same message.
  EXPECT_EXIT(text_length_checked(text.c_str()), ExitedWithCode(1), "Text input exceeds 64 MiB limit");
  EXPECT_EXIT(temp_copy_string(text.c_str()), ExitedWithCode(1), "Text input exceeds 64 MiB limit");
}

TEST_F(TextLimitTest, UnterminatedBufferScanStopsAtTheLimit) {
  // No NUL anywhere: the scan must stop after 64 MiB + 1 bytes rather than read on.
  size_t n = static_cast<size_t>(kMaxTextBytes + 1);
  // The block is exactly as long as the scan may go, so a scan that read one byte more would leave
  // the allocation.
  char* raw = static_cast<char*>(std::malloc(n));
  std::memset(raw, 'b', n);
  EXPECT_EXIT(text_length_checked(raw), ExitedWithCode(1), "Text input exceeds 64 MiB limit");
  std::free(raw);
}

TEST_F(TextLimitTest, ConcatUpTo64MiB) {
  std::string a = big_text(kMaxTextBytes - 10);
  char* joined = text_concat(a.c_str(), "0123456789");
  EXPECT_EQ(std::strlen(joined), kMaxTextBytes);
  // Looks at the last ten bytes to show that the second text starts right after the first, not
  // merely that the total length is right.
  EXPECT_EQ(std::strcmp(joined + kMaxTextBytes - 10, "0123456789"), 0);
  temp_free_all();
}

TEST_F(TextLimitDeathTest, ConcatAndJoinOneByteOver) {
  std::string a = big_text(kMaxTextBytes - 10);
  EXPECT_EXIT(text_concat(a.c_str(), "0123456789!"), ExitedWithCode(1), "String result exceeds 64 MiB limit");
  // The pieces add 5 + 6 = 11 bytes where 10 are left, so only their sum breaks the limit. The
  // expected message is a regular expression, hence the escaped dollar sign, and it differs from
  // the one for concat.
  EXPECT_EXIT(text_join(3, a.c_str(), "01234", "56789!"), ExitedWithCode(1),
              "PRINT\\$ result exceeds 64 MiB limit");
}

TEST_F(TextLimitTest, JoinUpTo64MiB) {
  std::string a = big_text(kMaxTextBytes - 10);
  // Here the two short pieces bring exactly the 10 bytes still free, so the join reaches the limit
  // without passing it.
  char* joined = text_join(3, a.c_str(), "01234", "56789");
  EXPECT_EQ(std::strlen(joined), kMaxTextBytes);
  temp_free_all();
}

}  // namespace
