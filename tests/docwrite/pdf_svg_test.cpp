// SAVEPDF of an SVG element hash: the operators of every element kind from a table of
// element texts, the attribute reader's quirks, the vector page as qpdf and pdfinfo see it,
// the picture page of the canvas with its text layer and notices, and the missing canvas.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "docwrite/pdf_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/docwrite/pdf_svg.h"
#include "runtime/docwrite/savepdf_messages.h"

using officetest::OfficeTest;
using officetest::result;
using pdftest::count_of;

namespace {

// Checks how SVG elements stored in a hash become PDF operators, pages, log notices and errors.
// The element tests call the translator directly with a page height and two buffers, one for
// drawing and one for the text layer. The page tests fill a hash through make_doc, save it and
// read the file back as bytes. Documents with shapes alone stay vector, whereas a text or
// unsupported element moves the save to a picture page, which needs the pixel array named under
// __svgmeta.canvas. Checks with outside PDF tools come after byte checks that need none.
class PdfSvg : public OfficeTest {};

// Zero padding makes text order agree with number order: 2 and 10 become 000000000002 and
// 000000000010, while a plain "10" would sort before "2". Twelve digits and the terminator fit the
// 16 bytes.
std::string key(int n) {
  char k[16];
  std::snprintf(k, sizeof k, "%012d", n);
  return k;
}

// Only adds or overwrites keys. Reusing a hash name with fewer elements leaves the old ones in
// place, so such a caller has to clear the hash first.
void make_doc(const char* hash, const std::vector<std::string>& elements, int width = 200, int height = 100) {
  hash_set_string(hash, "__svgmeta.width", std::to_string(width).c_str());
  hash_set_string(hash, "__svgmeta.height", std::to_string(height).c_str());
  for (size_t i = 0; i < elements.size(); ++i) hash_set_string(hash, key(static_cast<int>(i)).c_str(), elements[i].c_str());
}

// PDF counts y from the bottom, so with the page height of 100 each y turns into 100 - y. A
// rectangle is placed by its lower corner: y 20 and height 40 give 100 - 20 - 40 = 40. Colour
// parts are divided by 255 without clamping, so 300 is written as 1.17647.
TEST_F(PdfSvg, ElementOperators) {
  // Four curves starting from the rightmost point. The control points lie 10 × 0.55228 = 5.5228
  // from the axis points, giving 55.5228 and 44.4772. The centre keeps y 50 because 100 - 50 is 50
  // again, and the ellipse with equal radii shares the same points.
  const std::string circle_points =
      "60 50 m 60 55.5228 55.5228 60 50 60 c 44.4772 60 40 55.5228 40 50 c 40 44.4772 44.4772 40 50 40 c "
      "55.5228 40 60 44.4772 60 50 c ";
  const struct {
    const char* element;
    // kNothing and kUnsupported both write no operators, but they differ in effect: an unsupported
    // element forces the picture page. A rect or circle without usable paint is kNothing, while a
    // polygon without paint or a polyline without stroke is kUnsupported.
    SvgElementResult outcome;
    std::string operators;
  } cases[] = {
      {R"~(<line x1="0" y1="0" x2="100" y2="50"/>)~", SvgElementResult::kDrawn, "q 0 0 0 RG 1 w 0 100 m 100 50 l S Q\n"},
      {R"~(<line x1="0" y1="0" x2="1" y2="1" stroke="none" stroke-width="0.5"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 RG 1 w 0 100 m 1 99 l S Q\n"},
      {R"~(<line x1="0" y1="0" x2="1" y2="1" stroke="rgb(300,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 1.17647 0 0 RG 1 w 0 100 m 1 99 l S Q\n"},
      {R"~(<linearGradient id="g" x1='0' y1='0' x2='1' y2='0'>)~", SvgElementResult::kDrawn,
       "q 0 0 0 RG 1 w 0 100 m 1 100 l S Q\n"},
      {R"~(<line x1="0" y1="0" x2="1"/>)~", SvgElementResult::kUnsupported, ""},
      {R"~(<rect x="10" y="20" width="30" height="40" fill="rgb(255,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 1 0 0 rg 10 40 30 40 re f Q\n"},
      {R"~(<rect x="10" y="20" width="30" height="40" fill="rgba(255,0,0,0.2)" stroke="rgb(0,0,255)" stroke-width="3"/>)~",
       SvgElementResult::kDrawn, "q 1 0 0 rg 10 40 30 40 re f Q\nq 0 0 1 RG 3 w 10 40 30 40 re S Q\n"},
      {R"~(<rect rx="5" x="10" y="20" width="30" height="40" fill="rgb(0,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 rg 5 40 30 40 re f Q\n"},
      {R"~(<rect x="1" y="2" width="3" height="4" fill="none"/>)~", SvgElementResult::kNothing, ""},
      {R"~(<rect x="1" y="2" width="3" height="4" fill="#ff0000"/>)~", SvgElementResult::kNothing, ""},
      {R"~(<polygon points="0,0 10,0 10,10" fill="rgb(0,255,0)" stroke="rgb(0,0,255)" stroke-miterlimit="0" stroke-linejoin="round" stroke-linecap="square"/>)~",
       SvgElementResult::kDrawn, "q 0 100 m 10 100 l 10 90 l h 0 1 0 rg 2 J 1 j 1 M 0 0 1 RG 1 w B Q\n"},
      {R"~(<polygon points="0,0 10,0 10,10" fill="rgb(0,255,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 100 m 10 100 l 10 90 l h 0 1 0 rg f Q\n"},
      {R"~(<polygon points="0,0 10,0 10,10" stroke="rgb(0,0,255)" stroke-linejoin="bevel"/>)~", SvgElementResult::kDrawn,
       "q 0 100 m 10 100 l 10 90 l h 0 J 2 j 10 M 0 0 1 RG 1 w S Q\n"},
      {R"~(<polygon points="0,0 10,0 10,10"/>)~", SvgElementResult::kUnsupported, ""},
      {R"~(<polyline points=" 0 0,10	10
 20,x" stroke="rgba(255,0,0,0.2)" stroke-linecap="round"/>)~",
       SvgElementResult::kDrawn, "q 1 J 0 j 10 M 1 0 0 RG 1 w 0 100 m 10 90 l S Q\n"},
      {R"~(<polyline points="0 0,10 10"/>)~", SvgElementResult::kUnsupported, ""},
      {R"~(<polyline points="" stroke="rgb(0,0,0)"/>)~", SvgElementResult::kNothing, ""},
      {R"~(<path d="M 1 2 C 3 4, 5 6, 7 8" stroke="rgb(0,0,0)" fill="rgb(255,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 RG 1 w 1 98 m 3 96 5 94 7 92 c S Q\n"},
      {R"~(<path d="M 1 2 C 3 4, 5 6, 7 8 Z" stroke="rgb(0,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 RG 1 w 1 98 m 3 96 5 94 7 92 c S Q\n"},
      {R"~(<path d="M 0 0 L 10 10" stroke="rgb(0,0,0)"/>)~", SvgElementResult::kUnsupported, ""},
      {R"~(<path id="p" d="M 1 2 C 3 4, 5 6, 7 8" stroke="rgb(0,0,0)"/>)~", SvgElementResult::kUnsupported, ""},
      {R"~(<circle cx="50" cy="50" r="10" fill="rgb(0,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 rg " + circle_points + "f Q\n"},
      {R"~(<circle cx="50" cy="50" r="10" stroke="rgb(0,0,0)" stroke-width="2"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 RG 2 w " + circle_points + "S Q\n"},
      {R"~(<ellipse cx="50" cy="50" rx="10" ry="10" fill="rgb(0,0,0)"/>)~", SvgElementResult::kDrawn,
       "q 0 0 0 rg " + circle_points + "f Q\n"},
      {R"~(<circle cx="50" cy="50" r="10"/>)~", SvgElementResult::kNothing, ""},
      {R"~(<g transform="x">)~", SvgElementResult::kUnsupported, ""},
      {"", SvgElementResult::kUnsupported, ""},
      {"42", SvgElementResult::kUnsupported, ""},
  };
  for (const auto& c : cases) {
    // Fresh buffers for each case, so the comparison sees the operators of one element alone.
    PdfText content, layer;
    EXPECT_EQ(pdf_svg_element(c.element, 100, &content, &layer), c.outcome) << c.element;
    // The data pointer may be null when nothing was written, and std::string must not be built
    // from null.
    EXPECT_EQ(std::string(content.data ? content.data : ""), c.operators) << c.element;
    EXPECT_EQ(layer.length, 0u);
    pdf_text_free(&content);
    pdf_text_free(&layer);
  }
}

// Text is written with rendering mode 3, which is invisible: the picture shows the glyphs and the
// layer only makes them searchable. The baseline y 20 becomes 100 - 20 = 80.
TEST_F(PdfSvg, TextElementsGoToTheLayer) {
  PdfText content, layer;
  EXPECT_EQ(pdf_svg_element(R"~(<text x="10" y="20" font-size="10">a &lt; b &#65;</text>)~", 100, &content, &layer),
            SvgElementResult::kText);
  // The expected hex is built from the text after unescaping: &lt; has become <, while the numeric
  // reference &#65; stays as typed.
  char* hex = pdf_utf16_hex("a < b &#65;");
  EXPECT_EQ(std::string(layer.data), std::string("BT /F0 10 Tf 3 Tr 1 0 0 1 10 80 Tm <") + hex + "> Tj ET\n");
  mem_free(hex);
  EXPECT_EQ(content.length, 0u);
  // No content end, or no position: unsupported.
  EXPECT_EQ(pdf_svg_element(R"~(<text x="1" y="2">open)~", 100, &content, &layer), SvgElementResult::kUnsupported);
  // Without an x there is no position, so the element is refused even though its content is
  // complete.
  EXPECT_EQ(pdf_svg_element(R"~(<text y="2">a</text>)~", 100, &content, &layer), SvgElementResult::kUnsupported);
  pdf_text_free(&content);
  pdf_text_free(&layer);
  char* unescaped = pdf_unescape_xml("&amp;&lt;&gt;&quot;&apos;&#65;&amp");
  // Only the five named entities are replaced. A numeric reference, or a name without its
  // semicolon, is copied through.
  EXPECT_EQ(std::string(unescaped), "&<>\"'&#65;&amp");
  mem_free(unescaped);
}

// The reader looks for the name followed directly by = and a quote, so a space after = means not
// found. The match may be the tail of a longer name: asking for x in dx="1" x="2" gives 1. The
// value runs to the same kind of quote, which lets a single-quoted value hold a double quote, and
// a missing closing quote means not found.
TEST_F(PdfSvg, AttributeReader) {
  const struct {
    const char* element;
    const char* name;
    // The longest value returned; a longer one is cut, not refused, so abcdef with a limit of 3
    // gives abc.
    size_t limit;
    bool found;
    std::string value;
  } cases[] = {
      {R"~(<rect dx="1" x="2">)~", "x", 127, true, "1"},
      {R"~(<rect x= "2">)~", "x", 127, false, ""},
      {R"~(<rect x="2>)~", "x", 127, false, ""},
      {R"~(<rect x='a"b'>)~", "x", 127, true, "a\"b"},
      {R"~(<rect x="abcdef">)~", "x", 3, true, "abc"},
      {R"~(<rect y="1">)~", "x", 127, false, ""},
  };
  for (const auto& c : cases) {
    char* value = nullptr;
    EXPECT_EQ(pdf_svg_attr_text(c.element, c.name, c.limit, &value), c.found) << c.element;
    EXPECT_EQ(std::string(value ? value : ""), c.value) << c.element;
    // The caller owns the value and releases it with mem_free.
    mem_free(value);
  }
  double v = 0;
  // A number is read from the start of the value and a trailing unit is ignored; a value that
  // doesn't begin with a number fails.
  EXPECT_TRUE(pdf_svg_attr_number(R"~(<a w="12.5px">)~", "w", &v));
  EXPECT_EQ(v, 12.5);
  EXPECT_FALSE(pdf_svg_attr_number(R"~(<a w="px">)~", "w", &v));
  double rgb[3];
  // Three components are stored and the alpha is dropped, so rgba paints come out opaque.
  EXPECT_TRUE(pdf_parse_svg_color("rgba(1,2,3,0.5)", rgb));
  EXPECT_EQ(rgb[2], 3);
  EXPECT_TRUE(pdf_parse_svg_color("rgb(4, 5, 6) trailing", rgb));
  EXPECT_EQ(rgb[0], 4);
  // Names and hex colours are not parsed. That is why the rect filled with #ff0000 in the element
  // table draws nothing.
  EXPECT_FALSE(pdf_parse_svg_color("red", rgb));
  EXPECT_FALSE(pdf_parse_svg_color("#ff0000", rgb));
}

TEST_F(PdfSvg, VectorPage) {
  make_doc("doc", {R"~(<line x1="0" y1="0" x2="100" y2="50"/>)~"});
  // The returned text is the path actually written, with the extension added to "vec".
  ASSERT_EQ(result(cmd_savepdf_svg("vec", "doc", 1, 3)), "vec.pdf");
  const std::string pdf = orvtest::read_file("vec.pdf");
  const std::string content = "q 0 0 0 RG 1 w 0 100 m 100 50 l S Q\n";
  EXPECT_NE(pdf.find("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>\nendobj\n"),
            std::string::npos);
  // The length covers the operators with their own final newline, but not the newline put before
  // endstream. The table size 5 is the free entry 0 plus objects 1 to 4.
  EXPECT_NE(pdf.find("4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                     "\nendstream\nendobj\nxref\n0 5\n"),
            std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 5);
  // No visible keys: an empty content stream; a missing size is 256.
  hash_set_string("blank", "__svgmeta.canvas", "none");
  ASSERT_EQ(result(cmd_savepdf_svg("blank.pdf", "blank", 1, 3)), "blank.pdf");
  const std::string blank = orvtest::read_file("blank.pdf");
  EXPECT_NE(blank.find("/MediaBox [0 0 256 256]"), std::string::npos);
  EXPECT_NE(blank.find("4 0 obj\n<< /Length 0 >>\nstream\n\nendstream"), std::string::npos);
  // Pages that stay vector log no notice.
  EXPECT_FALSE(orvtest::file_exists("__SAVEPDF_ERROR.log"));
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  for (const char* name : {"vec.pdf", "blank.pdf"}) {
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(name, &report)) << name << report;
  }
  EXPECT_EQ(pdftest::pdfinfo_field("vec.pdf", "Page size"), "200 x 100 pts");
  // The line renders: black pixels along it, white elsewhere.
  int w = 0, h = 0;
  const auto rgb = pdftest::pdftoppm_rgb("vec.pdf", &w, &h);
  // The rendering has one pixel per point, so page coordinates can index the pixels directly.
  ASSERT_EQ(w, 200);
  ASSERT_EQ(h, 100);
  // Row 25, column 50, three bytes per pixel. The bound is loose because a renderer may blend the
  // line's edge with the white page.
  EXPECT_LT(rgb[(25 * 200 + 50) * 3], 200);  // (50, 25) lies on the line
  EXPECT_EQ(rgb[(90 * 200 + 150) * 3], 255);
}

TEST_F(PdfSvg, LongPolylineIsDrawnWhole) {
  std::string points;
  // x wraps at 200 and y at 100, so all points stay inside the default 200 by 100 page.
  for (int i = 0; i < 10000; ++i) points += std::to_string(i % 200) + "," + std::to_string(i % 100) + " ";
  make_doc("poly", {"<polyline points=\"" + points + "\" stroke=\"rgb(0,0,0)\"/>"});
  ASSERT_EQ(result(cmd_savepdf_svg("poly.pdf", "poly", 1, 3)), "poly.pdf");
  const std::string pdf = orvtest::read_file("poly.pdf");
  // Counting in the raw file works because the vector content stream is not compressed. 10000
  // points give one move and 9999 line segments.
  EXPECT_EQ(count_of(pdf, " m "), 1);
  EXPECT_EQ(count_of(pdf, " l "), 9999);
  EXPECT_NE(pdf.find("99 1 l S Q\n"), std::string::npos);  // the last point, (9999 % 200, 100 - 99)
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("poly.pdf", &report)) << report;
}

TEST_F(PdfSvg, TextSwitchesToThePicturePage) {
  std::vector<double> samples;
  // Four samples per pixel: the fourth, alpha, is 255 and the colours are 0, which makes the whole
  // canvas opaque black.
  for (int k = 0; k < 200 * 60 * 4; ++k) samples.push_back(k % 4 == 3 ? 255 : 0);
  pdftest::make_pixel_array("cv", 200, 60, samples);
  make_doc("chart",
           {R"~(<rect x="0" y="0" width="8" height="6" fill="rgb(0,0,0)"/>)~",
            R"~(<text x="1" y="30" font-size="12">Total &amp; 日本</text>)~"},
           200, 60);
  // The hash holds the canvas only by name, so the pixel array has to exist when the save runs.
  hash_set_string("chart", "__svgmeta.canvas", "cv");
  // The notices are logged whatever the report flag says.
  const std::string written = result(cmd_savepdf_svg("chart.pdf", "chart", 0, 8));
  ASSERT_EQ(written, "chart.pdf");
  const std::string pdf = orvtest::read_file("chart.pdf");
  EXPECT_NE(pdf.find("/MediaBox [0 0 200 60]"), std::string::npos);
  EXPECT_NE(pdf.find("/Width 200 /Height 60"), std::string::npos);
  EXPECT_NE(pdf.find("BT /F0 12 Tf 3 Tr 1 0 0 1 1 30 Tm <"), std::string::npos);
  // Twice the entries of the five-entry vector page, as the picture and the text layer bring
  // objects of their own.
  EXPECT_EQ(pdftest::check_xref(pdf), 10);
  const std::string log = orvtest::read_file("__SAVEPDF_ERROR.log");
  EXPECT_NE(log.find("Notice: chart.pdf |"), std::string::npos) << log;
  EXPECT_NE(log.find("| reason: text element was rasterized or omitted by the selected PDF backend"), std::string::npos);
  // The rect is a supported shape and text has its own notice, so nothing here counts as
  // unsupported.
  EXPECT_EQ(log.find("unsupported SVG elements were ignored"), std::string::npos);
  // An unsupported element alone switches too, and its notice is logged.
  make_doc("odd", {"<g>"});
  hash_set_string("odd", "__svgmeta.canvas", "cv");
  ASSERT_EQ(result(cmd_savepdf_svg("odd.pdf", "odd", 0, 8)), "odd.pdf");
  EXPECT_NE(orvtest::read_file("__SAVEPDF_ERROR.log").find("| reason: unsupported SVG elements were ignored"),
            std::string::npos);
  // Without text there is no layer, and so no font is written.
  EXPECT_EQ(orvtest::read_file("odd.pdf").find("/Font"), std::string::npos);
  // Without a canvas the save fails with the canvas message.
  make_doc("bare", {R"~(<text x="1" y="5">x</text>)~"});
  // A failed save returns an empty string, not null, which result would show as "<null>"; the
  // cause is read from the recoverable error.
  EXPECT_EQ(result(cmd_savepdf_svg("bare.pdf", "bare", 1, 8)), "");
  EXPECT_NE(std::string(rt_recoverable_error()->message).find(kSavePdfMsgSvgNoCanvas), std::string::npos);
  // Naming a canvas that doesn't exist fails like naming none, and neither attempt may leave a
  // file behind.
  hash_set_string("bare", "__svgmeta.canvas", "nosuch");
  EXPECT_EQ(result(cmd_savepdf_svg("bare.pdf", "bare", 1, 8)), "");
  EXPECT_FALSE(orvtest::file_exists("bare.pdf"));
  // A missing hash, and the #n forms.
  EXPECT_EQ(result(cmd_savepdf_svg("none.pdf", "missing", 1, 8)), "");
  EXPECT_NE(std::string(rt_recoverable_error()->message).find(": hash not found / "), std::string::npos);
  EXPECT_EQ(result(cmd_savepdf_svg_by_index(0, "chart", 1, 8)), "");
  // rfind with position 0 tests for a prefix, so the rest of the message may vary.
  EXPECT_EQ(std::string(rt_recoverable_error()->message).rfind("SAVEPDF failed: #0: stdout not supported for pdf", 0), 0u);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("chart.pdf", &report)) << report;
  // Finding the text proves that the invisible layer is readable, with &amp; unescaped and the
  // Japanese characters intact.
  EXPECT_NE(pdftest::pdftotext("chart.pdf").find("Total & 日本"), std::string::npos);
  // The picture page is deflated like every page picture and shows the canvas.
  EXPECT_NE(pdf.find("/Width 200 /Height 60 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"),
            std::string::npos);
  int w = 0, h = 0;
  // Every pixel is black like the canvas, so the layer leaves no visible mark.
  EXPECT_EQ(pdftest::pdftoppm_rgb("chart.pdf", &w, &h), std::vector<unsigned char>(200 * 60 * 3, 0));
}

// Whether a document needs the canvas: exactly the documents that switch to the picture
// page; nothing is written and the hash keeps its keys.
TEST_F(PdfSvg, NeedsCanvas) {
  const struct {
    const char* what;
    std::vector<std::string> elements;
    bool needs;
  } cases[] = {
      {"empty", {}, false},
      {"shapes", {R"~(<line x1="0" y1="0" x2="10" y2="5"/>)~", R"~(<rect x="1" y="2" width="3" height="4" fill="rgb(1,2,3)"/>)~"}, false},
      {"paintless rect", {R"~(<rect x="1" y="2" width="3" height="4"/>)~"}, false},
      {"text", {R"~(<line x1="0" y1="0" x2="10" y2="5"/>)~", R"~(<text x="1" y="5">x</text>)~"}, true},
      {"group", {"<g>"}, true},
      {"arc path", {R"~(<path d="M 0 0 A 5 5 0 0 1 10 0" stroke="rgb(0,0,0)"/>)~"}, true},
      {"polygon without paint", {R"~(<polygon points="0,0 5,0 5,5"/>)~"}, true},
  };
  for (const auto& c : cases) {
    // make_doc never removes keys, so without this clearing the elements of an earlier case would
    // decide a later, shorter one.
    hash_clear_by_name("doc");
    make_doc("doc", c.elements);
    const int32_t keys = hash_count("doc");
    EXPECT_EQ(pdf_svg_needs_canvas("doc"), c.needs) << c.what;
    EXPECT_EQ(hash_count("doc"), keys) << c.what;
  }
  // A missing hash answers false here, whereas saving it is an error.
  EXPECT_FALSE(pdf_svg_needs_canvas("missing"));
  EXPECT_TRUE(pdftest::leftover_free("."));
}

}  // namespace
