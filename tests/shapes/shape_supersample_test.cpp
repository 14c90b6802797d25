// The supersampled outlines of circles, ellipses, rectangles, rounded rectangles and arcs,
// checked cell by cell against the plain procedure: the whole target held factor times
// finer on a canvas, every subpixel of the scan box tested on its own and painted with
// paint_stroke_pixel, every pixel averaged back by draw_aa_canvas_finish. The reference below
// is that procedure written out; the shapes must match it to the bit, for every paint,
// clip and storage kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/draw/strokes.h"
#include "runtime/platform/system.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circle_spans.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/polyline_aa.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"
#include "shapes/shape_canvas.h"
#include "support/runtime_fixture.h"

namespace {

constexpr int32_t kW = 40, kH = 32;

// --- The plain procedure ----------------------------------------------------------------

using CanvasPaint = std::function<void(ArrayDesc* canvas, int32_t cw, int32_t ch, int32_t rx, int32_t ry)>;

// The whole target factor times finer; paint draws on it with the tile base (rx, ry) of a
// LOCAL image stroke paint anchored at (ax, ay), else (0, 0).
void reference_pass(ArrayDesc* t, int32_t f, int64_t ax, int64_t ay, const CanvasPaint& paint) {
  ASSERT_TRUE(draw_aa_canvas_fits(t->width, t->height, f));
  const PaintRegisters* reg = paint_registers();
  const bool local = reg->stroke.kind == kPaintImage && reg->strokeTileMode == kTileLocal;
  AaCanvas c = draw_aa_canvas_begin(t, t->width, t->height, f, 0, 0, t->width, t->height);
  ASSERT_NE(c.canvas, nullptr);
  paint(c.canvas, c.canvas->width, c.canvas->height, local ? static_cast<int32_t>(ax) : 0,
        local ? static_cast<int32_t>(ay) : 0);
  draw_aa_canvas_finish(t, t->width, &c);
}

// Every subpixel of the box [sx0, sx1] x [sy0, sy1] (clamped) for which inside holds.
CanvasPaint scan(double sx0, double sy0, double sx1, double sy1,
           std::function<bool(double, double)> inside) {
  return [=](ArrayDesc* cv, int32_t cw, int32_t ch, int32_t rx, int32_t ry) {
    const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(sy0));
    const int64_t y1 = std::min<int64_t>(ch - 1, static_cast<int64_t>(sy1));
    const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(sx0));
    const int64_t x1 = std::min<int64_t>(cw - 1, static_cast<int64_t>(sx1));
    for (int64_t sy = y0; sy <= y1; ++sy) {
      for (int64_t sx = x0; sx <= x1; ++sx) {
        if (inside(static_cast<double>(sx), static_cast<double>(sy))) {
          paint_stroke_pixel(cv, cw, ch, sx, sy, rx, ry);
        }
      }
    }
  };
}

int32_t pen(const ArrayDesc* t) { return std::max(1, t->draw.penWidth); }

void reference_circle(ArrayDesc* t, int32_t cx, int32_t cy, int32_t r) {
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&t->draw, cx, cy, &px, &py);
  const double x = 8.0 * px + 3.5, y = 8.0 * py + 3.5, r8 = 8.0 * r;
  const double half = (8.0 * pen(t) - 1) / 2;
  reference_pass(t, 8, static_cast<int64_t>(std::floor(x - (r8 + half))),
           static_cast<int64_t>(std::floor(y - (r8 + half))),
           [&](ArrayDesc* cv, int32_t cw, int32_t ch, int32_t rx, int32_t ry) {
             shape_thick_circle_spans(cv, cw, ch, x, y, r8, rx, ry);
           });
}

void reference_ellipse(ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  draw_transformed_rect_bounds(&t->draw, x, y, w, h, &bx, &by, &bw, &bh);
  const double rx = (8.0 * bw - 1) / 2, ry = (8.0 * bh - 1) / 2;
  const double cx = 8.0 * bx + rx, cy = 8.0 * by + ry;
  const double half = (8.0 * pen(t) - 1) / 2;
  reference_pass(t, 8, static_cast<int64_t>(std::floor(cx - (rx + half))),
           static_cast<int64_t>(std::floor(cy - (ry + half))),
           [&](ArrayDesc* cv, int32_t cw, int32_t ch, int32_t ax, int32_t ay) {
             shape_thick_ellipse_spans(cv, cw, ch, cx, cy, rx, ry, ax, ay);
           });
}

void reference_rect(ArrayDesc* t, int32_t bx, int32_t by, int32_t bw, int32_t bh) {
  const double left = 9.0 * bx + 4, right = 9.0 * (bx + bw - 1.0) + 4;
  const double top = 9.0 * by + 4, bottom = 9.0 * (by + bh - 1.0) + 4;
  const double o = (9.0 * pen(t) - 1) / 2;
  const double ol = left - o - 0.5, orr = right + o + 0.5, ot = top - o - 0.5, ob = bottom + o + 0.5;
  const double il = left + o + 0.5, ir = right - o - 0.5, it = top + o + 0.5, ib = bottom - o - 0.5;
  const bool hole = il <= ir && it <= ib;
  reference_pass(t, 9, static_cast<int64_t>(std::floor(ol)), static_cast<int64_t>(std::floor(ot)),
           scan(std::floor(left - o - 1.5), std::floor(top - o - 1.5),
                std::ceil(right + o + 1.5), std::ceil(bottom + o + 1.5),
                [=](double sx, double sy) {
                  if (sx < ol || sx > orr || sy < ot || sy > ob) return false;
                  return !(hole && sx >= il && sx <= ir && sy >= it && sy <= ib);
                }));
}

void reference_roundrect(ArrayDesc* t, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                   int32_t rx, int32_t ry) {
  shape_clamp_corner_radii(bw, bh, &rx, &ry);
  if (rx < 1 && ry < 1) {
    reference_rect(t, bx, by, bw, bh);
    return;
  }
  const double cx = (9.0 * bx + 9.0 * (bx + bw - 1.0)) / 2 + 4;
  const double cy = (9.0 * by + 9.0 * (by + bh - 1.0)) / 2 + 4;
  const double hw = (9.0 * bw - 1) / 2, hh = (9.0 * bh - 1) / 2;
  const double u = (9.0 * pen(t) - 1) / 2;
  const double orx = 9.0 * rx + u, ory = 9.0 * ry + u, irx = 9.0 * rx - u, iry = 9.0 * ry - u;
  const bool hole = hw - u > 0 && hh - u > 0;
  reference_pass(t, 9, static_cast<int64_t>(std::floor(cx - (hw + u) - 1)),
           static_cast<int64_t>(std::floor(cy - (hh + u) - 1)),
           scan(std::floor(cx - (hw + u) - 2), std::floor(cy - (hh + u) - 2),
                std::ceil(cx + (hw + u) + 2), std::ceil(cy + (hh + u) + 2),
                [=](double sx, double sy) {
                  if (!shape_roundrect_contains(sx, sy, cx, cy, hw + u, hh + u, orx, ory)) return false;
                  return !(hole && shape_roundrect_contains(sx, sy, cx, cy, hw - u, hh - u, irx, iry));
                }));
}

void reference_arc(ArrayDesc* t, int32_t cx, int32_t cy, int32_t r, double start, double end,
             const char* dir) {
  const double span = shape_arc_span(t, start, end, dir);
  if (r < 0 || std::fabs(span) < 1e-12) return;
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&t->draw, cx, cy, &px, &py);
  const double ccx = 9.0 * px + 4, ccy = 9.0 * py + 4;
  const double u = (9.0 * pen(t) - 1) / 2;
  const double ri = 9.0 * r - u - 0.25, ro = 9.0 * r + u + 0.25;
  const bool math = draw_is_math_mode(&t->draw);
  reference_pass(t, 9, static_cast<int64_t>(std::floor(ccx - ro - 1)),
           static_cast<int64_t>(std::floor(ccy - ro - 1)),
           scan(std::floor(ccx - ro - 2), std::floor(ccy - ro - 2), std::ceil(ccx + ro + 2),
                std::ceil(ccy + ro + 2), [=](double sx, double sy) {
                  const double dx = sx - ccx, dy = sy - ccy;
                  const double d = dx * dx + dy * dy;
                  if (d > ro * ro) return false;
                  if (ri > 0 && d < ri * ri) return false;
                  const double v = math ? -dy : dy;
                  const double theta = std::atan2(v, dx) * (180.0 / 3.141592653589793);
                  return shape_angle_in_sweep(t, start, span, theta);
                }));
}

// --- Targets --------------------------------------------------------------------------------

// How the target looks and paints before the shape: each names a case of the table.
enum class Setup {
  kPlain, kHalfAlpha, kFractions, kText, kSixteenBit, kClip, kTileGlobal, kTileLocal, kOpacity
};
const std::initializer_list<Setup> kSetups = {
    Setup::kPlain,      Setup::kHalfAlpha,  Setup::kFractions, Setup::kText, Setup::kSixteenBit,
    Setup::kClip,       Setup::kTileGlobal, Setup::kTileLocal, Setup::kOpacity};

// The storage kind each setup leaves the target in before the shape is drawn.
ElemKind setup_kind(Setup s) {
  switch (s) {
    case Setup::kFractions: return ElemKind::kF64;
    case Setup::kText: return ElemKind::kValue;
    case Setup::kSixteenBit: return ElemKind::kU16;
    default: return ElemKind::kU8;
  }
}

std::string setup_name(Setup s) {
  switch (s) {
    case Setup::kPlain: return "plain";
    case Setup::kHalfAlpha: return "half alpha";
    case Setup::kFractions: return "fractions";
    case Setup::kText: return "text";
    case Setup::kSixteenBit: return "sixteen-bit";
    case Setup::kClip: return "clip";
    case Setup::kTileGlobal: return "tile GLOBAL";
    case Setup::kTileLocal: return "tile LOCAL";
    case Setup::kOpacity: return "opacity";
  }
  return "";
}

// A 3 x 2 tile of distinct colours, one cell see-through.
void make_tile() {
  ArrayDesc* img = shapetest::black_canvas("TILE", 3, 2);
  const double cells[6][4] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 0},
                        {200, 200, 0, 255}, {0, 200, 200, 128}, {77, 33, 11, 255}};
  for (int i = 0; i < 6; ++i) {
    for (int k = 0; k < 4; ++k) array_slot_set_number(img, array_option_base() + 4 * i + k, cells[i][k]);
  }
}

// The paint, opacity or clip of the setups that set one (the others leave the target's).
void set_paint(const char* name, Setup s) {
  switch (s) {
    case Setup::kHalfAlpha: cmd_draw_strokeset(name, 200, 100, 50, 128); break;
    case Setup::kClip:
      cmd_draw_moveto(name, 3, 2);
      cmd_draw_lineto(name, 30, 6);
      cmd_draw_lineto(name, 22, 29);
      cmd_draw_closepath(name);
      cmd_draw_clip(name);
      break;
    case Setup::kTileGlobal:
    case Setup::kTileLocal:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", s == Setup::kTileLocal ? "LOCAL" : "GLOBAL");
      break;
    case Setup::kOpacity: cmd_draw_opacity(name, 0.37); break;
    default: break;
  }
}

ArrayDesc* make_target(const char* name, Setup s, int32_t pen_width, bool math) {
  ArrayDesc* a = shapetest::black_canvas(name, kW, kH);
  const int64_t base = array_option_base();
  // A gradient background, so that pixels differ.
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      array_slot_set_number(a, base + 4 * (y * kW + x) + 1, (x * 7 + y * 3) % 256);
    }
  }
  if (math) {
    cmd_draw_mode(name, "MATH");
    cmd_draw_origin(name, 20, 16);
  }
  cmd_draw_antialias(name, 1);
  switch (s) {
    case Setup::kFractions:
      for (int64_t i = 0; i < kW * kH; i += 3) array_slot_set_number(a, base + 4 * i + 2, 0.3 + i);
      array_slot_set_number(a, base + 4 * 5, -0.0);
      break;
    case Setup::kText: array_slot_set_text(a, base + 4 * 33 + 1, "12"); break;
    case Setup::kSixteenBit:
      for (int64_t i = 0; i < kW * kH; i += 2) array_slot_set_number(a, base + 4 * i, 256 + 37 * i);
      break;
    default: set_paint(name, s); break;
  }
  a = array_find(name);
  a->draw.penWidth = pen_width;
  draw_select_target(name);
  EXPECT_EQ(array_elem_kind(a), setup_kind(s)) << setup_name(s);
  return a;
}

// Every cell of both targets, compared bit for bit, and their element kinds.
void expect_same(const char* got_name, const char* want_name, const std::string& what) {
  const ArrayDesc* got = array_find(got_name);
  const ArrayDesc* want = array_find(want_name);
  ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
  const int64_t base = array_option_base();
  int mismatches = 0;
  for (int64_t i = 0; i < int64_t{kW} * kH * 4 && mismatches < 3; ++i) {
    const double g = array_slot_number(got, base + i), w = array_slot_number(want, base + i);
    const bool same = std::memcmp(&g, &w, sizeof g) == 0 &&
                array_slot_is_text(got, base + i) == array_slot_is_text(want, base + i);
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << what << ": pixel " << (i / 4) % kW << "," << (i / 4) / kW << " channel "
              << i % 4 << " is " << g << ", the plain procedure gives " << w;
    }
  }
}

struct Shape {
  std::string name;
  std::function<void(const char*)> draw;       // the entry point on the named target
  std::function<void(ArrayDesc*)> reference;   // the plain procedure
};

// Runs each shape with each setup and pen width in the coordinate mode against the reference.
void check_shapes(const std::vector<Shape>& shapes, std::initializer_list<Setup> setups,
            std::initializer_list<int32_t> pens, bool math) {
  for (const Shape& shape : shapes) {
    for (Setup s : setups) {
      for (int32_t p : pens) {
        const std::string what = shape.name + ", " + setup_name(s) + ", pen " + std::to_string(p) +
                           (math ? ", MATH" : "");
        make_target("GOT", s, p, math);
        shape.draw("GOT");
        ArrayDesc* want = make_target("WANT", s, p, math);
        shape.reference(want);
        expect_same("GOT", "WANT", what);
      }
    }
  }
}

Shape circle(int32_t cx, int32_t cy, int32_t r) {
  return {"circle (" + std::to_string(cx) + "," + std::to_string(cy) + ") r " + std::to_string(r),
          [=](const char* n) { cmd_draw_circle(n, cx, cy, r); },
          [=](ArrayDesc* t) { reference_circle(t, cx, cy, r); }};
}

Shape ellipse(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {"ellipse " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
              std::to_string(h),
          [=](const char* n) { cmd_draw_ellipse(n, x, y, w, h); },
          [=](ArrayDesc* t) { reference_ellipse(t, x, y, w, h); }};
}

Shape rect(int32_t x, int32_t y, int32_t w, int32_t h) {
  return {"rect " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
              std::to_string(h),
          [=](const char* n) { cmd_draw_rect(n, x, y, w, h); },
          [=](ArrayDesc* t) { reference_rect(t, x, y, w, h); }};
}

Shape roundrect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry) {
  return {"roundrect " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
              "x" + std::to_string(h) + " radii " + std::to_string(rx) + "," + std::to_string(ry),
          [=](const char* n) { cmd_draw_roundrect(n, x, y, w, h, rx, ry); },
          [=](ArrayDesc* t) { reference_roundrect(t, x, y, w, h, rx, ry); }};
}

Shape arc(int32_t cx, int32_t cy, int32_t r, double start, double end, const char* dir) {
  char text[160];
  std::snprintf(text, sizeof text, "arc (%d,%d) r %d from %.17g to %.17g %s", cx, cy, r, start,
          end, dir);
  const std::string word = dir;
  return {text, [=](const char* n) { cmd_draw_arc(n, cx, cy, r, start, end, word.c_str(), 0); },
          [=](ArrayDesc* t) { reference_arc(t, cx, cy, r, start, end, word.c_str()); }};
}

// The tables of shapes: tiny and large radii, half-pixel centres, very different radii,
// clamped corner radii, every direction word and sweeps of 0, tiny, 359.9 and 360 degrees,
// shapes partly off the canvas.
std::vector<Shape> circles_and_ellipses() {
  return {circle(20, 16, 1), circle(7, 9, 2), circle(20, 16, 3), circle(19, 15, 11),
          circle(2, 3, 9), circle(38, 30, 6), circle(-4, 16, 10), circle(20, 40, 12),
          circle(20, 16, 30),
          ellipse(3, 4, 1, 1), ellipse(3, 4, 2, 1), ellipse(5, 5, 1, 9), ellipse(2, 10, 36, 3),
          ellipse(15, 1, 4, 29), ellipse(6, 5, 21, 14), ellipse(-8, -3, 25, 17),
          ellipse(30, 20, 20, 30)};
}

std::vector<Shape> rectangles() {
  return {rect(5, 5, 1, 1), rect(4, 6, 2, 1), rect(3, 3, 30, 24), rect(10, 8, 3, 12),
          rect(-5, -4, 20, 12), rect(30, 20, 25, 30), rect(1, 1, 38, 30),
          roundrect(3, 3, 30, 24, 6, 4), roundrect(4, 5, 7, 9, 10, 10),
          roundrect(2, 2, 17, 13, 0, 5), roundrect(2, 2, 17, 13, 5, 0),
          roundrect(8, 6, 6, 6, 1, 1), roundrect(6, 4, 12, 10, 2, 2),
          roundrect(-6, 20, 25, 20, 7, 3), roundrect(25, -3, 30, 14, 4, 9),
          roundrect(1, 1, 2, 2, 1, 1)};
}

std::vector<Shape> arc_table() {
  return {
      arc(20, 16, 10, 0, 90, "CW"),          arc(20, 16, 10, 0, 90, "CCW"),
      arc(20, 16, 10, 30, 300, "時計回り"),   arc(20, 16, 10, 30, 300, "反時計回り"),
      arc(20, 16, 12, -45, 45, ""),          arc(20, 16, 9, 0, 359.9, "cw"),
      arc(20, 16, 9, 0, 360, "CW"),          arc(20, 16, 9, 90, 90, "CW"),
      arc(20, 16, 11, 45, 45.000001, "CW"),  arc(20, 16, 11, 45, 45.000001, "CCW"),
      arc(20, 16, 8, 180, 0, "CW"),          arc(20, 16, 8, 270, 180, "ccw"),
      arc(20, 16, 0, 10, 100, "CW"),         arc(20, 16, 1, 200, 10, "CW"),
      arc(20, 16, 2, 0, 180, "CCW"),         arc(20, 16, 3, 91, 89, "CW"),
      arc(3, 4, 14, 100, 350, "CW"),         arc(35, 28, 13, 1e6 + 0.5, 17.25, "CCW"),
      arc(20, 16, 25, -1e-7, 1e-7, "CW"),    arc(20, 16, 7, 0.1, 0, "CW"),
      arc(-6, 16, 15, 300, 60, "CW"),        arc(20, 16, 10, 179.99999, 180.00001, "CW")};
}

}  // namespace

using ShapeSupersample = orvtest::RuntimeTest;

TEST_F(ShapeSupersample, CirclesAndEllipsesMatchThePlainProcedure) {
  check_shapes(circles_and_ellipses(), {Setup::kPlain}, {1, 2, 3, 6}, false);
}

TEST_F(ShapeSupersample, RectanglesMatchThePlainProcedure) {
  check_shapes(rectangles(), {Setup::kPlain}, {1, 2, 3, 7}, false);
}

TEST_F(ShapeSupersample, ArcsMatchThePlainProcedure) {
  const std::vector<Shape> arcs = arc_table();
  check_shapes(arcs, {Setup::kPlain}, {1, 3, 8}, false);
  check_shapes(arcs, {Setup::kPlain}, {2}, true);
}

// Circles of every size against the picture (radii from 1 to far beyond it, centres inside,
// on an edge and off it, rings crossing it only at a top or a side) with every pen from 1 to
// 20, on targets of bytes, sixteen-bit integers, doubles and texts and through a clip: the
// rows of the ring marked a pixel row at a time give what the plain procedure gives.
TEST_F(ShapeSupersample, CirclesOfEverySizeAndPenMatchThePlainProcedure) {
  const std::vector<Shape> circles = {
      circle(20, 16, 1),           circle(0, 0, 4),           circle(39, 31, 7),
      circle(-6, 10, 13),          circle(20, -30, 40),       circle(60, 16, 37),
      circle(20, 16 + 2000, 2000), circle(-100000, 16, 100015),
      circle(20, 16 - 1000000000, 1000000010)};
  std::initializer_list<int32_t> pens = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  check_shapes(circles, {Setup::kPlain}, pens, false);
  check_shapes(circles, {Setup::kFractions, Setup::kSixteenBit, Setup::kText, Setup::kClip},
               {1, 4, 11, 20}, false);
}

// Arcs from and to every quadrant both ways round (so short and reflex sweeps), tiny sweeps
// across the axes and in the quadrants, boundary rays on the axes, every pen from 1 to 10 in
// both coordinate modes: the rows the boundary rays cross are found as on the finer canvas.
TEST_F(ShapeSupersample, ArcsInEveryQuadrantMatchThePlainProcedure) {
  std::vector<Shape> arcs;
  const double starts[] = {10, 100, 200, 290};
  const double ends[] = {80, 170, 260, 350};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      arcs.push_back(arc(20, 16, 9 + (i + j) % 4, starts[i], ends[j], (i + j) % 2 ? "CCW" : "CW"));
    }
  }
  for (const double a : {0.0, 45.0, 90.0, 135.0, 180.0, 225.0, 270.0, 315.0}) {
    arcs.push_back(arc(20, 16, 12, a - 0.01, a + 0.01, "CW"));
    arcs.push_back(arc(19, 15, 8, a + 0.5, a - 0.5, "CW"));
  }
  arcs.push_back(arc(20, 16, 11, 0, 180, "CW"));
  arcs.push_back(arc(20, 16, 11, 90, 270, "CCW"));
  arcs.push_back(arc(20, 16, 14, 359.999, 0.001, "CW"));
  check_shapes(arcs, {Setup::kPlain}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false);
  check_shapes(arcs, {Setup::kPlain}, {1, 4, 7, 10}, true);
}

// Rounded rectangles and arcs of every size against the picture: tiny radii, radii beyond
// half a side and of the largest size, boxes of one pixel, shapes reaching far beyond the
// target (only their rows there scanned), arcs from every quadrant both ways round, across
// 0 and 360 degrees, from angles of many turns, of nearly a whole turn and of half a turn,
// with pens from 1 to 20 in both coordinate modes, and with fractions in the target.
TEST_F(ShapeSupersample, RoundedRectanglesAndArcsOfEverySizeMatchThePlainProcedure) {
  const std::vector<Shape> shapes = {
      roundrect(5, 6, 1, 1, 1, 1),          roundrect(3, 4, 1, 20, 3, 3),
      roundrect(2, 3, 30, 1, 0, 1),         roundrect(4, 5, 9, 7, 40, 2),
      roundrect(1, 2, 36, 27, 1, 1),        roundrect(-5, -7, 60, 50, 30, 30),
      roundrect(-500, -400, 530, 430, 200, 150),
      roundrect(-2000, 10, 4000, 3000, 2000, 1500),
      roundrect(12, -1000000, 20, 2000000, 9, 1000000),
      roundrect(INT32_MIN / 2, 5, INT32_MAX, 20, INT32_MAX, 7)};
  const std::vector<Shape> arcs = {
      arc(20, 16, 1, 0, 270, "CW"),         arc(20, 16, 13, 300, 30, "CW"),
      arc(20, 16, 13, 300, 30, "CCW"),      arc(20, 16, 10, 720 + 45, -90, "CW"),
      arc(20, 16, 10, -3600 - 10, 10, "CCW"), arc(20, 16, 12, 90, 270, "CW"),
      arc(20, 16, 12, 0.5, 0.25, "CW"),     arc(20, 16, 12, 0.25, 0.5, "CCW"),
      arc(60, 50, 45, 180, 270, "CW"),      arc(-1000, 16, 1025, -10, 10, "CW"),
      arc(20, 3000, 2990, 260, 280, "CW"),  arc(20, 3000, 2990, 265, 275.5, "CCW"),
      arc(20, -1000000, 1000020, 89.9999, 90.0001, "CW")};
  for (const std::vector<Shape>* set : {&shapes, &arcs}) {
    check_shapes(*set, {Setup::kPlain}, {1, 2, 3, 5, 8, 13, 20}, false);
    check_shapes(*set, {Setup::kFractions}, {6}, false);
  }
  check_shapes(arcs, {Setup::kPlain}, {4, 17}, true);
}

// Rectangles and ellipses of every size against the picture, marked a pixel row at a time:
// boxes of one pixel and one pixel wide or high, shapes reaching far beyond the target (only
// their rows there scanned), pens from 1 to 20 (odd pens cover whole pixels, even ones
// halves), with fractions or sixteen-bit integers in the target, and the ellipses in MATH
// coordinates too.
TEST_F(ShapeSupersample, RectanglesAndEllipsesOfEverySizeMatchThePlainProcedure) {
  std::vector<Shape> rects, ellipses;
  const int32_t boxes[][4] = {{5, 6, 1, 1},          {3, 4, 1, 20},        {2, 3, 30, 1},
                              {1, 2, 36, 27},        {-5, -7, 60, 50},     {14, 9, 2, 2},
                              {-500, -400, 530, 430}, {-2000, 10, 4000, 3000},
                              {12, -1000000, 20, 2000000}, {INT32_MIN / 2, 5, INT32_MAX, 20}};
  for (const auto& b : boxes) {
    rects.push_back(rect(b[0], b[1], b[2], b[3]));
    ellipses.push_back(ellipse(b[0], b[1], b[2], b[3]));
  }
  for (const std::vector<Shape>* set : {&rects, &ellipses}) {
    check_shapes(*set, {Setup::kPlain}, {1, 2, 3, 5, 8, 13, 20}, false);
    check_shapes(*set, {Setup::kFractions, Setup::kSixteenBit}, {3, 6}, false);
  }
  check_shapes(ellipses, {Setup::kPlain}, {4, 7}, true);
}

// Translucent and image paints, opacity, a clip, fractions, texts and -0 in the target: the
// pixels under the pen are composited and averaged as on the finer canvas.
TEST_F(ShapeSupersample, PaintsClipsAndStorageKindsMatchThePlainProcedure) {
  check_shapes({circle(19, 15, 11), circle(2, 3, 9), ellipse(-8, -3, 25, 17), rect(3, 3, 30, 24),
                rect(-5, -4, 20, 12), roundrect(3, 3, 30, 24, 6, 4), roundrect(4, 5, 7, 9, 10, 10),
                arc(20, 16, 10, 30, 300, "時計回り"), arc(35, 28, 13, 1e6 + 0.5, 17.25, "CCW"),
                arc(20, 16, 1, 200, 10, "CW")},
               kSetups, {3}, false);
}

// An image stroke paint with LOCAL tiles is anchored at the shape: the same shape drawn a
// pixel further right shows the same picture a pixel further right, wherever the shape lies.
TEST_F(ShapeSupersample, LocalTilesFollowTheShape) {
  struct Case {
    const char* what;
    std::function<void(const char*, int32_t)> draw;  // the shape moved dx pixels right
  } cases[] = {
      {"circle", [](const char* n, int32_t dx) { cmd_draw_circle(n, 12 + dx, 14, 8); }},
      {"ellipse", [](const char* n, int32_t dx) { cmd_draw_ellipse(n, 4 + dx, 5, 17, 12); }},
      {"rect", [](const char* n, int32_t dx) { cmd_draw_rect(n, 4 + dx, 5, 15, 12); }},
      {"roundrect", [](const char* n, int32_t dx) { cmd_draw_roundrect(n, 4 + dx, 5, 15, 12, 4, 3); }},
      {"arc", [](const char* n, int32_t dx) { cmd_draw_arc(n, 12 + dx, 14, 8, 10, 250, "CW", 0); }},
  };
  for (const Case& c : cases) {
    for (int32_t dx : {1, 2, 5}) {
      make_target("A", Setup::kTileLocal, 3, false);
      array_fill_number("A", 0);
      c.draw("A", 0);
      make_target("B", Setup::kTileLocal, 3, false);
      array_fill_number("B", 0);
      c.draw("B", dx);
      const ArrayDesc* a = array_find("A");
      const ArrayDesc* b = array_find("B");
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x + dx < kW; ++x) {
          for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(shapetest::channel(a, x, y, k), shapetest::channel(b, x + dx, y, k))
          << c.what << " moved " << dx << ": pixel " << x << "," << y << " channel " << k;
          }
        }
      }
    }
  }
}

// A large antialiased outline keeps one row of coverage, not a canvas 64 or 81 times the
// target: the tracked peak grows by far less than one byte per subpixel.
TEST_F(ShapeSupersample, LargeOutlinesHoldNoFinerCanvas) {
  shapetest::black_canvas("BIG", 1000, 1000);
  cmd_draw_antialias("BIG", 1);
  array_find("BIG")->draw.penWidth = 3;
  // The means are fractions: the storage is widened to doubles first, so that only the
  // pass itself is measured.
  array_slot_set_number(array_find("BIG"), array_option_base(), 0.5);
  ASSERT_EQ(array_elem_kind(array_find("BIG")), ElemKind::kF64);
  struct Case {
    const char* what;
    std::function<void()> draw;
  } cases[] = {
      {"circle", [] { cmd_draw_circle("BIG", 500, 500, 450); }},
      {"ellipse", [] { cmd_draw_ellipse("BIG", 40, 100, 920, 800); }},
      {"rect", [] { cmd_draw_rect("BIG", 50, 50, 900, 900); }},
      {"roundrect", [] { cmd_draw_roundrect("BIG", 50, 50, 900, 900, 100, 100); }},
      {"arc", [] { cmd_draw_arc("BIG", 500, 500, 450, 0, 270, "CW", 0); }},
  };
  for (const Case& c : cases) {
    const uint64_t before = mem_used_bytes();
    const uint64_t peak_before = mem_peak_bytes();
    c.draw();
    const uint64_t grown = mem_peak_bytes() > peak_before ? mem_peak_bytes() - before : 0;
    EXPECT_LT(grown, uint64_t{4} << 20) << c.what;
    // Something was drawn.
    EXPECT_GT(shapetest::red_sum(array_find("BIG")), 0) << c.what;
  }
}

// The sums of a pixel's samples: whatever the values (integers, fractions, -0, huge, NaN,
// infinities) and the covered subpixels, each channel's sum is the one the samples give when
// added one by one in row order, bit for bit; one pixel at a time or a run of them (exact and
// inexact pixels mixed, wholly covered ones sharing a covered value over any value held, runs
// of every length around the groups the sums are taken in), with and without a memo of
// one-value chains kept over every run (channels with +0, -0 or two equal values among a
// few fractions, so that its entries are found again).
TEST_F(ShapeSupersample, CoverageSumsAgreeWithTheSamplesInOrder) {
  std::mt19937_64 rng(20261215);
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {0,    -0.0, 1,     255,     128,   0.5,        0.3,  87.3,
                         1e-300, 1e300, -3.25, 9007199254740993.0, 1e16, 12345.678,
                         std::nan(""), inf, -inf, 65535, 3.0e15,
                         // Binary fractions, short and long, tiny and huge.
                         127.5, 63.75, -0.015625, 0x1.8p-40, 0x1p-1074, 0x1.fp-1060,
                         0x1p899, 0x1.ffffffffffffep899, 0x1p900, 0x1p1023, -0x1p1023,
                         0x1.fffffffffffffp+1, 0x1.00000000001p-3};
  std::uniform_int_distribution<size_t> pick(0, std::size(pool) - 1);
  std::uniform_real_distribution<double> any(-300, 300);
  constexpr int kRun = 11;
  const double few[] = {170.0 / 3, 200.3, 0.1, -87.3, 1e-300, inf, std::nan("")};
  auto memo = std::make_unique<ShapeChainMemo>();
  // One channel's samples of a pixel added in row order, as the plain mean adds them.
  auto in_order = [](const uint16_t* m, int32_t f, double under, double over) {
    double sum = 0;
    for (int32_t j = 0; j < f; ++j) {
      for (int32_t i = 0; i < f; ++i) sum += (m[j] >> i & 1) ? over : under;
    }
    return sum;
  };
  int64_t found = 0;
  for (int32_t f = 1; f <= 16; ++f) {
    for (int trial = 0; trial < 300; ++trial) {
      const int n = 1 + trial % kRun;
      uint16_t masks[kRun * 16];
      double unders[kRun * 4], overs[kRun * 4], sums[kRun * 4], one[4];
      const uint32_t full = (1u << f) - 1;
      for (int p = 0; p < n; ++p) {
        const int shape = (trial + p) % 7;
        for (int32_t j = 0; j < f; ++j) {
          const uint64_t bits = shape == 0 ? 0 : shape == 1 ? full : rng() & full;
          masks[p * f + j] = static_cast<uint16_t>(bits);
        }
        const uint64_t kind = rng() % 7;
        // Pairs near the edges of the exact sums, the same in every channel.
        const double pairs[][2] = {{0x1p1023, -0x1p1023}, {0x1p1000, 0x1p1000},
                                   {0x1p899, -0x1p899},   {0x1p900, -0x1p900},
                                   {0x1p-1074, 0x1p-1070}, {0x1p52, 0x1p-1},
                                   {0x1p45, 0x1p0},        {127.5, 0},
                                   {-0.0, 0x1p-3},         {0x1.fffffffffffffp-2, 0.5},
                                   // Whole multiples of 2^-32 whose sums stay exact or
                                   // not, and finer ones.
                                   {0x1p20 + 0x1p-32, 0x1p-32}, {0x1.fffffffffffffp20, 3.0},
                                   {0x1p12 - 0x1p-32, 0x1.8p-32}, {0x1p-33, 0.25}};
        const size_t pair = rng() % std::size(pairs);
        const bool swap = rng() % 2;
        if (p > 0 && rng() % 3 == 0) {
          // Wholly covered, with the covered value of a pixel before it and any value held
          // (an infinity or NaN too).
          const int from = static_cast<int>(rng() % static_cast<uint64_t>(p));
          for (int32_t j = 0; j < f; ++j) masks[p * f + j] = static_cast<uint16_t>(full);
          for (int k = 0; k < 4; ++k) {
            overs[4 * p + k] = overs[4 * from + k];
            unders[4 * p + k] = rng() % 4 == 0 ? pool[pick(rng)] : any(rng);
          }
          continue;
        }
        for (int k = 0; k < 4; ++k) {
          if (kind == 4) {
            unders[4 * p + k] = pairs[pair][swap ? 1 : 0];
            overs[4 * p + k] = pairs[pair][swap ? 0 : 1];
            continue;
          }
          if (kind >= 5) {
            // One of a few fractions with 0, -0 or itself.
            const double v = few[rng() % std::size(few)];
            const double others[] = {0.0, -0.0, v, few[rng() % std::size(few)]};
            const double other = others[rng() % std::size(others)];
            unders[4 * p + k] = swap ? other : v;
            overs[4 * p + k] = swap ? v : other;
            continue;
          }
          // Mostly pool values, some any fraction, some whole numbers (all of them for some
          // pixels, or all binary fractions of a few to many digits).
          auto value = [&] {
            if (kind == 0) return static_cast<double>(rng() % 256);
            if (kind == 1) {
              const auto digits = static_cast<int>(rng() % 56);
              const double m = static_cast<double>(rng() >> (64 - std::max(digits, 1)));
              return std::ldexp(rng() % 2 ? m : -m, static_cast<int>(rng() % 40) - 30);
            }
            return rng() % 3 == 0 ? any(rng) : rng() % 2 ? pool[pick(rng)] : std::floor(any(rng));
          };
          unders[4 * p + k] = value();
          overs[4 * p + k] = value();
        }
      }
      shape_coverage_sums_run(masks, f, n, unders, overs, sums);
      double kept[kRun * 4];
      // Asked, and the quick test tried, for every run however little either has found.
      memo->asked = memo->found = memo->quick_tried = memo->quick_found = 0;
      memo->pixel_asked = memo->pixel_found = 0;
      shape_coverage_sums_run(masks, f, n, unders, overs, kept, memo.get());
      found += memo->found;
      for (int p = 0; p < n; ++p) {
        shape_coverage_sums(masks + p * f, f, unders + 4 * p, overs + 4 * p, one);
        for (int k = 0; k < 4; ++k) {
          const double plain = in_order(masks + p * f, f, unders[4 * p + k], overs[4 * p + k]);
          const std::string what = "factor " + std::to_string(f) + " trial " +
                                   std::to_string(trial) + " pixel " + std::to_string(p) +
                                   " channel " + std::to_string(k) + " (under " +
                                   std::to_string(unders[4 * p + k]) + ", over " +
                                   std::to_string(overs[4 * p + k]) + ")";
          ASSERT_EQ(std::memcmp(&plain, &one[k], sizeof plain), 0) << what << ": " << one[k];
          ASSERT_EQ(std::memcmp(&plain, &sums[4 * p + k], sizeof plain), 0)
              << what << " in a run of " << n << ": " << sums[4 * p + k];
          ASSERT_EQ(std::memcmp(&plain, &kept[4 * p + k], sizeof plain), 0)
              << what << " in a run of " << n << " with the memo: " << kept[4 * p + k];
        }
      }
    }
  }
  // The memo found what it kept.
  EXPECT_GT(found, 100);
  // One value under every count of covered samples of factor 16, twice over: entries of one
  // value and other counts fall on the same slots.
  for (int round = 0; round < 2; ++round) {
    for (int32_t covered = 0; covered <= 256; ++covered) {
      uint16_t masks[16] = {};
      for (int32_t i = 0; i < covered; ++i) masks[i / 16] |= static_cast<uint16_t>(1u << (i % 16));
      const double v = 170.0 / 3;
      const double unders[4] = {v, v, v, 255}, overs[4] = {0, 0, 0, 255};
      double kept[4];
      memo->asked = memo->found = memo->quick_tried = memo->quick_found = 0;
      memo->pixel_asked = memo->pixel_found = 0;
      shape_coverage_sums_run(masks, 16, 1, unders, overs, kept, memo.get());
      double plain = 0;
      for (int32_t i = covered; i < 256; ++i) plain += v;
      ASSERT_EQ(std::memcmp(&plain, &kept[0], sizeof plain), 0)
          << "round " << round << ", " << covered << " covered: " << kept[0];
    }
  }
  // Runs of pixels of one set of values whose masks cover as many samples in other places:
  // a pixel takes the sums of one before it when they follow from the values and the count
  // alone (one-value chains, exact sums), never when a channel's sum depends on the order.
  const double sets[][2][4] = {
      {{170.0 / 3, 170.0 / 3, 0.1, 255}, {200.3, 0, 0, 255}},  // the first channel's order
      {{170.0 / 3, 87.3, -0.0, 255}, {0, 0, 0.1, 255}},        // one-value chains only
      {{255, 128, 0.5, 255}, {0, 64, 12.25, 255}},             // exact
  };
  memo->pixel_asked = memo->pixel_found = 0;
  for (const int32_t f : {3, 9, 16}) {
    std::vector<int> places(static_cast<size_t>(f * f));
    for (int trial = 0; trial < 40; ++trial) {
      const auto& set = sets[trial % std::size(sets)];
      const int covered = 1 + (trial * 37) % (f * f - 1);
      uint16_t masks[kRun * 16] = {};
      double unders[kRun * 4], overs[kRun * 4], kept[kRun * 4];
      for (int p = 0; p < kRun; ++p) {
        std::iota(places.begin(), places.end(), 0);
        std::shuffle(places.begin(), places.end(), rng);
        for (int i = 0; i < covered; ++i) {
          masks[p * f + places[i] / f] |= static_cast<uint16_t>(1u << (places[i] % f));
        }
        std::copy(set[0], set[0] + 4, unders + 4 * p);
        std::copy(set[1], set[1] + 4, overs + 4 * p);
      }
      shape_coverage_sums_run(masks, f, kRun, unders, overs, kept, memo.get());
      for (int p = 0; p < kRun; ++p) {
        for (int k = 0; k < 4; ++k) {
          const double plain = in_order(masks + p * f, f, set[0][k], set[1][k]);
          ASSERT_EQ(std::memcmp(&plain, &kept[4 * p + k], sizeof plain), 0)
              << "factor " << f << " trial " << trial << " pixel " << p << " channel " << k
              << ": " << kept[4 * p + k] << " for " << plain;
        }
      }
    }
  }
  EXPECT_GT(memo->pixel_found, 100);
}

namespace {

// A target of the storage kind whose background, paint and pen come from seed: bytes,
// sixteen-bit integers, doubles (fractions, -0) or Values (a text among them).
ArrayDesc* random_target(const char* name, ElemKind kind, uint64_t seed) {
  std::mt19937_64 rng(seed);
  ArrayDesc* a = shapetest::black_canvas(name, kW, kH);
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < int64_t{kW} * kH * 4; ++i) {
    double v = static_cast<double>(rng() % 256);
    if (kind == ElemKind::kU16 && rng() % 5 == 0) v = 256 + static_cast<double>(rng() % 60000);
    if ((kind == ElemKind::kF64 || kind == ElemKind::kValue) && rng() % 4 == 0) {
      v = static_cast<double>(rng() % 25600) / 100 + 0.001;
    }
    array_slot_set_number(a, base + i, v);
  }
  if (kind == ElemKind::kF64 || kind == ElemKind::kValue) array_slot_set_number(a, base + 9, -0.0);
  if (kind == ElemKind::kValue) array_slot_set_text(a, base + 4 * (kW + 3) + 2, "40");
  cmd_draw_antialias(name, 1);
  switch (rng() % 5) {
    case 0: cmd_draw_strokeset(name, 200, 100, 50, 128); break;
    case 1: cmd_draw_strokeset(name, 10, 20, 30, 255); break;
    case 2:
      make_tile();
      cmd_draw_strokeset_image(name, "TILE", rng() % 2 ? "LOCAL" : "GLOBAL");
      break;
    case 3: cmd_draw_opacity(name, 0.61); break;
    default: break;
  }
  a = array_find(name);
  a->draw.penWidth = 1 + static_cast<int32_t>(rng() % 6);
  draw_select_target(name);
  EXPECT_EQ(array_elem_kind(a), kind);
  return a;
}

// The target's rows become copies of its first, but for one cell of about every third row
// set to a fraction: runs down a box's side then hold the values of the row above, or
// differ from them in one channel of one pixel.
void repeat_first_row(const char* name, uint64_t seed) {
  std::mt19937_64 rng(seed);
  ArrayDesc* a = array_find(name);
  const int64_t base = array_option_base(), row = int64_t{kW} * 4;
  for (int64_t y = 1; y < kH; ++y) {
    for (int64_t i = 0; i < row; ++i) {
      array_slot_set_number(a, base + y * row + i, array_slot_number(a, base + i));
    }
    if (rng() % 3 == 0) {
      const int64_t i = static_cast<int64_t>(rng() % static_cast<uint64_t>(row));
      array_slot_set_number(a, base + y * row + i, static_cast<double>(rng() % 25600) / 100 + 0.5);
    }
  }
}

// A shape of any kind at a place, size and sweep drawn from rng, often partly off the target.
Shape random_shape(std::mt19937_64& rng) {
  auto in = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  switch (rng() % 5) {
    case 0: return circle(in(-5, 45), in(-5, 37), in(1, 25));
    case 1: return ellipse(in(-10, 35), in(-10, 28), in(1, 40), in(1, 35));
    case 2: return rect(in(-10, 35), in(-10, 28), in(1, 40), in(1, 35));
    case 3: return roundrect(in(-10, 35), in(-10, 28), in(1, 40), in(1, 35), in(0, 12), in(0, 12));
    default: {
      const char* dirs[] = {"CW", "CCW"};
      return arc(in(-5, 45), in(-5, 37), in(0, 25), in(-400, 400) + 0.25 * in(0, 3),
                 in(-400, 400), dirs[rng() % 2]);
    }
  }
}

// The bits kept beside got's storage (if any) mark only cells the mean of equal samples
// leaves as they are: the first half for the factor of the tag, the second for every factor
// (and only with the first, which the writes rely on).
void expect_kept_bits_hold(ArrayDesc* got, const std::string& what) {
  uint32_t tag = 0;
  uint64_t* bits = array_take_slot_bits(got, &tag);
  if (!bits) return;
  const int32_t kept = draw_aa_clean_factor(tag);
  ASSERT_NE(kept, 0) << what;
  const int64_t words = (array_slot_count(got) + 63) / 64;
  for (int64_t w = 0; w < words; ++w) {
    EXPECT_EQ(bits[words + w] & ~bits[w], 0u) << what << ": whole bits without clean, word " << w;
  }
  const int64_t cells = int64_t{got->width} * got->height * 4;
  for (int64_t q = array_option_base(); q < array_option_base() + cells; ++q) {
    for (int32_t f : {kept, 2, 7, 8, 9, 16}) {
      const uint64_t* plane = f == kept ? bits : bits + words;
      if (!(plane[q >> 6] >> (q & 63) & 1)) continue;
      EXPECT_FALSE(array_slot_is_text(got, q)) << what;
      const double v = array_slot_number(got, q);
      double sum = 0;
      for (int i = 0; i < f * f; ++i) sum += v;
      const double mean = sum / (static_cast<double>(f) * f);
      if (std::memcmp(&mean, &v, sizeof v) != 0) {
        ADD_FAILURE() << what << ": slot " << q << " holds " << v << ", factor " << f;
        mem_free(bits);
        return;
      }
    }
  }
  mem_free(bits);
}

// An antialiased stroke of a random polyline through one of the strip routes (counted,
// painted, or the whole-canvas strips of the curves), at factor 9 or another, against the
// plain window or canvas route.
Shape random_stroke(std::mt19937_64& rng) {
  auto in = [&](int32_t lo, int32_t hi) {
    return lo + static_cast<int32_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  std::vector<IntPoint> p(static_cast<size_t>(in(2, 6)));
  for (IntPoint& q : p) q = IntPoint{in(-8, kW + 8), in(-8, kH + 8)};
  const int32_t closed = in(0, 1);
  const int32_t f = std::array<int32_t, 4>{9, 9, 8, 4}[static_cast<size_t>(in(0, 3))];
  const int64_t budget = in(0, 1) ? int64_t{1} << 11 : int64_t{1} << 20;
  const auto n = static_cast<int32_t>(p.size());
  const std::string at = " of " + std::to_string(n) + " points, factor " + std::to_string(f) +
                         ", budget " + std::to_string(budget);
  switch (in(0, 2)) {
    case 0:
      return {"counted stroke" + at,
              [=](const char* name) {
                stroke_polyline_supersampled_strips(array_find(name), kW, kH, p.data(), n, closed,
                                                    f, (f - 1) / 2, budget);
              },
              [=](ArrayDesc* t) {
                stroke_polyline_supersampled_window(t, kW, kH, p.data(), n, closed, f, (f - 1) / 2);
              }};
    case 1:
      return {"painted stroke" + at,
              [=](const char* name) {
                stroke_polyline_supersampled_painted_strips(array_find(name), kW, kH, p.data(), n,
                                                            closed, f, (f - 1) / 2, budget);
              },
              [=](ArrayDesc* t) {
                stroke_polyline_supersampled_window(t, kW, kH, p.data(), n, closed, f, (f - 1) / 2);
              }};
    default:
      return {"curve stroke" + at,
              [=](const char* name) {
                curve_draw_polyline_aa_strips(array_find(name), kW, kH, p.data(), n, f, budget);
              },
              [=](ArrayDesc* t) { curve_draw_polyline_aa_canvas(t, kW, kH, p.data(), n, f); }};
  }
}

}  // namespace

// Random targets of every storage kind, each given several random shapes in a row (so that a
// pass starts from the bits an earlier one kept, of its own factor or the other), with now and
// then a cell written between them: pixel for pixel what the plain procedure gives. The bits
// kept at the end mark only cells the mean of equal samples leaves as they are.
TEST_F(ShapeSupersample, RandomTargetsMatchThePlainProcedure) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  std::mt19937_64 rng(715);
  for (int trial = 0; trial < 48; ++trial) {
    const ElemKind kind = kinds[trial % 4];
    const uint64_t seed = rng();
    random_target("GOT", kind, seed);
    ArrayDesc* want = random_target("WANT", kind, seed);
    std::string what = "trial " + std::to_string(trial) + " kind " +
                       std::to_string(static_cast<int>(kind)) + ":";
    const int shapes = 2 + static_cast<int>(rng() % 3);
    for (int n = 0; n < shapes; ++n) {
      const Shape shape = random_shape(rng);
      what += " " + shape.name;
      shape.draw("GOT");
      shape.reference(want);
      if (rng() % 3 == 0) {
        // A write between passes, as any other command would make.
        const int64_t slot = array_option_base() + static_cast<int64_t>(rng() % (kW * kH * 4));
        array_slot_set_number(array_find("GOT"), slot, 77.7);
        array_slot_set_number(want, slot, 77.7);
        what += " [write]";
      }
    }
    expect_same("GOT", "WANT", what);
    expect_kept_bits_hold(array_find("GOT"), what);
  }
}

// Strokes and outlines in turn on one target of every storage kind (each pass starting from
// the bits the one before kept, of its own factor or another), now and then a cell written
// between them: pixel for pixel what the plain procedures give, and the bits kept at the end
// hold.
TEST_F(ShapeSupersample, StrokesAndOutlinesOnOneTargetMatchThePlainProcedures) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  std::mt19937_64 rng(2718);
  for (int trial = 0; trial < 48; ++trial) {
    const ElemKind kind = kinds[trial % 4];
    const uint64_t seed = rng();
    random_target("GOT", kind, seed);
    ArrayDesc* want = random_target("WANT", kind, seed);
    std::string what = "trial " + std::to_string(trial) + " kind " +
                       std::to_string(static_cast<int>(kind)) + ":";
    const int passes = 3 + static_cast<int>(rng() % 3);
    for (int n = 0; n < passes; ++n) {
      // Strokes first and last, outlines between as often as not.
      const bool stroke = n == 0 || n == passes - 1 || rng() % 2 == 0;
      const Shape shape = stroke ? random_stroke(rng) : random_shape(rng);
      what += " " + shape.name + ";";
      shape.draw("GOT");
      shape.reference(want);
      want = array_find("WANT");
      if (rng() % 4 == 0) {
        const int64_t slot = array_option_base() + static_cast<int64_t>(rng() % (kW * kH * 4));
        array_slot_set_number(array_find("GOT"), slot, 12.5);
        array_slot_set_number(want, slot, 12.5);
        what += " [write]";
      }
    }
    expect_same("GOT", "WANT", what);
    expect_kept_bits_hold(array_find("GOT"), what);
  }
}

// Targets wide enough that a row's kept bits span many words, of every storage kind, with
// fractions and a text placed far from the shapes and between them: shapes drawn again over
// their own pixels, moved, and a cell written between passes give what the plain procedure
// gives, cell for cell.
TEST_F(ShapeSupersample, WideTargetsMatchThePlainProcedure) {
  constexpr int32_t kWide = 333, kLow = 12;
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  const int64_t base = array_option_base();
  const int64_t cells = int64_t{kWide} * kLow * 4;
  for (const ElemKind kind : kinds) {
    for (const char* name : {"GOT", "WANT"}) {
      ArrayDesc* a = shapetest::black_canvas(name, kWide, kLow);
      std::mt19937_64 rng(99);
      for (int64_t i = 0; i < cells; ++i) {
        double v = static_cast<double>(rng() % 256);
        if (kind == ElemKind::kU16 && i % 7 == 0) v = 300 + static_cast<double>(i % 5000);
        if ((kind == ElemKind::kF64 || kind == ElemKind::kValue) && i % 97 == 0) v += 0.125 * (i % 3) + 0.1;
        array_slot_set_number(a, base + i, v);
      }
      if (kind == ElemKind::kValue) array_slot_set_text(array_find(name), base + 4 * 300 + 1, "5");
      cmd_draw_antialias(name, 1);
      cmd_draw_strokeset(name, 30, 200, 90, 255);
      array_find(name)->draw.penWidth = 3;
    }
    const std::string what = "kind " + std::to_string(static_cast<int>(kind));
    const std::vector<Shape> passes = {circle(160, 6, 4),        circle(160, 6, 4),
                                       circle(40, 5, 9),         roundrect(90, 1, 200, 9, 3, 3),
                                       ellipse(250, 2, 70, 8),   circle(160, 6, 4)};
    for (size_t n = 0; n < passes.size(); ++n) {
      passes[n].draw("GOT");
      draw_select_target("WANT");
      passes[n].reference(array_find("WANT"));
      draw_select_target("GOT");
      if (n == 2) {
        // A write far from every shape, and one on a pixel the next pass reaches.
        for (const char* name : {"GOT", "WANT"}) {
          array_slot_set_number(array_find(name), base + 4 * (kWide * 3 + 20), 17.5);
          array_slot_set_number(array_find(name), base + 4 * (kWide * 1 + 150) + 2, 0.75);
        }
      }
    }
    const ArrayDesc* got = array_find("GOT");
    const ArrayDesc* want = array_find("WANT");
    ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
    for (int64_t i = 0; i < cells; ++i) {
      const double g = array_slot_number(got, base + i), w = array_slot_number(want, base + i);
      ASSERT_TRUE(std::memcmp(&g, &w, sizeof g) == 0 &&
                  array_slot_is_text(got, base + i) == array_slot_is_text(want, base + i))
          << what << ": cell " << i << " is " << g << ", the plain procedure gives " << w;
    }
  }
}

// Whether a cell an outline writes is its own mean is asked by the next pass that leaves it
// untouched: after a circle and then a rounded rectangle away from it, every cell the circle
// changed to an integer its factor keeps is marked for the rounded rectangle's factor (so
// later passes pass over it), and every mark holds.
TEST_F(ShapeSupersample, WrittenCellsAreMarkedByTheNextPassThatLeavesThem) {
  constexpr int32_t kSide = 60;
  const int64_t base = array_option_base();
  const int64_t cells = int64_t{kSide} * kSide * 4;
  ArrayDesc* a = shapetest::black_canvas("MARK", kSide, kSide);
  array_slot_set_number(a, base, 0.5);  // a target of doubles, which keeps its bits
  cmd_draw_antialias("MARK", 1);
  array_find("MARK")->draw.penWidth = 3;
  std::vector<double> before(static_cast<size_t>(cells));
  for (int64_t i = 0; i < cells; ++i) before[static_cast<size_t>(i)] = array_slot_number(a, base + i);
  circle(15, 15, 8).draw("MARK");
  roundrect(35, 35, 20, 20, 4, 4).draw("MARK");
  a = array_find("MARK");
  uint32_t tag = 0;
  uint64_t* bits = array_take_slot_bits(a, &tag);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(draw_aa_clean_factor(tag), kShapeAaFactor);
  int64_t whole = 0, fractions = 0;
  for (int64_t i = 0; i < cells; ++i) {
    const double v = array_slot_number(a, base + i);
    if (std::memcmp(&v, &before[static_cast<size_t>(i)], sizeof v) == 0 || i / 4 % kSide > 27) {
      continue;  // unchanged, or the rounded rectangle's columns
    }
    if (!draw_aa_own_integer_average(v, kShapeAaFactor)) {
      ++fractions;
      continue;
    }
    ++whole;
    const int64_t q = base + i;
    ASSERT_TRUE(bits[q >> 6] >> (q & 63) & 1) << "cell " << i << " holds " << v;
  }
  array_keep_slot_bits(a, bits, tag);
  EXPECT_GT(whole, 50);
  EXPECT_GT(fractions, 50);
  expect_kept_bits_hold(a, "a circle, then a rounded rectangle");
}

// A pass over bytes holds no bits while they stay bytes. When its first fraction widens the
// storage to doubles part way through, every cell it has not written is known to be its own
// mean from then on: the bits kept at the end mark the untouched cells passed over before
// and after alike (so the next pass reads none of them), and every mark holds. A pass that
// writes only whole values leaves the bytes as they were and keeps no bits.
TEST_F(ShapeSupersample, BytesWidenedPartWayKeepBitsForTheCellsLeftAlone) {
  const int64_t base = array_option_base();
  make_target("GOT", Setup::kPlain, 2, false);
  make_target("WANT", Setup::kPlain, 2, false);
  // Each shape drawn on GOT and by the plain procedure on WANT.
  auto both = [](const Shape& shape) {
    shape.draw("GOT");
    draw_select_target("WANT");
    shape.reference(array_find("WANT"));
    draw_select_target("GOT");
    expect_same("GOT", "WANT", shape.name);
  };
  both(rect(6, 5, 20, 18));
  ArrayDesc* got = array_find("GOT");
  ASSERT_EQ(array_elem_kind(got), ElemKind::kF64);
  uint32_t tag = 0;
  uint64_t* bits = array_take_slot_bits(got, &tag);
  ASSERT_NE(bits, nullptr);
  ASSERT_EQ(draw_aa_clean_factor(tag), kShapeAaFactor);
  const int64_t words = (array_slot_count(got) + 63) / 64;
  // Row 4 is the shape's first: its pixels left of the shape were passed over while the
  // storage still held bytes, before the first fraction was written right of them.
  for (const int32_t y : {0, 2, 4, 27, 31}) {
    for (int32_t x = 0; x < (y == 4 ? 5 : kW); ++x) {
      for (int32_t k = 0; k < 4; ++k) {
        const int64_t q = base + 4 * (int64_t{y} * kW + x) + k;
        ASSERT_TRUE(bits[q >> 6] >> (q & 63) & 1) << "clean bit of pixel " << x << "," << y;
        ASSERT_TRUE(bits[words + (q >> 6)] >> (q & 63) & 1) << "whole bit of " << x << "," << y;
      }
    }
  }
  array_keep_slot_bits(got, bits, tag);
  expect_kept_bits_hold(got, "rect, pen 2, on bytes");
  // The next pass from those bits gives what the plain procedure gives.
  both(circle(20, 16, 9));
  expect_kept_bits_hold(array_find("GOT"), "then a circle");

  make_target("GOT", Setup::kPlain, 3, false);
  make_target("WANT", Setup::kPlain, 3, false);
  both(rect(6, 5, 20, 18));
  got = array_find("GOT");
  EXPECT_EQ(array_elem_kind(got), ElemKind::kU8);
  EXPECT_EQ(array_take_slot_bits(got, &tag), nullptr);
}

// Bytes whose every mean is whole (each value a multiple of 81, the pen black) stay bytes
// through pens of 2, whose edges cover pixels in part: the rows beside the upright sides
// repeat the masks of the row before, and take its means only where they hold its values
// (which change every eight rows, so on the row after the rows that look for repeats).
TEST_F(ShapeSupersample, BytesWithWholeMeansRepeatRowsOnlyOverTheSameValues) {
  const int64_t base = array_option_base();
  for (const char* name : {"GOT", "WANT"}) {
    ArrayDesc* a = shapetest::black_canvas(name, kW, kH);
    for (int32_t y = 0; y < kH; ++y) {
      for (int64_t i = int64_t{y} * kW; i < int64_t{y + 1} * kW; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
          array_slot_set_number(a, base + 4 * i + k, 81 * (1 + y / 8 % 3));
        }
      }
    }
    cmd_draw_penset(name, 0, 0, 0, 255);
    cmd_draw_antialias(name, 1);
    array_find(name)->draw.penWidth = 2;
  }
  draw_select_target("GOT");
  // Apart, so that neither draws over the other's means.
  for (const Shape& shape : {rect(6, 5, 20, 18), roundrect(3, 2, 33, 27, 5, 4)}) {
    shape.draw("GOT");
    draw_select_target("WANT");
    shape.reference(array_find("WANT"));
    draw_select_target("GOT");
    expect_same("GOT", "WANT", shape.name + ", pen 2, on bytes of whole means");
  }
  EXPECT_EQ(array_elem_kind(array_find("GOT")), ElemKind::kU8);
}

// Tall boxes, drawn again and again over their own pixels and moved, on backgrounds whose
// rows repeat in bands of seven and then to the bottom (a cell beside a side and one under it
// changed on their own):
// the rows along the upright sides, written as the row before while their values repeat,
// give what the plain procedure gives, cell for cell, with the bits kept holding. On bytes
// of whole means, 16-bit integers, bytes that widen part way, and fractions; solid, see-
// through and faded paints; pens that cover whole pixels and halves.
TEST_F(ShapeSupersample, BoxSidesOverRepeatingRowsMatchThePlainProcedure) {
  constexpr int32_t kTallW = 26, kTallH = 150;
  const int64_t base = array_option_base();
  const int64_t cells = int64_t{kTallW} * kTallH * 4;
  enum class Ground { kWholeMeans, kBytes, kSixteenBit, kFractions };
  enum class Paint { kSolid, kSeeThrough, kFaded };
  for (const Ground ground : {Ground::kWholeMeans, Ground::kBytes, Ground::kSixteenBit,
                              Ground::kFractions}) {
    for (const Paint paint : {Paint::kSolid, Paint::kSeeThrough, Paint::kFaded}) {
      for (const int32_t pen_width : {1, 2, 3, 4}) {
        for (const char* name : {"GOT", "WANT"}) {
          ArrayDesc* a = shapetest::black_canvas(name, kTallW, kTallH);
          for (int64_t i = 0; i < int64_t{kTallW} * kTallH; ++i) {
            const int64_t band = std::min<int64_t>(i / kTallW, 100) / 7;
            for (int32_t k = 0; k < 3; ++k) {
              double v = ground == Ground::kWholeMeans ? 81.0 * (band % 3)
                                                       : static_cast<double>((band * 37 + k) % 256);
              if (ground == Ground::kSixteenBit && k == 1) v += 1000;
              if (ground == Ground::kFractions && k == 2) v += 0.3;
              array_slot_set_number(a, base + 4 * i + k, v);
            }
          }
          // A cell beside the left side of the first box, and one under its right side.
          array_slot_set_number(a, base + 4 * (70 * kTallW + 2), 81);
          array_slot_set_number(a, base + 4 * (101 * kTallW + 21) + 1, 162);
          if (paint == Paint::kSeeThrough) cmd_draw_strokeset(name, 200, 100, 50, 128);
          if (paint == Paint::kSolid) cmd_draw_penset(name, 0, 0, 0, 255);
          if (paint == Paint::kFaded) cmd_draw_opacity(name, 0.37);
          cmd_draw_antialias(name, 1);
          array_find(name)->draw.penWidth = pen_width;
        }
        const std::string what = "ground " + std::to_string(static_cast<int>(ground)) +
                                 ", paint " + std::to_string(static_cast<int>(paint)) +
                                 ", pen " + std::to_string(pen_width);
        const std::vector<Shape> passes = {rect(3, 4, 18, 140),  rect(3, 4, 18, 140),
                                           roundrect(2, 3, 20, 144, 5, 6),
                                           roundrect(2, 3, 20, 144, 5, 6),
                                           rect(4, 9, 16, 130), rect(3, 4, 18, 140)};
        for (const Shape& shape : passes) {
          shape.draw("GOT");
          draw_select_target("WANT");
          shape.reference(array_find("WANT"));
          draw_select_target("GOT");
        }
        ArrayDesc* got = array_find("GOT");
        const ArrayDesc* want = array_find("WANT");
        ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
        for (int64_t i = 0; i < cells; ++i) {
          const double g = array_slot_number(got, base + i);
          const double w = array_slot_number(want, base + i);
          ASSERT_TRUE(std::memcmp(&g, &w, sizeof g) == 0)
              << what << ": pixel " << (i / 4) % kTallW << "," << (i / 4) / kTallW
              << " channel " << i % 4 << " is " << g << ", the plain procedure gives " << w;
        }
        expect_kept_bits_hold(got, what);
      }
    }
  }
}

// The bits a write leaves for its cells are those of the plain test of each value: at any
// slot offset and count, for every factor, the clean bit for a number that is its own mean
// of f * f equal samples, the whole bit for one at every factor; the bits around stay.
TEST_F(ShapeSupersample, WrittenCellBitsAgreeWithTheOwnMeanTest) {
  std::mt19937_64 rng(4242);
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {0, -0.0, 1, -1, 255, 0.5, -3.25, 1e-300, 0x1p-1074, 65535,
                         0x1p45, -0x1p45, 0x1p45 - 1, 0x1p45 + 1, 0x1p52 - 1, 0x1p52,
                         0x1p52 + 2, 0x1p53, 0x1p53 - 1, 0x1p53 / 81, 0x1p53 / 81 + 0.5,
                         35184372088831.0, 35184372088833.0, 1e300, inf, -inf, std::nan(""),
                         0x1.fffffffffffffp-1, 4503599627370495.5, 2251799813685247.5};
  for (int32_t f = 1; f <= 16; ++f) {
    for (int trial = 0; trial < 60; ++trial) {
      const int64_t first = static_cast<int64_t>(rng() % 200);
      const int64_t count = static_cast<int64_t>(rng() % 150);
      std::vector<double> values(static_cast<size_t>(count));
      for (double& v : values) {
        v = rng() % 2 ? pool[rng() % std::size(pool)]
                      : static_cast<double>(static_cast<int64_t>(rng() % 2000) - 1000) /
                            (rng() % 3 ? 1 : 4);
      }
      constexpr int64_t kWords = 8;
      uint64_t clean[kWords], whole[kWords], clean0[kWords], whole0[kWords];
      for (int64_t w = 0; w < kWords; ++w) clean0[w] = clean[w] = rng(), whole0[w] = whole[w] = rng();
      draw_aa_mark_written_cells(clean, whole, f, first, count, values.data());
      for (int64_t q = 0; q < kWords * 64; ++q) {
        const bool c = clean[q >> 6] >> (q & 63) & 1, w = whole[q >> 6] >> (q & 63) & 1;
        bool want_c = clean0[q >> 6] >> (q & 63) & 1, want_w = whole0[q >> 6] >> (q & 63) & 1;
        if (q >= first && q < first + count) {
          const double v = values[static_cast<size_t>(q - first)];
          want_w = draw_aa_own_integer_average(v, kAaCleanMaxFactor);
          want_c = want_w || draw_aa_own_integer_average(v, f);
        }
        ASSERT_EQ(c, want_c) << "factor " << f << " trial " << trial << " slot " << q;
        ASSERT_EQ(w, want_w) << "factor " << f << " trial " << trial << " slot " << q;
      }
    }
  }
}

// The cells a pass averages, whatever they hold (fractions, -0, integers small and huge,
// infinities, NaN) and with some bits already set: each cell not marked becomes the plain
// mean of its equal samples, bit for bit, and a cell marked clean is one it leaves as it is;
// a marked cell is not touched. Small targets at every factor (and one beyond the kept bits'
// largest), and a target large enough for the pass to be split, on one thread and on four.
TEST_F(ShapeSupersample, EqualCellMeansAgreeWithThePlainMean) {
  std::mt19937_64 rng(1618);
  const double inf = std::numeric_limits<double>::infinity();
  const double pool[] = {0.5, -0.0, 0, 7, -12, 0.1, 87.3, 1e-300, 0x1p-1074, 1e300, -1e300,
                         0x1p53, 0x1p53 + 2, 9007199254740993.0, 0x1p45 + 1, 255.75, inf, -inf,
                         std::nan(""), 12345.678, -0.015625, 0x1.fffffffffffffp-2};
  const int64_t base = array_option_base();
  auto check = [&](int32_t side, int32_t f, unsigned threads) {
    const std::string what = "side " + std::to_string(side) + ", factor " + std::to_string(f) +
                             ", " + std::to_string(threads) + " threads";
    const int64_t cells = int64_t{side} * side * 4;
    ArrayDesc* a = shapetest::black_canvas("EQ", side, side);
    std::vector<double> before(static_cast<size_t>(cells));
    array_slot_set_number(a, base, 0.5);
    for (int64_t i = 0; i < cells; ++i) {
      // Long stretches of one integer too, as a fresh canvas holds.
      before[static_cast<size_t>(i)] =
          (i / 512) % 3 == 0 ? 255
          : rng() % 3        ? pool[rng() % std::size(pool)]
                             : static_cast<double>(static_cast<int64_t>(rng() % 100000)) / 64 - 700;
      array_slot_set_number(a, base + i, before[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(array_elem_kind(a), ElemKind::kF64);
    const int64_t words = (array_slot_count(a) + 63) / 64;
    std::vector<uint64_t> clean(static_cast<size_t>(words)), whole(static_cast<size_t>(words));
    for (uint64_t& w : clean) w = rng() & rng();
    const std::vector<uint64_t> marked = clean;
    const int64_t first = static_cast<int64_t>(rng() % 5);
    const int64_t end = int64_t{side} * side - static_cast<int64_t>(rng() % 5);
    plat_par_force_threads(threads);
    draw_aa_average_equal_cells(a, f, first, end, clean.data(), whole.data());
    plat_par_force_threads(0);
    for (int64_t i = 0; i < cells; ++i) {
      const int64_t q = base + i;
      const double v = before[static_cast<size_t>(i)];
      const double got = array_slot_number(a, q);
      const bool was_marked = marked[static_cast<size_t>(q >> 6)] >> (q & 63) & 1;
      const bool inside = i >= 4 * first && i < 4 * end;
      const double want = inside && !was_marked ? draw_aa_equal_mean(v, f) : v;
      ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
          << what << " cell " << i << " held " << v << ": " << got << ", want " << want;
      const bool c = clean[static_cast<size_t>(q >> 6)] >> (q & 63) & 1;
      const bool w = whole[static_cast<size_t>(q >> 6)] >> (q & 63) & 1;
      if (inside && c) {
        ASSERT_EQ(std::memcmp(&got, &v, sizeof got), 0) << what << " cell " << i;
      }
      if (inside && !was_marked) {
        // An open cell's bits: whole for the integers every kept factor leaves, clean for
        // those this factor leaves (integers, or numbers whose mean is themselves).
        const bool own = draw_aa_own_integer_average(v, f);
        ASSERT_EQ(w, own && draw_aa_own_integer_average(v, kAaCleanMaxFactor)) << what << " cell " << i;
        ASSERT_EQ(c, std::memcmp(&got, &v, sizeof got) == 0) << what << " cell " << i;
      }
    }
  };
  for (int32_t f = 1; f <= kAaCleanMaxFactor + 1; ++f) check(9, f, 1);
  for (int32_t f : {1, 8, 9, 16, 17}) {
    for (unsigned threads : {1u, 4u}) check(150, f, threads);
  }
}

namespace {

// Sides a test shape has at most in one sub-row.
constexpr int kTestSides = 3;

// The pass of factor f over the box [x0, x1] x [y0, y1] of a kW x kH target whose covered
// subpixels are those inside holds for, tested one by one: given run by run, or (by_rows) a
// pixel row at a time with the k-th runs of its sub-rows together. What the pass returns.
bool pass_of_runs(ArrayDesc* t, int32_t f, double x0, double y0, double x1, double y1,
                  const std::function<bool(double, double)>& inside, bool by_rows) {
  // The runs of subpixel row sy, each given to add(k, a, b) with its index k.
  auto runs = [&](int64_t sy, auto&& add) {
    int64_t from = -1;
    int k = 0;
    for (auto sx = static_cast<int64_t>(std::floor(x0)); sx <= std::ceil(x1) + 1; ++sx) {
      const bool in = sx <= std::ceil(x1) && inside(static_cast<double>(sx), static_cast<double>(sy));
      if (in && from < 0) from = sx;
      if (!in && from >= 0) {
        add(k++, from, sx - 1);
        from = -1;
      }
    }
  };
  if (!by_rows) {
    return shape_supersample(t, kW, kH, f, x0, y0, x1, y1, 0, 0, [&](int64_t sy, auto&& add) {
      runs(sy, [&](int, int64_t from, int64_t to) { add(from, to); });
    });
  }
  return shape_supersample_rows(
      t, kW, kH, f, x0, y0, x1, y1, 0, 0,
      [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
        int64_t a[kTestSides][16], b[kTestSides][16];
        for (int32_t j = 0; j < f; ++j) {
          for (int k = 0; k < kTestSides; ++k) {
            a[k][j] = 1;
            b[k][j] = 0;
          }
          if (j < j0 || j > j1) continue;
          runs(y * f + j, [&](int k, int64_t from, int64_t to) {
            ASSERT_LT(k, kTestSides);
            a[k][j] = from;
            b[k][j] = to;
          });
        }
        for (int k = 0; k < kTestSides; ++k) shape_coverage_add_rows(c, a[k], b[k]);
      });
}

}  // namespace

// The pass at every factor from 1 to 16, its runs those of a ring tested subpixel by
// subpixel (spans ending anywhere in a pixel, clipped by the target's edges): what the plain
// procedure gives from the same test.
TEST_F(ShapeSupersample, EveryFactorMatchesThePlainProcedure) {
  for (int32_t f = 1; f <= 16; ++f) {
    const double cx = 17.3 * f, cy = 15.6 * f, r_out = 13.1 * f, r_in = 9.4 * f;
    auto inside = [=](double sx, double sy) {
      const double d = (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy);
      return d <= r_out * r_out && d >= r_in * r_in;
    };
    const double x0 = cx - r_out - 3, y0 = cy - r_out - 3, x1 = cx + r_out + 3, y1 = cy + r_out + 3;
    for (const auto s : {::Setup::kPlain, ::Setup::kFractions}) {
      const std::string what = "factor " + std::to_string(f) + ", " + setup_name(s);
      // Run by run, and a pixel row at a time with the k-th runs of its sub-rows together.
      for (const bool by_rows : {false, true}) {
        ArrayDesc* got = make_target("GOT", s, 1, false);
        const bool done = pass_of_runs(got, f, x0, y0, x1, y1, inside, by_rows);
        ASSERT_EQ(done, f <= 16 && draw_aa_canvas_fits(kW, kH, f)) << what;
        if (!done) continue;
        ArrayDesc* want = make_target("WANT", s, 1, false);
        reference_pass(want, f, 0, 0, scan(std::floor(x0), std::floor(y0), std::ceil(x1), std::ceil(y1), inside));
        expect_same("GOT", "WANT", what + (by_rows ? ", by rows" : ""));
      }
    }
  }
}

// Random runs given a pixel row at a time, side by side (some sub-rows without one, runs
// reaching past the scanned box or the target, short ones and long ones that every sub-row
// shares in part, so that whole pixels lie between), on random targets of every storage
// kind at every factor: cell for cell what the same runs give one by one, and the bits kept
// hold.
TEST_F(ShapeSupersample, RowsOfRunsMatchTheRunsOneByOne) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  std::mt19937_64 rng(1234);
  // Factor 1 is no supersampling: the pass refuses it.
  for (int32_t f = 2; f <= 16; ++f) {
    for (int trial = 0; trial < 8; ++trial) {
      const ElemKind kind = kinds[trial % 4];
      const uint64_t seed = rng();
      auto in = [&](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
      };
      const int64_t cw = int64_t{kW} * f, ch = int64_t{kH} * f;
      const double x0 = static_cast<double>(in(-2 * f, cw / 2)), x1 = static_cast<double>(in(cw / 2, cw + 2 * f));
      const double y0 = static_cast<double>(in(-2 * f, ch / 2)), y1 = static_cast<double>(in(ch / 2, ch + 2 * f));
      // Up to three sides per sub-row; a side shares a stretch across a pixel row.
      constexpr int kSides = 3;
      const auto rows = static_cast<size_t>(ch + 4 * f);
      std::vector<std::array<int64_t, 2 * kSides>> table(rows);
      for (size_t sy = 0; sy < rows; ++sy) {
        const int64_t y = static_cast<int64_t>(sy) / f;
        std::mt19937_64 row_rng(seed ^ static_cast<uint64_t>(y * 7919));
        for (int k = 0; k < kSides; ++k) {
          const int64_t centre = static_cast<int64_t>(row_rng() % static_cast<uint64_t>(cw + 8 * f)) - 4 * f;
          const int64_t reach = static_cast<int64_t>(row_rng() % static_cast<uint64_t>(6 * f + 1));
          const int64_t pattern = static_cast<int64_t>(row_rng() % 6);
          int64_t a = centre - reach - in(0, f), b = centre + reach + in(0, f);
          // Mostly the pattern of the pixel row, now and then another.
          switch (in(0, 7) == 0 ? in(0, 5) : pattern) {
            case 0: a = 1, b = 0; break;                      // none
            case 1: b = a + in(0, f); break;                  // short
            case 2: a = in(-5 * f, 0), b = in(cw - 1, cw + 5 * f); break;  // past both sides
            default: break;
          }
          table[sy][2 * k] = a;
          table[sy][2 * k + 1] = b;
        }
      }
      const std::string what = "factor " + std::to_string(f) + " trial " + std::to_string(trial) +
                               " kind " + std::to_string(static_cast<int>(kind));
      random_target("GOT", kind, seed);
      ArrayDesc* got = array_find("GOT");
      ASSERT_TRUE(shape_supersample_rows(
          got, kW, kH, f, x0, y0, x1, y1, 0, 0,
          [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
            for (int k = 0; k < kSides; ++k) {
              int64_t a[16], b[16];
              for (int32_t j = 0; j < f; ++j) {
                a[j] = 1;
                b[j] = 0;
                if (j < j0 || j > j1) continue;
                a[j] = table[static_cast<size_t>(y * f + j)][2 * k];
                b[j] = table[static_cast<size_t>(y * f + j)][2 * k + 1];
              }
              shape_coverage_add_rows(c, a, b);
            }
          }))
          << what;
      ArrayDesc* want = random_target("WANT", kind, seed);
      ASSERT_TRUE(shape_supersample(want, kW, kH, f, x0, y0, x1, y1, 0, 0,
                                    [&](int64_t sy, auto&& add) {
                                      for (int k = 0; k < kSides; ++k) {
                                        const int64_t a = table[static_cast<size_t>(sy)][2 * k];
                                        const int64_t b = table[static_cast<size_t>(sy)][2 * k + 1];
                                        if (a <= b) add(a, b);
                                      }
                                    }))
          << what;
      expect_same("GOT", "WANT", what);
      expect_kept_bits_hold(array_find("GOT"), what);
    }
  }
}

// Pixel rows whose calls repeat those of the row before (the straight sides of a box), and
// rows that stop doing so: a row that changes one call (the first or a later one), has one
// call fewer or more (up to five, past the four a row keeps), none at all, or adds single
// sub-rows among its calls, on random targets of every storage kind, twice over one target:
// cell for cell what the same runs give one by one, and the bits kept hold.
TEST_F(ShapeSupersample, RowsRepeatingTheRowBeforeMatchTheRunsOneByOne) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  std::mt19937_64 rng(4321);
  auto in = [&](int64_t lo, int64_t hi) {
    return lo + static_cast<int64_t>(rng() % static_cast<uint64_t>(hi - lo + 1));
  };
  struct Call {
    int64_t a[16], b[16];
  };
  struct Row {
    std::vector<Call> calls;
    std::vector<std::array<int64_t, 3>> singles;  // sub-row, first, last
  };
  for (int32_t f : {2, 3, 8, 9, 16}) {
    // From trial 4 on, rows of values that repeat the row above but for a cell here and there.
    for (int trial = 0; trial < 8; ++trial) {
      const ElemKind kind = kinds[trial % 4];
      const uint64_t seed = rng();
      const int64_t cw = int64_t{kW} * f;
      auto random_call = [&] {
        Call call;
        const int64_t from = in(-2 * f, cw), length = in(-1, 3 * f);
        for (int32_t j = 0; j < f; ++j) {
          call.a[j] = from + in(0, f / 2);
          call.b[j] = call.a[j] + length + in(0, 2);
          if (in(0, 9) == 0) call.a[j] = 1, call.b[j] = 0;  // a sub-row without a run
        }
        return call;
      };
      std::vector<Row> rows(kH);
      for (int32_t y = 0; y < kH; ++y) {
        Row& row = rows[static_cast<size_t>(y)];
        if (y == 0) {
          for (int k = 0; k < 2; ++k) row.calls.push_back(random_call());
          continue;
        }
        row = rows[static_cast<size_t>(y - 1)];
        row.singles.clear();
        switch (in(0, 12)) {
          case 0:
            if (!row.calls.empty()) {
              const int64_t last = static_cast<int64_t>(row.calls.size()) - 1;
              row.calls[static_cast<size_t>(in(0, last))] = random_call();
            }
            break;
          case 1: if (!row.calls.empty()) row.calls.pop_back(); break;
          case 2: if (row.calls.size() < 5) row.calls.push_back(random_call()); break;
          case 3: row.calls.clear(); break;
          case 4: row.singles.push_back({in(0, f - 1), in(-f, cw), in(-f, cw)}); break;
          case 5: if (row.calls.empty()) row.calls.push_back(random_call()); break;
          case 6:
            // One run's end moves, its start stays.
            if (!row.calls.empty()) row.calls.back().b[in(0, f - 1)] += in(1, f);
            break;
          default: break;  // the row before again
        }
      }
      // The runs of a row in the order given: calls, with any single sub-rows after the first.
      auto give = [&](const Row& row, auto&& call, auto&& single) {
        for (size_t k = 0; k < row.calls.size(); ++k) {
          call(row.calls[k]);
          if (k == 0) {
            for (const auto& s : row.singles) single(s);
          }
        }
        if (row.calls.empty()) {
          for (const auto& s : row.singles) single(s);
        }
      };
      const auto x0 = static_cast<double>(in(-2 * f, 2 * f));
      const auto x1 = static_cast<double>(in(cw - 2 * f, cw + 2 * f));
      const auto y0 = static_cast<double>(in(-f, f));
      const auto y1 = static_cast<double>(in(kH * f - 2 * f, kH * f + f));
      const std::string what = "factor " + std::to_string(f) + " trial " + std::to_string(trial) +
                               " kind " + std::to_string(static_cast<int>(kind));
      random_target("GOT", kind, seed);
      random_target("WANT", kind, seed);
      if (trial >= 4) {
        repeat_first_row("GOT", seed);
        repeat_first_row("WANT", seed);
      }
      for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(shape_supersample_rows(
            array_find("GOT"), kW, kH, f, x0, y0, x1, y1, 0, 0,
            [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
              give(
                  rows[static_cast<size_t>(y)],
                  [&](const Call& call) {
                    Call part = call;
                    for (int32_t j = 0; j < f; ++j) {
                      if (j < j0 || j > j1) part.a[j] = 1, part.b[j] = 0;
                    }
                    shape_coverage_add_rows(c, part.a, part.b);
                  },
                  [&](const std::array<int64_t, 3>& s) {
                    const auto j = static_cast<int32_t>(s[0]);
                    if (j >= j0 && j <= j1) shape_coverage_add(c, j, s[1], s[2]);
                  });
            }))
            << what;
        ASSERT_TRUE(shape_supersample(
            array_find("WANT"), kW, kH, f, x0, y0, x1, y1, 0, 0, [&](int64_t sy, auto&& add) {
              const int64_t y = sy / f;
              const auto j = static_cast<int32_t>(sy - y * f);
              if (y >= kH) return;
              give(
                  rows[static_cast<size_t>(y)],
                  [&](const Call& call) {
                    if (call.a[j] <= call.b[j]) add(call.a[j], call.b[j]);
                  },
                  [&](const std::array<int64_t, 3>& s) {
                    if (s[0] == j) add(s[1], s[2]);
                  });
            }))
            << what;
        expect_same("GOT", "WANT", what + " round " + std::to_string(round));
        expect_kept_bits_hold(array_find("GOT"), what);
      }
    }
  }
}

namespace {

// An antialiased target of storage kind holding one value throughout but for a text "7" in
// channel 1 of pixel (9, 5) of a kValue target, the paint of a setup on it; the value.
double flat_target(const char* name, ElemKind kind, ::Setup paint) {
  ArrayDesc* a = shapetest::black_canvas(name, kW, kH);
  const int64_t base = array_option_base();
  const bool fractions = kind == ElemKind::kF64 || kind == ElemKind::kValue;
  const double v = kind == ElemKind::kU16 ? 300 : fractions ? 200.3 : 200;
  for (int64_t i = 0; i < int64_t{kW} * kH * 4; ++i) array_slot_set_number(a, base + i, v);
  if (kind == ElemKind::kValue) array_slot_set_text(a, base + 4 * (5 * kW + 9) + 1, "7");
  cmd_draw_antialias(name, 1);
  set_paint(name, paint);
  return v;
}

}  // namespace

// Pixels that repeat: a band whose sub-row runs are the same on every pixel row (so a
// pixel's masks match those of the pixel above) and long runs across the target (so a
// pixel's masks match those of its left neighbour), on a background of one value, drawn
// twice. A few pixels break the repeats: one holds another value than the pixel above or to
// its left (same masks, another under), the band's edge moves by a subpixel on one row
// (same under, other masks), and a clip or a translucent or image paint changes what a
// covered sample takes. Each storage kind, run by run and a pixel row at a time: what the
// plain procedure gives.
TEST_F(ShapeSupersample, RepeatedPixelsMatchThePlainProcedure) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  // An opaque paint, a translucent one, opacity, a clip whose edge crosses the band and the
  // long runs, and an image paint.
  const ::Setup paints[] = {::Setup::kPlain, ::Setup::kHalfAlpha, ::Setup::kOpacity,
                            ::Setup::kClip, ::Setup::kTileGlobal};
  const int64_t base = array_option_base();
  for (const int32_t f : {4, 8, 9}) {
    // The band covers columns 6f + 3 .. 9f + 5 on every sub-row, but up to 9f + 6 on pixel
    // row 15; pixel rows 10 and 11 also cover sub-rows 2 .. f - 3 from column 2f + 1 to
    // 37f + 4, and row 20 every sub-row from 1 to 39f.
    auto inside = [f](double sx, double sy) {
      const auto x = static_cast<int64_t>(sx), y = static_cast<int64_t>(sy);
      const int64_t row = y / f, j = y % f;
      if (x >= 6 * f + 3 && x <= 9 * f + 5 + (row == 15 ? 1 : 0)) return true;
      if ((row == 10 || row == 11) && j >= 2 && j <= f - 3 && x >= 2 * f + 1 && x <= 37 * f + 4) {
        return true;
      }
      return row == 20 && x >= 1 && x <= 39 * f;
    };
    const double x0 = 0, y0 = 0, x1 = kW * f - 1.0, y1 = kH * f - 1.0;
    for (const ElemKind kind : kinds) {
      for (const ::Setup paint : paints) {
        const std::string what = "factor " + std::to_string(f) + " kind " +
                                  std::to_string(static_cast<int>(kind)) + ", " + setup_name(paint);
        for (const bool by_rows : {false, true}) {
          for (const char* name : {"GOT", "WANT"}) {
            const double v = flat_target(name, kind, paint);
            ArrayDesc* a = array_find(name);
            // Another value in one channel: below a band pixel, right of a long-run pixel, and
            // a whole pixel on the band's edge.
            array_slot_set_number(a, base + 4 * (7 * kW + 6) + 1, v + 1);
            array_slot_set_number(a, base + 4 * (10 * kW + 20) + 2, v - 1);
            array_slot_set_number(a, base + 4 * (20 * kW + 30) + 0, v + 2);
            for (int k = 0; k < 4; ++k) {
              array_slot_set_number(a, base + 4 * (12 * kW + 9) + k, v - 3);
            }
            ASSERT_EQ(array_elem_kind(a), kind) << what;
          }
          for (int pass = 0; pass < 2; ++pass) {
            draw_select_target("GOT");
            const bool done = pass_of_runs(array_find("GOT"), f, x0, y0, x1, y1, inside, by_rows);
            ASSERT_TRUE(done) << what;
            draw_select_target("WANT");
            reference_pass(array_find("WANT"), f, 0, 0, scan(x0, y0, x1, y1, inside));
          }
          expect_same("GOT", "WANT", what + (by_rows ? ", by rows" : ""));
          expect_kept_bits_hold(array_find("GOT"), what);
        }
      }
    }
  }
}

// Stretches of pixels to which one call of a pixel row gives the same masks (each of its
// sub-rows covering them wholly or not at all: a box's side along the row, a wide ring's
// middle), on a background of one value, drawn twice. A second call adds subpixels to three
// pixels of a stretch on some rows (other masks, the same under), one pixel holds another
// value (the same masks, another under: in the middle of a stretch, its first or its last),
// and rows repeat the row before (kept masks); a call's sub-rows run on past where others
// stop, partly under a second call's pixels; a clip or a translucent or image paint changes
// what a covered sample takes; a row's stretch holds another value than the rows around it.
// Stretches the paint leaves as they are (the second pass, and text under the pen's own
// numbers) are not written again. Each storage kind: what the plain procedure gives.
TEST_F(ShapeSupersample, AlikeStretchesMatchThePlainProcedure) {
  const ElemKind kinds[] = {ElemKind::kU8, ElemKind::kU16, ElemKind::kF64, ElemKind::kValue};
  const ::Setup paints[] = {::Setup::kPlain, ::Setup::kHalfAlpha, ::Setup::kOpacity,
                            ::Setup::kClip, ::Setup::kTileGlobal};
  const int64_t base = array_option_base();
  for (const int32_t f : {4, 8, 9}) {
    // The first call's sub-rows by pixel row: the lower half on rows 2 .. 5, every one on
    // rows 6 .. 9, the upper half on rows 10 .. 13, every one from half a pixel further on
    // rows 14 .. 17 and 19, all but the last on row 18 and all but the first on row 20; the
    // second call on sub-rows 0 and f - 1 of rows 2, 3, 6, 7, 10, 11, 14 and 15. On rows
    // 21 .. 23 the first call's lower sub-rows stop within pixel 8 while its upper ones run
    // on, as where a box's hole begins: into pixel 33 on row 21, to the end of pixel 19 on
    // rows 22 and 23 (which repeat); on row 21 the second call adds the lower sub-rows of
    // pixels 30 .. 33.
    auto first = [f](int64_t y, int32_t j, int64_t* a, int64_t* b) {
      const bool on = (y >= 2 && y <= 5 && j >= f / 2) || (y >= 6 && y <= 9) ||
                      (y >= 10 && y <= 13 && j < f / 2) || (y >= 14 && y <= 17) ||
                      (y == 18 && j < f - 1) || y == 19 || (y == 20 && j > 0) ||
                      (y >= 21 && y <= 23);
      const int64_t shift = y >= 14 && y <= 20 ? f / 2 : 0;
      *a = on ? 3 * f + 2 + shift : 1;
      *b = on ? 33 * f + 1 + shift : 0;
      if (y >= 21 && y <= 23 && j >= f / 2) *b = 8 * f + 4;
      if (y >= 22 && y <= 23 && j < f / 2) *b = 20 * f - 1;
    };
    auto second = [f](int64_t y, int32_t j, int64_t* a, int64_t* b) {
      const bool on = (y >= 2 && y <= 15 && (y - 2) % 4 < 2 && (j == 0 || j == f - 1)) ||
                      (y == 21 && j >= f / 2);
      *a = on ? (y == 21 ? 30 * f + 3 : 12 * f + 1) : 1;
      *b = on ? (y == 21 ? 33 * f + 1 : 14 * f + 2) : 0;
    };
    auto inside = [&](double sx, double sy) {
      const auto x = static_cast<int64_t>(sx), yy = static_cast<int64_t>(sy);
      const int64_t y = yy / f;
      const auto j = static_cast<int32_t>(yy % f);
      int64_t a = 0, b = 0, c = 0, d = 0;
      first(y, j, &a, &b);
      second(y, j, &c, &d);
      return (x >= a && x <= b) || (x >= c && x <= d);
    };
    const double x0 = 0, y0 = 0, x1 = kW * f - 1.0, y1 = kH * f - 1.0;
    for (const ElemKind kind : kinds) {
      for (const ::Setup paint : paints) {
        const std::string what = "factor " + std::to_string(f) + " kind " +
                                 std::to_string(static_cast<int>(kind)) + ", " + setup_name(paint);
        for (const char* name : {"GOT", "WANT"}) {
          const double v = flat_target(name, kind, paint);
          ArrayDesc* t = array_find(name);
          array_slot_set_number(t, base + 4 * (7 * kW + 20) + 2, v + 1);
          // The first and the last pixel a call covers alike on rows 4 and 9 (4 .. 32) hold
          // another value in one channel each.
          array_slot_set_number(t, base + 4 * (4 * kW + 4) + 3, v + 1);
          array_slot_set_number(t, base + 4 * (9 * kW + 32) + 1, v + 1);
          // Row 8's stretch holds other values than the rows around it (the same masks):
          // for general values text that reads as the white pen, which its means (the pen's
          // own numbers, for the plain paint) must still replace.
          for (int64_t q = 4 * (8 * kW + 3); q < 4 * (8 * kW + 34); ++q) {
            if (kind != ElemKind::kValue) {
              if (q % 4 == 0) array_slot_set_number(t, base + q, v - 2);
              continue;
            }
            array_slot_set_text(t, base + q, "\xff");
            ASSERT_EQ(array_slot_number(t, base + q), 255) << what;
          }
          ASSERT_EQ(array_elem_kind(t), kind) << what;
        }
        for (int pass = 0; pass < 2; ++pass) {
          draw_select_target("GOT");
          ASSERT_TRUE(shape_supersample_rows(
              array_find("GOT"), kW, kH, f, x0, y0, x1, y1, 0, 0,
              [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
                int64_t a[2][16], b[2][16];
                for (int32_t j = 0; j < 16; ++j) {
                  for (int k = 0; k < 2; ++k) a[k][j] = 1, b[k][j] = 0;
                  if (j < j0 || j > j1 || j >= f) continue;
                  first(y, j, &a[0][j], &b[0][j]);
                  second(y, j, &a[1][j], &b[1][j]);
                }
                shape_coverage_add_rows(c, a[0], b[0]);
                shape_coverage_add_rows(c, a[1], b[1]);
              }))
              << what;
          draw_select_target("WANT");
          reference_pass(array_find("WANT"), f, 0, 0, scan(x0, y0, x1, y1, inside));
        }
        expect_same("GOT", "WANT", what);
        expect_kept_bits_hold(array_find("GOT"), what);
      }
    }
  }
}

// Pixel rows below the middle that mirror rows above it (sub-row j with the runs of sub-row
// f - 1 - j of the row they mirror), written with the means kept for those rows where they
// hold the same values: on fractions alike about the middle but for one row (opaque), with a solid
// black paint (every sum a one-value chain), a solid white one (sums exact while the values
// are quarters), a translucent paint and a clip, rows of two runs and of five (more than a
// row keeps), twice over one target, for a few factors: cell for cell what the same runs
// give one by one, and the bits kept hold.
TEST_F(ShapeSupersample, MirroredRowsMatchTheRunsOneByOne) {
  constexpr int32_t kMirror = kH - 1;  // pixel rows y and kMirror - y
  constexpr int32_t kOddRow = kMirror - 6;
  constexpr int kMostSides = 5;
  const int64_t base = array_option_base();
  enum class Paint { kBlack, kWhite, kHalfAlpha, kClip };
  std::mt19937_64 rng(20261218);
  for (const int32_t f : {2, 8, 9, 16}) {
    const int64_t cw = int64_t{kW} * f;
    // The runs of every sub-row's sides, those below the middle mirroring those above.
    std::vector<std::array<int64_t, 2 * kMostSides>> runs(static_cast<size_t>(kH * f));
    for (int64_t sy = 0; sy < kH / 2 * f; ++sy) {
      const int64_t y = sy / f;
      const int sides = y % 5 == 4 ? kMostSides : 2;
      for (int k = 0; k < kMostSides; ++k) {
        const int64_t centre = (k + 1) * cw / (sides + 1) + static_cast<int64_t>(rng() % 5) - 2;
        const int64_t reach = static_cast<int64_t>(rng() % static_cast<uint64_t>(2 * f));
        runs[static_cast<size_t>(sy)][2 * k] = k < sides ? centre - reach : 1;
        runs[static_cast<size_t>(sy)][2 * k + 1] = k < sides ? centre + reach : 0;
      }
    }
    for (int64_t sy = kH / 2 * f; sy < kH * f; ++sy) {
      const int64_t from = (kMirror - sy / f) * f + f - 1 - sy % f;
      runs[static_cast<size_t>(sy)] = runs[static_cast<size_t>(from)];
    }
    for (const Paint paint : {Paint::kBlack, Paint::kWhite, Paint::kHalfAlpha, Paint::kClip}) {
      for (const char* name : {"GOT", "WANT"}) {
        ArrayDesc* a = shapetest::black_canvas(name, kW, kH);
        for (int32_t y = 0; y < kH; ++y) {
          const int32_t alike = std::min(y, kMirror - y);
          for (int32_t x = 0; x < kW; ++x) {
            for (int32_t k = 0; k < 4; ++k) {
              const double v = k == 3 ? 255
                                      : ((x * 5 + alike * 11 + k * 3) % 97) / 4.0 +
                                            (y == kOddRow ? 0.5 : 0);
              array_slot_set_number(a, base + 4 * (y * kW + x) + k, v);
            }
          }
        }
        if (paint == Paint::kBlack) cmd_draw_penset(name, 0, 0, 0, 255);
        if (paint == Paint::kWhite) cmd_draw_penset(name, 255, 255, 255, 255);
        if (paint == Paint::kHalfAlpha) set_paint(name, ::Setup::kHalfAlpha);
        if (paint == Paint::kClip) set_paint(name, ::Setup::kClip);
        cmd_draw_antialias(name, 1);
      }
      for (int pass = 0; pass < 2; ++pass) {
        const std::string what = "factor " + std::to_string(f) + " paint " +
                                 std::to_string(static_cast<int>(paint)) + " pass " +
                                 std::to_string(pass);
        int32_t mirrored = 0;
        ArrayDesc* got = draw_select_target("GOT");
        ASSERT_TRUE(shape_supersample_rows(
            got, kW, kH, f, 0, 0, static_cast<double>(cw - 1), static_cast<double>(kH * f - 1), 0,
            0, [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
              const auto m = static_cast<int32_t>(kMirror - y);
              if (y > m && shape_coverage_mirror_row(c, y, m)) {
                EXPECT_NE(y, kOddRow) << what;
                ++mirrored;
                return;
              }
              for (int k = 0; k < kMostSides; ++k) {
                int64_t a[16], b[16];
                for (int32_t j = 0; j < f; ++j) {
                  a[j] = runs[static_cast<size_t>(y * f + j)][2 * k];
                  b[j] = runs[static_cast<size_t>(y * f + j)][2 * k + 1];
                }
                shape_coverage_add_rows(c, a, b);
              }
              if (y < m && j0 == 0 && j1 == f - 1) {
                shape_coverage_keep_row(c, static_cast<int32_t>(y));
              }
            }))
            << what;
        ArrayDesc* want = draw_select_target("WANT");
        ASSERT_TRUE(shape_supersample(want, kW, kH, f, 0, 0, static_cast<double>(cw - 1),
                                      static_cast<double>(kH * f - 1), 0, 0,
                                      [&](int64_t sy, auto&& add) {
                                        const auto& row = runs[static_cast<size_t>(sy)];
                                        for (int k = 0; k < kMostSides; ++k) {
                                          if (row[2 * k] <= row[2 * k + 1]) {
                                            add(row[2 * k], row[2 * k + 1]);
                                          }
                                        }
                                      }))
            << what;
        expect_same("GOT", "WANT", what);
        expect_kept_bits_hold(array_find("GOT"), what);
        // With the black paint every row below the middle mirroring a row of two runs is
        // taken from it but the odd one, with the white one on the first pass; with a clip
        // none is.
        if (paint == Paint::kBlack || (paint == Paint::kWhite && pass == 0)) {
          EXPECT_EQ(mirrored, kH / 2 - 3 - 1) << what;
        }
        if (paint == Paint::kClip) {
          EXPECT_EQ(mirrored, 0) << what;
        }
      }
    }
  }
}

// Every shape of the tables with every paint, clip and storage kind and every pen width.
using ShapeSupersampleSlow = orvtest::RuntimeTest;
TEST_F(ShapeSupersampleSlow, EveryShapeWithEveryPaintAndPen) {
  check_shapes(circles_and_ellipses(), kSetups, {1, 2, 3, 6}, false);
  check_shapes(rectangles(), kSetups, {1, 2, 3, 7}, false);
  check_shapes(arc_table(), kSetups, {1, 3, 8}, false);
  check_shapes(arc_table(), kSetups, {2}, true);
}
