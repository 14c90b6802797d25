// The office savers' shared pieces: the document text check against the table of
// well-formed UTF-8 (and Python's own decoder), the control rule, newline normalisation and
// lines, XML and OpenDocument paragraph escaping, the doubling buffer and the target path
// checks with their extension rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docwrite/office_testing.h"
#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"

namespace {

// Feeds the text, buffer and path helpers literal inputs, mostly as tables of cases, and compares
// exact bytes, lengths and reason strings. Results that arrive as allocated C strings pass through
// take, which copies and releases them, while check folds the validator's verdict and its reason
// into one string, so a table needs a single expected column. One test asks Python's decoder for
// its expected values instead of listing them. The tests share no data; each builds its own inputs
// and buffers.
class OfficeCommon : public orvtest::RuntimeTest {};

// Takes ownership: the pointer is dead after the call. A null result turns into "<null>", so a
// helper that wrongly returns nothing shows up as a mismatch and is not confused with an empty
// string.
std::string take(char* text) {
  std::string s = text ? text : "<null>";
  mem_free(text);
  return s;
}

// The reason buffer starts uninitialised, so it is read only after a refusal, and the validator
// must have filled it by then.
std::string check(const std::string& text) {
  char reason[kOfficeReasonBytes];
  if (ooxml_validate_text(text.c_str(), reason, sizeof reason)) return "ok";
  return reason;
}

// The byte cases sit on the edges of the UTF-8 ranges. C0 80, E0 9F BF and F0 8F BF BF are
// overlong forms, ED A0 80 is the first surrogate, and F4 90 80 80 would be U+110000, one past the
// last code point. Their neighbours U+D7FF, U+FFFD and U+10FFFF must pass. U+FFFE and U+FFFF are
// well-formed, yet refused under the control character reason.
TEST_F(OfficeCommon, DocumentTextCheck) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "ok"},
      {"plain A & B <x>", "ok"},
      {"tab\there\r\nand\rcr\n", "ok"},
      {"del \x7F passes", "ok"},
      {"\x01", "invalid control character"},
      {"a\x1F", "invalid control character"},
      {"\xC0\x80", "invalid UTF-8"},
      {"\xC1\xBF", "invalid UTF-8"},
      {"\xED\xA0\x80", "invalid UTF-8"},
      {"\xE0\x9F\xBF", "invalid UTF-8"},
      {"\xF0\x8F\xBF\xBF", "invalid UTF-8"},
      {"\xF4\x90\x80\x80", "invalid UTF-8"},
      {"\xF5\x80\x80\x80", "invalid UTF-8"},
      {"\x80", "invalid UTF-8"},
      {"cut \xE3\x81", "invalid UTF-8"},
      {"\xE3\x81\x82\xE6\x97\xA5\xF0\x9F\x98\x80\xED\x9F\xBF\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "ok"},
      {"\xEF\xBF\xBE", "invalid control character"},
      {"\xEF\xBF\xBF", "invalid control character"},
      // The first fault decides.
      {"\xC0\x80\x01", "invalid UTF-8"},
      {"\x01\xC0\x80", "invalid control character"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.text), c.expected) << testing::PrintToString(c.text);
  // The limit is inclusive: exactly kOfficeMaxTextBytes passes, and one byte more is refused with
  // a reason of its own.
  EXPECT_EQ(check(std::string(kOfficeMaxTextBytes, 'a')), "ok");
  EXPECT_EQ(check(std::string(kOfficeMaxTextBytes + 1, 'a')), "text too large");
  // Null counts as valid text, and a caller that wants no reason may pass a null buffer of size 0.
  EXPECT_TRUE(ooxml_validate_text(nullptr, nullptr, 0));
}

// Every one- to three-byte sequence, and four-byte ones around the bounds, against Python's
// strict UTF-8 decoder (which refuses surrogates as we do).
TEST_F(OfficeCommon, SequenceLengthAgreesWithPythonDecoder) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::string verdicts;
  // The script prints words such as "e3808041:3": four bytes in hex, then the length of the
  // shortest prefix that decodes, or 0 when none does. As the lead byte is at least 0x80, that
  // shortest prefix holds exactly one character, so it equals the sequence length.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c '\n"
                                 "import itertools\n"
                                 "out=[]\n"
                                 "for a in range(0x80,0x100):\n"
                                 "  for b in list(range(0x70,0xC8,3))+[0x80,0x8F,0x90,0x9F,0xA0,0xBF]:\n"
                                 "    for c in (0x80,0xBF,0x41):\n"
                                 "      for d in (0x80,0xBF,0x41):\n"
                                 "        s=bytes([a,b,c,d])\n"
                                 "        n=0\n"
                                 "        for k in (2,3,4):\n"
                                 "          try:\n"
                                 "            s[:k].decode(\"utf-8\"); n=k; break\n"
                                 "          except UnicodeDecodeError: pass\n"
                                 "        out.append(\"%02x%02x%02x%02x:%d\" % (a,b,c,d,n))\n"
                                 "print(\" \".join(out))'",
                                 &verdicts),
            0);
  size_t checked = 0;
  std::istringstream words(verdicts);
  std::string word;
  while (words >> word) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(std::stoi(word.substr(i * 2, 2), nullptr, 16));
    // Eight hex digits and the colon fill positions 0 to 8, which puts the length digit at 9.
    const size_t expected = static_cast<size_t>(word[9] - '0');
    EXPECT_EQ(utf8_sequence_length(bytes, bytes + 4), expected) << word;
    ++checked;
  }
  // Guards against a short or empty listing passing unnoticed. The script emits 128 lead bytes
  // times 36 second bytes times 9 endings, 41472 words.
  EXPECT_GT(checked, 10000u);
}

// An ill-formed part spans the bytes that could still have begun a valid sequence, and at least
// one. E3 81 at the end of input is one part of 2 bytes, but in E3 41 the part is E3 alone, so the
// letter A survives. ED A0 80 also yields 1, because A0 may not follow ED.
TEST_F(OfficeCommon, IllFormedPartsForReplacement) {
  struct Case {
    std::string bytes;
    size_t length;
    bool well_formed;
  } cases[] = {
      {"A", 1, true},         {"\xE3\x81\x82", 3, true}, {"\xE3\x81", 2, false}, {"\xE3\x41", 1, false},
      {"\xF0\x9F\x98", 3, false}, {"\xED\xA0\x80", 1, false}, {"\xFF", 1, false}, {"\xC2", 1, false},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes.data());
    // Starts as the opposite of the expected value, so a scan that never sets the flag fails.
    bool well_formed = !c.well_formed;
    EXPECT_EQ(utf8_scan(p, p + c.bytes.size(), &well_formed), c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(well_formed, c.well_formed) << testing::PrintToString(c.bytes);
  }
}

// Text with n newlines has n + 1 lines: a closing newline adds an empty last line, and empty text
// is one empty line. In "\r\r\n\n" the lone CR, the CRLF pair and the LF make three newlines,
// hence four empty lines.
TEST_F(OfficeCommon, NewlinesLinesAndEscaping) {
  struct Case {
    const char* text;
    const char* normalised;
    std::vector<std::string> lines;
  } cases[] = {
      {"", "", {""}},
      {"a\r\nb", "a\nb", {"a", "b"}},
      {"a\rb\r", "a\nb\n", {"a", "b", ""}},
      {"\r\r\n\n", "\n\n\n", {"", "", "", ""}},
      {"one", "one", {"one"}},
  };
  for (const Case& c : cases) {
    char* n = ooxml_normalize_newlines(c.text);
    EXPECT_STREQ(n, c.normalised);
    std::vector<std::string> lines;
    // Lines arrive as pointer and length, so they are copied by length, and before n is released.
    ooxml_for_each_line(n, [&](const char* s, size_t len) { lines.emplace_back(s, len); });
    EXPECT_EQ(lines, c.lines) << c.text;
    mem_free(n);
  }
  // Double quotes are escaped, while apostrophes, tabs and multi-byte characters pass unchanged.
  EXPECT_EQ(take(ooxml_escape_xml("A & B <x> \"q\" 'a'\t\xE6\x97\xA5")),
            "A &amp; B &lt;x&gt; &quot;q&quot; 'a'\t\xE6\x97\xA5");
  EXPECT_EQ(take(ooxml_escape_xml(nullptr)), "");
}

// The control rule alone: what every office writer refuses, whatever else the text holds
// (ill-formed UTF-8 is passed over: a writer that mends it asks only this rule).
TEST_F(OfficeCommon, ControlRule) {
  // C0 80 0B is refused for its last byte, which shows that the scan goes on past ill-formed
  // bytes. The case with a NUL inside needs an explicit length, or the std::string itself would
  // stop at the NUL.
  struct Case {
    std::string text;
    bool refused;
  } cases[] = {
      {"", false},
      {"tab\tlf\ncr\r del\x7F", false},
      {"\xEF\xBF\xBD \xF4\x8F\xBF\xBF", false},
      {std::string("a\0b", 3), false},  // the text ends at its NUL
      {"\x01", true},
      {"a\x1F", true},
      {"\x1B[0m", true},
      {"\xEF\xBF\xBE", true},
      {"\xEF\xBF\xBF", true},
      {"\xC0\x80", false},
      {"\xC0\x80\x0B", true},
      {"\xEF\xBF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(office_has_refused_character(c.text.c_str()), c.refused) << testing::PrintToString(c.text);
  EXPECT_FALSE(office_has_refused_character(nullptr));
}

// OpenDocument paragraph text: white space as the elements that survive the readers'
// collapsing; a lone space between characters stays as it is.
TEST_F(OfficeCommon, OdfParagraphText) {
  // A space at either end of the text or beside a tab becomes an element even when single, as in
  // "x \t y". A run becomes one element carrying its count, and a count of one is left out.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"", ""},
      {"a b", "a b"},
      {"a  b", "a<text:s text:c=\"2\"/>b"},
      {"a     b", "a<text:s text:c=\"5\"/>b"},
      {" lead", "<text:s/>lead"},
      {"   lead", "<text:s text:c=\"3\"/>lead"},
      {"trail ", "trail<text:s/>"},
      {"trail  ", "trail<text:s text:c=\"2\"/>"},
      {"   ", "<text:s text:c=\"3\"/>"},
      {"x\ty", "x<text:tab/>y"},
      {"\t\tx", "<text:tab/><text:tab/>x"},
      {"x \t y", "x<text:s/><text:tab/><text:s/>y"},
      {"a\nb\r\nc\rd", "a<text:line-break/>b<text:line-break/>c<text:line-break/>d"},
      {"a\r\rb", "a<text:line-break/><text:line-break/>b"},
      {"& <x> \"q\" 'a'", "&amp; &lt;x&gt; &quot;q&quot; 'a'"},
      {"\xE6\x97\xA5  \xE6\x9C\xAC", "\xE6\x97\xA5<text:s text:c=\"2\"/>\xE6\x9C\xAC"},
  };
  for (const Case& c : cases) {
    OoxmlBuffer b;
    odf_buffer_append_text(&b, c.text, std::strlen(c.text));
    EXPECT_EQ(take(ooxml_buffer_take(&b)), c.written) << testing::PrintToString(std::string(c.text));
  }
  // A run longer than one element counts is split.
  const std::string spaces(2000001, ' ');
  OoxmlBuffer b;
  odf_buffer_append_text(&b, spaces.c_str(), spaces.size());
  // 2000001 spaces split into 1000000, 1000000 and a last single one, which is written without a
  // count.
  EXPECT_EQ(take(ooxml_buffer_take(&b)),
            "<text:s text:c=\"1000000\"/><text:s text:c=\"1000000\"/><text:s/>");
}

TEST_F(OfficeCommon, BufferDoublesFromFirstCapacity) {
  OoxmlBuffer b;
  // Appending nothing must not allocate.
  ooxml_buffer_append(&b, "");
  EXPECT_EQ(b.capacity, 0u);
  ooxml_buffer_append(&b, "abc");
  EXPECT_EQ(b.capacity, kOfficeBufferFirstCapacity);
  // The terminator needs room too: 3 + 1021 bytes fill 1024, and the 1025th forces one doubling.
  ooxml_buffer_append(&b, std::string(1021, 'x').c_str());  // 1024 bytes and the terminator
  EXPECT_EQ(b.capacity, 2 * kOfficeBufferFirstCapacity);
  EXPECT_EQ(b.length, 1024u);
  EXPECT_EQ(std::string(b.data, 3), "abc");
  EXPECT_EQ(b.data[b.length], 0);
  ooxml_buffer_free(&b);
  // A freed buffer can still be taken from and gives an empty string, not null, which take would
  // show as "<null>".
  EXPECT_EQ(take(ooxml_buffer_take(&b)), "");
}

// An extension that already fits is kept as typed, whatever its case; the older Office one is
// replaced, and any other is kept with the new one appended. So .doc turns into .docx, but the
// .odt check treats it as foreign and gives out.doc.odt. A dot in a folder name is no extension.
TEST_F(OfficeCommon, TargetPathChecks) {
  struct Case {
    char* (*check)(const char*, char*, size_t);
    const char* path;
    const char* expected;  // the checked path, or the reason
  } cases[] = {
      {ooxml_check_docx_path, "out.doc", "out.docx"},
      {ooxml_check_docx_path, "out.DOC", "out.docx"},
      {ooxml_check_docx_path, "out.DOCX", "out.DOCX"},
      {ooxml_check_docx_path, "notes.txt", "notes.txt.docx"},
      {ooxml_check_docx_path, "noext", "noext.docx"},
      {ooxml_check_docx_path, "dir.d/name", "dir.d/name.docx"},
      {ooxml_check_docx_path, "a/b.docx", "a/b.docx"},
      {ooxml_check_docx_path, "", "empty path"},
      {ooxml_check_docx_path, "../x.docx", "parent path not allowed"},
      {ooxml_check_docx_path, "..", "parent path not allowed"},
      {ooxml_check_docx_path, "a/..", "parent path not allowed"},
      {ooxml_check_docx_path, "dir/", "invalid file name"},
      {odf_check_odt_path, "out.ODT", "out.ODT"},
      {odf_check_odt_path, "out.doc", "out.doc.odt"},
      {odf_check_odt_path, "out", "out.odt"},
      {ooxml_check_pptx_path, "talk.ppt", "talk.pptx"},
      {ooxml_check_pptx_path, "talk.PPTX", "talk.PPTX"},
      {ooxml_check_pptx_path, "talk.odp", "talk.odp.pptx"},
  };
  for (const Case& c : cases) {
    // The preset text reveals a check that fails without writing its reason.
    char reason[kOfficeReasonBytes] = "stale";
    char* checked = c.check(c.path, reason, sizeof reason);
    EXPECT_EQ(checked ? take(checked) : std::string(reason), c.expected) << c.path;
  }
  char reason[kOfficeReasonBytes];
  EXPECT_EQ(ooxml_check_docx_path(nullptr, reason, sizeof reason), nullptr);
  EXPECT_STREQ(reason, "empty path");
}

}  // namespace
