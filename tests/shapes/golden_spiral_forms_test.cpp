// The golden spiral's DRAW entries: the point array of the generated points, the mirrors
// and words through the entries, the raster form with its guide figure and restored
// paints, and the SVG form's elements (outer rectangle, lines, labels with an escaped font
// family, spiral), its output modes and its rect-run fallback, checked by xmllint.
#include "runtime/shapes/golden_spiral_forms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::element_keys;
using shapetest::hash_text;
using GoldenSpiralForms = orvtest::RuntimeWorkDirTest;
using GoldenSpiralFormsDeath = orvtest::RuntimeWorkDirTest;
using V = std::vector<double>;

V spiral(double x, double y, double w, double h, double steps, const char* dir = nullptr,
         const char* corner = nullptr) {
  cmd_draw_golden_spiral_array("p", "t", x, y, w, h, steps, dir, 1, corner);
  return contents("p");
}

void svg(const char* hash, double x, double y, double w, double h, double steps, double guides = 1) {
  cmd_draw_golden_spiral_svg(hash, "t", x, y, w, h, steps, nullptr, guides, nullptr, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0);
}

// The FontState the labels read (the fixture puts it back).
void set_font(const char* name, const char* style, double size) {
  FontState* f = font_state();
  std::snprintf(f->name, sizeof f->name, "%s", name);
  std::snprintf(f->style, sizeof f->style, "%s", style);
  f->isDefault = std::string(name) == "default";
  f->size = size;
}

TEST_F(GoldenSpiralForms, PointArrays) {
  screen_filled("t", 8, 8, 255, 255, 255, 255);
  cmd_draw_origin("t", 3, 3);  // the points stay untransformed
  EXPECT_EQ(spiral(0, 0, 10, 10, 1),
            (V{0, 0, 0, 1, 0, 2, 0, 3, 1, 3, 1, 4, 1, 5, 2, 5, 2, 6, 2, 7, 3, 7,
               3, 8, 4, 8, 5, 8, 5, 9, 6, 9, 7, 9, 7, 10, 8, 10, 9, 10, 10, 10}));
  const V two = spiral(0, 0, 100, 62, 2);
  ASSERT_GE(two.size(), 2u);
  EXPECT_EQ((V{two[two.size() - 2], two.back()}), (V{100, 24}));
  V mirrored = two;
  for (size_t i = 0; i < mirrored.size(); i += 2) {
    mirrored[i] = 100 - mirrored[i];
    mirrored[i + 1] = 62 - mirrored[i + 1];
  }
  EXPECT_EQ(spiral(0, 0, 100, 62, 2, nullptr, "BR"), mirrored);
  EXPECT_EQ(spiral(0, 0, 100, 62, 2.5), spiral(0, 0, 100, 62, 3));
  EXPECT_NE(spiral(0, 0, 100, 62, 2.5), two);
  EXPECT_EQ(spiral(0, 0, 100, 62, 2, "CCW"), two);
  EXPECT_TRUE(orvtest::read_file("__BASIC_NOTE.txt").empty());
  EXPECT_EQ(spiral(0, 0, 100, 62, 2, "up"), two);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"黄金螺旋\") の dir$ は CW / CCW のみ対応です。このため CW 扱いで処理しました。\n");
  EXPECT_TRUE(spiral(0, 0, 100, 0.4, 3).empty());
  EXPECT_EQ(array_find("p")->used_count, 0);
}

TEST_F(GoldenSpiralForms, RasterWithGuides) {
  ArrayDesc* t = screen_filled("t", 110, 70, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 200, 255);
  const PaintRegisters before = *paint_registers();
  const FontState font = *font_state();
  cmd_draw_golden_spiral("t", 2, 2, 100, 62, 2, "CW", 1, "TL", 1, 300, 7, -5, 255, 0, 0, 0, 0, 0);
  EXPECT_EQ(pixel(t, 50, 2).r, 255);  // the outer rectangle's top edge in the guide colour
  EXPECT_EQ(pixel(t, 50, 2).g, 7);
  EXPECT_EQ(pixel(t, 50, 2).b, 0);
  EXPECT_EQ(pixel(t, 64, 40).r, 255);  // the first dividing line, x = 64
  EXPECT_EQ(pixel(t, 20, 46).b, 200);  // the first arc at 135 degrees about (64, 2), in the stroke paint
  EXPECT_EQ(pixel(t, 20, 46).r, 0);
  EXPECT_EQ(paint_registers()->stroke.b, before.stroke.b);
  EXPECT_EQ(font_state()->r, font.r);
  // Without guides only the spiral: the rectangle's bottom-right corner stays white.
  ArrayDesc* u = screen_filled("u", 110, 70, 255, 255, 255, 255);
  cmd_draw_golden_spiral("u", 2, 2, 100, 62, 2, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(pixel(u, 102, 64).r, 255);
  EXPECT_EQ(pixel(u, 102, 26).r, 0);  // the end of the spiral, (100, 24) moved by (2, 2)
  // A rectangle too thin for a square draws nothing at all, guides included.
  ArrayDesc* e = screen_filled("e", 110, 10, 255, 255, 255, 255);
  cmd_draw_golden_spiral("e", 2, 2, 100, 0.4, 2, nullptr, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (int x = 0; x < 110; ++x) EXPECT_EQ(pixel(e, x, 2).r, 255) << x;
}

TEST_F(GoldenSpiralForms, SvgElements) {
  screen_filled("t", 110, 70, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 1, 2, 3, 255);
  set_font("A&B \"Sans\"", "Bold Oblique", 10);
  svg("h", 0, 0, 100, 62, 2);
  EXPECT_EQ(element_keys("h").size(), 6u);
  EXPECT_EQ(hash_text("h", "000000000001"),
            "<polyline points=\"0,0 100,0 100,62 0,62 0,0\" fill=\"none\" stroke=\"rgba(1,2,3,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", "000000000002"),
            "<line x1=\"62\" y1=\"0\" x2=\"62\" y2=\"62\" stroke=\"rgba(1,2,3,1)\" stroke-width=\"1\" />");
  const std::string font = " font-family=\"A&amp;B &quot;Sans&quot;\" font-size=\"10\" font-weight=\"bold\" font-style=\"italic\"";
  EXPECT_EQ(hash_text("h", "000000000003"), "<text x=\"64\" y=\"29\"" + font + " fill=\"rgba(1,2,3,1)\">62</text>");
  EXPECT_EQ(hash_text("h", "000000000004"),
            "<line x1=\"62\" y1=\"24\" x2=\"100\" y2=\"24\" stroke=\"rgba(1,2,3,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", "000000000005"), "<text x=\"78\" y=\"26\"" + font + " fill=\"rgba(1,2,3,1)\">38</text>");
  EXPECT_EQ(hash_text("h", "000000000006").rfind("<polyline points=\"0,0 ", 0), 0u);
  EXPECT_NE(hash_text("h", "000000000006").find(" 100,24\" fill=\"none\""), std::string::npos);
  std::ofstream("spiral.svg") << shapetest::svg_document("h");
  if (orvtest::peer_present(orvtest::have_program("xmllint"), "libxml2-utils")) {
    EXPECT_EQ(std::system("xmllint --noout spiral.svg"), 0);
  }

  // Guide and label colours, the built-in font's family.
  set_font("default", "Bold Oblique", 10);
  cmd_draw_golden_spiral_svg("c", "t", 0, 0, 100, 62, 1, nullptr, 1, nullptr, 1, 10, 20, 30, 255, 1, 40, 50, 60,
                             0);
  EXPECT_EQ(hash_text("c", "000000000001").find("stroke=\"rgba(10,20,30,1)\"") != std::string::npos, true);
  EXPECT_EQ(hash_text("c", "000000000003"),
            "<text x=\"64\" y=\"29\" font-family=\"monospace\" font-size=\"10\" font-weight=\"bold\" "
            "font-style=\"italic\" fill=\"rgba(40,50,60,0)\">62</text>");
}

TEST_F(GoldenSpiralForms, SvgLabelRuleModesAndFallback) {
  ArrayDesc* t = screen_filled("t", 40, 40, 255, 255, 255, 255);
  svg("a", 0, 0, 16, 16, 1);  // side 16 on a 16-long line: labelled
  EXPECT_EQ(element_keys("a").size(), 4u);
  svg("b", 0, 0, 15, 15, 1);  // side 15: no label
  EXPECT_EQ(element_keys("b").size(), 3u);
  svg("n", 0, 0, 15, 15, 1, 0);  // no guides: the spiral alone
  EXPECT_EQ(element_keys("n").size(), 1u);
  svg("e", 0, 0, 30, 0.4, 3);  // no spiral: the outer rectangle only
  EXPECT_EQ(element_keys("e").size(), 1u);
  EXPECT_EQ(hash_text("e", "__svgmeta.width"), "40");

  cmd_draw_output("t", "RASTER");
  svg("r", 0, 0, 16, 16, 1);
  EXPECT_EQ(hash_find("r"), nullptr);
  EXPECT_EQ(pixel(t, 16, 0).r, 0);
  ArrayDesc* v = screen_filled("v", 40, 40, 255, 255, 255, 255);
  cmd_draw_output("v", "VECTOR");
  cmd_draw_golden_spiral_svg("w", "v", 0, 0, 16, 16, 1, nullptr, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(pixel(v, 16, 0).r, 255);
  EXPECT_EQ(element_keys("w").size(), 4u);

  // An active clip: rect runs of the golden canvas.
  screen_filled("c", 40, 40, 255, 255, 255, 255);
  cmd_draw_moveto("c", 0, 0);
  cmd_draw_lineto("c", 30, 0);
  cmd_draw_lineto("c", 30, 30);
  cmd_draw_lineto("c", 0, 30);
  cmd_draw_closepath("c");
  cmd_draw_clip("c");
  cmd_draw_golden_spiral_svg("k", "c", 0, 0, 20, 20, 1, nullptr, 1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const std::vector<std::string> keys = element_keys("k");
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(hash_text("k", k.c_str()).rfind("<rect", 0), 0u) << k;
  EXPECT_NE(array_find(kGoldenSvgCanvas), nullptr);
}

TEST_F(GoldenSpiralFormsDeath, Checks) {
  screen_filled("t", 4, 4, 255, 255, 255, 255);
  EXPECT_EXIT(cmd_draw_golden_spiral_array("p", "t", 0, 0, 10, 10, 0.4, nullptr, 0, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("GOLDENSPIRAL failed: steps must be 1 or greater / 【黄金螺旋】steps は 1 以上の有限値を指定してください。"));
  EXPECT_EXIT(svg("h", 0, 0, 0, 10, 1), ::testing::ExitedWithCode(1),
              orvtest::exact("GOLDENSPIRAL failed: w must be greater than zero / 【黄金螺旋】w は 0 より大きい有限値を指定してください。"));
  // A step count no record array can hold is the allocator's fatal error, not a short array.
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(64);
        svg("h", 0, 0, 10, 10, 1e12);
      },
      ::testing::ExitedWithCode(1), "Memory allocation was stopped");
}

}  // namespace
