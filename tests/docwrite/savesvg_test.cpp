// SAVESVG: the rgba() rewrite of start tags from a table of element texts, comments and
// CDATA left alone, CR LF line ends, the document as xmllint and rsvg-convert read it, its
// size and key order, the path rules, #0 on standard output, #n and the read-lock redirect.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "docwrite/pdf_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/docwrite/savesvg.h"
#include "runtime/io/safe_output.h"

using officetest::OfficeTest;
using officetest::quote;
using officetest::result;

namespace {

class SaveSvg : public OfficeTest {};

namespace fs = std::filesystem;

// What svgfile_write_element writes for one element.
std::string written(const std::string& element) {
  FILE* stream = std::tmpfile();
  EXPECT_TRUE(svgfile_write_element(stream, element.c_str()));
  std::string out;
  std::rewind(stream);
  for (int c; (c = std::fgetc(stream)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(stream);
  return out;
}

TEST_F(SaveSvg, ColorRewrite) {
  const struct {
    const char* element;
    const char* expected;  // "" when written unchanged
  } cases[] = {
      {R"~(<line x1="0" stroke="rgba(0,0,255,0.25)"/>)~", R"~(<line x1="0" stroke="rgb(0,0,255)" stroke-opacity="0.25"/>)~"},
      {R"~(<rect fill="rgba(300,-4,3,1.5)"/>)~", R"~(<rect fill="rgb(255,0,3)" fill-opacity="1"/>)~"},
      {R"~(<rect fill="rgba( 1, 2, 3, 0.5)"/>)~", R"~(<rect fill="rgb(1,2,3)" fill-opacity="0.5"/>)~"},
      {R"~(<rect fill="rgba(1 ,2,3,0.5)"/>)~", ""},
      {R"~(<rect fill="RGBA(1,2,3,0.5)"/>)~", ""},
      {R"~(<rect fill="rgba(1,2,3,0.5) "/>)~", ""},
      {R"~(<rect fill="rgba(1,2,3,nan)"/>)~", ""},
      {R"~(<rect fill="rgb(1,2,3)" stroke="red"/>)~", ""},
      {R"~(<rect fill="rgba(1,2,3,0.5)" fill-opacity="50%"/>)~", R"~(<rect fill="rgb(1,2,3)" fill-opacity="0.25"/>)~"},
      {R"~(<rect fill="rgba(1,2,3,0.5)" fill-opacity=" 2 % "/>)~", R"~(<rect fill="rgb(1,2,3)" fill-opacity="0.01"/>)~"},
      {R"~(<rect fill="rgba(1,2,3,0.5)" fill-opacity="abc"/>)~", ""},
      {R"~(<path stroke-opacity='0.8' stroke='rgba(10,20,30,0.5)'/>)~", R"~(<path stroke-opacity='0.4' stroke='rgb(10,20,30)'/>)~"},
      {R"~(<a fill='rgba(1,2,3,0.5)'/>)~", R"~(<a fill='rgb(1,2,3)' fill-opacity="0.5"/>)~"},
      {R"~(<rect style="opacity:1" fill="rgba(1,2,3,0.5)"/>)~", ""},
      {R"~(<stop offset="0" stop-color="rgba(1,2,3,0.5)" stop-opacity="0.5"/>)~",
       R"~(<stop offset="0" stop-color="rgb(1,2,3)" stop-opacity="0.25"/>)~"},
      {R"~(<text title="a>b" fill="rgba(1,2,3,0.5)">x</text>)~", R"~(<text title="a>b" fill="rgb(1,2,3)" fill-opacity="0.5">x</text>)~"},
      {R"~(<g><!-- <rect fill="rgba(1,2,3,0.5)"/> --><![CDATA[<rect fill="rgba(1,2,3,0.5)"/>]]></g>)~", ""},
      {R"~(<?pi fill="rgba(1,2,3,0.5)"?>)~", ""},
      {R"~(<!-- open <rect fill="rgba(1,2,3,0.5)"/>)~", ""},
      {R"~(<rect broken fill="rgba(1,2,3,0.5)"/>)~", ""},
      {R"~(<rect x="1" fill="rgba(0.5,1,2,1)">)~", R"~(<rect x="1" fill="rgb(0.5,1,2)" fill-opacity="1">)~"},
      {"plain text & < 3", ""},
  };
  for (const auto& c : cases) {
    const std::string expected = std::string(*c.expected ? c.expected : c.element) + "\r\n";
    EXPECT_EQ(written(c.element), expected) << c.element;
  }
  // Line feeds inside an element become CR LF; a CR before one stays.
  EXPECT_EQ(written("<g>\na\r\n</g>"), "<g>\r\na\r\r\n</g>\r\n");
}

TEST_F(SaveSvg, OpacityParser) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"0.5", true, 0.5},  {" 0.5 ", true, 0.5}, {"50%", true, 0.5}, {"50 % ", true, 0.5},
               {"", false, 0},      {"x", false, 0},      {"1e999", false, 0}, {"0.5x", false, 0},
               {"5%%", false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    const std::string t = c.text;
    EXPECT_EQ(svgfile_parse_opacity(t.data(), t.data() + t.size(), &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  const std::string long_text(128, '1');
  double v = 0;
  EXPECT_FALSE(svgfile_parse_opacity(long_text.data(), long_text.data() + long_text.size(), &v));
}

TEST_F(SaveSvg, DocumentFileAsPeersReadIt) {
  hash_set_string("doc", "__svgmeta.width", "300.9");
  hash_set_string("doc", "__svgmeta.height", "120");
  hash_set_string("doc", "__svgmeta.canvas", "cv");
  hash_set_string("doc", "000000000010", R"~(<circle cx="50" cy="50" r="20" fill="rgba(255,0,0,0.5)"/>)~");
  hash_set_string("doc", "000000000002", R"~(<rect x="0" y="0" width="10" height="10" fill="rgb(0,0,255)"/>)~");
  hash_set_string("doc", "title", "<title>t</title>");
  hash_set_string("doc", "x.href", "<hidden/>");
  ASSERT_EQ(result(cmd_savesvg("out", "doc", 1, 3)), "out.svg");
  const std::string file = orvtest::read_file("out.svg");
  EXPECT_EQ(file,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"120\" version=\"1.1\">\r\n"
            "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"rgb(0,0,255)\"/>\r\n"
            "<circle cx=\"50\" cy=\"50\" r=\"20\" fill=\"rgb(255,0,0)\" fill-opacity=\"0.5\"/>\r\n"
            "<title>t</title>\r\n"
            "</svg>\r\n");
  EXPECT_TRUE(pdftest::leftover_free("."));
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  EXPECT_EQ(orvtest::run_command("xmllint --noout out.svg 2>&1"), 0);
  ASSERT_EQ(orvtest::run_command("rsvg-convert -o out.png out.svg 2>&1"), 0);
  std::string size;
  orvtest::run_command("python3 -c \"import struct;d=open('out.png','rb').read();print(*struct.unpack('>II',d[16:24]))\"",
                       &size);
  EXPECT_EQ(size, "300 120\n");
}

TEST_F(SaveSvg, SizeDefaults) {
  const struct {
    const char* width;
    const char* height;
    const char* root;
  } cases[] = {
      {nullptr, nullptr, "width=\"256\" height=\"256\""}, {"0", "-5", "width=\"256\" height=\"256\""},
      {"abc", "", "width=\"256\" height=\"256\""},       {" 40px", "+7", "width=\"40\" height=\"7\""},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string hash = "h" + std::to_string(++k);
    hash_set_string(hash.c_str(), "__svgmeta.canvas", "x");
    if (c.width) hash_set_string(hash.c_str(), "__svgmeta.width", c.width);
    if (c.height) hash_set_string(hash.c_str(), "__svgmeta.height", c.height);
    const std::string name = hash + ".svg";
    ASSERT_EQ(result(cmd_savesvg(name.c_str(), hash.c_str(), 1, 3)), name);
    const std::string file = orvtest::read_file(name);
    EXPECT_NE(file.find(c.root), std::string::npos) << file;
    // Only the meta keys: two lines.
    EXPECT_EQ(file.substr(file.find("\r\n")), "\r\n</svg>\r\n");
  }
}

TEST_F(SaveSvg, StandardOutputAndArguments) {
  hash_set_string("d", "000000000001", "<g/>");
  set_args({"prog", "arg"});
  testing::internal::CaptureStdout();
  const std::string r = result(cmd_savesvg_by_index(0, "d", 1, 2));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, "#0");
  EXPECT_EQ(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" version=\"1.1\">\r\n<g/>\r\n</svg>\r\n");
  EXPECT_EQ(result(cmd_savesvg_by_index(1, "d", 1, 2)), "arg.svg");
  EXPECT_EQ(result(cmd_savesvg_by_index(5, "d", 1, 2)), "");
  EXPECT_EQ(result(cmd_savesvg_by_index(0, "nohash", 1, 2)), "");
  const std::string log = orvtest::read_file("__SAVESVG_ERROR.log");
  EXPECT_NE(log.find("[Line 2] Save failed:  | reason: 引数 #5 が指定されていません"), std::string::npos) << log;
  EXPECT_NE(log.find("[Line 2] Save failed: #0 | reason: hash not found"), std::string::npos) << log;
}

TEST_F(SaveSvg, RefusalsAndTheReadLockRedirect) {
  hash_set_string("d", "000000000001", "<g/>");
  const struct {
    const char* path;
    const char* hash;
    std::string logged;
  } cases[] = {
      {"", "d", "Save failed:  | reason: empty path"},
      {"../x.svg", "d", "Save failed: ../x.svg | reason: parent path not allowed"},
      {"dir/", "d", "Save failed: dir/ | reason: invalid file name"},
      {"lib/x.svg", "d", "Save failed: lib/x.svg | reason: unsafe write target"},
      {"none.svg", "missing", "| reason: hash not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result(cmd_savesvg(c.path, c.hash, 1, 6)), "") << c.path;
    EXPECT_NE(orvtest::read_file("__SAVESVG_ERROR.log").find(c.logged), std::string::npos) << c.logged;
  }
  // Without the report flag nothing is logged.
  fs::remove("__SAVESVG_ERROR.log");
  EXPECT_EQ(result(cmd_savesvg("", "d", 0, 6)), "");
  EXPECT_FALSE(orvtest::file_exists("__SAVESVG_ERROR.log"));
  // A read-locked target: the document goes to a fallback folder, the input stays.
  orvtest::write_file("in.svg", "input");
  file_register_read_path("in.svg");
  const std::string path = result(cmd_savesvg("in.svg", "d", 1, 6));
  ASSERT_NE(path, "");
  EXPECT_NE(path, "in.svg");
  EXPECT_EQ(fs::path(path).filename(), "in.svg");
  EXPECT_EQ(orvtest::read_file("in.svg"), "input");
  EXPECT_EQ(orvtest::read_file(path).rfind("<svg ", 0), 0u);
  EXPECT_NE(orvtest::read_file("__SAVESVG_ERROR.log")
                .find("[Line 6] Notice: in.svg | reason: read-locked source file; saved to " + path),
            std::string::npos);
  // Extension rules.
  EXPECT_EQ(result(cmd_savesvg("plot.txt", "d", 1, 6)), "plot.txt.svg");
  EXPECT_EQ(result(cmd_savesvg("PLOT.SVG", "d", 1, 6)), "PLOT.SVG");
  EXPECT_TRUE(pdftest::leftover_free("."));
}

}  // namespace
