// Text layout and the built-in font: the glyph table, measuring, alignment, drawing with
// and without a transform, TEXTALIGN's words and messages, TEXTMETRICS and the point array.
#include "runtime/shapes/shapes_messages.h"
#include "runtime/shapes/text_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/shapes/font_align.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::hash_text;
using TextLayoutTest = orvtest::RuntimeTest;

// The lit pixels (red channel 255) of a black target as "x,y" texts, in row order.
std::vector<std::pair<int, int>> lit(const ArrayDesc* a) {
  // Callers rely on the order: front() is the leftmost pixel of the topmost lit row, back() the
  // rightmost of the lowest.
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      if (pixel(a, x, y).r == 255) out.emplace_back(x, y);
    }
  }
  return out;
}

// The smallest x and the smallest y are taken independently, so the corner need not be lit itself:
// the pixels (1, 0) and (0, 1) give (0, 0). With nothing lit both stay at 1 << 30, which matches
// no expected position.
std::pair<int, int> top_left(const ArrayDesc* a) {
  int mx = 1 << 30, my = 1 << 30;
  for (auto [x, y] : lit(a)) {
    mx = std::min(mx, x);
    my = std::min(my, y);
  }
  return {mx, my};
}

// Red must be 255 here, since lit() and top_left() see no other pixels.
void white_text() { font_set_state("default", "Regular", 12, 1, 255, 255, 255); }

// Each glyph is a string of 15 cells, three columns by five rows, read row by row with 1 for a lit
// cell: 'A' (65) is 010 / 101 / 111 / 101 / 101. Code points without an entry are expected to give
// kDefaultGlyph.
TEST_F(TextLayoutTest, GlyphTable) {
  const std::map<uint32_t, std::string> table = {
      {32, "000000000000000"}, {33, "010010010000010"}, {34, "101101000000000"}, {35, "101111101111101"},
      {37, "101001010100101"}, {38, "010101010101011"}, {39, "010010000000000"}, {40, "001010010010001"},
      {41, "100010010010100"}, {43, "000010111010000"}, {44, "000000000010100"}, {45, "000000111000000"},
      {46, "000000000000010"}, {47, "001001010100100"}, {48, "111101101101111"}, {49, "010110010010111"},
      {50, "111001111100111"}, {51, "111001111001111"}, {52, "101101111001001"}, {53, "111100111001111"},
      {54, "111100111101111"}, {55, "111001001001001"}, {56, "111101111101111"}, {57, "111101111001111"},
      {58, "000010000010000"}, {59, "000010000010100"}, {60, "001010100010001"}, {61, "000111000111000"},
      {62, "100010001010100"}, {65, "010101111101101"}, {66, "110101110101110"}, {67, "011100100100011"},
      {68, "110101101101110"}, {69, "111100110100111"}, {70, "111100110100100"}, {71, "011100101101011"},
      {72, "101101111101101"}, {73, "111010010010111"}, {74, "001001001101010"}, {75, "101101110101101"},
      {76, "100100100100111"}, {77, "101111111101101"}, {78, "101111111111101"}, {79, "111101101101111"},
      {80, "110101110100100"}, {81, "111101101111001"}, {82, "110101110101101"}, {83, "011100111001110"},
      {84, "111010010010010"}, {85, "101101101101111"}, {86, "101101101101010"}, {87, "101101111111101"},
      {88, "101101010101101"}, {89, "101101010010010"}, {90, "111001010100111"}, {91, "011010010010011"},
      {92, "100100010001001"}, {93, "110010010010110"}, {95, "000000000000111"},
  };
  // A key written twice in the list would be dropped by the map without notice; the count catches
  // that.
  ASSERT_EQ(table.size(), 59u);
  // The range runs past 255 so that a lookup cutting the code point to a byte would fail: 289
  // would come out as 33, the exclamation mark.
  for (uint32_t cp = 0; cp < 300; ++cp) {
    uint32_t folded = cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    auto it = table.find(folded);
    EXPECT_EQ(font_bitmap_glyph(cp), it == table.end() ? std::string(kDefaultGlyph) : it->second) << cp;
  }
  EXPECT_STREQ(font_bitmap_glyph('?'), font_bitmap_glyph('$'));
  EXPECT_STREQ(font_bitmap_glyph('0'), font_bitmap_glyph('O'));
  // Cut to its low byte, 0x3042 would be 0x42, the letter B, so the default glyph shows that the
  // higher bits count.
  EXPECT_STREQ(font_bitmap_glyph(0x3042), kDefaultGlyph);
  EXPECT_STREQ(font_bitmap_glyph(0xFFFFFFFFu), kDefaultGlyph);
}

// Two glyphs of three columns with one empty column between them make 3 + 1 + 3 = 7; nothing is
// added after the last glyph. The five rows all lie above the baseline, hence ascent 5 and descent
// 0.
TEST_F(TextLayoutTest, BuiltInMeasurement) {
  TextMetrics m{};
  font_measure_text("Ab", &m);
  EXPECT_EQ(m.width, 7);
  EXPECT_EQ(m.height, 5);
  EXPECT_EQ(m.ascent, 5);
  EXPECT_EQ(m.descent, 0);
  EXPECT_EQ(m.lineHeight, 5);
  EXPECT_EQ(m.right, 7);
  EXPECT_EQ(m.bottom, 5);
  EXPECT_EQ(m.charCount, 2);
  // Clusters: a letter with a combining mark is one character; a flag pair is one.
  EXPECT_EQ(font_count_graphemes("e\xCC\x81x"), 2);
  EXPECT_EQ(font_count_graphemes("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"), 1);
  EXPECT_EQ(font_count_graphemes(nullptr), 0);
  // m still holds the 7 and 5 of the first call, so these zeros show that the fields are written
  // even for an empty text.
  font_measure_text("", &m);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.height, 0);
  EXPECT_EQ(m.charCount, 0);
  font_measure_text(nullptr, &m);
  EXPECT_EQ(m.ascent, 0);
  // The lit cells of "1" are 010 / 110 / 010 / 010 / 111, so 1 + 2 + 1 + 1 + 3 = 8.
  EXPECT_EQ(font_count_glyph_cells("1"), 8);
  EXPECT_EQ(font_count_glyph_cells(" "), 0);
}

// The box of "Ab" is 7 by 5. RIGHT and BOTTOM subtract all of it, 10 - 7 = 3 and 10 - 5 = 5;
// CENTER and MIDDLE subtract half, where 6.5 and 7.5 are expected as 7 and 8. BASELINE subtracts
// the ascent, which is also 5.
TEST_F(TextLayoutTest, AlignmentPlacesTheFirstCell) {
  white_text();
  struct Case {
    const char* h;
    const char* v;
    int x, y;  // top-left pixel of "Ab" drawn at (10, 10)
  } cases[] = {
      {"LEFT", "TOP", 10, 10},   {"CENTER", "MIDDLE", 7, 8}, {"RIGHT", "BOTTOM", 3, 5},
      {"左", "BASELINE", 10, 5}, {"右", "下", 3, 5},          {"center", "middle", 7, 8},
  };
  for (const Case& c : cases) {
    ArrayDesc* t = screen_filled("t", 20, 20, 0, 0, 0, 255);
    cmd_draw_textalign("t", c.h, c.v);
    font_draw_text("t", 10, 10, "Ab");
    // "A" lights column 1 of its first row and column 0 of its second.
    EXPECT_EQ(top_left(t), std::make_pair(c.x, c.y)) << c.h << " " << c.v;
    EXPECT_EQ(pixel(t, c.x + 1, c.y).r, 255) << c.h;
    EXPECT_EQ(pixel(t, c.x, c.y).r, 0) << c.h;
  }
}

TEST_F(TextLayoutTest, DrawsGlyphsInTheFontColour) {
  ArrayDesc* t = screen_filled("t", 12, 6, 0, 0, 0, 255);
  // The name in capitals selects the built-in font just as "default" does. A red of 10 tells the
  // text apart from the stroke's 200 set below.
  font_set_state("DEFAULT", "Regular", 12, 1, 10, 20, 30);
  // Neither the clip nor the paints play a part.
  cmd_draw_moveto("t", 0, 0);
  cmd_draw_lineto("t", 1, 0);
  cmd_draw_lineto("t", 1, 1);
  cmd_draw_closepath("t");
  cmd_draw_clip("t");
  cmd_draw_strokeset("t", 200, 0, 0, 255);
  font_draw_text("t", 0, 0, "b1");
  // "b" uses the glyph of "B": 110 / 101 / 110 / 101 / 110.
  EXPECT_EQ(pixel(t, 0, 0).r, 10);
  EXPECT_EQ(pixel(t, 0, 0).g, 20);
  EXPECT_EQ(pixel(t, 2, 0).b, 0);
  EXPECT_EQ(pixel(t, 1, 1).r, 0);
  EXPECT_EQ(pixel(t, 2, 1).b, 30);
  EXPECT_EQ(pixel(t, 5, 0).r, 10);  // "1" starts at x 4: 010
  EXPECT_EQ(pixel(t, 4, 0).r, 0);
  EXPECT_EQ(lit(t).size(), 0u);
  // Partly outside: the cells inside are drawn, no error.
  white_text();
  ArrayDesc* u = screen_filled("u", 3, 3, 0, 0, 0, 255);
  // "H" is 101 / 101 / 111 / 101 / 101. Moved by (-1, -2) it loses its first column and its first
  // two rows; what is left is 11, 01 and 01, the four pixels expected.
  font_draw_text("u", -1, -2, "H");
  EXPECT_EQ(lit(u), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {1, 2}}));
  font_draw_text("u", 0, 0, "");
  font_draw_text("u", 0, 0, nullptr);
}

TEST_F(TextLayoutTest, MathModeAndTransformMapEachCell) {
  white_text();
  ArrayDesc* t = screen_filled("t", 10, 10, 0, 0, 0, 255);
  cmd_draw_origin("t", 0, 9);
  // With the origin at pixel row 9 and y counted upwards, y 5 becomes row 9 - 5 = 4.
  cmd_draw_mode("t", "MATH");
  font_draw_text("t", 1, 5, "I");  // anchor maps to pixel (1, 4); rows go down
  EXPECT_EQ(lit(t).front(), std::make_pair(1, 4));
  EXPECT_EQ(lit(t).back(), std::make_pair(3, 8));

  // translateX alone counts as a transform, and a named system font is not used then:
  // the cells are those of the built-in font, shifted by 3.
  ArrayDesc* a = screen_filled("a", 12, 8, 0, 0, 0, 255);
  ArrayDesc* b = screen_filled("b", 12, 8, 0, 0, 0, 255);
  font_draw_text("a", 4, 1, "A");
  cmd_draw_translate("b", 3, 0);
  font_set_state("DejaVu Sans", "Regular", 12, 1, 255, 255, 255);
  font_draw_text("b", 1, 1, "A");
  EXPECT_EQ(lit(a), lit(b));
  // Scale 2: separated dots, one pixel per cell.
  ArrayDesc* s = screen_filled("s", 12, 12, 0, 0, 0, 255);
  // The bar is row 2 of its glyph, so it lands on y 2 * 2 = 4, with its columns 0, 1 and 2 on x 0,
  // 2 and 4. The position of a cell is scaled, not its size.
  cmd_draw_scale("s", 2, 2);
  white_text();
  font_draw_text("s", 0, 0, "-");
  EXPECT_EQ(lit(s), (std::vector<std::pair<int, int>>{{0, 4}, {2, 4}, {4, 4}}));
}

TEST_F(TextLayoutTest, TextAlignWords) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  struct Case {
    const char* word;
    int h;  // -1: not a horizontal word
    int v;  // -1: not a vertical word
  } cases[] = {
      {"LEFT", 0, -1},   {"左", 0, -1},          {"DEFAULT", 0, 0}, {"初期値", 0, 0},
      {"Center", 1, -1}, {"中央", 1, 2},         {"RIGHT", 2, -1},  {"右", 2, -1},
      {"top", -1, 0},    {"上", -1, 0},          {"BASELINE", -1, 1}, {"ベースライン", -1, 1},
      {"MIDDLE", -1, 2}, {"BOTTOM", -1, 3},      {"下", -1, 3},
  };
  for (const Case& c : cases) {
    if (c.h >= 0) {
      cmd_draw_textalign("t", c.word, nullptr);
      EXPECT_EQ(t->draw.textAlignH, c.h) << c.word;
    }
    if (c.v >= 0) {
      cmd_draw_textalign("t", "LEFT", c.word);
      EXPECT_EQ(t->draw.textAlignV, c.v) << c.word;
    }
  }
  // Sets the vertical alignment to 3, a value other than the default 0, so that keeping it can be
  // told from resetting it.
  cmd_draw_textalign("t", "RIGHT", "BOTTOM");
  cmd_draw_textalign("t", "CENTER", nullptr);  // the vertical alignment stays
  EXPECT_EQ(t->draw.textAlignV, 3);
  // Numbers outside the range fall back to the name of value 0.
  EXPECT_STREQ(font_align_h_name(7), "LEFT");
  EXPECT_STREQ(font_align_v_name(-1), "TOP");
}

TEST_F(TextLayoutTest, TextAlignMessages) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  EXPECT_EXIT(cmd_draw_textalign("t", "", nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgTextAlignMissingH));
  EXPECT_EXIT(cmd_draw_textalign("t", nullptr, "TOP"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgTextAlignMissingH));
  EXPECT_EXIT(cmd_draw_textalign("t", "MIDDLE", nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgTextAlignBadH));
  // An empty vertical word is an error, while a null one leaves the alignment as it is.
  EXPECT_EXIT(cmd_draw_textalign("t", "LEFT", ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgTextAlignMissingV));
  EXPECT_EXIT(cmd_draw_textalign("t", "LEFT", "左"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgTextAlignBadV));
  // The checks above compare against the constants themselves and would follow a changed wording;
  // these literals pin it.
  EXPECT_EQ(std::string(kDrawMsgTextAlignMissingH),
            "DRAW TEXTALIGN failed: missing horizontal align / 【DRAW】TEXTALIGN の横揃えが指定されていません。");
  EXPECT_EQ(std::string(kDrawMsgTextAlignBadH),
            "DRAW TEXTALIGN failed: unsupported horizontal align / 【DRAW】TEXTALIGN の横揃えは LEFT / CENTER / RIGHT / DEFAULT を指定してください。");
  EXPECT_EQ(std::string(kDrawMsgTextAlignMissingV),
            "DRAW TEXTALIGN failed: missing vertical align / 【DRAW】TEXTALIGN の縦位置が指定されていません。");
  EXPECT_EQ(std::string(kDrawMsgTextAlignBadV),
            "DRAW TEXTALIGN failed: unsupported vertical align / 【DRAW】TEXTALIGN の縦位置は TOP / BASELINE / MIDDLE / BOTTOM / DEFAULT を指定してください。");
  EXPECT_EXIT(cmd_draw_textalign("missing", "LEFT", nullptr), ::testing::ExitedWithCode(1),
              "Array not found");
  shapetest::numbers("flat", {1, 2, 3});
  EXPECT_EXIT(font_draw_text("flat", 0, 0, "A"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW error: ピクセル配列ではない配列が指定されました。SCREEN等でピクセル配列に変換してください。"));
}

TEST_F(TextLayoutTest, TextMetricsHash) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_textalign("t", "CENTER", "BASELINE");
  // An entry that is there beforehand must survive: the metrics are added to an existing hash, not
  // put in its place.
  hash_set_string("m", "keep", "me");
  cmd_draw_textmetrics("m", "t", "Ab");
  const std::vector<std::string> want_keys = {"keep",  "width",    "height", "ascent",   "descent",
                                              "lineHeight", "left", "right", "top",      "bottom",
                                              "charCount", "alignH", "alignV", "fontName", "fontStyle",
                                              "fontSize", "text"};
  std::vector<std::string> keys;
  // The entry list runs from the newest key to the oldest.
  for (HashEntry* e = hash_find("m")->entries; e; e = e->next) keys.insert(keys.begin(), e->key);
  EXPECT_EQ(keys, want_keys);
  EXPECT_EQ(hash_get_number("m", "width"), 7);
  EXPECT_EQ(hash_get_number("m", "charCount"), 2);
  EXPECT_EQ(hash_text("m", "alignH"), "CENTER");
  EXPECT_EQ(hash_text("m", "alignV"), "BASELINE");
  EXPECT_EQ(hash_text("m", "fontName"), "default");
  EXPECT_EQ(hash_text("m", "fontStyle"), "Regular");
  EXPECT_EQ(hash_get_number("m", "fontSize"), 12);
  EXPECT_EQ(hash_text("m", "text"), "Ab");
  EXPECT_EQ(hash_text("m", "keep"), "me");
  cmd_draw_textmetrics("m", "t", nullptr);
  EXPECT_EQ(hash_get_number("m", "width"), 0);
  EXPECT_EQ(hash_text("m", "text"), "");
}

TEST_F(TextLayoutTest, TextAsPointArray) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  // The result is a flat list of x, y pairs, one per lit cell, glyph after glyph and row by row.
  // The bar lies in row 2, so y is 20 + 2 = 22. The second glyph starts at x 10 + 4 = 14 and its
  // lit middle column is 15; its row 3 is empty, so y 23 is missing.
  cmd_draw_text_array("p", "t", 10, 20, "-!");
  EXPECT_EQ(contents("p"), (std::vector<double>{10, 22, 11, 22, 12, 22, 15, 20, 15, 21, 15, 22, 15, 24}));
  // The single glyph is 3 by 5, so its box starts at (10 - 3, 20 - 5) = (7, 15); its one lit cell,
  // column 1 of row 4, lands on (8, 19).
  cmd_draw_textalign("t", "RIGHT", "BOTTOM");
  cmd_draw_text_array("p", "t", 10, 20, ".");
  EXPECT_EQ(contents("p"), (std::vector<double>{8, 19}));
  // p holds a point from the call before; an empty text must leave the array in existence but
  // without elements.
  cmd_draw_text_array("p", "t", 0, 0, "");
  EXPECT_EQ(array_element_count(array_find("p")), 0);
  EXPECT_EQ(array_find("p")->used_count, 0);
}

}  // namespace
