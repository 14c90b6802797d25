// The text readers over packages LibreOffice made from the flat OpenDocument sources of
// tests/fixtures/docread/office (checked in, so the sanitizer pass reads them without
// soffice), the live check that converts the sources again and compares the texts, and the
// texts of documents the tests make checked against python-docx and LibreOffice's own
// plain-text export of the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/office_text.h"
#include "runtime/docread/readods.h"
#include "runtime/docread/readrtf.h"
#include "support/runtime_fixture.h"

namespace {

std::string take(char* text) {
  std::string s = text;
  mem_free(text);
  return s;
}

// The Japanese line of the text document and the Japanese slide title.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88";
const std::string kSlideTwo = "\xE3\x82\xB9\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x89\xE4\xBA\x8C";

// The paragraphs every text reader gives alike: the tab, the line break, the three spaces.
const std::string kParagraphs =
    "Report title\nFirst paragraph with a\ttab.\nLine one\nline two\nThree   spaces\n" + kJapanese;
// Word: the merged cell is one w:tc.
const std::string kDocx = kParagraphs + "\nwide\tc\nx\ty\tz\nEnd";
// ODT: the covered cell counts.
const std::string kOdt = kParagraphs + "\nwide\t\tc\nx\ty\tz\nEnd";
// RTF: the heading numbers' list text holds a \tab, and each \cell is followed by a \pard.
const std::string kRtf = "\tReport title\nFirst paragraph with a\ttab.\nLine one\nline two\nThree   spaces\n" +
                         kJapanese + "\nwide\t\nc\t\nx\t\ny\t\nz\t\n\tEnd";
// Slides 1, 2 and 10; the seven empty slides add nothing.
const std::string kSlides = "Slide one\na\tb\nc\n\n" + kSlideTwo + "\n\nSlide ten";
const std::string kOds =
    "[4x4]A1=name;B1=0.5;C1=TRUE;D1=\xE6\x97\xA5\xE6\x9C\xAC;A2=7;B2=7;C2=merged;A3=7;B3=7;C3=merged;A4=two\nlines;"
    "[1x1]A1=s;[1x1]A1=3;";

struct Texts {
  std::string docx, odt, rtf, pptx, odp;
  std::string ods;  // the cells of every sheet, "key=value;" in reading order, and the counts
};

std::string ods_cells(const std::string& path) {
  std::string out;
  for (int32_t sheet = 1; sheet <= 3; ++sheet) {
    cmd_readods_by_index(path.c_str(), "t", sheet, "cols", "rows");
    out += "[" + std::to_string(static_cast<int>(var_get_number("cols"))) + "x" +
           std::to_string(static_cast<int>(var_get_number("rows"))) + "]";
    for (const char* key : {"A1", "B1", "C1", "D1", "A2", "B2", "C2", "D2", "A3", "B3", "C3", "D3", "A4"}) {
      HashEntry* e = hash_find_entry(hash_find("t"), key);
      if (e != nullptr) out += std::string(key) + "=" + std::string(e->value.bytes, e->value.length) + ";";
    }
  }
  return out;
}

Texts read_all(const std::string& dir) {
  Texts t;
  t.docx = take(cmd_readword((dir + "/sample.docx").c_str()));
  t.odt = take(cmd_readodt((dir + "/sample.odt").c_str()));
  t.rtf = take(cmd_readrtf((dir + "/sample.rtf").c_str()));
  t.pptx = take(cmd_readpowerpoint((dir + "/sample.pptx").c_str()));
  t.odp = take(cmd_readodp((dir + "/sample.odp").c_str()));
  t.ods = ods_cells(dir + "/sample.ods");
  return t;
}

class OfficeFixtures : public orvtest::RuntimeWorkDirTest {};
using OfficeFixturesSlow = OfficeFixtures;

TEST_F(OfficeFixtures, CheckedInPackages) {
  Texts t = read_all(orvtest::fixture("docread/office"));
  EXPECT_EQ(t.docx, kDocx);
  EXPECT_EQ(t.odt, kOdt);
  EXPECT_EQ(t.rtf, kRtf);
  EXPECT_EQ(t.pptx, kSlides);
  EXPECT_EQ(t.odp, kSlides);
  EXPECT_EQ(t.ods, kOds);
}

// Converts the flat sources again with soffice (one run per target format, a private
// profile) and reads the new packages: the readers' texts must not change.
TEST_F(OfficeFixturesSlow, FreshConversionGivesTheSameTexts) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-writer");
  std::string command = std::string(ORV_SOURCE_DIR) + "/scripts/make-office-fixtures '" +
                        orvtest::fixture("docread/office") + "' fresh";
  ASSERT_EQ(orvtest::run_command(command), 0);
  Texts fresh = read_all("fresh");
  Texts kept = read_all(orvtest::fixture("docread/office"));
  EXPECT_EQ(fresh.docx, kept.docx);
  EXPECT_EQ(fresh.odt, kept.odt);
  EXPECT_EQ(fresh.rtf, kept.rtf);
  EXPECT_EQ(fresh.pptx, kept.pptx);
  EXPECT_EQ(fresh.odp, kept.odp);
  EXPECT_EQ(fresh.ods, kept.ods);
}

// Runs soffice once over the files with a private profile under the folder work,
// converting them to format into the folder out.
void soffice_convert(const std::string& work, const std::string& format, const std::string& out,
                     const std::string& files) {
  std::string command = "soffice -env:UserInstallation=file://" + work +
                        "/profile --headless --convert-to '" + format + "' --outdir " + out + " " + files +
                        " >/dev/null 2>&1";
  ASSERT_EQ(orvtest::run_command(command), 0) << command;
}

// LibreOffice's plain text of a converted file: UTF-8 after its byte-order mark, one LF per
// paragraph; the readers drop the last one.
std::string soffice_text(const std::string& path) {
  std::string text = orvtest::read_file(path);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

using OfficePeersSlow = OfficeFixtures;

// Tabs, breaks (w:br and w:cr), tab stops, a paragraph ending in a tab or a break, and runs
// split inside a word, as python-docx writes them and reads them back.
TEST_F(OfficePeersSlow, WordTextAsPythonDocxReadsIt) {
  ORVTEST_NEED_PEER(orvtest::run_command("/usr/bin/python3 -c 'import docx' 2>/dev/null") == 0, "python3-docx");
  orvtest::write_file("make.py",
                      "import sys, docx\n"
                      "from docx.oxml import OxmlElement\n"
                      "from docx.shared import Inches\n"
                      "d = docx.Document()\n"
                      "d.add_paragraph('tab\\tseparated')\n"
                      "p = d.add_paragraph()\n"
                      "p.paragraph_format.tab_stops.add_tab_stop(Inches(1))\n"
                      "r = p.add_run('ab'); r.add_break(); r.add_text('cd')\n"
                      "p.add_run('\\tef\\ngh')\n"
                      "p.add_run('i')._r.append(OxmlElement('w:cr'))\n"
                      "p.add_run('j  k')\n"
                      "d.add_paragraph('ends in a tab\\t')\n"
                      "d.add_paragraph('ends in a break\\n')\n"
                      "d.add_paragraph('\\u65e5\\u672c\\t\\u8a9e & <x>')\n"
                      "d.save(sys.argv[1])\n"
                      "text = '\\n'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs)\n"
                      "sys.stdout.buffer.write(text.encode('utf-8'))\n");
  std::string expected;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 make.py made.docx", &expected), 0);
  EXPECT_NE(expected.find('\t'), std::string::npos);
  EXPECT_EQ(take(cmd_readword("made.docx")), expected);
}

// A document LibreOffice saves as .docx and .odt, and an RTF file of dashes and quotation
// marks: each reader gives the text LibreOffice exports from the same file.
TEST_F(OfficePeersSlow, TextsAsLibreOfficeExportsThem) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-writer");
  orvtest::write_file(
      "made.fodt",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
      " <office:body>\n  <office:text>\n"
      "   <text:p>with <text:span>bold</text:span> end</text:p>\n"
      "   <text:p>   lead and trail   </text:p>\n"
      "   <text:p>a <text:s text:c=\"2\"/> b<text:tab/> c <text:line-break/> d</text:p>\n"
      "   <text:p>multi\n   line\ttab   run</text:p>\n"
      "   <text:p>x<text:span> </text:span> <text:span> y</text:span></text:p>\n"
      "   <text:p>tab at the end<text:tab/></text:p>\n"
      "   <text:p>break at the end<text:line-break/></text:p>\n"
      "   <text:p>ampersand &amp; more</text:p>\n"
      "   <text:p>last</text:p>\n"
      "  </office:text>\n </office:body>\n</office:document>\n");
  orvtest::write_file("made.rtf",
                      "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0 a\\emdash b\\endash c \\lquote d\\rquote  "
                      "\\ldblquote e\\rdblquote\\par second\\tab x\\line y}");
  soffice_convert(dir_.path(), "docx", "docx", "made.fodt");
  soffice_convert(dir_.path(), "odt", "odt", "made.fodt");
  ASSERT_EQ(std::rename("docx/made.docx", "w.docx"), 0);
  ASSERT_EQ(std::rename("odt/made.odt", "o.odt"), 0);
  soffice_convert(dir_.path(), "txt:Text (encoded):UTF8", "txt", "w.docx o.odt made.rtf");
  EXPECT_EQ(take(cmd_readword("w.docx")), soffice_text("txt/w.txt"));
  EXPECT_EQ(take(cmd_readodt("o.odt")), soffice_text("txt/o.txt"));
  EXPECT_EQ(take(cmd_readrtf("made.rtf")), soffice_text("txt/made.txt"));
}

}  // namespace
