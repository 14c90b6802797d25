// BOUNDINGBOX: the result hash (keys, order, NULLs, -0), the path geometry and stroke, lines
// and coordinate arrays, the shapes from their generators, BEZIER and ARROW, boxes that stay
// in the user coordinates of the shape's own arguments, and the fatal refusals.
#include "runtime/shapes/boundingbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/arrow.h"
#include "runtime/shapes/bezier.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shapes_messages.h"
#include "shapes/shape_canvas.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::screen_filled;
using shapetest::numbers;
using BoundingBoxTest = orvtest::RuntimeTest;

struct Result {
  double flag, x0, y0, x1, y1, w, h;
};

Result result(const char* hash) {
  return {hash_get_number(hash, "flag"), hash_get_number(hash, "xMin"), hash_get_number(hash, "yMin"),
          hash_get_number(hash, "xMax"), hash_get_number(hash, "yMax"), hash_get_number(hash, "width"),
          hash_get_number(hash, "height")};
}

void expect_result(const char* hash, const Result& want, double tolerance = 1e-9) {
  const Result got = result(hash);
  EXPECT_EQ(got.flag, want.flag);
  EXPECT_NEAR(got.x0, want.x0, tolerance);
  EXPECT_NEAR(got.y0, want.y0, tolerance);
  EXPECT_NEAR(got.x1, want.x1, tolerance);
  EXPECT_NEAR(got.y1, want.y1, tolerance);
  EXPECT_NEAR(got.w, want.w, tolerance);
  EXPECT_NEAR(got.h, want.h, tolerance);
}

void expect_no_box(const char* hash) {
  const Result got = result(hash);
  EXPECT_EQ(got.flag, 0);
  for (double v : {got.x0, got.y0, got.x1, got.y1, got.w, got.h}) EXPECT_TRUE(std::isnan(v));
}

// The keys in the order they were created (the entry list holds the newest first).
std::vector<std::string> keys_in_order(const char* hash) {
  std::vector<std::string> keys;
  for (HashEntry* e = hash_find(hash)->entries; e; e = e->next) keys.insert(keys.begin(), e->key);
  return keys;
}

void set_path(ArrayDesc* t, const std::vector<PathSegment>& segments) {
  drawpath_clear(t);
  for (const PathSegment& s : segments) drawpath_push(t, s.type, s.x, s.y, s.x2, s.y2, s.x3, s.y3);
}

TEST_F(BoundingBoxTest, ResultKeysAndOrder) {
  screen_filled("t", 20, 20, 0, 0, 0, 255);
  hash_set_number("r", "stale", 5);
  boundingbox_rect("r", "t", 0, 0, 10, 10);
  EXPECT_EQ(keys_in_order("r"),
            (std::vector<std::string>{"flag", "xMin", "yMin", "xMax", "yMax", "width", "height"}));
  expect_result("r", {-1, 0, 0, 9, 9, 9, 9});
  boundingbox_rect_filled("r", "t", 0, 0, 10, 10);
  expect_result("r", {-1, 0, 0, 9, 9, 9, 9});
  // An empty path: flag 0 and six NULLs, in the same order.
  boundingbox_path("r", "t");
  expect_no_box("r");
  EXPECT_EQ(keys_in_order("r").size(), 7u);
  EXPECT_EQ(bbox_zero_sign(-0.0), 0.0);
  EXPECT_FALSE(std::signbit(bbox_zero_sign(-0.0)));
  EXPECT_TRUE(std::isnan(bbox_zero_sign(NAN)));
  EXPECT_EQ(bbox_zero_sign(-2.5), -2.5);
}

TEST_F(BoundingBoxTest, RectangleOutlineWithWidePen) {
  screen_filled("t", 20, 20, 0, 0, 0, 255);
  cmd_draw_width("t", 3);
  boundingbox_rect("r", "t", 0, 0, 10, 10);
  expect_result("r", {-1, -1, -1, 10, 10, 11, 11});
  boundingbox_rect_filled("r", "t", 0, 0, 10, 10);
  expect_result("r", {-1, 0, 0, 9, 9, 9, 9});
  // No size: no points, no box.
  boundingbox_rect("r", "t", 0, 0, 0, 10);
  expect_no_box("r");
}

TEST_F(BoundingBoxTest, NegativeZeroIsStoredAsZero) {
  ArrayDesc* t = screen_filled("t", 20, 20, 0, 0, 0, 255);
  cmd_draw_mode("t", "MATH");
  cmd_draw_origin("t", 0, 10);
  // The points on the origin's row come back with y = -0.
  boundingbox_line("r", "t", 0, 0, 5, 0);
  for (const char* key : {"xMin", "yMin", "yMax", "height"}) {
    const double v = hash_get_number("r", key);
    EXPECT_EQ(v, 0) << key;
    EXPECT_FALSE(std::signbit(v)) << key;
  }
  EXPECT_EQ(hash_get_number("r", "xMax"), 5);
  EXPECT_TRUE(draw_is_math_mode(&t->draw));
}

TEST_F(BoundingBoxTest, PathGeometryAndStroke) {
  ArrayDesc* t = screen_filled("t", 40, 40, 0, 0, 0, 255);
  // One MOVETO stroked with pen 1: a box of no size at the point.
  cmd_draw_newpath("t");
  cmd_draw_moveto("t", 7, 8);
  boundingbox_path_stroke("r", "t");
  expect_result("r", {-1, 7, 8, 7, 8, 0, 0});

  // A triangle: the geometry is its points, the stroke widens it by the pen.
  cmd_draw_newpath("t");
  cmd_draw_moveto("t", 10, 10);
  cmd_draw_lineto("t", 30, 10);
  cmd_draw_lineto("t", 30, 20);
  cmd_draw_closepath("t");
  boundingbox_path("r", "t");
  expect_result("r", {-1, 10, 10, 30, 20, 20, 10});
  boundingbox_path_fill("r", "t");
  expect_result("r", {-1, 10, 10, 30, 20, 20, 10});
  cmd_draw_width("t", 5);
  cmd_draw_join("t", "ROUND");
  boundingbox_path_stroke("r", "t");
  expect_result("r", {-1, 8, 8, 32, 22, 24, 14});
  boundingbox_path_fill_stroke("r", "t");
  expect_result("r", {-1, 8, 8, 32, 22, 24, 14});
  boundingbox_path_both("r", "t");
  expect_result("r", {-1, 8, 8, 32, 22, 24, 14});
  // The path stays for the next command.
  EXPECT_EQ(t->draw.pathCount, 4);
}

TEST_F(BoundingBoxTest, PathStartingWithACurve) {
  ArrayDesc* t = screen_filled("t", 40, 40, 0, 0, 0, 255);
  // Without a current point the curve starts at its first control point (5, 30), which is
  // in the box; the second control point (40, 40) is not, only the flattened curve.
  set_path(t, {{kPathCurveTo, 5, 30, 40, 40, 40, 0}});
  boundingbox_path("r", "t");
  const Result r = result("r");
  EXPECT_EQ(r.x0, 5);
  EXPECT_EQ(r.y0, 0);
  EXPECT_EQ(r.x1, 40);
  EXPECT_GT(r.y1, 30);
  EXPECT_LT(r.y1, 32);

  // From a current point: (0, 0) .. (40, 0) bulging to y = 30 (47 steps miss its top by a
  // little; the points are not rounded).
  set_path(t, {{kPathMoveTo, 0, 0, 0, 0, 0, 0}, {kPathCurveTo, 0, 40, 40, 40, 40, 0}});
  boundingbox_path("r", "t");
  expect_result("r", {-1, 0, 0, 40, 30, 40, 30}, 0.02);
  EXPECT_LT(result("r").y1, 30);
}

TEST_F(BoundingBoxTest, LineAndCoordinateArrays) {
  screen_filled("t", 40, 40, 0, 0, 0, 255);
  cmd_draw_width("t", 3);
  cmd_draw_cap("t", "SQUARE");
  boundingbox_line("r", "t", 0, 0, 10, 0);
  expect_result("r", {-1, -1, -1, 11, 1, 12, 2});
  numbers("xy", {0, 0, 10, 0, 10, 10});
  boundingbox_polyline("r", "t", "xy");
  expect_result("r", {-1, -1, -1, 11, 11, 12, 12});
  cmd_draw_cap("t", "BUTT");
  cmd_draw_join("t", "BEVEL");
  boundingbox_polygon("r", "t", "xy");
  const Result closed = result("r");
  EXPECT_EQ(closed.x1, 11);
  // The bevel's corner at x = -sqrt(1/2) covers the centre of pixel -1, which is painted.
  EXPECT_EQ(closed.x0, -1);
  // One point: no box for the polyline; two points: no box for the polygon.
  numbers("one", {4, 4});
  boundingbox_polyline("r", "t", "one");
  expect_no_box("r");
  numbers("two", {4, 4, 8, 8});
  boundingbox_polygon("r", "t", "two");
  expect_no_box("r");
  numbers("odd", {1, 2, 3});
  EXPECT_EXIT(boundingbox_polyline("r", "t", "odd"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgPolylineXyPairs));
  EXPECT_EXIT(boundingbox_polygon("r", "t", "none"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(BoundingBoxTest, TargetMustBeAPixelArray) {
  numbers("plain", {1, 2, 3});
  hash_set_number("r", "kept", 1);
  EXPECT_EXIT(boundingbox_line("r", "plain", 0, 0, 1, 1), ::testing::ExitedWithCode(1), "DRAW error");
  EXPECT_EXIT(boundingbox_path("r", "missing"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(BoundingBoxTest, Shapes) {
  screen_filled("t", 40, 40, 0, 0, 0, 255);
  // Circle of radius 5: the ring's pixel points reach the radius exactly on the axes.
  boundingbox_circle_filled("r", "t", 20, 20, 5);
  expect_result("r", {-1, 15, 15, 25, 25, 10, 10});
  cmd_draw_width("t", 3);
  boundingbox_circle("r", "t", 20, 20, 5);
  const Result ring = result("r");
  EXPECT_NEAR(ring.x0, 14, 0.05);
  EXPECT_NEAR(ring.x1, 26, 0.05);
  boundingbox_circle("r", "t", 20, 20, -1);
  expect_no_box("r");
  // The ellipse in the box (10, 10, 11, 7): centre (15, 13), radii 5 and 3.
  cmd_draw_width("t", 1);
  boundingbox_ellipse_filled("r", "t", 10, 10, 11, 7);
  expect_result("r", {-1, 10, 10, 20, 16, 10, 6});
  boundingbox_ellipse("r", "t", 10, 10, 11, 7);
  expect_result("r", {-1, 10, 10, 20, 16, 10, 6});
  boundingbox_ellipse("r", "t", 10, 10, 0, 7);
  expect_no_box("r");
  // Rounded rectangles keep to the rectangle's corners.
  boundingbox_roundrect_filled("r", "t", 2, 3, 20, 10, 4, 4);
  expect_result("r", {-1, 2, 3, 21, 12, 19, 9});
  // A box of the largest size: its list is the corner arcs and two points per side.
  boundingbox_roundrect_filled("r", "t", 0, 0, INT32_MAX, INT32_MAX, 4, 4);
  expect_result("r", {-1, 0, 0, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1});
  cmd_draw_width("t", 5);
  boundingbox_roundrect("r", "t", 2, 3, 20, 10, 4, 4);
  const Result rounded = result("r");
  EXPECT_NEAR(rounded.x0, 0, 0.1);
  EXPECT_NEAR(rounded.y1, 14, 0.1);
  // A quarter arc from 0 to 90 degrees (clockwise on the screen): right and down of the centre.
  cmd_draw_width("t", 1);
  boundingbox_arc("r", "t", 20, 20, 10, 0, 90, "CW", 0);
  expect_result("r", {-1, 20, 20, 30, 30, 10, 10});
  // As a pie it reaches the centre too (it already did); from 10 to 80 it does only as a pie.
  boundingbox_arc("r", "t", 20, 20, 10, 10, 80, "", 0);
  EXPECT_GT(result("r").x0, 21);
  boundingbox_arc("r", "t", 20, 20, 10, 10, 80, "", 1);
  EXPECT_EQ(result("r").x0, 20);
  // Equal angles: no points, no box.
  boundingbox_arc("r", "t", 20, 20, 10, 45, 45, "CW", 0);
  expect_no_box("r");
  EXPECT_EXIT(boundingbox_arc("r", "t", 20, 20, 10, 0, 90, "SIDEWAYS", 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgArcDirection));
}

TEST_F(BoundingBoxTest, LargeRadiiEndInTheMemoryError) {
  screen_filled("t", 4, 4, 0, 0, 0, 255);
  // 16r and 128r of these radii leave int32: counted in 64 bits they are refused outright
  // with the point list's message instead of wrapping to a small list. (Solid rings are
  // measured without their list; a dashed stroke walks the list.)
  const double dash[2] = {3, 1};
  cmd_draw_dash("t", 2, dash);
  EXPECT_EXIT(boundingbox_circle("r", "t", 0, 0, 1000000000), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  EXPECT_EXIT(boundingbox_arc("r", "t", 0, 0, 100000000, 0, 90, "CW", 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  cmd_draw_dash_off("t");
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(64);
        boundingbox_bezier("r", "t", 0, 0, 1, 1, 2, 2, 3, 3, INT32_MAX, 1);
      },
      ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgCurveOutOfMemory));
}

TEST_F(BoundingBoxTest, BezierAndArrow) {
  screen_filled("t", 120, 40, 0, 0, 0, 255);
  // The sampled curve, not its handles: (0, 0) .. (40, 0) bulging to y = 15.
  boundingbox_bezier("r", "t", 0, 0, 10, 20, 30, 20, 40, 0, 0, 0);
  expect_result("r", {-1, 0, 0, 40, 15, 40, 15});
  boundingbox_bezier("r", "t", 0, 0, 10, 20, 30, 20, 40, 0, 1, 1);  // the chord
  expect_result("r", {-1, 0, 0, 40, 0, 40, 0});
  EXPECT_EXIT(boundingbox_bezier("r", "t", 0, 0, 1, 1, 2, 2, 3, 3, 0, 1), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgBezierDiv));

  // ARROW: the shaft to the head's base, the head's corners.
  boundingbox_arrow("r", "t", 0, 0, 100, 0, 1, "FILL", "END");
  expect_result("r", {-1, 0, -1.5, 100, 1.5, 100, 3});
  boundingbox_arrow("r", "t", 0, 0, 100, 0, 2, "LINE", "両端");
  expect_result("r", {-1, 0, -3, 100, 3, 100, 6});
  EXPECT_EXIT(boundingbox_arrow("r", "t", 0, 0, 9, 0, 1, "HOLLOW", ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgArrowStyle));
  EXPECT_EXIT(boundingbox_arrow("r", "t", 0, 0, 9, 0, 1, "", "AROUND"), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgArrowSide));
}

TEST_F(BoundingBoxTest, BoxesStayInTheShapesOwnCoordinates) {
  // The same shapes with and without a translation, and an arrow on a target whose origin
  // is (50, 50): every box in the user coordinates of the arguments.
  auto measure_all = [](const char* target) {
    std::vector<Result> out;
    boundingbox_rect("r", target, 3, 4, 20, 10);
    out.push_back(result("r"));
    boundingbox_circle("r", target, 30, 30, 7);
    out.push_back(result("r"));
    boundingbox_line("r", target, -5, 2, 17, 9);
    out.push_back(result("r"));
    boundingbox_bezier("r", target, 0, 0, 10, 20, 30, 20, 40, 0, 0, 0);
    out.push_back(result("r"));
    boundingbox_arrow("r", target, 0, 0, 100, 0, 1, "OUTLINE", "BOTH");
    out.push_back(result("r"));
    boundingbox_ellipse("r", target, 1, 2, 30, 12);
    out.push_back(result("r"));
    return out;
  };
  screen_filled("plain", 80, 80, 0, 0, 0, 255);
  screen_filled("moved", 80, 80, 0, 0, 0, 255);
  cmd_draw_width("plain", 3);
  cmd_draw_width("moved", 3);
  cmd_draw_translate("moved", 100, 0);
  const std::vector<Result> a = measure_all("plain");
  const std::vector<Result> b = measure_all("moved");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].flag, -1);
    EXPECT_NEAR(a[i].x0, b[i].x0, 1e-9);
    EXPECT_NEAR(a[i].y0, b[i].y0, 1e-9);
    EXPECT_NEAR(a[i].x1, b[i].x1, 1e-9);
    EXPECT_NEAR(a[i].y1, b[i].y1, 1e-9);
  }
  screen_filled("centred", 200, 200, 0, 0, 0, 255);
  cmd_draw_origin("centred", 50, 50);
  boundingbox_arrow("r", "centred", 0, 0, 100, 0, 1, "FILL", "END");
  expect_result("r", {-1, 0, -1.5, 100, 1.5, 100, 3});
  boundingbox_line("r", "centred", 0, 0, 100, 0);
  expect_result("r", {-1, 0, 0, 100, 0, 100, 0});
}

TEST_F(BoundingBoxTest, ScaledTargetReportsUserUnits) {
  screen_filled("t", 80, 80, 0, 0, 0, 255);
  cmd_draw_scale("t", 2, 2);
  cmd_draw_width("t", 5);  // half width 2 pixels: 1 user unit
  cmd_draw_cap("t", "SQUARE");
  boundingbox_line("r", "t", 0, 0, 10, 0);
  expect_result("r", {-1, -1, -1, 11, 1, 12, 2});
}

// --- The box against the painted pixels -----------------------------------------------------
// Every shape BOUNDINGBOX measures is painted by its DRAW command on a blank picture with the
// same pen and transform; the painted pixels, each taken at its index and mapped back to user
// coordinates, must lie in the reported box, and the box may reach past them only as far as
// the pixel grid and sharp corners explain (the limits below). Antialiasing stays off.

namespace pixels {

struct Pen {
  const char* name;
  double width;
  const char* cap;
  const char* join;
  double miter;                // 0: the default limit
  std::vector<double> dash;    // empty: solid
  const char* dash_cap;
};

struct Transform {
  const char* name;
  double rotate, scale_x, scale_y, shear_x, shear_y;
  bool math;
  bool turns;  // rotated or sheared: the pixel grid runs askew to the user axes
};

struct Shape {
  const char* name;
  void (*draw)(const char* t);
  void (*measure)(const char* r, const char* t);
};

constexpr const char* kTarget = "bbpix";
constexpr int32_t kSide = 240;
constexpr int32_t kOrigin = 120;

// The fill paints nothing of an open subpath of two points, which the geometry still
// measures: the filled path is the closed subpath alone.
void set_closed_path(const char* t) {
  cmd_draw_newpath(t);
  cmd_draw_moveto(t, -40, -30);
  cmd_draw_lineto(t, 35, -25);
  cmd_draw_curveto(t, 60, 10, 10, 50, -20, 30);
  cmd_draw_closepath(t);
}

// A closed subpath with a curve, then an open one.
void set_path(const char* t) {
  set_closed_path(t);
  cmd_draw_moveto(t, -50, 40);
  cmd_draw_lineto(t, -30, 55);
}

const Shape kShapes[] = {
    {"line", [](const char* t) { cmd_draw_line(t, -40, -13, 45, 22); },
     [](const char* r, const char* t) { boundingbox_line(r, t, -40, -13, 45, 22); }},
    {"line-flat", [](const char* t) { cmd_draw_line(t, -40, 7, 45, 7); },
     [](const char* r, const char* t) { boundingbox_line(r, t, -40, 7, 45, 7); }},
    {"polyline", [](const char* t) { cmd_draw_polyline(t, "bbxy"); },
     [](const char* r, const char* t) { boundingbox_polyline(r, t, "bbxy"); }},
    {"polygon", [](const char* t) { cmd_draw_polygon(t, "bbxy"); },
     [](const char* r, const char* t) { boundingbox_polygon(r, t, "bbxy"); }},
    {"rect", [](const char* t) { cmd_draw_rect(t, -30, -20, 50, 35); },
     [](const char* r, const char* t) { boundingbox_rect(r, t, -30, -20, 50, 35); }},
    {"rect-filled", [](const char* t) { cmd_draw_rect_filled(t, -30, -20, 50, 35); },
     [](const char* r, const char* t) { boundingbox_rect_filled(r, t, -30, -20, 50, 35); }},
    {"roundrect", [](const char* t) { cmd_draw_roundrect(t, -30, -20, 50, 35, 9, 6); },
     [](const char* r, const char* t) { boundingbox_roundrect(r, t, -30, -20, 50, 35, 9, 6); }},
    {"roundrect-filled", [](const char* t) { cmd_draw_roundrect_filled(t, -30, -20, 50, 35, 9, 6); },
     [](const char* r, const char* t) { boundingbox_roundrect_filled(r, t, -30, -20, 50, 35, 9, 6); }},
    {"circle", [](const char* t) { cmd_draw_circle(t, 3, -2, 27); },
     [](const char* r, const char* t) { boundingbox_circle(r, t, 3, -2, 27); }},
    {"circle-filled", [](const char* t) { cmd_draw_circle_filled(t, 3, -2, 27); },
     [](const char* r, const char* t) { boundingbox_circle_filled(r, t, 3, -2, 27); }},
    {"ellipse", [](const char* t) { cmd_draw_ellipse(t, -35, -18, 61, 33); },
     [](const char* r, const char* t) { boundingbox_ellipse(r, t, -35, -18, 61, 33); }},
    {"ellipse-filled", [](const char* t) { cmd_draw_ellipse_filled(t, -35, -18, 61, 33); },
     [](const char* r, const char* t) { boundingbox_ellipse_filled(r, t, -35, -18, 61, 33); }},
    {"arc", [](const char* t) { cmd_draw_arc(t, 2, 3, 30, 20, 250, "CW", 0); },
     [](const char* r, const char* t) { boundingbox_arc(r, t, 2, 3, 30, 20, 250, "CW", 0); }},
    {"pie", [](const char* t) { cmd_draw_arc(t, 2, 3, 30, 200, 330, "CCW", 1); },
     [](const char* r, const char* t) { boundingbox_arc(r, t, 2, 3, 30, 200, 330, "CCW", 1); }},
    {"bezier", [](const char* t) { cmd_draw_bezier(t, -45, 20, -20, -50, 30, 60, 45, -10, 0, 0); },
     [](const char* r, const char* t) { boundingbox_bezier(r, t, -45, 20, -20, -50, 30, 60, 45, -10, 0, 0); }},
    {"arrow-fill", [](const char* t) { cmd_draw_arrow(t, -40, -10, 40, 15, 2, "FILL", "BOTH"); },
     [](const char* r, const char* t) { boundingbox_arrow(r, t, -40, -10, 40, 15, 2, "FILL", "BOTH"); }},
    {"arrow-line", [](const char* t) { cmd_draw_arrow(t, -40, -10, 40, 15, 2, "LINE", "BOTH"); },
     [](const char* r, const char* t) { boundingbox_arrow(r, t, -40, -10, 40, 15, 2, "LINE", "BOTH"); }},
    {"arrow-outline", [](const char* t) { cmd_draw_arrow(t, -40, -10, 40, 15, 2, "OUTLINE", "END"); },
     [](const char* r, const char* t) { boundingbox_arrow(r, t, -40, -10, 40, 15, 2, "OUTLINE", "END"); }},
    {"path-stroke", [](const char* t) { set_path(t); cmd_draw_stroke(t); },
     [](const char* r, const char* t) { set_path(t); boundingbox_path_stroke(r, t); }},
    {"path-fill", [](const char* t) { set_closed_path(t); cmd_draw_fill(t); },
     [](const char* r, const char* t) { set_closed_path(t); boundingbox_path_fill(r, t); }},
};

const Transform kTransforms[] = {
    {"none", 0, 1, 1, 0, 0, false, false},
    {"scale", 0, 1.7, 0.6, 0, 0, false, false},
    {"math-scale", 0, 0.8, 1.4, 0, 0, true, false},
    {"rotate", 30, 1, 1, 0, 0, false, true},
    {"shear", 0, 1, 1, 25, -10, false, true},
    {"all", -50, 1.3, 0.8, 15, 0, false, true},
    {"math-rotate", 20, 1, 1, 0, 0, true, true},
};

// How far a painted pixel may lie outside the box, in pixels. Where the grid keeps to the
// user axes the box holds every painted pixel. Askew, the renderer's pixels stand up to half
// a pixel off the shape's exact points (positions rounded to the grid) plus the half pixel
// between an index and the centre the renderer samples.
constexpr double kAlignedMiss = 1e-9;
constexpr double kTurnedMiss = 1;
// How far the box may reach past the painted pixels, in pixels: the sampled centre lies
// half a pixel past the index (a stroke's upper edge paints up to one pixel short of the
// measured outline, its lower edge is taken down to the pixel grid), and a sharp corner
// (a miter within its limit, an arrow's tip, a square cap met askew) covers no pixel centre
// up to a further pixel and a half from its point.
constexpr double kLoose = 3;

const Pen kPens[] = {
    {"w1", 1, "BUTT", "MITER", 0, {}, nullptr},
    {"w2", 2, "BUTT", "MITER", 0, {}, nullptr},
    {"w3-butt-miter", 3, "BUTT", "MITER", 0, {}, nullptr},
    {"w3-square-bevel", 3, "SQUARE", "BEVEL", 0, {}, nullptr},
    {"w4-round-round", 4, "ROUND", "ROUND", 0, {}, nullptr},
    {"w5-square-miter", 5, "SQUARE", "MITER", 0, {}, nullptr},
    {"w6-butt-bevel", 6, "BUTT", "BEVEL", 0, {}, nullptr},
    {"w7-round-miter", 7, "ROUND", "MITER", 0, {}, nullptr},
    {"w8-square-miter-limit", 8, "SQUARE", "MITER", 1.5, {}, nullptr},
    {"dash-w1", 1, "BUTT", "MITER", 0, {7, 4}, "BUTT"},
    {"dash-w3", 3, "BUTT", "MITER", 0, {9, 5, 2, 5}, "BUTT"},
    {"dash-w4-round", 4, "BUTT", "MITER", 0, {6, 6}, "ROUND"},
    {"dash-w5-square-pen", 5, "SQUARE", "ROUND", 0, {11, 4}, "BUTT"},
};

struct Extent {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add(double x, double y) {
    if (!any) {
      any = true;
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

void apply(const char* t, const Transform& tr, const Pen& pen) {
  if (tr.math) cmd_draw_mode(t, "MATH");
  cmd_draw_origin(t, kOrigin, kOrigin);
  if (tr.rotate != 0) cmd_draw_rotate(t, tr.rotate);
  if (tr.scale_x != 1 || tr.scale_y != 1) cmd_draw_scale(t, tr.scale_x, tr.scale_y);
  if (tr.shear_x != 0 || tr.shear_y != 0) cmd_draw_shear(t, tr.shear_x, tr.shear_y);
  cmd_draw_width(t, pen.width);
  cmd_draw_cap(t, pen.cap);
  cmd_draw_join(t, pen.join);
  if (pen.miter > 0) cmd_draw_miterlimit(t, pen.miter);
  if (!pen.dash.empty()) {
    cmd_draw_dash(t, static_cast<int32_t>(pen.dash.size()), pen.dash.data());
    cmd_draw_dashcap(t, pen.dash_cap);
  }
}

}  // namespace pixels

TEST_F(BoundingBoxTest, BoxHoldsThePaintedPixels) {
  using namespace pixels;
  numbers("bbxy", {-40, -30, 30, -25, -10, 10, 40, 35, -35, 30});
  long long index = 0;
  for (const Shape& shape : kShapes) {
    for (const Transform& tr : kTransforms) {
      for (const Pen& pen : kPens) {
        if (!orvtest::sanitized_run_checks(index++, 4)) continue;
        const std::string where = std::string(shape.name) + "/" + tr.name + "/" + pen.name;
        SCOPED_TRACE(where);
        ArrayDesc* t = shapetest::black_canvas(kTarget, kSide, kSide);
        apply(kTarget, tr, pen);
        shape.draw(kTarget);
        t = array_find(kTarget);
        // One pixel of pixel space, as far as it reaches along each user axis.
        double ox = 0, oy = 0, ax = 0, ay = 0, bx = 0, by = 0;
        bbox_pixel_to_user(t, 0, 0, &ox, &oy);
        bbox_pixel_to_user(t, 1, 0, &ax, &ay);
        bbox_pixel_to_user(t, 0, 1, &bx, &by);
        const double pixel_x = std::fabs(ax - ox) + std::fabs(bx - ox);
        const double pixel_y = std::fabs(ay - oy) + std::fabs(by - oy);
        Extent painted;
        for (const auto& [px, py] : shapetest::lit(t)) {
          double ux = 0, uy = 0;
          bbox_pixel_to_user(t, px, py, &ux, &uy);
          painted.add(ux, uy);
        }
        ASSERT_TRUE(painted.any);
        shape.measure("bbr", kTarget);
        const Result box = result("bbr");
        ASSERT_EQ(box.flag, -1);
        // Past the box, and short of it, in pixels.
        const double miss = std::max({(box.x0 - painted.x0) / pixel_x, (painted.x1 - box.x1) / pixel_x,
                                      (box.y0 - painted.y0) / pixel_y, (painted.y1 - box.y1) / pixel_y});
        const double loose = std::max({(painted.x0 - box.x0) / pixel_x, (box.x1 - painted.x1) / pixel_x,
                                       (painted.y0 - box.y0) / pixel_y, (box.y1 - painted.y1) / pixel_y});
        EXPECT_LE(miss, tr.turns ? kTurnedMiss : kAlignedMiss)
            << "box " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1 << ", painted "
            << painted.x0 << " " << painted.y0 << " " << painted.x1 << " " << painted.y1;
        EXPECT_LE(loose, kLoose)
            << "box " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1 << ", painted "
            << painted.x0 << " " << painted.y0 << " " << painted.x1 << " " << painted.y1;
      }
    }
  }
}

}  // namespace
