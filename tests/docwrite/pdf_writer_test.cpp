// The PDF page writer: the single-page and multi-page layouts byte for byte where they are
// fixed, their cross-reference tables, qpdf's and poppler's view of the files, pixels as
// pdftoppm renders them, the text layer and its ToUnicode map, the pixel-array conversion
// and both size guards on each side of their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "docwrite/pdf_testing.h"
#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docwrite/pdf_writer.h"

using officetest::OfficeTest;
using orvtest::exact;
using pdftest::count_of;

namespace {

// Writes small PDFs through the single-page, multi-page and pixel-array entry points, reads the
// files back, and compares headers, objects, streams and cross-reference entries with fixed bytes.
// Text layers start in a PdfText buffer, gain UTF-16 hex between angle brackets, and pass through
// a code table that feeds both the page content and the ToUnicode map. Buffers handed out by the
// runtime are released by the test that received them. Checks on the bytes mostly come before the
// peer tools are asked for, so they run first.
class PdfWriter : public OfficeTest {};
class PdfWriterDeathTest : public OfficeTest {};

// Takes ownership of a runtime string: the text is copied before mem_free, so the result outlives
// the buffer. A null becomes the word <null>, which then shows up in a failed comparison, since
// building a std::string from a null pointer is undefined.
std::string take(char* text) {
  std::string s = text ? text : "<null>";
  mem_free(text);
  return s;
}

// The pictures of the file in order, each inflated from its FlateDecode stream, whose
// /Length must end exactly where "\nendstream" starts.
std::vector<std::string> picture_streams(const std::string& pdf) {
  std::vector<std::string> out;
  const std::string head = "/Filter /FlateDecode /Length ";
  // The search key is the fixed tail of a picture dictionary, so uncompressed content streams,
  // which have a plain /Length, are passed over.
  for (size_t at = pdf.find(head); at != std::string::npos; at = pdf.find(head, at + head.size())) {
    // stoul stops at the first character that is no digit, so the rest of the file may follow the
    // number.
    const size_t length = std::stoul(pdf.substr(at + head.size()));
    // The ten added bytes are the length of the searched text itself, which puts start on the
    // first compressed byte.
    const size_t start = pdf.find(">>\nstream\n", at) + 10;
    EXPECT_EQ(pdf.compare(start + length, 10, "\nendstream"), 0) << "stream at " << start;
    uLongf size = 0;
    // Width and Height stand ahead of the filter in the same dictionary, hence the backward search
    // from the match; a forward one would find the next picture's.
    const std::string dims = pdf.substr(pdf.rfind("/Width ", at));
    int w = 0, h = 0;
    std::sscanf(dims.c_str(), "/Width %d /Height %d", &w, &h);
    // Three bytes per pixel and one spare: a 1 x 1 picture gets a 4-byte buffer. A stream one byte
    // too long still inflates and then shows as a wrong length, instead of ending in a buffer
    // error.
    std::string pixels(static_cast<size_t>(w) * h * 3 + 1, '\0');
    size = pixels.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size,
                         reinterpret_cast<const Bytef*>(pdf.data() + start), length),
              Z_OK);
    // uncompress has replaced size with the count it really wrote, so this cuts off the spare
    // byte.
    pixels.resize(size);
    out.push_back(pixels);
  }
  return out;
}

// One line at x 10 in size 12 on a page 100 units high. y is measured from the top, so the default
// 20 lands on the baseline 100 - 20 = 80 in PDF coordinates. The caller releases the result with
// pdf_text_free.
PdfText layer_of(const char* text, double y = 20) {
  PdfText layer;
  pdf_text_layer_line(&layer, 10, y, 12, 100, text);
  return layer;
}

TEST_F(PdfWriter, SinglePageBytesAndCompositeOverWhite) {
  // One pixel: red at alpha 128.
  const unsigned char rgba[4] = {255, 0, 0, 128};
  char message[1024];
  ASSERT_EQ(pdf_write_single_page("one.pdf", rgba, 1, 1, nullptr, message, sizeof message), 1) << message;
  const std::string pdf = orvtest::read_file("one.pdf");
  // The header is 17 bytes: nine for the version line, then a percent sign, six bytes above 127
  // and a line feed. A comment of such high bytes tells transfer programs that the file is binary.
  EXPECT_EQ(pdf.substr(0, 17), std::string("%PDF-1.4\n%\xC4\xE5\xF2\xE5\xEB\xA7\n"));
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 1 1] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>"),
            std::string::npos);
  // The length 27 counts the line feed after Q: 2 + 15 + 8 + 2 bytes for the four lines. Dropping
  // that line feed or adding another before endstream would make the number wrong.
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 27 >>\nstream\nq\n1 0 0 1 0 0 cm\n/Im0 Do\nQ\nendstream\nendobj\n"),
            std::string::npos);
  const std::string image_head =
      "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /FlateDecode /Length ";
  ASSERT_NE(pdf.find(image_head), std::string::npos);
  // Over white, red stays 255 and the other two channels become (0 * 128 + 255 * 127 + 127) / 255
  // = 127, which is 7F.
  EXPECT_EQ(picture_streams(pdf), std::vector<std::string>{std::string("\xFF\x7F\x7F", 3)});
  EXPECT_EQ(pdf.find("/Font"), std::string::npos);
  // Six entries are the free entry 0 and the objects 1 to 5.
  EXPECT_EQ(pdftest::check_xref(pdf), 6);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("one.pdf", &report)) << report;
}

// Sends the same samples two ways, through a runtime array into the PDF and through over_white,
// and expects poppler's rendering to equal the second byte for byte.
TEST_F(PdfWriter, PixelsRenderAsTheArrayOverWhite) {
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  const int w = 7, h = 5;
  std::vector<double> samples;
  std::vector<unsigned char> bytes;
  for (int k = 0; k < w * h; ++k) {
    // Because 37 is odd, k * 37 modulo 256 differs for each of the 35 pixels, so their red samples
    // are distinct before compositing. Each third pixel is opaque and the others take varying
    // alphas, such as 29 for k = 1.
    const unsigned char px[4] = {static_cast<unsigned char>(k * 37 % 256), static_cast<unsigned char>(k * 91 % 256),
                                 static_cast<unsigned char>(k * 13 % 256),
                                 static_cast<unsigned char>(k % 3 == 0 ? 255 : k * 29 % 256)};
    for (unsigned char c : px) {
      samples.push_back(c);
      bytes.push_back(c);
    }
  }
  pdftest::make_pixel_array("img", w, h, samples);
  char message[1024];
  ASSERT_EQ(pdf_write_image_pdf("img.pdf", "img", message, sizeof message), 1) << message;
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("img.pdf", &report)) << report;
  // One pixel is one PDF unit, so the page has the size of the array.
  EXPECT_EQ(pdftest::pdfinfo_field("img.pdf", "Page size"), "7 x 5 pts");
  int rw = 0, rh = 0;
  const auto rendered = pdftest::pdftoppm_rgb("img.pdf", &rw, &rh);
  // The sizes are asserted first, because equal byte counts alone would not tell a 7 x 5 picture
  // from a 5 x 7 one.
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  EXPECT_EQ(rendered, pdftest::over_white(bytes));
}

TEST_F(PdfWriter, MultiPageLayoutWithAndWithoutText) {
  // Opaque white, four bytes for each pixel; both pages can share it because the writer takes its
  // pages as pointers to const.
  std::vector<unsigned char> white(100 * 100 * 4, 255);
  const unsigned char* pages[2] = {white.data(), white.data()};
  char message[1024];
  // One page without text: a blank before the closing bracket of Kids.
  ASSERT_EQ(pdf_write_pages("a.pdf", pages, nullptr, 1, 100, 100, message, sizeof message), 1) << message;
  std::string pdf = orvtest::read_file("a.pdf");
  EXPECT_NE(pdf.find("/Kids [3 0 R ] /Count 1"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 6);
  EXPECT_EQ(pdf.find("/Font"), std::string::npos);
  // Two pages, text on the second only: every page names /F0, fonts are objects 9 to 12.
  PdfText second = layer_of("Hello");
  // A null entry means a page without text, just as a null list does for the whole file above.
  const PdfText* layers[2] = {nullptr, &second};
  ASSERT_EQ(pdf_write_pages("b.pdf", pages, layers, 2, 100, 100, message, sizeof message), 1) << message;
  pdf = orvtest::read_file("b.pdf");
  EXPECT_NE(pdf.find("/Kids [3 0 R 6 0 R ] /Count 2"), std::string::npos);
  // The font number follows from the page count: each page takes three objects from 3 on, so two
  // pages fill 3 to 8 and the Type0 font is 9.
  EXPECT_EQ(count_of(pdf, " /Font << /F0 9 0 R >>"), 2);
  EXPECT_NE(pdf.find("9 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-Identity-H /Encoding "
                     "/Identity-H /DescendantFonts [10 0 R] /ToUnicode 12 0 R >>"),
            std::string::npos);
  // The first page has no layer, so its content ends after Q. The matrix now scales the
  // unit-square image to 100 x 100, which makes the length 31 instead of 27.
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 31 >>\nstream\nq\n100 0 0 100 0 0 cm\n/Im0 Do\nQ\nendstream"), std::string::npos);
  // The second page's text comes after Q, outside the scaling of the picture. Mode 3 Tr draws
  // neither fill nor outline, so the text can be found but not seen.
  EXPECT_NE(pdf.find("q\n100 0 0 100 0 0 cm\n/Im0 Do\nQ\nBT /F0 12 Tf 3 Tr 1 0 0 1 10 80 Tm <00480065006C006C006F> Tj "
                     "ET\nendstream"),
            std::string::npos);
  // Objects 1 to 12 and the free entry 0.
  EXPECT_EQ(pdftest::check_xref(pdf), 13);
  // The layer has to live until pdf_write_pages has returned, since layers holds only its address.
  pdf_text_free(&second);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  for (const char* file : {"a.pdf", "b.pdf"}) {
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(file, &report)) << file << report;
  }
  EXPECT_EQ(pdftest::pdfinfo_field("b.pdf", "Pages"), "2");
  // Finding the word again shows that the codes in the content lead back to characters through the
  // ToUnicode map.
  EXPECT_NE(pdftest::pdftotext("b.pdf").find("Hello"), std::string::npos);
}

// A single page always ends its picture at object 5, so the four font objects are 6 to 9 and the
// table has ten entries. The baseline at 80 lies far outside the 1 x 1 page, which does not matter
// here because only the objects are examined.
TEST_F(PdfWriter, SinglePageWithTextLayerUsesFixedFontNumbers) {
  const unsigned char rgba[4] = {0, 0, 0, 255};
  PdfText layer = layer_of("日本");
  char message[1024];
  ASSERT_EQ(pdf_write_single_page("t.pdf", rgba, 1, 1, &layer, message, sizeof message), 1) << message;
  const std::string pdf = orvtest::read_file("t.pdf");
  EXPECT_NE(pdf.find("/Im0 5 0 R >> /Font << /F0 6 0 R >> >> /Contents 4 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/DescendantFonts [7 0 R] /ToUnicode 9 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/FontDescriptor 8 0 R /DW 1000"), std::string::npos);
  // Characters of the basic plane keep their own UTF-16 unit as font code, so both sides of the
  // entry are equal.
  EXPECT_NE(pdf.find("<65E5> <65E5>\n<672C> <672C>\n"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 10);
  pdf_text_free(&layer);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("t.pdf", &report)) << report;
}

TEST_F(PdfWriter, Utf16Hex) {
  // The expected text is four uppercase digits for each UTF-16 unit. U+1F600 less 0x10000 is
  // 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {
      {"", ""},
      {"A", "0041"},
      {"あ", "3042"},
      {"\xF0\x9F\x98\x80", "D83DDE00"},  // U+1F600
      {"\xFF", "00FF"},                  // an invalid byte stands for its own value
      {"\xED\xA0\x80", "FFFD"},          // a surrogate
      {"\xF4\x90\x80\x80", "FFFD"},      // past U+10FFFF
      {"\r", "000D"},
  };
  for (const auto& c : cases) EXPECT_EQ(take(pdf_utf16_hex(c.text)), c.hex) << c.text;
}

TEST_F(PdfWriter, TextLayerLineAndRaster) {
  PdfText layer;
  // Size 0 falls back to 12, and y 62 from the top of an 842-unit page becomes 780. The two calls
  // after it have no text and add no line.
  pdf_text_layer_line(&layer, 50, 62, 0, 842, "Ab");
  pdf_text_layer_line(&layer, 50, 78, 12, 842, "");
  pdf_text_layer_line(&layer, 50, 78, 12, 842, nullptr);
  EXPECT_EQ(std::string(layer.data), "BT /F0 12 Tf 3 Tr 1 0 0 1 50 780 Tm <00410062> Tj ET\n");
  // With the option at 0 a line with text is dropped as well, so the length below is still that of
  // the first line alone.
  opt_set_code(kOptPdfText, 0);
  pdf_text_layer_line(&layer, 50, 94, 12, 842, "C");
  EXPECT_EQ(layer.length, std::strlen("BT /F0 12 Tf 3 Tr 1 0 0 1 50 780 Tm <00410062> Tj ET\n"));
  pdf_text_free(&layer);
}

// Empty and null pieces allocate nothing. Three bytes bring the first 1024, and 3 + 2000 = 2003 no
// longer fit, so the capacity doubles once to 2048.
TEST_F(PdfWriter, GrowableTextDoublesFrom1024) {
  PdfText text;
  pdf_text_append(&text, "");
  pdf_text_append(&text, nullptr);
  EXPECT_EQ(text.capacity, 0u);
  pdf_text_append(&text, "abc");
  EXPECT_EQ(text.capacity, 1024u);
  pdf_text_append(&text, std::string(2000, 'x').c_str());
  EXPECT_EQ(text.capacity, 2048u);
  EXPECT_EQ(text.length, 2003u);
  pdf_text_free(&text);
}

TEST_F(PdfWriter, ToUnicodeMapBlocks) {
  // 150 distinct units (149 here and 0041) give a block of 100 and one of 50, in ascending
  // order.
  std::string hex;
  // The units go in from 4E94 down to 4E00, so the ascending order expected below can come only
  // from the builder.
  for (int u = 0; u < 149; ++u) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X", 0x4E00 + 148 - u);
    hex += unit;
  }
  PdfText layer;
  // The long group and 0041 count, the latter despite the line feed before its operator. A group
  // of two digits, an empty one and one followed by TJ add nothing.
  pdf_text_append(&layer, ("BT <" + hex + "> Tj ET\n<0041>\nTj <00> Tj <> Tj <0042> TJ").c_str());
  // A null layer between the others is allowed and adds no units.
  const PdfText* layers[2] = {&layer, nullptr};
  const std::string map = take(pdf_build_tounicode_cmap(layers, 2));
  const std::string head =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(UCS) /Supplement 0 >> def\n/CMapName /OVLNDExplicit def\n/CMapType 2 def\n1 begincodespacerange\n<0000> "
      "<FFFF>\nendcodespacerange\n";
  EXPECT_EQ(head.size(), 233u);
  EXPECT_EQ(map.substr(0, head.size()), head);
  EXPECT_EQ(map.find("100 beginbfchar\n<0041> <0041>\n<4E00> <4E00>\n"), head.size());  // 0041: blanks before Tj
  // The first block holds 0041 and the 99 units 4E00 to 4E62, so the second starts at 4E63 and has
  // 50 left.
  EXPECT_NE(map.find("endbfchar\n50 beginbfchar\n<4E63> <4E63>\n"), std::string::npos);
  EXPECT_EQ(map.find("<0042>"), std::string::npos);  // not shown by Tj
  EXPECT_EQ(count_of(map, "> <"), 151);  // with the code space range
  // These 62 bytes are the fixed tail, and the empty map further down is exactly head plus tail.
  EXPECT_EQ(map.substr(map.size() - 62), "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  // A group with a non-hex digit clears the table.
  PdfText bad;
  // The first group is valid by itself, yet it disappears from the map together with the bad one.
  pdf_text_append(&bad, "<0041> Tj <00G1> Tj");
  const PdfText* bad_layers[1] = {&bad};
  const std::string empty = take(pdf_build_tounicode_cmap(bad_layers, 1));
  EXPECT_EQ(empty.find("beginbfchar"), std::string::npos);
  EXPECT_EQ(empty.size(), head.size() + 62u);
  pdf_text_free(&layer);
  pdf_text_free(&bad);
  EXPECT_EQ(ascii_hex_value('f'), 15);
  EXPECT_EQ(ascii_hex_value('A'), 10);
  EXPECT_EQ(ascii_hex_value('g'), -1);
}

// A font code has two bytes, so a character beyond the basic plane cannot be its own code. The
// surrogate range D800 to DFFF, which no real character uses, is given out to such characters in
// ascending order, and the map leads each code back to its pair.
TEST_F(PdfWriter, CharactersBeyondTheBmpTakeOneCodeEach) {
  const struct {
    const char* layer;
    const char* entries;  // the bfchar blocks
    const char* shown;    // the layer in font codes
  } cases[] = {
      {"<0041D83DDE00> Tj", "2 beginbfchar\n<0041> <0041>\n<D800> <D83DDE00>\nendbfchar\n", "<0041D800> Tj"},
      // Codes in the order of the characters, after the units below the surrogates.
      {"<E000D83DDE01D83DDE00FFFF0042> Tj\n<D83DDE01> Tj",
       "5 beginbfchar\n<0042> <0042>\n<D800> <D83DDE00>\n<D801> <D83DDE01>\n<E000> <E000>\n<FFFF> "
       "<FFFF>\nendbfchar\n",
       "<E000D801D800FFFF0042> Tj\n<D801> Tj"},
      {"<DBFFDFFF> Tj", "1 beginbfchar\n<D800> <DBFFDFFF>\nendbfchar\n", "<D800> Tj"},
      // Lone halves show as U+FFFD and map to nothing; what follows them still counts.
      {"<D83D0041> Tj <DE00> Tj", "1 beginbfchar\n<0041> <0041>\nendbfchar\n", "<FFFD0041> Tj <FFFD> Tj"},
      // Groups that are no shown text stay as they are.
      {"<D83DDE00> TJ <41> Tj", "", "<D83DDE00> TJ <41> Tj"},
  };
  for (const auto& c : cases) {
    PdfText layer;
    pdf_text_append(&layer, c.layer);
    const PdfText* layers[1] = {&layer};
    const std::string map = take(pdf_build_tounicode_cmap(layers, 1));
    // Skips the 18 bytes of the searched line, so that the comparison covers just the blocks
    // between the fixed head and tail.
    const size_t begin = map.find("endcodespacerange\n") + 18;
    EXPECT_EQ(map.substr(begin, map.find("endcmap\n") - begin), c.entries) << c.layer;
    PdfFontCodes codes;
    // Codes depend on the whole set of characters, so the collection must be finished before a
    // layer is rewritten: U+1F601 gets D801 only because U+1F600 is also there.
    pdf_font_codes_collect(layers, 1, &codes);
    PdfText shown;
    pdf_layer_in_font_codes(&layer, codes, &shown);
    // A null data pointer is compared as an empty text.
    EXPECT_EQ(std::string(shown.data ? shown.data : ""), c.shown) << c.layer;
    pdf_text_free(&layer);
    pdf_text_free(&shown);
  }
  // Past the last code a character shows as U+FFFD, which the map then names.
  PdfText many;
  // The loop includes its bound, so it makes one character more than there are codes. The bytes F0
  // 90 and two continuation bytes spell U+10000 + k; k = 2048 gives A0 80, which is U+10800.
  for (uint32_t k = 0; k <= kPdfBeyondBmpCodes; ++k) {
    char* hex = pdf_utf16_hex(("\xF0\x90" + std::string(1, static_cast<char>(0x80 + k / 64 % 64)) +
                               std::string(1, static_cast<char>(0x80 + k % 64)))
                                  .c_str());
    pdf_text_append(&many, ("<" + std::string(hex) + "> Tj\n").c_str());
    mem_free(hex);
  }
  const PdfText* many_layers[1] = {&many};
  PdfFontCodes codes;
  pdf_font_codes_collect(many_layers, 1, &codes);
  EXPECT_EQ(codes.beyond.size(), kPdfBeyondBmpCodes);
  // The first and last code bound the range: DFFF - D800 + 1 = 2048 characters fit, and the next
  // one gets the replacement character.
  EXPECT_EQ(pdf_font_code_of(codes, 0x10000), 0xD800u);
  EXPECT_EQ(pdf_font_code_of(codes, 0x10000 + kPdfBeyondBmpCodes - 1), 0xDFFFu);
  EXPECT_EQ(pdf_font_code_of(codes, 0x10000 + kPdfBeyondBmpCodes), 0xFFFDu);
  const std::string map = take(pdf_tounicode_cmap_of(codes));
  EXPECT_NE(map.find("<DFFF> <D801DFFF>\n<FFFD> <FFFD>\n"), std::string::npos);
  pdf_text_free(&many);
  // A written page carries the codes in its content.
  const std::vector<unsigned char> white(100 * 100 * 4, 255);
  PdfText layer = layer_of("A\xF0\x9F\x98\x80");
  char message[1024];
  ASSERT_EQ(pdf_write_single_page("e.pdf", white.data(), 100, 100, &layer, message, sizeof message), 1) << message;
  pdf_text_free(&layer);
  const std::string pdf = orvtest::read_file("e.pdf");
  EXPECT_NE(pdf.find("Tm <0041D800> Tj ET\nendstream"), std::string::npos);
  EXPECT_NE(pdf.find("<D800> <D83DDE00>\n"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 10);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("e.pdf", &report)) << report;
  // The raw text of one line on one page ends in a line feed and a form feed.
  EXPECT_EQ(pdftest::pdftotext("e.pdf"), "A\xF0\x9F\x98\x80\n\f");
}

TEST_F(PdfWriter, SizeGuardsComeBeforeAnyPixelIsRead) {
  // Page pointers that must never be read: a guard refuses, or the open fails first. The
  // guards refuse what could not fit below 2 GiB even at deflate's best (1032 to 1).
  const unsigned char* never = reinterpret_cast<const unsigned char*>(16);
  // As many pointers as the largest page count below, because the writer is told n and not the
  // size of the list.
  const std::vector<const unsigned char*> pages(1000, never);
  char message[1024];
  // The folder does not exist, so a size that passes the guard stops at the open and nothing is
  // written.
  const std::string missing = "no/such/folder/x.pdf";
  const struct {
    int32_t n, width, height;
    bool refused;
  } multi[] = {
      {1, 65536, 11271847, false}, {1, 65536, 11271848, true},  {3, 65536, 3757282, false},
      {3, 65536, 3757283, true},   {1000, 1, 738711830, false}, {1000, 1, 738711831, true},
      // Pages of A4 at one pixel per unit: far more than a text of 16 MiB can make.
      {1000, 595, 842, false},
  };
  // The limit holds for the sum over the pages: 3 x 65536 pixels a row pass at height 3757282 and
  // fail one row later, although each page alone is far below it.
  for (const auto& c : multi) {
    EXPECT_EQ(pdf_write_pages(missing.c_str(), pages.data(), nullptr, c.n, c.width, c.height, message, sizeof message),
              0);
    const std::string got = message;
    if (c.refused) {
      EXPECT_EQ(got, "PDF output exceeds the 2 GiB file-size limit / PDF出力が2GiB上限を超えます") << c.height;
    } else {
      EXPECT_EQ(got.rfind("open error: ", 0), 0u) << c.height << " " << got;
    }
  }
  // 738,711,830,184 pixels at the most: 65536 x 11271847 is below, 65536 x 11271848 above.
  EXPECT_EQ(pdf_write_single_page(missing.c_str(), never, 65536, 11271847, nullptr, message, sizeof message), 0);
  EXPECT_EQ(std::string(message).rfind("open error: ", 0), 0u) << message;
  EXPECT_EQ(pdf_write_single_page(missing.c_str(), never, 65536, 11271848, nullptr, message, sizeof message), 0);
  // The estimate is the uncompressed stream: 65536 x 11271848 pixels at three bytes each.
  EXPECT_EQ(std::string(message),
            "PDF output exceeds the 2 GiB file-size limit: estimated image stream=2216135491584 bytes / "
            "PDF出力が2GiB上限を超えます");
  const struct {
    int32_t n, width, height;
  } invalid[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, -1}};
  // The single-page writer has no page count, so the row with n = 0 hands it a null picture
  // instead; the other two rows test a zero width and a negative height in both writers.
  for (const auto& c : invalid) {
    EXPECT_EQ(pdf_write_pages("x.pdf", pages.data(), nullptr, c.n, c.width, c.height, message, sizeof message), 0);
    EXPECT_EQ(std::string(message), "invalid text PDF pages");
    EXPECT_EQ(pdf_write_single_page("x.pdf", c.n ? never : nullptr, c.width, c.height, nullptr, message,
                                    sizeof message),
              0);
    EXPECT_EQ(std::string(message), "invalid pixel-array image");
  }
  // Arguments are refused before the output is opened, so no empty file remains.
  EXPECT_FALSE(orvtest::file_exists("x.pdf"));
}

TEST_F(PdfWriter, PixelArrayConversion) {
  char message[1024];
  int32_t w = 0, h = 0;
  // Grey: between width x height and four times that many usable elements.
  cmd_dim("grey", 5);
  // DIM with 5 gives the elements 0 to 5. These six are exactly 3 x 2 grey samples, each of which
  // becomes one opaque pixel.
  for (int k = 0; k < 6; ++k) array_set_number_at("grey", k, k * 50);
  ArrayDesc* grey = array_find("grey");
  grey->width = 3;
  grey->height = 2;
  grey->image.pixelMode = 1;  // a DIM array is in pixel mode 0, whose scale would be 1
  unsigned char* rgba = pdf_pixel_array_to_rgba("grey", &w, &h, message, sizeof message);
  ASSERT_NE(rgba, nullptr) << message;
  EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + 8), (std::vector<unsigned char>{0, 0, 0, 255, 50, 50, 50, 255}));
  mem_free(rgba);
  // Too few elements.
  grey->width = 7;
  EXPECT_EQ(pdf_pixel_array_to_rgba("grey", &w, &h, message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message), "pixel buffer too small");
  // No size at all.
  cmd_dim("plain", 3);
  EXPECT_EQ(pdf_pixel_array_to_rgba("plain", &w, &h, message, sizeof message), nullptr);
  EXPECT_EQ(std::string(message), "array is not a pixel array (missing width/height metadata)");
  // Pixel mode 0 with every sample in 0..1 scales by 1 whatever the value maximum says.
  pdftest::make_pixel_array("unit", 1, 1, {1, 0.5, 0, 1});
  ArrayDesc* unit = array_find("unit");
  unit->image.pixelMode = 0;
  unit->image.valueMax = 255;
  rgba = pdf_pixel_array_to_rgba("unit", &w, &h, message, sizeof message);
  ASSERT_NE(rgba, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + 4), (std::vector<unsigned char>{255, 128, 0, 255}));
  mem_free(rgba);
}

// A bad name ends the process with code 1, unlike the size errors above, which return null with a
// message. EXPECT_EXIT runs the call in a child process, so the test itself goes on.
TEST_F(PdfWriterDeathTest, BadArrayNamesStopTheProgram) {
  char message[1024];
  int32_t w = 0, h = 0;
  EXPECT_EXIT(pdf_pixel_array_to_rgba("nothing", &w, &h, message, sizeof message), testing::ExitedWithCode(1),
              exact("Array not found"));
  EXPECT_EXIT(pdf_pixel_array_to_rgba("1bad", &w, &h, message, sizeof message), testing::ExitedWithCode(1),
              exact("Invalid array name"));
}

}  // namespace
