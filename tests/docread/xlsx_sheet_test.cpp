// READEXCELDATA and the worksheet reader: key styles and empty positions, value rules
// (shared strings with phonetic runs, inline strings, booleans, errors, numbers, dates),
// shared formulas, merged ranges, document order, the sheet cache, the forms with #n and
// count slots, the two fatal messages and the grid bound, and values against openpyxl.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <string>

#include "docread/xlsx_test_util.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/docread/xlsx_sheet.h"
#include "runtime/io/input_sources.h"
#include "runtime/platform/files.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// The parts are pasted in as they are: callers escape & and < themselves, and attrs must start
// with a space because it directly follows the closing quote of r.
std::string cell(const std::string& ref, const std::string& inner, const std::string& attrs = "") {
  return "<c r=\"" + ref + "\"" + attrs + ">" + inner + "</c>";
}
// Wraps any stored value, not just numbers; a t attribute in attrs makes it a shared string index,
// a boolean or an error.
std::string num(const std::string& ref, const std::string& v, const std::string& attrs = "") {
  return cell(ref, "<v>" + v + "</v>", attrs);
}
// Nothing here sorts or merges rows, so a test can repeat a row number or put rows out of order.
std::string row(int r, const std::string& cells) { return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>"; }

class XlsxSheet : public orvtest::RuntimeWorkDirTest {
 protected:
  // The whole hash as key -> "n:<number>" or "t:<text>" (hidden keys included).
  std::map<std::string, std::string> contents(const char* name = "t") {
    std::map<std::string, std::string> out;
    HashVar* hash = hash_find(name);
    if (hash == nullptr) return out;
    // Walks the entry list directly, which is why the hidden .complex keys appear here although
    // hash_count leaves them out. The map sorts by key, so creation order is not tested.
    for (HashEntry* e = hash->entries; e != nullptr; e = e->next) out[e->key] = render(&e->value);
    return out;
  }
  static std::string render(const HashValue* v) {
    if (hash_value_kind(v) == 1) {
      char text[64];
      // Seventeen digits keep different doubles apart and match the %.17g of the Python scripts
      // below.
      snprintf(text, sizeof text, "n:%.17g", hash_value_to_number(v));
      return text;
    }
    return "t:" + std::string(hash_value_to_text(v));
  }
  // Every call fills the same hash "t" and the same two count variables, so cols() and rows()
  // describe the latest read only. The sheet index counts from 1.
  std::map<std::string, std::string> read(const char* path, int32_t style, int32_t mode, int32_t index = 1) {
    readexceldata_path_sheet_index(path, "t", index, "cols", "rows", style, mode);
    return contents();
  }
  double cols() { return var_get_number("cols"); }
  double rows() { return var_get_number("rows"); }
};
using XlsxSheetDeathTest = XlsxSheet;

TEST_F(XlsxSheet, KeyStylesAndEmptyPositions) {
  // The single cell C3 stretches the sheet to 3 columns by 3 rows, so mode 0 has eight empty
  // positions to fill around it.
  xlsxtest::make_book("c3.xlsx", row(3, num("C3", "7")));
  std::map<std::string, std::string> nine;
  for (const char* k : {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3"}) nine[k] = "t:";
  nine["C3"] = "n:7";
  EXPECT_EQ(read("c3.xlsx", 1, 0), nine);
  EXPECT_EQ(cols(), 3);
  EXPECT_EQ(rows(), 3);
  std::map<std::string, std::string> only = {{"C3", "n:7"}};
  // Modes 1 and 2 leave empty positions out under key style 1, and key style 5 leaves them out
  // even in mode 0.
  EXPECT_EQ(read("c3.xlsx", 1, 2), only);
  EXPECT_EQ(read("c3.xlsx", 1, 1), only);
  EXPECT_EQ(read("c3.xlsx", 5, 0), only);
  // Key style 2 is "column,row". The undefined mode 7 adds no empty positions, whereas mode 0 in
  // the next line gives all nine.
  EXPECT_EQ(read("c3.xlsx", 2, 7), (std::map<std::string, std::string>{{"3,3", "n:7"}}));
  EXPECT_EQ(read("c3.xlsx", 2, 0).size(), 9u);
  // Key style 3 joins reference, running position, column and row. Positions count row by row: C3
  // is (3 - 1) * 3 + 3 = 9. Empty positions get no key even in mode 0.
  EXPECT_EQ(read("c3.xlsx", 3, 0), (std::map<std::string, std::string>{{"C3,9,3,3", "n:7"}}));

  // Key style 0 uses the running position alone: with 3 columns B2 is (2 - 1) * 3 + 2 = 5 and C3
  // is 9. It fills the empty positions even in mode 2, hence nine entries from two cells.
  xlsxtest::make_book("b2.xlsx", row(2, num("B2", "4")) + row(3, num("C3", "1")));
  auto style0 = read("b2.xlsx", 0, 2);
  EXPECT_EQ(style0.size(), 9u);
  EXPECT_EQ(style0["5"], "n:4");
  EXPECT_EQ(style0["9"], "n:1");
  EXPECT_EQ(style0["1"], "t:");

  // The sheet is 2 columns wide here, so B3 is position (3 - 1) * 2 + 2 = 6. Key style 4 stores
  // each value under four keys, and the three short ones each get a .complex partner holding the
  // joined key: 14 entries for two cells, of which 8 are listed.
  xlsxtest::make_book("b3.xlsx", row(1, num("A1", "1")) + row(3, num("B3", "9")));
  std::map<std::string, std::string> four = {
      {"A1", "n:1"},         {"1", "n:1"},          {"1,1", "n:1"},        {"A1,1,1,1", "n:1"},
      {"A1.complex", "t:A1,1,1,1"}, {"1.complex", "t:A1,1,1,1"}, {"1,1.complex", "t:A1,1,1,1"},
      {"B3", "n:9"},         {"6", "n:9"},          {"2,3", "n:9"},        {"B3,6,2,3", "n:9"},
      {"B3.complex", "t:B3,6,2,3"}, {"6.complex", "t:B3,6,2,3"}, {"2,3.complex", "t:B3,6,2,3"}};
  EXPECT_EQ(read("b3.xlsx", 4, 0), four);
  EXPECT_EQ(hash_count("t"), 8);  // the .complex keys are hidden from listings
  auto other = read("b3.xlsx", 9, 0);  // another style: style 4's keys, empties as style 1
  EXPECT_EQ(other["B3.complex"], "t:B3,6,2,3");
  EXPECT_EQ(other["B1"], "t:");
  EXPECT_EQ(other["2,1"], "t:");
}

TEST_F(XlsxSheet, ValueRules) {
  // Entries count from 0. Runs of a rich text are joined, with the preserved space before "text"
  // kept, and phonetic rPh text is dropped. The empty si still takes index 3, so "after" stays at
  // index 4.
  std::string shared =
      "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><rPr/><t xml:space=\"preserve\">ch &amp; </t></r>"
      "<r><t>text</t></r></si><si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh></si><si/>"
      "<si><rPh><t>x</t></rPh><t>after</t></si></sst>";
  // A cell's s attribute indexes cellXfs from 0: s="1" is the built-in format 14, s="2" to s="7"
  // are the custom formats 164 to 169 in order, and s="8" names no format at all.
  std::string styles =
      "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"[Red]0.00\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"yyyy/mm/dd\"/><numFmt numFmtId=\"166\" formatCode=\"h:mm\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"168\" formatCode=\"0.00&quot;mm&quot;\"/>"
      "<numFmt numFmtId=\"169\" formatCode=\"0.00\\m\\m\"/></numFmts>"
      "<cellXfs count=\"9\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
      "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/><xf numFmtId=\"169\"/><xf/></cellXfs>"
      "</styleSheet>";
  // Row 1 holds shared strings, with index 99 beyond the list and an empty index. Row 2 holds
  // booleans, an error and direct texts. Row 3 holds values without a type, and row 4 numbers
  // whose format decides whether they become dates.
  std::string data =
      row(1, num("A1", "0", " t=\"s\"") + num("B1", "1", " t=\"s\"") + num("C1", "2", " t=\"s\"") +
                 num("D1", "3", " t=\"s\"") + num("E1", "4", " t=\"s\"") + num("F1", "99", " t=\"s\"") +
                 cell("G1", "<v/>", " t=\"s\"")) +
      row(2, num("A2", "1", " t=\"b\"") + num("B2", "false", " t=\"b\"") + num("C2", "FALSE", " t=\"b\"") +
                 cell("D2", "<v></v>", " t=\"b\"") + num("E2", "#DIV/0!", " t=\"e\"") +
                 num("F2", "a&lt;b", " t=\"str\"") +
                 cell("G2", "<is><t>in</t><r><t>line</t></r><rPh><t>x</t></rPh></is>", " t=\"inlineStr\"")) +
      row(3, num("A3", "nan") + num("B3", "NaN") + num("C3", "12abc") + cell("D3", "<v/>") + cell("E3", "<v></v>") +
                 num("F3", "1.5e3") + cell("G3", "<f>1+1</f>")) +
      row(4, num("A4", "45292", " s=\"1\"") + num("B4", "45292.5", " s=\"1\"") + num("C4", "25568.5", " s=\"1\"") +
                 num("D4", "1", " s=\"1\"") + num("E4", "2", " s=\"2\"") + num("F4", "45292", " s=\"3\"") +
                 num("G4", "0.75", " s=\"4\"") + num("H4", "1.5", " s=\"5\"") + num("I4", "45292", " s=\"6\"") +
                 num("J4", "45292", " s=\"7\"") + num("K4", "45292", " s=\"8\"") + num("L4", "x", " s=\"1\""));
  xlsxtest::make_book("v.xlsx", data, shared, styles);
  auto got = read("v.xlsx", 1, 2);
  // A bad shared index gives an empty text. An empty boolean counts as true, but an empty number
  // as 0. Text that is not a number, such as 12abc or the x in date cell L4, is kept as text. G3
  // is absent because its formula has no stored value. E4 stays a number although [Red] contains a
  // d.
  std::map<std::string, std::string> expected = {
      {"A1", "t:plain"}, {"B1", "t:rich & text"}, {"C1", "t:漢字"}, {"D1", "t:"}, {"E1", "t:after"}, {"F1", "t:"},
      {"G1", "t:"},      {"A2", "n:1"},           {"B2", "n:0"},   {"C2", "n:0"}, {"D2", "n:1"},     {"E2", "t:#DIV/0!"},
      {"F2", "t:a<b"},   {"G2", "t:inline"},      {"A3", "t:NaN"}, {"B3", "t:NaN"}, {"C3", "t:12abc"}, {"D3", "n:0"},
      {"E3", "n:0"},     {"F3", "n:1500"},        {"A4", "t:2024/01/01"}, {"B4", "t:2024/01/01 12:00:00"},
      {"C4", "t:1969/12/31 12:00:00"}, {"D4", "t:1900/01/01"}, {"E4", "n:2"}, {"F4", "t:2024/01/01"},
      {"G4", "t:1899/12/30 18:00:00"}, {"H4", "t:1900/01/01 12:00:00"}, {"I4", "t:2024/01/01"},
      {"J4", "n:45292"}, {"K4", "n:45292"}, {"L4", "t:x"}};
  // G4 and H4 carry time formats: a time of day is one of serial 0's day.
  EXPECT_EQ(got, expected);
  // The width comes from L4, the furthest column of any row, not from the first row.
  EXPECT_EQ(cols(), 12);
  EXPECT_EQ(rows(), 4);
  // Key style 5 stores booleans as texts.
  auto five = read("v.xlsx", 5, 0);
  EXPECT_EQ(five["A2"], "t:TRUE");
  EXPECT_EQ(five["B2"], "t:FALSE");
  EXPECT_EQ(five["A4"], "t:2024/01/01");
  EXPECT_EQ(five["C1"], "t:漢字");
}

TEST_F(XlsxSheet, DatesAndFormats) {
  // Serial 25569 is 1970/01/01, so 45292 lies 19723 days later, on 2024/01/01. Serials 59 and 60
  // both fall on 1900/02/28, and 61 is 03/01. Times round to the second: 0.999999 of a day is
  // 86399.91 seconds, which rounds up to midnight and moves to the next serial's date. Values
  // outside the years 1 to 9999 come back as number text, NaN and infinity as "0".
  struct Date {
    double serial;
    const char* text;
  } dates[] = {{45292, "2024/01/01"},
               {45292.5, "2024/01/01 12:00:00"},
               {25568.5, "1969/12/31 12:00:00"},
               {25568.49999, "1969/12/31 11:59:59"},
               {0, "1899/12/30"},
               {0.5, "1899/12/30 12:00:00"},
               {0.999999, "1900/01/01"},
               {1, "1900/01/01"},
               {59.75, "1900/02/28 18:00:00"},
               {60, "1900/02/28"},
               {61, "1900/03/01"},
               {-1, "1899/12/29"},
               {25569, "1970/01/01"},
               {401769, "3000/01/01"},
               {402133.87962, "3000/12/31 21:06:39"},
               {402134.87962, "3001/01/01 21:06:39"},
               {402134.88, "3001/01/01 21:07:12"},
               {2958465.99998843, "9999/12/31 23:59:59"},
               {2958466, "2958466"},
               {-693593, "0001/01/01"},
               {-693594, "-693594"},
               {1e300, "1e+300"},
               {NAN, "0"},
               {INFINITY, "0"}};
  for (const auto& d : dates) EXPECT_EQ(std::string(excel_serial_to_date_text(d.serial).c_str()), d.text) << d.serial;
  // Serial 0 is 1904/01/01 here, 1462 days after the 1900 system's base: 43830 + 1462 = 45292,
  // again 2024/01/01. No date is doubled, so the neighbours -1402 and -1401 are 02/28 and 03/01.
  // The last valid serial moves down by the same 1462.
  struct Date1904 {
    double serial;
    const char* text;
  } dates_1904[] = {{0, "1904/01/01"},          {0.25, "1904/01/01 06:00:00"}, {-1460, "1900/01/01"},
                    {-1402, "1900/02/28"},      {-1401, "1900/03/01"},         {43830, "2024/01/01"},
                    {2957003, "9999/12/31"},    {2957004, "2957004"}};
  for (const auto& d : dates_1904)
    EXPECT_EQ(std::string(excel_serial_to_date_text(d.serial, ExcelDateSystem::k1904).c_str()), d.text) << d.serial;
  // Only "1" or "true" selects the 1904 system; a missing attribute or a missing workbookPr means
  // 1900.
  struct System {
    const char* workbook;
    ExcelDateSystem system;
  } systems[] = {{"<workbook><workbookPr date1904=\"1\"/></workbook>", ExcelDateSystem::k1904},
                 {"<workbook><workbookPr date1904=\"true\" codeName=\"x\"/></workbook>", ExcelDateSystem::k1904},
                 {"<workbook><workbookPr date1904=\"0\"/></workbook>", ExcelDateSystem::k1900},
                 {"<workbook><workbookPr/></workbook>", ExcelDateSystem::k1900},
                 {"<workbook/>", ExcelDateSystem::k1900}};
  for (const auto& w : systems) EXPECT_EQ(excel_workbook_date_system(w.workbook), w.system) << w.workbook;
  // Letters in quotes, after a backslash or in a colour name do not make a date, but the elapsed
  // hours of [h] do, and capitals count like small letters. The function sees the code as given:
  // with &quot; in place of real quotes the mm counts, which is why I4 in ValueRules becomes a
  // date.
  struct Code {
    const char* code;
    bool date;
  } codes[] = {{"[Red]0.00", false}, {"yyyy/mm/dd", true}, {"h:mm", true}, {"hh:mm", true},
               {"[h]:mm:ss", true},  {"0.00\"mm\"", false}, {"0.00&quot;mm&quot;", true}, {"\\y\\y", false},
               {"General", false},   {"DD-MMM", true},     {"[$-411]ge.m.d", false}};
  for (const auto& c : codes) EXPECT_EQ(excel_format_code_is_date(c.code), c.date) << c.code;
  // Tests the first and last id of each run, 14-22, 27-36, 45-47 and 50-58; the next line takes
  // the ids just outside them.
  for (int32_t id : {14, 22, 27, 36, 45, 47, 50, 58}) EXPECT_TRUE(excel_builtin_date_format(id)) << id;
  for (int32_t id : {0, 13, 23, 26, 37, 44, 48, 49, 59}) EXPECT_FALSE(excel_builtin_date_format(id)) << id;
}

TEST_F(XlsxSheet, SharedFormulas) {
  // gr and gc are the row and column of the cell that holds the formula, r and c those of the cell
  // that shares it. From (1,1) to (3,4) a reference moves 2 rows and 3 columns, but a part after $
  // stays: $A1+A$1 becomes $A3+D$1. Anything shaped like a reference moves, also in quotes or in a
  // name such as LOG10. A reference that would leave the sheet, or whose column or row is too
  // long, stays as written.
  struct Shift {
    const char* formula;
    int32_t gr, gc, r, c;
    const char* out;
  } shifts[] = {{"A1*2", 2, 2, 3, 2, "A2*2"},
                {"A1*2", 2, 2, 2, 3, "B1*2"},
                {"$A$1*2", 2, 2, 5, 5, "$A$1*2"},
                {"$A1+A$1", 1, 1, 3, 4, "$A3+D$1"},
                {"SUM(A1:B2)", 1, 1, 2, 1, "SUM(A2:B3)"},
                {"LOG10(a1)", 1, 1, 2, 2, "LOH11(B2)"},
                {"\"X1\"&A1", 1, 1, 2, 1, "\"X2\"&A2"},
                {"A1", 5, 5, 1, 1, "A1"},
                {"ZZZZZZZ1+A1", 1, 1, 2, 1, "ZZZZZZZ1+A2"},
                {"A99999999999+A1", 1, 1, 2, 1, "A99999999999+A2"},
                {"ABC", 1, 1, 2, 2, "ABC"}};
  for (const auto& s : shifts)
    EXPECT_EQ(std::string(excel_shift_formula(s.formula, s.gr, s.gc, s.r, s.c).c_str()), s.out) << s.formula;
  // Group 0 is defined in B2 and group 1 in D2; later cells name only the group. C2 is one column
  // right of B2, so A1 becomes B1, and B3 is one row down, so A1 becomes A2. C3 takes the formula
  // of D2, where $A$1 cannot move. Group 7 is never defined.
  std::string data = row(1, num("A1", "1")) +
                     row(2, num("A2", "3") + cell("B2", "<f t=\"shared\" ref=\"B2:C3\" si=\"0\">A1*2</f><v>2</v>") +
                                cell("C2", "<f t=\"shared\" si=\"0\"/><v>0</v>") +
                                cell("D2", "<f t=\"shared\" si=\"1\">$A$1*2</f><v>2</v>")) +
                     row(3, cell("B3", "<f t=\"shared\" si=\"0\"/><v>6</v>") +
                                cell("C3", "<f t=\"shared\" si=\"1\"/><v>2</v>") +
                                cell("D3", "<f t=\"shared\" si=\"7\"/><v>5</v>") + cell("E3", "<f>A1&amp;\"x\"</f>"));
  xlsxtest::make_book("f.xlsx", data);
  // Mode 1 returns formulas, with entities such as &amp; decoded; cells without one, like A2, keep
  // their value.
  auto formulas = read("f.xlsx", 1, 1);
  EXPECT_EQ(formulas["B2"], "t:=A1*2");
  EXPECT_EQ(formulas["C2"], "t:=B1*2");
  EXPECT_EQ(formulas["B3"], "t:=A2*2");
  EXPECT_EQ(formulas["C3"], "t:=$A$1*2");
  EXPECT_EQ(formulas["D3"], "n:5");  // an unknown group keeps its stored value
  EXPECT_EQ(formulas["E3"], "t:=A1&\"x\"");
  EXPECT_EQ(formulas["A2"], "n:3");
  auto values = read("f.xlsx", 1, 0);
  EXPECT_EQ(values["B3"], "n:6");
  EXPECT_EQ(values.count("E3"), 0u);  // a formula without a stored value records no cell
  // Since E3 records no cell in this mode, the sheet ends at column D.
  EXPECT_EQ(cols(), 4);
}

TEST_F(XlsxSheet, MergedRangesOrderAndCellsWithoutReference) {
  std::string merged =
      row(1, num("A1", "1") + num("B1", "2")) + row(2, num("A2", "3") + num("B2", "4") + num("C2", "5") + num("D2", "6"));
  // A range keeps the value of its top left cell only, so B1 and A2 are emptied by A1:B2. C2 is
  // emptied by B2:C2, although the entry "C2" comes first: a reference without a colon does not
  // count as a range in which C2 would keep its 5.
  xlsxtest::make_book("m.xlsx", merged, "", "",
                      "<mergeCells count=\"3\"><mergeCell ref=\"A1:B2\"/><mergeCell ref=\"C2\"/>"
                      "<mergeCell ref=\"B2:C2\"/></mergeCells>");
  // B2 lies in A1:B2 (listed first) and starts B2:C2: the first range decides.
  EXPECT_EQ(read("m.xlsx", 1, 0),
            (std::map<std::string, std::string>{{"A1", "n:1"}, {"B1", "t:"}, {"C1", "t:"}, {"D1", "t:"},
                                                {"A2", "t:"}, {"B2", "t:"}, {"C2", "t:"}, {"D2", "n:6"}}));
  // Key style 3 stores no empty positions, so the covered cells vanish altogether. With 4 columns
  // D2 is position (2 - 1) * 4 + 4 = 8.
  EXPECT_EQ(read("m.xlsx", 3, 0), (std::map<std::string, std::string>{{"A1,1,1,1", "n:1"}, {"D2,8,4,2", "n:6"}}));
  EXPECT_EQ(cols(), 4);
  EXPECT_EQ(rows(), 2);

  // Collects the irregular cases: a cell without r, A2 after B2, a second row 1 after row 2, A3
  // given twice and a column name beyond the sheet. The first and the last of these give no entry
  // under any key style.
  std::string odd = row(1, "<c t=\"s\"><v>0</v></c>" + num("B1", "1")) + row(2, num("B2", "2") + num("A2", "3")) +
                    row(1, num("C1", "4")) + row(3, num("A3", "5") + num("A3", "6") + num("zzzzzzz3", "7"));
  xlsxtest::make_book("o.xlsx", odd);
  // Key style 1 goes through the cells in document order and keeps only those that lie after the
  // last one kept. A2 and C1 come too late, and the second A3 does not replace the first.
  EXPECT_EQ(read("o.xlsx", 1, 2),
            (std::map<std::string, std::string>{{"B1", "n:1"}, {"B2", "n:2"}, {"A3", "n:5"}}));
  // C1 still widens the sheet to 3 columns although its value is not stored.
  EXPECT_EQ(cols(), 3);
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(read("o.xlsx", 1, 0).size(), 9u);
  EXPECT_EQ(read("o.xlsx", 1, 0)["A2"], "t:");
  // Key style 5 does not depend on positions, so it also keeps the late cells A2 and C1.
  auto five = read("o.xlsx", 5, 0);
  EXPECT_EQ(five.size(), 5u);
  EXPECT_EQ(five["A2"], "n:3");
  EXPECT_EQ(five["C1"], "n:4");
  EXPECT_EQ(five["A3"], "n:6");  // equal references keep document order: the last one stays
}

TEST_F(XlsxSheet, FarCellsAndTheGridBound) {
  // XFD1048576 is the last cell an Excel sheet can have, in column 16384. Its running position is
  // 16384 * 1048576 = 17179869184, which does not fit in 32 bits, so the key under style 3 checks
  // that positions are computed in a wider type.
  xlsxtest::make_book("far.xlsx", row(1048576, num("XFD1048576", "1")));
  // None of these three reads stores empty positions, so the huge range does not stop them.
  EXPECT_EQ(read("far.xlsx", 5, 0), (std::map<std::string, std::string>{{"XFD1048576", "n:1"}}));
  EXPECT_EQ(read("far.xlsx", 1, 2), (std::map<std::string, std::string>{{"XFD1048576", "n:1"}}));
  EXPECT_EQ(read("far.xlsx", 3, 0), (std::map<std::string, std::string>{{"XFD1048576,17179869184,16384,1048576", "n:1"}}));
  EXPECT_EQ(cols(), 16384);
  EXPECT_EQ(rows(), 1048576);
  // 10 columns by 1000 rows are exactly 10,000 positions. A1 stands after J1000 in the document,
  // which does not change the number of entries.
  xlsxtest::make_book("edge.xlsx", row(1000, num("J1000", "1")) + row(1, num("A1", "2")));
  EXPECT_EQ(read("edge.xlsx", 0, 0).size(), 10000u);  // 10,000 positions are within the bound
}

TEST_F(XlsxSheetDeathTest, GridTooLargeStops) {
  xlsxtest::make_book("far.xlsx", row(1048576, num("XFD1048576", "1")));
  // Styles 0, 1 and 2 store empty positions in mode 0 and would have to create over 17 billion
  // entries here, so the read must stop with the message instead.
  for (int32_t style : {0, 1, 2}) {
    EXPECT_EXIT(readexceldata_path_sheet_index("far.xlsx", "t", 1, "c", "r", style, 0), testing::ExitedWithCode(1),
                exact(kReadExcelMsgGridTooLarge))
        << style;
  }
  // Key style 0 fills the grid in mode 2 as well, so it meets the bound there too. The literal
  // text pins the wording, which a comparison with the constant alone would not.
  EXPECT_EXIT(readexceldata_path_sheet_index("far.xlsx", "t", 1, "c", "r", 0, 2), testing::ExitedWithCode(1),
              exact("READEXCELDATA failed: sheet grid too large / 【Excel読込】シートの範囲が大きすぎます。"));
}

TEST_F(XlsxSheetDeathTest, FatalMessages) {
  EXPECT_EXIT(readexceldata_path_sheet_name("missing.xlsx", "t", "S", "c", "r", 1, 0), testing::ExitedWithCode(1),
              exact("READEXCELDATA failed: workbook could not be read / 【Excel読込】xlsx を読み取れませんでした。"));
  // The workbook lists sheet S but the archive has no worksheet part for it. This is fatal, unlike
  // a sheet the workbook does not list, which the next test reads as empty.
  xlsxtest::zip_parts("nosheet.xlsx", xlsxtest::book_parts({"S"}, {}));
  EXPECT_EXIT(readexceldata_path_sheet_name("nosheet.xlsx", "t", "S", "c", "r", 1, 0), testing::ExitedWithCode(1),
              exact("READEXCELDATA failed: sheet XML missing / 【Excel読込】シートXMLを読み取れませんでした。"));
  // A file that exists but is no zip archive ends with the same message as a missing file.
  orvtest::write_file("plain.txt", "no zip");
  EXPECT_EXIT(readexceldata_path_sheet_index("plain.txt", "t", 1, "c", "r", 1, 0), testing::ExitedWithCode(1),
              exact(kReadExcelMsgWorkbookUnreadable));
}

TEST_F(XlsxSheet, UnlistedSheetsEmptyPathsAndPositions) {
  xlsxtest::make_book("s.xlsx", row(1, num("A1", "1")));
  // The old entry and the 9 are there to show that a sheet that is not found still empties the
  // hash and sets both counts to 0.
  hash_set_string("t", "old", "x");
  var_set_number("cols", 9);
  readexceldata_path_sheet_name("s.xlsx", "t", "s", "cols", "rows", 1, 0);  // names compare by case
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(cols(), 0);
  EXPECT_EQ(rows(), 0);
  // The workbook has one sheet, so 0, -1 and 2 are all outside; each gives an empty result and not
  // an error.
  for (int32_t index : {0, -1, 2}) {
    EXPECT_TRUE(read("s.xlsx", 1, 0, index).empty()) << index;
    EXPECT_EQ(cols(), 0);
  }
  EXPECT_EQ(read("s.xlsx", 1, 0, 1), (std::map<std::string, std::string>{{"A1", "n:1"}}));
  // An empty path must not lead to any attempt to open a file, which the unchanged open counter
  // proves.
  uint64_t opens = plat_read_open_count();
  readexceldata_path_sheet_name("", "t", "S", "cols", "rows", 1, 0);
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(plat_read_open_count(), opens);
  // A null sheet name finds nothing, and null names for the count variables are accepted.
  readexceldata_path_sheet_name("s.xlsx", "t", nullptr, nullptr, nullptr, 1, 0);
  EXPECT_TRUE(contents().empty());
}

TEST_F(XlsxSheet, SheetCacheAndFileChanges) {
  xlsxtest::make_book("k.xlsx", row(1, num("A1", "1") + num("B1", "2")));
  uint64_t opens = plat_read_open_count();
  EXPECT_EQ(read("k.xlsx", 1, 0).size(), 2u);
  EXPECT_EQ(plat_read_open_count(), opens + 1);
  // Changes the result hash, not the cache: the next read must bring back 1 without opening the
  // file again.
  hash_set_string("t", "A1", "changed by the program");
  EXPECT_EQ(read("k.xlsx", 1, 0)["A1"], "n:1");
  EXPECT_EQ(read("k.xlsx", 5, 0).size(), 2u);
  EXPECT_EQ(read("k.xlsx", 1, 0).size(), 2u);
  EXPECT_EQ(read("k.xlsx", 5, 0).size(), 2u);
  EXPECT_EQ(plat_read_open_count(), opens + 1);  // two cache entries, the archive read once
  // Rewritten with the same size within the same second.
  struct stat before {};
  ASSERT_EQ(stat("k.xlsx", &before), 0);
  // The new values have as many digits as the old ones, so the archive keeps its size; the
  // assertion on st_size below makes sure of it.
  xlsxtest::make_book("k2.xlsx", row(1, num("A1", "3") + num("B1", "4")));
  ASSERT_EQ(rename("k2.xlsx", "k.xlsx"), 0);
  struct stat after {};
  ASSERT_EQ(stat("k.xlsx", &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  // Moves the time by one nanosecond within the same second. The modulo keeps tv_nsec in its valid
  // range, turning 999999999 into 0. A cache that compares only size and whole seconds would miss
  // this change and return the old values.
  times[1].tv_nsec = (before.st_mtim.tv_nsec + 1) % 1000000000;
  ASSERT_EQ(utimensat(AT_FDCWD, "k.xlsx", times, 0), 0);
  EXPECT_EQ(read("k.xlsx", 1, 0)["A1"], "n:3");
  EXPECT_EQ(read("k.xlsx", 5, 0)["B1"], "n:4");
  // One further open serves both key styles, so the changed file is again read only once.
  EXPECT_EQ(plat_read_open_count(), opens + 2);
}

TEST_F(XlsxSheet, InputSourceFormsAndSlots) {
  xlsxtest::make_book("a.xlsx", row(2, num("B2", "5")));
  // The arguments are char arrays because argv needs writable text. Input sources count from 1
  // after the program name, so source 1 is a.xlsx; "other" is never opened.
  char program[] = "prog", book[] = "a.xlsx", other[] = "other";
  char* argv[] = {program, book, other};
  input_prepare_sources(3, argv);
  // Starting at -1 shows that the call really writes both slots.
  double c = -1, r = -1;
  readexceldata_src_sheet_index_out(1, "t", 1, &c, &r, 1, 2);
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"B2", "n:5"}}));
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  // A null slot is allowed when a count is not wanted. Mode 0 fills the 2 by 2 range up to B2,
  // hence four entries.
  readexceldata_src_sheet_name_out(1, "t", "S", &c, nullptr, 1, 0);
  EXPECT_EQ(contents().size(), 4u);
  readexceldata_src_sheet_name(1, "t", "S", "cols", "rows", 5, 0);
  EXPECT_EQ(cols(), 2);
  // The workbook has no second sheet, so this form too empties the hash and sets the counts to 0.
  readexceldata_src_sheet_index(1, "t", 2, "cols", "rows", 5, 0);
  EXPECT_TRUE(contents().empty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(XlsxSheetDeathTest, InputSourceOutOfRange) {
  xlsxtest::make_book("a.xlsx", row(1, num("A1", "1")));
  char program[] = "prog", book[] = "a.xlsx", other[] = "b.xlsx";
  char* argv[] = {program, book, other};
  input_prepare_sources(3, argv);
  // Two arguments follow the program name, so 0 and 3 are the nearest numbers outside the range.
  // b.xlsx is never created; it only raises the number of sources to two.
  struct Case {
    int32_t n;
    const char* message;
  } cases[] = {{0, "File index #0 out of range"}, {3, "File index #3 out of range"}};
  for (const auto& c : cases) {
    EXPECT_EXIT(readexceldata_src_sheet_index(c.n, "t", 1, "c", "r", 1, 0), testing::ExitedWithCode(1),
                exact(c.message));
    EXPECT_EXIT(readexceldata_src_sheet_name_out(c.n, "t", "S", nullptr, nullptr, 1, 0), testing::ExitedWithCode(1),
                exact(c.message));
  }
}

// Values of a workbook openpyxl writes, against what openpyxl reads back from it; dates
// through datetime(1970,1,1) + timedelta(days = serial - 25569) as this reader forms them.
TEST_F(XlsxSheet, ValuesAgreeWithOpenpyxl) {
  // The rows give 5, 4 and 5 cells, since None writes nothing, and G7 adds one more: 15 in all. G7
  // also stretches the sheet to 7 columns and 7 rows, far past the other data. The date comes back
  // from openpyxl as a datetime, so one branch formats both kinds.
  const char* script =
      "import openpyxl, datetime, sys\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Data'\n"
      "rows = [[1, 2.5, -3e-7, 'text', True], [False, 'a&b<c>', None, 123456789012, 0.1],\n"
      "        [datetime.datetime(2024,1,1), datetime.datetime(2024,1,1,12,0,0), datetime.date(1999,12,31), '漢字', 1e300]]\n"
      "for r in rows: ws.append(r)\n"
      "ws['G7'] = 'far'\n"
      "wb.save(sys.argv[1])\n"
      "rb = openpyxl.load_workbook(sys.argv[1])\n"
      "for row in rb['Data'].iter_rows():\n"
      "  for c in row:\n"
      "    v = c.value\n"
      "    if v is None: continue\n"
      "    if isinstance(v, bool): out = 'n:%d' % v\n"
      "    elif isinstance(v, datetime.datetime):\n"
      "      out = 't:' + (v.strftime('%Y/%m/%d') if v.time() == datetime.time(0) else v.strftime('%Y/%m/%d %H:%M:%S'))\n"
      "    elif isinstance(v, (int, float)): out = 'n:%.17g' % v\n"
      "    else: out = 't:' + v\n"
      "    print(c.coordinate + '\\t' + out)\n";
  orvtest::write_file("make.py", script);
  std::string listing;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 make.py o.xlsx", &listing), 0);
  std::map<std::string, std::string> expected;
  size_t start = 0;
  while (start < listing.size()) {
    // Each printed line ends with a newline, so end + 1 moves to the next one until the listing is
    // used up.
    size_t end = listing.find('\n', start);
    std::string line = listing.substr(start, end - start);
    size_t tab = line.find('\t');
    expected[line.substr(0, tab)] = line.substr(tab + 1);
    start = end + 1;
  }
  ASSERT_EQ(expected.size(), 15u);
  // Mode 2 leaves out the empty positions between the data and G7, as the script does by skipping
  // None.
  readexceldata_path_sheet_name("o.xlsx", "t", "Data", "cols", "rows", 1, 2);
  EXPECT_EQ(contents(), expected);
  EXPECT_EQ(cols(), 7);
  EXPECT_EQ(rows(), 7);
}

// Dates from 1900-01-01 (every day of the 1900 system's first months) to 9999-12-31, with
// and without times, and time-only cells, written by openpyxl into a workbook of the 1900
// system and one of the 1904 system; the texts are those of the values openpyxl reads back
// (a time-only value on the day of serial 0 of its workbook, as openpyxl's epoch says).
TEST_F(XlsxSheet, DatesAgreeWithOpenpyxl) {
  // The first 70 values are consecutive days, which cover the end of February 1900. After that the
  // date moves on by 3659 to 3675 days; each third value is at midnight, the others get a time of
  // day. Stopping at year 9989 keeps the last step within Python's largest date. In m.xlsx the
  // dates before 1904 become negative serials. text() uses rb, which the loop sets before it
  // prints.
  const char* script =
      "import openpyxl, datetime, sys\n"
      "from openpyxl.utils.datetime import CALENDAR_MAC_1904\n"
      "values = [datetime.date(1900, 1, 1) + datetime.timedelta(days=d) for d in range(70)]\n"
      "day = datetime.datetime(1900, 1, 1)\n"
      "i = 0\n"
      "while day.year < 9989:\n"
      "  values.append(day + datetime.timedelta(seconds=(i * 7919) % 86400 if i % 3 else 0))\n"
      "  day += datetime.timedelta(days=3659 + i % 17)\n"
      "  i += 1\n"
      "values += [datetime.datetime(9999, 12, 31), datetime.datetime(9999, 12, 31, 23, 59, 59)]\n"
      "values += [datetime.time(0, 0, 0), datetime.time(0, 0, 1), datetime.time(12, 30, 15), datetime.time(23, 59, 59)]\n"
      "def text(v):\n"
      "  if isinstance(v, datetime.time): v = datetime.datetime.combine(rb.epoch.date(), v)\n"
      "  return v.strftime('%Y/%m/%d') if v.time() == datetime.time(0) else v.strftime('%Y/%m/%d %H:%M:%S')\n"
      "for name, epoch in (('w.xlsx', None), ('m.xlsx', CALENDAR_MAC_1904)):\n"
      "  wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Dates'\n"
      "  if epoch: wb.epoch = epoch\n"
      "  for k, v in enumerate(values): ws.cell(row=k // 10 + 1, column=k % 10 + 1, value=v)\n"
      "  wb.save(name)\n"
      "  rb = openpyxl.load_workbook(name)\n"
      "  for row in rb['Dates'].iter_rows():\n"
      "    for c in row:\n"
      "      if c.value is not None: print(name + ' ' + c.coordinate + '\\tt:' + text(c.value))\n";
  orvtest::write_file("make.py", script);
  std::string listing;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 make.py", &listing), 0)
      << "openpyxl failed: install the Debian package python3-openpyxl (scripts/install-deps)";
  // First key the workbook, second the cell, so that both files can share one listing.
  std::map<std::string, std::map<std::string, std::string>> expected;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    std::string line = listing.substr(start, end - start);
    // A line looks like "w.xlsx A1", a tab and the text. The first space ends the file name; a
    // later one may stand between date and time and belongs to the text.
    size_t space = line.find(' '), tab = line.find('\t');
    expected[line.substr(0, space)][line.substr(space + 1, tab - space - 1)] = line.substr(tab + 1);
    start = end + 1;
  }
  ASSERT_EQ(expected.size(), 2u);
  // Guards against a script that stopped early and left too few dates to mean anything.
  EXPECT_GT(expected["w.xlsx"].size(), 800u);
  EXPECT_EQ(expected["w.xlsx"]["A1"], "t:1900/01/01");
  for (const auto& [book, cells] : expected) {
    // The script fills ten cells per row in order, so key style 1 drops none as late and must give
    // the same map as style 5.
    for (int32_t style : {1, 5}) {
      readexceldata_path_sheet_name(book.c_str(), "t", "Dates", "cols", "rows", style, 2);
      EXPECT_EQ(contents(), cells) << book << " key style " << style;
    }
  }
}

}  // namespace
