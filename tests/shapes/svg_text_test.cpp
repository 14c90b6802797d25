// SVG text elements: escaping, font attributes, the transform matrix, alignment shared with
// the raster copy, output modes, the clip fallback, long texts kept whole, and documents of
// the elements (hostile texts and font names among them) checked by xmllint and rsvg-convert.
#include "runtime/shapes/svg_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/golden_spiral_forms.h"
#include "runtime/shapes/text_layout.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::element_keys;
using shapetest::hash_text;
using SvgTextTest = orvtest::RuntimeTest;
using SvgTextFileTest = orvtest::RuntimeWorkDirTest;

// Takes the first key in the order element_keys gives. A hash without elements yields an empty
// string, so a missing element shows up as a failed comparison and front() is not called on an
// empty vector.
std::string first_element(const char* hash) {
  std::vector<std::string> keys = element_keys(hash);
  return keys.empty() ? "" : hash_text(hash, keys.front().c_str());
}

// The smallest x and the smallest y are found separately, so the pair is the corner of a bounding
// box and need not be a lit pixel itself: lit pixels (3,5) and (4,2) give (3,2). Only a red of
// exactly 255 counts, so the text must be drawn in full red on a darker ground. With nothing lit
// both values stay at 1 << 30.
std::pair<int, int> top_left_lit(const ArrayDesc* a) {
  int mx = 1 << 30, my = 1 << 30;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      if (pixel(a, x, y).r == 255) {
        mx = std::min(mx, x);
        my = std::min(my, y);
      }
    }
  }
  return {mx, my};
}

// The apostrophe is left as it is while the double quote is escaped, and a null text gives an
// empty string.
TEST_F(SvgTextTest, Escaping) {
  EXPECT_EQ(std::string(svg_escape_xml_text("a&b<c>\"d'e").c_str()), "a&amp;b&lt;c&gt;&quot;d'e");
  EXPECT_EQ(std::string(svg_escape_xml_text(nullptr).c_str()), "");
  EXPECT_EQ(std::string(svg_escape_xml_text("日本").c_str()), "日本");
  // Only XML characters come out: ill-formed UTF-8 as U+FFFD, the two non-characters
  // U+FFFE and U+FFFF as U+FFFD, C0 controls dropped but TAB, LF and CR.
  const struct {
    // Some literals are split because a hex escape takes in all hex digits that follow it: "\x01b"
    // would be the single byte 0x1b, not 0x01 and then b.
    const char* text;
    // Ill-formed input is replaced byte by byte: the three bytes ED A0 80 of an encoded surrogate
    // give three U+FFFD, and C0 AF gives two, with the "<" behind it still escaped. A U+FFFD
    // already in the text passes through once.
    const char* want;
  } cases[] = {
      {"a\x01" "b\x1f" "c\x7f", "abc\x7f"},
      {"t\tl\nc\r", "t\tl\nc\r"},
      {"x\xff" "y\xc3", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
      {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xc0\xaf<", "\xEF\xBF\xBD\xEF\xBF\xBD&lt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(svg_escape_xml_text(c.text).c_str()), c.want) << c.text;
}

TEST_F(SvgTextTest, PlainElement) {
  screen_filled("t", 30, 20, 0, 0, 0, 255);
  // With no other transform the origin is added to the position itself: (3,4) with origin (2,1)
  // becomes x=5, y=5, and the element has no transform attribute.
  cmd_draw_origin("t", 2, 1);
  font_set_state("default", "Regular", 12, 1, 10, 20, 30);
  cmd_draw_text_svg("h", "t", 3, 4, "x & <y>");
  EXPECT_EQ(first_element("h"),
            "<text x=\"5\" y=\"5\" font-family=\"monospace\" font-size=\"12\" font-weight=\"normal\" "
            "font-style=\"normal\" fill=\"rgba(10,20,30,1)\">x &amp; &lt;y&gt;</text>");
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "30");
  EXPECT_EQ(hash_text("h", "__svgmeta.height"), "20");
  EXPECT_EQ(hash_text("h", "__svgmeta.canvas"), "t");
  // A null text still appends an element, with empty content. It is the second one in the hash, so
  // its key is the number 2 padded to twelve digits.
  cmd_draw_text_svg("h", "t", 0, 0, nullptr);
  EXPECT_EQ(hash_text("h", "000000000002").find("></text>") != std::string::npos, true);
}

// The rows pin the mapping from font state to attributes: the built-in name becomes monospace,
// size 0 becomes 12, and "Oblique" becomes italic. Style words are matched by case here, so "BOLD"
// leaves the weight normal, although the raster drawing of a system font ignores case.
TEST_F(SvgTextTest, FontAttributes) {
  screen_filled("t", 10, 10, 0, 0, 0, 255);
  struct Case {
    const char* name;
    const char* style;
    double size;
    const char* want;
  } cases[] = {
      {"Default", "Bold", 12, "font-family=\"monospace\" font-size=\"12\" font-weight=\"bold\" font-style=\"normal\""},
      {"DejaVu Sans", "Bold Italic", 10.5, "font-family=\"DejaVu Sans\" font-size=\"10.5\" font-weight=\"bold\" font-style=\"italic\""},
      {"DejaVu Sans", "BOLD", 12, "font-family=\"DejaVu Sans\" font-size=\"12\" font-weight=\"normal\" font-style=\"normal\""},
      {"DejaVu Sans", "Oblique", 0, "font-family=\"DejaVu Sans\" font-size=\"12\" font-weight=\"normal\" font-style=\"italic\""},
      {"A\"<&B", "", 12, "font-family=\"A&quot;&lt;&amp;B\" font-size=\"12\" font-weight=\"normal\" font-style=\"normal\""},
  };
  int n = 0;
  for (const Case& c : cases) {
    font_set_state(c.name, c.style, c.size, 0, 0, 0, 0);
    cmd_draw_text_svg("h", "t", 0, 0, "A");
    // The calls append to one hash, so row n is read back under element number n. Numbering starts
    // at 1, hence the increment before use.
    const std::string e = hash_text("h", svg_element_key(++n).c_str());
    EXPECT_NE(e.find(c.want), std::string::npos) << e;
  }
}

TEST_F(SvgTextTest, TransformMatrix) {
  ArrayDesc* t = screen_filled("t", 40, 20, 0, 0, 0, 255);
  ArrayDesc* plain = screen_filled("p", 40, 20, 0, 0, 0, 255);
  font_set_state("default", "Regular", 12, 1, 255, 255, 255);
  cmd_draw_origin("t", 5, 7);
  cmd_draw_origin("p", 5, 7);
  // Once a translation is set, the origin moves into the matrix: 5 + 10 gives 15 and 7 + 0 gives
  // 7, while x and y keep the values passed in, 1 and 2.
  cmd_draw_translate("t", 10, 0);
  cmd_draw_text_svg("h", "t", 1, 2, "A");
  // rfind with start position 0 can match only at the beginning, so a result of 0 means the
  // element starts with this text.
  EXPECT_EQ(first_element("h").rfind("<text x=\"1\" y=\"2\" transform=\"matrix(1 0 0 1 15 7)\" font-family=", 0), 0u)
      << first_element("h");
  // The raster copy is shifted by 10 pixels as well.
  cmd_draw_text_svg("g", "p", 1, 2, "A");
  // Both screens have the same origin, so the lit corners differ by the translation alone.
  EXPECT_EQ(top_left_lit(t).first, top_left_lit(plain).first + 10);
  EXPECT_EQ(top_left_lit(t).second, top_left_lit(plain).second);

  // MATH mode: y negated, the angle kept, translateY negated.
  screen_filled("m", 40, 20, 0, 0, 0, 255);
  cmd_draw_mode("m", "MATH");
  cmd_draw_rotate("m", 90);
  cmd_draw_translate("m", 0, 3);
  cmd_draw_scale("m", 2, 1);
  // The matrix is rotation times scale: cos 90 x 2, sin 90 x 2, -sin 90 x 1, cos 90 x 1, then 0
  // and -3. The cosine comes out as about 6.1e-17 because pi/2 has no exact double, and the
  // expected string pins that residue to twelve significant digits.
  cmd_draw_text_svg("k", "m", 4, 6, "A");
  EXPECT_EQ(first_element("k").rfind("<text x=\"4\" y=\"-6\" transform=\"matrix(1.22464679915e-16 2 -1 6.12323399574e-17 0 -3)\"", 0), 0u)
      << first_element("k");
}

// The anchor (10,10) must be shifted to (7,8) in both outputs. If the alignment were applied in
// only one of them, or twice in one, the element and the lit corner would part.
TEST_F(SvgTextTest, AlignmentSharedByRasterAndElement) {
  ArrayDesc* t = screen_filled("t", 30, 20, 0, 0, 0, 255);
  font_set_state("default", "Regular", 12, 1, 255, 255, 255);
  cmd_draw_textalign("t", "CENTER", "MIDDLE");
  cmd_draw_text_svg("h", "t", 10, 10, "Ab");
  EXPECT_EQ(first_element("h").rfind("<text x=\"7\" y=\"8\" ", 0), 0u) << first_element("h");
  EXPECT_EQ(top_left_lit(t), std::make_pair(7, 8));
}

TEST_F(SvgTextTest, OutputModesAndClip) {
  font_set_state("default", "Regular", 12, 1, 255, 255, 255);
  ArrayDesc* r = screen_filled("r", 20, 10, 0, 0, 0, 255);
  cmd_draw_output("r", "RASTER");
  cmd_draw_text_svg("h", "r", 1, 1, "A");
  // This has to come before any other use of "h": RASTER output must not even create the hash.
  EXPECT_EQ(hash_find("h"), nullptr);
  EXPECT_EQ(pixel(r, 2, 1).r, 255);

  ArrayDesc* v = screen_filled("v", 20, 10, 0, 0, 0, 255);
  cmd_draw_output("v", "VECTOR");
  cmd_draw_text_svg("h", "v", 1, 1, "A");
  EXPECT_EQ(element_keys("h").size(), 1u);
  // The same text at the same place lit pixel (2,1) in the RASTER case above, so black here shows
  // that VECTOR draws nothing on the canvas.
  EXPECT_EQ(pixel(v, 2, 1).r, 0);

  ArrayDesc* c = screen_filled("c", 20, 10, 0, 0, 0, 255);
  // The clip path ends at x = 2, while the glyph drawn at (1,1) reaches column 3, so part of the
  // text lies outside it.
  cmd_draw_moveto("c", 0, 0);
  cmd_draw_lineto("c", 2, 0);
  cmd_draw_lineto("c", 2, 9);
  cmd_draw_lineto("c", 0, 9);
  cmd_draw_closepath("c");
  cmd_draw_clip("c");
  cmd_draw_text_svg("k", "c", 1, 1, "A");
  std::vector<std::string> keys = element_keys("k");
  // Without this check the loop below would pass on an empty hash. Under a clip the text comes out
  // as rect elements in place of a text element.
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(hash_text("k", k.c_str()).rfind("<rect", 0), 0u);
  // The temporary canvas is still registered under its name after the call.
  ASSERT_NE(array_find(kSvgTextTempCanvas), nullptr);
  // Text ignores the clip on the target itself.
  EXPECT_EQ(pixel(c, 3, 2).r, 255);
}

TEST_F(SvgTextTest, LongTextKeptWhole) {
  screen_filled("t", 10, 10, 0, 0, 0, 255);
  // Each repeat is 5 bytes (three for the kanji, one each for & and x), so the loop stops at
  // exactly 10000 bytes. Escaping turns & into five bytes, which makes 2000 x 9 = 18000 bytes of
  // content.
  std::string text;
  while (text.size() < 10000) text += "日&x";
  cmd_draw_output("t", "VECTOR");
  cmd_draw_text_svg("h", "t", 0, 0, text.c_str());
  const std::string e = first_element("h");
  std::string escaped;
  // Going byte by byte is enough, because in UTF-8 the byte of & does not occur inside a
  // multi-byte character.
  for (char ch : text) escaped += ch == '&' ? std::string("&amp;") : std::string(1, ch);
  // The ">" and the closing tag fix both ends, so a text cut short or split over elements would
  // not match.
  EXPECT_NE(e.find(">" + escaped + "</text>"), std::string::npos);
}

TEST_F(SvgTextFileTest, ElementsMakeAValidDocument) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  screen_filled("t", 80, 40, 255, 255, 255, 255);
  font_set_state("DejaVu Sans", "Bold Italic", 9, 1, 0, 0, 128);
  cmd_draw_text_svg("h", "t", 2, 2, "a<b & \"c\" 'd'");
  font_set_state("A\"<&B", "Regular", 12, 1, 0, 0, 0);
  cmd_draw_text_svg("h", "t", 2, 14, "日本語");
  font_set_state("default", "Regular", 12, 1, 0, 0, 0);
  // The rotation stays in force for the label and for the curve, so the document mixes plain and
  // transformed elements, and text with another kind of shape.
  cmd_draw_rotate("t", 30);
  cmd_draw_text_svg("h", "t", 40, 20, "ROT");
  const IntPoint l[3] = {{1, 1}, {70, 30}, {5, 35}};
  curve_form_svg("h", "t", l, 3);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes d.svg
  // before xmllint opens it.
  std::ofstream("d.svg") << shapetest::svg_document("h");
  EXPECT_EQ(std::system("xmllint --noout d.svg"), 0);
  EXPECT_EQ(std::system("rsvg-convert d.svg -o d.png"), 0);
}

// Texts and a font name full of bytes no XML reader takes (controls, ill-formed UTF-8, the
// non-characters U+FFFE and U+FFFF, markup) still give a document that xmllint and
// rsvg-convert accept, in the plain, the transformed and the golden-spiral label elements.
TEST_F(SvgTextFileTest, HostileTextsMakeAValidDocument) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  const char* kHostile[] = {"\x01\x02\x1b[0m\x7f", "bad \xff\xfe\xc3 end", "\xef\xbf\xbe\xef\xbf\xbf",
                            "]]><!-- & \"'<x/>", "\xed\xa0\x80\xf4\x90\x80\x80"};
  screen_filled("t", 220, 140, 255, 255, 255, 255);
  int y = 0;
  for (const char* text : kHostile) {
    // The same bytes serve as font name and as text, so both the attribute and the content have to
    // be cleaned.
    font_set_state(text, "Bold", 9, 1, 0, 0, 0);
    // y grows inside the call, which puts the five texts at 12, 24, 36, 48 and 60.
    cmd_draw_text_svg("h", "t", 2, y += 12, text);
  }
  cmd_draw_rotate("t", 15);
  cmd_draw_text_svg("h", "t", 10, 10, kHostile[1]);
  // The rotation is set back so that the spiral and its labels are written without it.
  cmd_draw_rotate("t", 0);
  font_set_state(kHostile[0], "Regular", 12, 1, 0, 0, 0);
  cmd_draw_golden_spiral_svg("h", "t", 0, 0, 200, 124, 3, nullptr, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const std::string document = shapetest::svg_document("h");
  // A document could also pass the tools if the font name were dropped. This shows that it is
  // kept, with the bad bytes replaced.
  EXPECT_NE(document.find("font-family=\"bad \xEF\xBF\xBD"), std::string::npos);
  std::ofstream("d.svg") << document;
  EXPECT_EQ(std::system("xmllint --noout d.svg"), 0);
  EXPECT_EQ(std::system("rsvg-convert d.svg -o d.png"), 0);
}

}  // namespace
