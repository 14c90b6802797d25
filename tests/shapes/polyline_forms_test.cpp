// POLYLINE and POLYGON into point arrays and SVG hashes: vertex minimums per form, the
// truncation of coordinates, the used count of the coordinate array, the output modes and
// the rect-run fallback, and the odd-count error of every form.
#include "runtime/shapes/polyline_forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/shapes/curves.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::element_keys;
using shapetest::hash_text;
using shapetest::numbers;
using PolylineForms = orvtest::RuntimeTest;

std::vector<double> v(std::initializer_list<double> l) { return l; }

TEST_F(PolylineForms, PointArrays) {
  screen_filled("t", 8, 8, 255, 255, 255, 255);
  numbers("xy", {0, 0, 3, 0, 3, 2});
  cmd_draw_polyline_array("p", "t", "xy");
  EXPECT_EQ(contents("p"), v({0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2}));
  cmd_draw_polygon_array("q", "t", "xy");
  EXPECT_EQ(contents("q"), v({0, 0, 1, 0, 2, 0, 3, 0, 3, 1, 3, 2, 2, 1, 1, 1, 0, 0}));
  // POLYGON of two vertices: the single segment, no closing one.
  numbers("two", {0, 0, 2, 0});
  cmd_draw_polygon_array("q", "t", "two");
  EXPECT_EQ(contents("q"), v({0, 0, 1, 0, 2, 0}));
  // Truncation toward zero before the transform.
  numbers("frac", {0.9, 0.9, 2.9, -0.9});
  cmd_draw_polyline_array("p", "t", "frac");
  EXPECT_EQ(contents("p"), v({0, 0, 1, 0, 2, 0}));
  // A used count of 6 reads three vertices of the eight numbers.
  ArrayDesc* c = numbers("used", {0, 0, 2, 0, 2, 2, 7, 7});
  c->used_count = 6;
  cmd_draw_polyline_array("p", "t", "used");
  EXPECT_EQ(contents("p"), v({0, 0, 1, 0, 2, 0, 2, 1, 2, 2}));
  // Nothing and one vertex give the empty result.
  for (std::vector<double> few : {std::vector<double>{}, std::vector<double>{4, 4}}) {
    numbers("few", few);
    cmd_draw_polyline_array("p", "t", "few");
    EXPECT_EQ(array_find("p")->used_count, 0);
    EXPECT_EQ(array_element_count(array_find("p")), 0);
  }
  // The result may be the coordinate array itself.
  numbers("self", {0, 0, 2, 0});
  cmd_draw_polyline_array("self", "t", "self");
  EXPECT_EQ(contents("self"), v({0, 0, 1, 0, 2, 0}));
}

TEST_F(PolylineForms, SvgElementsAndMinimums) {
  ArrayDesc* t = screen_filled("t", 10, 10, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 10, 20, 30, 255);
  numbers("xy", {1, 1, 8, 1, 8, 8});
  cmd_draw_polyline_svg("h", "t", "xy");
  cmd_draw_polygon_svg("h", "t", "xy");
  EXPECT_EQ(element_keys("h"), (std::vector<std::string>{"000000000001", "000000000002"}));
  EXPECT_EQ(hash_text("h", "000000000001"),
            "<polyline points=\"1,1 8,1 8,8\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", "000000000002"),
            "<polygon points=\"1,1 8,1 8,8\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(pixel(t, 4, 1).r, 10);  // the raster copy
  EXPECT_EQ(pixel(t, 4, 4).r, 10);  // the polygon's closing edge
  // Below the minimum: no element, the meta keys only.
  numbers("two", {0, 5, 7, 5});
  cmd_draw_polygon_svg("g", "t", "two");
  EXPECT_TRUE(element_keys("g").empty());
  EXPECT_EQ(hash_text("g", "__svgmeta.width"), "10");
  EXPECT_EQ(pixel(t, 3, 5).r, 255);
  numbers("none", {});
  cmd_draw_polyline_svg("e", "t", "none");
  EXPECT_TRUE(element_keys("e").empty());
  EXPECT_EQ(hash_text("e", "__svgmeta.height"), "10");
}

TEST_F(PolylineForms, SvgOutputModesAndFallback) {
  ArrayDesc* t = screen_filled("t", 10, 10, 255, 255, 255, 255);
  numbers("xy", {1, 2, 8, 2});
  cmd_draw_output("t", "RASTER");
  cmd_draw_polyline_svg("r", "t", "xy");
  EXPECT_EQ(hash_find("r"), nullptr);  // not even created
  EXPECT_EQ(pixel(t, 4, 2).r, 0);

  ArrayDesc* vt = screen_filled("v", 10, 10, 255, 255, 255, 255);
  cmd_draw_output("v", "VECTOR");
  cmd_draw_polyline_svg("h", "v", "xy");
  EXPECT_EQ(pixel(vt, 4, 2).r, 255);
  EXPECT_EQ(element_keys("h").size(), 1u);

  // An active clip records rect runs of the clipped stroke.
  screen_filled("c", 12, 12, 255, 255, 255, 255);
  cmd_draw_moveto("c", 0, 0);
  cmd_draw_lineto("c", 5, 0);
  cmd_draw_lineto("c", 5, 11);
  cmd_draw_lineto("c", 0, 11);
  cmd_draw_closepath("c");
  cmd_draw_clip("c");
  cmd_draw_polygon_svg("k", "c", "xy");  // two vertices: the canvas stays empty
  EXPECT_TRUE(element_keys("k").empty());
  numbers("long", {1, 3, 10, 3});
  cmd_draw_polyline_svg("k", "c", "long");
  std::vector<std::string> keys = element_keys("k");
  ASSERT_FALSE(keys.empty());
  for (const std::string& k : keys) EXPECT_EQ(hash_text("k", k.c_str()).rfind("<rect", 0), 0u) << k;
  EXPECT_EQ(hash_text("k", "__svgmeta.canvas"), "c");
}

TEST_F(PolylineForms, OddCountStopsEveryForm) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  numbers("odd", {1, 2, 3, 4, 5});
  const std::function<void()> calls[] = {
      [] { cmd_draw_polyline("t", "odd"); },          [] { cmd_draw_polygon("t", "odd"); },
      [] { cmd_draw_polyline_array("p", "t", "odd"); }, [] { cmd_draw_polygon_array("p", "t", "odd"); },
      [] { cmd_draw_polyline_svg("h", "t", "odd"); },   [] { cmd_draw_polygon_svg("h", "t", "odd"); },
  };
  for (const auto& call : calls) {
    EXPECT_EXIT(call(), ::testing::ExitedWithCode(1),
                orvtest::exact("DRAW(\"POLYLINE\") coordinate array must contain X,Y pairs / "
                               "【DRAW】折れ線の座標配列は X,Y の組で指定してください。"));
  }
  EXPECT_EXIT(cmd_draw_polygon_array("p", "t", "missing"), ::testing::ExitedWithCode(1), "Array not found");
}

}  // namespace
