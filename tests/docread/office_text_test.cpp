// READWORD, READPOWERPOINT, READODT and READODP: the extractors' tag and entity rules, the
// slide order, the ZIP entry reader over archives Python's zipfile writes, the hostile
// inflate bound, and every message of the readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/core/startup.h"
#include "runtime/docread/office_text.h"
#include "runtime/zip/zip_entry.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// Copies the reader's text up to its first NUL and then releases it with mem_free, so the caller
// gives up the pointer by passing it in and must not use it again.
std::string take(char* text) {
  std::string s = text;
  mem_free(text);
  return s;
}

struct Entry {
  std::string name;
  std::string bytes;
  // False keeps the bytes uncompressed in the archive, which sends the reader down its stored path
  // instead of the inflate path.
  bool deflate = true;
};

// The path and the entry names are pasted unescaped into single-quoted Python strings by
// make_zips, so neither may hold a quote or a backslash.
struct Archive {
  std::string path;
  std::vector<Entry> entries;
};

// Writes the archives with Python's zipfile (an independent ZIP writer), all in one run.
void make_zips(const std::vector<Archive>& archives) {
  std::string script = "import zipfile\n";
  // The counter runs on across all archives because Python starts only after every part file is
  // written. Two archives of two and one entries use part0, part1 and part2; counting afresh for
  // each archive would overwrite the earlier bytes before they were packed.
  int part = 0;
  for (const auto& a : archives) {
    script += "z=zipfile.ZipFile('" + a.path + "','w')\n";
    for (const auto& e : a.entries) {
      std::string name = "part" + std::to_string(part++);
      orvtest::write_file(name, e.bytes);
      script += "z.write('" + name + "','" + e.name + "'," + (e.deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") +
                ")\n";
    }
    // Closing writes the central directory, the record the damage tests below find and alter.
    script += "z.close()\n";
  }
  orvtest::write_file("make.py", script);
  // A failed ASSERT leaves just this helper, which must return void for it; the calling test goes
  // on and then fails on the archives that are not there.
  ASSERT_EQ(orvtest::run_command("python3 make.py"), 0);
}

// Each call starts Python once, so tests with a table of cases collect their archives and call
// make_zips instead.
void make_zip(const std::string& path, const std::vector<Entry>& entries) { make_zips({{path, entries}}); }

// The w: prefix is not declared as a namespace, so these cases hold only while the reader goes by
// the tag names as written.
std::string docx(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document><w:body>" + body + "</w:body></w:document>";
}
// The text goes in without escaping, which lets a case hand the reader raw character references or
// a lone ampersand.
std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

class OfficeText : public orvtest::RuntimeWorkDirTest {};
using OfficeTextDeathTest = OfficeText;

// Separators stand between items, not after each one. In the first case a paragraph inside a cell
// adds no line end of its own: A, a line end for the row, B, a tab for the next cell, C, a line
// end, D. The last row and paragraph leave nothing behind, and a run that is cut off before its
// end tag loses its text while the paragraph before it stays.
TEST_F(OfficeText, WordRulesOverPackages) {
  struct Case {
    const char* what;
    std::string body;
    // The whole text of the document, compared exactly, so a stray separator at either end fails
    // the case. In the case of "a &b" followed by "c;", the search for a semicolon must stop at
    // the end of the run, or the two paragraphs would melt into one reference.
    const char* expected;
  } cases[] = {
      {"paragraph, row, paragraph", para("A") + "<w:tbl><w:tr><w:tc>" + para("B") + "</w:tc><w:tc>" + para("C") +
                                        "</w:tc></w:tr></w:tbl>" + para("D"),
       "A\nB\tC\nD"},
      {"breaks are line ends", "<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t><w:cr/><w:t>z</w:t></w:r></w:p>",
       "x\ny\nz"},
      {"tab is a tab", "<w:p><w:r><w:t>x</w:t><w:tab/><w:t>y</w:t></w:r></w:p>", "x\ty"},
      {"tab stops are no text",
       "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:tabs/></w:pPr>"
       "<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>",
       "a\tb"},
      {"a paragraph after a tab or a break",
       "<w:p><w:r><w:t>a</w:t><w:tab/></w:r></w:p><w:p><w:r><w:t>b</w:t><w:br/></w:r></w:p>" + para("c"),
       "a\t\nb\n\nc"},
      {"empty first cell and a break in a cell",
       "<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc><w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p></w:tc></w:tr>"
       "<w:tr><w:tc>" + para("z") + "</w:tc></w:tr></w:tbl>",
       "\tx\ny\nz"},
      {"entities", para("&#x41;&#66;&lt;&amp;&gt;&quot;&apos;&nbsp;end"), "AB<&>\"' end"},
      {"lone ampersand", para("a & b"), "a & b"},
      {"semicolon after the run", para("a &b") + para("c;"), "a &b\nc;"},
      {"bad references give U+FFFD", para("&#0;x&#xD800;&#x110000;&#99999999999;"),
       "\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"trailing space removed", para("x  ") + "<w:p/><w:p/>", "x"},
      {"run without end", para("a") + "<w:p><w:r><w:t>b", "a"},
      {"empty", "", ""},
  };
  // The index gives each case its own file name and keeps archives[i] in step with cases[i] for
  // the second loop.
  std::vector<Archive> archives;
  for (size_t i = 0; i < std::size(cases); ++i)
    archives.push_back({"d" + std::to_string(i) + ".docx", {{"word/document.xml", docx(cases[i].body)}}});
  make_zips(archives);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(take(cmd_readword(archives[i].path.c_str())), cases[i].expected) << cases[i].what;
}

// The slides go into the archive as 10, 2, 3, 1 and must come out as 1, 2, 10. Neither the archive
// order nor a plain comparison of names gives that, since "slide10" sorts before "slide2" as text.
// The _rels entry must not be taken for a slide.
TEST_F(OfficeText, PowerPointSlidesInNumberOrder) {
  auto slide = [](const std::string& inner) { return "<p:sld><p:txBody>" + inner + "</p:txBody></p:sld>"; };
  make_zip("p.pptx", {{"ppt/slides/slide10.xml", slide("<a:p><a:r><a:t>ten</a:t></a:r></a:p>")},
                      {"ppt/slides/slide2.xml",
                       slide("<a:p><a:r><a:t>two</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r><a:tab/>"
                             "<a:r><a:t>c</a:t></a:r></a:p><a:p><a:r><a:t>d</a:t></a:r></a:p>")},
                      {"ppt/slides/slide3.xml", slide("<a:p></a:p>")},
                      {"ppt/slides/_rels/slide1.xml.rels", "<r/>"},
                      {"ppt/slides/slide1.xml", slide("<a:p><a:r><a:t>one &amp; </a:t></a:r></a:p>"), false}});
  // Slide 3 holds one empty paragraph and adds neither text nor a second blank line between slides
  // 2 and 10. The space after the decoded ampersand of slide 1 is dropped at the slide's end.
  EXPECT_EQ(take(cmd_readpowerpoint("p.pptx")), "one &\n\ntwo\nb\tc\nd\n\nten");
  struct Name {
    const char* name;
    // -1 marks a name that is no slide. The accepted numbers run from 1 to 1000000, both ends
    // tested with their neighbours, and the match is case-sensitive, extension included.
    int32_t number;
  } names[] = {{"ppt/slides/slide1.xml", 1},       {"ppt/slides/slide10.xml", 10},
               {"ppt/slides/slide.xml", -1},       {"ppt/slides/slide0.xml", -1},
               {"ppt/slides/slide1000001.xml", -1}, {"ppt/slides/slide1000000.xml", 1000000},
               {"ppt/slides/slide1a.xml", -1},     {"ppt/slides/Slide1.xml", -1},
               {"ppt/slides/slide1.XML", -1},      {"ppt/slides/_rels/slide1.xml.rels", -1}};
  for (const auto& n : names) EXPECT_EQ(pptx_slide_number(n.name), n.number) << n.name;
}

// White space in the source collapses to one space, but a text:s element adds its own count on
// top. In "a", space, text:s of 2, space, "b", the result has 1 + 2 + 1 = 4 spaces. READODP gives
// no spaces for text:s, hence "twox". An empty cell repeated three times puts three tabs before
// "q", and a covered cell counts as one tab.
TEST_F(OfficeText, OdtAndOdpRules) {
  struct Case {
    // Chooses between READODP and READODT; both take their text from content.xml, so one archive
    // layout serves all cases.
    bool odp;
    const char* xml;
    const char* expected;
  } cases[] = {
      {false, "<text:p>Hello <text:span>World</text:span></text:p>", "Hello World"},
      {true, "<text:p>Hello <text:span>World</text:span></text:p>", "Hello World"},
      {false, "<text:p>a<text:s text:c=\"3\"/>b<text:s/>c</text:p>", "a   b c"},
      {false, "<text:p>  lead\n\t and  <text:span> </text:span> trail  </text:p>\n  <text:p>x</text:p>",
       "lead and trail \nx"},
      {false, "<text:p>a <text:s text:c=\"2\"/> b<text:tab/> c <text:line-break/> d</text:p>", "a    b\t c \n d"},
      {false, "<text:p>tab<text:tab/></text:p><text:p>break<text:line-break/></text:p><text:p>end</text:p>",
       "tab\t\nbreak\n\nend"},
      {true, "<draw:page><text:p> one  two </text:p>\n<text:p>\n three</text:p></draw:page>", "one two \nthree"},
      {false, "<text:h>T</text:h><text:p>x<text:tab/>y<text:line-break/>z</text:p>", "T\nx\ty\nz"},
      {false,
       "<table:table><table:table-row><table:table-cell table:number-columns-repeated=\"3\"/>"
       "<table:table-cell><text:p>q</text:p></table:table-cell></table:table-row>"
       "<table:table-row><table:covered-table-cell/><table:table-cell><text:p>r</text:p></table:table-cell>"
       "</table:table-row></table:table>",
       "\t\t\tq\n\tr"},
      {false, "<text:p>&#x41;&nbsp;&amp; &</text:p>", "A & &"},
      {true, "<draw:page><text:p>one</text:p><text:p>two<text:s text:c=\"3\"/>x</text:p></draw:page>"
             "<draw:page></draw:page><draw:page><text:list-item><text:p>three</text:p></text:list-item>"
             "<text:p>a<text:line-break/>b<text:tab/>c</text:p></draw:page>",
       "one\ntwox\n\nthree\na\nb\tc"},
      {true, "<office:body> \n </office:body>", ""},
  };
  std::vector<Archive> archives;
  // The names carry no extension: the readers must accept a package by its content.
  for (size_t i = 0; i < std::size(cases); ++i)
    archives.push_back({"doc" + std::to_string(i), {{"content.xml", cases[i].xml}}});
  make_zips(archives);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const char* path = archives[i].path.c_str();
    EXPECT_EQ(take(cases[i].odp ? cmd_readodp(path) : cmd_readodt(path)), cases[i].expected) << cases[i].xml;
  }
}

// The value must be all digits, in double quotes and between 1 and 1000000; anything else gives
// the fallback 7. Asking for "a" also matches the end of the longer name in xa="4", which gives 4.
TEST_F(OfficeText, IntegerAttributes) {
  struct Case {
    const char* tag;
    int32_t expected;
  } cases[] = {{"<t a=\"3\">", 3},       {"<t xa=\"4\">", 4},       {"<t a=\"0\">", 7},
               {"<t a=\"1000001\">", 7}, {"<t a=\"1000000\">", 1000000}, {"<t a=\"3x\">", 7},
               {"<t a='3'>", 7},         {"<t a=\"\">", 7},         {"<t b=\"1\" a=\"2\">", 2}};
  for (const auto& c : cases) {
    // Points at the closing '>' of the tag, its last character: for the nine characters of the
    // first case that is tag + 8. The temporary string serves just to measure the length.
    const char* end = c.tag + std::string(c.tag).size() - 1;
    EXPECT_EQ(xml_attr_int(c.tag, end, "a", 7), c.expected) << c.tag;
  }
}

TEST_F(OfficeText, EntryReaderOnDamagedArchives) {
  // One stored and one deflated entry, so that both ways of unpacking are covered before the
  // damage starts.
  make_zip("ok.zip", {{"a.xml", "stored text", false}, {"b.xml", std::string(5000, 'z')}});
  size_t length = 0;
  unsigned char* bytes = office_zip_read_entry("ok.zip", "a.xml", &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), "stored text");
  // The buffer carries a zero byte after its contents that length does not count, so the bytes can
  // also be read as a C string.
  EXPECT_EQ(bytes[length], 0);
  mem_free(bytes);
  bytes = office_zip_read_entry("ok.zip", "b.xml", &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(length, 5000u);
  mem_free(bytes);
  // Entry names are compared with case. This and the next three calls report failure by a null
  // pointer and do not end the program; turning that into a message is left to the commands.
  EXPECT_EQ(office_zip_read_entry("ok.zip", "A.XML", &length), nullptr);
  EXPECT_EQ(office_zip_read_entry("ok.zip", "", &length), nullptr);
  EXPECT_EQ(office_zip_read_entry("", "a.xml", &length), nullptr);
  EXPECT_EQ(office_zip_read_entry("missing.zip", "a.xml", &length), nullptr);
  std::string good = orvtest::read_file("ok.zip");
  struct Damage {
    const char* what;
    // Counted from the start of the file. Two of these are filled in below, once the place of the
    // central header is known.
    size_t offset;
    std::string bytes;
  } damages[] = {
      {"method 12", 10, std::string("\x0C\x00", 2)},  // local method is not read: central at its offset below
      {"local signature", 0, "PK\x05\x06"},
      {"CRC-32", 0, ""},  // a wrong CRC-32 is a corrupt entry
  };
  // The central header of the first entry follows both local records; find it.
  size_t central = good.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // In a central directory header the compression method stands 10 bytes after the signature and
  // the CRC-32 stands 16 bytes after it.
  damages[0].offset = central + 10;
  damages[2].offset = central + 16;
  // Flipping one bit makes the byte differ from the old one whatever that was; a fixed byte could
  // by chance be the right one.
  damages[2].bytes = std::string(1, static_cast<char>(good[central + 16] ^ 1));
  for (const auto& d : damages) {
    // Each damage starts from a fresh copy, so a refusal can be laid to that one change.
    std::string bad = good;
    // Replaces as many bytes as it writes, which keeps every later offset in the archive true.
    bad.replace(d.offset, d.bytes.size(), d.bytes);
    orvtest::write_file("bad.zip", bad);
    EXPECT_EQ(office_zip_read_entry("bad.zip", "a.xml", &length), nullptr) << d.what;
  }
  // The end record of a ZIP archive takes at least 22 bytes, so 21 cannot hold one.
  orvtest::write_file("short.zip", good.substr(0, 21));
  EXPECT_EQ(office_zip_read_entry("short.zip", "a.xml", &length), nullptr);
  // Here the end record's signature is still present but its last byte is gone.
  orvtest::write_file("cut.zip", good.substr(0, good.size() - 1));
  EXPECT_EQ(office_zip_read_entry("cut.zip", "a.xml", &length), nullptr);
}

TEST_F(OfficeText, ALargeMemberPassedOverHidesNothing) {
  // A member whose directory record declares more than the entry limit (an embedded video,
  // say) is refused only when it is the entry asked for.
  make_zip("big.docx", {{"word/media/big.bin", "x", false}, {"word/document.xml", docx(para("kept"))}});
  // The media file was added first, so the first central signature found belongs to it and not to
  // the document.
  std::string bytes = orvtest::read_file("big.docx");
  size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const uint32_t declared = kZipEntryMaxBytes + 1;
  // The uncompressed size lies 24 bytes into the central header, lowest byte first. The local
  // header and the data stay as they were.
  for (int i = 0; i < 4; ++i) bytes[central + 24 + i] = static_cast<char>(declared >> (8 * i));
  orvtest::write_file("big.docx", bytes);
  EXPECT_EQ(take(cmd_readword("big.docx")), "kept");
  size_t length = 0;
  EXPECT_EQ(office_zip_read_entry("big.docx", "word/media/big.bin", &length), nullptr);
}

TEST_F(OfficeText, InflateBoundStopsAHostileEntry) {
  // 300 MiB of zeros deflate to about 300 KiB; the reader refuses them while inflating.
  orvtest::write_file("bomb.py",
                      "import zipfile,zlib,sys\n"
                      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                      "with z.open('word/document.xml','w',force_zip64=True) as f:\n"
                      "  chunk=b'\\0'*(1<<20)\n"
                      "  for i in range(300): f.write(chunk)\n"
                      "z.close()\n");
  // The 300 chunks of 1 MiB are made by Python as it writes, so the test itself never holds them
  // in memory.
  ASSERT_EQ(orvtest::run_command("python3 bomb.py bomb.docx"), 0);
  size_t length = 0;
  EXPECT_EQ(office_zip_read_entry("bomb.docx", "word/document.xml", &length), nullptr);
}

// The same refusal seen through the command: the entry reader's null result becomes the message
// for a bad file and exit code 1. Here 257 chunks of 1 MiB are enough.
TEST_F(OfficeTextDeathTest, BombIsAnInvalidDocx) {
  orvtest::write_file("bomb.py",
                      "import zipfile,sys\n"
                      "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                      "with z.open('word/document.xml','w',force_zip64=True) as f:\n"
                      "  chunk=b'\\0'*(1<<20)\n"
                      "  for i in range(257): f.write(chunk)\n"
                      "z.close()\n");
  ASSERT_EQ(orvtest::run_command("python3 bomb.py bomb.docx"), 0);
  EXPECT_EXIT(cmd_readword("bomb.docx"), ::testing::ExitedWithCode(1),
              exact("READWORD failed: invalid docx / 【Word読込】docx ファイルとして読み込めません。"));
}

TEST_F(OfficeTextDeathTest, CrcMismatchIsAnInvalidDocx) {
  make_zip("crc.docx", {{"word/document.xml", docx(para("text"))}});
  std::string bytes = orvtest::read_file("crc.docx");
  // The archive has one entry, so this is its central header; 16 bytes on lies the CRC-32. The
  // data still inflates to the right text, and just the checksum disagrees.
  bytes[bytes.find("PK\x01\x02") + 16] ^= 1;
  orvtest::write_file("crc.docx", bytes);
  EXPECT_EXIT(cmd_readword("crc.docx"), ::testing::ExitedWithCode(1),
              exact("READWORD failed: invalid docx / 【Word読込】docx ファイルとして読み込めません。"));
}

TEST_F(OfficeTextDeathTest, EveryMessage) {
  // The first archive lacks the entry each reader looks for; the second has content.xml with no
  // bytes in it.
  make_zips({{"empty.zip", {{"other.xml", "<x/>"}}}, {"emptycontent.zip", {{"content.xml", ""}}}});
  // With one argument after the program name, indexes 1 and -1 both reach empty.zip, and 2 is out
  // of range.
  orvtest::set_arguments({"prog", "empty.zip"});
  struct Reader {
    const char* name;
    const char* area;
    char* (*by_path)(const char*);
    char* (*by_index)(int32_t);
    // The end of the message for a file that opens but is not the reader's format; the loop puts
    // the command name before it.
    const char* bad;
  } readers[] = {
      {"READWORD", "【Word読込】", cmd_readword, cmd_readword_by_index, "invalid docx / 【Word読込】docx ファイルとして読み込めません。"},
      {"READPOWERPOINT", "【PowerPoint読込】", cmd_readpowerpoint, cmd_readpowerpoint_by_index,
       "invalid pptx / 【PowerPoint読込】pptx ファイルとして読み込めません。"},
      {"READODT", "【ODT読込】", cmd_readodt, cmd_readodt_by_index,
       "content.xml not found or invalid ODT / 【ODT読込】content.xml を読み込めません。ODT ではないか、ファイルが壊れています。"},
      {"READODP", "【ODP読込】", cmd_readodp, cmd_readodp_by_index,
       "content.xml not found or invalid ODP / 【ODP読込】content.xml を読み込めません。ODP ではないか、ファイルが壊れています。"},
  };
  for (const auto& r : readers) {
    std::string head = std::string(r.name) + " failed: ";
    EXPECT_EXIT(r.by_path(""), ::testing::ExitedWithCode(1), exact(head + "empty path / " + r.area + "ファイルパスが空です。"));
    // EXPECT_EXIT runs each call in a child process, so a reader that ends the program does not
    // end the loop.
    EXPECT_EXIT(r.by_path(nullptr), ::testing::ExitedWithCode(1), exact(head + "empty path"));
    EXPECT_EXIT(r.by_path("none.zip"), ::testing::ExitedWithCode(1),
                exact(head + "file not found / " + r.area + "ファイルが見つかりません。"));
    EXPECT_EXIT(r.by_path("empty.zip"), ::testing::ExitedWithCode(1), exact(head + r.bad));
    // The same message as by path shows that the index was resolved to the file and went through
    // the same checks.
    EXPECT_EXIT(r.by_index(1), ::testing::ExitedWithCode(1), exact(head + r.bad));
    EXPECT_EXIT(r.by_index(-1), ::testing::ExitedWithCode(1), exact(head + r.bad));
    // Index 0 has its own message, apart from the one for numbers out of range.
    EXPECT_EXIT(r.by_index(0), ::testing::ExitedWithCode(1),
                exact(head + "#0 is not supported / " + r.area + "#0 は使えません。"));
    EXPECT_EXIT(r.by_index(2), ::testing::ExitedWithCode(1),
                exact(head + "invalid file index / " + r.area + "ファイル番号の指定が不正です。"));
  }
  // An empty content.xml is refused like an absent one; it does not count as an empty document.
  EXPECT_EXIT(cmd_readodt("emptycontent.zip"), ::testing::ExitedWithCode(1), exact("READODT failed: content.xml"));
  // At 36 bytes the text is longer than a ZIP end record, so the refusal comes from what the file
  // holds and not from its length.
  orvtest::write_file("notzip", "plain text that is no archive at all");
  EXPECT_EXIT(cmd_readpowerpoint("notzip"), ::testing::ExitedWithCode(1), exact("READPOWERPOINT failed: invalid pptx"));
}

}  // namespace
