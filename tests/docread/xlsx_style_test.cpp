// READEXCELSTYLE: attribute words and aliases, fills and their colours, font flags, sizes
// and names, alignment, protection, rows, columns and sheet protection, the range and ALL
// hash forms, the record cache, the forms by #n and position, and the fatal messages.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "docread/xlsx_test_util.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/xlsx_style.h"
#include "runtime/io/input_sources.h"
#include "runtime/platform/files.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// Writes a small workbook for each test and reads cell styling back through two kinds of call:
// text forms that return a string the caller must free, and hash forms that fill a named hash. A
// cell's s number picks an xf in this stylesheet, and the xf's fontId and fillId pick the font and
// fill, counted from 0. Expected values therefore depend on the position of these elements, so
// adding one in the middle shifts the cells behind it. The death tests reuse the same fixture and
// check exit code 1 with the message text.
const char kStyles[] =
    "<styleSheet><fonts count=\"3\">"
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><u val=\"double\"/><sz val=\"12.50\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
    "<font><i/><b val=\"0\"/><color indexed=\"10\"/><sz val=\"9\"/></font></fonts>"
    "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFFFF00\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/></patternFill></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor theme=\"4\"/></patternFill></fill></fills>"
    "<cellXfs count=\"6\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\"><alignment horizontal=\"left\"/></xf>"
    "<xf fontId=\"1\" fillId=\"2\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\"/></xf>"
    "<xf fontId=\"2\" fillId=\"3\"><protection locked=\"0\"/></xf>"
    "<xf fontId=\"0\" fillId=\"1\"><protection hidden=\"1\"/></xf>"
    "<xf fontId=\"0\" fillId=\"4\" applyProtection=\"1\" locked=\"0\" hidden=\"true\"/>"
    "<xf fillId=\"2\"><alignment horizontal=\"general\" vertical=\"top\"/></xf></cellXfs></styleSheet>";

// B2 shares style 1 with A1, so both are bold and yellow, while B1, A2, A3 and B3 take styles 2,
// 3, 4 and 5. Columns 2 to 4 have a width, only row 1 has a height, and cells such as C5 are left
// out so that the default style can be tested.
const char kSheet[] =
    "<worksheet><cols><col min=\"2\" max=\"4\" width=\"12.50\" customWidth=\"1\"/></cols><sheetData>"
    "<row r=\"1\" ht=\"20.25\" customHeight=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"/></row>"
    "<row r=\"2\"><c r=\"A2\" s=\"3\"/><c r=\"B2\" s=\"1\"/></row>"
    "<row r=\"3\"><c r=\"A3\" s=\"4\"/><c r=\"B3\" s=\"5\"/></row></sheetData><sheetProtection sheet=\"1\"/></worksheet>";

// Fixture with the workbook and the helpers that turn returned buffers and hashes into values
// which can be compared and need no freeing.
class XlsxStyle : public orvtest::RuntimeWorkDirTest {
 protected:
  void SetUp() override {
    RuntimeWorkDirTest::SetUp();
    // Styled is sheet 1 and Plain is sheet 2, with no cells and no protection element, so index 3
    // is free for the unlisted case.
    xlsxtest::zip_parts("s.xlsx", xlsxtest::book_parts({"Styled", "Plain"}, {kSheet, "<worksheet/>"}, "", kStyles));
  }
  static std::string text(char* t) {
    // The copy must come before the free, because the returned buffer belongs to the caller and
    // the string has to outlive it.
    std::string out(t);
    mem_free(t);
    return out;
  }
  static std::string get(const char* cell, const char* attribute, const char* path = "s.xlsx") {
    return text(readexcelstyle_path_sheet_name(path, "Styled", cell, attribute));
  }
  std::map<std::string, std::string> contents(const char* name = "h") {
    std::map<std::string, std::string> out;
    HashVar* hash = hash_find(name);
    // A hash that does not exist and one without entries both give an empty map, so an emptiness
    // check cannot tell them apart.
    if (hash == nullptr) return out;
    // Entries are followed in their linked order but land in a sorted map, so the tests do not
    // depend on insertion order.
    for (HashEntry* e = hash->entries; e != nullptr; e = e->next) out[e->key] = hash_value_to_text(&e->value);
    return out;
  }
};
using XlsxStyleDeathTest = XlsxStyle;

TEST_F(XlsxStyle, AttributeWords) {
  // In the text form the ALL words and the empty word act as fill, so A1 gives its yellow instead
  // of a whole record.
  for (const char* word : {"fill", "Fill", "FILL", "背景色", "塗り", "colour", "ALL", "すべて", ""})
    EXPECT_EQ(get("A1", word), "#FFFF00") << word;
  struct Case {
    const char* word;
    const char* canonical;
  } cases[] = {{"fontcolor", "fontColor"}, {"文字色", "fontColor"}, {"Bold", "bold"},         {"太字", "bold"},
               {"斜体", "italic"},       {"下線", "underline"},   {"横揃え", "align"},       {"縦揃え", "valign"},
               {"文字サイズ", "fontSize"}, {"フォント名", "fontName"}, {"フォントファミリー", "fontFamily"},
               {"フォントスタイル", "fontStyle"}, {"行の高さ", "rowHeight"}, {"列幅", "columnWidth"},
               {"保護", "protection"},   {"シート保護", "sheetProtection"}, {"SheetProtection", "sheetProtection"},
               {"太字 ", "fill"},         {"BOLDX", "fill"}};
  for (const auto& c : cases) EXPECT_STREQ(excel_style_attribute_name(c.word), c.canonical) << c.word;
  EXPECT_TRUE(excel_is_all_attribute("all"));
  EXPECT_TRUE(excel_is_all_attribute("すべて"));
  // The ALL test is strict about blanks too, which matters because it decides between a record and
  // a single attribute.
  EXPECT_FALSE(excel_is_all_attribute("ALL "));
}

// Flags read as -1 when set and as empty text when not. B1 is bold although its b element has val
// 0, so the presence of the element is what counts here. A3 carries locked and hidden on the xf
// itself, while B1 and A2 carry them on a protection child, and both places are read.
TEST_F(XlsxStyle, CellAttributes) {
  struct Case {
    const char* cell;
    const char* attribute;
    const char* value;
  } cases[] = {
      {"A1", "fill", "#FFFF00"},          {"B1", "fill", "#FF0000"},       {"A2", "fill", ""},
      {"A3", "fill", ""},                 {"a1", "fill", "#FFFF00"},       {"A1", "fontColor", "#FF0000"},
      {"B1", "fontColor", "#FF0000"},     {"A2", "fontColor", ""},         {"A1", "bold", "-1"},
      {"A1", "italic", ""},               {"A1", "underline", "-1"},       {"A1", "fontStyle", "BOLD,UNDERLINE"},
      {"B1", "bold", "-1"},               {"B1", "fontStyle", "BOLD,ITALIC"}, {"A2", "fontStyle", "REGULAR"},
      {"A1", "fontSize", "12.5"},         {"A2", "fontSize", "11"},        {"A1", "fontName", "Arial"},
      {"B1", "fontName", ""},             {"A1", "fontFamily", "2"},       {"A1", "align", "CENTER"},
      {"A1", "valign", "MIDDLE"},         {"B3", "align", "GENERAL"},      {"B3", "valign", "TOP"},
      {"B1", "align", ""},                {"B1", "valign", ""},            {"A1", "protection", "LOCKED"},
      {"B1", "protection", "UNLOCKED"},   {"A2", "protection", "LOCKED,HIDDEN"}, {"A3", "protection", "UNLOCKED,HIDDEN"},
      {"A1", "rowHeight", "20.25"},       {"A2", "rowHeight", ""},         {"A9", "rowHeight", ""},
      {"B1", "columnWidth", "12.5"},      {"D7", "columnWidth", "12.5"},   {"A1", "columnWidth", ""},
      {"E1", "columnWidth", ""},          {"A1", "sheetProtection", "ON"}, {"C5", "align", "LEFT"},
      {"C5", "fill", ""},                 {"C5", "fontName", "Calibri"},   {"A1:B2", "fill", ""},
      {"1A", "fill", ""},                 {"A0", "fill", ""},
  };
  // C5 is not in the sheet and so takes xf 0, which gives LEFT and Calibri. D7 is not there
  // either, yet it gets 12.5 because D is column 4, the last one in the 2 to 4 span, while E1 lies
  // just outside. A range or a malformed reference gives empty text.
  for (const auto& c : cases) EXPECT_EQ(get(c.cell, c.attribute), c.value) << c.cell << " " << c.attribute;
  EXPECT_EQ(text(readexcelstyle_path_sheet_name("s.xlsx", "Plain", "A1", "sheetProtection")), "OFF");
  EXPECT_EQ(text(readexcelstyle_path_sheet_index("s.xlsx", 1, "A1", "bold")), "-1");
  EXPECT_EQ(text(readexcelstyle_path_sheet_index("s.xlsx", 3, "A1", "bold")), "");  // unlisted sheet
  // Sheet names are matched with their case, so styled finds nothing and the result is empty
  // rather than fatal.
  EXPECT_EQ(text(readexcelstyle_path_sheet_name("s.xlsx", "styled", "A1", "bold")), "");
}

TEST_F(XlsxStyle, Colours) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"FFFFFF00", "#FFFF00"}, {"ffff00", "#FFFF00"}, {"##00ff00", "#00FF00"}, {"FF00", ""},
               {"GGGGGG", ""},           {"", ""},              {"AAFFFFFF00", ""},          {"00c0c0c0", "#C0C0C0"}};
  // Six digits are taken as they are and eight lose their first two, so FFFFFF00 becomes #FFFF00.
  // Leading # signs are skipped and letters are raised to upper case. Four or ten digits, or
  // digits that are not hexadecimal, give empty text.
  for (const auto& c : cases) EXPECT_STREQ(excel_color_text(c.in).c_str(), c.out) << c.in;
  EXPECT_STREQ(excel_indexed_color("64").c_str(), "");
  EXPECT_STREQ(excel_indexed_color("-1").c_str(), "");
  // Text that is not a number reads as index 0, which is black, whereas 64 and -1 are outside the
  // table and give nothing.
  EXPECT_STREQ(excel_indexed_color("x").c_str(), "#000000");
  // The whole palette against openpyxl's table of indexed colours.
  std::string listing;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"from openpyxl.styles.colors import COLOR_INDEX\n"
                                 "print(' '.join(COLOR_INDEX[:64]))\"",
                                 &listing),
            0);
  for (int i = 0; i < 64; ++i) {
    // Each listed colour is eight digits and a blank, nine characters in all, and the first two
    // digits are skipped. For entry 1 the six digits start at 1 * 9 + 2 = 11.
    std::string expected = "#" + listing.substr(static_cast<size_t>(i) * 9 + 2, 6);
    EXPECT_STREQ(excel_indexed_color(std::to_string(i).c_str()).c_str(), expected.c_str()) << i;
  }
  // With no protection given at all a cell counts as locked, which is why A1 reads LOCKED although
  // its xf has no protection element.
  EXPECT_STREQ(excel_protection_text(false, false, false, false).c_str(), "LOCKED");
  EXPECT_STREQ(excel_font_style_text(false, true, true).c_str(), "ITALIC,UNDERLINE");
  for (const char* no : {"", "0", "false", "False", "FALSE"}) EXPECT_FALSE(excel_attr_truthy(no)) << no;
  // Only the listed spellings of false count as false, so the oddly cased fAlse is true.
  for (const char* yes : {"1", "true", "on", "fAlse"}) EXPECT_TRUE(excel_attr_truthy(yes)) << yes;
}

TEST_F(XlsxStyle, HashForms) {
  readexcelstyle_hash_path_sheet_name("h", "s.xlsx", "Styled", "B2:A1", "bold");
  // The corners are given in reverse and still cover A1 to B2. A2 has no bold font, so its value
  // is empty and the cell gets no entry.
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"A1", "-1"}, {"B1", "-1"}, {"B2", "-1"}}));
  readexcelstyle_hash_path_sheet_name("h", "s.xlsx", "Styled", "A1:B3", "fill");
  // The second call replaces the earlier contents of h. A2 has a pattern without a colour and A3 a
  // theme colour, and both are left out.
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{
                            {"A1", "#FFFF00"}, {"B1", "#FF0000"}, {"B2", "#FFFF00"}, {"B3", "#FFFF00"}}));
  // A record keeps its empty values, unlike a range, so italic and columnWidth are present with
  // empty text. The lower-case a1 is stored as A1.
  readexcelstyle_hash_path_sheet_index("h", "s.xlsx", 1, "a1", "ALL");
  std::map<std::string, std::string> all = {
      {"cell", "A1"},        {"sheetName", "Styled"}, {"sheetIndex", "1"},      {"mode", "ALL"},
      {"fill", "#FFFF00"},   {"fontColor", "#FF0000"}, {"bold", "-1"},          {"italic", ""},
      {"underline", "-1"},   {"fontSize", "12.5"},     {"fontName", "Arial"},   {"fontFamily", "2"},
      {"fontStyle", "BOLD,UNDERLINE"}, {"align", "CENTER"}, {"valign", "MIDDLE"}, {"protection", "LOCKED"},
      {"rowHeight", "20.25"}, {"columnWidth", ""},     {"sheetProtection", "ON"}};
  EXPECT_EQ(contents(), all);
  // Four entries describe the request and fifteen hold attributes, so the count is 19 whatever the
  // cell's style is.
  EXPECT_EQ(hash_count("h"), 19);
  // A range of a workbook that cannot be read gives an empty hash.
  readexcelstyle_hash_path_sheet_name("h", "missing.xlsx", "Styled", "A1:B2", "fill");
  EXPECT_TRUE(contents().empty());
  // An unlisted sheet gives an empty record.
  readexcelstyle_hash_path_sheet_name("h", "s.xlsx", "Nope", "A1", "ALL");
  EXPECT_TRUE(contents().empty());
}

TEST_F(XlsxStyle, MissingPartsInTheRecord) {
  // This book has no styles part, and T is listed without a sheet part, so each kind of absence
  // can be tested alone.
  xlsxtest::zip_parts("n.xlsx", xlsxtest::book_parts({"S", "T"}, {kSheet}));
  readexcelstyle_hash_path_sheet_name("h", "n.xlsx", "S", "A1", "ALL");
  auto record = contents();
  EXPECT_EQ(record.size(), 19u);
  EXPECT_EQ(record["fill"], "");
  EXPECT_EQ(record["fontStyle"], "REGULAR");
  // The row height comes from the sheet part, so it survives the absence of styles.
  EXPECT_EQ(record["rowHeight"], "20.25");
  readexcelstyle_hash_path_sheet_name("h", "n.xlsx", "T", "A1", "ALL");  // its part is missing
  record = contents();
  EXPECT_EQ(record.size(), 19u);
  // Without its part the protection state of T is unknown and stays empty, unlike Plain, whose
  // part exists and gives OFF.
  EXPECT_EQ(record["sheetProtection"], "");
  EXPECT_EQ(record["fontStyle"], "REGULAR");
  EXPECT_EQ(record["sheetIndex"], "2");
}

TEST_F(XlsxStyle, RecordCacheAndInputSources) {
  // The count is taken before the first lookup so that the single open of the archive is included
  // in the difference.
  uint64_t opens = plat_read_open_count();
  const ExcelStyleCacheEntry* a = excel_style_record_path("s.xlsx", "name", "Styled", "A1");
  const ExcelStyleCacheEntry* again = excel_style_record_path("s.xlsx", "name", "Styled", "A1");
  const ExcelStyleCacheEntry* lower = excel_style_record_path("s.xlsx", "name", "Styled", "a1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, again);
  // The cell text is part of the cache key as written, so a1 gets its own record although it names
  // the same cell and holds the same values.
  EXPECT_NE(a, lower);
  EXPECT_STREQ(excel_style_record_get(lower, "fill"), "#FFFF00");
  EXPECT_EQ(excel_style_record_get(lower, "nothing"), nullptr);
  EXPECT_EQ(excel_style_record_path("s.xlsx", "name", "Styled", "A1:B2"), nullptr);
  // Three record lookups and the refused range share one open of the archive.
  EXPECT_EQ(plat_read_open_count(), opens + 1);
  // A new file of the same name is read again.
  xlsxtest::zip_parts("t.xlsx", xlsxtest::book_parts({"Styled"}, {"<worksheet/>"}, "", kStyles));
  ASSERT_EQ(rename("t.xlsx", "s.xlsx"), 0);
  const ExcelStyleCacheEntry* fresh = excel_style_record_path("s.xlsx", "name", "Styled", "A1");
  // Both the records and the archive must notice the replaced file. The new sheet has no
  // protection, so OFF shows that the old ON record was not served.
  EXPECT_STREQ(excel_style_record_get(fresh, "sheetProtection"), "OFF");
  char program[] = "prog", book[] = "s.xlsx";
  char* argv[] = {program, book};
  // Source number 1 is the first argument after the program name, here the replaced s.xlsx. Its
  // sheet is empty, so A1 falls to xf 0 with no fill and LEFT.
  input_prepare_sources(2, argv);
  EXPECT_EQ(text(readexcelstyle_src_sheet_name(1, "Styled", "A1", "fill")), "");
  EXPECT_EQ(text(readexcelstyle_src_sheet_index(1, 1, "A1", "align")), "LEFT");
  readexcelstyle_hash_src_sheet_index("h", 1, 1, "A1", "ALL");
  EXPECT_EQ(contents()["sheetProtection"], "OFF");
  readexcelstyle_hash_src_sheet_name("h", 1, "Styled", "A1:A2", "align");
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{{"A1", "LEFT"}, {"A2", "LEFT"}}));
}

// An unreadable workbook is fatal for the text form, even with a range, and for a single-cell
// record. The hash form with a range is the exception and gives an empty hash.
TEST_F(XlsxStyleDeathTest, FatalMessages) {
  const char* workbook = "READEXCELSTYLE failed: workbook could not be read / 【Excel属性読込】xlsx を読み取れませんでした。";
  const char* range = "READEXCELSTYLE range/hash direct read failed / 【Excel属性読込】範囲またはハッシュ取得に失敗しました。";
  EXPECT_EXIT(readexcelstyle_path_sheet_name("missing.xlsx", "S", "A1", "fill"), testing::ExitedWithCode(1),
              exact(workbook));
  EXPECT_EXIT(readexcelstyle_path_sheet_name("missing.xlsx", "S", "A1:B2", "fill"), testing::ExitedWithCode(1),
              exact(workbook));
  EXPECT_EXIT(readexcelstyle_hash_path_sheet_name("h", "missing.xlsx", "S", "A1", "ALL"), testing::ExitedWithCode(1),
              exact(workbook));
  // The hash form takes a range with one attribute or a single cell with ALL. The two other
  // pairings end the program with the range message, although the workbook itself is readable.
  EXPECT_EXIT(readexcelstyle_hash_path_sheet_name("h", "s.xlsx", "Styled", "A1", "bold"), testing::ExitedWithCode(1),
              exact(range));
  EXPECT_EXIT(readexcelstyle_hash_path_sheet_name("h", "s.xlsx", "Styled", "A1:B2", "ALL"),
              testing::ExitedWithCode(1), exact(range));
  EXPECT_EXIT(readexcelstyle_src_sheet_name(0, "S", "A1", "fill"), testing::ExitedWithCode(1),
              exact("File index #0 out of range"));
}

}  // namespace
