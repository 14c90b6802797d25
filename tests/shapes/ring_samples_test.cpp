// Large rings drawn from their samples near the picture: pixel for pixel what the whole
// point list draws (outlines, fills, arcs and pies, partly off the picture, with blending,
// LOCAL tiles, transforms and MATH mode), and hostile radii that end at once.
#include "runtime/shapes/ring_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shapes_messages.h"
#include "shapes/shape_canvas.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using shapetest::black_canvas;
using shapetest::channel;
using shapetest::lit;
using shapetest::snapshot;

constexpr int32_t kW = 120;
constexpr int32_t kH = 90;

enum class Shape { kCircle, kCircleFilled, kEllipse, kEllipseFilled, kArc, kPie };
enum class Look { kHalfAlpha, kTileLocal, kTransform, kMath, kWideTransform, kWideMiterTiles };

// A 3 x 2 tile of distinct colours, one cell see-through.
void make_tile() {
  ArrayDesc* img = black_canvas("TILE", 3, 2);
  const double cells[6][4] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 0},
                              {200, 200, 0, 255}, {0, 200, 200, 128}, {77, 33, 11, 255}};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 4; ++k) array_slot_set_number(img, array_option_base() + 4 * i + k, cells[i][k]);
  }
}

ArrayDesc* make_target(const char* name, Look s) {
  ArrayDesc* a = black_canvas(name, kW, kH);
  const int64_t base = array_option_base();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      array_slot_set_number(a, base + 4 * (y * kW + x) + 1, (x * 7 + y * 3) % 256);
    }
  }
  // Half alpha shows a pixel painted twice.
  cmd_draw_strokeset(name, 200, 100, 50, 128);
  cmd_draw_fillset(name, 30, 100, 250, 128);
  switch (s) {
    case Look::kHalfAlpha: break;
    case Look::kTileLocal:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", "LOCAL");
      cmd_draw_fillset_image(name, "TILE", "LOCAL");
      break;
    case Look::kTransform:
      cmd_draw_rotate(name, 4);
      cmd_draw_scale(name, 1.2, 0.9);
      break;
    case Look::kMath:
      cmd_draw_mode(name, "MATH");
      cmd_draw_origin(name, 10, 80);
      break;
    case Look::kWideTransform:
      cmd_draw_width(name, 3);
      cmd_draw_rotate(name, 2);
      break;
    case Look::kWideMiterTiles:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", "LOCAL");
      cmd_draw_width(name, 6);
      cmd_draw_join(name, "MITER");
      cmd_draw_miterlimit(name, 30);
      cmd_draw_scale(name, 1.1, 0.7);
      cmd_draw_rotate(name, 7);
      break;
  }
  return array_find(name);
}

// The shape drawn by its command.
void draw_command(const char* name, Shape s, const int32_t* v) {
  switch (s) {
    case Shape::kCircle: cmd_draw_circle(name, v[0], v[1], v[2]); break;
    case Shape::kCircleFilled: cmd_draw_circle_filled(name, v[0], v[1], v[2]); break;
    case Shape::kEllipse: cmd_draw_ellipse(name, v[0], v[1], v[2], v[3]); break;
    case Shape::kEllipseFilled: cmd_draw_ellipse_filled(name, v[0], v[1], v[2], v[3]); break;
    case Shape::kArc: cmd_draw_arc(name, v[0], v[1], v[2], v[3], v[4], "CW", 0); break;
    case Shape::kPie: cmd_draw_arc(name, v[0], v[1], v[2], v[3], v[4], "CCW", 1); break;
  }
}

// The same shape from its whole point list, as the commands drew it before the near route.
void draw_whole_list(const char* name, Shape s, const int32_t* v) {
  ArrayDesc* t = draw_select_target(name);
  array_make_unique(t);
  const int32_t w = t->width, h = t->height;
  std::vector<IntPoint> list;
  int32_t count = 0;
  switch (s) {
    case Shape::kCircle:
    case Shape::kCircleFilled: {
      list.resize(static_cast<size_t>(shape_circle_capacity(v[2])));
      count = shape_circle_points(t, v[0], v[1], v[2], list.data(), static_cast<int32_t>(list.size()));
      if (s == Shape::kCircle) shape_stroke_closed(t, w, h, list.data(), count);
      else shape_fill_closed(t, w, h, list.data(), count);
      break;
    }
    case Shape::kEllipse:
    case Shape::kEllipseFilled: {
      list.resize(static_cast<size_t>(shape_ellipse_capacity(v[2], v[3])));
      shape_ellipse_points(t, v[0], v[1], v[2], v[3], list.data(), &count);
      if (s == Shape::kEllipse) shape_stroke_closed(t, w, h, list.data(), count);
      else shape_fill_closed(t, w, h, list.data(), count);
      break;
    }
    case Shape::kArc:
    case Shape::kPie: {
      list.resize(static_cast<size_t>(shape_arc_capacity(v[2])));
      count = shape_arc_points(t, v[0], v[1], v[2], v[3], v[4], s == Shape::kArc ? "CW" : "CCW",
                               s == Shape::kPie, list.data(), static_cast<int32_t>(list.size()));
      draw_polyline_raster(t, w, h, list.data(), count, 0);
      break;
    }
  }
}

}  // namespace

using RingSamples = orvtest::RuntimeTest;

// Rings large enough for the near route, each crossing the picture's edges, drawn by the
// command and from the whole list on two equal pictures: every element must agree.
TEST_F(RingSamples, NearRouteDrawsWhatTheWholeListDraws) {
  struct Case {
    const char* what;
    Shape shape;
    int32_t v[5];
  } cases[] = {
      {"circle dipping from below", Shape::kCircle, {60, 325, 300}},
      {"circle from the left", Shape::kCircle, {-900, 45, 1000}},
      {"flat top of a big circle", Shape::kCircle, {60, 5040, 5000}},
      {"circle round the picture", Shape::kCircle, {60, 45, 400}},
      {"circle past a corner", Shape::kCircle, {300, 300, 260}},
      {"huge circle from the right", Shape::kCircle, {40060, 45, 40000}},
      {"filled circle dipping from below", Shape::kCircleFilled, {60, 325, 300}},
      {"filled circle from the left", Shape::kCircleFilled, {-900, 45, 1000}},
      {"filled flat top", Shape::kCircleFilled, {60, 5040, 5000}},
      {"filled circle round the picture", Shape::kCircleFilled, {60, 45, 400}},
      {"filled circle past a corner", Shape::kCircleFilled, {300, 300, 260}},
      {"filled huge circle from the right", Shape::kCircleFilled, {40060, 45, 40000}},
      {"wide ellipse", Shape::kEllipse, {-500, 10, 700, 60}},
      {"tall ellipse", Shape::kEllipse, {20, -3000, 80, 3100}},
      {"filled wide ellipse", Shape::kEllipseFilled, {-500, 10, 700, 60}},
      {"filled tall ellipse", Shape::kEllipseFilled, {20, -3000, 80, 3100}},
      {"upper half arc", Shape::kArc, {60, 2040, 2000, 180, 360}},
      {"arc over a corner", Shape::kArc, {-300, -300, 500, 0, 120}},
      {"pie", Shape::kPie, {100, 830, 800, 300, 240}},
  };
  const Look looks[] = {Look::kHalfAlpha, Look::kTileLocal, Look::kTransform, Look::kMath,
                          Look::kWideTransform, Look::kWideMiterTiles};
  int drawn = 0;
  for (Look look : looks) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", look " + std::to_string(static_cast<int>(look)));
      ArrayDesc* got = make_target("GOT", look);
      const std::vector<double> before = snapshot(got);
      draw_command("GOT", c.shape, c.v);
      ArrayDesc* want = make_target("WANT", look);
      draw_whole_list("WANT", c.shape, c.v);
      const std::vector<double> a = snapshot(array_find("GOT"));
      ASSERT_EQ(a, snapshot(array_find("WANT")));
      if (a != before) ++drawn;
      (void)want;
    }
  }
  // Most cases reach the picture (some transforms move a ring off it).
  EXPECT_GE(drawn, 70);
}

// Radii far beyond what a point list can hold end at once, draw their visible part, and
// the point arrays of such rings are refused with the point list's message.
TEST_F(RingSamples, HostileRadiiDrawTheirVisiblePart) {
  constexpr int32_t kBig = INT32_MAX;
  constexpr int32_t k27 = 1 << 27;
  struct Case {
    const char* what;
    Shape shape;
    int32_t v[5];
    int32_t width, antialias;
    std::vector<std::pair<int32_t, int32_t>> on, off;
  } cases[] = {
      {"outline of radius 5e7", Shape::kCircle, {50, 50 + 50000000, 50000000}, 1, 0, {{50, 50}}, {{50, 49}, {50, 51}}},
      {"wide outline of radius 5e7", Shape::kCircle, {50, 50 + 50000000, 50000000}, 5, 0, {{50, 50}}, {{50, 40}}},
      {"antialiased outline of radius 5e7", Shape::kCircle, {50, 50 + 50000000, 50000000}, 1, 1, {{50, 50}}, {{50, 40}}},
      {"outline of radius 2^27", Shape::kCircle, {50, 50 + k27, k27}, 1, 0, {{50, 50}, {0, 50}, {99, 50}}, {{50, 60}}},
      {"outline round the picture", Shape::kCircle, {50, 50, kBig}, 1, 0, {}, {{0, 0}, {50, 50}, {99, 99}}},
      {"filled radius 1e7", Shape::kCircleFilled, {50, 50, 10000000}, 1, 0, {{0, 0}, {99, 99}, {0, 99}}, {}},
      {"filled radius 2^27 from below", Shape::kCircleFilled, {50, 50 + k27, k27}, 1, 0, {{50, 50}, {0, 99}, {99, 60}}, {{50, 49}}},
      {"filled largest radius", Shape::kCircleFilled, {50, 50, kBig}, 1, 0, {{0, 0}, {99, 99}}, {}},
      {"largest ellipse outline", Shape::kEllipse, {50 - (kBig - 1) / 2, 40, kBig, 21}, 1, 0, {{50, 40}, {50, 60}}, {{50, 50}}},
      {"largest ellipse filled", Shape::kEllipseFilled, {50 - (kBig - 1) / 2, 40, kBig, 21}, 1, 0, {{50, 40}, {50, 59}, {0, 50}}, {{50, 39}, {50, 60}}},
      {"largest arc", Shape::kArc, {50, 50 + (1 << 30), 1 << 30, 180, 360}, 1, 0, {{50, 50}}, {{50, 51}}},
      {"largest pie", Shape::kPie, {50, 50 + (1 << 30), 1 << 30, 300, 240}, 1, 0, {{50, 50}}, {{50, 51}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArrayDesc* a = black_canvas("T", 100, 100);
    cmd_draw_width("T", c.width);
    cmd_draw_antialias("T", c.antialias);
    draw_command("T", c.shape, c.v);
    a = array_find("T");
    for (auto [x, y] : c.on) EXPECT_GT(channel(a, x, y, 0), 0) << x << "," << y;
    for (auto [x, y] : c.off) EXPECT_EQ(channel(a, x, y, 0), 0) << x << "," << y;
  }
  // A wide pen under a transform: the segments and joins near the picture alone, for a
  // circle whose top (scaled twice) lies at (50, 50) and an ellipse turned across it.
  for (bool ellipse : {false, true}) {
    SCOPED_TRACE(ellipse ? "turned ellipse" : "scaled circle");
    ArrayDesc* a = black_canvas("T", 100, 100);
    cmd_draw_width("T", 5);
    if (ellipse) {
      cmd_draw_rotate("T", 90);
      cmd_draw_ellipse("T", -10 - (kBig - 1) / 2, 40, kBig, 21);
    } else {
      cmd_draw_scale("T", 2, 2);
      cmd_draw_circle("T", 25, 25 + 25000000, 25000000);
    }
    a = array_find("T");
    EXPECT_FALSE(lit(a).empty());
    if (!ellipse) {
      for (int32_t x : {0, 50, 99}) EXPECT_GT(channel(a, x, 50, 0), 0) << x;
      EXPECT_EQ(channel(a, 50, 45, 0), 0);
      EXPECT_EQ(channel(a, 50, 55, 0), 0);
    }
  }
  black_canvas("T", 100, 100);
  EXPECT_EXIT(cmd_draw_circle_array("P", "T", 0, 0, k27), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  EXPECT_EXIT(cmd_draw_arc_array("P", "T", 0, 0, kBig, 0, 90, "CW", 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
}
