// The curve framework: append rules, the point-array, raster (with supersampling) and SVG
// forms of a point list, the POLYLINE/POLYGON raster entries, the coordinate readers and
// the small helpers, with a document of the elements checked by xmllint and rsvg-convert.
#include "runtime/shapes/curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/shapes_messages.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::element_keys;
using shapetest::hash_text;
using shapetest::numbers;
using CurveTest = orvtest::RuntimeTest;
using CurveFileTest = orvtest::RuntimeWorkDirTest;

std::vector<double> pairs(std::initializer_list<int> v) { return std::vector<double>(v.begin(), v.end()); }

// Every channel of every pixel, row by row.
std::vector<double> all_cells(const ArrayDesc* a) {
  std::vector<double> out;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      auto p = pixel(a, x, y);
      out.insert(out.end(), {p.r, p.g, p.b, p.a});
    }
  }
  return out;
}

TEST_F(CurveTest, AppendRules) {
  IntPoint list[4];
  int32_t n = 0;
  curve_add_point_unique(list, &n, 1, 2);
  curve_add_point_unique(list, &n, 1, 2);
  curve_add_point_unique(list, &n, 1, 3);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[1].y, 3);

  n = 0;
  curve_add_point_rounded(list, &n, 2.5, -2.5, 0);
  curve_add_point_rounded(list, &n, NAN, INFINITY, 0);
  curve_add_point_rounded(list, &n, 1, 1, 1);  // skipped: the list is not empty
  curve_add_point_rounded(list, &n, 3e10, -3e10, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(list[0].x, 3);
  EXPECT_EQ(list[0].y, -3);
  EXPECT_EQ(list[1].x, 0);
  EXPECT_EQ(list[1].y, 0);
  EXPECT_EQ(list[2].x, INT32_MAX);
  EXPECT_EQ(list[2].y, INT32_MIN);

  IntPoint* grown = nullptr;
  int32_t count = 0, capacity = 0;
  for (int i = 0; i < 300; ++i) {
    curve_add_point_unique_growable(&grown, &count, &capacity, i / 2, 0);
  }
  EXPECT_EQ(count, 150);
  EXPECT_EQ(capacity, 256);
  EXPECT_EQ(grown[149].x, 149);
  mem_free(grown);
}

TEST_F(CurveTest, TransformedPointAndCopy) {
  ArrayDesc* t = screen_filled("t", 20, 20, 0, 0, 0, 255);
  cmd_draw_origin("t", 5, 6);
  IntPoint list[3];
  int32_t n = 0;
  curve_add_transformed_point(t, list, &n, 1.4, 1.6);
  curve_add_transformed_point(t, list, &n, 1.2, 2.4);  // the same pixel
  ASSERT_EQ(n, 1);
  EXPECT_EQ(list[0].x, 6);
  EXPECT_EQ(list[0].y, 8);
  const IntPoint user[2] = {{0, 0}, {3, 4}};
  IntPoint* mapped = draw_transform_points_copy(t, user, 1, 1);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped[0].x, 8);
  EXPECT_EQ(mapped[0].y, 10);
  mem_free(mapped);
  EXPECT_EQ(draw_transform_points_copy(t, user, 0, 0), nullptr);
  EXPECT_EQ(draw_transform_points_copy(nullptr, user, 0, 2), nullptr);
}

TEST_F(CurveTest, TransformIsActive) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  EXPECT_FALSE(draw_transform_is_active(nullptr));
  EXPECT_FALSE(draw_transform_is_active(t));
  cmd_draw_origin("t", 3, 3);
  cmd_draw_mode("t", "MATH");
  EXPECT_FALSE(draw_transform_is_active(t));  // origin and mode do not count
  struct Case {
    const char* what;
    void (*set)(DrawState*);
    bool active;
  } cases[] = {
      {"translateX 3", [](DrawState* s) { s->translateX = 3; }, true},
      {"translateY -1", [](DrawState* s) { s->translateY = -1; }, true},
      {"scaleX 2", [](DrawState* s) { s->scaleX = 2; }, true},
      {"scaleY tiny", [](DrawState* s) { s->scaleY = 1 + 1e-13; }, false},
      {"rotate", [](DrawState* s) { s->rotate = 1e-11; }, true},
      {"shearX", [](DrawState* s) { s->shearX = 5; }, true},
      {"shearY", [](DrawState* s) { s->shearY = -5; }, true},
      {"NaN scale", [](DrawState* s) { s->scaleX = NAN; }, false},
  };
  for (const Case& c : cases) {
    DrawState saved = t->draw;
    c.set(&t->draw);
    EXPECT_EQ(draw_transform_is_active(t), c.active) << c.what;
    t->draw = saved;
  }
}

TEST_F(CurveTest, PolylinePixelsIntoPointArray) {
  screen_filled("t", 20, 20, 0, 0, 0, 255);
  const IntPoint l[3] = {{0, 0}, {3, 0}, {3, 2}};
  curve_form_point_array("r", "t", l, 3, 0);
  EXPECT_EQ(contents("r"), pairs({0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2}));
  EXPECT_EQ(curve_polyline_pixel_count(l, 3, 0), 6);

  // Closed: three points end on the first again; two points add no closing segment.
  ArrayDesc* t = array_find("t");
  curve_polyline_pixels_to_array("c", t, l, 3, 1, 0);
  std::vector<double> closed = contents("c");
  ASSERT_EQ(closed.size(), 2u * curve_polyline_pixel_count(l, 3, 1));
  EXPECT_EQ(closed[closed.size() - 2], 0);
  EXPECT_EQ(closed.back(), 0);
  EXPECT_EQ(closed.size(), 2u * (6 + 3));
  curve_polyline_pixels_to_array("c2", t, l, 2, 1, 0);
  EXPECT_EQ(contents("c2"), pairs({0, 0, 1, 0, 2, 0, 3, 0}));

  // One point: a pair with keepSinglePoint, else no elements and used count 0.
  const IntPoint one[1] = {{4, 5}};
  curve_form_point_array("s", "t", one, 1, 1);
  EXPECT_EQ(contents("s"), pairs({4, 5}));
  curve_form_point_array_multi("m", "t", one, 1);
  EXPECT_EQ(array_element_count(array_find("m")), 0);
  EXPECT_EQ(array_find("m")->used_count, 0);
  // Two points on one pixel: one pair.
  const IntPoint same[2] = {{2, 2}, {2, 2}};
  curve_form_point_array("p", "t", same, 2, 0);
  EXPECT_EQ(contents("p"), pairs({2, 2}));
}

TEST_F(CurveTest, PointArrayMapsBackOnlyOriginAndTranslation) {
  screen_filled("t", 40, 40, 0, 0, 0, 255);
  cmd_draw_origin("t", 10, 10);
  cmd_draw_translate("t", 2, 1);
  const IntPoint l[2] = {{0, 0}, {2, 0}};
  curve_form_point_array("r", "t", l, 2, 0);
  EXPECT_EQ(contents("r"), pairs({0, 0, 1, 0, 2, 0}));
  cmd_draw_scale("t", 2, 2);
  curve_form_point_array("r", "t", l, 2, 0);
  EXPECT_EQ(contents("r"), pairs({0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
  // The result may be the target itself: the pairs are worked out before it is re-created.
  curve_form_point_array("t", "t", l, 2, 0);
  EXPECT_EQ(contents("t"), pairs({0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
}

TEST_F(CurveTest, SvgPointsElement) {
  const IntPoint l[2] = {{1, 2}, {3, 4}};
  svg_points_element("h", 7, "polygon", l, 2, "A");
  EXPECT_EQ(hash_text("h", "000000000007"), "<polygon points=\"1,2 3,4\" A />");
  svg_points_element("h", 8, "polyline", l, 1, nullptr);
  EXPECT_EQ(hash_text("h", "000000000008"), "<polyline points=\"1,2\"  />");
  svg_points_element("h", 9, "polyline", l, 0, "A");
  svg_points_element("h", 9, nullptr, l, 2, "A");
  EXPECT_EQ(element_keys("h").size(), 2u);
}

TEST_F(CurveTest, SupersampledStrokeAveragesBlocks) {
  ArrayDesc* t = screen_filled("t", 10, 10, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_fillset("t", 1, 2, 3, 4);
  const PaintRegisters before = *paint_registers();
  const IntPoint l[3] = {{1, 1}, {8, 4}, {3, 8}};
  draw_polyline_aa_supersampled("t", l, 3, 2);
  int fractional = 0;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      auto p = pixel(t, x, y);
      EXPECT_EQ(p.a, 255);
      for (double v : {p.r, p.g, p.b}) {
        EXPECT_EQ(std::fmod(v, 63.75), 0) << x << "," << y << " " << v;
        if (v != 0 && v != 255) ++fractional;
      }
    }
  }
  EXPECT_GT(fractional, 0);
  EXPECT_EQ(pixel(t, 9, 0).r, 255);
  EXPECT_EQ(pixel(t, 0, 9).g, 255);
  // The registers are those of the target again.
  EXPECT_EQ(paint_registers()->fill.r, before.fill.r);
  EXPECT_EQ(paint_registers()->stroke.kind, kPaintSolid);
  EXPECT_EQ(paint_registers()->fill.a, 4);
}

TEST_F(CurveTest, SupersampledMatchesFactorOneWhereBlocksAreWhole) {
  // A horizontal run at factor 3 with pen width 1 covers a third of each block's rows
  // (canvas pen 3 from the top-left sub-pixel: the row band of the line is exactly one
  // target row), so the line's pixels come out as at factor 1.
  ArrayDesc* a = screen_filled("a", 12, 6, 255, 255, 255, 255);
  ArrayDesc* b = screen_filled("b", 12, 6, 255, 255, 255, 255);
  cmd_draw_strokeset("a", 0, 0, 0, 255);
  cmd_draw_strokeset("b", 0, 0, 0, 255);
  const IntPoint l[2] = {{2, 3}, {9, 3}};
  draw_polyline_aa_supersampled("a", l, 2, 1);
  draw_polyline_aa_supersampled("b", l, 2, 3);
  EXPECT_EQ(pixel(a, 5, 3).r, 0);
  EXPECT_LT(pixel(b, 5, 3).r, 255);
  EXPECT_EQ(pixel(b, 5, 0).r, 255);
  EXPECT_EQ(pixel(b, 0, 3).r, 255);
  EXPECT_EQ(pixel(b, 11, 5).r, 255);
}

TEST_F(CurveTest, SupersampledBufferLimit) {
  screen_filled("wide", 4097, 1, 0, 0, 0, 255);
  const IntPoint l[2] = {{0, 0}, {5, 0}};
  EXPECT_EXIT(draw_polyline_aa_supersampled("wide", l, 2, 8), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveAaTooLarge));
  EXPECT_EXIT(draw_polyline_aa_supersampled("missing", l, 2, 2), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(CurveTest, PolylineAndPolygonFromArrays) {
  ArrayDesc* t = screen_filled("t", 8, 8, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  // Truncation toward zero: (0.9, 0.9) and (2.9, -0.9) are drawn as (0, 0) and (2, 0).
  numbers("xy", {0.9, 0.9, 2.9, -0.9});
  cmd_draw_polyline("t", "xy");
  EXPECT_EQ(pixel(t, 0, 0).r, 0);
  EXPECT_EQ(pixel(t, 2, 0).r, 0);
  EXPECT_EQ(pixel(t, 3, 0).r, 255);
  // POLYGON needs three vertices: two draw nothing.
  numbers("two", {0, 5, 7, 5});
  cmd_draw_polygon("t", "two");
  EXPECT_EQ(pixel(t, 3, 5).r, 255);
  numbers("tri", {0, 7, 6, 7, 6, 2});
  cmd_draw_polygon("t", "tri");
  EXPECT_EQ(pixel(t, 3, 7).r, 0);
  EXPECT_EQ(pixel(t, 6, 4).r, 0);
  EXPECT_EQ(pixel(t, 3, 5).r, 0);  // the closing edge back to (0, 7)
}

TEST_F(CurveTest, CoordinateReaders) {
  // A used count below the size limits the vertices read.
  ArrayDesc* c = numbers("c", {1, 2, 3, 4, 5, 6, 7, 8});
  c->used_count = 6;
  EXPECT_EQ(curve_check_xy_pairs(c), 6);
  int32_t n = -1;
  IntPoint* raw = curve_raw_points_from_xy_array(c, 6, &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(raw[2].x, 5);
  mem_free(raw);
  // NULL reads 0; values beyond int32 saturate.
  ArrayDesc* d = numbers("d", {NAN, 1.5, 1e12, -1e12});
  raw = curve_raw_points_from_xy_array(d, 4, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(raw[0].x, 0);
  EXPECT_EQ(raw[0].y, 1);
  EXPECT_EQ(raw[1].x, INT32_MAX);
  EXPECT_EQ(raw[1].y, INT32_MIN);
  mem_free(raw);
  EXPECT_EQ(curve_raw_points_from_xy_array(d, 2, &n), nullptr);
  EXPECT_EQ(n, 0);
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_origin("t", 1, 1);
  IntPoint* mapped = curve_points_from_xy_array(t, c, 4, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(mapped[1].x, 4);
  EXPECT_EQ(mapped[1].y, 5);
  mem_free(mapped);
  EXPECT_EQ(curve_points_from_xy_array(nullptr, c, 4, &n), nullptr);
}

TEST_F(CurveTest, OddCoordinateCountIsFatalForEveryForm) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  numbers("odd", {1, 2, 3, 4, 5});
  EXPECT_EXIT(cmd_draw_polyline("t", "odd"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgPolylineXyPairs));
  EXPECT_EXIT(cmd_draw_polygon("t", "odd"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgPolylineXyPairs));
  EXPECT_EXIT(cmd_draw_polyline("t", "nothing"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(CurveTest, SvgFormOutputModes) {
  ArrayDesc* t = screen_filled("t", 10, 10, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 10, 20, 30, 255);
  const IntPoint l[2] = {{1, 2}, {8, 2}};
  cmd_draw_output("t", "RASTER");
  curve_form_svg("h", "t", l, 2);
  EXPECT_NE(hash_find("h"), nullptr);  // created, but nothing recorded
  EXPECT_EQ(hash_find("h")->entries, nullptr);
  EXPECT_EQ(pixel(t, 4, 2).r, 10);

  ArrayDesc* v = screen_filled("v", 10, 10, 255, 255, 255, 255);
  cmd_draw_output("v", "VECTOR");
  cmd_draw_origin("v", 1, 1);
  const std::vector<double> before = all_cells(v);
  curve_form_svg("g", "v", l, 2);
  EXPECT_EQ(all_cells(v), before);
  EXPECT_EQ(hash_text("g", "000000000001"),
            "<polyline points=\"2,3 9,3\" fill=\"none\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("g", "__svgmeta.width"), "10");
  EXPECT_EQ(hash_text("g", "__svgmeta.canvas"), "v");
  // An empty list only writes the meta keys.
  curve_form_svg("e", "v", l, 0);
  EXPECT_EQ(element_keys("e").size(), 0u);
  EXPECT_EQ(hash_text("e", "__svgmeta.height"), "10");
}

TEST_F(CurveTest, SvgFormFallsBackToRectRuns) {
  screen_filled("t", 12, 12, 255, 255, 255, 255);
  screen_filled("img", 2, 2, 200, 0, 0, 255);
  cmd_draw_strokeset_image("t", "img", "GLOBAL");
  const IntPoint l[2] = {{1, 3}, {9, 3}};
  curve_form_svg("h", "t", l, 2);
  std::vector<std::string> keys = element_keys("h");
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(hash_text("h", k.c_str()).rfind("<rect", 0), 0u) << k;
  EXPECT_EQ(contents(kCurvePointsArray), pairs({1, 3, 9, 3}));
  ASSERT_NE(array_find(kSvgStrokeTempCanvas), nullptr);
  EXPECT_EQ(hash_text("h", "__svgmeta.canvas"), "t");

  // A clip takes the same road.
  screen_filled("c", 12, 12, 255, 255, 255, 255);
  cmd_draw_moveto("c", 0, 0);
  cmd_draw_lineto("c", 5, 0);
  cmd_draw_lineto("c", 5, 11);
  cmd_draw_lineto("c", 0, 11);
  cmd_draw_closepath("c");
  cmd_draw_clip("c");
  curve_form_svg("k", "c", l, 2);
  keys = element_keys("k");
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(hash_text("k", k.c_str()).rfind("<rect", 0), 0u) << k;
}

TEST_F(CurveTest, LongDashListStaysWhole) {
  screen_filled("t", 10, 10, 255, 255, 255, 255);
  std::vector<double> dash(256);
  std::string want = " stroke-dasharray=\"";
  for (int i = 0; i < 256; ++i) {
    dash[i] = 1000 + i + 0.5;
    want += (i ? " " : "") + std::to_string(1000 + i) + ".5";
  }
  want += "\" />";
  cmd_draw_dash("t", 256, dash.data());
  cmd_draw_output("t", "VECTOR");
  const IntPoint l[2] = {{1, 2}, {8, 2}};
  curve_form_svg("h", "t", l, 2);
  const std::string e = hash_text("h", "000000000001");
  ASSERT_GT(e.size(), want.size());
  EXPECT_EQ(e.substr(e.size() - want.size()), want);
  EXPECT_EQ(svg_stroke_style(array_find("t")).rfind("fill=\"none\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" stroke-linecap=", 0), 0u);
}

TEST_F(CurveTest, SmallHelpers) {
  EXPECT_EQ(draw_clamp_channel(-3), 0);
  EXPECT_EQ(draw_clamp_channel(300), 255);
  EXPECT_EQ(draw_clamp_channel(12.5), 12.5);
  EXPECT_TRUE(std::isnan(draw_clamp_channel(NAN)));
  struct Case {
    const char* hay;
    const char* needle;
    bool want;
  } cases[] = {
      {"Bold Italic", "bold", true},   {"BOLD", "bold", true},      {"Regular", "bold", false},
      {"Bold", "", false},             {nullptr, "x", false},       {"x", nullptr, false},
      {"ÄBOLD", "bold", true},         {"xÄy", "Ä", true},
      {"É", "é", false},  // no folding beyond ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_contains_nocase(c.hay, c.needle), c.want) << (c.hay ? c.hay : "null") << " / " << (c.needle ? c.needle : "null");
  }
  // Only the first 127 bytes of the haystack are searched.
  const std::string far = std::string(127, 'a') + "bold";
  EXPECT_FALSE(text_contains_nocase(far.c_str(), "bold"));
  const std::string near = std::string(123, 'a') + "bold";
  EXPECT_TRUE(text_contains_nocase(near.c_str(), "BOLD"));
}

TEST_F(CurveFileTest, ElementsMakeAValidDocument) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  screen_filled("t", 30, 20, 255, 255, 255, 255);
  const IntPoint l[4] = {{1, 1}, {28, 3}, {15, 18}, {1, 1}};
  curve_form_svg("h", "t", l, 4);
  cmd_draw_width("t", 3);
  std::vector<double> dash = {4, 2, 1, 2};
  cmd_draw_dash("t", 4, dash.data());
  curve_form_svg("h", "t", l, 3);
  screen_filled("img", 2, 2, 0, 0, 200, 255);
  cmd_draw_strokeset_image("t", "img", "GLOBAL");
  curve_form_svg("h", "t", l, 2);
  std::ofstream("d.svg") << shapetest::svg_document("h");
  EXPECT_EQ(std::system("xmllint --noout d.svg"), 0);
  EXPECT_EQ(std::system("rsvg-convert d.svg -o d.png"), 0);
}

}  // namespace
