// The Excel readers over the workbook soffice makes from tests/fixtures/docread/office/
// workbook.fods (checked in, so the sanitizer pass reads it without soffice): cell values
// against what openpyxl reads from the same file, cell formatting against the styles part
// read with xmllint, and a live check that converts the source again and compares, also
// against soffice's own CSV of the plain values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/xlsx_sheet.h"
#include "runtime/docread/xlsx_style.h"
#include "support/runtime_fixture.h"

namespace {

std::string book() { return orvtest::fixture("docread/office/workbook.xlsx"); }

class XlsxFixtures : public orvtest::RuntimeWorkDirTest {
 protected:
  // Reads one sheet into hash "t" and copies it to a sorted map, so comparisons ignore the order
  // in which entries were created. Calls share "t", "cols" and "rows", so the two counts always
  // belong to the latest read.
  std::map<std::string, std::string> read(const std::string& path, int32_t style, int32_t mode,
                                          const char* sheet = "Data") {
    readexceldata_path_sheet_name(path.c_str(), "t", sheet, "cols", "rows", style, mode);
    std::map<std::string, std::string> out;
    HashVar* hash = hash_find("t");
    // A hash that was never created gives an empty map here instead of a null access.
    for (HashEntry* e = hash != nullptr ? hash->entries : nullptr; e != nullptr; e = e->next) {
      if (hash_value_kind(&e->value) == 1) {
        char text[64];
        // Seventeen significant digits tell any two doubles apart, and the Python side prints with
        // the same %.17g, so equal texts mean equal numbers.
        snprintf(text, sizeof text, "n:%.17g", hash_value_to_number(&e->value));
        out[e->key] = text;
      } else {
        out[e->key] = std::string("t:") + hash_value_to_text(&e->value);
      }
    }
    return out;
  }
  // The reader hands back an allocated text that the caller must release; it is copied into a
  // std::string first, so callers have nothing to free.
  static std::string style(const std::string& path, const char* cell, const char* attribute) {
    char* text = readexcelstyle_path_sheet_name(path.c_str(), "Data", cell, attribute);
    std::string out(text);
    mem_free(text);
    return out;
  }
  // string(expr) of an XPath over one part of the fixture.
  static std::string xpath(const char* part, const std::string& expr) {
    std::string out;
    // The expression sits inside double quotes of a shell command, so it must quote its own
    // literals with single quotes and contain no dollar sign or backtick. string() turns an absent
    // node or attribute into an empty text, which the tests use as "not set". The pipeline's
    // status is that of xmllint, its last command.
    int status = orvtest::run_command("unzip -p '" + book() + "' '" + part + "' | xmllint --xpath \"string(" + expr +
                                          ")\" - 2>/dev/null",
                                      &out);
    EXPECT_EQ(status, 0) << expr;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};
using XlsxFixturesSlow = XlsxFixtures;

// What openpyxl reads: numbers and booleans as numbers, texts as texts, date and time cells
// as their date and time rounded to the second (a time of day on the day of the workbook's
// serial 0).
std::map<std::string, std::string> openpyxl_values(const std::string& path, const char* sheet) {
  // data_only makes openpyxl return the stored results instead of the formulas. bool is tested
  // before int because Python counts True as an int. Adding half a second and then cutting the
  // microseconds rounds to the nearest second, and a result at midnight prints as a date without a
  // time.
  const char* script =
      "import openpyxl, datetime, sys\n"
      "wb = openpyxl.load_workbook(sys.argv[1], data_only=True)\n"
      "for row in wb[sys.argv[2]].iter_rows():\n"
      "  for c in row:\n"
      "    v = c.value\n"
      "    if v is None: continue\n"
      "    if isinstance(v, bool): out = 'n:%d' % v\n"
      "    elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):\n"
      "      if isinstance(v, datetime.time): v = datetime.datetime.combine(wb.epoch.date(), v)\n"
      "      elif not isinstance(v, datetime.datetime): v = datetime.datetime.combine(v, datetime.time())\n"
      "      d = (v + datetime.timedelta(microseconds=500000)).replace(microsecond=0)\n"
      "      out = 't:' + (d.strftime('%Y/%m/%d') if d.time() == datetime.time(0) else d.strftime('%Y/%m/%d %H:%M:%S'))\n"
      "    elif isinstance(v, (int, float)): out = 'n:%.17g' % v\n"
      "    else: out = 't:' + v\n"
      "    print(c.coordinate + '\\t' + out)\n";
  orvtest::write_file("peer.py", script);
  std::string listing;
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 peer.py '" + path + "' '" + sheet + "'", &listing), 0);
  std::map<std::string, std::string> out;
  size_t start = 0;
  // print ends each line with a newline, so end + 1 is the start of the next line and the loop
  // stops exactly at the end of the listing.
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    std::string line = listing.substr(start, end - start);
    size_t tab = line.find('\t');
    // Only the first tab separates; a tab inside the value stays part of it.
    out[line.substr(0, tab)] = line.substr(tab + 1);
    start = end + 1;
  }
  return out;
}

TEST_F(XlsxFixtures, ValuesAgreeWithOpenpyxl) {
  auto expected = openpyxl_values(book(), "Data");
  // Keeps the comparison below from passing on two empty or nearly empty maps.
  ASSERT_GE(expected.size(), 25u);
  // Key style 1 in mode 2 names cells like A1 and leaves out empty positions, which matches the
  // script skipping None.
  EXPECT_EQ(read(book(), 1, 2), expected);
  EXPECT_EQ(var_get_number("cols"), 6);
  EXPECT_EQ(var_get_number("rows"), 5);
  // The pieces this fixture exists for, spelled out.
  auto v = read(book(), 5, 0);
  // Key style 5 stores booleans as texts, hence TRUE for E2. C2 is a time only, shown on the day
  // of serial 0. F5 has the size of a date serial but must stay a number.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"B1", "t:rich bold run"}, {"C1", "t:a & b <c>"}, {"D1", "t:日本語"}, {"A2", "t:2024/01/01"},
               {"B2", "t:1999/12/31"},    {"C2", "t:1899/12/30 13:30:00"},    {"D2", "n:3.5"},   {"E2", "t:TRUE"},
               {"F2", "t:FALSE"},         {"D3", "t:#DIV/0!"},   {"E3", "t:xplain"}, {"A4", "t:merged"},
               {"F5", "n:45292.5"}};
  // v[...] inserts an empty text for a missing key, so a lost cell shows up as a mismatch. B4 is
  // not looked up this way, which keeps the count check below meaningful.
  for (const auto& c : cases) EXPECT_EQ(v[c.key], c.value) << c.key;
  EXPECT_EQ(v.count("B4"), 0u);
  // Mode 1 gives a formula cell its formula with a leading "=" in place of the stored result.
  auto formulas = read(book(), 1, 1);
  EXPECT_EQ(formulas["B3"], "t:=A3*2");
  EXPECT_EQ(formulas["E3"], "t:=\"x\"&A1");
  // This reader takes the sheet name as it is escaped in the workbook XML, openpyxl takes the
  // decoded one. Expecting A1 alone also proves that the entries of the earlier reads are gone
  // from "t".
  auto second = read(book(), 1, 0, "R&amp;D");
  EXPECT_EQ(second, (std::map<std::string, std::string>{{"A1", "t:second"}}));
  EXPECT_EQ(openpyxl_values(book(), "R&D"), second);
}

// Walks the XML independently of the reader: the cell's s attribute picks an xf in cellXfs, whose
// fillId and fontId pick the fill and the font. local-name() is used so that no namespace has to
// be registered with xmllint.
TEST_F(XlsxFixtures, FormattingAgreesWithTheStylesPart) {
  const std::string sheet = "//*[local-name()='c'][@r='";
  const std::string xf = "//*[local-name()='cellXfs']/*[local-name()='xf']";
  for (const char* cell : {"A1", "A2", "C2", "C4", "D4", "E4", "F4", "C5", "D5", "F5"}) {
    std::string s = xpath("xl/worksheets/sheet1.xml", sheet + cell + "']/@s");
    // Style indexes count from 0 and XPath positions from 1, so s="3" means xf[4]. A cell without
    // s gives an empty text, which atoi turns into 0, the first xf.
    std::string at = xf + "[" + std::to_string(std::atoi(s.c_str()) + 1) + "]";
    std::string fill_id = xpath("xl/styles.xml", at + "/@fillId");
    std::string fill_at = "//*[local-name()='fills']/*[local-name()='fill'][" + std::to_string(std::atoi(fill_id.c_str()) + 1) + "]";
    std::string rgb = xpath("xl/styles.xml", fill_at + "/*[local-name()='patternFill'][@patternType='solid']/*[local-name()='fgColor']/@rgb");
    // The colour is stored with two leading alpha digits, which substr(2) drops: FFFFFF00 becomes
    // #FFFF00. Only solid patterns count, so other fills must read as empty.
    EXPECT_EQ(style(book(), cell, "fill"), rgb.empty() ? "" : "#" + rgb.substr(2)) << cell;
    std::string font_at = "//*[local-name()='fonts']/*[local-name()='font'][" +
                          std::to_string(std::atoi(xpath("xl/styles.xml", at + "/@fontId").c_str()) + 1) + "]";
    for (const char* flag : {"b", "i", "u"}) {
      // A flag element such as b has no text of its own, so its presence is tested through
      // count().
      bool present = xpath("xl/styles.xml", "count(" + font_at + "/*[local-name()='" + flag + "'])") != "0";
      const char* word = flag[0] == 'b' ? "bold" : flag[0] == 'i' ? "italic" : "underline";
      EXPECT_EQ(style(book(), cell, word), present ? "-1" : "") << cell << " " << word;
    }
    EXPECT_EQ(style(book(), cell, "fontSize"), xpath("xl/styles.xml", font_at + "/*[local-name()='sz']/@val")) << cell;
    EXPECT_EQ(style(book(), cell, "fontName"), xpath("xl/styles.xml", font_at + "/*[local-name()='name']/@val")) << cell;
    std::string color = xpath("xl/styles.xml", font_at + "/*[local-name()='color']/@rgb");
    EXPECT_EQ(style(book(), cell, "fontColor"), color.empty() ? "" : "#" + color.substr(2)) << cell;
    // The reader answers in capitals, and XPath 1.0 has no function for changing case, so
    // translate() maps the letters one by one.
    std::string horizontal = xpath("xl/styles.xml", "translate(" + at + "/*[local-name()='alignment']/@horizontal, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')");
    std::string vertical = xpath("xl/styles.xml", "translate(" + at + "/*[local-name()='alignment']/@vertical, 'abcdefghijklmnopqrstuvwxyz', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')");
    EXPECT_EQ(style(book(), cell, "align"), horizontal) << cell;
    // A vertical "center" is reported as MIDDLE, while the horizontal one stays CENTER.
    EXPECT_EQ(style(book(), cell, "valign"), vertical == "CENTER" ? "MIDDLE" : vertical) << cell;
    std::string locked = xpath("xl/styles.xml", at + "/*[local-name()='protection']/@locked");
    std::string hidden = xpath("xl/styles.xml", at + "/*[local-name()='protection']/@hidden");
    // A cell counts as locked unless the attribute says otherwise, so a missing protection element
    // means LOCKED. XML booleans may be written as words or digits, hence both forms.
    std::string protection = locked == "false" || locked == "0" ? "UNLOCKED" : "LOCKED";
    if (hidden == "true" || hidden == "1") protection += ",HIDDEN";
    EXPECT_EQ(style(book(), cell, "protection"), protection) << cell;
  }
  for (int row = 1; row <= 5; ++row) {
    // A row without ht yields an empty text, and the reader must then answer with an empty text
    // too.
    std::string ht = xpath("xl/worksheets/sheet1.xml", "//*[local-name()='row'][@r='" + std::to_string(row) + "']/@ht");
    EXPECT_EQ(style(book(), ("A" + std::to_string(row)).c_str(), "rowHeight"), ht) << row;
  }
  const char* columns[] = {"A1", "B1", "C1", "D1", "E1", "F1"};
  for (int column = 1; column <= 6; ++column) {
    std::string c = std::to_string(column);
    // One col element can cover a span of columns: min=2 with max=4 also gives the width of column
    // 3.
    std::string width = xpath("xl/worksheets/sheet1.xml",
                              "//*[local-name()='col'][@min<=" + c + " and @max>=" + c + "]/@width");
    EXPECT_EQ(style(book(), columns[column - 1], "columnWidth"), width) << column;
  }
  EXPECT_EQ(style(book(), "A1", "sheetProtection"), "ON");
  // Sheet indexes count from 1. The style helper is fixed to sheet Data, so this call frees its
  // text itself.
  char* other = readexcelstyle_path_sheet_index(book().c_str(), 2, "A1", "sheetProtection");
  EXPECT_STREQ(other, "OFF");
  mem_free(other);
  // The cells the source gave a format, spelled out.
  struct Case {
    const char* cell;
    const char* attribute;
    const char* value;
  } cases[] = {{"C4", "fill", "#FFFF00"}, {"D4", "fontStyle", "BOLD,UNDERLINE"}, {"D4", "fontColor", "#FF0000"},
               {"D4", "fontSize", "14"},  {"E4", "fontStyle", "ITALIC"},        {"F4", "align", "CENTER"},
               {"F4", "valign", "MIDDLE"}, {"C5", "protection", "UNLOCKED"},     {"D5", "protection", "LOCKED,HIDDEN"},
               {"A2", "rowHeight", "36"}};
  // These literals catch the case in which the XPath and the reader both come up empty and so
  // agree.
  for (const auto& c : cases) EXPECT_EQ(style(book(), c.cell, c.attribute), c.value) << c.cell << " " << c.attribute;
}

// Converts the flat source again with soffice (private profile), reads both workbooks alike,
// and checks the plain values against soffice's CSV of the fresh workbook.
TEST_F(XlsxFixturesSlow, FreshConversionAndCsvAgree) {
  ORVTEST_NEED_PEER(orvtest::have_program("soffice"), "libreoffice-calc");
  std::string source = orvtest::fixture("docread/office/workbook.fods");
  // The shell expands $PWD, which puts the profile into the test's work directory.
  std::string convert = "soffice -env:UserInstallation=file://$PWD/profile --headless --convert-to ";
  ASSERT_EQ(orvtest::run_command(convert + "xlsx --outdir fresh '" + source + "' >/dev/null 2>&1"), 0);
  // Takes the workbook written by the previous command as its input, so the order of the two
  // conversions matters.
  ASSERT_EQ(orvtest::run_command(convert + "'csv:Text - txt - csv (StarCalc):44,34,76' --outdir fresh fresh/workbook.xlsx >/dev/null 2>&1"), 0);
  // Runs all 18 pairs of key style and mode, so both workbooks must agree in keys, formulas and
  // empty positions as well as in values.
  for (int32_t key_style = 0; key_style <= 5; ++key_style)
    for (int32_t mode : {0, 1, 2}) EXPECT_EQ(read("fresh/workbook.xlsx", key_style, mode), read(book(), key_style, mode));
  auto values = read("fresh/workbook.xlsx", 1, 2);
  std::string csv = orvtest::read_file("fresh/workbook.csv");
  std::string first_line = csv.substr(0, csv.find('\n'));
  EXPECT_EQ(first_line, "plain,rich bold run,a & b <c>,日本語,42,-0.125");
  // substr(2) removes the "t:" prefix. E1 and F1 are numbers, so they appear here as literals and
  // are checked in their "n:" form below.
  std::string expected = values["A1"].substr(2) + "," + values["B1"].substr(2) + "," + values["C1"].substr(2) + "," +
                         values["D1"].substr(2) + ",42,-0.125";
  EXPECT_EQ(first_line, expected);
  EXPECT_EQ(values["E1"], "n:42");
  EXPECT_EQ(values["F1"], "n:-0.125");
}

}  // namespace
