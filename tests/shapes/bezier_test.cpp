// DRAW BEZIER: the segment count (automatic and given), the sampler (user-space rounding,
// repeats dropped, the list's capacity), the three forms, the refusals and an SVG document
// that xmllint reads.
#include "runtime/shapes/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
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
using BezierTest = orvtest::RuntimeTest;
using BezierFileTest = orvtest::RuntimeWorkDirTest;

struct Curve {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
};

int32_t segments(const ArrayDesc* t, const Curve& c, int32_t div = 0, int32_t given = 0) {
  return curve_bezier_segments(t, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, div, given);
}

std::vector<IntPoint> sample(const ArrayDesc* t, const Curve& c, int32_t div, int32_t given,
                             int64_t capacity) {
  std::vector<IntPoint> list(static_cast<size_t>(capacity) + 2, IntPoint{-7, -7});
  const int32_t n = curve_bezier_sample(t, c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, div,
                                        given, list.data(), capacity);
  // Nothing beyond the capacity is touched.
  for (size_t i = static_cast<size_t>(capacity); i < list.size(); ++i) EXPECT_EQ(list[i].x, -7);
  list.resize(static_cast<size_t>(n));
  return list;
}

TEST_F(BezierTest, AutomaticSegmentCount) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  struct Case {
    Curve c;
    int32_t want;
  } const cases[] = {
      {{5, 5, 5, 5, 5, 5, 5, 5}, 8},                       // no length: raised to 8
      {{0, 0, 100, 0, 200, 0, 300, 0}, 50},                // L = K = 300
      {{0, 0, 0, 30, 40, 30, 40, 0}, 37},                  // L = 100, K = 40: ceil(16.67 + 20)
      {{0, 0, 0, 100000, 100000, 100000, 100000, 0}, 4096},  // capped
  };
  for (const Case& c : cases) EXPECT_EQ(segments(t, c.c), c.want) << c.want;
  // The count follows the pixel polygon: a scale of 3 triples it.
  cmd_draw_scale("t", 3, 3);
  EXPECT_EQ(segments(t, {0, 0, 100, 0, 200, 0, 300, 0}), 150);
  // A given div is used unclamped; 0 without the flag is the automatic count.
  EXPECT_EQ(segments(t, {0, 0, 0, 0, 0, 0, 0, 0}, 10000, 1), 10000);
  EXPECT_EQ(segments(t, {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0), 8);
  EXPECT_EQ(segments(t, {0, 0, 0, 0, 0, 0, 0, 0}, 1, 1), 1);
}

TEST_F(BezierTest, DivBelowOneIsFatal) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  EXPECT_EXIT(cmd_draw_bezier("t", 0, 0, 1, 1, 2, 2, 3, 3, 0, 1), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgBezierDiv));
  EXPECT_EXIT(cmd_draw_bezier_array("a", "t", 0, 0, 1, 1, 2, 2, 3, 3, -5, 1),
              ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgBezierDiv));
  EXPECT_EXIT(cmd_draw_bezier("nothing", 0, 0, 1, 1, 2, 2, 3, 3, 0, 0), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(BezierTest, HugeDivEndsInTheMemoryError) {
  // 2147483647 + 1 points cannot be counted in an int32, and 2^27 points (1 GiB) do not fit
  // a 64 MiB limit: both end in the curve's own message before anything is asked for, with
  // or without a limit, in the raster and the point-array form.
  struct Case {
    int32_t div;
    double limit_mib;  // 0: no limit
    bool array_form;
  };
  const Case cases[] = {{INT32_MAX, 64, false}, {INT32_MAX, 0, false}, {INT32_MAX, 64, true},
                        {1 << 27, 64, false},   {1 << 27, 64, true}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          screen_filled("t", 4, 4, 0, 0, 0, 255);
          if (c.limit_mib > 0) {
            cmd_option_memorylimit(c.limit_mib);
          } else {
            mem_limit_disable();
          }
          if (c.array_form) {
            cmd_draw_bezier_array("a", "t", 0, 0, 1, 1, 2, 2, 3, 3, c.div, 1);
          } else {
            cmd_draw_bezier("t", 0, 0, 1, 1, 2, 2, 3, 3, c.div, 1);
          }
        },
        ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgCurveOutOfMemory))
        << c.div << " " << c.limit_mib;
  }
  int64_t capacity = 0;
  IntPoint* list = curve_bezier_new_list(40, &capacity);
  EXPECT_EQ(capacity, 41);
  mem_free(list);
}

TEST_F(BezierTest, SamplerRoundsInUserSpaceAndDropsRepeats) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  // Four equal points: nine samples collapse to one.
  auto one = sample(t, {3, 4, 3, 4, 3, 4, 3, 4}, 0, 0, 9);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].x, 3);
  EXPECT_EQ(one[0].y, 4);
  // div 1: the two end points.
  auto chord = sample(t, {0, 0, 50, 90, 60, -90, 10, 0}, 1, 1, 2);
  ASSERT_EQ(chord.size(), 2u);
  EXPECT_EQ(chord[1].x, 10);
  // The straight curve, div 4: user points 0, 75, 150, 225, 300 (the cubic's spacing is even
  // for evenly spaced handles).
  auto straight = sample(t, {0, 0, 100, 0, 200, 0, 300, 0}, 4, 1, 5);
  ASSERT_EQ(straight.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(straight[static_cast<size_t>(i)].x, 75 * i);
  // Under scale 2 the samples are rounded before the transform: every pixel is even.
  cmd_draw_scale("t", 2, 2);
  auto scaled = sample(t, {0, 0, 3, 7, 11, 2, 13, 9}, 0, 0, 200);
  ASSERT_GT(scaled.size(), 10u);
  for (const IntPoint& p : scaled) {
    EXPECT_EQ(p.x % 2, 0);
    EXPECT_EQ(p.y % 2, 0);
  }
  EXPECT_EQ(scaled.back().x, 26);
  EXPECT_EQ(scaled.back().y, 18);
}

TEST_F(BezierTest, SamplerKeepsToTheCapacity) {
  const ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  // A capacity of 5 lowers 50 segments to 4.
  auto four = sample(t, {0, 0, 100, 0, 200, 0, 300, 0}, 0, 0, 5);
  ASSERT_EQ(four.size(), 5u);
  EXPECT_EQ(four[4].x, 300);
  // A capacity of 1: one segment, but only the first point fits.
  auto first = sample(t, {0, 0, 100, 0, 200, 0, 300, 0}, 0, 0, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].x, 0);
  EXPECT_EQ(curve_bezier_sample(t, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, nullptr, 9), 0);
  IntPoint dummy{};
  EXPECT_EQ(curve_bezier_sample(t, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, &dummy, 0), 0);
}

TEST_F(BezierTest, PointAndControlPixels) {
  double x = 0, y = 0;
  curve_bezier_point(0, 0, 10, 20, 30, 20, 40, 0, 0.5, &x, &y);
  EXPECT_DOUBLE_EQ(x, 20);
  EXPECT_DOUBLE_EQ(y, 15);
  curve_bezier_point(0, 0, 10, 20, 30, 20, 40, 0, 0.5, nullptr, nullptr);
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_origin("t", 5, 6);
  int32_t q[8] = {};
  curve_bezier_control_pixels(t, 0, 0, 10, 20, 30, 20, 40, 0, &q[0], &q[1], &q[2], &q[3], &q[4],
                              &q[5], &q[6], &q[7]);
  const int32_t want[8] = {5, 6, 15, 26, 35, 26, 45, 6};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], want[i]) << i;
}

TEST_F(BezierTest, RasterAndPointArrayForms) {
  ArrayDesc* t = screen_filled("t", 12, 6, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  // div 1 draws the chord only, however far the handles are.
  cmd_draw_bezier("t", 1, 2, 4, 50, 7, -50, 10, 2, 1, 1);
  for (int x = 1; x <= 10; ++x) EXPECT_EQ(pixel(t, x, 2).r, 0) << x;
  EXPECT_EQ(pixel(t, 5, 3).r, 255);
  // Four equal points: one pen dot.
  cmd_draw_bezier("t", 3, 4, 3, 4, 3, 4, 3, 4, 0, 0);
  EXPECT_EQ(pixel(t, 3, 4).r, 0);
  EXPECT_EQ(pixel(t, 4, 4).r, 255);

  cmd_draw_bezier_array("a", "t", 3, 4, 3, 4, 3, 4, 3, 4, 0, 0);
  EXPECT_EQ(contents("a"), (std::vector<double>{3, 4}));
  // The polyline's vertices, mapped back through the origin.
  cmd_draw_origin("t", 2, 0);
  cmd_draw_bezier_array("b", "t", 0, 0, 100, 0, 200, 0, 300, 0, 3, 1);
  EXPECT_EQ(contents("b"), (std::vector<double>{0, 0, 100, 0, 200, 0, 300, 0}));
}

TEST_F(BezierTest, SvgElement) {
  screen_filled("t", 50, 30, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 1, 2, 3, 255);
  cmd_draw_bezier_svg("h", "t", 0, 0, 10, 20, 30, 20, 40, 0);
  ASSERT_EQ(element_keys("h").size(), 1u);
  EXPECT_EQ(hash_text("h", "000000000001"),
            "<path d=\"M 0 0 C 10 20, 30 20, 40 0\" fill=\"none\" stroke=\"rgba(1,2,3,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", "__svgmeta.height"), "30");
  // A long dash list makes a long element: nothing is cut.
  std::vector<double> dash;
  for (int i = 0; i < 200; ++i) dash.push_back(1.25 + i);
  cmd_draw_dash("t", static_cast<int32_t>(dash.size()), dash.data());
  cmd_draw_bezier_svg("h", "t", 0, 0, 10, 20, 30, 20, 40, 0);
  const std::string long_one = hash_text("h", "000000000002");
  EXPECT_GT(long_one.size(), 1024u);
  EXPECT_EQ(long_one.substr(long_one.size() - 10), "200.25\" />");
}

TEST_F(BezierFileTest, DocumentIsWellFormed) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  screen_filled("t", 64, 64, 255, 255, 255, 255);
  cmd_draw_bezier_svg("h", "t", 2, 60, 10, -20, 50, 90, 62, 4);
  cmd_draw_width("t", 4);
  cmd_draw_join("t", "ROUND");
  cmd_draw_bezier_svg("h", "t", 2, 2, 60, 2, 2, 60, 60, 60);
  std::ofstream("curves.svg") << shapetest::svg_document("h");
  EXPECT_EQ(std::system("xmllint --noout curves.svg"), 0);
}

}  // namespace
