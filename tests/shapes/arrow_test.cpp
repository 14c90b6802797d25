// DRAW ARROW: the words, the head geometry (sizes, shrinking, direction), the raster form's
// pixels, the point array with its separators and the SVG elements, whose document xmllint
// reads.
#include "runtime/shapes/arrow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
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
using ArrowTest = orvtest::RuntimeTest;
using ArrowFileTest = orvtest::RuntimeWorkDirTest;

// The geometry of one arrow, every output taken.
struct Geometry {
  int32_t line[4];
  ArrowPoint end[kArrowHeadMaxPoints], start[kArrowHeadMaxPoints];
  int32_t end_count, start_count;
};

Geometry geometry(const ArrayDesc* t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double scale,
                  int32_t style, int32_t side) {
  Geometry g{};
  g.end_count = g.start_count = -1;
  shape_arrow_geometry(t, x1, y1, x2, y2, scale, style, side, &g.line[0], &g.line[1], &g.line[2],
                       &g.line[3], g.end, &g.end_count, g.start, &g.start_count);
  return g;
}

void expect_points(const ArrowPoint* got, int32_t count, const std::vector<ArrowPoint>& want) {
  ASSERT_EQ(count, static_cast<int32_t>(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
  }
}

TEST_F(ArrowTest, StyleAndSideWords) {
  struct Case {
    const char* word;
    int32_t code;
  };
  const Case styles[] = {{nullptr, kArrowFill}, {"", kArrowFill},     {"fill", kArrowFill},
                         {"Line", kArrowLine},  {"OUTLINE", kArrowOutline}};
  for (const Case& c : styles) EXPECT_EQ(shape_arrow_style(c.word), c.code) << (c.word ? c.word : "null");
  const Case sides[] = {{nullptr, kArrowEnd},  {"", kArrowEnd},     {"end", kArrowEnd},
                        {"終点", kArrowEnd},   {"Start", kArrowStart}, {"始点", kArrowStart},
                        {"both", kArrowBoth},  {"両方", kArrowBoth},  {"両端", kArrowBoth}};
  for (const Case& c : sides) EXPECT_EQ(shape_arrow_side(c.word), c.code) << (c.word ? c.word : "null");
  EXPECT_EQ(shape_arrow_head_count(kArrowLine), 3);
  EXPECT_EQ(shape_arrow_head_count(kArrowFill), 4);
  EXPECT_EQ(shape_arrow_head_points(0, 0, 1, 0, 4, 3, kArrowOutline, nullptr, nullptr), 4);
}

TEST_F(ArrowTest, BadWordsStopBeforeDrawing) {
  screen_filled("t", 8, 8, 0, 0, 0, 255);
  EXPECT_EXIT(cmd_draw_arrow("t", 0, 0, 5, 0, 1, "DOTTED", "END"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgArrowStyle));
  EXPECT_EXIT(cmd_draw_arrow_array("a", "t", 0, 0, 5, 0, 1, "FILL", "MIDDLE"),
              ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgArrowSide));
  // Japanese words are taken exactly.
  EXPECT_EXIT(shape_arrow_side("両端 "), ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgArrowSide));
  EXPECT_EXIT(cmd_draw_arrow_svg("h", "missing", 0, 0, 5, 0, 1, "", ""), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(ArrowTest, FilledEndHeadStopsTheLineAtItsBase) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const Geometry g = geometry(t, 0, 0, 100, 0, 1, kArrowFill, kArrowEnd);
  EXPECT_EQ(g.line[0], 0);
  EXPECT_EQ(g.line[2], 96);
  EXPECT_EQ(g.start_count, 0);
  expect_points(g.end, g.end_count, {{96, 1.5}, {100, 0}, {96, -1.5}, {96, 1.5}});

  // LINE keeps the line to the tip and the head is the open V.
  const Geometry v = geometry(t, 0, 0, 100, 0, 1, kArrowLine, kArrowEnd);
  EXPECT_EQ(v.line[2], 100);
  expect_points(v.end, v.end_count, {{96, 1.5}, {100, 0}, {96, -1.5}});
}

TEST_F(ArrowTest, HeadSizeFromScaleAndPenWidth) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  struct Case {
    double scale;
    int32_t pen;
    double length, width;
  } cases[] = {
      {1, 1, 4, 3},  {0, 1, 4, 3},    {-2, 1, 4, 3}, {NAN, 1, 4, 3},
      {2, 1, 8, 6},  {1, 3, 12, 9},   {0.5, 2, 4, 3},
  };
  for (const Case& c : cases) {
    cmd_draw_width("t", c.pen);
    const Geometry g = geometry(t, 0, 0, 100, 0, c.scale, kArrowOutline, kArrowEnd);
    ASSERT_EQ(g.end_count, 4);
    EXPECT_DOUBLE_EQ(100 - g.end[0].x, c.length) << c.scale << " " << c.pen;
    EXPECT_DOUBLE_EQ(g.end[0].y - g.end[2].y, c.width) << c.scale << " " << c.pen;
    EXPECT_EQ(g.line[2], static_cast<int32_t>(100 - c.length));
  }
  // Without a target the pen counts as 1.
  const Geometry g = geometry(nullptr, 0, 0, 100, 0, 1, kArrowFill, kArrowEnd);
  EXPECT_DOUBLE_EQ(g.end[0].x, 96);
}

TEST_F(ArrowTest, ShortArrowShrinksBothHeads) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const Geometry g = geometry(t, 0, 0, 5, 0, 1, kArrowFill, kArrowBoth);
  // 5 / 8 of the length 4 is 2.5; the width stays 3.
  expect_points(g.end, g.end_count, {{2.5, 1.5}, {5, 0}, {2.5, -1.5}, {2.5, 1.5}});
  expect_points(g.start, g.start_count, {{2.5, -1.5}, {0, 0}, {2.5, 1.5}, {2.5, -1.5}});
  // Both line ends move to the common base and round to the same pixel.
  EXPECT_EQ(g.line[0], 3);
  EXPECT_EQ(g.line[2], 3);
}

TEST_F(ArrowTest, CoincidingEndsPointAlongX) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const Geometry g = geometry(t, 7, 7, 7, 7, 1, kArrowLine, kArrowBoth);
  // Full length: no shrinking without a distance.
  expect_points(g.end, g.end_count, {{3, 8.5}, {7, 7}, {3, 5.5}});
  expect_points(g.start, g.start_count, {{11, 5.5}, {7, 7}, {11, 8.5}});
}

TEST_F(ArrowTest, DiagonalHeadIsPerpendicular) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const Geometry g = geometry(t, 0, 0, 30, 40, 1, kArrowFill, kArrowEnd);
  // u = (0.6, 0.8): the base is 4 back from the tip, the corners 1.5 to each side.
  expect_points(g.end, g.end_count,
                {{27.6 - 0.8 * 1.5, 36.8 + 0.6 * 1.5}, {30, 40}, {27.6 + 0.8 * 1.5, 36.8 - 0.6 * 1.5},
                 {27.6 - 0.8 * 1.5, 36.8 + 0.6 * 1.5}});
  EXPECT_EQ(g.line[2], 28);
  EXPECT_EQ(g.line[3], 37);
}

TEST_F(ArrowTest, RasterDrawsLineThenFilledHead) {
  ArrayDesc* t = screen_filled("t", 24, 9, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_arrow("t", 2, 4, 20, 4, 1, "FILL", "END");
  // The shaft up to the head's base at x = 16; the head's triangle (16, 5.5), (20, 4),
  // (16, 2.5) is filled where it covers pixel centres (x + 0.5, y + 0.5): columns 16..18 of
  // rows 3 and 4.
  for (int x = 2; x <= 18; ++x) EXPECT_EQ(pixel(t, x, 4).r, 0) << x;
  for (int x = 16; x <= 18; ++x) EXPECT_EQ(pixel(t, x, 3).r, 0) << x;
  EXPECT_EQ(pixel(t, 1, 4).r, 255);
  EXPECT_EQ(pixel(t, 19, 4).r, 255);
  EXPECT_EQ(pixel(t, 15, 3).r, 255);
  for (int x = 0; x < 24; ++x) EXPECT_EQ(pixel(t, x, 5).r, 255) << x;

  // LINE: the two strokes of the V, open at the base.
  ArrayDesc* v = screen_filled("v", 24, 9, 255, 255, 255, 255);
  cmd_draw_strokeset("v", 0, 0, 0, 255);
  cmd_draw_arrow("v", 2, 4, 20, 4, 2, "LINE", "START");
  EXPECT_EQ(pixel(v, 10, 7).r, 0);   // (10, 7) the far corner, 8 along at scale 2
  EXPECT_EQ(pixel(v, 10, 1).r, 0);
  EXPECT_EQ(pixel(v, 10, 4).r, 0);   // the shaft still runs through
  EXPECT_EQ(pixel(v, 8, 5).r, 255);  // inside the V
}

TEST_F(ArrowTest, OutlineHeadIsClosed) {
  ArrayDesc* t = screen_filled("t", 30, 30, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_arrow("t", 2, 15, 25, 15, 3, "OUTLINE", "END");
  // Head of length 12 and width 9: base at x = 13 from y 10.5 to 19.5.
  EXPECT_EQ(pixel(t, 13, 12).r, 0);  // the base edge
  EXPECT_EQ(pixel(t, 17, 13).r, 255);  // inside the outline
  EXPECT_EQ(pixel(t, 14, 15).r, 255);  // the shaft stops at the base
}

TEST_F(ArrowTest, PointArrayHoldsLineThenHeadsWithSeparators) {
  screen_filled("t", 16, 16, 0, 0, 0, 255);
  cmd_draw_arrow_array("a", "t", 0, 0, 10, 0, 1, "FILL", "BOTH");
  const std::vector<double> got = contents("a");
  // The line from 4 to 6, the end head at the tip 10, then the start head at 0.
  const std::vector<double> want = {4, 0, 5, 0, 6, 0,                    //
                                    NAN, NAN, 6, 2, 10, 0, 6, -2, 6, 2,  // 1.5 rounds to 2
                                    NAN, NAN, 4, -2, 0, 0, 4, 2, 4, -2};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << i;
    } else {
      EXPECT_EQ(got[i], want[i]) << i;
    }
  }
  // The points come back through the origin and translation.
  cmd_draw_origin("t", 5, 5);
  cmd_draw_translate("t", 1, 0);
  cmd_draw_arrow_array("b", "t", 0, 0, 10, 0, 1, "LINE", "END");
  const std::vector<double> b = contents("b");
  ASSERT_EQ(b.size(), 2u * 11 + 2 + 6);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[20], 10);
  EXPECT_TRUE(std::isnan(b[22]) && std::isnan(b[23]));
  EXPECT_EQ(b[24], 6);  // the corner (12, 6.5) rounds to pixel (12, 7)
  EXPECT_EQ(b[25], 2);
  EXPECT_EQ(b[26], 10);  // the tip
  EXPECT_EQ(b[27], 0);
}

TEST_F(ArrowTest, SvgLineAndHeadElements) {
  screen_filled("t", 120, 20, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 10, 20, 30, 255);
  cmd_draw_arrow_svg("h", "t", 0, 10, 100, 10, 1, "FILL", "BOTH");
  const auto keys = element_keys("h");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(hash_text("h", keys[0].c_str()),
            "<line x1=\"4\" y1=\"10\" x2=\"96\" y2=\"10\" stroke=\"rgba(10,20,30,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", keys[1].c_str()),
            "<polygon points=\"96,11.5 100,10 96,8.5\" fill=\"rgba(10,20,30,1)\" />");
  EXPECT_EQ(hash_text("h", keys[2].c_str()),
            "<polygon points=\"4,8.5 0,10 4,11.5\" fill=\"rgba(10,20,30,1)\" />");
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "120");

  cmd_draw_width("t", 2);
  cmd_draw_arrow_svg("h", "t", 0, 10, 100, 10, 1, "LINE", "END");
  EXPECT_EQ(hash_text("h", "000000000005"),
            "<polyline points=\"92,13 100,10 92,7\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" stroke-width=\"2\" />");
  cmd_draw_arrow_svg("h", "t", 0, 10, 100, 10, 1, "OUTLINE", "END");
  EXPECT_EQ(hash_text("h", "000000000007"),
            "<polygon points=\"92,13 100,10 92,7\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" stroke-width=\"2\" />");
}

TEST_F(ArrowTest, SvgOutputModes) {
  ArrayDesc* t = screen_filled("t", 40, 10, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_output("t", "RASTER");
  cmd_draw_arrow_svg("h", "t", 0, 5, 30, 5, 1, "FILL", "END");
  EXPECT_EQ(pixel(t, 10, 5).r, 0);
  EXPECT_TRUE(element_keys("h").empty());
  EXPECT_EQ(hash_text("h", "__svgmeta.width"), "");

  ArrayDesc* u = screen_filled("u", 40, 10, 255, 255, 255, 255);
  cmd_draw_output("u", "VECTOR");
  cmd_draw_arrow_svg("h", "u", 0, 5, 30, 5, 1, "FILL", "END");
  EXPECT_EQ(pixel(u, 10, 5).r, 255);
  EXPECT_EQ(element_keys("h").size(), 2u);

  // An active clip records the drawn arrow as rect runs of the temporary canvas.
  ArrayDesc* c = screen_filled("c", 40, 10, 255, 255, 255, 255);
  cmd_draw_newpath("c");
  cmd_draw_moveto("c", 0, 0);
  cmd_draw_lineto("c", 20, 0);
  cmd_draw_lineto("c", 20, 10);
  cmd_draw_lineto("c", 0, 10);
  cmd_draw_closepath("c");
  cmd_draw_clip("c");
  cmd_draw_arrow_svg("r", "c", 0, 5, 30, 5, 1, "FILL", "END");
  const auto keys = element_keys("r");
  ASSERT_FALSE(keys.empty());
  for (const auto& k : keys) EXPECT_EQ(hash_text("r", k.c_str()).rfind("<rect", 0), 0u) << k;
  EXPECT_EQ(pixel(c, 25, 5).r, 255);  // clipped away on the target as well
}

TEST_F(ArrowFileTest, DocumentIsWellFormed) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  screen_filled("t", 64, 64, 255, 255, 255, 255);
  cmd_draw_width("t", 3);
  const double dash[2] = {4, 2};
  cmd_draw_dash("t", 2, dash);
  cmd_draw_cap("t", "ROUND");
  const char* styles[] = {"FILL", "LINE", "OUTLINE"};
  for (int i = 0; i < 3; ++i) cmd_draw_arrow_svg("h", "t", 3, 10 + 20 * i, 60, 5 + 20 * i, 1.5, styles[i], "BOTH");
  std::ofstream("arrows.svg") << shapetest::svg_document("h");
  EXPECT_EQ(std::system("xmllint --noout arrows.svg"), 0);
}

}  // namespace
