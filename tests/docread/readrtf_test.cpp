// READRTF: the header and group checks, control words and symbols, skipped destinations,
// \uc and \u with surrogates, \bin, the three code pages, the output rules and the messages.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/startup.h"
#include "runtime/docread/readrtf.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

constexpr const char* kInvalid = "<invalid>";

// Null from the extractor means rejected input and becomes the marker, which keeps it apart from a
// valid document without text, whose result is an empty string. The caller owns the text and frees
// it after the copy.
std::string extract(const std::string& rtf) {
  char* text = rtf_extract_text(reinterpret_cast<const unsigned char*>(rtf.data()), rtf.size());
  if (text == nullptr) return kInvalid;
  std::string s = text;
  mem_free(text);
  return s;
}

class ReadRtf : public orvtest::RuntimeWorkDirTest {};
using ReadRtfDeathTest = ReadRtf;

// A paragraph mark at the start is dropped, doubled ones merge and a last one leaves no line end,
// so \par\pard A\par\par B\par gives A, a line feed and B. The \bin3 case skips exactly an opening
// brace, a closing brace and a backslash, so none of them acts as structure and the b after them
// is plain text.
TEST_F(ReadRtf, TokenizerCases) {
  struct Case {
    const char* what;
    std::string rtf;
    // Limits are tested on both sides. The header's own brace is group 1, so 31 more make the 32
    // allowed and 32 more make the 33 refused; likewise a word of 63 letters passes and one of 64
    // fails. A code page set inside a group ends with it, so the last \'e9 of that case is read as
    // 1252 again.
    std::string expected;
  } cases[] = {
      {"plain", "{\\rtf1 Hello}", "Hello"},
      {"one paragraph loses its line end", "{\\rtf1 Hello\\par}", "Hello"},
      {"paragraph marks at the start and doubled", "{\\rtf1\\par\\pard A\\par\\par B\\par}", "A\nB"},
      {"tab cell row line", "{\\rtf1 a\\tab b\\cell c\\row d\\line e}", "a\tb\tc\nd\ne"},
      {"bullet, nbsp, hyphen, escapes", "{\\rtf1 \\bullet\\~x\\_y\\\\\\{\\}}", "\xE2\x80\xA2 x-y\\{}"},
      {"dashes and quotation marks", "{\\rtf1 a\\emdash b\\endash c \\lquote d\\rquote  \\ldblquote e\\rdblquote}",
       "a\xE2\x80\x94" "b\xE2\x80\x93" "c \xE2\x80\x98" "d\xE2\x80\x99 \xE2\x80\x9C" "e\xE2\x80\x9D"},
      {"a dash in a dropped group", "{\\rtf1{\\*\\x \\emdash}x}", "x"},
      {"CR and LF ignored", "{\\rtf1 a\r\nb}", "ab"},
      {"skipped destinations with text",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\stylesheet{Normal;}}{\\info{\\title T}}"
       "{\\*\\generator Gen;}{\\*\\unknown hidden}Body}",
       "Body"},
      {"field result kept, instruction dropped", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}}",
       "shown"},
      {"uc1 drops the hex fallback", "{\\rtf1\\uc1\\u12354\\'82 x}", "\xE3\x81\x82 x"},
      {"uc0 keeps the hex byte", "{\\rtf1\\uc0\\u12354\\'41 x}", "\xE3\x81\x82" "A x"},
      {"uc2 drops two", "{\\rtf1\\uc2\\u12354 ABC}", "\xE3\x81\x82" "C"},
      {"negative u", "{\\rtf1\\u-3 x}", "\xEF\xBF\xBD"},
      {"surrogate pair", "{\\rtf1\\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
      {"lone high surrogate", "{\\rtf1\\u55357?}", kInvalid},
      {"lone low surrogate", "{\\rtf1\\u56832?}", kInvalid},
      {"high then plain", "{\\rtf1\\u55357?\\u65?}", kInvalid},
      {"cp932 pair", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0}", "\xE3\x81\x82"},
      {"cp932 half-width", "{\\rtf1\\ansicpg932 \\'b1\\'82\\'a0}", "\xEF\xBD\xB1\xE3\x81\x82"},
      {"cp932 unpaired lead and space", "{\\rtf1\\ansicpg932 \\'82 z}", "\xE2\x80\x9A z"},
      {"cp932 lead flushed by a word", "{\\rtf1\\ansicpg932 \\'80\\par}", "\xC2\x80"},
      {"cp1252", "{\\rtf1\\ansi\\ansicpg1252 \\'93q\\'94\\'81\\'e9}", "\xE2\x80\x9Cq\xE2\x80\x9D\xEF\xBF\xBD\xC3\xA9"},
      {"ansi alone keeps 1252", "{\\rtf1\\ansi \\'80}", "\xE2\x82\xAC"},
      {"utf-8", "{\\rtf1\\ansicpg65001 \\'e3\\'81\\'82}", "\xE3\x81\x82"},
      {"code page ends with its group", "{\\rtf1{\\ansicpg65001 \\'c3\\'a9}\\'e9}", "\xC3\xA9\xC3\xA9"},
      {"bin skips bytes", "{\\rtf1 a\\bin3 {}\\b}", "ab"},
      {"bin beyond the data", "{\\rtf1 a\\bin30 x}", kInvalid},
      {"ansicpg437", "{\\rtf1\\ansicpg437 x}", kInvalid},
      {"uc17", "{\\rtf1\\uc17 x}", kInvalid},
      {"bad hex", "{\\rtf1 \\'zz}", kInvalid},
      {"missing last brace", "{\\rtf1 x", kInvalid},
      {"extra brace", "{\\rtf1 x}}", kInvalid},
      {"short", "{\\rt", kInvalid},
      {"no header", "{\\rtx1 x}", kInvalid},
      {"trailing backslash", "{\\rtf1 x}\\", kInvalid},
      {"long word", "{\\rtf1 \\" + std::string(64, 'a') + "}", kInvalid},
      {"63 letters", "{\\rtf1 \\" + std::string(63, 'a') + " x}", "x"},
      {"33 groups", "{\\rtf1" + std::string(32, '{') + std::string(33, '}'), kInvalid},
      {"32 groups", "{\\rtf1" + std::string(31, '{') + "x" + std::string(32, '}'), "x"},
      {"empty", "{\\rtf1}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract(c.rtf), c.expected) << c.what;
}

TEST_F(ReadRtf, CodePageTables) {
  EXPECT_EQ(cp1252_to_unicode(0x80), 0x20ACu);
  // These bytes have no character in code page 1252 and map to the replacement character.
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(cp1252_to_unicode(b), 0xFFFDu) << int(b);
  EXPECT_EQ(cp1252_to_unicode(0xA0), 0xA0u);
  uint32_t cp = 0;
  EXPECT_TRUE(cp932_pair_lookup(0x82A0, &cp));
  EXPECT_EQ(cp, 0x3042u);
  // This and 0xF9FC are the ends of the user-defined range: 10 lead bytes with 188 trail bytes
  // each make 1880 codes, U+E000 to U+E757.
  EXPECT_TRUE(cp932_pair_lookup(0xF040, &cp));
  EXPECT_EQ(cp, 0xE000u);
  EXPECT_TRUE(cp932_pair_lookup(0xF9FC, &cp));
  EXPECT_EQ(cp, 0xE757u);
  // 0x20 is below the trail bytes, which start at 0x40, so there is no such pair.
  EXPECT_FALSE(cp932_pair_lookup(0x8220, &cp));
  EXPECT_TRUE(rtf_is_skipped_destination("listoverridetable"));
  // The result of a field is visible text, so its destination must not count as skipped.
  EXPECT_FALSE(rtf_is_skipped_destination("fldrslt"));
}

TEST_F(ReadRtf, FileFormRegistersThePath) {
  orvtest::write_file("d.rtf", "{\\rtf1\\ansi Caf\\'e9\\par}");
  char* text = cmd_readrtf("d.rtf");
  EXPECT_STREQ(text, "Caf\xC3\xA9");
  mem_free(text);
  EXPECT_TRUE(file_is_read_locked("d.rtf"));
}

TEST_F(ReadRtfDeathTest, Messages) {
  orvtest::write_file("bad.rtf", "{\\rtf1 x");
  // Argument 1 names the broken file, so reading by index 1 gets as far as the parsing; 5 is past
  // the end and 0 is refused outright.
  orvtest::set_arguments({"prog", "bad.rtf"});
  const std::string invalid =
      "READRTF failed: invalid or unsupported RTF / 【RTF読込】RTFの形式、文字コード、またはグループ構造が不正です。";
  EXPECT_EXIT(cmd_readrtf(""), ::testing::ExitedWithCode(1), exact("READRTF failed: empty path / 【RTF読込】ファイルパスが空です。"));
  EXPECT_EXIT(cmd_readrtf("none.rtf"), ::testing::ExitedWithCode(1),
              exact("READRTF failed: file not found / 【RTF読込】ファイルが見つかりません。"));
  EXPECT_EXIT(cmd_readrtf("bad.rtf"), ::testing::ExitedWithCode(1), exact(invalid));
  EXPECT_EXIT(cmd_readrtf_by_index(1), ::testing::ExitedWithCode(1), exact(invalid));
  EXPECT_EXIT(cmd_readrtf_by_index(0), ::testing::ExitedWithCode(1),
              exact("READRTF failed: #0 is not supported / 【RTF読込】#0 は使えません。"));
  EXPECT_EXIT(cmd_readrtf_by_index(5), ::testing::ExitedWithCode(1),
              exact("READRTF failed: invalid file index / 【RTF読込】ファイル番号の指定が不正です。"));
}

}  // namespace
