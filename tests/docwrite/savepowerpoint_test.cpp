// SAVEPOWERPOINT: slides of texts and arrays, the generated parts, the package of 2n + 34
// entries in order, the constant parts as the generator script writes them, refusals and
// write failures, the entry-count bound, and LibreOffice reading the slides.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docwrite/office_testing.h"
#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/pptx_fixed_parts.h"
#include "runtime/docwrite/savepowerpoint.h"
#include "runtime/io/safe_output.h"
#include "support/file_size_limit.h"
#include "zip/zip_testing.h"

using officetest::expect_valid_package;
using officetest::find_part;
using officetest::names_of;
using officetest::OfficeTest;
using officetest::parts_of;
using officetest::quote;
using officetest::result;
using orvtest::exact;

namespace {

class SavePowerPoint : public OfficeTest {};
class SavePowerPointDeathTest : public OfficeTest {};
class SavePowerPointSlow : public OfficeTest {};

namespace fs = std::filesystem;

const std::string kParagraphOpen =
    "<a:p><a:pPr><a:defRPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:defRPr></a:pPr>"
    "<a:r><a:rPr sz=\"1800\"><a:solidFill><a:srgbClr val=\"000000\"/></a:solidFill></a:rPr><a:t>";

std::string paragraphs_of(const std::string& slide) {
  const size_t a = slide.find("</a:lstStyle>") + 13, b = slide.find("</p:txBody>");
  return a == std::string::npos || b == std::string::npos ? "<none>" : slide.substr(a, b - a);
}

std::string take(char* text) {
  std::string s = text;
  mem_free(text);
  return s;
}

std::string count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return std::to_string(n);
}

TEST_F(SavePowerPoint, OneSlidePackage) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  ASSERT_EQ(result(cmd_savepowerpoint("talk.ppt", "one\ntwo & <three>\n", 1, 1)), "talk.pptx");
  const auto parts = parts_of("talk.pptx");
  ASSERT_EQ(parts.size(), 36u);
  std::vector<std::string> expected = {"[Content_Types].xml", "_rels/.rels",      "ppt/presentation.xml",
                                       "ppt/_rels/presentation.xml.rels", "docProps/core.xml", "docProps/app.xml"};
  for (const PptxFixedPart& p : kPptxFixedParts) expected.push_back(p.name);
  expected.push_back("ppt/slides/slide1.xml");
  expected.push_back("ppt/slides/_rels/slide1.xml.rels");
  EXPECT_EQ(names_of(parts), expected);
  for (int i = 0; i < kPptxFixedPartCount; ++i) {
    EXPECT_EQ(parts[6 + i].data, std::string(kPptxFixedParts[i].text, kPptxFixedParts[i].size));
    EXPECT_EQ(parts[6 + i].data.substr(55, 2), "\r\n") << parts[6 + i].name;
  }
  EXPECT_EQ(paragraphs_of(parts[34].data), kParagraphOpen + "one</a:t></a:r></a:p>" + kParagraphOpen +
                                               "two &amp; &lt;three&gt;</a:t></a:r></a:p><a:p/>");
  EXPECT_NE(parts[35].data.find("Target=\"../slideLayouts/slideLayout7.xml\""), std::string::npos);
  EXPECT_NE(parts[5].data.find("<Slides>1</Slides>"), std::string::npos);
  EXPECT_NE(parts[4].data.find("<dc:title>ORVALINDE Presentation</dc:title>"), std::string::npos);
  expect_valid_package("talk.pptx");
}

TEST_F(SavePowerPoint, ArraySlidesAndGeneratedParts) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  ziptest::set_string_array("slides", {"first", "second\nline", "third"});
  ASSERT_EQ(result(cmd_savepowerpoint_array("deck", "slides", 1, 1)), "deck.pptx");
  const auto parts = parts_of("deck.pptx");
  ASSERT_EQ(parts.size(), 40u);
  EXPECT_EQ(parts[38].name, "ppt/slides/slide3.xml");
  EXPECT_EQ(parts[39].name, "ppt/slides/_rels/slide3.xml.rels");
  const std::string presentation = find_part(parts, "ppt/presentation.xml")->data;
  EXPECT_NE(presentation.find("<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId7\"/><p:sldId id=\"257\" r:id=\"rId8\"/>"
                              "<p:sldId id=\"258\" r:id=\"rId9\"/></p:sldIdLst>"),
            std::string::npos);
  const std::string rels = find_part(parts, "ppt/_rels/presentation.xml.rels")->data;
  EXPECT_EQ(count_of(rels, "<Relationship "), "8");
  EXPECT_EQ(rels.find("\"rId2\""), std::string::npos);
  EXPECT_NE(rels.find("Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" "
                      "Target=\"slides/slide3.xml\""),
            std::string::npos);
  const std::string types = find_part(parts, "[Content_Types].xml")->data;
  EXPECT_EQ(count_of(types, "presentationml.slideLayout+xml"), "11");
  EXPECT_EQ(count_of(types, "presentationml.slide+xml"), "3");
  EXPECT_EQ(paragraphs_of(find_part(parts, "ppt/slides/slide2.xml")->data),
            kParagraphOpen + "second</a:t></a:r></a:p>" + kParagraphOpen + "line</a:t></a:r></a:p>");
  // An array without elements is one slide holding one empty paragraph.
  cmd_dim("none", -1);
  ASSERT_EQ(result(cmd_savepowerpoint_array("empty.pptx", "none", 1, 1)), "empty.pptx");
  const auto empty = parts_of("empty.pptx");
  ASSERT_EQ(empty.size(), 36u);
  EXPECT_EQ(paragraphs_of(empty[34].data), "<a:p/>");
  expect_valid_package("deck.pptx");
}

// LF, CR LF and a lone CR each end a paragraph, in a text and in an array element alike.
TEST_F(SavePowerPoint, EveryLineBreakEndsAParagraph) {
  const std::string four = kParagraphOpen + "one</a:t></a:r></a:p>" + kParagraphOpen + "two</a:t></a:r></a:p>" +
                           kParagraphOpen + "three</a:t></a:r></a:p>" + kParagraphOpen + "four</a:t></a:r></a:p>";
  ASSERT_EQ(result(cmd_savepowerpoint("t.pptx", "one\rtwo\r\nthree\nfour", 1, 1)), "t.pptx");
  ziptest::set_string_array("slides", {"one\ntwo\rthree\r\nfour"});
  ASSERT_EQ(result(cmd_savepowerpoint_array("a.pptx", "slides", 1, 1)), "a.pptx");
  for (const char* file : {"t.pptx", "a.pptx"}) {
    const auto parts = parts_of(file);
    const officetest::Part* slide = find_part(parts, "ppt/slides/slide1.xml");
    ASSERT_NE(slide, nullptr) << file;
    EXPECT_EQ(paragraphs_of(slide->data), four) << file;
  }
  EXPECT_EQ(take(ooxml_slide_paragraphs("\r\r\n")), "<a:p/><a:p/><a:p/>");
}

TEST_F(SavePowerPoint, AppPropertiesCountSlides) {
  char* app = ooxml_pptx_app_xml(12);
  EXPECT_NE(std::string(app).find("<Slides>12</Slides>"), std::string::npos);
  mem_free(app);
  EXPECT_EQ(count_of(take(ooxml_pptx_content_types(12)), "presentationml.slide+xml"), "12");
  EXPECT_EQ(count_of(take(ooxml_pptx_presentation_xml(12)), "<p:sldId "), "12");
}

// The constant parts are what scripts/make-pptx-parts.py writes, and each is well-formed.
TEST_F(SavePowerPoint, ConstantPartsMatchTheirScript) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::string generated;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 " + quote(std::string(ORV_SOURCE_DIR) + "/scripts/make-pptx-parts.py"),
                                 &generated),
            0);
  EXPECT_EQ(generated, orvtest::read_file(std::string(ORV_SOURCE_DIR) + "/runtime/docwrite/pptx_fixed_parts.cpp"));
}

TEST_F(SavePowerPoint, RefusalsAndTheirPaths) {
  orvtest::write_file("used.pptx", "old");
  file_register_read_path("used.pptx");
  orvtest::write_file("block", "a file");
  struct Case {
    const char* path;
    const char* text;
    const char* logged;
  } cases[] = {
      {"a.pptx", "\x01", "Save failed: a.pptx | reason: invalid control character"},
      {"a.pptx", "ok\tok\x1B[1m", "Save failed: a.pptx | reason: invalid control character"},
      {"a.ppt", "\xEF\xBF\xBF", "Save failed: a.ppt | reason: invalid control character"},
      {"a.pptx", "\xF4\x90\x80\x80", "Save failed: a.pptx | reason: invalid UTF-8"},
      {"../a.pptx", "x", "Save failed: ../a.pptx | reason: parent path not allowed"},
      {"used.ppt", "x", "Save failed: used.pptx | reason: read-locked source file"},
      {"lib/a.pptx", "x", "Save failed: lib/a.pptx | reason: write to lib directory denied"},
      {"block/sub/a.pptx", "x", "Save failed: block/sub/a.pptx | reason: mkdir error: Not a directory"},
  };
  for (const Case& c : cases) {
    officetest::fresh_log(kSavePowerPointLog);
    EXPECT_EQ(result(cmd_savepowerpoint(c.path, c.text, 1, 5)), "") << c.path;
    EXPECT_NE(orvtest::read_file(kSavePowerPointLog).find(std::string("[Line 5] ") + c.logged), std::string::npos)
        << orvtest::read_file(kSavePowerPointLog);
  }
  // The temporary sibling cannot be created in a file: logged for the target.
  officetest::fresh_log(kSavePowerPointLog);
  EXPECT_EQ(result(cmd_savepowerpoint("block/a.pptx", "x", 1, 5)), "");
  const std::string open_log = orvtest::read_file(kSavePowerPointLog);
  EXPECT_NE(open_log.find("[Line 5] Save failed: block/a.pptx | reason: open error: Not a directory"), std::string::npos) << open_log;
  EXPECT_NE(open_log.find(".pptx | reason: open error: Not a directory"), std::string::npos) << open_log;
  EXPECT_EQ(orvtest::read_file("used.pptx"), "old");
  EXPECT_FALSE(fs::exists("a.pptx"));
  EXPECT_TRUE(ziptest::leftovers(".").empty());
  set_args({"prog", "arg.ppt"});
  EXPECT_EQ(result(cmd_savepowerpoint_by_index(1, "x", 1, 5)), "arg.pptx");
  ziptest::set_string_array("s", {"x"});
  EXPECT_EQ(result(cmd_savepowerpoint_array_by_index(-1, "s", 1, 5)), "arg.pptx");
  officetest::fresh_log(kSavePowerPointLog);
  EXPECT_EQ(result(cmd_savepowerpoint_by_index(0, "x", 1, 5)), "");
  EXPECT_EQ(result(cmd_savepowerpoint_array_by_index(3, "s", 1, 5)), "");
  const std::string log = orvtest::read_file(kSavePowerPointLog);
  EXPECT_NE(log.find("[Line 5] Save failed: #0 | reason: stdout not supported for pptx"), std::string::npos) << log;
  EXPECT_NE(log.find("[Line 5] Save failed:  | reason: 引数 #3 が指定されていません"), std::string::npos) << log;
}

TEST_F(SavePowerPointDeathTest, InvalidElementIsFatal) {
  ziptest::set_string_array("slides", {"ok", "\xEF\xBF\xBE"});
  EXPECT_EXIT(cmd_savepowerpoint_array("d.pptx", "slides", 1, 1), ::testing::ExitedWithCode(1),
              exact("SAVEPOWERPOINT failed: invalid string array element / "
                    "【PowerPoint保存】文字列配列内に保存できないデータがあります。"));
  EXPECT_EXIT(cmd_savepowerpoint_array("d.pptx", "missing", 1, 1), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_FALSE(fs::exists("d.pptx"));
}

TEST_F(SavePowerPoint, WriteFailureKeepsOldTarget) {
  orvtest::write_file("keep.pptx", "old deck");
  orvtest::expect_in_child([] {
    orvtest::ScopedFileSizeLimit limit(20000);
    EXPECT_EQ(result(cmd_savepowerpoint("keep.pptx", "x", 1, 9)), "");
  });
  EXPECT_EQ(orvtest::read_file("keep.pptx"), "old deck");
  EXPECT_TRUE(ziptest::leftovers(".").empty());
  const std::string log = orvtest::read_file(kSavePowerPointLog);
  EXPECT_NE(log.find("[Line 9] Save failed: keep.pptx |"), std::string::npos) << log;
  EXPECT_NE(log.find(".pptx | reason: write error: File too large"), std::string::npos) << log;
}

// 32751 slides need 65536 entries: the package writer refuses before anything truncated
// reaches the target.
TEST_F(SavePowerPointSlow, TooManySlidesForTheArchive) {
  orvtest::write_file("big.pptx", "old deck");
  cmd_dim("many", kPptxMaxSlides);  // OPTION BASE 0: 32751 elements
  EXPECT_EQ(result(cmd_savepowerpoint_array("big.pptx", "many", 1, 2)), "");
  EXPECT_EQ(orvtest::read_file("big.pptx"), "old deck");
  EXPECT_TRUE(ziptest::leftovers(".").empty());
  EXPECT_NE(orvtest::read_file(kSavePowerPointLog).find("reason: write error: File too large"), std::string::npos);
  // One slide fewer fits: 65534 entries.
  cmd_dim("many", kPptxMaxSlides - 1);
  ASSERT_EQ(result(cmd_savepowerpoint_array("big.pptx", "many", 1, 2)), "big.pptx");
  if (orvtest::peer_present(orvtest::have_program("unzip"), "unzip")) {
    EXPECT_EQ(orvtest::run_command("unzip -tq big.pptx >/dev/null 2>&1"), 0);
  }
}

TEST_F(SavePowerPointSlow, LibreOfficeShowsTheSlidesInOrder) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-impress");
  ORVTEST_NEED_PEER(orvtest::have_program("pdftotext"), "poppler-utils");
  ziptest::set_string_array("slides", {"Slide one & more", "二枚目のスライド\nsecond line", "<third>"});
  ASSERT_EQ(result(cmd_savepowerpoint_array("deck.pptx", "slides", 1, 1)), "deck.pptx");
  const std::string pdf = officetest::soffice_convert("deck.pptx", "pdf", "pdf");
  ASSERT_FALSE(pdf.empty());
  std::string pages;
  ASSERT_EQ(orvtest::run_command("pdfinfo " + quote(pdf) + " | grep Pages:", &pages), 0);
  EXPECT_NE(pages.find("3"), std::string::npos) << pages;
  const std::string shown = officetest::pdf_text(pdf);
  const size_t a = shown.find("Slide one & more"), b = shown.find("二枚目のスライド"), c = shown.find("second line"),
               d = shown.find("<third>");
  ASSERT_NE(a, std::string::npos) << shown;
  ASSERT_NE(b, std::string::npos) << shown;
  ASSERT_NE(c, std::string::npos) << shown;
  ASSERT_NE(d, std::string::npos) << shown;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
}

}  // namespace
