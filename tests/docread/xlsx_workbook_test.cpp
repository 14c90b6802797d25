// The workbook loader: the end record search, the bounded central directory, the entry size
// limit, inflate limited to the declared size, methods, names, sheet resolution, the archive
// cache with its stamp, the tag scanner, references, column letters and number texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "docread/xlsx_test_util.h"
#include "runtime/core/memory.h"
#include "runtime/docread/xlsx_workbook.h"
#include "runtime/platform/files.h"
#include "runtime/zip/zip_entry.h"
#include "support/runtime_fixture.h"

namespace {

using xlsxtest::Part;

class XlsxWorkbook : public orvtest::RuntimeWorkDirTest {
 protected:
  // The entry as text, or "<none>".
  static std::string entry(const char* path, const char* name) {
    size_t count = 0;
    unsigned char* bytes = zip_read_entry_excel(path, name, &count);
    if (bytes == nullptr) return "<none>";
    std::string out(reinterpret_cast<char*>(bytes), count);
    // The buffer has one zero byte behind the reported count, so it can also be read as a C
    // string. The count itself leaves that byte out.
    EXPECT_EQ(bytes[count], 0);
    mem_free(bytes);
    return out;
  }
  static std::string owned(char* text) {
    // Null is kept apart from empty text, and the returned buffer is freed once it has been
    // copied.
    if (text == nullptr) return "<none>";
    std::string out(text);
    mem_free(text);
    return out;
  }
};

TEST_F(XlsxWorkbook, EntriesStoredAndDeflated) {
  // A run of one letter deflates to a small fraction of its size, so the output is far larger than
  // the packed data.
  std::string big(100000, 'x');
  for (bool stored : {false, true}) {
    xlsxtest::zip_parts("a.zip", {{"a.txt", "alpha"}, {"b/big.txt", big}, {"empty", ""}}, stored);
    EXPECT_EQ(entry("a.zip", "a.txt"), "alpha");
    EXPECT_EQ(entry("a.zip", "b/big.txt"), big);
    // An entry of zero bytes is found and gives empty text, not the null result of a missing name.
    EXPECT_EQ(entry("a.zip", "empty"), "");
    EXPECT_EQ(entry("a.zip", "missing"), "<none>");
    EXPECT_EQ(entry("a.zip", "A.txt"), "<none>");  // names are case-sensitive
    EXPECT_EQ(entry("a.zip", ""), "<none>");
    EXPECT_EQ(entry("", "a.txt"), "<none>");
    EXPECT_EQ(entry("nothere.zip", "a.txt"), "<none>");
  }
}

TEST_F(XlsxWorkbook, EndRecordSearchWindow) {
  // A 65535-byte comment is the longest a reader must look past.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import zipfile\n"
                                 "z=zipfile.ZipFile('c.zip','w')\nz.writestr('a.txt','hi')\n"
                                 "z.comment=b'c'*65535\nz.close()\""),
            0);
  // The end record is 22 bytes long, so with this comment it starts 65557 bytes before the end of
  // the file, the farthest point that is searched.
  EXPECT_EQ(entry("c.zip", "a.txt"), "hi");
  // One byte more and the end record lies outside the window.
  std::string bytes = orvtest::read_file("c.zip");
  // The extra byte moves the record to 65558 bytes before the end, one too far, and the archive
  // counts as unreadable.
  orvtest::write_file("d.zip", bytes + "z");
  EXPECT_EQ(entry("d.zip", "a.txt"), "<none>");
}

TEST_F(XlsxWorkbook, StrayEndRecordPointingOutsideIsRefused) {
  xlsxtest::zip_parts("a.zip", {{"a.txt", "alpha"}});
  std::string bytes = orvtest::read_file("a.zip");
  // This is a bare end record with no comment. Placed last in the file it is found before the real
  // one, and the lookup fails instead of going back to the earlier record.
  std::string stray(22, '\0');
  memcpy(&stray[0], "PK\x05\x06", 4);
  // These fields are the size and the offset of the central directory. Their sum, 2147483732, is
  // also above the signed 32-bit maximum of 2147483647, so the bounds check has to hold without
  // wrapping.
  xlsxtest::put_u32(stray, 12, 100);
  xlsxtest::put_u32(stray, 16, 0x7FFFFFF0);
  orvtest::write_file("b.zip", bytes + stray);
  EXPECT_EQ(entry("b.zip", "a.txt"), "<none>");
}

TEST_F(XlsxWorkbook, OversizedHeaderEndsEveryLookupBehindIt) {
  // The parts are packed in the order given, so the header of first comes before that of second in
  // the directory.
  xlsxtest::zip_parts("a.zip", {{"first", "1"}, {"second", "2"}});
  std::string bytes = orvtest::read_file("a.zip");
  // Offset 20 holds the packed size and offset 24 the unpacked size, and either one above the
  // limit stops the walk. That is why second is lost too, although its own header is intact.
  for (size_t field : {20u, 24u}) {
    std::string b = bytes;
    xlsxtest::put_u32(b, xlsxtest::central_header(b, "first") + field, kZipEntryMaxBytes + 1);
    orvtest::write_file("b.zip", b);
    EXPECT_EQ(entry("b.zip", "first"), "<none>");
    EXPECT_EQ(entry("b.zip", "second"), "<none>");
  }
  std::string b = bytes;
  // Here the later header is changed to exactly the limit, so first must still be found.
  xlsxtest::put_u32(b, xlsxtest::central_header(b, "second") + 24, kZipEntryMaxBytes);
  orvtest::write_file("c.zip", b);
  EXPECT_EQ(entry("c.zip", "first"), "1");  // the limit itself passes
}

TEST_F(XlsxWorkbook, InflateIsLimitedToTheDeclaredSize) {
  std::string text(5000, 'q');
  xlsxtest::zip_parts("a.zip", {{"t", text}});
  std::string bytes = orvtest::read_file("a.zip");
  size_t header = xlsxtest::central_header(bytes, "t");
  // A declared size one byte short makes the entry fail instead of returning cut text. A size that
  // is too large is accepted, and the reported count is the 5000 bytes really produced, not 9000.
  struct Case {
    uint32_t declared;
    const char* expected;
  } cases[] = {{4999, "<none>"}, {5000, "full"}, {9000, "full"}};
  for (const auto& c : cases) {
    std::string b = bytes;
    xlsxtest::put_u32(b, header + 24, c.declared);
    orvtest::write_file("b.zip", b);
    std::string got = entry("b.zip", "t");
    // A full match is shortened to one word, while anything else is compared and printed as it
    // came.
    EXPECT_EQ(got == text ? "full" : got, c.expected) << c.declared;
  }
}

TEST_F(XlsxWorkbook, MethodsOtherThanStoredAndDeflateAndBrokenLocalHeaders) {
  xlsxtest::zip_parts("a.zip", {{"t", "text"}});
  std::string bytes = orvtest::read_file("a.zip");
  size_t header = xlsxtest::central_header(bytes, "t");
  std::string b = bytes;
  // Offset 10 is the compression method. Only 0 for stored and 8 for deflate are read, so 12 is
  // refused.
  xlsxtest::put_u16(b, header + 10, 12);
  orvtest::write_file("m.zip", b);
  EXPECT_EQ(entry("m.zip", "t"), "<none>");
  b = bytes;
  // Offset 42 of the central header gives the position of the local header, whose first signature
  // byte is overwritten here.
  b[xlsxtest::u32(bytes, header + 42)] = 'X';  // local signature
  orvtest::write_file("l.zip", b);
  EXPECT_EQ(entry("l.zip", "t"), "<none>");
  b = bytes;
  // The packed size becomes that of the whole file. The data begins behind a local header, so its
  // end must fall outside the file.
  xlsxtest::put_u32(b, header + 20, static_cast<uint32_t>(bytes.size()));  // data past the end
  orvtest::write_file("p.zip", b);
  EXPECT_EQ(entry("p.zip", "t"), "<none>");
}

TEST_F(XlsxWorkbook, CacheKeepsTheArchiveUntilItsStampChanges) {
  // The archive is stored rather than deflated, so that one and two give files of the same size
  // and only the time can differ.
  xlsxtest::zip_parts("a.zip", {{"t", "one"}}, true);
  uint64_t opens = plat_read_open_count();
  EXPECT_EQ(entry("a.zip", "t"), "one");
  EXPECT_EQ(entry("a.zip", "t"), "one");
  EXPECT_TRUE(xlsx_workbook_present("a.zip") == false);
  // Two reads and the presence check use one open. The check is false because the archive has no
  // workbook parts.
  EXPECT_EQ(plat_read_open_count(), opens + 1);
  // The same size, rewritten within the same second: the nanoseconds tell it apart.
  struct stat before {};
  ASSERT_EQ(stat("a.zip", &before), 0);
  xlsxtest::zip_parts("b.zip", {{"t", "two"}}, true);
  ASSERT_EQ(rename("b.zip", "a.zip"), 0);
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  // Adding one nanosecond with the remainder keeps the field in range, since 999999999 turns into
  // 0, and makes it differ from the old value in either case.
  times[1].tv_nsec = (before.st_mtim.tv_nsec + 1) % 1000000000;
  // The times are set after the rename, because the renamed file brings its own modification time
  // with it.
  ASSERT_EQ(utimensat(AT_FDCWD, "a.zip", times, 0), 0);
  EXPECT_EQ(entry("a.zip", "t"), "two");
  EXPECT_EQ(plat_read_open_count(), opens + 2);
  // Another path replaces the cached archive.
  xlsxtest::zip_parts("c.zip", {{"t", "three"}});
  EXPECT_EQ(entry("c.zip", "t"), "three");
  EXPECT_EQ(entry("a.zip", "t"), "two");
  // Only one archive is held, so reading c.zip drops a.zip, and going back to a.zip costs another
  // open.
  EXPECT_EQ(plat_read_open_count(), opens + 4);
  FileStamp missing{}, also_missing{};
  EXPECT_FALSE(file_stamp("nothere", &missing));
  EXPECT_FALSE(file_stamp("", &also_missing));
  // Two files that are absent have equal stamps, so a path that stays missing does not look
  // changed.
  EXPECT_TRUE(file_stamp_equal(missing, also_missing));
}

TEST_F(XlsxWorkbook, SheetResolution) {
  // The four sheets cover a plain listing, a name with an entity, a relationship id that has no
  // target, and an id attribute without the r prefix.
  std::vector<Part> parts = {
      {"xl/workbook.xml",
       "<workbook><sheets><sheet name=\"First\" sheetId=\"1\" r:id=\"rId1\"/>"
       "<sheet name=\"R&amp;D\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"NoTarget\" r:id=\"rId9\"/>"
       "<sheet name=\"Plain\" id=\"rId3\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet2.xml\"/>"
       "<Relationship Id=\"rId3\" Target=\"xl/worksheets/sheetX.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/worksheets/sheet2.xml", "<worksheet/>"},
      {"xl/worksheets/sheet5.xml", "<worksheet/>"},
  };
  xlsxtest::zip_parts("w.xlsx", parts);
  struct Case {
    const char* kind;
    const char* value;
    bool found;
    const char* name;
    int32_t index;
    const char* part;
  } cases[] = {
      {"name", "First", true, "First", 1, "xl/worksheets/sheet1.xml"},
      {"name", "first", false, "", 0, ""},
      {"name", "R&amp;D", true, "R&amp;D", 2, "xl/worksheets/sheet2.xml"},
      {"name", "R&D", false, "", 0, ""},
      {"name", "NoTarget", false, "", 0, ""},
      {"name", "Plain", true, "Plain", 4, "xl/worksheets/sheetX.xml"},
      {"index", "2", true, "R&amp;D", 2, "xl/worksheets/sheet2.xml"},
      {"index", "3", false, "", 0, ""},  // listed without a target, and no sheet3.xml
      {"index", "5", true, "", 5, "xl/worksheets/sheet5.xml"},
      {"index", "0", false, "", 0, ""},
      {"index", "-1", false, "", 0, ""},
      {"other", "1", true, "First", 1, "xl/worksheets/sheet1.xml"},
      {"other", "5", false, "", 0, ""},  // the numbered fallback is for "index" only
  };
  for (const auto& c : cases) {
    char name[kExcelSheetNameBytes], part[kExcelPartPathBytes];
    // The odd start value shows that a failed lookup also writes its results: index 0, and empty
    // text for the name and the part.
    int32_t index = -7;
    EXPECT_EQ(excel_resolve_sheet_path("w.xlsx", c.kind, c.value, name, &index, part), c.found) << c.value;
    EXPECT_STREQ(name, c.name) << c.value;
    EXPECT_EQ(index, c.index) << c.value;
    EXPECT_STREQ(part, c.part) << c.value;
  }
  // Index 3 of a workbook that lists two sheets resolves through its numbered part.
  xlsxtest::zip_parts("two.xlsx", xlsxtest::book_parts({"A", "B"}, {"<worksheet/>", "<worksheet/>", "<worksheet/>"}));
  char name[kExcelSheetNameBytes], part[kExcelPartPathBytes];
  int32_t index = 0;
  // A sheet reached through its numbered part has no listed name, so success can come with an
  // empty name.
  EXPECT_TRUE(excel_resolve_sheet_path("two.xlsx", "index", "3", name, &index, part));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(index, 3);
  EXPECT_STREQ(part, "xl/worksheets/sheet3.xml");
  // A workbook whose parts are named in another case is not present.
  xlsxtest::zip_parts("case.xlsx", {{"xl/Workbook.xml", "<workbook/>"}, {"xl/_rels/workbook.xml.rels", "<R/>"}});
  EXPECT_FALSE(xlsx_workbook_present("case.xlsx"));
  EXPECT_TRUE(xlsx_workbook_present("two.xlsx"));
}

TEST_F(XlsxWorkbook, RelationshipTargets) {
  struct Case {
    const char* target;
    const char* part;
  } cases[] = {{"worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
               {"/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
               {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
               {"../other.xml", "xl/../other.xml"}};
  for (const auto& c : cases) {
    // The id rId10 comes first and must not match a search for rId1. The second element puts
    // Target before Id, uses single quotes and has blanks around the equals sign, so neither order
    // nor spacing may matter.
    std::string rels = std::string("<Relationships><Relationship Id=\"rId10\" Target=\"no\"/>") +
                       "<Relationship Target='" + c.target + "' Id = 'rId1'/></Relationships>";
    char part[kExcelPartPathBytes];
    EXPECT_TRUE(excel_rel_target(rels.c_str(), "rId1", part));
    // A leading slash is dropped, a path that starts with xl/ is kept, and others get xl/ in
    // front. Parent steps such as .. are left as they are.
    EXPECT_STREQ(part, c.part);
    EXPECT_FALSE(excel_rel_target(rels.c_str(), "rId2", part));
    EXPECT_STREQ(part, "");
  }
}

TEST_F(XlsxWorkbook, TagScanner) {
  const char* text = "<sheets><sheet a=\"1\" r:id=\"x\" id='y' name = \"n&amp;m\"/><c r=\"B2\"><v>1 &lt; 2</v></c>"
                     "<e/><t>unclosed";
  // The tag name must match whole, so the search passes over sheets, and the shorter she finds
  // nothing.
  EXPECT_EQ(xml_find_element(text, "sheet"), strstr(text, "<sheet "));
  EXPECT_EQ(xml_find_element(text, "sheets"), text);
  EXPECT_EQ(xml_find_element(text, "she"), nullptr);
  const char* sheet = xml_find_element(text, "sheet");
  // Eight bytes just hold the seven characters of n&amp;m and the closing zero. Attribute values
  // are returned without decoding.
  char value[8];
  struct Case {
    const char* name;
    bool found;
    const char* value;
  } cases[] = {{"id", true, "y"}, {"r:id", true, "x"}, {"name", true, "n&amp;m"}, {"a", true, "1"}, {"b", false, ""}};
  // The attribute r:id stands before id, so a search that accepted the end of a longer name would
  // give x instead of y.
  for (const auto& c : cases) {
    EXPECT_EQ(xml_get_attribute(sheet, c.name, value, sizeof value), c.found) << c.name;
    EXPECT_STREQ(value, c.value) << c.name;
  }
  char small[3];
  // A value that does not fit is cut to two characters and a zero, and the call still reports
  // success.
  EXPECT_TRUE(xml_get_attribute(sheet, "name", small, sizeof small));
  EXPECT_STREQ(small, "n&");
  const char* end = text + strlen(text);
  const char* v = xml_find_element_in(text, end, "v");
  char* decoded = xml_element_text(v, end, "v");
  EXPECT_STREQ(decoded, "1 < 2");
  mem_free(decoded);
  // The end pointer is exclusive, so an element that starts exactly there is not found.
  EXPECT_EQ(xml_find_element_in(text, v, "v"), nullptr);
  char* empty = xml_element_text(xml_find_element(text, "e"), end, "e");
  EXPECT_STREQ(empty, "");
  mem_free(empty);
  // An element with no end tag gives null, while the self-closing e above gives empty text that
  // has to be freed.
  EXPECT_EQ(xml_element_text(xml_find_element(text, "t"), end, "t"), nullptr);
  EXPECT_EQ(xml_find_end_tag(text, end, "c"), strstr(text, "</c>"));
  // The limit falls before the closing > of the tag, and an end tag that is only partly inside the
  // range does not count.
  EXPECT_EQ(xml_find_end_tag(text, strstr(text, "</c>") + 3, "c"), nullptr);
  // The length of 20 covers the whole text. Character 65 decodes to A, while the unknown reference
  // and the lone & are copied unchanged.
  char* refs = xml_decode_text("a&amp;b&#65;&bogus;&", 20);
  EXPECT_STREQ(refs, "a&bA&bogus;&");
  mem_free(refs);
  char* cut = xml_decode_text("x&amp;", 4);  // the reference does not lie within the text
  EXPECT_STREQ(cut, "x&am");
  mem_free(cut);
  for (char c : {'\0', ' ', '\t', '\r', '\n', '>', '/'}) EXPECT_TRUE(xml_is_name_end(c));
  EXPECT_FALSE(xml_is_name_end('s'));
}

TEST_F(XlsxWorkbook, CellReferencesAndRanges) {
  struct Ref {
    const char* text;
    bool ok;
    int32_t column, row;
  } refs[] = {{"b12", true, 2, 12},         {"A1", true, 1, 1},        {"XFD1048576", true, 16384, 1048576},
              {"ZZZZZZ1", true, 321272406, 1}, {"ZZZZZZZ1", false, 0, 0}, {"A2147483647", true, 1, 2147483647},
              {"A2147483648", false, 0, 0}, {"A0", false, 0, 0},         {"12", false, 0, 0},
              {"A1B", false, 0, 0},         {"A 1", false, 0, 0},        {"", false, 0, 0}};
  for (const auto& r : refs) {
    int32_t column = 0, row = 0;
    EXPECT_EQ(excel_parse_cell_ref(r.text, &column, &row), r.ok) << r.text;
    // The outputs are checked only on success, so nothing is promised about them after a refused
    // reference.
    if (r.ok) {
      EXPECT_EQ(column, r.column) << r.text;
      EXPECT_EQ(row, r.row) << r.text;
    }
  }
  int32_t c1, r1, c2, r2;
  // The corners are sorted for columns and rows separately, so C5:A1 gives columns 1 to 3 and rows
  // 1 to 5.
  EXPECT_TRUE(excel_parse_cell_range("C5:A1", &c1, &r1, &c2, &r2));
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(c2, 3);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 5);
  EXPECT_FALSE(excel_parse_cell_range("A1", &c1, &r1, &c2, &r2));
  EXPECT_FALSE(excel_parse_cell_range("A1:B", &c1, &r1, &c2, &r2));
  // The first half is 128 characters long, and its row is also far beyond the 32-bit range.
  EXPECT_FALSE(excel_parse_cell_range(("A" + std::string(127, '1') + ":B2").c_str(), &c1, &r1, &c2, &r2));
  // This check looks only at the shape, letters followed by digits, so A0 passes here although the
  // parser above refuses it.
  for (const char* yes : {"A0", "abc123", "Z9"}) EXPECT_TRUE(is_cell_reference(yes)) << yes;
  for (const char* no : {"", "A", "1", "A1:B2", "A1 ", "$A$1"}) EXPECT_FALSE(is_cell_reference(no)) << no;
  struct Letters {
    int64_t column;
    const char* text;
  } letters[] = {{26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {1, "A"}, {16384, "XFD"}, {0, ""}, {-3, ""}};
  // There is no letter for zero, so 26 is Z and 27 starts again at AA. Columns below 1 give empty
  // text.
  for (const auto& l : letters) {
    char buffer[40];
    column_letters(l.column, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, l.text) << l.column;
  }
  char two[3];
  // Three bytes leave room for two letters, and the leading ones of XFD are kept.
  column_letters(16384, two, sizeof two);
  EXPECT_STREQ(two, "XF");
}

TEST_F(XlsxWorkbook, NumberTexts) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{" 11 ", "11"}, {"10.50", "10.5"}, {"1e-1", "0.1"}, {"12pt", "12pt"}, {"\t\n", ""},
               {"1e999", "1e999"}, {"0.1234567890123456", "0.123456789012346"}};
  // Text that is not wholly a number, such as 12pt, stays as it is, and so does 1e999, which is
  // too large for a double. Other numbers are rewritten with at most 15 significant digits, which
  // rounds the last case up to end in 346.
  for (const auto& c : cases) EXPECT_EQ(owned(excel_normalize_number_text(c.in)), c.out) << c.in;
  EXPECT_EQ(owned(excel_normalize_number_text(nullptr)), "");
  const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56};
  // The low byte comes first, so 34 12 reads as 0x1234, and the four bytes together put 0x5678 in
  // the upper half.
  EXPECT_EQ(zip_read_u16le(bytes), 0x1234);
  EXPECT_EQ(zip_read_u32le(bytes), 0x56781234u);
  // Reading skips the blank, takes the sign and stops at the first character that is not a digit.
  // Text without digits gives 0, the same as a real zero.
  EXPECT_EQ(excel_atol(" -42x"), -42);
  EXPECT_EQ(excel_atol("x"), 0);
}

}  // namespace
