// Input decoding: the Japanese tables against Python's codecs and their generator, a
// Japanese corpus converted by iconv into every supported encoding, the byte-order marks,
// the declaration scans and detection with their exact messages, and the raw reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/docread/input_decoding.h"
#include "runtime/docread/jp_tables.h"
#include "runtime/docread/read_tx.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// A borrowed view: the pointer holds while the string lives unchanged. A temporary argument lasts
// until the end of the full expression, which covers the decode calls made below.
const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The decoded text, or "ERROR: message".
std::string decode(const std::string& input, const char* name, int32_t mode = kScanNone,
                   int32_t* used = nullptr) {
  DecodedText out;
  // On failure the message is taken from out.error, out.text is not touched and *used keeps its
  // old value.
  if (!input_decode_bytes(bytes_of(input), input.size(), name, mode, &out)) return std::string("ERROR: ") + out.error;
  // Built from the length, so a NUL inside the decoded text would show up in a comparison instead
  // of ending it.
  std::string text(out.text, out.length);
  if (used) *used = out.encoding;
  // Decoded text is released with tx_free, not with the mem_free that other runtime strings take.
  tx_free(out.text);
  return text;
}

// Code point of one whole sequence, 0 when it is no character or leaves bytes over.
uint32_t one_char(const std::string& seq, int32_t code) {
  // Comparing used with the whole length rejects a sequence that decodes early and leaves bytes
  // over: 81 60 as Shift_JIS must use both bytes to yield 301C. Zero doubles as the failure value,
  // so a decoded NUL could not be told from an error.
  uint32_t cp = 0;
  size_t used = 0;
  if (!decode_code_point(bytes_of(seq), seq.size(), code, &cp, &used) || used != seq.size()) return 0;
  return cp;
}

// Python's decoding of every candidate sequence: lines "codec hexbytes codepoint".
const char* kPythonDump = R"PY(
import sys
leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
def one(b, codec):
    try:
        t = b.decode(codec)
    except UnicodeDecodeError:
        return 0
    return ord(t) if len(t) == 1 else 0
out = []
for codec, name in (("cp932", "cp932"), ("shift_jis", "sjis")):
    for b in range(1, 256):
        out.append("%s %02x %d" % (name, b, one(bytes([b]), codec)))
    for l in leads:
        for t in trails:
            out.append("%s %02x%02x %d" % (name, l, t, one(bytes([l, t]), codec)))
for a in range(0xA1, 0xFF):
    for b in range(0xA1, 0xFF):
        out.append("euc %02x%02x %d" % (a, b, one(bytes([a, b]), "euc_jp")))
        out.append("euc 8f%02x%02x %d" % (a, b, one(bytes([0x8F, a, b]), "euc_jp")))
for b in range(0xA1, 0xE0):
    out.append("euc 8e%02x %d" % (b, one(bytes([0x8E, b]), "euc_jp")))
sys.stdout.write("\n".join(out) + "\n")
)PY";

std::string from_hex(const std::string& hex) {
  std::string out;
  // Takes two digits at a time, so "8160" becomes the bytes 81 and 60. Writing the bound as i + 1
  // avoids an unsigned wrap on an empty string; an odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A character added here must exist in both CP932 and EUC-JP, or iconv fails and the corpus test
// stops. The half-width katakana matter because they take one byte in CP932 but two, led by 8E, in
// EUC-JP.
const char kCorpus[] =
    "日本語の文書を読み込みます。カタカナ、ひらがな、漢字：東京都渋谷区道玄坂。\n"
    "半角ｶﾀｶﾅもあります。記号「」『』【】・ー※〒→←↑↓○●□■△▲▽▼◇◆\n"
    "ASCII text 0123456789 !#$%&'()*+,-./:;<=>?@[]^_`{|}\n"
    "ギリシャ文字αβγδ、ロシア文字абвг、全角英数ＡＢＣ１２３。\n";

}  // namespace

using InputDecoding = orvtest::RuntimeWorkDirTest;
using InputDecodingDeathTest = orvtest::RuntimeWorkDirTest;

// The generator writes into the work directory and its output must match the checked-in file byte
// for byte, so a table edited by hand fails here: change the script and regenerate. EXPECT_TRUE on
// the comparison keeps a failure from printing both files in full.
TEST_F(InputDecoding, GeneratorReproducesTheCheckedInTables) {
  std::string source = std::string(ORV_SOURCE_DIR);
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 " + source + "/scripts/make-jp-tables.py regenerated.cpp"), 0);
  EXPECT_TRUE(orvtest::read_file("regenerated.cpp") == orvtest::read_file(source + "/runtime/docread/jp_tables.cpp"))
      << "runtime/docread/jp_tables.cpp differs from what scripts/make-jp-tables.py writes";
}

TEST_F(InputDecoding, EveryPairDecodesAsPythonDoes) {
  orvtest::write_file("dump.py", kPythonDump);
  std::string dump;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 dump.py", &dump), 0);
  std::istringstream lines(dump);
  std::string codec, hex;
  uint32_t expected = 0;
  int compared = 0, mismatches = 0;
  int counts[3] = {0, 0, 0};  // CP932 pairs, Shift_JIS pairs, JIS X 0212 triples
  // The code point is decimal while the sequence stays a string of hex digits. Reading ends at the
  // first line that does not parse, so the total checked after the loop is what proves that the
  // whole dump was used.
  while (lines >> codec >> hex >> expected) {
    // The names are those the Python script prints; whatever is neither cp932 nor sjis is taken as
    // EUC-JP.
    int32_t code = codec == "cp932" ? kEncodingCp932 : codec == "sjis" ? kEncodingShiftJis : kEncodingEucJp;
    std::string seq = from_hex(hex);
    uint32_t got = one_char(seq, code);
    ++compared;
    // The counter moves only when the values differ, because && stops early. The first ten
    // differences are reported one by one and later ones are just counted, so a broken table does
    // not flood the log.
    if (got != expected && ++mismatches <= 10) {
      ADD_FAILURE() << codec << " " << hex << ": " << got << " where Python gives " << expected;
    }
    // Counts what our decoder accepts, apart from Python's answers. Three-byte sequences in the
    // dump are the EUC-JP ones led by 8F; two-byte EUC-JP pairs are compared but not counted.
    if (got != 0 && seq.size() == 2 && code == kEncodingCp932) ++counts[0];
    if (got != 0 && seq.size() == 2 && code == kEncodingShiftJis) ++counts[1];
    if (got != 0 && seq.size() == 3) ++counts[2];
  }
  // 255 single bytes for each of two codecs; 60 lead bytes (31 + 29) by 188 trail bytes (63 +
  // 125), again twice; 94 by 94 EUC-JP pairs, with and without 8F; and 63 kana after 8E. That
  // makes 40805 lines.
  EXPECT_EQ(compared, 2 * 255 + 2 * 60 * 188 + 2 * 94 * 94 + 63);
  EXPECT_EQ(mismatches, 0);
  // Fixed totals catch a change that Python's codec and our tables might share, which the
  // comparison alone would let through.
  EXPECT_EQ(counts[0], 9604);
  EXPECT_EQ(counts[1], 6879);
  EXPECT_EQ(counts[2], 6067);
}

TEST_F(InputDecoding, NamedTableEntries) {
  struct Case {
    std::string seq;
    int32_t code;
    uint32_t expected;
  };
  // Several sequences appear under two encodings because the tables differ there: 81 60 is 301C in
  // Shift_JIS but FF5E in CP932, and 87 40 exists in CP932 alone. F0 40 to F9 FC map in a row to
  // private use: 10 leads by 188 trails are 1880 characters, E000 to E757. The UTF-16 pair D83D
  // DE00 gives 10000 + F400 + 200 = 1F600. Strings holding a NUL need an explicit length, or they
  // would end at it.
  const Case cases[] = {
      {"\x8F\xA2\xB7", kEncodingEucJp, 0x007E},
      {"\x80", kEncodingCp932, 0x0080},
      {"\xA0", kEncodingCp932, 0xF8F0},
      {"\xFD", kEncodingCp932, 0xF8F1},
      {"\xFE", kEncodingCp932, 0xF8F2},
      {"\xFF", kEncodingCp932, 0xF8F3},
      {"\x80", kEncodingShiftJis, 0},
      {"\x5C", kEncodingShiftJis, 0x5C},
      {"\x7E", kEncodingShiftJis, 0x7E},
      {"\xB1", kEncodingShiftJis, 0xFF71},
      {"\x81\x60", kEncodingShiftJis, 0x301C},
      {"\x81\x60", kEncodingCp932, 0xFF5E},
      {"\x81\xCA", kEncodingShiftJis, 0x00AC},
      {"\x81\xCA", kEncodingCp932, 0xFFE2},
      {"\x87\x40", kEncodingCp932, 0x2460},
      {"\x87\x40", kEncodingShiftJis, 0},
      {"\xF0\x40", kEncodingCp932, 0xE000},
      {"\xF9\xFC", kEncodingCp932, 0xE757},
      {"\x8E\xB1", kEncodingEucJp, 0xFF71},
      {"\xA1\xC1", kEncodingEucJp, 0x301C},
      {"\x81\x7F", kEncodingCp932, 0},
      {"\x81", kEncodingCp932, 0},
      {"\xC2\xA9", kEncodingUtf8, 0xA9},
      {"\xE0\x80\x80", kEncodingUtf8, 0},
      {"\xED\xA0\x80", kEncodingUtf8, 0},
      {"\xF4\x90\x80\x80", kEncodingUtf8, 0},
      {"\xC0\x80", kEncodingUtf8, 0},
      {std::string("\x3D\xD8\x00\xDE", 4), kEncodingUtf16Le, 0x1F600},
      {std::string("\xD8\x3D\xDE\x00", 4), kEncodingUtf16Be, 0x1F600},
      {std::string("\x00\xDC", 2), kEncodingUtf16Le, 0},
      {std::string("\x00\xD8\x41\x00", 4), kEncodingUtf16Le, 0},
      {std::string("\x00\x00\x11\x00", 4), kEncodingUtf32Le, 0},
      {std::string("\x00\x01\xF6\x00", 4), kEncodingUtf32Be, 0x1F600},
      {std::string("\x00", 1), kEncodingUtf8, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(one_char(c.seq, c.code), c.expected) << c.code;
}

TEST_F(InputDecoding, IconvCorpusReadsBack) {
  orvtest::write_file("corpus.txt", kCorpus);
  struct Case {
    const char* iconv_target;
    const char* prefix;  // a byte-order mark put in front of iconv's output
    const char* name;
    bool auto_detects;
  };
  // iconv writes no mark when the target names its byte order, so the prefix supplies one. The
  // plain names UTF-16 and UTF-32 depend on it to learn the order. The last row has neither mark
  // nor name and must be read as UTF-8.
  const Case cases[] = {
      {"CP932", "", "cp932", true},
      {"CP932", "", "Windows-31J", true},
      {"EUC-JP", "", "EUC-JP", true},
      {"UTF-16LE", "\xFF\xFE", "utf16le", true},
      {"UTF-16LE", "\xFF\xFE", "UTF-16", true},
      {"UTF-16BE", "\xFE\xFF", "utf16be", true},
      {"UTF-16BE", "\xFE\xFF", "utf-16", true},
      {"UTF-32LE", "", "utf32le", true},  // marks with NUL bytes: put in below
      {"UTF-32BE", "", "UTF-32", true},
      {"UTF-8", "\xEF\xBB\xBF", "utf8", true},
      {"UTF-8", "", "", true},
  };
  for (const Case& c : cases) {
    std::string converted;
    ASSERT_EQ(orvtest::run_command(std::string("iconv -f UTF-8 -t ") + c.iconv_target + " corpus.txt", &converted), 0);
    std::string prefix = c.prefix;
    // The prefix field is a C string, which would end at the first NUL of a UTF-32 mark. The
    // little-endian mark FF FE 00 00 also begins with the UTF-16 one, so these rows check that the
    // longer mark wins.
    if (std::string(c.iconv_target).rfind("UTF-32", 0) == 0) {
      prefix = std::string(c.iconv_target) == "UTF-32LE" ? std::string("\xFF\xFE\x00\x00", 4) : std::string("\x00\x00\xFE\xFF", 4);
    }
    std::string input = prefix + converted;
    EXPECT_EQ(decode(input, c.name), kCorpus) << c.iconv_target << " as " << c.name;
    if (c.auto_detects) {
      EXPECT_EQ(decode(input, "auto"), kCorpus) << c.iconv_target << " detected";
    }
  }
}

TEST_F(InputDecoding, MarksNamesAndDetection) {
  struct Case {
    std::string input;
    const char* name;
    int32_t mode;
    std::string expected;
  };
  // Kept apart from the text because "\xBFabc" would be read as a single hex escape.
  const std::string bom8 = "\xEF\xBB\xBF";
  // A mark or declaration that contradicts an explicit name is an error, not an override. Under
  // "auto" the bytes must point to one encoding: A4 A2 is two half-width kana in CP932 but one
  // hiragana in EUC-JP, so it is refused, while 82 cannot lead an EUC-JP pair and 82 A0 is read as
  // CP932. Names ignore case, hyphens and underscores, so S-J-I-S is accepted and a name made of
  // nothing else is unsupported. "+/v" alone is plain text; a following 8 makes it a UTF-7
  // signature.
  const Case cases[] = {
      {"", "", kScanNone, ""},
      {"", "auto", kScanNone, ""},
      {"", "cp932", kScanNone, ""},
      {"", "utf16", kScanNone, "ERROR: UTF-16/UTF-32 requires a BOM or explicit LE/BE encoding"},
      {"", "utf32", kScanNone, "ERROR: UTF-16/UTF-32 requires a BOM or explicit LE/BE encoding"},
      {bom8 + "abc", "utf8", kScanNone, "abc"},
      {bom8 + "abc", "", kScanNone, "abc"},
      {bom8 + "abc", "shiftjis", kScanNone, "ERROR: XML/HTML BOM conflicts with specified encoding"},
      {std::string("\xFE\xFF\x00\x41", 4), "utf16", kScanNone, "A"},
      {std::string("\xFF\xFE\x41\x00", 4), "utf16", kScanNone, "A"},
      {std::string("\xFF\xFE\x41\x00", 4), "utf16be", kScanNone, "ERROR: XML/HTML BOM conflicts with specified encoding"},
      {std::string("\x00\x41", 2), "utf16", kScanNone, "ERROR: UTF-16/UTF-32 requires a BOM or explicit LE/BE encoding"},
      {std::string("\x00\x41", 2), "UTF_16BE", kScanNone, "A"},
      // A declared Shift_JIS wins over detection: 81 60 is the wave dash there.
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x60</a>", "", kScanXml,
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\xE3\x80\x9C</a>"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x60</a>", "cp932", kScanXml,
       "ERROR: XML/HTML declaration conflicts with input encoding"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", "", kScanXml,
       "ERROR: Unsupported XML/HTML encoding (UTF-7 is not supported)"},
      {"<?xml version=\"1.0\" encoding=\"auto\"?><a/>", "", kScanXml, "ERROR: Invalid XML/HTML encoding declaration"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" encoding=\"utf-8\"?><a/>", "", kScanXml,
       "ERROR: Invalid or duplicate XML/HTML encoding attribute"},
      {"<?xml version=\"1.0\" encoding=\"\"?><a/>", "", kScanXml, "ERROR: Invalid or duplicate XML/HTML encoding attribute"},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"", "", kScanXml, "ERROR: XML declaration is incomplete or exceeds 1024 bytes"},
      {"<?xml version=\"1.0\"?><a>x</a>", "", kScanXml, "<?xml version=\"1.0\"?><a>x</a>"},
      // Valid UTF-8 is UTF-8 under "auto", even when it is valid CP932 as well.
      {"\xE3\x81\x82", "auto", kScanNone, "\xE3\x81\x82"},
      {"\xA4\xA2", "auto", kScanNone, "ERROR: Cannot determine XML/HTML encoding safely; specify encoding explicitly"},
      {"\x82\xA0", "auto", kScanNone, "\xE3\x81\x82"},
      {"\x8F\xA2\xB7", "euc-jp", kScanNone, "~"},
      {std::string("a\0b", 3), "", kScanNone, "ERROR: Invalid XML/HTML encoding or NUL character"},
      {std::string("a\0b", 3), "auto", kScanNone, "ERROR: Cannot determine XML/HTML encoding safely; specify encoding explicitly"},
      {std::string("\x00\x00", 2), "utf16le", kScanNone, "ERROR: Invalid XML/HTML encoding or NUL character"},
      {"\xFF", "", kScanNone, "ERROR: Invalid XML/HTML encoding or NUL character"},
      {"+/v8 text", "", kScanNone, "ERROR: UTF-7 signature is not supported"},
      {"+/v", "", kScanNone, "+/v"},
      {"x", "iso-8859-1", kScanNone, "ERROR: Unsupported XML/HTML encoding (UTF-7 is not supported)"},
      {"x", "utf-7", kScanNone, "ERROR: Unsupported XML/HTML encoding (UTF-7 is not supported)"},
      {"x", "--__", kScanNone, "ERROR: Unsupported XML/HTML encoding (UTF-7 is not supported)"},
      {"x", "abcdefghijklmnopqrstuvwxyzabcdef", kScanNone, "ERROR: Unsupported XML/HTML encoding"},
      {"x", "S-J-I-S", kScanNone, "x"},
      {"x", "MS_Kanji", kScanNone, "x"},
      // HTML: the first meta charset counts unless a script or style tag comes first.
      {"<html><head><meta charset=\"shift_jis\"><title>\x81\x60</title>", "", kScanHtml,
       "<html><head><meta charset=\"shift_jis\"><title>\xE3\x80\x9C</title>"},
      {"<html><script>x</script><meta charset=\"shift_jis\">\xE3\x81\x82", "", kScanHtml,
       "<html><script>x</script><meta charset=\"shift_jis\">\xE3\x81\x82"},
      {"<!-- <meta charset=\"shift_jis\"> --><p>\xE3\x81\x82", "", kScanHtml, "<!-- <meta charset=\"shift_jis\"> --><p>\xE3\x81\x82"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\"><p>\xA4\xA2", "", kScanHtml,
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\"><p>\xE3\x81\x82"},
      {"<meta charset=\"shift_jis\"><meta charset=\"euc-jp\">", "", kScanHtml, "ERROR: Conflicting XML/HTML encoding declarations"},
      {"<meta charset=\"utf-16\">", "", kScanHtml, "ERROR: UTF-16/UTF-32 requires a BOM or explicit LE/BE encoding"},
      {"<meta charset=\"euc-jp\">\x82\xA0", "cp932", kScanHtml, "ERROR: XML/HTML declaration conflicts with input encoding"},
      {"<meta title='a>b' charset=sjis>\x81\x60", "", kScanHtml, "<meta title='a>b' charset=sjis>\xE3\x80\x9C"},
      {"<meta charset=\"" + std::string(64, 'a') + "\">", "", kScanHtml,
       "ERROR: Invalid or duplicate XML/HTML encoding attribute"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.input, c.name, c.mode), c.expected) << "input " << c.input << " name " << c.name;
  }
  // The name says just UTF-16, but the encoding reported back is the concrete one that the mark FE
  // FF settled.
  int32_t used = 0;
  decode(std::string("\xFE\xFF\x00\x41", 4), "utf16", kScanNone, &used);
  EXPECT_EQ(used, kEncodingUtf16Be);
  // The kind that waits for a mark agrees with a fixed byte order of the same width, whether it is
  // the first or the second argument. Shift_JIS and CP932 do not agree although they share most
  // pairs, since some, such as 81 60, decode differently.
  EXPECT_TRUE(encoding_compatible(kEncodingUtf16Bom, kEncodingUtf16Le));
  EXPECT_TRUE(encoding_compatible(kEncodingUtf32Be, kEncodingUtf32Bom));
  EXPECT_FALSE(encoding_compatible(kEncodingShiftJis, kEncodingCp932));
  EXPECT_FALSE(encoding_compatible(kEncodingUtf16Bom, kEncodingUtf32Le));
}

// These calls print the message and end the process with status 1, where input_decode_bytes
// returns false and leaves the message in out.error. EXPECT_EXIT runs each one in a child process,
// so the test itself goes on.
TEST_F(InputDecodingDeathTest, FatalEntryPointsStopWithTheMessage) {
  EXPECT_EXIT(xml_decode_input_to_utf8(bytes_of("\xA4\xA2"), 2, "auto", kScanNone), ::testing::ExitedWithCode(1),
              exact("Cannot determine XML/HTML encoding safely; specify encoding explicitly"));
  EXPECT_EXIT(parse_encoding_name("latin1"), ::testing::ExitedWithCode(1),
              exact("Unsupported XML/HTML encoding (UTF-7 is not supported)"));
  // The length 19 covers the whole literal, so the scan meets the end of the input before any
  // "?>".
  EXPECT_EXIT(scan_encoding_declaration(bytes_of("<?xml version='1.0'"), 19, kScanXml), ::testing::ExitedWithCode(1),
              exact("XML declaration is incomplete or exceeds 1024 bytes"));
  EXPECT_EXIT(resolve_input_path(nullptr), ::testing::ExitedWithCode(1), exact("Could not resolve XML/HTML input path"));
  EXPECT_EXIT(open_structured_input(3), ::testing::ExitedWithCode(1), exact("XML/HTML file index out of range"));
}

TEST_F(InputDecoding, SizeLimits) {
  // 64 MiB of input is accepted, one byte more is refused; conversion may not pass 64 MiB.
  std::string big(kDecodeMaxBytes, 'a');
  DecodedText out;
  // The begin and the pop at the end enclose every decode in this test, and the 64 MiB result is
  // not passed to tx_free.
  read_tx_begin();
  ASSERT_TRUE(input_decode_bytes(bytes_of(big), big.size(), "", kScanNone, &out));
  EXPECT_EQ(out.length, kDecodeMaxBytes);
  big.push_back('a');
  EXPECT_FALSE(input_decode_bytes(bytes_of(big), big.size(), "", kScanNone, &out));
  EXPECT_STREQ(out.error, "XML/HTML input exceeds 64MiB");
  // B1 is a half-width kana whose UTF-8 form takes three bytes. 67108864 / 3 + 1 is 22369622 bytes
  // of input, well under the input limit, but 67108866 bytes of output, two over. The refusal can
  // therefore come only from the conversion check.
  std::string kana(kDecodeMaxBytes / 3 + 1, '\xB1');  // each one byte in, three bytes out
  EXPECT_FALSE(input_decode_bytes(bytes_of(kana), kana.size(), "cp932", kScanNone, &out));
  EXPECT_STREQ(out.error, "Converted XML/HTML text exceeds 64MiB");
  read_tx_pop();
}

TEST_F(InputDecoding, StreamsAndInputSources) {
  orvtest::write_file("doc.xml", "<a>first</a>");
  orvtest::write_file("empty.xml", "");
  char program[] = "prog";
  char doc[] = "doc.xml";
  char empty[] = "empty.xml";
  // Indexes follow argv: 1 is doc.xml and 2 is empty.xml, with the program name at 0. The names
  // are arrays because argv takes pointers to writable characters.
  char* argv[] = {program, doc, empty};
  input_prepare_sources(3, argv);
  read_tx_begin();
  size_t count = 0;
  FILE* stream = open_structured_input(1);
  ASSERT_NE(stream, nullptr);
  // Opening an input through its index also marks the file as read-locked.
  EXPECT_TRUE(file_is_read_locked("doc.xml"));
  // With false the stream stays open after the read. Asking for index 1 again yields the same
  // stream, now at its end, so the second read finds no bytes instead of the document once more.
  uint8_t* bytes = read_stream_64m(stream, false, &count);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), "<a>first</a>");
  EXPECT_EQ(open_structured_input(1), stream);  // left open, at its end
  read_stream_64m(stream, false, &count);
  EXPECT_EQ(count, 0u);
  bytes = read_stream_64m(open_structured_input(2), false, &count);
  EXPECT_EQ(count, 0u);
  // An empty input still yields a buffer, with a zero byte at its start, so the pointer can be
  // read even when the count is 0.
  EXPECT_EQ(bytes[0], 0);
  // This stream is opened by the test itself, and passing true hands it over: the read closes it,
  // so an fclose here would close it twice. The 12 bytes are the full length of doc.xml.
  FILE* own = std::fopen("doc.xml", "rb");
  bytes = read_stream_64m(own, true, &count);  // closed by the read
  EXPECT_EQ(count, 12u);
  read_tx_pop();
}
