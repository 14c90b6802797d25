// READODS: sheet search by name and position with nested tables, rows and cells with their
// repeat counts, covered cells, values by type, cell texts, the two counts, the bound on
// stored cells and the messages, over packages Python's zipfile writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/docread/readods.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// content.xml with the tables given, packed by Python's zipfile.
void make_ods(const std::string& path, const std::string& tables) {
  orvtest::write_file("content.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content><office:body>"
                      "<office:spreadsheet>" + tables + "</office:spreadsheet></office:body></office:document-content>");
  // The path stands in single quotes for the shell, so it must not hold one itself. ASSERT_EQ
  // returns from this helper only: if packing fails, the calling test is marked failed but runs
  // on.
  ASSERT_EQ(orvtest::run_command("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',"
                                 "zipfile.ZIP_DEFLATED); z.write('content.xml'); z.close()\" '" + path + "'"),
            0);
}

// The name goes in unescaped, so callers write entities themselves. The widths the tests expect
// come from the cells, not from this single column element.
std::string table(const std::string& name, const std::string& rows) {
  return "<table:table table:name=\"" + name + "\"><table:table-column/>" + rows + "</table:table>";
}
// attrs is glued to the element name, so it must begin with a space.
std::string row(const std::string& cells, const std::string& attrs = "") {
  return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}
std::string text_cell(const std::string& text) {
  return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" + text +
         "</text:p></table:table-cell>";
}

class ReadOds : public orvtest::RuntimeWorkDirTest {
 protected:
  // The marker for a missing entry keeps a cell that was not stored (F1 in ValuesByType) apart
  // from one stored with empty text (G1).
  std::string get(const char* key) {
    HashEntry* e = hash_find_entry(hash_find("t"), key);
    if (e == nullptr) return "<none>";
    return std::string(e->value.bytes, e->value.length);
  }
  int64_t count() { return hash_count("t"); }
};
using ReadOdsDeathTest = ReadOds;

TEST_F(ReadOds, ValuesByType) {
  // The cells fill A1 to L1 in order. A typed cell yields its value attribute, not the text shown:
  // B1 is 0.5 although it displays 0,50, and C1 is TRUE although it displays WAHR. An empty string
  // cell (F1) stores nothing, whereas a formula cell is stored even when its value is empty or
  // absent (G1, L1).
  std::string cells =
      text_cell("plain") +
      "<table:table-cell office:value-type=\"float\" office:value=\"0.5\"><text:p>0,50</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>WAHR</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-31\"><text:p>x</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"time\" office:time-value=\"PT10H00M00S\"/>"
      "<table:table-cell office:value-type=\"string\"><text:p/></table:table-cell>"
      "<table:table-cell table:formula=\"of:=&quot;&quot;\" office:value-type=\"string\" office:string-value=\"\"/>"
      "<table:table-cell table:formula=\"of:=1\" office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell>"
      "<table:table-cell><text:p>two</text:p><text:p>paras &amp; <text:s text:c=\"3\"/>s</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"0\"/>"
      "<table:table-cell table:formula=\"of:=[.A1]\"/>";
  make_ods("v.ods", table("S", row(cells)));
  cmd_readods_by_index("v.ods", "t", 1, "cols", "rows");
  struct Case {
    const char* key;
    // I1 joins two paragraphs with a line feed. Its four blanks are the one typed after the
    // ampersand plus three from the repeat count of the space element.
    const char* value;
  } cases[] = {{"A1", "plain"}, {"B1", "0.5"}, {"C1", "TRUE"}, {"D1", "2024-01-31"}, {"E1", "PT10H00M00S"},
               {"F1", "<none>"}, {"G1", ""},    {"H1", "1"},    {"I1", "two\nparas &    s"},
               {"J1", "0.25"},   {"K1", "FALSE"}, {"L1", ""}};
  for (const auto& c : cases) EXPECT_EQ(get(c.key), c.value) << c.key;
  EXPECT_EQ(var_get_number("cols"), 12);
  EXPECT_EQ(var_get_number("rows"), 1);
  EXPECT_TRUE(file_is_read_locked("v.ods"));
}

TEST_F(ReadOds, RepeatsCoveredCellsAndCounts) {
  // The first row is 3 repeated cells, 1 covered, 1 text and 1019 empty ones, 1024 in all. The
  // second stands for rows 2 and 3, and the last asks for 1048576 empty rows.
  std::string rows =
      row("<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" office:value=\"7\"/>"
          "<table:covered-table-cell/>" + text_cell("after") +
          "<table:table-cell table:number-columns-repeated=\"1019\"/>") +
      row(text_cell("r"), " table:number-rows-repeated=\"2\"") +
      row("<table:table-cell table:number-columns-repeated=\"1024\"/>", " table:number-rows-repeated=\"1048576\"");
  make_ods("r.ods", table("S", rows));
  cmd_readods_by_name("r.ods", "t", "S", "cols", "rows");
  EXPECT_EQ(get("A1"), "7");
  EXPECT_EQ(get("B1"), "7");
  EXPECT_EQ(get("C1"), "7");
  // The covered cell stores nothing but moves the column on, which puts the next text in E1 and
  // not in D1.
  EXPECT_EQ(get("D1"), "<none>");
  EXPECT_EQ(get("E1"), "after");
  EXPECT_EQ(get("A2"), "r");
  EXPECT_EQ(get("A3"), "r");
  EXPECT_EQ(count(), 6);
  // Repeated empty cells count towards the width, but the repeat of the empty last row does not
  // count in full: 1 + 2 + 1 gives 4 rows.
  EXPECT_EQ(var_get_number("cols"), 1024);
  EXPECT_EQ(var_get_number("rows"), 4);
}

TEST_F(ReadOds, SheetsByNameAndPositionWithNestedTables) {
  // Inner sits in a cell of the second row of First, yet it is a sheet of its own. The positions
  // follow the start tags: First 1, Inner 2, Second 3, 日本 4. Its row does not add to the 3 rows of
  // First.
  std::string nested = "<table:table table:name=\"Inner\">" + row(text_cell("inner")) + "</table:table>";
  std::string first = "<table:table table:name=\"First\">" + row(text_cell("f1")) +
                      row("<table:table-cell>" + nested + "</table:table-cell>") + row(text_cell("f3")) +
                      "</table:table>";
  make_ods("s.ods", first + table("Second &amp; more", row(text_cell("s1"))) + table("日本", row(text_cell("j"))));
  struct Case {
    const char* name;
    int32_t index;
    const char* a1;
    int64_t rows;
  } cases[] = {{"First", 0, "f1", 3}, {"Inner", 0, "inner", 1}, {"Second & more", 0, "s1", 1},
               {"日本", 0, "j", 1},   {nullptr, 1, "f1", 3},    {nullptr, 2, "inner", 1},
               {nullptr, 3, "s1", 1}, {nullptr, 4, "j", 1}};
  // Every case reads into the same t, so each read has to replace what the one before it left.
  for (const auto& c : cases) {
    if (c.name != nullptr) {
      cmd_readods_by_name("s.ods", "t", c.name, "cols", "rows");
    } else {
      cmd_readods_by_index("s.ods", "t", c.index, "cols", "rows");
    }
    EXPECT_EQ(get("A1"), c.a1) << (c.name ? c.name : std::to_string(c.index));
    EXPECT_EQ(var_get_number("rows"), c.rows) << (c.name ? c.name : std::to_string(c.index));
  }
  EXPECT_EQ(get("A3"), "<none>");  // the last read was sheet 4
  // An empty or null name for a count is accepted. f3 in A3 also shows that the row with the
  // nested table keeps its place as row 2.
  cmd_readods_by_index("s.ods", "t", 1, "", nullptr);
  EXPECT_EQ(get("A3"), "f3");
}

TEST_F(ReadOds, InputSourceForm) {
  make_ods("s.ods", table("S", row(text_cell("x"))));
  char program[] = "prog";
  char ods[] = "s.ods";
  char* argv[] = {program, ods};
  // The sources must be prepared before they are read by number; source 1 is the first argument
  // after the program name.
  input_prepare_sources(2, argv);
  cmd_readods_source_by_name(1, "t", "S", "c", "r");
  EXPECT_EQ(get("A1"), "x");
  cmd_readods_source_by_index(1, "t", 1, "c", "r");
  EXPECT_EQ(get("A1"), "x");
}

TEST_F(ReadOds, CellKeys) {
  // Columns count in base 26 with digits 1 to 26 and no zero: 702 is 26 * 26 + 26, hence ZZ, and
  // 703 carries to AAA. XFD is 24 * 676 + 6 * 26 + 4 = 16384. A column or row of 0 gives an empty
  // key.
  struct Case {
    int64_t column, row;
    const char* key;
  } cases[] = {{1, 1, "A1"}, {26, 3, "Z3"}, {27, 10, "AA10"}, {702, 1, "ZZ1"}, {703, 1, "AAA1"},
               {0, 1, ""},   {1, 0, ""},    {16384, 1048576, "XFD1048576"}};
  for (const auto& c : cases) {
    char key[64];
    ods_cell_key(c.column, c.row, key, sizeof key);
    EXPECT_STREQ(key, c.key);
  }
}

TEST_F(ReadOdsDeathTest, TooManyCellsStopsQuickly) {
  // The two repeat counts ask for 1000000 * 1000000 cells from a few bytes of XML, so the bound
  // has to act before the repeats are expanded in full.
  make_ods("big.ods",
           table("S", row("<table:table-cell table:number-columns-repeated=\"1000000\" office:value-type=\"float\" "
                          "office:value=\"1\"/>",
                          " table:number-rows-repeated=\"1000000\"")));
  EXPECT_EXIT(cmd_readods_by_index("big.ods", "t", 1, "c", "r"), ::testing::ExitedWithCode(1),
              exact("READODS failed: too many cells / 【ODS読込】セル数が多すぎます。"));
}

TEST_F(ReadOdsDeathTest, Messages) {
  make_ods("s.ods", table("Sheet", row(text_cell("x"))));
  // This file exists but is no archive, so it gets past the file-not-found check and fails at
  // content.xml.
  orvtest::write_file("plain.ods", "no archive here, only some plain text bytes");
  hash_set_string("t", "old", "x");
  var_set_number("c", 5);
  struct Case {
    // The calls are only stored here. Each runs inside EXPECT_EXIT in a child process, so its exit
    // does not end the loop. The name sheet fails against Sheet because case matters.
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { cmd_readods_by_name("", "t", "Sheet", "c", "r"); }, "READODS failed: empty path / 【ODS読込】ファイルパスが空です。"},
      {[] { cmd_readods_by_name("none.ods", "t", "Sheet", "c", "r"); },
       "READODS failed: file not found / 【ODS読込】ファイルが見つかりません。"},
      {[] { cmd_readods_by_name("plain.ods", "t", "Sheet", "c", "r"); },
       "READODS failed: content.xml not found or invalid ODS / 【ODS読込】content.xml を読み込めません。ODS ではないか、ファイルが壊れています。"},
      {[] { cmd_readods_by_index("s.ods", "t", 0, "c", "r"); },
       "READODS failed: invalid sheet index / 【ODS読込】シート番号は1以上で指定してください。"},
      {[] { cmd_readods_by_index("s.ods", "t", -1, "c", "r"); }, "READODS failed: invalid sheet index"},
      {[] { cmd_readods_by_index("s.ods", "t", 2, "c", "r"); },
       "READODS failed: sheet index not found / 【ODS読込】指定したシート番号が見つかりません。"},
      {[] { cmd_readods_by_name("s.ods", "t", "sheet", "c", "r"); },
       "READODS failed: sheet name not found / 【ODS読込】指定したシート名が見つかりません。"},
      {[] { cmd_readods_by_name("s.ods", "t", nullptr, "c", "r"); }, "READODS failed: sheet name not found"},
      {[] { cmd_readods_source_by_name(0, "t", "Sheet", "c", "r"); }, "File index #0 out of range"},
  };
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), exact(c.message)) << c.message;
}

TEST_F(ReadOdsDeathTest, OutputsClearedBeforeAnyCheck) {
  hash_set_string("t", "old", "x");
  var_set_number("c", 5);
  var_set_number("r", 6);
  EXPECT_EXIT(
      {
        std::atexit([] {
          // The command ends the process, so only an exit handler can look at the outputs, and
          // atexit takes a lambda without captures. They held 1 entry, 5 and 6 before the call;
          // zeros show that clearing comes ahead of the check for an empty path.
          std::fprintf(stderr, "\nafter: %d %g %g\n", hash_count("t"), var_get_number("c"), var_get_number("r"));
        });
        cmd_readods_by_name("", "t", "S", "c", "r");
      },
      ::testing::ExitedWithCode(1), "after: 0 0 0");
}

}  // namespace
