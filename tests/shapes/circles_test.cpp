// Circles and ellipses: the outline's decision order (pen dot, supersampled ring, ring
// spans, polyline), filled shapes, point arrays and the ellipse ring spans.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/circle_spans.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "shapes/shape_canvas.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using shapetest::black_canvas;
using shapetest::channel;
using shapetest::lit;
using shapetest::PixelSet;
using shapetest::snapshot;

PixelSet row_pixels(const PixelSet& s, int32_t y) {
  PixelSet out;
  for (const auto& p : s) {
    if (p.second == y) out.insert(p);
  }
  return out;
}

// The pixels whose centres lie in the ellipse ring, by the rule written out directly.
PixelSet ellipse_ring(int32_t w, int32_t h, double cx, double cy, double rx, double ry, int32_t pw) {
  const double half = (pw - 1) / 2.0;
  const double ox = rx + half, oy = ry + half, ix = rx - half, iy = ry - half;
  PixelSet out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double u = 1 - dy * dy / (oy * oy);
      if (u < 0 || std::fabs(dx) > ox * std::sqrt(u)) continue;
      const double v = ix > 0 && iy > 0 ? 1 - dy * dy / (iy * iy) : 0;
      if (v > 0 && std::fabs(dx) <= ix * std::sqrt(v)) continue;
      out.insert({x, y});
    }
  }
  return out;
}

}  // namespace

using Circles = orvtest::RuntimeTest;

TEST_F(Circles, ThickRingWithoutAntialias) {
  ArrayDesc* a = black_canvas("T", 40, 40);
  cmd_draw_width("T", 3);
  cmd_draw_circle("T", 20, 20, 10);
  const PixelSet got = lit(a);
  int32_t top = 40, bottom = -1;
  for (const auto& p : got) {
    top = std::min(top, p.second);
    bottom = std::max(bottom, p.second);
  }
  EXPECT_EQ(top, 9);
  EXPECT_EQ(bottom, 30);
  EXPECT_EQ(row_pixels(got, 20), (PixelSet{{9, 20}, {10, 20}, {29, 20}, {30, 20}}));
}

TEST_F(Circles, RadiusZeroAndNegative) {
  ArrayDesc* a = black_canvas("T", 12, 12);
  cmd_draw_width("T", 3);
  cmd_draw_circle("T", 5, 6, 0);
  ArrayDesc* b = black_canvas("U", 12, 12);
  cmd_draw_width("U", 3);
  paint_stroke_pen_disc(b, 12, 12, 5, 6, 3, 5, 6);
  EXPECT_EQ(lit(a), lit(b));
  EXPECT_FALSE(lit(a).empty());
  // Antialiasing does not change the dot.
  ArrayDesc* c = black_canvas("V", 12, 12);
  cmd_draw_width("V", 3);
  cmd_draw_antialias("V", 1);
  cmd_draw_circle("V", 5, 6, 0);
  EXPECT_EQ(snapshot(c), snapshot(b));

  ArrayDesc* d = black_canvas("W", 12, 12);
  cmd_draw_circle_filled("W", 5, 6, 0);
  cmd_draw_circle("W", 5, 6, -1);
  cmd_draw_circle_filled("W", 5, 6, -1);
  cmd_draw_ellipse("W", 2, 2, 0, 5);
  cmd_draw_ellipse_filled("W", 2, 2, 5, 0);
  cmd_draw_ellipse_filled("W", 2, 2, 1, 1);
  EXPECT_TRUE(lit(d).empty());

  cmd_draw_circle_array("P", "T", 5, 6, 0);
  EXPECT_EQ(shapetest::contents("P"), (std::vector<double>{5, 6}));
  cmd_draw_circle_array("P", "T", 5, 6, -2);
  EXPECT_TRUE(shapetest::contents("P").empty());
  EXPECT_EQ(array_find("P")->used_count, 0);
  cmd_draw_ellipse_array("P", "T", 5, 6, 1, 1);
  EXPECT_EQ(shapetest::contents("P"), (std::vector<double>{5, 6}));
  cmd_draw_ellipse_array("P", "T", 5, 6, 0, 3);
  EXPECT_TRUE(shapetest::contents("P").empty());
}

TEST_F(Circles, PointArraysKeepTheClosingPair) {
  ArrayDesc* t = black_canvas("T", 40, 40);
  cmd_draw_scale("T", 2, 2);
  cmd_draw_circle_array("P", "T", 8, 9, 3);
  std::vector<double> v = shapetest::contents("P");
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ(v[0], v[v.size() - 2]);
  EXPECT_EQ(v[1], v[v.size() - 1]);
  // The top of the ring; mapping back undoes origin and translation, not the scale.
  EXPECT_EQ(v[0], 16);
  EXPECT_EQ(v[1], 12);
  std::vector<IntPoint> list(static_cast<size_t>(shape_circle_capacity(3)));
  const int32_t n = shape_circle_points(t, 8, 9, 3, list.data(), shape_circle_capacity(3));
  EXPECT_EQ(v.size(), 2 * static_cast<size_t>(n));
  cmd_draw_ellipse_array("P", "T", 1, 2, 9, 5);
  v = shapetest::contents("P");
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ(v[0], v[v.size() - 2]);
  EXPECT_EQ(v[1], v[v.size() - 1]);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[1], 4);
}

TEST_F(Circles, PenOneAndTransformsDrawTheClosedPolyline) {
  struct Case {
    bool antialias, scaled, dashed;
  } cases[] = {{false, false, false}, {false, false, true}, {true, true, false}, {false, true, true}};
  for (const Case& c : cases) {
    ArrayDesc* a = black_canvas("T", 48, 48);
    ArrayDesc* b = black_canvas("U", 48, 48);
    for (const char* n : {"T", "U"}) {
      if (c.antialias) cmd_draw_antialias(n, 1);
      if (c.scaled) cmd_draw_scale(n, 1.5, 1.25);
      if (c.dashed) {
        const double dash[2] = {3, 2};
        cmd_draw_dash(n, 2, dash);
      }
    }
    cmd_draw_circle("T", 15, 16, 9);
    draw_select_target("U");
    std::vector<IntPoint> list(static_cast<size_t>(shape_circle_capacity(9)));
    int32_t n = shape_circle_points(b, 15, 16, 9, list.data(), shape_circle_capacity(9));
    shape_stroke_closed(b, 48, 48, list.data(), n);
    EXPECT_EQ(snapshot(a), snapshot(b)) << c.antialias << c.scaled << c.dashed;
    EXPECT_FALSE(lit(a).empty());

    ArrayDesc* e = black_canvas("E", 48, 48);
    ArrayDesc* f = black_canvas("F", 48, 48);
    for (const char* name : {"E", "F"}) {
      if (c.antialias) cmd_draw_antialias(name, 1);
      if (c.scaled) cmd_draw_scale(name, 1.5, 1.25);
      if (c.dashed) {
        const double dash[2] = {3, 2};
        cmd_draw_dash(name, 2, dash);
      }
    }
    cmd_draw_ellipse("E", 3, 4, 21, 13);
    draw_select_target("F");
    std::vector<IntPoint> ring(static_cast<size_t>(shape_ellipse_capacity(21, 13)));
    shape_ellipse_points(f, 3, 4, 21, 13, ring.data(), &n);
    shape_stroke_closed(f, 48, 48, ring.data(), n);
    EXPECT_EQ(snapshot(e), snapshot(f));
  }
}

TEST_F(Circles, AntialiasedRingIsSolidAndCoversItsArea) {
  ArrayDesc* a = black_canvas("T", 40, 40);
  cmd_draw_antialias("T", 1);
  cmd_draw_circle("T", 20, 20, 10);
  ArrayDesc* b = black_canvas("U", 40, 40);
  cmd_draw_antialias("U", 1);
  const double dash[2] = {2, 2};
  cmd_draw_dash("U", 2, dash);
  cmd_draw_circle("U", 20, 20, 10);
  EXPECT_EQ(snapshot(a), snapshot(b));
  // The ring is 7.5 subpixels wide (the pen's 7 and a quarter on each edge): about
  // 2 pi r x 7.5 / 8 pixels of coverage.
  const double covered = shapetest::red_sum(a) / 255;
  EXPECT_NEAR(covered, 2 * M_PI * 10 * 7.5 / 8, 2 * M_PI * 10 * 0.02);
  // Partly covered pixels, and every value a multiple of 255 / 64.
  bool partial = false;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const double v = channel(a, x, y, 0) * 64 / 255;
      EXPECT_NEAR(v, std::round(v), 1e-9);
      partial = partial || (v > 0 && v < 64);
    }
  }
  EXPECT_TRUE(partial);
  EXPECT_EQ(channel(a, 0, 0, 0), 0);
  EXPECT_EQ(channel(a, 20, 20, 0), 0);
  // Pen 3: a ring 23.5 subpixels wide.
  ArrayDesc* c = black_canvas("V", 40, 40);
  cmd_draw_antialias("V", 1);
  cmd_draw_width("V", 3);
  cmd_draw_circle("V", 20, 20, 10);
  EXPECT_NEAR(shapetest::red_sum(c) / 255, 2 * M_PI * 10 * 23.5 / 8, 2 * M_PI * 10 * 23.5 / 8 * 0.02);
  // The ellipse ring, 7 subpixels wide (no margin): its perimeter (Ramanujan) x 7 / 8.
  ArrayDesc* e = black_canvas("E", 60, 40);
  cmd_draw_antialias("E", 1);
  cmd_draw_ellipse("E", 5, 5, 41, 21);
  const double ra = 20, rb = 10;
  const double perimeter = M_PI * (3 * (ra + rb) - std::sqrt((3 * ra + rb) * (ra + 3 * rb)));
  EXPECT_NEAR(shapetest::red_sum(e) / 255, perimeter * 7 / 8, perimeter * 0.03);
}

TEST_F(Circles, SupersampledPixelsOutsideTheShapeKeepTheirMean) {
  // A fractional value far from the ring becomes the mean of its 64 equal samples, as over
  // the whole canvas.
  ArrayDesc* a = black_canvas("T", 64, 64);
  const int64_t base = array_option_base();
  array_slot_set_number(a, base + 1, 0.1);
  cmd_draw_antialias("T", 1);
  cmd_draw_circle("T", 40, 40, 5);
  double sum = 0;
  for (int i = 0; i < 64; ++i) sum += 0.1;
  EXPECT_EQ(array_slot_number(a, base + 1), sum / 64);
  EXPECT_EQ(channel(a, 0, 0, 3), 255);
}

TEST_F(Circles, WideTargetsDrawThePolylineWhenAntialiased) {
  // 4097 x 8 = 32776 canvas columns: beyond the limit, so the polyline, which the renderer
  // then draws without antialiasing for the same reason.
  ArrayDesc* a = black_canvas("T", 4097, 24);
  cmd_draw_antialias("T", 1);
  cmd_draw_circle("T", 12, 12, 8);
  cmd_draw_ellipse("T", 40, 2, 30, 17);
  ArrayDesc* b = black_canvas("U", 4097, 24);
  cmd_draw_circle("U", 12, 12, 8);
  cmd_draw_ellipse("U", 40, 2, 30, 17);
  EXPECT_EQ(lit(a), lit(b));
  EXPECT_EQ(snapshot(a), snapshot(b));
  EXPECT_FALSE(lit(a).empty());
}

TEST_F(Circles, EllipseRingSpansFollowTheRule) {
  struct Case {
    double cx, cy, rx, ry;
    int32_t pw;
  } cases[] = {{15, 12, 9, 5, 3}, {14.5, 10.5, 4, 7, 4}, {10, 10, 1, 1, 5}, {15, 12, 12, 0, 3}};
  for (const Case& c : cases) {
    ArrayDesc* a = black_canvas("T", 30, 25);
    cmd_draw_width("T", c.pw);
    shape_thick_ellipse_spans(a, 30, 25, c.cx, c.cy, c.rx, c.ry, 0, 0);
    EXPECT_EQ(lit(a), ellipse_ring(30, 25, c.cx, c.cy, c.rx, c.ry, c.pw)) << c.rx << "," << c.ry;
  }
  ArrayDesc* a = black_canvas("T", 30, 25);
  shape_thick_ellipse_spans(a, 30, 25, 10.4, 7.6, 5, 3, 0, 0);  // pen 1: one dot
  EXPECT_EQ(lit(a), (PixelSet{{10, 8}}));
  shape_thick_ellipse_spans(a, 30, 25, 10, 7, -1, 3, 0, 0);
  shape_thick_ellipse_spans(nullptr, 30, 25, 10, 7, 1, 3, 0, 0);
  EXPECT_EQ(lit(a).size(), 1u);
  // Without antialias a thick ellipse outline is the ring of its pixel box.
  ArrayDesc* b = black_canvas("U", 30, 25);
  cmd_draw_width("U", 3);
  cmd_draw_ellipse("U", 2, 3, 21, 11);
  EXPECT_EQ(lit(b), ellipse_ring(30, 25, 12, 8, 10, 5, 3));
}

TEST_F(Circles, FlatEllipseAndFilledShapes) {
  ArrayDesc* a = black_canvas("T", 12, 8);
  cmd_draw_ellipse("T", 3, 4, 3, 1);
  EXPECT_EQ(lit(a), (PixelSet{{3, 4}, {4, 4}, {5, 4}}));
  ArrayDesc* b = black_canvas("U", 64, 64);
  cmd_draw_circle_filled("U", 32, 32, 20);
  EXPECT_NEAR(static_cast<double>(lit(b).size()), M_PI * 400, M_PI * 400 * 0.03);
  EXPECT_EQ(channel(b, 32, 32, 0), 255);
  EXPECT_EQ(channel(b, 32, 10, 0), 0);
  ArrayDesc* c = black_canvas("V", 64, 64);
  cmd_draw_antialias("V", 1);
  cmd_draw_width("V", 5);
  cmd_draw_ellipse_filled("V", 2, 2, 41, 21);
  EXPECT_NEAR(static_cast<double>(lit(c).size()), M_PI * 20 * 10, M_PI * 200 * 0.05);
  for (const auto& p : lit(c)) EXPECT_EQ(channel(c, p.first, p.second, 0), 255);  // never antialiased
}

TEST_F(Circles, MissingTargetsStop) {
  EXPECT_EXIT(cmd_draw_circle("nothing", 1, 1, 1), ::testing::ExitedWithCode(1), "");
  cmd_dim("plain", 5);
  EXPECT_EXIT(cmd_draw_ellipse_filled("plain", 1, 1, 3, 3), ::testing::ExitedWithCode(1), "DRAW");
}
