// Arcs and pies: the raster outline (supersampled ring and sweep, or the sampled polyline),
// the point array, directions in SCREEN and MATH mode, empty sweeps and bad words.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/shape_points.h"
#include "shapes/shape_canvas.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using shapetest::black_canvas;
using shapetest::channel;
using shapetest::lit;
using shapetest::PixelSet;

// Whether any pixel of the set lies in the quadrant (sx, sy: the signs of x - cx, y - cy on
// the screen), the axes left out.
bool in_quadrant(const PixelSet& s, int32_t cx, int32_t cy, int sx, int sy) {
  for (const auto& p : s) {
    const int32_t dx = p.first - cx, dy = p.second - cy;
    if (dx * sx > 1 && dy * sy > 1) return true;
  }
  return false;
}

}  // namespace

using Arcs = orvtest::RuntimeTest;

TEST_F(Arcs, DirectionsOnTheScreen) {
  struct Case {
    bool math, antialias;
    const char* dir;
    bool ur, lr, ll, ul;  // screen quadrants: upper right, lower right, lower left, upper left
  } cases[] = {
      {false, false, "CW", false, true, false, false}, {false, false, "CCW", true, false, true, true},
      {false, true, "CW", false, true, false, false},  {false, true, "ccw", true, false, true, true},
      {true, false, "CW", false, true, true, true},    {true, false, "CCW", true, false, false, false},
      {true, true, "CW", false, true, true, true},     {true, true, "反時計回り", true, false, false, false},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = black_canvas("T", 50, 50);
    if (c.math) {
      cmd_draw_mode("T", "MATH");
      cmd_draw_origin("T", 25, 25);
    }
    cmd_draw_antialias("T", c.antialias);
    cmd_draw_arc("T", 10, 10, 12, 0, 90, c.dir, 0);
    int32_t px = 0, py = 0;
    draw_user_to_pixel(&a->draw, 10, 10, &px, &py);
    const PixelSet s = lit(a);
    const std::string what = std::string(c.dir) + (c.math ? " MATH" : " SCREEN") + (c.antialias ? " aa" : "");
    EXPECT_EQ(in_quadrant(s, px, py, 1, -1), c.ur) << what;
    EXPECT_EQ(in_quadrant(s, px, py, 1, 1), c.lr) << what;
    EXPECT_EQ(in_quadrant(s, px, py, -1, 1), c.ll) << what;
    EXPECT_EQ(in_quadrant(s, px, py, -1, -1), c.ul) << what;
  }
}

TEST_F(Arcs, EmptySweepsDrawNothing) {
  struct Case {
    double start, end;
  } cases[] = {{0, 360}, {45, 45}, {-90, 270}, {NAN, 90}, {0, INFINITY}, {-INFINITY, 10}};
  for (const Case& c : cases) {
    for (int antialias = 0; antialias <= 1; ++antialias) {
      ArrayDesc* a = black_canvas("T", 40, 40);
      cmd_draw_antialias("T", antialias);
      cmd_draw_arc("T", 20, 20, 10, c.start, c.end, "CW", 0);
      cmd_draw_arc("T", 20, 20, 10, c.start, c.end, "CW", 1);
      EXPECT_TRUE(lit(a).empty()) << c.start << ".." << c.end;
      cmd_draw_arc_array("P", "T", 20, 20, 10, c.start, c.end, "CCW", 1);
      EXPECT_TRUE(shapetest::contents("P").empty());
      EXPECT_EQ(array_find("P")->used_count, 0);
    }
  }
  ArrayDesc* a = black_canvas("T", 40, 40);
  cmd_draw_arc("T", 20, 20, -1, 0, 90, "CW", 0);
  EXPECT_TRUE(lit(a).empty());
  cmd_draw_arc_array("P", "T", 20, 20, -1, 0, 90, "CW", 0);
  EXPECT_TRUE(shapetest::contents("P").empty());
}

TEST_F(Arcs, PiesAndPointArrays) {
  ArrayDesc* a = black_canvas("T", 40, 40);
  cmd_draw_arc("T", 20, 20, 10, 0, 90, "CW", 1);
  EXPECT_EQ(channel(a, 20, 20, 0), 255);
  EXPECT_EQ(channel(a, 25, 20, 0), 255);  // the radius to the start
  EXPECT_EQ(channel(a, 20, 25, 0), 255);  // and to the end
  // The antialiased route is not taken for a pie.
  ArrayDesc* b = black_canvas("U", 40, 40);
  cmd_draw_antialias("U", 1);
  cmd_draw_arc("U", 20, 20, 10, 0, 90, "CW", 1);
  EXPECT_EQ(lit(b), lit(a));

  cmd_draw_arc_array("P", "T", 20, 20, 10, 0, 90, "", 1);
  std::vector<double> v = shapetest::contents("P");
  ASSERT_GE(v.size(), 6u);
  EXPECT_EQ((std::vector<double>{v[0], v[1]}), (std::vector<double>{20, 20}));
  EXPECT_EQ((std::vector<double>{v[2], v[3]}), (std::vector<double>{30, 20}));
  EXPECT_EQ((std::vector<double>{v[v.size() - 2], v.back()}), (std::vector<double>{20, 20}));
  cmd_draw_arc_array("P", "T", 20, 20, 0, 10, 10, "CW", 1);
  EXPECT_EQ(shapetest::contents("P"), (std::vector<double>{20, 20}));
  // Radius 0 draws the centre dot.
  ArrayDesc* c = black_canvas("V", 40, 40);
  cmd_draw_arc("V", 7, 8, 0, 0, 0, "CW", 0);
  EXPECT_EQ(lit(c), (PixelSet{{7, 8}}));
}

TEST_F(Arcs, SupersampledRingAndSweep) {
  ArrayDesc* a = black_canvas("T", 60, 60);
  cmd_draw_antialias("T", 1);
  cmd_draw_arc("T", 30, 30, 20, 0, 90, "CW", 0);
  // A ring 8.5 subpixels wide over a quarter: about a quarter of 2 pi r in coverage.
  const double quarter = 2 * M_PI * 20 / 4 * (8.5 / 9);
  EXPECT_NEAR(shapetest::red_sum(a) / 255, quarter, quarter * 0.05);
  EXPECT_GT(channel(a, 44, 44, 0), 0);
  EXPECT_EQ(channel(a, 16, 44, 0), 0);
  EXPECT_EQ(channel(a, 30, 30, 0), 0);
  bool partial = false;
  for (const auto& p : lit(a)) partial = partial || channel(a, p.first, p.second, 0) < 255;
  EXPECT_TRUE(partial);
  // A dash or a transform hands the arc to the polyline renderer.
  ArrayDesc* b = black_canvas("U", 60, 60);
  cmd_draw_antialias("U", 1);
  cmd_draw_scale("U", 1.0001, 1);
  cmd_draw_arc("U", 30, 30, 20, 0, 90, "CW", 0);
  ArrayDesc* c = black_canvas("V", 60, 60);
  cmd_draw_antialias("V", 1);
  cmd_draw_scale("V", 1.0001, 1);
  draw_select_target("V");
  std::vector<IntPoint> list(static_cast<size_t>(shape_arc_capacity(20)));
  const int32_t n = shape_arc_points(c, 30, 30, 20, 0, 90, "CW", 0, list.data(), shape_arc_capacity(20));
  draw_polyline_raster(c, 60, 60, list.data(), n, 0);
  EXPECT_EQ(shapetest::snapshot(b), shapetest::snapshot(c));
  // Radius 0 antialiased: the part of a small disc within the sweep.
  ArrayDesc* d = black_canvas("W", 10, 10);
  cmd_draw_antialias("W", 1);
  cmd_draw_arc("W", 5, 5, 0, 0, 90, "CW", 0);
  EXPECT_GT(channel(d, 5, 5, 0), 0);
  EXPECT_LT(channel(d, 5, 5, 0), 255);
}

TEST_F(Arcs, OtherDirectionWordsStop) {
  black_canvas("T", 20, 20);
  const char* message =
      "DRAW ARC failed: dir must be CW or CCW / 【DRAW】ARC の方向には CW / CCW / 時計回り / "
      "反時計回り を指定してください。";
  EXPECT_EXIT(cmd_draw_arc("T", 5, 5, 3, 0, 90, "LEFT", 0), ::testing::ExitedWithCode(1), message);
  EXPECT_EXIT(cmd_draw_arc_array("P", "T", 5, 5, 0, 0, 0, "時計", 0), ::testing::ExitedWithCode(1),
              message);
}

// The sweep's side test answers as the angle test of the plain procedure, atan2 and
// shape_angle_in_sweep, for subpixel offsets anywhere and on, beside and across the boundary
// rays and their opposite rays: sweeps from and to every quadrant both ways round, on the
// axes, tiny, of half a turn and nearly a whole one, from angles far beyond one turn.
TEST_F(Arcs, SweepSidesAgreeWithTheAngleTest) {
  struct Sweep {
    double start, end;
  } sweeps[] = {{0, 270},     {0, 90},       {10, 80},     {100, 350},  {200, 10},
                {290, 170},   {45, 225},     {90, 270},    {0, 180},    {180, 0},
                {359.999, 0.001}, {45, 45.000001}, {0, 359.9}, {0.1, 0},  {-1e-7, 1e-7},
                {179.99999, 180.00001}, {1e6 + 0.5, 17.25}, {-400, 33}, {725, -725},
                {91, 89},     {-45, 45},     {270, 180},   {33.3, 213.3}, {1e-9, 180}};
  constexpr double kPi = 3.141592653589793;
  std::mt19937_64 rng(1216);
  std::uniform_real_distribution<double> unit(0, 1);
  auto angle_test = [](double start, double span, double dx, double v) {
    return shape_angle_in_sweep(nullptr, start, span, std::atan2(v, dx) * (180.0 / kPi));
  };
  for (const Sweep& w : sweeps) {
    for (const char* dir : {"CW", "CCW"}) {
      const double span = shape_arc_span(nullptr, w.start, w.end, dir);
      if (std::fabs(span) < 1e-12) continue;
      const ShapeArcSweep sw = shape_arc_sweep(w.start, span);
      const std::string what = std::to_string(w.start) + " span " + std::to_string(span);
      auto check = [&](double dx, double v) {
        ASSERT_EQ(shape_arc_sweep_holds(&sw, dx, v), angle_test(w.start, span, dx, v))
            << what << " at " << dx << "," << v;
      };
      // Every offset near the centre, whole and half subpixels.
      for (double v = -30; v <= 30; v += 0.5) {
        for (double dx = -30; dx <= 30; dx += 0.5) check(dx, v);
      }
      // Along both rays and their opposites, out to radii of millions of subpixels: the
      // nearest whole offsets on either side of the line.
      for (const double ray : {w.start, w.start + span}) {
        for (const double turn : {0.0, 180.0}) {
          const double a = (ray + turn) * kPi / 180;
          for (int i = 0; i < 400; ++i) {
            const double r = std::pow(10.0, 7 * unit(rng));
            const double x = r * std::cos(a), y = r * std::sin(a);
            for (const double ox : {-1.0, 0.0, 1.0}) {
              for (const double oy : {-1.0, 0.0, 1.0}) check(std::floor(x) + ox, std::floor(y) + oy);
            }
          }
        }
      }
      // Anywhere.
      for (int i = 0; i < 2000; ++i) {
        const double r = std::pow(10.0, 7 * unit(rng));
        const double a = 2 * kPi * unit(rng);
        check(std::round(r * std::cos(a)), std::round(r * std::sin(a)));
      }
    }
  }
}

// The covered subpixels a pixel row at a time against the plain test of every subpixel (in
// the ring by its squared distance, in the sweep by atan2 and shape_angle_in_sweep), over
// random arcs: factors 1 to 16, pens 1 to 20, radii from 0 to 4e14 pixels, centres on
// and far off the columns, starts anywhere (on the axes, of many turns, negative, through a
// subpixel's centre), tiny, half and nearly whole sweeps both ways round, both coordinate
// modes, and sub-rows cut off above and below.
TEST_F(Arcs, PixelRowsCoverWhatEachSubpixelsTestCovers) {
  constexpr double kPi = 3.141592653589793;
  constexpr int32_t kW = 13, kH = 9;  // the target's pixels
  std::mt19937_64 rng(20261216);
  std::uniform_real_distribution<double> unit(0, 1);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
  // The last ones beyond any int32 radius: columns too far out to count one by one in a
  // double.
  const double radii[] = {0, 1, 2, 3, 5, 8, 13, 40, 1000, 123457, 1e9, 2.5e14, 4e14};
  const double starts[] = {0, 90, 180, 270, 360, -90, 45, 135, -3600, 725, 1e6 + 0.5, -1e-7};
  const double spans[] = {1e-7, 0.001, 1, 30, 90, 179.999, 180, 180.001, 270, 359.9, 359.999999};
  for (int trial = 0; trial < 1500; ++trial) {
    const int32_t f = 1 + trial % 16;
    const int32_t pen = 1 + pick(20);
    const double r = radii[pick(std::size(radii))] + (trial % 3 == 0 ? pick(5) : 0);
    const double towards = 2 * kPi * unit(rng);
    // A centre putting the ring across the columns (mostly), around them or far off them.
    const int where = pick(5);
    const double reach = where == 0   ? unit(rng) * r
                         : where == 1 && r < 1e10 ? (2 + 3 * unit(rng)) * r
                                                  : r + (2 * unit(rng) - 1) * (pen + kW);
    const double cxp = std::floor(kW * unit(rng) + reach * std::cos(towards));
    const double cyp = std::floor(kH * unit(rng) + reach * std::sin(towards));
    const double ccx = f * cxp + f / 2, ccy = f * cyp + f / 2;
    const double u = (f * static_cast<double>(pen) - 1) / 2;
    const double ri = f * r - u - 0.25, ro = f * r + u + 0.25;
    const bool math = pick(2) == 1;
    const int64_t last_column = int64_t{kW} * f - 1;
    // The start: from the table, anywhere, or through a subpixel of the target.
    double start = starts[pick(std::size(starts))];
    if (trial % 4 == 1) start = 2000 * unit(rng) - 1000;
    if (trial % 4 == 2) {
      const double sx = static_cast<double>(pick(kW * f)), sy = static_cast<double>(pick(kH * f));
      const double v = math ? ccy - sy : sy - ccy;
      start = std::atan2(v, sx - ccx) * (180 / kPi) + 360 * (pick(3) - 1);
    }
    const double turn = spans[pick(std::size(spans))] * (trial % 7 == 0 ? unit(rng) : 1);
    const char* dir = pick(2) ? "CW" : "CCW";
    const double end = start + (pick(2) ? turn : -turn);
    const double span = shape_arc_span(nullptr, start, end, dir);
    if (std::fabs(span) < 1e-12) continue;
    const ShapeArcRing ring = shape_arc_ring(f, ccx, ccy, ri, ro, math, last_column, start, span);
    char what[200];
    std::snprintf(what, sizeof what,
                  "f %d pen %d r %.17g centre %.17g,%.17g start %.17g span %.17g%s", f, pen, r,
                  ccx, ccy, start, span, math ? " MATH" : "");
    const auto columns = static_cast<size_t>(last_column + 1);
    for (int32_t y = -1; y <= kH; ++y) {
      const int32_t j0 = trial % 6 == 0 ? pick(f) : 0;
      const int32_t j1 = trial % 6 == 0 ? j0 + pick(f - j0) : f - 1;
      // The row route's runs, each sub-row's columns counted.
      std::vector<int> got(static_cast<size_t>(f) * columns, 0);
      auto cell = [&](int32_t j, int64_t x) -> int& {
        return got[static_cast<size_t>(j) * columns + static_cast<size_t>(x)];
      };
      bool bad_run = false;
      auto mark = [&](int32_t j, int64_t a, int64_t b) {
        if (j < j0 || j > j1 || a > b || a < 0 || b > last_column) {
          bad_run = true;
          return;
        }
        for (int64_t x = a; x <= b; ++x) ++cell(j, x);
        // No two runs of a sub-row overlap or touch.
        if ((a > 0 && cell(j, a - 1)) || (b < last_column && cell(j, b + 1))) bad_run = true;
      };
      using Mark = decltype(mark);
      ShapeArcRowRuns runs;
      const unsigned used = shape_arc_pixel_row(
          &ring, y, j0, j1, &runs,
          [](void* m, int32_t j, int64_t a, int64_t b) { (*static_cast<Mark*>(m))(j, a, b); },
          &mark);
      for (int k = 0; k < 4; ++k) {
        for (int32_t j = 0; j < f && (used & (1u << k)); ++j) {
          if (runs.a[k][j] <= runs.b[k][j]) mark(j, runs.a[k][j], runs.b[k][j]);
        }
      }
      ASSERT_FALSE(bad_run) << what << " row " << y;
      for (int32_t j = j0; j <= j1; ++j) {
        const double dy = static_cast<double>(int64_t{y} * f + j) - ccy;
        const double v = math ? -dy : dy;
        for (int64_t sx = 0; sx <= last_column; ++sx) {
          const double dx = static_cast<double>(sx) - ccx;
          const double d = dx * dx + dy * dy;
          const double angle = std::atan2(v, dx) * (180 / kPi);
          const bool in = !(d > ro * ro) && !(ri > 0 && d < ri * ri) &&
                          shape_angle_in_sweep(nullptr, start, span, angle);
          ASSERT_EQ(cell(j, sx) != 0, in)
              << what << " subpixel " << sx << "," << int64_t{y} * f + j;
        }
      }
    }
  }
}
