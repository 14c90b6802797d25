// The text readers over packages LibreOffice made from the flat OpenDocument sources of
// tests/fixtures/docread/office (checked in, so the sanitizer pass reads them without
// soffice), and the live check that converts the sources again and compares the texts.
#include <gtest/gtest.h>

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

// Word: a w:tab adds nothing and a break is a space; the merged cell is one w:tc.
const std::string kDocx = "Report title\nFirst paragraph with atab.\nLine one line two\nThree   spaces\n" +
                          kJapanese + "\nwide\tc\nx\ty\tz\nEnd";
// ODT: the space written before text:s is dropped with the white space before a tag; the
// covered cell counts.
const std::string kOdt = "Report title\nFirst paragraph with a\ttab.\nLine one\nline two\nThree  spaces\n" +
                         kJapanese + "\nwide\t\tc\nx\ty\tz\nEnd";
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
  if (!orvtest::have_program("soffice")) GTEST_SKIP() << "soffice is not installed (scripts/install-deps)";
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

}  // namespace
