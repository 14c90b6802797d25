// SAVEWORD and SAVEODT: the packages byte for byte as Python's zipfile, unzip, zipinfo and
// xmllint see them, paragraphs of texts and arrays, target path rules, refusals and their
// logs, #n forms, write failures that keep the target, ODT's white space, and real readers
// (python-docx, LibreOffice, our READODT).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "docwrite/office_testing.h"
#include "runtime/docread/office_text.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/saveword.h"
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

class SaveWord : public OfficeTest {};
class SaveWordDeathTest : public OfficeTest {};
class SaveWordSlow : public OfficeTest {};

namespace fs = std::filesystem;

const std::string kDocxHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const std::string kDocxTail = "<w:sectPr/></w:body></w:document>";
const std::string kOdtHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
    "<office:body><office:text>";
const std::string kOdtTail = "</office:text></office:body></office:document-content>";

std::string docx_paragraph(const std::string& escaped) {
  return escaped.empty() ? "<w:p/>" : "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped + "</w:t></w:r></w:p>";
}
std::string odt_paragraph(const std::string& escaped) {
  return escaped.empty() ? "<text:p/>" : "<text:p>" + escaped + "</text:p>";
}

std::string body_of(const std::string& archive, const char* part) {
  const auto parts = parts_of(archive);
  const officetest::Part* p = find_part(parts, part);
  return p ? p->data : "<missing>";
}

std::vector<std::string> leftovers() { return ziptest::leftovers("."); }

TEST_F(SaveWord, DocxPackageLayout) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  ASSERT_EQ(result(cmd_saveword("out.docx", "Hello", 1, 10)), "out.docx");
  const auto parts = parts_of("out.docx");
  ASSERT_EQ(names_of(parts), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml"}));
  EXPECT_EQ(parts[0].data.size(), 429u);
  EXPECT_EQ(parts[0].data.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Types ", 0), 0u);
  EXPECT_EQ(parts[1].data.size(), 297u);
  EXPECT_NE(parts[1].data.find("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"),
            std::string::npos);
  EXPECT_EQ(parts[2].data, kDocxHead + docx_paragraph("Hello") + kDocxTail);
  for (const auto& p : parts) {
    EXPECT_EQ(p.method, 0) << p.name;
    EXPECT_EQ(p.data.find("purl.oclc.org"), std::string::npos) << "strict namespace in " << p.name;
  }
  expect_valid_package("out.docx");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SaveWord, OdtPackageLayout) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  ORVTEST_NEED_PEER(orvtest::have_program("zipinfo"), "unzip");
  ASSERT_EQ(result(cmd_saveodt("out.odt", "Hello", 1, 10)), "out.odt");
  const auto parts = parts_of("out.odt");
  ASSERT_EQ(names_of(parts), (std::vector<std::string>{"mimetype", "content.xml", "META-INF/manifest.xml"}));
  EXPECT_EQ(parts[0].data, "application/vnd.oasis.opendocument.text");
  EXPECT_EQ(parts[2].data.size(), 361u);
  EXPECT_EQ(parts[1].data, kOdtHead + odt_paragraph("Hello") + kOdtTail);
  // The first local header names "mimetype" and its 39 bytes follow it, stored.
  const std::string bytes = orvtest::read_file("out.odt");
  EXPECT_EQ(bytes.substr(30, 8), "mimetype");
  EXPECT_EQ(bytes.substr(38, 39), "application/vnd.oasis.opendocument.text");
  std::string info;
  ASSERT_EQ(orvtest::run_command("zipinfo -v out.odt", &info), 0);
  const size_t first = info.find("mimetype");
  ASSERT_NE(first, std::string::npos);
  const std::string entry = info.substr(first, info.find("content.xml", first) - first);
  EXPECT_NE(entry.find("compression method:                             none (stored)"), std::string::npos) << entry;
  EXPECT_NE(entry.find("uncompressed size:                              39 bytes"), std::string::npos) << entry;
  expect_valid_package("out.odt");
}

// Both documents share the text rules: the paragraphs for each text.
TEST_F(SaveWord, ParagraphsOfTexts) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  struct Case {
    const char* text;
    std::vector<std::string> paragraphs;  // escaped
    std::vector<std::string> odt = {};    // ODT's, where its white space differs
  } cases[] = {
      {"", {""}},
      {"A & B\r\n<x>", {"A &amp; B", "&lt;x&gt;"}},
      {"ends\n", {"ends", ""}},
      {"a\rb\n\nc", {"a", "b", "", "c"}},
      {"tab\tdel\x7F \"q\" 'a' \xE6\x97\xA5\xE6\x9C\xAC",
       {"tab\tdel\x7F &quot;q&quot; 'a' \xE6\x97\xA5\xE6\x9C\xAC"},
       {"tab<text:tab/>del\x7F &quot;q&quot; 'a' \xE6\x97\xA5\xE6\x9C\xAC"}},
      {"  two  spaces\tand tab \r\n ", {"  two  spaces\tand tab ", " "},
       {"<text:s text:c=\"2\"/>two<text:s text:c=\"2\"/>spaces<text:tab/>and tab<text:s/>", "<text:s/>"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string docx_body, odt_body;
    for (const auto& p : c.paragraphs) docx_body += docx_paragraph(p);
    for (const auto& p : c.odt.empty() ? c.paragraphs : c.odt) odt_body += odt_paragraph(p);
    const std::string docx = "t" + std::to_string(++n) + ".docx", odt = "t" + std::to_string(n) + ".odt";
    ASSERT_EQ(result(cmd_saveword(docx.c_str(), c.text, 1, 1)), docx);
    ASSERT_EQ(result(cmd_saveodt(odt.c_str(), c.text, 1, 1)), odt);
    EXPECT_EQ(body_of(docx, "word/document.xml"), kDocxHead + docx_body + kDocxTail) << c.text;
    EXPECT_EQ(body_of(odt, "content.xml"), kOdtHead + odt_body + kOdtTail) << c.text;
    expect_valid_package(docx);
    expect_valid_package(odt);
  }
}

TEST_F(SaveWord, ParagraphsOfArrays) {
  ziptest::set_string_array("lines", {"first", "two\nlines", "", "x & y"});
  ASSERT_EQ(result(cmd_saveword_array("a.docx", "lines", 1, 1)), "a.docx");
  ASSERT_EQ(result(cmd_saveodt_array("a.odt", "lines", 1, 1)), "a.odt");
  EXPECT_EQ(body_of("a.docx", "word/document.xml"),
            kDocxHead + docx_paragraph("first") + docx_paragraph("two") + docx_paragraph("lines") + docx_paragraph("") +
                docx_paragraph("x &amp; y") + kDocxTail);
  EXPECT_EQ(body_of("a.odt", "content.xml"), kOdtHead + odt_paragraph("first") + odt_paragraph("two") +
                                                 odt_paragraph("lines") + odt_paragraph("") +
                                                 odt_paragraph("x &amp; y") + kOdtTail);
  // A NULL element is an empty paragraph; an array without elements gives one.
  cmd_dim("nums", 1);
  array_set_number_at("nums", 0, RuntimeTest::null());
  array_set_string_at("nums", 1, "b");
  ASSERT_EQ(result(cmd_saveword_array("n.docx", "nums", 1, 1)), "n.docx");
  EXPECT_EQ(body_of("n.docx", "word/document.xml"), kDocxHead + "<w:p/>" + docx_paragraph("b") + kDocxTail);
  cmd_dim("none", -1);
  ASSERT_EQ(result(cmd_saveodt_array("e.odt", "none", 1, 1)), "e.odt");
  EXPECT_EQ(body_of("e.odt", "content.xml"), kOdtHead + "<text:p/>" + kOdtTail);
}

TEST_F(SaveWord, TargetNames) {
  struct Case {
    char* (*save)(const char*, const char*, int32_t, int32_t);
    const char* path;
    const char* saved;
  } cases[] = {
      {cmd_saveword, "out.doc", "out.docx"},   {cmd_saveword, "out.DOCX", "out.DOCX"},
      {cmd_saveword, "notes.txt", "notes.txt.docx"}, {cmd_saveodt, "out.ODT", "out.ODT"},
      {cmd_saveodt, "plain", "plain.odt"},     {cmd_saveword, "new/sub/deep.docx", "new/sub/deep.docx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(result(c.save(c.path, "x", 1, 1)), c.saved) << c.path;
    EXPECT_TRUE(fs::is_regular_file(c.saved)) << c.saved;
  }
  EXPECT_FALSE(fs::exists("out.doc"));
  EXPECT_TRUE(leftovers().empty());
}

// Refusals: the empty result, the target untouched, and the two log lines naming the path.
TEST_F(SaveWord, RefusalsAreLogged) {
  orvtest::write_file("input.docx", "old");
  file_register_read_path("input.docx");
  struct Case {
    char* (*save)(const char*, const char*, int32_t, int32_t);
    const char* path;
    const char* text;
    const char* log;
    const char* logged;  // "[Line 7] Save failed: ..." after the prefix
  } cases[] = {
      {cmd_saveword, "", "x", kSaveWordLog, ":  | reason: empty path"},
      {cmd_saveword, "../up.docx", "x", kSaveWordLog, ": ../up.docx | reason: parent path not allowed"},
      {cmd_saveodt, "dir/", "x", kSaveOdtLog, ": dir/ | reason: invalid file name"},
      {cmd_saveword, "input.docx", "x", kSaveWordLog, ": input.docx | reason: unsafe write target"},
      {cmd_saveword, "input.doc", "x", kSaveWordLog, ": input.docx | reason: unsafe write target"},
      {cmd_saveodt, "lib/x.odt", "x", kSaveOdtLog, ": lib/x.odt | reason: unsafe write target"},
      {cmd_saveword, "c.docx", "a\x01", kSaveWordLog, " | reason: invalid control character"},
      {cmd_saveword, "c.docx", "\xC0\x80", kSaveWordLog, " | reason: invalid UTF-8"},
      {cmd_saveodt, "c.odt", "\xED\xA0\x80", kSaveOdtLog, " | reason: invalid UTF-8"},
      {cmd_saveodt, "c.odt", "\xEF\xBF\xBE", kSaveOdtLog, " | reason: invalid control character"},
      {cmd_saveword, "c.docx", "\xEF\xBF\xBF", kSaveWordLog, " | reason: invalid control character"},
  };
  for (const Case& c : cases) {
    officetest::fresh_log(c.log);
    EXPECT_EQ(result(c.save(c.path, c.text, 1, 7)), "") << c.path;
    const std::string log = orvtest::read_file(c.log);
    // A text fault names the target.
    const std::string expected = c.logged[0] == ':' ? std::string("[Line 7] Save failed") + c.logged : c.logged;
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("[行 7] 保存失敗"), std::string::npos) << log;
  }
  // Text faults name the checked target.
  officetest::fresh_log(kSaveWordLog);
  EXPECT_EQ(result(cmd_saveword("c.doc", "\x01", 1, 7)), "");
  EXPECT_NE(orvtest::read_file(kSaveWordLog).find("Save failed: c.docx | reason: invalid control character"), std::string::npos);
  EXPECT_NE(orvtest::read_file(kSaveWordLog).find(".docx | reason: invalid control character"), std::string::npos);
  EXPECT_EQ(orvtest::read_file("input.docx"), "old");
  EXPECT_FALSE(fs::exists("c.docx"));
  EXPECT_FALSE(fs::exists("c.odt"));
  EXPECT_FALSE(fs::exists("lib"));
  EXPECT_TRUE(leftovers().empty());
  // Without the report flag nothing is logged.
  officetest::fresh_log(kSaveWordLog);
  EXPECT_EQ(result(cmd_saveword("", "x", 0, 7)), "");
  EXPECT_FALSE(fs::exists(kSaveWordLog));
}

TEST_F(SaveWord, ArgumentForms) {
  set_args({"prog", "arg1.doc", "arg2"});
  EXPECT_EQ(result(cmd_saveword_by_index(1, "x", 1, 3)), "arg1.docx");
  EXPECT_EQ(result(cmd_saveodt_by_index(2, "x", 1, 3)), "arg2.odt");
  ziptest::set_string_array("lines", {"a"});
  EXPECT_EQ(result(cmd_saveword_array_by_index(-1, "lines", 1, 3)), "arg2.docx");
  EXPECT_EQ(result(cmd_saveodt_array_by_index(1, "lines", 1, 3)), "arg1.doc.odt");
  struct Case {
    char* (*save)(int32_t, const char*, int32_t, int32_t);
    int32_t n;
    const char* log;
    const char* logged;
  } cases[] = {
      {cmd_saveword_by_index, 0, kSaveWordLog, "[Line 3] Save failed: #0 | reason: stdout not supported for docx"},
      {cmd_saveword_array_by_index, 0, kSaveWordLog,
       "[Line 3] Save failed: #0 | reason: stdout not supported for docx"},
      {cmd_saveodt_by_index, 0, kSaveOdtLog, "[Line 3] Save failed: #0 | reason: stdout not supported for odt"},
      {cmd_saveodt_array_by_index, 0, kSaveOdtLog, "[Line 3] Save failed: #0 | reason: stdout not supported for odt"},
      {cmd_saveword_by_index, 5, kSaveWordLog, "[Line 3] Save failed:  | reason: 引数 #5 が指定されていません"},
      {cmd_saveodt_array_by_index, 9, kSaveOdtLog, "[Line 3] Save failed:  | reason: 引数 #9 が指定されていません"},
  };
  for (const Case& c : cases) {
    officetest::fresh_log(c.log);
    const bool array_form = c.save == cmd_saveword_array_by_index || c.save == cmd_saveodt_array_by_index;
    EXPECT_EQ(result(c.save(c.n, array_form ? "lines" : "x", 1, 3)), "") << c.n;
    EXPECT_NE(orvtest::read_file(c.log).find(c.logged), std::string::npos) << orvtest::read_file(c.log);
  }
}

TEST_F(SaveWordDeathTest, InvalidElementStopsBeforeWriting) {
  ziptest::set_string_array("lines", {"good", "bad \xC0\x80", "more"});
  EXPECT_EXIT(cmd_saveword_array("a.docx", "lines", 1, 1), ::testing::ExitedWithCode(1),
              exact("SAVEWORD failed: invalid string array element / 【Word保存】文字列配列内に保存できないデータがあります。"));
  EXPECT_EXIT(cmd_saveodt_array("a.odt", "lines", 1, 1), ::testing::ExitedWithCode(1),
              exact("SAVEODT failed: invalid string array element / 【ODT保存】文字列配列内に保存できないデータがあります。"));
  EXPECT_EXIT(cmd_saveword_array("a.docx", "missing", 1, 1), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_FALSE(fs::exists("a.docx"));
  EXPECT_FALSE(fs::exists("a.odt"));
  EXPECT_TRUE(leftovers().empty());
}

// A parent that is a regular file: the folder cannot be made below it, or the temporary
// sibling cannot be created in it; either is logged for the target.
TEST_F(SaveWord, ParentThatIsAFileFailsAndKeepsNothing) {
  orvtest::write_file("block", "a file");
  EXPECT_EQ(result(cmd_saveword("block/sub/x.docx", "x", 1, 4)), "");
  std::string log = orvtest::read_file(kSaveWordLog);
  EXPECT_NE(log.find("[Line 4] Save failed: block/sub/x.docx |"), std::string::npos) << log;
  EXPECT_NE(log.find(".docx | reason: mkdir error: Not a directory"), std::string::npos) << log;
  officetest::fresh_log(kSaveOdtLog);
  EXPECT_EQ(result(cmd_saveodt("block/x.odt", "x", 1, 4)), "");
  log = orvtest::read_file(kSaveOdtLog);
  EXPECT_NE(log.find("[Line 4] Save failed: block/x.odt |"), std::string::npos) << log;
  EXPECT_NE(log.find(".odt | reason: open error: Not a directory"), std::string::npos) << log;
  EXPECT_EQ(orvtest::read_file("block"), "a file");
  EXPECT_TRUE(leftovers().empty());
}

// A full disk: the write fails, the old target stays, no temporary file is left, and the
// log names the target. Run in a child, whose file-size limit cannot reach the
// test process.
TEST_F(SaveWord, WriteFailureKeepsOldTarget) {
  orvtest::write_file("keep.docx", "old document");
  orvtest::write_file("keep.odt", "old document");
  const std::string big(200000, 'x');
  orvtest::expect_in_child([&] {
    orvtest::ScopedFileSizeLimit limit(50000);
    EXPECT_EQ(result(cmd_saveword("keep.docx", big.c_str(), 1, 8)), "");
    EXPECT_EQ(result(cmd_saveodt("keep.odt", big.c_str(), 1, 8)), "");
  });
  EXPECT_EQ(orvtest::read_file("keep.docx"), "old document");
  EXPECT_EQ(orvtest::read_file("keep.odt"), "old document");
  EXPECT_TRUE(leftovers().empty());
  const std::string word = orvtest::read_file(kSaveWordLog);
  EXPECT_NE(word.find("[Line 8] Save failed: keep.docx |"), std::string::npos) << word;
  EXPECT_NE(word.find(".docx | reason: write error: File too large"), std::string::npos) << word;
  EXPECT_NE(orvtest::read_file(kSaveOdtLog).find(".odt | reason: write error: File too large"), std::string::npos);
}

TEST_F(SaveWord, PythonDocxReadsTheParagraphs) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("docx"), "python3-docx");
  ziptest::set_string_array("lines", {"第一段落 & more", "two\r\nthree", "", "<end>"});
  ASSERT_EQ(result(cmd_saveword_array("read.docx", "lines", 1, 1)), "read.docx");
  std::string out;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c 'import docx,sys\n"
                                 "for p in docx.Document(\"read.docx\").paragraphs: sys.stdout.write(p.text+\"|\")'",
                                 &out),
            0);
  EXPECT_EQ(out, "第一段落 & more|two|three||<end>|");
}

// Our own reader takes the white space of an ODT back as it was written. (It joins a
// paragraph that ends in a tab to the next and drops empty paragraphs and the text's
// trailing white space, so the text has none of those.)
TEST_F(SaveWord, ReadodtReadsTheWhiteSpaceBack) {
  const char* text = " lead\na  b   c\r\nx\t y \tz\r&  <tag>  \"q\"\n\t\tdeep\n\xE6\x97\xA5 \xE6\x9C\xAC  end";
  const std::string lines = " lead\na  b   c\nx\t y \tz\n&  <tag>  \"q\"\n\t\tdeep\n\xE6\x97\xA5 \xE6\x9C\xAC  end";
  ASSERT_EQ(result(cmd_saveodt("ws.odt", text, 1, 1)), "ws.odt");
  ziptest::set_string_array("lines", {" lead", "a  b   c\r\nx\t y \tz", "&  <tag>  \"q\"\r\t\tdeep"});
  ASSERT_EQ(result(cmd_saveodt_array("wa.odt", "lines", 1, 1)), "wa.odt");
  for (const auto& [file, expected] : {std::pair<const char*, std::string>{"ws.odt", lines},
                                       {"wa.odt", " lead\na  b   c\nx\t y \tz\n&  <tag>  \"q\"\n\t\tdeep"}}) {
    const rt::owned_text read(cmd_readodt(file));
    EXPECT_EQ(std::string(read.get()), expected) << file;
  }
}

// LibreOffice gives back every tab and space of both documents, and breaks the lines at
// LF, CR LF and a lone CR alike.
TEST_F(SaveWordSlow, LibreOfficeKeepsTabsAndSpaces) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-writer");
  const char* text = "\tindented by a tab\r\n   three leading spaces\rwide     gap\ttab  \t two\n"
                     "trailing space \n\xE6\x97\xA5\xE6\x9C\xAC  \xE8\xAA\x9E\n\n\t\n  \nend";
  const std::string expected = "\tindented by a tab\n   three leading spaces\nwide     gap\ttab  \t two\n"
                               "trailing space \n\xE6\x97\xA5\xE6\x9C\xAC  \xE8\xAA\x9E\n\n\t\n  \nend\n";
  ASSERT_EQ(result(cmd_saveodt("ws.odt", text, 1, 1)), "ws.odt");
  ASSERT_EQ(result(cmd_saveword("ws.docx", text, 1, 1)), "ws.docx");
  for (const char* file : {"ws.odt", "ws.docx"}) {
    const std::string out = std::string("txt-") + (file + 3);
    const std::string txt = officetest::soffice_convert(file, "txt:Text (encoded):UTF8", out);
    ASSERT_FALSE(txt.empty()) << file;
    std::string shown = orvtest::read_file(txt);
    if (shown.rfind("\xEF\xBB\xBF", 0) == 0) shown.erase(0, 3);  // the byte-order mark
    EXPECT_EQ(shown, expected) << file;
  }
}

TEST_F(SaveWordSlow, LibreOfficeShowsTheLinesInOrder) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-writer");
  ORVTEST_NEED_PEER(orvtest::have_program("pdftotext"), "poppler-utils");
  const char* text = "First line & more\nこんにちは世界\n<last>";
  ASSERT_EQ(result(cmd_saveword("doc.docx", text, 1, 1)), "doc.docx");
  ASSERT_EQ(result(cmd_saveodt("doc.odt", text, 1, 1)), "doc.odt");
  for (const char* file : {"doc.docx", "doc.odt"}) {
    const std::string out = std::string("pdf-") + (file + 4);
    const std::string pdf = officetest::soffice_convert(file, "pdf", out);
    ASSERT_FALSE(pdf.empty()) << file;
    const std::string shown = officetest::pdf_text(pdf);
    const size_t a = shown.find("First line & more"), b = shown.find("こんにちは世界"), c = shown.find("<last>");
    EXPECT_NE(a, std::string::npos) << shown;
    EXPECT_NE(b, std::string::npos) << shown;
    EXPECT_NE(c, std::string::npos) << shown;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
  }
}

}  // namespace
