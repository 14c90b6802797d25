// The PDF page writer: the single-page and multi-page layouts byte for byte where they are
// fixed, their cross-reference tables, qpdf's and poppler's view of the files, pixels as
// pdftoppm renders them, the text layer and its ToUnicode map, the pixel-array conversion
// and both size guards on each side of their limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docwrite/pdf_testing.h"
#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docwrite/pdf_writer.h"

using officetest::OfficeTest;
using orvtest::exact;
using pdftest::count_of;

namespace {

class PdfWriter : public OfficeTest {};
class PdfWriterDeathTest : public OfficeTest {};

std::string take(char* text) {
  std::string s = text ? text : "<null>";
  mem_free(text);
  return s;
}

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
  EXPECT_EQ(pdf.substr(0, 17), std::string("%PDF-1.4\n%\xC4\xE5\xF2\xE5\xEB\xA7\n"));
  EXPECT_NE(pdf.find("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 1 1] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 27 >>\nstream\nq\n1 0 0 1 0 0 cm\n/Im0 Do\nQ\nendstream\nendobj\n"),
            std::string::npos);
  const std::string image_head =
      "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Length 3 >>\nstream\n";
  const size_t at = pdf.find(image_head);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(pdf.substr(at + image_head.size(), 4), std::string("\xFF\x7F\x7F\n", 4));
  EXPECT_EQ(pdf.find("/Font"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 6);
  if (!pdftest::have_pdf_tools()) GTEST_SKIP() << "qpdf/poppler missing";
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("one.pdf", &report)) << report;
}

TEST_F(PdfWriter, PixelsRenderAsTheArrayOverWhite) {
  if (!pdftest::have_pdf_tools()) GTEST_SKIP() << "qpdf/poppler missing";
  const int w = 7, h = 5;
  std::vector<double> samples;
  std::vector<unsigned char> bytes;
  for (int k = 0; k < w * h; ++k) {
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
  EXPECT_EQ(pdftest::pdfinfo_field("img.pdf", "Page size"), "7 x 5 pts");
  int rw = 0, rh = 0;
  const auto rendered = pdftest::pdftoppm_rgb("img.pdf", &rw, &rh);
  ASSERT_EQ(rw, w);
  ASSERT_EQ(rh, h);
  EXPECT_EQ(rendered, pdftest::over_white(bytes));
}

TEST_F(PdfWriter, MultiPageLayoutWithAndWithoutText) {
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
  const PdfText* layers[2] = {nullptr, &second};
  ASSERT_EQ(pdf_write_pages("b.pdf", pages, layers, 2, 100, 100, message, sizeof message), 1) << message;
  pdf = orvtest::read_file("b.pdf");
  EXPECT_NE(pdf.find("/Kids [3 0 R 6 0 R ] /Count 2"), std::string::npos);
  EXPECT_EQ(count_of(pdf, " /Font << /F0 9 0 R >>"), 2);
  EXPECT_NE(pdf.find("9 0 obj\n<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-UniJIS-UTF16-H /Encoding "
                     "/UniJIS-UTF16-H /DescendantFonts [10 0 R] /ToUnicode 12 0 R >>"),
            std::string::npos);
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length 31 >>\nstream\nq\n100 0 0 100 0 0 cm\n/Im0 Do\nQ\nendstream"), std::string::npos);
  EXPECT_NE(pdf.find("q\n100 0 0 100 0 0 cm\n/Im0 Do\nQ\nBT /F0 12 Tf 3 Tr 1 0 0 1 10 80 Tm <00480065006C006C006F> Tj "
                     "ET\nendstream"),
            std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 13);
  pdf_text_free(&second);
  if (!pdftest::have_pdf_tools()) GTEST_SKIP() << "qpdf/poppler missing";
  for (const char* file : {"a.pdf", "b.pdf"}) {
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(file, &report)) << file << report;
  }
  EXPECT_EQ(pdftest::pdfinfo_field("b.pdf", "Pages"), "2");
  EXPECT_NE(pdftest::pdftotext("b.pdf").find("Hello"), std::string::npos);
}

TEST_F(PdfWriter, SinglePageWithTextLayerUsesFixedFontNumbers) {
  const unsigned char rgba[4] = {0, 0, 0, 255};
  PdfText layer = layer_of("日本");
  char message[1024];
  ASSERT_EQ(pdf_write_single_page("t.pdf", rgba, 1, 1, &layer, message, sizeof message), 1) << message;
  const std::string pdf = orvtest::read_file("t.pdf");
  EXPECT_NE(pdf.find("/Im0 5 0 R >> /Font << /F0 6 0 R >> >> /Contents 4 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/DescendantFonts [7 0 R] /ToUnicode 9 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/FontDescriptor 8 0 R /DW 1000"), std::string::npos);
  EXPECT_NE(pdf.find("<65E5> <65E5>\n<672C> <672C>\n"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 10);
  pdf_text_free(&layer);
  if (!pdftest::have_pdf_tools()) GTEST_SKIP() << "qpdf/poppler missing";
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("t.pdf", &report)) << report;
}

TEST_F(PdfWriter, Utf16Hex) {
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
  pdf_text_layer_line(&layer, 50, 62, 0, 842, "Ab");
  pdf_text_layer_line(&layer, 50, 78, 12, 842, "");
  pdf_text_layer_line(&layer, 50, 78, 12, 842, nullptr);
  EXPECT_EQ(std::string(layer.data), "BT /F0 12 Tf 3 Tr 1 0 0 1 50 780 Tm <00410062> Tj ET\n");
  opt_set_code(kOptPdfText, 0);
  pdf_text_layer_line(&layer, 50, 94, 12, 842, "C");
  EXPECT_EQ(layer.length, std::strlen("BT /F0 12 Tf 3 Tr 1 0 0 1 50 780 Tm <00410062> Tj ET\n"));
  pdf_text_free(&layer);
}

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
  for (int u = 0; u < 149; ++u) {
    char unit[8];
    std::snprintf(unit, sizeof unit, "%04X", 0x4E00 + 148 - u);
    hex += unit;
  }
  PdfText layer;
  pdf_text_append(&layer, ("BT <" + hex + "> Tj ET\n<0041>\nTj <00> Tj <> Tj <0042> TJ").c_str());
  const PdfText* layers[2] = {&layer, nullptr};
  const std::string map = take(pdf_build_tounicode_cmap(layers, 2));
  EXPECT_EQ(map.substr(0, 233).size(), 233u);
  EXPECT_EQ(map.find("/CIDInit"), 0u);
  EXPECT_EQ(map.find("100 beginbfchar\n<0041> <0041>\n<4E00> <4E00>\n"), 233u);  // 0041: blanks before Tj
  EXPECT_NE(map.find("endbfchar\n50 beginbfchar\n<4E63> <4E63>\n"), std::string::npos);
  EXPECT_EQ(map.find("<0042>"), std::string::npos);  // not shown by Tj
  EXPECT_EQ(count_of(map, "> <"), 151);  // with the code space range
  EXPECT_EQ(map.substr(map.size() - 62), "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  // A group with a non-hex digit clears the table.
  PdfText bad;
  pdf_text_append(&bad, "<0041> Tj <00G1> Tj");
  const PdfText* bad_layers[1] = {&bad};
  const std::string empty = take(pdf_build_tounicode_cmap(bad_layers, 1));
  EXPECT_EQ(empty.find("beginbfchar"), std::string::npos);
  EXPECT_EQ(empty.size(), 233u + 62u);
  pdf_text_free(&layer);
  pdf_text_free(&bad);
  EXPECT_EQ(ascii_hex_value('f'), 15);
  EXPECT_EQ(ascii_hex_value('A'), 10);
  EXPECT_EQ(ascii_hex_value('g'), -1);
}

TEST_F(PdfWriter, SizeGuardsComeBeforeAnyPixelIsRead) {
  // Page pointers that must never be read: a guard refuses, or the open fails first.
  const unsigned char* never = reinterpret_cast<const unsigned char*>(16);
  const unsigned char* pages[3] = {never, never, never};
  char message[1024];
  const std::string missing = "no/such/folder/x.pdf";
  const struct {
    int32_t n, width, height;
    bool refused;
  } multi[] = {
      {1, 1, 715806036, false}, {1, 1, 715806037, true}, {3, 1, 238602012, false},
      {3, 1, 238602013, true},  {1, 65536, 10922, false}, {1, 65536, 10923, true},
  };
  for (const auto& c : multi) {
    EXPECT_EQ(pdf_write_pages(missing.c_str(), pages, nullptr, c.n, c.width, c.height, message, sizeof message), 0);
    const std::string got = message;
    if (c.refused) {
      EXPECT_EQ(got, "PDF output exceeds the 2 GiB file-size limit / PDF出力が2GiB上限を超えます") << c.height;
    } else {
      EXPECT_EQ(got.rfind("open error: ", 0), 0u) << c.height << " " << got;
    }
  }
  EXPECT_EQ(pdf_write_single_page(missing.c_str(), never, 1, 715806037, nullptr, message, sizeof message), 0);
  EXPECT_EQ(std::string(message).rfind("open error: ", 0), 0u) << message;
  EXPECT_EQ(pdf_write_single_page(missing.c_str(), never, 1, 715806038, nullptr, message, sizeof message), 0);
  EXPECT_EQ(std::string(message),
            "PDF output exceeds the 2 GiB file-size limit: estimated image stream=2147418114 bytes / "
            "PDF出力が2GiB上限を超えます");
  const struct {
    int32_t n, width, height;
  } invalid[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, -1}};
  for (const auto& c : invalid) {
    EXPECT_EQ(pdf_write_pages("x.pdf", pages, nullptr, c.n, c.width, c.height, message, sizeof message), 0);
    EXPECT_EQ(std::string(message), "invalid text PDF pages");
    EXPECT_EQ(pdf_write_single_page("x.pdf", c.n ? never : nullptr, c.width, c.height, nullptr, message,
                                    sizeof message),
              0);
    EXPECT_EQ(std::string(message), "invalid pixel-array image");
  }
  EXPECT_FALSE(orvtest::file_exists("x.pdf"));
}

TEST_F(PdfWriter, PixelArrayConversion) {
  char message[1024];
  int32_t w = 0, h = 0;
  // Grey: between width x height and four times that many usable elements.
  cmd_dim("grey", 5);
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

TEST_F(PdfWriterDeathTest, BadArrayNamesStopTheProgram) {
  char message[1024];
  int32_t w = 0, h = 0;
  EXPECT_EXIT(pdf_pixel_array_to_rgba("nothing", &w, &h, message, sizeof message), testing::ExitedWithCode(1),
              exact("Array not found"));
  EXPECT_EXIT(pdf_pixel_array_to_rgba("1bad", &w, &h, message, sizeof message), testing::ExitedWithCode(1),
              exact("Invalid array name"));
}

}  // namespace
