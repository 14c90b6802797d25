// SAVEEXCEL: the grid from tagged arguments, the worksheet part, the five entries, cell
// references, numbers that keep their value, the mended cells (infinities, ill-formed text,
// line breaks), the refused control characters, the fatal messages with no temporary file
// left, and real readers (openpyxl, LibreOffice's CSV).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "docwrite/office_testing.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/docwrite/office_common.h"
#include "runtime/docwrite/saveexcel.h"
#include "runtime/docwrite/saveexcel_messages.h"
#include "runtime/io/safe_output.h"
#include "support/file_size_limit.h"
#include "zip/zip_testing.h"

using officetest::expect_valid_package;
using officetest::find_part;
using officetest::names_of;
using officetest::OfficeTest;
using officetest::parts_of;
using officetest::quote;
using orvtest::exact;

namespace {

// Saves small grids as workbooks and compares the sheet XML inside the archive with the exact
// cells expected. Variables and arrays are set in the runtime first; the save then reads them by
// name through tagged arguments and fills the grid row by row from the left. Further tests let
// openpyxl and LibreOffice read the result. Fatal cases run in child processes, while the parent
// examines the log, the old target and any temporary files on the disk they share.
class SaveExcel : public OfficeTest {};
class SaveExcelDeathTest : public OfficeTest {};
class SaveExcelSlow : public OfficeTest {};

namespace fs = std::filesystem;

// Passes the length of the list as the argument count, so an empty list means a grid without
// values. The returned path is copied at once, and a null becomes the word <null> so that a
// comparison can show it.
std::string save(const char* path, int32_t columns, int32_t rows, std::vector<const char*> args, int32_t report = 1) {
  const char* saved = cmd_saveexcel(path, columns, rows, static_cast<int32_t>(args.size()), args.data(), report, 1);
  return saved ? saved : "<null>";
}

// Opens the archive again and cuts out what stands between the sheetData tags, so tests can
// compare rows without the fixed XML around them. The 11 is the length of the opening tag.
std::string sheet_data(const std::string& archive) {
  const auto parts = parts_of(archive);
  const officetest::Part* p = find_part(parts, "xl/worksheets/sheet1.xml");
  if (!p) return "<missing>";
  const size_t a = p->data.find("<sheetData>"), b = p->data.find("</sheetData>");
  return p->data.substr(a + 11, b - a - 11);
}

// Turns a refusal into the text <false>, so good and bad references fit in one table. The longest
// reference tested has 17 characters and fits the buffer with its terminator.
std::string ref(int64_t column, int64_t row) {
  char buffer[32];
  return ooxml_cell_ref(buffer, sizeof buffer, column, row) ? buffer : "<false>";
}

TEST_F(SaveExcel, TwoByTwoExample) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  var_set_number("a", 1.5);
  var_set_string("s$", "text & <more>");
  var_set_number("b", 2.0 / 3.0);
  // Three values go to A1, B1 and A2. Nothing is left for B2, so it gets no cell element, while
  // the dimension still names the full grid.
  EXPECT_EQ(save("book.xlsx", 2, 2, {"NV|a", "SV|s$", "NV|b"}), "book.xlsx");
  const auto parts = parts_of("book.xlsx");
  // An assertion, since the checks below pick the parts by position: 4 is the sheet and 2 the
  // workbook.
  ASSERT_EQ(names_of(parts), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                                       "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"}));
  const std::string& sheet = parts[4].data;
  EXPECT_EQ(sheet.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><worksheet "
                        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetPr>",
                        0),
            0u);
  EXPECT_NE(sheet.find("<dimension ref=\"A1:B2\"/>"), std::string::npos);
  // Two thirds needs 16 digits to read back as the same double, and the markup characters in the
  // string are escaped.
  EXPECT_EQ(sheet_data("book.xlsx"),
            "<row r=\"1\"><c r=\"A1\"><v>1.5</v></c><c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
            "text &amp; &lt;more&gt;</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>0.6666666666666666</v></c></row>");
  EXPECT_NE(parts[2].data.find("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"),
            std::string::npos);
  expect_valid_package("book.xlsx");
  EXPECT_TRUE(ziptest::leftovers(".").empty());
}

TEST_F(SaveExcel, ArraysNullsAndEmptyRows) {
  // DIM with 4 gives five elements. The 2 x 2 grid has room for four, so the fifth is left out
  // without an error.
  cmd_dim("five", 4);
  for (int i = 0; i < 5; ++i) array_set_number_at("five", i, i + 1);
  EXPECT_EQ(save("five.xlsx", 2, 2, {"NA|five"}), "five.xlsx");
  EXPECT_EQ(sheet_data("five.xlsx"),
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>");
  // A NULL element leaves its cell empty; the element's own type decides the cell; an
  // unknown tag uses no cell; a row of empty cells is left out.
  cmd_dim("mixed", 3);
  array_set_number_at("mixed", 0, 1e20);
  array_set_number_at("mixed", 1, RuntimeTest::null());
  array_set_string_at("mixed", 2, "t");
  array_set_number_at("mixed", 3, 0.1);
  var_set_number("unset_is_null", RuntimeTest::null());
  // The unknown tag takes no cell, but a NULL number and a missing one each take one, so they use
  // up A1 and B1 and the array starts at A2. Its NULL element keeps B2 free, which moves the
  // string to A3.
  EXPECT_EQ(save("mixed.xlsx", 2, 4, {"XX|mixed", "NV|unset_is_null", "NV|missing_one", "NA|mixed", nullptr}),
            "mixed.xlsx");
  EXPECT_EQ(sheet_data("mixed.xlsx"),
            "<row r=\"2\"><c r=\"A2\"><v>1e+20</v></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">t</t></is></c>"
            "<c r=\"B3\"><v>0.1</v></c></row>");
  // The dimension comes from the requested size, so it reaches B4 although rows 1 and 4 are not
  // written.
  EXPECT_NE(parts_of("mixed.xlsx")[4].data.find("<dimension ref=\"A1:B4\"/>"), std::string::npos);
}

// Column letters count in base 26 without a zero: 26 is Z, 27 starts again at AA, and 26 + 676 =
// 702 is ZZ, so 703 is AAA. Columns and rows start at 1, and smaller values are refused.
TEST_F(SaveExcel, CellReferences) {
  struct Case {
    int64_t column, row;
    const char* expected;
  } cases[] = {{1, 1, "A1"},     {26, 9, "Z9"},    {27, 10, "AA10"},   {52, 1, "AZ1"},
               {702, 1, "ZZ1"},  {703, 7, "AAA7"}, {16384, 1048576, "XFD1048576"},
               {2147483647, 2147483647, "FXSHRXW2147483647"}, {0, 1, "<false>"}, {1, 0, "<false>"},
               {-1, 1, "<false>"}};
  for (const Case& c : cases) EXPECT_EQ(ref(c.column, c.row), c.expected) << c.column << "," << c.row;
  // AA1 needs four bytes with its terminator, so three must be refused rather than cut short.
  char tiny[3];
  EXPECT_FALSE(ooxml_cell_ref(tiny, sizeof tiny, 27, 1));
  // Columns 27 and 703 in a written sheet.
  var_set_number("v", 7);
  std::vector<const char*> args(703, "XX|none");
  // Arguments count from 0 and columns from 1, so index 26 is column 27 and index 702 is column
  // 703.
  args[26] = "NV|v";
  args[702] = "NV|v";
  // The other places need a tag that takes a cell. An unknown tag takes none, which would pull the
  // two values to the left; a missing number holds its place and stays empty.
  for (size_t i = 0; i < args.size(); ++i)
    if (i != 26 && i != 702) args[i] = "NV|missing";
  EXPECT_EQ(save("wide.xlsx", 703, 1, args), "wide.xlsx");
  EXPECT_EQ(sheet_data("wide.xlsx"), "<row r=\"1\"><c r=\"AA1\"><v>7</v></c><c r=\"AAA1\"><v>7</v></c></row>");
}

TEST_F(SaveExcel, CellTextsAreMended) {
  ORVTEST_NEED_PEER(have_xml_tools(), "libxml2-utils, unzip");
  // CR LF and a lone CR each become one line feed reference, so the second text, with three pairs
  // and a single CR, ends up with four. In ill-formed text C0 80 gives two replacement characters,
  // a character cut off after two bytes gives one, and an encoded surrogate gives three.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"a\nb\rc\td", "a&#10;b&#10;c&#9;d"},
      {"a\r\nb\r\n\r\n\r", "a&#10;b&#10;&#10;&#10;"},
      {"'\"&<>", "&apos;&quot;&amp;&lt;&gt;"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"bad\xC0\x80!", "bad\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"cut\xE3\x81", "cut\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  int n = 0;
  for (const Case& c : cases) {
    var_set_string("t$", c.text);
    // Each case gets its own file, so no result can come from the workbook of the case before.
    const std::string file = "t" + std::to_string(++n) + ".xlsx";
    EXPECT_EQ(save(file.c_str(), 1, 1, {"SV|t$"}), file);
    EXPECT_EQ(sheet_data(file),
              std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + c.written +
                  "</t></is></c></row>")
        << c.text;
    expect_valid_package(file);
  }
}

// A number cell's text reads back as the very double: "%.15g" where that is exact, more
// digits where it is not.
struct NumberCase {
  double value;
  const char* written;
};
// One third fails at 15 digits and needs 16, while 0.1 + 0.2 needs 17. The digit count also
// decides the form: 1e15 is exact at 15 digits and so takes an exponent, but 9007199254740992
// needs 16 and is written out in full.
const NumberCase kNumberCases[] = {
    {42, "42"},
    {1000000, "1000000"},
    {123456789012345, "123456789012345"},
    {1e15, "1e+15"},
    {9007199254740992.0, "9007199254740992"},
    {123456789012345678.0, "1.2345678901234568e+17"},
    {-123456789012345678.0, "-1.2345678901234568e+17"},
    {0.1, "0.1"},
    {1.0 / 3.0, "0.3333333333333333"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1e-300, "1e-300"},
    {-0.0, "-0"},
    {5e-324, "4.94065645841247e-324"},
    {2.2250738585072014e-308, "2.2250738585072014e-308"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
};

// The sheets of number cases have a single column, so the row number appears twice, in the row and
// in the cell's reference, both counted from 1.
std::string number_row(int row, const char* written) {
  return "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" + written + "</v></c></row>";
}

TEST_F(SaveExcel, NumbersKeepTheirValue) {
  const int count = static_cast<int>(std::size(kNumberCases));
  // DIM takes the last index, so count - 1 makes exactly one element for each case.
  cmd_dim("n", count - 1);
  std::string rows;
  for (int i = 0; i < count; ++i) {
    array_set_number_at("n", i, kNumberCases[i].value);
    rows += number_row(i + 1, kNumberCases[i].written);
  }
  EXPECT_EQ(save("n.xlsx", 1, count, {"NA|n"}), "n.xlsx");
  EXPECT_EQ(sheet_data("n.xlsx"), rows);
}

// openpyxl reads every number back as the double that was saved (it reads "-0" as the
// integer 0, so the sign of a zero is pinned by the text above only).
TEST_F(SaveExcel, OpenpyxlReadsTheNumbersBackExactly) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("openpyxl"), "python3-openpyxl");
  const int count = static_cast<int>(std::size(kNumberCases));
  cmd_dim("n", count - 1);
  std::string wanted, all_ok;
  for (int i = 0; i < count; ++i) {
    array_set_number_at("n", i, kNumberCases[i].value);
    char exact_text[40];
    // Seventeen significant digits identify any double, so Python gets the same value no matter
    // how the sheet spells it.
    std::snprintf(exact_text, sizeof exact_text, "%.17g", kNumberCases[i].value);
    // The numbers follow the closing quote of the script as separate arguments, each led by a
    // blank.
    wanted += std::string(" ") + exact_text;
    all_ok += "ok\n";
  }
  EXPECT_EQ(save("n.xlsx", 1, count, {"NA|n"}), "n.xlsx");
  std::string out;
  // zip stops at the shorter side, so a missing row prints no line; comparing with one ok for each
  // case catches that too.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c 'import openpyxl,sys\n"
                                 "ws=openpyxl.load_workbook(\"n.xlsx\").active\n"
                                 "for (got,),want in zip(ws.iter_rows(values_only=True),sys.argv[1:]):\n"
                                 "  print(\"ok\" if float(got)==float(want) else \"got %r want %s\" % (got,want))'" +
                                     wanted,
                                 &out),
            0);
  EXPECT_EQ(out, all_ok);
}

// A line break in a cell is one LF whether the text held LF, CR LF or a lone CR.
TEST_F(SaveExcel, OpenpyxlReadsEachLineBreakAsOne) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("openpyxl"), "python3-openpyxl");
  // The fourth text is CR LF, CR, CR LF and must read as three line breaks. The last one shows
  // that a tab survives and that a CR at the very end counts.
  ziptest::set_string_array("t", {"a\rb", "a\r\nb", "a\nb", "\r\n\r\r\n", "tab\there\r"});
  EXPECT_EQ(save("lines.xlsx", 1, 5, {"SA|t"}), "lines.xlsx");
  std::string out;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c 'import openpyxl\n"
                                 "ws=openpyxl.load_workbook(\"lines.xlsx\").active\n"
                                 "print(repr([r[0] for r in ws.iter_rows(values_only=True)]))'",
                                 &out),
            0);
  // Python's repr prints the breaks as backslash and n, which keeps the whole list on one output
  // line.
  EXPECT_EQ(out, "['a\\nb', 'a\\nb', 'a\\nb', '\\n\\n\\n', 'tab\\there\\n']\n");
}

// A number cell has no spelling for an infinity, so both signs become the same error cell and the
// sign is lost. Negative zero is finite and keeps its sign.
TEST_F(SaveExcel, InfinitiesAreErrorCells) {
  cmd_dim("n", 2);
  array_set_number_at("n", 0, RuntimeTest::inf());
  array_set_number_at("n", 1, -RuntimeTest::inf());
  array_set_number_at("n", 2, -0.0);
  EXPECT_EQ(save("inf.xlsx", 3, 1, {"NA|n"}), "inf.xlsx");
  EXPECT_EQ(sheet_data("inf.xlsx"),
            "<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#NUM!</v></c><c r=\"B1\" t=\"e\"><v>#NUM!</v></c>"
            "<c r=\"C1\"><v>-0</v></c></row>");
  if (orvtest::peer_present(have_xml_tools(), "libxml2-utils, unzip")) expect_valid_package("inf.xlsx");
}

TEST_F(SaveExcel, OpenpyxlReadsTheCells) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("openpyxl"), "python3-openpyxl");
  cmd_dim("g", 5);
  const char* texts[] = {"名前", "x & y"};
  array_set_string_at("g", 0, texts[0]);
  array_set_number_at("g", 1, 42);
  array_set_number_at("g", 2, 0.25);
  array_set_string_at("g", 3, texts[1]);
  array_set_number_at("g", 4, RuntimeTest::null());
  array_set_number_at("g", 5, -1e-7);
  // The string tag is used for an array that mixes both types; each element is still written by
  // its own type, so 42 comes back as a number and not as text.
  EXPECT_EQ(save("read.xlsx", 2, 3, {"SA|g"}), "read.xlsx");
  std::string out;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c 'import openpyxl\n"
                                 "ws=openpyxl.load_workbook(\"read.xlsx\").active\n"
                                 "print(ws.title, ws.dimensions)\n"
                                 "for r in ws.iter_rows(values_only=True): print(repr(r))'",
                                 &out),
            0);
  // The NULL element reads as None and the empty cell does not shift its neighbour.
  EXPECT_EQ(out, "Sheet1 A1:B3\n('名前', 42)\n(0.25, 'x & y')\n(None, -1e-07)\n");
}

TEST_F(SaveExcelDeathTest, FatalMessages) {
  orvtest::write_file("used.xlsx", "old");
  // Registering the path marks the file as a source in use, which is what the third case runs
  // into. It happens in the parent, so the child processes start with it.
  file_register_read_path("used.xlsx");
  // The last grid has 65536 x 65537 = 4,295,032,832 cells, 65,536 more than 32 bits can count; a
  // product kept in 32 bits would wrap to 65,536 and look acceptable.
  struct Case {
    const char* path;
    int32_t columns, rows;
    const char* message;
  } cases[] = {
      {"", 1, 1, "SAVEEXCEL failed: empty path / 【Excel保存】ファイルパスが空です。"},
      {"lib/x.xlsx", 1, 1, "SAVEEXCEL failed: write to lib directory denied / 【Excel保存】lib ディレクトリへは保存できません。"},
      {"used.xlsx", 1, 1,
       "SAVEEXCEL failed: read-locked source file / 【Excel保存】読み込み元として使用中のファイルには保存できません。"},
      {"g.xlsx", 0, 1, "SAVEEXCEL failed: invalid grid size / 【Excel保存】列数と行数は 1 以上を指定してください。"},
      {"g.xlsx", 3, 0, "SAVEEXCEL failed: invalid grid size / 【Excel保存】列数と行数は 1 以上を指定してください。"},
      {"g.xlsx", 65536, 65537, "SAVEEXCEL failed: too many cells / 【Excel保存】セル数が大きすぎます。"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(save(c.path, c.columns, c.rows, {}), ::testing::ExitedWithCode(1), exact(c.message)) << c.path;
  // A missing string or array is fatal, in contrast to a missing number, which only leaves its
  // cell empty.
  EXPECT_EXIT(save("g.xlsx", 1, 1, {"SV|nothing$"}), ::testing::ExitedWithCode(1), "String value not found");
  EXPECT_EXIT(save("g.xlsx", 1, 1, {"NA|nothing"}), ::testing::ExitedWithCode(1), "Array not found");
  // There is a single argument after the program name, so number 4 does not exist and number 0 is
  // no valid index.
  set_args({"prog", "arg.xlsx"});
  // The list holds one null because C++ has no arrays of length zero; the count passed along is 0.
  const char* none[] = {nullptr};
  EXPECT_EXIT(cmd_saveexcel_by_index(0, 1, 1, 0, none, 1, 1), ::testing::ExitedWithCode(1),
              exact("SAVEEXCEL failed: file index must be 1 or greater / 【Excel保存】ファイル番号は 1 以上を指定してください。"));
  EXPECT_EXIT(cmd_saveexcel_by_index(4, 1, 1, 0, none, 1, 1), ::testing::ExitedWithCode(1),
              exact("Command-line argument #4 was not provided"));
  // The children work in the same folder, so the parent can see here that no refused save touched
  // a file.
  EXPECT_EQ(orvtest::read_file("used.xlsx"), "old");
  EXPECT_FALSE(fs::exists("g.xlsx"));
  EXPECT_TRUE(ziptest::leftovers(".").empty());
}

// A cell text holding a control byte (TAB, LF and CR aside), U+FFFE or U+FFFF is refused as
// every office writer refuses it: fatal, logged for the target when reporting is on, the
// old target kept and no temporary file left.
TEST_F(SaveExcelDeathTest, ControlCharactersAreRefused) {
  orvtest::write_file("keep.xlsx", "old book");
  // The last text is ill-formed as well as forbidden: bytes that could be mended do not save a
  // text that also holds U+FFFF.
  const char* texts[] = {"x\x01y", "esc \x1B[0m", "\x0B", "\xEF\xBF\xBE", "ill\xC0 formed, then \xEF\xBF\xBF"};
  for (const char* text : texts) {
    // A new log for each text, so that the entry found below belongs to this save and not to an
    // earlier one.
    officetest::fresh_log(kSaveExcelLog);
    var_set_string("t$", text);
    EXPECT_EXIT(save("keep.xlsx", 1, 1, {"SV|t$"}), ::testing::ExitedWithCode(1), exact(kSaveExcelMsgInvalidControl))
        << testing::PrintToString(std::string(text));
    const std::string log = orvtest::read_file(kSaveExcelLog);
    EXPECT_NE(log.find("[Line 1] Save failed: keep.xlsx | reason: invalid control character"), std::string::npos) << log;
    EXPECT_NE(log.find("[行 1] 保存失敗: keep.xlsx"), std::string::npos) << log;
  }
  // An array element, a numeric-array tag included: the element's text decides.
  ziptest::set_string_array("t", {"fine", "bad\x7F\x1F"});
  // Starting afresh also lets the check below take the absence of the file as proof that nothing
  // was logged.
  officetest::fresh_log(kSaveExcelLog);
  EXPECT_EXIT(save("keep.xlsx", 2, 1, {"NA|t"}, 0), ::testing::ExitedWithCode(1), exact(kSaveExcelMsgInvalidControl));
  EXPECT_FALSE(fs::exists(kSaveExcelLog));  // reporting off
  EXPECT_EQ(orvtest::read_file("keep.xlsx"), "old book");
  EXPECT_TRUE(ziptest::leftovers(".").empty());
}

TEST_F(SaveExcel, ArgumentForm) {
  set_args({"prog", "arg.xlsx"});
  var_set_number("v", 3);
  const char* args[] = {"NV|v"};
  // Index -1 resolves to the only argument after the program name, whereas 0 is refused in the
  // fatal cases above. The returned path is the resolved one.
  EXPECT_STREQ(cmd_saveexcel_by_index(-1, 1, 1, 1, args, 1, 1), "arg.xlsx");
  EXPECT_EQ(sheet_data("arg.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>3</v></c></row>");
}

// Folder and write failures: fatal, logged for the target, the old target kept
// and no temporary file left.
TEST_F(SaveExcelDeathTest, WriteFailuresRemoveTheTemporaryFile) {
  // A plain file where a folder is needed makes the system answer "Not a directory" without any
  // change of permissions.
  orvtest::write_file("block", "a file");
  // The missing folder block/sub has to be created first, so this save fails at mkdir.
  EXPECT_EXIT(save("block/sub/x.xlsx", 1, 1, {}), ::testing::ExitedWithCode(1),
              exact("SAVEEXCEL failed: mkdir error: Not a directory"));
  std::string log = orvtest::read_file(kSaveExcelLog);
  EXPECT_NE(log.find("Save failed: block/sub/x.xlsx | reason: mkdir error: Not a directory"), std::string::npos) << log;
  EXPECT_NE(log.find(".xlsx | reason: mkdir error: Not a directory"), std::string::npos) << log;
  // Here the parent exists, though as a file, so no folder is made and the failure comes at the
  // open. The screen message stays general and the log adds the system's reason.
  EXPECT_EXIT(save("block/x.xlsx", 1, 1, {}), ::testing::ExitedWithCode(1),
              exact("SAVEEXCEL failed: open error / 【Excel保存】出力ファイルを開けません。"));
  log = orvtest::read_file(kSaveExcelLog);
  EXPECT_NE(log.find("Save failed: block/x.xlsx | reason: open error: Not a directory"), std::string::npos) << log;
  EXPECT_NE(log.find(".xlsx | reason: open error: Not a directory"), std::string::npos) << log;
  orvtest::write_file("keep.xlsx", "old book");
  // The elements 0 to 99999 fill the 1000 x 100 grid exactly, enough cells for the output to
  // outgrow 50000 bytes.
  cmd_dim("big", 99999);
  EXPECT_EXIT(
      {
        orvtest::ScopedFileSizeLimit limit(50000);
        save("keep.xlsx", 1000, 100, {"NA|big"});
      },
      ::testing::ExitedWithCode(1), exact("SAVEEXCEL failed: write error / 【Excel保存】xlsx の書き込みに失敗しました。"));
  log = orvtest::read_file(kSaveExcelLog);
  EXPECT_NE(log.find("Save failed: keep.xlsx | reason: write error: File too large"), std::string::npos) << log;
  EXPECT_NE(log.find(".xlsx | reason: write error: File too large"), std::string::npos) << log;
  // The old book is still whole after a write that failed midway, so the target is not touched
  // before the new file is complete.
  EXPECT_EQ(orvtest::read_file("keep.xlsx"), "old book");
  EXPECT_TRUE(ziptest::leftovers(".").empty());
}

TEST_F(SaveExcelSlow, LibreOfficeReadsTheGridAndTheMendedCells) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-calc");
  // Eight elements for two columns and four rows; the infinity and the bad byte are the cells the
  // writer has to mend.
  cmd_dim("g", 7);
  array_set_number_at("g", 0, 1);
  array_set_string_at("g", 1, "two");
  array_set_number_at("g", 2, RuntimeTest::inf());
  array_set_string_at("g", 3, "bad\xC0 text");
  array_set_number_at("g", 4, 0.5);
  array_set_string_at("g", 5, "日本");
  array_set_string_at("g", 6, "lone\rCR");  // shown as a line break, as LF and CR LF are
  array_set_number_at("g", 7, 7);
  EXPECT_EQ(save("grid.xlsx", 2, 4, {"SA|g"}), "grid.xlsx");
  const std::string csv = officetest::soffice_convert("grid.xlsx", "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
  // An empty name means no converted file, so the test stops before it tries to read one.
  ASSERT_FALSE(csv.empty());
  // The reader shows the error cell as #NUM!, the byte C0 as one replacement character, and the
  // lone CR as a line break, which is why that field is in quotes and spans two lines.
  EXPECT_EQ(orvtest::read_file(csv), "1,two\n#NUM!,bad\xEF\xBF\xBD text\n0.5,日本\n\"lone\nCR\",7\n");
}

}  // namespace
