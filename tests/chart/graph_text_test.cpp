// Chart text: the chart's own digits, widths, script runs, the graph-font selection and
// the FontState kept as it was; the graph-font SVG texts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/draw/draw_state.h"
#include "support/runtime_fixture.h"

namespace {

// Draws text on small canvas arrays and reads the pixels back, or writes it as SVG and reads the
// elements from a hash. A canvas holds four numbers per pixel with alpha last, so pixel (2, 1) of
// a canvas 30 wide has its alpha at (30 + 2) * 4 + 3 = 131 past the option base. With no graph
// font set, text uses built-in 3 by 5 glyphs; setting one switches to real fonts, chosen for each
// run of Japanese or other script.
double alpha(ArrayDesc* a, int32_t x, int32_t y) {
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + 3);
}

// Finds ink only on a canvas created fully transparent, since every pixel with nonzero alpha
// counts.
std::set<std::pair<int, int>> inked(ArrayDesc* a) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (alpha(a, x, y) != 0) out.insert({x, y});
  return out;
}

// Names and styles are compared by content; the remaining fields must be exactly equal.
bool same_font_state(const FontState& a, const FontState& b) {
  return a.isDefault == b.isDefault && std::strcmp(a.name, b.name) == 0 &&
         std::strcmp(a.style, b.style) == 0 && a.size == b.size && a.r == b.r && a.g == b.g &&
         a.b == b.b && a.a == b.a;
}

}  // namespace

using GraphText = orvtest::RuntimeWorkDirTest;

TEST_F(GraphText, OwnFontDigits) {
  // The built-in glyphs are used only while no graph font is set, so this must hold before
  // drawing.
  ASSERT_FALSE(graph_font_is_set());
  ArrayDesc* a = graph_create_canvas("C", 30, 8, {0, 0, 0, 0}, 255);
  graph_draw_text(a, 30, 8, 1, 1, "12:30", {0, 0, 0, 255});
  // Each glyph's ink lies in its own 3-column cell, 4 pixels after the previous one.
  const char* text = "12:30";
  // Comparing the sum of glyph cells with the number of inked pixels shows that nothing was drawn
  // outside the cells checked in the loop.
  size_t total = 0;
  for (int i = 0; i < 5; ++i) {
    const char* rows = graph_bitmap_glyph(static_cast<unsigned char>(text[i]));
    ASSERT_NE(rows, nullptr);
    for (int cell = 0; cell < 15; ++cell) {
      // A glyph is 15 characters, row by row. For the colon (i = 2), cell 7 is column 1 of row 2,
      // so it lands at x = 1 + 8 + 1 = 10, y = 1 + 2 = 3.
      EXPECT_EQ(alpha(a, 1 + 4 * i + cell % 3, 1 + cell / 3), rows[cell] == '1' ? 255 : 0) << i << "/" << cell;
      total += rows[cell] == '1';
    }
  }
  EXPECT_EQ(inked(a).size(), total);
  // Four pixels a character less the gap after the last: 5 * 4 - 1 = 19.
  EXPECT_EQ(graph_text_width("12:30"), 19);

  a = graph_create_canvas("C", 30, 8, {0, 0, 0, 0}, 255);
  graph_draw_text(a, 30, 8, 1, 1, "ABC", {0, 0, 0, 255});
  EXPECT_TRUE(inked(a).empty());
  // Characters without a glyph leave no ink but still take up their width, 3 * 4 - 1 = 11.
  EXPECT_EQ(graph_text_width("ABC"), 11);
  // One accented letter counts as its two UTF-8 bytes here: 2 * 4 - 1 = 7.
  EXPECT_EQ(graph_text_width("\xc3\xa9"), 7);
  EXPECT_EQ(graph_text_width(""), 0);
  EXPECT_EQ(graph_text_width(nullptr), 0);
  EXPECT_EQ(graph_bitmap_glyph('A'), nullptr);
}

TEST_F(GraphText, ScriptsAndRuns) {
  // Many entries sit on the edges of the accepted ranges, such as 0x30FF inside and 0x3100 just
  // outside.
  const struct {
    uint32_t cp;
    bool japanese;
  } cps[] = {{0x3000, true}, {0x30FF, true}, {0x3100, false}, {0x31F0, true}, {0x4E00, true},
             {0x9FFF, true}, {0xFF01, true}, {0xFFF0, false}, {0x20000, true}, {0x323AF, true},
             {0x1B000, true}, {0x1B170, false}, {'A', false}, {0xE9, false}};
  for (const auto& c : cps) EXPECT_EQ(graph_is_japanese_code_point(c.cp), c.japanese) << c.cp;

  const char* cursor = "Value \xe5\x80\xa4!";
  // Starts as true so that the first run has to write false.
  bool jp = true;
  // Each call moves the cursor past the run it returns, and the caller frees that run. The space
  // stays with the Latin text before it.
  char* run = graph_next_script_run(&cursor, &jp);
  EXPECT_STREQ(run, "Value ");
  EXPECT_FALSE(jp);
  mem_free(run);
  run = graph_next_script_run(&cursor, &jp);
  EXPECT_STREQ(run, "\xe5\x80\xa4");
  EXPECT_TRUE(jp);
  mem_free(run);
  run = graph_next_script_run(&cursor, &jp);
  EXPECT_STREQ(run, "!");
  mem_free(run);
  EXPECT_EQ(graph_next_script_run(&cursor, &jp), nullptr);
}

TEST_F(GraphText, FontsAndStateKept) {
  EXPECT_STREQ(graph_font_for_script(false), "Arial");
  EXPECT_STREQ(graph_font_for_script(true), "Arial");
  // Slot 1 is the Japanese font only; other text keeps the Arial default.
  cmd_option_font(1, "Noto Sans CJK JP");
  EXPECT_TRUE(graph_font_is_set());
  EXPECT_STREQ(graph_font_for_script(false), "Arial");
  EXPECT_STREQ(graph_font_for_script(true), "Noto Sans CJK JP");

  // A copy, because font_state() points at the live state that drawing and measuring could change.
  FontState before = *font_state();
  ArrayDesc* a = graph_create_canvas("C", 120, 40, {255, 255, 255, 255}, 255);
  graph_draw_text(a, 120, 40, 2, 2, "Value \xe5\x80\xa4", {200, 0, 0, 255});
  EXPECT_GT(graph_measure_text("Value \xe5\x80\xa4", 12), 0);
  EXPECT_TRUE(same_font_state(before, *font_state()));

  // Unlike drawing and measuring, selecting a font is meant to leave the state changed.
  graph_select_font(true, 14);
  EXPECT_EQ(font_state()->isDefault, 0);
  EXPECT_STREQ(font_state()->name, "Noto Sans CJK JP");
  EXPECT_STREQ(font_state()->style, "Regular");
  EXPECT_EQ(font_state()->size, 14);
}

TEST_F(GraphText, SvgFontTexts) {
  // The quote in the name needs two layers of escaping: a backslash inside the quoted font name,
  // then the XML entity for the attribute.
  cmd_option_font(0, "Odd\"Name");
  cmd_option_font(1, "Noto Sans CJK JP");
  GraphTarget t{nullptr, hash_find_or_create("H"), "H", 800, 600, 1};
  int32_t& counter = t.counter;
  // One call writes one element per script run, so the counter goes from 1 to 3.
  graph_svg_text(&t, 10, 20, 12, {0, 0, 0, 255}, "Value \xe5\x80\xa4");
  ASSERT_EQ(counter, 3);
  std::string first = hash_get_text("H", "000000000001");
  std::string second = hash_get_text("H", "000000000002");
  // Preserved white space matters because this run ends in a space, which would otherwise be open
  // to collapsing.
  EXPECT_NE(first.find("x=\"10\" y=\"20\" font-family=\"&quot;Odd\\&quot;Name&quot;\" font-size=\"12\" "
                       "xml:space=\"preserve\" data-graph-font=\"1\" fill=\"rgba(0,0,0,1)\">Value </text>"),
            std::string::npos)
      << first;
  // The second run starts where the first ends, at 10 plus its measured width, printed with the
  // same twelve significant digits as the element.
  double latin = graph_measure_run("Value ", false, 12, nullptr);
  char x[64];
  std::snprintf(x, sizeof x, "x=\"%.12g\"", 10 + latin);
  EXPECT_NE(second.find(x), std::string::npos) << second;
  EXPECT_NE(second.find("font-family=\"&quot;Noto Sans CJK JP&quot;\""), std::string::npos) << second;
}
