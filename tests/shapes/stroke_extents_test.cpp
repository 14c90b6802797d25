// The bounding-box accumulator and the stroke extents: the way back to user space against
// the forward transform, segments, joins with their miter limit, caps, dashes (against a
// plain walk of the pattern), the stroked current path, and random polylines against
// pycairo's stroke_extents().
#include "runtime/shapes/stroke_extents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::screen_filled;
using ExtentsTest = orvtest::RuntimeTest;
using ExtentsFileTest = orvtest::RuntimeWorkDirTest;

struct Box {
  double x0, y0, x1, y1;
};

void expect_box(const BBox& got, const Box& want, double tolerance = 1e-9) {
  ASSERT_TRUE(got.hasPoint);
  EXPECT_NEAR(got.xMin, want.x0, tolerance);
  EXPECT_NEAR(got.yMin, want.y0, tolerance);
  EXPECT_NEAR(got.xMax, want.x1, tolerance);
  EXPECT_NEAR(got.yMax, want.y1, tolerance);
}

BBox solid(const ArrayDesc* t, const std::vector<IntPoint>& points, int32_t closed) {
  BBox box{};
  bbox_add_stroked_polyline(t, &box, points.data(), static_cast<int32_t>(points.size()), closed);
  return box;
}

TEST_F(ExtentsTest, AccumulatorTakesTheFirstPointWhole) {
  BBox box{1, 5, 5, 6, 6, 0};
  bbox_reset(&box);
  EXPECT_EQ(box.hasPoint, 0);
  EXPECT_EQ(box.xMax, 0);
  bbox_extend(&box, 10, -3);
  expect_box(box, {10, -3, 10, -3});
  bbox_extend(&box, 4, 8);
  bbox_extend(&box, 7, 1);
  expect_box(box, {4, -3, 10, 8});
  bbox_add_int_points(nullptr, &box, nullptr, 3);
  const IntPoint far[2] = {{20, 0}, {-20, 0}};
  bbox_add_int_points(nullptr, &box, far, 0);
  expect_box(box, {4, -3, 10, 8});
  bbox_add_int_points(nullptr, &box, far, 2);
  expect_box(box, {-20, -3, 20, 8});
  const double xy[4] = {0.5, 99.5, 1, -99};
  bbox_add_points(nullptr, &box, xy, 2);
  expect_box(box, {-20, -99, 20, 99.5});
}

TEST_F(ExtentsTest, PixelToUserInvertsTheForwardTransform) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_translate("t", 100, 0);
  double x = 0, y = 0;
  bbox_pixel_to_user(t, 110, 5, &x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
  bbox_pixel_to_user(nullptr, 110, 5, &x, &y);
  EXPECT_EQ(x, 110);

  std::mt19937 rng(31);
  std::uniform_real_distribution<double> any(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    DrawState& s = t->draw;
    s.coordMode = i % 2 ? kCoordMath : kCoordScreen;
    s.originX = static_cast<int32_t>(300 * any(rng));
    s.originY = static_cast<int32_t>(300 * any(rng));
    s.translateX = static_cast<int32_t>(500 * any(rng));
    s.translateY = static_cast<int32_t>(500 * any(rng));
    s.scaleX = (i % 7 == 0 ? -1 : 1) * (0.05 + 4 * std::fabs(any(rng)));
    s.scaleY = 0.05 + 4 * std::fabs(any(rng));
    s.rotate = 720 * any(rng);
    s.shearX = 40 * any(rng);
    s.shearY = 40 * any(rng);
    const double ux = 1000 * any(rng), uy = 1000 * any(rng);
    double px = 0, py = 0, bx = 0, by = 0;
    draw_transform_point(&s, ux, uy, &px, &py);
    bbox_pixel_to_user(t, px, py, &bx, &by);
    ASSERT_NEAR(bx, ux, 1e-9) << i;
    ASSERT_NEAR(by, uy, 1e-9) << i;
  }
}

TEST_F(ExtentsTest, DegenerateTransformsStayFinite) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  t->draw.scaleX = 0;
  t->draw.shearX = 45;
  t->draw.shearY = 45;  // determinant 0: the shear is left alone
  double x = 1, y = 1;
  bbox_pixel_to_user(t, 7, 3, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_DOUBLE_EQ(y, 3);
  bbox_pixel_to_user(t, 7, 3, nullptr, nullptr);
}

TEST_F(ExtentsTest, LineWithEachCap) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_width("t", 3);
  struct Case {
    const char* cap;
    Box want;
  } const cases[] = {
      {"BUTT", {0, -1, 10, 1}},
      {"SQUARE", {-1, -1, 11, 1}},
      {"ROUND", {-1, -1, 11, 1}},
  };
  for (const Case& c : cases) {
    cmd_draw_cap("t", c.cap);
    expect_box(solid(t, {{0, 0}, {10, 0}}, 0), c.want);
  }
  // Pen 1: the points alone, whatever the cap.
  cmd_draw_width("t", 1);
  expect_box(solid(t, {{0, 0}, {10, 0}}, 0), {0, 0, 10, 0});
}

TEST_F(ExtentsTest, SegmentAndCapPrimitives) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_width("t", 5);
  BBox box{};
  // A segment of no length is the pen's circle.
  bbox_add_segment(t, &box, 3, 3, 3, 3, 0, 0);
  expect_box(box, {1, 1, 5, 5});
  // A diagonal segment with extensions: the rectangle's corners.
  bbox_reset(&box);
  bbox_add_segment(t, &box, 0, 0, 3, 4, 5, 0);
  expect_box(box, {-3 - 1.6, -4 - 1.2, 3 + 1.6, 4 + 1.2});
  // A SQUARE cap whose neighbour coincides is the circle.
  cmd_draw_cap("t", "SQUARE");
  bbox_reset(&box);
  bbox_add_cap(t, &box, 10, 10, 10, 10, 1);
  expect_box(box, {8, 8, 12, 12});
  bbox_reset(&box);
  bbox_add_cap(t, &box, 10, 10, 10, 20, 0);
  expect_box(box, {8, 8, 12, 10});
  cmd_draw_cap("t", "BUTT");
  bbox_reset(&box);
  bbox_add_cap(t, &box, 10, 10, 10, 20, 0);
  EXPECT_FALSE(box.hasPoint);
  // Circles: 72 points reach the four axis extremes.
  bbox_reset(&box);
  bbox_add_circle(t, &box, 1, 2, 3);
  expect_box(box, {-2, -1, 4, 5}, 1e-12);
  bbox_reset(&box);
  bbox_add_circle(t, &box, 1, 2, 1e-13);
  expect_box(box, {1, 2, 1, 2});
}

TEST_F(ExtentsTest, MiterJoinAndItsLimit) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_width("t", 3);
  // A right angle at (10, 10), opening upwards: the miter corner lies √2 below the vertex,
  // the bevel's edge only √2 / 2.
  const std::vector<IntPoint> corner = {{0, 0}, {10, 10}, {20, 0}};
  BBox join{};
  bbox_add_join(t, &join, 0, 0, 10, 10, 20, 0);
  expect_box(join, {10 - M_SQRT1_2, 10, 10 + M_SQRT1_2, 10 + M_SQRT2});
  expect_box(solid(t, corner, 0), {-M_SQRT1_2, -M_SQRT1_2, 20 + M_SQRT1_2, 10 + M_SQRT2});
  // Ratio 1.414 exceeds the limit 1.2: bevelled.
  cmd_draw_miterlimit("t", 1.2);
  bbox_reset(&join);
  bbox_add_join(t, &join, 0, 0, 10, 10, 20, 0);
  expect_box(join, {10 - M_SQRT1_2, 10, 10 + M_SQRT1_2, 10 + M_SQRT1_2});
  EXPECT_NEAR(solid(t, corner, 0).yMax, 10 + M_SQRT1_2, 1e-12);
  // A limit below 1 means 10: the miter returns.
  t->draw.penMiterLimit = 0.5;
  const std::vector<IntPoint> acute = {{0, 0}, {20, 0}, {0, 2}};
  const BBox sharp = solid(t, acute, 0);
  // The acute turn's miter ratio is about 20: over the limit 10, so no point beyond the
  // segment rectangles' own.
  EXPECT_LT(sharp.xMax, 21.2);
  cmd_draw_miterlimit("t", 30);
  EXPECT_GT(solid(t, acute, 0).xMax, 25);
  // Reversing: MITER and BEVEL add nothing, ROUND the circle.
  cmd_draw_miterlimit("t", 10);
  const std::vector<IntPoint> back = {{0, 0}, {10, 0}, {4, 0}};
  expect_box(solid(t, back, 0), {0, -1, 10, 1});
  cmd_draw_join("t", "BEVEL");
  expect_box(solid(t, back, 0), {0, -1, 10, 1});
  cmd_draw_join("t", "ROUND");
  expect_box(solid(t, back, 0), {0, -1, 11, 1});
  // A zero-length leg: no join at all.
  BBox none{};
  bbox_add_join(t, &none, 10, 0, 10, 0, 10, 10);
  EXPECT_FALSE(none.hasPoint);
}

TEST_F(ExtentsTest, SinglePointsAndClosedPairs) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_width("t", 5);
  for (const char* cap : {"BUTT", "ROUND", "SQUARE"}) {
    cmd_draw_cap("t", cap);
    expect_box(solid(t, {{7, 7}}, 0), {5, 5, 9, 9}, 1e-12);
  }
  // A closed polygon of two points is measured with caps.
  cmd_draw_width("t", 3);
  cmd_draw_cap("t", "SQUARE");
  expect_box(solid(t, {{0, 0}, {10, 0}}, 1), {-1, -1, 11, 1});
  // Three points closed: joins everywhere, no cap.
  cmd_draw_join("t", "BEVEL");
  expect_box(solid(t, {{0, 0}, {10, 0}, {0, 10}}, 1), {-1, -1, 10 + M_SQRT1_2, 10 + M_SQRT1_2});
  // With a dash active a single point adds nothing.
  const double dash[2] = {2, 2};
  cmd_draw_dash("t", 2, dash);
  EXPECT_FALSE(solid(t, {{7, 7}}, 0).hasPoint);
}

TEST_F(ExtentsTest, DashesMeasureOnlyTheirPieces) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const double dash[2] = {10, 5};
  cmd_draw_dash("t", 2, dash);
  // 0-10 and 15-25 along a 30-pixel line; also when it ends in a gap.
  expect_box(solid(t, {{0, 0}, {30, 0}}, 0), {0, 0, 25, 0});
  expect_box(solid(t, {{0, 0}, {28, 0}}, 0), {0, 0, 25, 0});
  // The pattern runs on across vertices: 0-10 along x, then 5 more of gap up the next leg.
  expect_box(solid(t, {{0, 0}, {12, 0}, {12, -30}}, 0), {0, -28, 12, 0});
  // Round dash caps widen each piece's ends; dashes have no square extension.
  cmd_draw_width("t", 3);
  cmd_draw_dashcap("t", "ROUND");
  expect_box(solid(t, {{0, 0}, {30, 0}}, 0), {-1, -1, 26, 1});
  cmd_draw_dashcap("t", "SQUARE");
  expect_box(solid(t, {{0, 0}, {30, 0}}, 0), {0, -1, 25, 1});
}

// The pattern walked piece by piece, as the renderer walks it: the reference for the
// measurer, which skips the pieces between a segment's first and last.
BBox dashed_reference(const ArrayDesc* t, const std::vector<IntPoint>& p, int32_t closed) {
  BBox box{};
  const double* dash = t->draw.dashPattern;
  const int32_t lengths = t->draw.dashCount;
  int32_t j = 0;
  double remaining = dash[0];
  const size_t n = p.size();
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) {
    const IntPoint& a = p[i];
    const IntPoint& b = p[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
    if (length <= 1e-9) continue;
    double position = 0;
    while (position < length - 1e-9) {
      const double step = std::min(remaining, length - position);
      if (j % 2 == 0 && step > 1e-9) {
        const double f0 = position / length, f1 = (position + step) / length;
        bbox_add_dash_piece(t, &box, a.x + dx * f0, a.y + dy * f0, a.x + dx * f1, a.y + dy * f1);
      }
      remaining -= step;
      if (remaining <= 1e-9) {
        j = (j + 1) % lengths;
        remaining = dash[j];
      }
      position += step;
    }
  }
  return box;
}

TEST_F(ExtentsTest, LongDashedPolylinesAgainstThePieceByPieceWalk) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coordinate(-3000, 3000);
  std::uniform_int_distribution<int> points(2, 9);
  std::uniform_real_distribution<double> length(0.3, 40);
  for (int round = 0; round < 300; ++round) {
    std::vector<double> pattern;
    const int pairs = 1 + round % 3;
    for (int i = 0; i < 2 * pairs; ++i) pattern.push_back(length(rng));
    cmd_draw_dash("t", static_cast<int32_t>(pattern.size()), pattern.data());
    cmd_draw_width("t", 1 + round % 6);
    cmd_draw_dashcap("t", round % 2 ? "ROUND" : "BUTT");
    std::vector<IntPoint> p(static_cast<size_t>(points(rng)));
    for (IntPoint& q : p) q = {coordinate(rng), coordinate(rng)};
    const int32_t closed = round % 4 == 0;
    const BBox want = dashed_reference(t, p, closed);
    const BBox got = solid(t, p, closed);
    ASSERT_EQ(got.hasPoint, want.hasPoint) << round;
    if (!want.hasPoint) continue;
    expect_box(got, {want.xMin, want.yMin, want.xMax, want.yMax}, 1e-6);
  }
  // Dashes far below a pixel along a long line end promptly, and match the walk.
  const double fine[2] = {1e-3, 2e-3};
  cmd_draw_dash("t", 2, fine);
  cmd_draw_width("t", 1);
  const std::vector<IntPoint> line = {{0, 0}, {4000, 3}};
  const BBox want = dashed_reference(t, line, 0);
  expect_box(solid(t, line, 0), {want.xMin, want.yMin, want.xMax, want.yMax}, 1e-6);
}

// Patterns far finer than a pixel on segments so long that the positions along them have no
// room for the pattern's lengths: the measure ends and spans the line from end to end.
TEST_F(ExtentsTest, FineDashesOnHugeSegmentsEnd) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  struct Case {
    std::vector<double> pattern;
    int32_t x1, y1;
  } cases[] = {
      {{2e-9, 1e-9}, 123456789, 0},   {{1.5e-9, 1.5e-9}, 100000000, 7746},
      {{1e-8, 3e-8}, 2000000000, 3},  {{1.5e-9, 1.5e-9}, -2000000000, -2000000000},
  };
  for (const Case& c : cases) {
    cmd_draw_dash("t", static_cast<int32_t>(c.pattern.size()), c.pattern.data());
    const BBox box = solid(t, {{0, 0}, {c.x1, c.y1}}, 0);
    const double x0 = std::min(0, c.x1), x1 = std::max(0, c.x1);
    const double y0 = std::min(0, c.y1), y1 = std::max(0, c.y1);
    expect_box(box, {x0, y0, x1, y1}, 1e-5);
  }
}

// A dash without end draws the whole line, and so it is measured.
TEST_F(ExtentsTest, EndlessDashMeasuresTheWholeLine) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const double endless[2] = {HUGE_VAL, 1};
  cmd_draw_dash("t", 2, endless);
  expect_box(solid(t, {{0, 0}, {30, 0}, {30, 12}}, 0), {0, 0, 30, 12});
  const double huge[2] = {1e308, 1e308};
  cmd_draw_dash("t", 2, huge);
  expect_box(solid(t, {{0, 0}, {30, 0}, {30, 12}}, 0), {0, 0, 30, 12});
}

// The current path of "t" from pixel-space segments.
void set_path(ArrayDesc* t, const std::vector<PathSegment>& segments) {
  drawpath_clear(t);
  for (const PathSegment& s : segments) drawpath_push(t, s.type, s.x, s.y, s.x2, s.y2, s.x3, s.y3);
}

TEST_F(ExtentsTest, StrokedPathRuns) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  BBox box{};
  bbox_of_path_stroked(t, &box);
  EXPECT_FALSE(box.hasPoint);
  bbox_of_path_stroked(nullptr, &box);
  EXPECT_FALSE(box.hasPoint);
  // One MOVETO with pen 1: a box of no size at the point.
  set_path(t, {{kPathMoveTo, 4, 5, 0, 0, 0, 0}});
  bbox_of_path_stroked(t, &box);
  expect_box(box, {4, 5, 4, 5});

  // Two subpaths; the first closed (joins, no caps), the second open with square caps.
  cmd_draw_width("t", 3);
  cmd_draw_cap("t", "SQUARE");
  cmd_draw_join("t", "BEVEL");
  set_path(t, {{kPathMoveTo, 0, 0, 0, 0, 0, 0},
               {kPathLineTo, 10, 0, 0, 0, 0, 0},
               {kPathLineTo, 10, 10, 0, 0, 0, 0},
               {kPathClosePath, 0, 0, 0, 0, 0, 0},
               {kPathMoveTo, 20, 5, 0, 0, 0, 0},
               {kPathLineTo, 30, 5, 0, 0, 0, 0}});
  bbox_reset(&box);
  bbox_of_path_stroked(t, &box);
  EXPECT_EQ(box.xMax, 31);  // the square cap of the open run
  EXPECT_LT(box.xMin, 0);
  EXPECT_GT(box.xMin, -1.1);  // a bevel at (0, 0), no cap

  // A curve is flattened from the current point; without one it starts at control 1.
  cmd_draw_width("t", 1);
  set_path(t, {{kPathCurveTo, 3, 4, 50, 50, 60, 60}, {kPathCurveTo, 0, -40, 40, -40, 40, 0}});
  bbox_reset(&box);
  bbox_of_path_stroked(t, &box);
  // The first CURVETO only starts the run at (3, 4); the second runs from there to (40, 0)
  // in 50 rounded points, rising to y = -30 (its control points are not on it).
  expect_box(box, {3, -30, 40, 4});
}

TEST_F(ExtentsTest, PathContinuingAfterClose) {
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  cmd_draw_width("t", 3);
  cmd_draw_cap("t", "ROUND");
  // After CLOSEPATH the next run starts at its first LINETO point, measured as closed: no
  // round caps at (50, 0) or (60, 0).
  set_path(t, {{kPathMoveTo, 0, 0, 0, 0, 0, 0},
               {kPathLineTo, 10, 0, 0, 0, 0, 0},
               {kPathClosePath, 0, 0, 0, 0, 0, 0},
               {kPathLineTo, 50, 0, 0, 0, 0, 0},
               {kPathLineTo, 60, 0, 0, 0, 0, 0}});
  BBox box{};
  bbox_of_path_stroked(t, &box);
  EXPECT_EQ(box.xMax, 61);  // a closed run of two points still gets caps
}

TEST_F(ExtentsFileTest, RandomPolylinesAgainstCairo) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("cairo"), "python3-cairo");
  ArrayDesc* t = screen_filled("t", 4, 4, 0, 0, 0, 255);
  const char* caps[] = {"BUTT", "ROUND", "SQUARE"};
  const char* joins[] = {"MITER", "ROUND", "BEVEL"};
  std::mt19937 rng(2026);
  std::uniform_int_distribution<int> coordinate(0, 200);
  std::uniform_int_distribution<int> points(2, 7);
  std::uniform_int_distribution<int> width(3, 9);
  std::uniform_real_distribution<double> limit(1.2, 10);
  std::ostringstream cases;
  std::vector<BBox> ours;
  for (int round = 0; round < 600; ++round) {
    const int w = width(rng);
    const int cap = round % 3, join = (round / 3) % 3;
    const double miter = limit(rng);
    std::vector<IntPoint> p;
    const int n = points(rng);
    while (static_cast<int>(p.size()) < n) {
      IntPoint q{coordinate(rng), coordinate(rng)};
      if (!p.empty() && p.back().x == q.x && p.back().y == q.y) continue;
      p.push_back(q);
    }
    const int32_t closed = n >= 3 && round % 2;
    cmd_draw_width("t", w);
    cmd_draw_cap("t", caps[cap]);
    cmd_draw_join("t", joins[join]);
    cmd_draw_miterlimit("t", miter);
    ours.push_back(solid(t, p, closed));
    cases.precision(17);
    cases << (w - 1) << ' ' << cap << ' ' << join << ' ' << miter << ' ' << closed << ' ' << n;
    for (const IntPoint& q : p) cases << ' ' << q.x << ' ' << q.y;
    cases << '\n';
  }
  orvtest::write_file("cases.txt", cases.str());
  std::string out;
  ASSERT_EQ(orvtest::run_command(std::string("/usr/bin/python3 ") + ORV_SOURCE_DIR +
                                     "/tests/shapes/stroke_extents_peer.py cases.txt",
                                 &out),
            0);
  std::istringstream lines(out);
  for (size_t i = 0; i < ours.size(); ++i) {
    Box want{};
    ASSERT_TRUE(lines >> want.x0 >> want.y0 >> want.x1 >> want.y1) << i;
    SCOPED_TRACE(i);
    expect_box(ours[i], want, 0.01);
  }
}

}  // namespace
