// Large rings drawn from their samples near the picture: pixel for pixel what the whole
// point list draws (outlines, fills, arcs and pies, partly off the picture, with blending,
// LOCAL tiles, transforms and MATH mode), and hostile radii that end at once.
#include "runtime/shapes/ring_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/rectangles.h"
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

// --- Wide arcs and pies, dashed rings ----------------------------------------------------------

namespace {

enum class Storage { kU8, kU16, kF64, kValue };

// Every cell as a text or the bits of its number, so that NaN and -0 compare exactly.
std::vector<std::string> cells(const ArrayDesc* a) {
  std::vector<std::string> out;
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(a->width) * a->height * 4; ++i) {
    if (array_slot_is_text(a, base + i)) {
      out.push_back("text");
      continue;
    }
    const double v = array_slot_number(a, base + i);
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    out.push_back(std::to_string(bits));
  }
  return out;
}

// How a ring case is drawn: the pen, its paint and the target's transform.
struct RingLook {
  int32_t width = 1;
  const char* cap = "BUTT";
  const char* join = "MITER";
  double miter = 10;
  std::vector<double> dash = {};  // empty: solid
  const char* dash_cap = "BUTT";
  int paint = 0;  // 0 translucent, 1 LOCAL tiles, 2 GLOBAL tiles, 3 ADD at opacity, 4 itself
  double rotate = 0, scale_x = 1, scale_y = 1, shear_x = 0, shear_y = 0;
  bool math = false;
  Storage storage = Storage::kU8;
};

// A picture of kW x kH in the given storage (odd cells where it allows them) with the look.
void make_ring_target(const char* name, const RingLook& look) {
  ArrayDesc* a = black_canvas(name, kW, kH);
  const int64_t base = array_option_base();
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      array_slot_set_number(a, base + 4 * (y * kW + x) + 1, (x * 7 + y * 3) % 256);
    }
  }
  const int64_t mid = base + 4 * (static_cast<int64_t>(kH / 2) * kW + kW / 2);
  switch (look.storage) {
    case Storage::kU8: break;
    case Storage::kU16: array_slot_set_number(a, base, 4000); break;
    case Storage::kF64:
      array_slot_set_number(a, base, 0.1);
      array_slot_set_number(a, base + 1, -0.0);
      array_slot_set_number(a, mid + 2, std::nan(""));
      array_slot_set_number(a, mid + 6, -7.25);
      break;
    case Storage::kValue:
      array_slot_set_number(a, base, 0.3);
      array_slot_set_text(a, mid + 2, "A");
      break;
  }
  cmd_draw_width(name, look.width);
  cmd_draw_cap(name, look.cap);
  cmd_draw_join(name, look.join);
  cmd_draw_miterlimit(name, look.miter);
  if (!look.dash.empty()) {
    cmd_draw_dash(name, static_cast<int32_t>(look.dash.size()), look.dash.data());
    cmd_draw_dashcap(name, look.dash_cap);
  }
  switch (look.paint) {
    case 0: cmd_draw_strokeset(name, 200, 100, 50, 128); break;
    case 1:
    case 2:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", look.paint == 1 ? "LOCAL" : "GLOBAL");
      break;
    case 4:
      // The picture itself, read while it is drawn: the paints' order shows.
      cmd_draw_strokeset_image(name, name, "LOCAL");
      break;
    default:
      cmd_draw_strokeset(name, 90, 30, 200, 255);
      cmd_draw_opacity(name, 0.37);
      cmd_draw_drawmode(name, kBlendAdd);
      break;
  }
  if (look.math) {
    cmd_draw_mode(name, "MATH");
    cmd_draw_origin(name, 10, 80);
  }
  if (look.rotate != 0) cmd_draw_rotate(name, look.rotate);
  if (look.scale_x != 1 || look.scale_y != 1) cmd_draw_scale(name, look.scale_x, look.scale_y);
  if (look.shear_x != 0 || look.shear_y != 0) cmd_draw_shear(name, look.shear_x, look.shear_y);
  draw_select_target(name);
}

struct RingCase {
  std::string what;
  Shape shape;
  int32_t v[5];  // centre and radius, or the ellipse's box
  RingLook look;
  double start = 0, end = 0;  // arcs and pies
  const char* dir = "CW";
};

RingCase arc_case(std::string what, Shape shape, int32_t cx, int32_t cy, int32_t r, double start,
                  double end, RingLook look, const char* dir) {
  return {std::move(what), shape, {cx, cy, r, 0, 0}, std::move(look), start, end, dir};
}

void draw_ring_command(const char* name, const RingCase& c) {
  if (c.shape == Shape::kArc || c.shape == Shape::kPie) {
    cmd_draw_arc(name, c.v[0], c.v[1], c.v[2], c.start, c.end, c.dir, c.shape == Shape::kPie);
  } else {
    draw_command(name, c.shape, c.v);
  }
}

// The ring's whole list stroked by the plain routes: every dash piece walked and drawn, a
// solid pen through draw_polyline_raster.
void draw_ring_plain(const char* name, const RingCase& c) {
  ArrayDesc* t = draw_select_target(name);
  array_make_unique(t);
  const int32_t* v = c.v;
  // The list as the commands held it, in tracked memory.
  const bool closed = c.shape == Shape::kCircle || c.shape == Shape::kEllipse;
  ShapeList list(c.shape == Shape::kCircle    ? shape_circle_capacity(v[2])
                 : c.shape == Shape::kEllipse ? shape_ellipse_capacity(v[2], v[3])
                                              : shape_arc_capacity(v[2]));
  int32_t count = 0;
  switch (c.shape) {
    case Shape::kCircle:
      count = shape_circle_points(t, v[0], v[1], v[2], list.points, list.capacity);
      break;
    case Shape::kEllipse: shape_ellipse_points(t, v[0], v[1], v[2], v[3], list.points, &count); break;
    default:
      count = shape_arc_points(t, v[0], v[1], v[2], c.start, c.end, c.dir, c.shape == Shape::kPie,
                               list.points, list.capacity);
      break;
  }
  if (closed) count = shape_open_count(list.points, count);
  if (draw_is_dash_active(&t->draw)) {
    stroke_dashed_polyline_every_piece(t, t->width, t->height, list.points, count, closed);
  } else {
    draw_polyline_raster(t, t->width, t->height, list.points, count, closed);
  }
}

// Draws the case by its command and by the plain route on two equal pictures; true when
// the command changed the picture.
bool expect_ring_identity(const RingCase& c) {
  SCOPED_TRACE(c.what);
  make_ring_target("GOT", c.look);
  // Each case is large enough for the route without a list.
  const ArrayDesc* t = array_find("GOT");
  ShapeRing ring{};
  switch (c.shape) {
    case Shape::kCircle: ring = shape_circle_ring_samples(t, c.v[0], c.v[1], c.v[2]); break;
    case Shape::kEllipse:
      ring = shape_ellipse_ring_samples(t, c.v[0], c.v[1], c.v[2], c.v[3]);
      break;
    default:
      ring = shape_arc_ring_samples(t, c.v[0], c.v[1], c.v[2], c.start,
                                    shape_arc_span(t, c.start, c.end, c.dir));
      break;
  }
  EXPECT_GE(ring.n, kShapeRingNearMin);
  EXPECT_TRUE(shape_ring_spread(ring));
  const std::vector<std::string> before = cells(array_find("GOT"));
  draw_ring_command("GOT", c);
  make_ring_target("WANT", c.look);
  draw_ring_plain("WANT", c);
  const std::vector<std::string> got = cells(array_find("GOT"));
  const std::vector<std::string> want = cells(array_find("WANT"));
  EXPECT_EQ(array_elem_kind(array_find("GOT")), array_elem_kind(array_find("WANT")));
  size_t differ = 0;
  for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
  EXPECT_EQ(differ, 0u);
  return got != before;
}

}  // namespace

// Wide arcs and pies (every cap and join, miter limits, transforms, storage kinds, paints)
// and dashed circles, ellipses, arcs and pies: the command's routes without a list draw
// what the whole list draws.
TEST_F(RingSamples, WideArcsAndDashedRingsDrawWhatTheWholeListDraws) {
  const std::vector<double> dashes = {4, 2};
  const std::vector<double> rounding = {0.3, 0.1};
  const std::vector<double> odd = {3, 1, 0.5, 2.25};
  const std::vector<double> fine = {0.005, 0.003};
  const std::vector<RingCase> cases = {
      arc_case("wide upper half arc, square caps", Shape::kArc, 60, 2040, 2000, 180, 360, {.width = 5, .cap = "SQUARE"}, "CW"),
      arc_case("wide arc over a corner, round", Shape::kArc, -300, -300, 500, 0, 120, {.width = 8, .cap = "ROUND", .join = "ROUND", .paint = 1, .storage = Storage::kF64}, "CW"),
      arc_case("wide arc, bevel, rotated", Shape::kArc, 60, 1240, 1200, 200, 340, {.width = 20, .join = "BEVEL", .paint = 3, .rotate = 3, .storage = Storage::kU16}, "CW"),
      arc_case("wide arc, miter 1, sheared", Shape::kArc, 40, 1040, 1000, 180, 360, {.width = 2, .cap = "SQUARE", .miter = 1, .shear_x = 0.3, .storage = Storage::kValue}, "CW"),
      arc_case("wide arc ends on the picture", Shape::kArc, 60, 145, 100, 280, 250, {.width = 9, .cap = "SQUARE", .paint = 1}, "CW"),
      arc_case("wide arc ends on the picture, round", Shape::kArc, 60, 140, 100, 275, 265,
               {.width = 11, .cap = "ROUND", .join = "ROUND", .paint = 0}, "CW"),
      arc_case("wide arc of nearly 360, scaled", Shape::kArc, 50, 40, 500, 100, 99.5, {.width = 4, .cap = "SQUARE", .join = "MITER", .miter = 30, .scale_x = 1.3,
               .scale_y = 0.1, .storage = Storage::kF64}, "CW"),
      arc_case("wide arc of a degree", Shape::kArc, 60, 40040, 40000, 269.5, 270.5, {.width = 6, .cap = "SQUARE", .paint = 2}, "CW"),
      arc_case("wide pie with its centre on the picture", Shape::kPie, 60, 45, 700, 300, 240, {.width = 5, .cap = "SQUARE", .paint = 1, .storage = Storage::kU16}, "CW"),
      arc_case("wide pie far below", Shape::kPie, 100, 830, 800, 300, 240, {.width = 7, .cap = "ROUND", .join = "BEVEL", .paint = 3}, "CCW"),
      arc_case("wide pie, miter, turned", Shape::kPie, 30, 60, 900, 10, 300, {.width = 12, .miter = 40, .rotate = 33, .scale_x = 0.8, .storage = Storage::kValue}, "CW"),
      arc_case("wide arc painted with its own picture", Shape::kArc, 60, 145, 100, 280, 250,
               {.width = 6, .cap = "ROUND", .paint = 4}, "CW"),
      arc_case("wide pie painted with its own picture", Shape::kPie, 100, 830, 800, 300, 240,
               {.width = 4, .join = "BEVEL", .paint = 4, .rotate = 2}, "CCW"),
      arc_case("wide pie of nearly -360", Shape::kPie, 60, 45, 300, 359.9, 0, {.width = 3, .cap = "ROUND", .join = "ROUND", .paint = 1}, "CCW"),
      {"dashed circle", Shape::kCircle, {60, 325, 300}, {.dash = dashes}},
      {"dashed circle, rounding pattern, LOCAL", Shape::kCircle, {-900, 45, 1000},
       {.dash = rounding, .paint = 1, .storage = Storage::kF64}},
      {"wide dashed circle, rotated", Shape::kCircle, {60, 500, 480},
       {.width = 4, .dash = odd, .dash_cap = "ROUND", .paint = 3, .rotate = 5}},
      {"fine dashed circle round the picture", Shape::kCircle, {60, 45, 400},
       {.dash = fine, .storage = Storage::kU16}},
      {"dashed ellipse", Shape::kEllipse, {-500, 10, 700, 60}, {.dash = odd}},
      {"wide dashed ellipse painted with its own picture", Shape::kEllipse, {-500, 10, 700, 60},
       {.width = 5, .dash = dashes, .paint = 4, .rotate = 1}},
      {"wide dashed ellipse, sheared", Shape::kEllipse, {20, -3000, 80, 3100},
       {.width = 3, .dash = dashes, .paint = 1, .shear_y = 0.1, .storage = Storage::kValue}},
      arc_case("dashed arc, MATH", Shape::kArc, 50, -1960, 2000, 0, 180, {.dash = dashes, .math = true}, "CCW"),
      arc_case("wide dashed arc, scaled", Shape::kArc, -300, -300, 500, 0, 120, {.width = 6, .dash = odd, .dash_cap = "ROUND", .scale_x = 1.1, .scale_y = 0.7}, "CW"),
      arc_case("fine wide dashed arc", Shape::kArc, 60, 1240, 1200, 200, 340, {.width = 2, .dash = fine, .paint = 3}, "CW"),
      arc_case("dashed pie", Shape::kPie, 100, 830, 800, 300, 240, {.dash = rounding, .paint = 1}, "CCW"),
      arc_case("wide dashed pie, centre on the picture", Shape::kPie, 60, 45, 700, 300, 240, {.width = 5, .dash = odd, .storage = Storage::kF64}, "CW"),
  };
  int drawn = 0;
  for (const RingCase& c : cases) drawn += expect_ring_identity(c);
  EXPECT_GE(drawn, static_cast<int>(cases.size()) - 2);
}

// A random set of rings just above the size of the route without a list, crossing the
// picture's edges, with random pens, paints, transforms and sweeps (near 0, near 360 and
// turning either way), checked against the whole list.
TEST_F(RingSamples, RandomWideAndDashedRingsDrawWhatTheWholeListDraws) {
  std::mt19937 rng(20261215);
  const auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const char* caps[] = {"BUTT", "ROUND", "SQUARE"};
  const char* joins[] = {"MITER", "ROUND", "BEVEL"};
  const std::vector<double> patterns[] = {{4, 2}, {0.3, 0.1}, {3, 1, 0.5, 2.25}, {7.5, 3.25},
                                          {0.005, 0.003}};
  int drawn = 0;
  constexpr int kCases = 120;
  for (int i = 0; i < kCases; ++i) {
    if (!orvtest::sanitized_run_checks(i, 6)) continue;
    RingCase c;
    c.what = "random case " + std::to_string(i);
    const int kind = pick(4);
    c.shape = kind == 0 ? Shape::kCircle : kind == 1 ? Shape::kEllipse
                                         : kind == 2 ? Shape::kArc : Shape::kPie;
    RingLook& look = c.look;
    const bool dashed = c.shape == Shape::kCircle || c.shape == Shape::kEllipse || pick(2) == 0;
    look.width = dashed && pick(2) == 0 ? 1 : 2 + pick(19);
    look.cap = caps[pick(3)];
    look.join = joins[pick(3)];
    look.miter = pick(3) == 0 ? 1 + uniform(0, 2) : uniform(1, 60);
    if (dashed) {
      look.dash = patterns[pick(5)];
      look.dash_cap = caps[pick(2)];
    }
    look.paint = pick(5);
    look.storage = static_cast<Storage>(pick(4));
    if (pick(3) != 0) {
      look.rotate = pick(2) ? uniform(-180, 180) : 0;
      look.scale_x = pick(2) ? uniform(0.5, 1.5) : 1;
      look.scale_y = pick(2) ? uniform(0.5, 1.5) : 1;
      look.shear_x = pick(3) == 0 ? uniform(-0.4, 0.4) : 0;
    }
    look.math = pick(5) == 0;
    // Untransformed wide circles and ellipses are drawn as spans, not from their samples.
    const bool round = c.shape == Shape::kCircle || c.shape == Shape::kEllipse;
    if (round && look.width > 1 && look.rotate == 0) look.rotate = uniform(1, 30);
    // A ring through a point near the picture's edge, its centre away from it.
    const double px = uniform(-15, kW + 15), py = uniform(-15, kH + 15);
    const double theta = uniform(0, 6.283185307179586);
    int32_t r = 0;
    double start = 0, end = 0;
    if (c.shape == Shape::kCircle) {
      r = 256 + pick(400);
    } else if (c.shape == Shape::kEllipse) {
      r = 330 + pick(300);
    } else {
      const int sweep = pick(3);
      start = uniform(-720, 720);
      const double span = sweep == 0 ? uniform(5, 12) : sweep == 1 ? uniform(355, 359.99)
                                                                   : uniform(12, 355);
      end = start + span;
      // Just above the 4096 segments of the route without a list.
      r = std::min(static_cast<int32_t>(std::ceil(32768.0 / span)) + pick(200), 8000);
      // The sweep keeps its size turning either way (CW turns the other way in MATH mode).
      const bool growing = pick(2) == 0;
      c.dir = growing != look.math ? "CW" : "CCW";
      if (!growing) end = start - span;
    }
    const int32_t cx = static_cast<int32_t>(std::lround(px - r * std::cos(theta)));
    const int32_t cy = static_cast<int32_t>(std::lround(py - r * std::sin(theta)));
    if (c.shape == Shape::kEllipse) {
      c.v[0] = cx - r;
      c.v[1] = cy - r / 3;
      c.v[2] = 2 * r + 1;
      c.v[3] = 2 * (r / 3) + 1 + pick(40);
    } else {
      c.v[0] = cx;
      c.v[1] = cy;
      c.v[2] = r;
      c.start = start;
      c.end = end;
    }
    c.what += ", shape " + std::to_string(kind) + ", width " + std::to_string(look.width) +
              (dashed ? ", dashed" : "");
    drawn += expect_ring_identity(c);
  }
  EXPECT_GT(drawn, 0);
}

// Wide arcs and pies of radii no list can hold draw their part on the picture at once, and
// a dashed ring of a size a list holds is drawn quickly without it.
TEST_F(RingSamples, HostileWideAndDashedRings) {
  constexpr int32_t k30 = 1 << 30;
  using Pixels = std::vector<std::pair<int32_t, int32_t>>;
  const RingLook sheared{.width = 5, .join = "MITER", .shear_x = 0.2};
  const std::vector<std::tuple<RingCase, Pixels, Pixels>> cases = {
      {arc_case("wide arc of radius 2^30", Shape::kArc, 60, 45 + k30, k30, 180, 360,
                {.width = 5, .cap = "SQUARE"}, "CW"),
       {{0, 45}, {60, 43}, {60, 46}, {119, 45}}, {{60, 40}, {60, 50}}},
      {arc_case("sheared wide arc of radius 2^30", Shape::kArc, 60, 45 + k30, k30, 180, 360,
                sheared, "CW"), {}, {}},
      {arc_case("wide pie of radius 2^30", Shape::kPie, 60, 45 + k30, k30, 250, 290,
                {.width = 9, .cap = "ROUND", .join = "ROUND"}, "CW"),
       {{60, 41}, {60, 48}}, {{60, 35}, {60, 55}}},
      {arc_case("sheared wide pie of radius 2^30", Shape::kPie, 60, 45 + k30, k30, 269, 271,
                sheared, "CW"), {}, {}},
      {arc_case("wide pie whose centre is on the picture", Shape::kPie, 60, 45, k30, 0, 90,
                {.width = 7, .cap = "SQUARE"}, "CW"),
       {{60, 45}, {119, 45}, {60, 89}}, {{0, 0}, {30, 45}}},
  };
  for (const auto& [c, on, off] : cases) {
    SCOPED_TRACE(c.what);
    make_ring_target("T", c.look);
    draw_ring_command("T", c);
    const ArrayDesc* a = array_find("T");
    EXPECT_FALSE(lit(a).empty());
    for (auto [x, y] : on) EXPECT_GT(channel(a, x, y, 0), 0) << x << "," << y;
    for (auto [x, y] : off) EXPECT_EQ(channel(a, x, y, 0), 0) << x << "," << y;
  }

  // A dashed circle of radius 20000 touching the picture's middle row is drawn with gaps.
  black_canvas("T", 100, 100);
  const double dash[2] = {4, 2};
  cmd_draw_dash("T", 2, dash);
  cmd_draw_circle("T", 50, 50 + 20000, 20000);
  const shapetest::PixelSet row = lit(array_find("T"));
  EXPECT_GE(row.size(), 50u);
  EXPECT_LT(row.size(), 100u);
}

// A dashed ring walks every segment, so it keeps the whole list's refusals: the point
// list's message where the list's size leaves int32, the memory limit's where the list
// would not fit in it (both routes asking for the same bytes).
TEST_F(RingSamples, DashedRingsKeepTheListsRefusals) {
  const double dash[2] = {4, 2};
  for (int32_t width : {1, 4}) {
    SCOPED_TRACE(width);
    const auto dashed = [&] {
      black_canvas("T", 100, 100);
      cmd_draw_width("T", width);
      cmd_draw_rotate("T", 1);
      cmd_draw_dash("T", 2, dash);
    };
    EXPECT_EXIT(
        {
          dashed();
          cmd_draw_circle("T", 50, 50, 1 << 27);
        },
        ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgCurveOutOfMemory));
    EXPECT_EXIT(
        {
          dashed();
          cmd_draw_arc("T", 50, 50, 1 << 25, 0, 90, "CW", 1);
        },
        ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgCurveOutOfMemory));
    EXPECT_EXIT(
        {
          dashed();
          cmd_draw_ellipse("T", 0, 0, 1 << 27, 50);
        },
        ::testing::ExitedWithCode(1), orvtest::exact(kDrawMsgCurveOutOfMemory));
    // Under a limit of 64 MiB the list of a circle of radius 10^6 (128,000,256 bytes) is
    // refused, with or without the list.
    const std::string stopped =
        "Memory allocation was stopped before the ORVALINDE memory limit was exceeded "
        "\\(requested=" +
        std::to_string(static_cast<uint64_t>(shape_circle_capacity(1000000)) * sizeof(IntPoint)) +
        " used=";
    const RingCase big{"", Shape::kCircle, {50, 50, 1000000}, {}};
    for (const bool whole_list : {false, true}) {
      EXPECT_EXIT(
          {
            dashed();
            cmd_option_memorylimit(64);
            if (whole_list) {
              draw_ring_plain("T", big);
            } else {
              draw_ring_command("T", big);
            }
          },
          ::testing::ExitedWithCode(1), stopped)
          << whole_list;
    }
  }
}

namespace {

// Transforms under which rounded rectangles are drawn from their user lists, shrinking
// corner arcs of thousands of samples onto the picture.
void rounded_look(const char* name, int look) {
  black_canvas(name, kW, kH);
  cmd_draw_strokeset(name, 200, 100, 50, 128);
  cmd_draw_fillset(name, 30, 100, 250, 128);
  switch (look) {
    case 0:
      cmd_draw_scale(name, 0.05, 0.04);
      cmd_draw_rotate(name, 10);
      break;
    case 1:
      cmd_draw_mode(name, "MATH");
      cmd_draw_origin(name, 10, 80);
      cmd_draw_scale(name, 0.04, 0.05);
      cmd_draw_shear(name, 10, 0);
      break;
    default:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", "LOCAL");
      cmd_draw_fillset_image(name, "TILE", "LOCAL");
      cmd_draw_scale(name, 0.06, 0.06);
      cmd_draw_rotate(name, -25);
      break;
  }
}

}  // namespace

TEST_F(RingSamples, TransformedRoundedShapesDrawWhatTheWholeListDraws) {
  const int32_t cases[][6] = {
      {0, 0, 4000, 3000, 2000, 1500},
      {-1500, -800, 3000, 2600, 1100, 1300},
      {500, -2000, 4000, 4000, 1024, 3000},
  };
  for (int look = 0; look < 3; ++look) {
    for (const bool filled : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(look) + (filled ? " filled: " : " outline: ") + std::to_string(c[0]) + "," + std::to_string(c[1]));
      ASSERT_GE(shape_corner_segments(c[4], c[5]), kShapeRingNearMin);
      rounded_look("GOT", look);
      if (filled) {
        cmd_draw_roundrect_filled("GOT", c[0], c[1], c[2], c[3], c[4], c[5]);
      } else {
        cmd_draw_roundrect("GOT", c[0], c[1], c[2], c[3], c[4], c[5]);
      }
      rounded_look("WANT", look);
      ArrayDesc* t = draw_select_target("WANT");
      std::vector<IntPoint> list(static_cast<size_t>(shape_roundrect_user_capacity(c[2], c[3], c[4], c[5])));
      int32_t count = 0;
      shape_roundrect_user_points(t, c[0], c[1], c[2], c[3], c[4], c[5], list.data(), &count);
      if (filled && count > 1) shape_fill_closed(t, kW, kH, list.data(), count);
      if (!filled) shape_stroke_closed(t, kW, kH, list.data(), count);
      const std::vector<double> got = snapshot(array_find("GOT"));
      EXPECT_NE(got, snapshot(black_canvas("BLANK", kW, kH)));
      ASSERT_EQ(got, snapshot(array_find("WANT")));
    }
    }
  }
}

TEST_F(RingSamples, HostileTransformedRoundedShapes) {
  // A square of the largest size round the origin with corner radii of 2^29, turned: the
  // picture lies inside it. Its user list (2^31 points per corner) cannot be held.
  ArrayDesc* a = black_canvas("T", 100, 100);
  cmd_draw_rotate("T", 30);
  cmd_draw_roundrect_filled("T", -(1 << 30), -(1 << 30), INT32_MAX, INT32_MAX, 1 << 29, 1 << 29);
  a = array_find("T");
  for (auto [x, y] : {std::pair{0, 0}, std::pair{99, 99}, std::pair{50, 0}}) EXPECT_GT(channel(a, x, y, 0), 0);
  // Turned by 45 degrees about the picture's corner, a corner arc crosses the picture.
  black_canvas("T", 100, 100);
  cmd_draw_rotate("T", 45);
  cmd_draw_roundrect_filled("T", 0, 0, INT32_MAX, INT32_MAX, 1 << 29, 1 << 29);
  a = array_find("T");
  EXPECT_EQ(channel(a, 0, 99, 0), 0);
  // The outline of the first square lies far outside the picture: nothing is drawn.
  black_canvas("T", 100, 100);
  cmd_draw_rotate("T", 30);
  cmd_draw_roundrect("T", -(1 << 30), -(1 << 30), INT32_MAX, INT32_MAX, 1 << 29, 1 << 29);
  EXPECT_EQ(snapshot(array_find("T")), snapshot(black_canvas("BLANK", 100, 100)));
}
