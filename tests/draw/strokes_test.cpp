// Strokes: golden pictures of one-pixel and wide lines, pen dots, caps, joins, dashes and
// path strokes (each pixel showing how many times it was painted), antialiasing and its
// fallbacks, the point-array line and the point-list services.
#include "runtime/draw/strokes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_script.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::expect_golden;
using drawtest::pixel;
using drawtest::screen;
using drawtest::screen_filled;
using StrokeTest = orvtest::RuntimeTest;

// A black picture whose pen adds 1 to red wherever it paints, so a pixel shows how many
// times it was painted.
ArrayDesc* counting(const char* name, int w, int h, int pen_width = 1) {
  ArrayDesc* a = screen_filled(name, w, h, 0, 0, 0, 255);
  cmd_draw_penset(name, 1, 0, 0, 255);
  cmd_draw_drawmode(name, kBlendAdd);
  cmd_draw_width(name, pen_width);
  return a;
}

std::vector<std::pair<int, int>> painted(const ArrayDesc* a) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      if (pixel(a, x, y).r != 0) out.emplace_back(x, y);
    }
  }
  return out;
}

// Rows that hold a painted pixel.
std::vector<int> rows(const ArrayDesc* a) {
  std::vector<int> out;
  for (auto [x, y] : painted(a)) {
    if (out.empty() || out.back() != y) out.push_back(y);
  }
  return out;
}

TEST_F(StrokeTest, BresenhamLine) {
  ArrayDesc* a = counting("a", 8, 4);
  cmd_draw_line("a", 0, 0, 5, 2);
  const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
  EXPECT_EQ(painted(a), want);
  EXPECT_EQ(draw_line_point_count(0, 0, 5, 2), 6);
  expect_golden(a, "line_bresenham");
}

TEST_F(StrokeTest, WideLinesCoverTheirRows) {
  struct Case {
    int width;
    std::vector<int> rows;
  } cases[] = {{2, {9, 10}}, {3, {9, 10}}, {4, {8, 9, 10, 11}}};
  for (const Case& c : cases) {
    ArrayDesc* a = counting("a", 24, 14, c.width);
    cmd_draw_line("a", 0, 10, 20, 10);
    EXPECT_EQ(rows(a), c.rows) << c.width;
    EXPECT_EQ(pixel(a, 19, 10).r, 1) << c.width;
    EXPECT_EQ(pixel(a, 20, 10).r, 0) << c.width;  // butt caps end at the end point's edge
    expect_golden(a, "line_width_" + std::to_string(c.width));
  }
}

TEST_F(StrokeTest, PenDots) {
  struct Case {
    int width;
    size_t pixels;
  } cases[] = {{1, 1}, {2, 1}, {3, 5}, {4, 9}};
  for (const Case& c : cases) {
    ArrayDesc* a = counting("a", 7, 7, c.width);
    cmd_draw_moveto("a", 3, 3);
    cmd_draw_stroke("a");
    EXPECT_EQ(painted(a).size(), c.pixels) << c.width;
    if (c.width > 1) expect_golden(a, "dot_width_" + std::to_string(c.width));
  }
  // A one-point polyline draws nothing when dashed.
  ArrayDesc* a = counting("a", 7, 7, 3);
  const double dash[2] = {2, 1};
  cmd_draw_dash("a", 2, dash);
  cmd_draw_moveto("a", 3, 3);
  cmd_draw_stroke("a");
  EXPECT_TRUE(painted(a).empty());
}

TEST_F(StrokeTest, Caps) {
  for (const char* cap : {"BUTT", "ROUND", "SQUARE"}) {
    ArrayDesc* a = counting("a", 24, 16, 5);
    cmd_draw_cap("a", cap);
    cmd_draw_line("a", 5, 8, 18, 8);
    EXPECT_EQ(a->draw.penCap, std::string(cap) == "BUTT" ? 0 : std::string(cap) == "ROUND" ? 1 : 2);
    expect_golden(a, std::string("cap_") + cap);
  }
}

TEST_F(StrokeTest, Joins) {
  struct Case {
    const char* name;
    const char* join;
    double limit;
  } cases[] = {{"join_miter", "MITER", 10}, {"join_bevel_past_limit", "MITER", 1},
               {"join_bevel", "BEVEL", 10}, {"join_round", "ROUND", 10}};
  for (const Case& c : cases) {
    ArrayDesc* a = counting("a", 24, 24, 5);
    cmd_draw_join("a", c.join);
    cmd_draw_miterlimit("a", c.limit);
    cmd_draw_moveto("a", 4, 4);
    cmd_draw_lineto("a", 16, 4);
    cmd_draw_lineto("a", 16, 18);
    cmd_draw_stroke("a");
    expect_golden(a, c.name);
  }
  // The miter corner reaches the outer corner pixel (17, 2); the bevel leaves it.
  ArrayDesc* a = counting("a", 24, 24, 5);
  IntPoint corner[3] = {{4, 4}, {16, 4}, {16, 18}};
  draw_polyline_raster(a, 24, 24, corner, 3, 0);
  EXPECT_NE(pixel(a, 17, 2).r, 0);
  ArrayDesc* b = counting("b", 24, 24, 5);
  cmd_draw_miterlimit("b", 1);
  draw_polyline_raster(b, 24, 24, corner, 3, 0);
  EXPECT_EQ(pixel(b, 17, 2).r, 0);
}

TEST_F(StrokeTest, Dashes) {
  ArrayDesc* a = counting("a", 22, 2);
  const double dash[2] = {4, 2};
  cmd_draw_dash("a", 2, dash);
  cmd_draw_line("a", 0, 0, 20, 0);
  std::string row;
  for (int x = 0; x < 22; ++x) row += pixel(a, x, 0).r ? '#' : '.';
  EXPECT_EQ(row, "#####.#####.#####.###.");
  expect_golden(a, "dash_line");

  ArrayDesc* b = counting("b", 6, 12);
  cmd_draw_dash("b", 2, dash);
  cmd_draw_moveto("b", 0, 0);
  cmd_draw_lineto("b", 3, 0);
  cmd_draw_lineto("b", 3, 10);
  cmd_draw_stroke("b");
  EXPECT_EQ(pixel(b, 3, 0).r, 2);
  EXPECT_EQ(pixel(b, 3, 1).r, 1);
  EXPECT_EQ(pixel(b, 3, 2).r, 0);
  expect_golden(b, "dash_corner");

  // Wide dashes with round dash caps.
  ArrayDesc* c = counting("c", 30, 10, 4);
  const double wide[2] = {6, 5};
  cmd_draw_dash("c", 2, wide);
  cmd_draw_dashcap("c", "ROUND");
  cmd_draw_line("c", 2, 5, 27, 5);
  expect_golden(c, "dash_wide_round");
}

TEST_F(StrokeTest, PathStrokes) {
  // Closed triangle, then an open line from the subpath start.
  ArrayDesc* a = counting("a", 16, 16);
  cmd_draw_moveto("a", 2, 2);
  cmd_draw_lineto("a", 12, 2);
  cmd_draw_lineto("a", 12, 10);
  cmd_draw_closepath("a");
  cmd_draw_lineto("a", 2, 14);
  cmd_draw_stroke("a");
  EXPECT_EQ(a->draw.pathCount, 0);
  EXPECT_NE(pixel(a, 7, 6).r, 0);  // the closing edge (12, 10) -> (2, 2)
  EXPECT_NE(pixel(a, 2, 14).r, 0);
  expect_golden(a, "path_closed_then_open");

  // Open without CLOSEPATH: no segment back, although FILL closes it.
  ArrayDesc* b = counting("b", 16, 16);
  cmd_draw_moveto("b", 2, 2);
  cmd_draw_lineto("b", 12, 2);
  cmd_draw_lineto("b", 12, 10);
  cmd_draw_strokepreserve("b");
  EXPECT_EQ(b->draw.pathCount, 3);
  EXPECT_EQ(pixel(b, 7, 6).r, 0);
  cmd_draw_newpath("b");

  // A curve, kept by STROKEPRESERVE, then filled by STROKEFILL.
  ArrayDesc* c = counting("c", 24, 24, 3);
  cmd_draw_moveto("c", 2, 20);
  cmd_draw_curveto("c", 2, 2, 20, 2, 20, 20);
  cmd_draw_strokefill("c");
  EXPECT_EQ(c->draw.pathCount, 0);
  expect_golden(c, "path_curve_strokefill");

  ArrayDesc* d = counting("d", 12, 12, 3);
  cmd_draw_moveto("d", 2, 2);
  cmd_draw_lineto("d", 9, 2);
  cmd_draw_lineto("d", 9, 9);
  cmd_draw_fillstroke("d");
  EXPECT_EQ(d->draw.pathCount, 0);
  expect_golden(d, "path_fillstroke");
}

TEST_F(StrokeTest, ClosedWidePolylineJoinsEveryVertex) {
  ArrayDesc* a = counting("a", 20, 20, 4);
  cmd_draw_cap("a", "SQUARE");
  IntPoint square[4] = {{4, 4}, {15, 4}, {15, 15}, {4, 15}};
  draw_polyline_raster(a, 20, 20, square, 4, 1);
  expect_golden(a, "closed_square_width_4");
  EXPECT_EQ(a->draw.penCap, kCapSquare);  // restored after drawing
}

TEST_F(StrokeTest, PrimitiveEdges) {
  ArrayDesc* a = counting("a", 20, 20);
  draw_select_target("a");
  paint_stroke_disc(a, 20, 20, 10, 10, 1, 0, 0);
  const std::vector<std::pair<int, int>> want = {{9, 9}, {10, 9}, {9, 10}, {10, 10}};
  EXPECT_EQ(painted(a), want);
  paint_stroke_disc(a, 20, 20, 10, 10, -1, 0, 0);
  const double two[4] = {0, 0, 5, 5};
  paint_stroke_polygon(a, 20, 20, two, 2, 0, 0);
  EXPECT_EQ(painted(a), want);
  double x = 0, y = 0;
  EXPECT_FALSE(drawpath_line_intersection(0, 0, 1, 0, 0, 1, 2, 0, &x, &y));
  EXPECT_TRUE(drawpath_line_intersection(0, 0, 1, 0, 3, 5, 0, 1, &x, &y));
  EXPECT_DOUBLE_EQ(x, 3);
  EXPECT_DOUBLE_EQ(y, 0);
  // Far-away coordinates paint nothing and end.
  paint_stroke_pen_disc(a, 20, 20, INT32_MAX, INT32_MIN, 9, 0, 0);
  paint_stroke_disc(a, 20, 20, 1e300, -1e300, 3, 0, 0);
  EXPECT_EQ(painted(a), want);
}

// A polygon's rows are worked out four at a time where every one of them crosses at most
// two edges, and one by one otherwise. Both routes must paint the same pixels the same
// number of times: named polygons (vertices on row centres, horizontal edges, a star whose
// rows cross four edges, slivers, more points than fit the stack, coordinates far beyond
// the picture and beyond 2^51, a NaN) and random ones with whole, half and any
// coordinates, on pictures from one pixel wide.
TEST_F(StrokeTest, PolygonRowsFourAtATimeAgreeWithRowByRow) {
  using Points = std::vector<double>;
  std::vector<std::pair<std::string, Points>> polygons = {
      {"diamond on row centres", {5.5, 0.5, 10.5, 5.5, 5.5, 10.5, 0.5, 5.5}},
      {"flat top and bottom", {1, 2, 12, 2, 9, 9, 3, 9}},
      {"star", {6, 0, 8, 12, 0, 4, 12, 4, 4, 12}},
      {"sliver", {0.2, 0.1, 13.9, 11.7, 14.0, 11.9}},
      {"far", {-1e7, -3, 1e7, 4.25, 3, 1e7}},
      {"beyond 2^51", {-3e15, 1.5, 3e15, 2.5, 3e15, 9.5, -3e15, 8.5}},
      {"nan", {1, 1, std::nan(""), 5, 9, 9, 2, 8}},
  };
  Points many;
  for (int i = 0; i < 40; ++i) {
    const double angle = i * 0.157;
    many.push_back(7 + (i % 2 ? 6.5 : 3) * std::cos(angle));
    many.push_back(6 + (i % 2 ? 5.5 : 2.5) * std::sin(angle));
  }
  polygons.emplace_back("many points", many);
  std::mt19937 rng(20261219);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto coordinate = [&](int side) {
    switch (pick(0, 5)) {
      case 0: return static_cast<double>(pick(-3, side + 3));
      case 1: return pick(-3, side + 3) + 0.5;
      case 2: return pick(-1, 1) * 1e9 + pick(0, side);
      default: return std::uniform_real_distribution<double>(-4, side + 4)(rng);
    }
  };
  for (int c = 0; c < 300; ++c) {
    Points xy;
    const int n = pick(3, c % 10 == 0 ? 24 : 6);
    const int side = pick(1, 30);
    for (int i = 0; i < n; ++i) {
      xy.push_back(coordinate(side));
      xy.push_back(coordinate(side));
    }
    polygons.emplace_back("random " + std::to_string(c), xy);
  }
  int index = 0;
  for (const auto& [what, xy] : polygons) {
    for (const int w : {1, 5, 17, 33}) {
      const int h = 14;
      const std::string want_name = "W" + std::to_string(index), got_name = "G" + std::to_string(index);
      ++index;
      ArrayDesc* want = counting(want_name.c_str(), w, h);
      ArrayDesc* got = counting(got_name.c_str(), w, h);
      const auto n = static_cast<int32_t>(xy.size() / 2);
      draw_select_target(want_name.c_str());
      paint_stroke_polygon_by_row(want, w, h, xy.data(), n, 0, 0);
      draw_select_target(got_name.c_str());
      paint_stroke_polygon(got, w, h, xy.data(), n, 0, 0);
      drawtest::expect_same_cells(array_find(got_name.c_str()), array_find(want_name.c_str()), w,
                                  int64_t{w} * h * 4, what + ", width " + std::to_string(w));
    }
  }
}

TEST_F(StrokeTest, PointLists) {
  IntPointList l{};
  pointlist_start(&l, 1, 2);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.capacity, 16);
  for (int i = 0; i < 8; ++i) pointlist_append(&l, i, i);
  EXPECT_EQ(pointlist_size(&l), 9);
  EXPECT_EQ(l.capacity, 32);
  int32_t mx = 0, my = 0;
  pointlist_min_corner(l.points, pointlist_size(&l), &mx, &my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  pointlist_start(&l, 0, 0);
  PathSegment flat{kPathCurveTo, 0, 0, 1, 0, 1, 0};
  pointlist_append_bezier(&l, 0, 0, &flat);  // eight steps over one pixel: repeats dropped
  EXPECT_EQ(pointlist_size(&l), 2);
  EXPECT_EQ(l.points[1].x, 1);
  pointlist_free(&l);
  EXPECT_EQ(l.points, nullptr);
  pointlist_min_corner(nullptr, 0, &mx, &my);
  EXPECT_EQ(mx, 0);
}

TEST_F(StrokeTest, LinePointsAndPixelToUser) {
  ArrayDesc* a = screen("a", 10, 10);
  cmd_draw_line_points("pts", "a", 0, 0, 5, 2);
  ArrayDesc* p = array_find("pts");
  EXPECT_EQ(p->used_count, 12);
  const double want[12] = {0, 0, 1, 0, 2, 1, 3, 1, 4, 2, 5, 2};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(array_slot_number(p, i), want[i]) << i;
  EXPECT_TRUE(painted(a).empty());

  cmd_draw_mode("a", "MATH");
  cmd_draw_origin("a", 5, 5);
  cmd_draw_translate("a", 1, 2);
  int32_t x = 0, y = 0;
  draw_pixel_to_user(a, 6, 3, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  draw_pixel_to_user(nullptr, 6, 3, &x, &y);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 3);
  cmd_draw_line_points("pts", "a", -1, 0, 1, 0);
  EXPECT_EQ(p->used_count, 6);
  EXPECT_EQ(array_slot_number(p, 0), -1);
  EXPECT_EQ(array_slot_number(p, 5), 0);
}

TEST_F(StrokeTest, AntialiasKeepsUntouchedPixelsAndFractionsTheEdge) {
  ArrayDesc* a = screen_filled("a", 12, 12, 10, 20, 30, 255);
  cmd_draw_penset("a", 200, 0, 0, 255);
  cmd_draw_width("a", 2);
  cmd_draw_antialias("a", 1);
  cmd_draw_line("a", 2, 2, 9, 7);
  drawtest::Rgba far = pixel(a, 11, 0);
  EXPECT_EQ(far.r, 10);
  EXPECT_EQ(far.g, 20);
  EXPECT_EQ(far.b, 30);
  EXPECT_EQ(far.a, 255);
  bool fractional = false;
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      double r = pixel(a, x, y).r;
      fractional = fractional || (r != 10 && r != 200);
    }
  }
  EXPECT_TRUE(fractional);
  EXPECT_EQ(a->draw.aaPass, 0);
  EXPECT_EQ(paint_registers()->stroke.r, 200);  // the registers are the target's again
}

TEST_F(StrokeTest, ClippedAntialiasStrokeStaysInsideTheMask) {
  ArrayDesc* a = screen_filled("a", 16, 16, 0, 0, 0, 255);
  cmd_draw_penset("a", 255, 255, 255, 255);
  cmd_draw_moveto("a", 4, 4);
  cmd_draw_lineto("a", 12, 4);
  cmd_draw_lineto("a", 12, 12);
  cmd_draw_lineto("a", 4, 12);
  cmd_draw_clip("a");
  cmd_draw_width("a", 3);
  cmd_draw_antialias("a", 1);
  const double dash[2] = {5, 2};
  cmd_draw_dash("a", 2, dash);
  cmd_draw_line("a", 0, 8, 15, 8);
  int inside = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      drawtest::Rgba c = pixel(a, x, y);
      if (x >= 4 && x < 12 && y >= 4 && y < 12) {
        inside += c.r != 0;
      } else {
        EXPECT_EQ(c.r, 0) << x << "," << y;
        EXPECT_EQ(c.a, 255) << x << "," << y;
      }
    }
  }
  EXPECT_GT(inside, 0);
}

// The dash pattern walked piece by piece along the polyline, every piece drawn on its own:
// what the renderer must give for any pattern whose period a pixel can resolve.
void reference_dashed(ArrayDesc* t, const std::vector<IntPoint>& p, bool closed) {
  const double* dash = t->draw.dashPattern;
  const int32_t count = t->draw.dashCount;
  double d = dash[0];
  int32_t k = 0;
  const size_t n = p.size();
  for (size_t i = 0; i < (closed ? n : n - 1); ++i) {
    const IntPoint a = p[i], b = p[(i + 1) % n];
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len = std::hypot(dx, dy);
    if (len <= 1e-9) continue;
    for (double s = 0; s < len - 1e-9;) {
      const double m = std::min(d, len - s);
      if (k % 2 == 0 && m > 1e-9) {
        const double f0 = s / len, f1 = (s + m) / len;
        stroke_dash_piece(t, t->width, t->height, a.x + dx * f0, a.y + dy * f0, a.x + dx * f1,
                          a.y + dy * f1, 0, 0);
      }
      s += m;
      d -= m;
      if (d <= 1e-9) {
        k = (k + 1) % count;
        d = dash[k];
      }
    }
  }
}

std::vector<double> cells(const ArrayDesc* a) {
  std::vector<double> out(static_cast<size_t>(a->width) * a->height * 4);
  array_read_numbers(a, array_option_base(), static_cast<int64_t>(out.size()), out.data());
  return out;
}

// Patterns a pixel resolves give exactly the pieces of the plain walk, each painted once,
// however short some of their lengths are.
TEST_F(StrokeTest, ResolvedDashPatternsDrawEveryPiece) {
  const std::vector<std::vector<double>> patterns = {
      {4, 2}, {0.5, 0.25}, {1e-12, 0.7, 3, 1.5}, {0.0156, 0.0001}, {2e-9, 3},
      {3, 1e-12, 1e-13, 2}, {1e300, 1}, {0.3, 1e-12}};
  const std::vector<std::vector<IntPoint>> lines = {
      {{1, 1}, {38, 17}}, {{3, 2}, {30, 2}, {30, 20}, {5, 9}}, {{20, 1}, {2, 19}, {37, 19}}};
  for (size_t pi = 0; pi < patterns.size(); ++pi) {
    for (size_t li = 0; li < lines.size(); ++li) {
      for (int width : {1, 4}) {
        const bool closed = li == 1;
        ArrayDesc* got = counting("got", 40, 22, width);
        ArrayDesc* want = counting("want", 40, 22, width);
        for (const char* n : {"got", "want"}) {
          cmd_draw_dash(n, static_cast<int32_t>(patterns[pi].size()), patterns[pi].data());
          cmd_draw_dashcap(n, width > 1 ? "ROUND" : "BUTT");
        }
        draw_select_target("want");
        reference_dashed(want, lines[li], closed);
        draw_select_target("got");
        draw_polyline_raster(got, 40, 22, lines[li].data(), static_cast<int32_t>(lines[li].size()),
                             closed);
        EXPECT_TRUE(cells(got) == cells(want)) << "pattern " << pi << " line " << li << " width " << width;
      }
    }
  }
}

// Patterns far finer than a pixel end promptly (walked piece by piece they took practically
// forever, or never ended): without a dash longer than 1e-9 nothing is drawn, otherwise each
// segment is one piece, as solid as the line it dashes.
TEST_F(StrokeTest, FineDashPatternsDrawLikeTheSolidLine) {
  struct Case {
    const char* what;
    std::vector<double> pattern;
    std::vector<IntPoint> points;
    int width;
    bool antialias;
    bool draws;
  } cases[] = {
      {"all at 1e-9", {1e-9, 1e-9}, {{0, 3}, {399, 5}}, 1, false, false},
      {"all far below 1e-9", {1e-12, 1e-13}, {{0, 0}, {399, 7}, {10, 7}}, 3, false, false},
      {"dashes just above 1e-9", {3e-9, 1e-9}, {{0, 3}, {399, 5}, {200, 0}}, 1, false, true},
      {"a millionth", {1e-6, 1e-6}, {{2, 0}, {2, 7}, {399, 1}, {0, 6}}, 1, false, true},
      {"thin dashes, wide gaps", {1e-7, 0.01}, {{5, 1}, {390, 6}}, 1, false, true},
      {"wide round", {1e-5, 3e-5}, {{4, 4}, {396, 4}}, 5, false, true},
      {"antialiased", {5e-4, 5e-4}, {{1, 2}, {398, 2}}, 1, true, true},
      {"antialiased wide", {2e-4, 1e-4}, {{3, 1}, {3, 6}}, 3, true, true},
  };
  for (const Case& c : cases) {
    ArrayDesc* dashed = counting("dashed", 400, 8, c.width);
    ArrayDesc* plain = counting("plain", 400, 8, c.width);
    cmd_draw_dash("dashed", static_cast<int32_t>(c.pattern.size()), c.pattern.data());
    cmd_draw_dashcap("dashed", "ROUND");
    cmd_draw_cap("plain", "ROUND");
    cmd_draw_antialias("dashed", c.antialias);
    cmd_draw_antialias("plain", c.antialias);
    const int32_t n = static_cast<int32_t>(c.points.size());
    draw_select_target("dashed");
    draw_polyline_raster(dashed, 400, 8, c.points.data(), n, 0);
    if (!c.draws) {
      EXPECT_TRUE(painted(dashed).empty()) << c.what;
      continue;
    }
    // Segment by segment: a dashed line has no joins.
    draw_select_target("plain");
    for (int32_t i = 0; i + 1 < n; ++i) draw_polyline_raster(plain, 400, 8, &c.points[i], 2, 0);
    EXPECT_TRUE(cells(dashed) == cells(plain)) << c.what;
    EXPECT_FALSE(painted(dashed).empty()) << c.what;
  }
}

// The fine walk leaves the pattern where the piece-by-piece walk leaves it, segment after
// segment, and covers from its first drawn piece to its last.
TEST_F(StrokeTest, FineDashWalkKeepsThePhase) {
  const std::vector<std::vector<double>> patterns = {
      {0.003, 0.0041}, {1.0 / 256, 1.0 / 256}, {0.004, 5e-10, 0.003, 0.002},
      {0.002, 0.001, 0.0005, 0.007}, {5e-10, 0.0031, 0.0002, 3e-10}};
  const std::vector<double> lengths = {1, 37.2, std::sqrt(2.0), 10, 0.0061, 123.456, 2e-9, 7};
  ArrayDesc* a = screen("a", 2, 2);
  for (size_t pi = 0; pi < patterns.size(); ++pi) {
    const std::vector<double>& pat = patterns[pi];
    cmd_draw_dash("a", static_cast<int32_t>(pat.size()), pat.data());
    const DashPeriod period = draw_dash_period(&a->draw);
    ASSERT_TRUE(period.fine) << pi;
    int32_t k = 0, want_k = 0;
    double d = pat[0], want_d = pat[0];
    for (double len : lengths) {
      // The reference: every piece, with its first start and last end.
      bool want_drawn = false;
      double want_first = 0, want_last = 0;
      for (double s = 0; s < len - 1e-9;) {
        const double m = std::min(want_d, len - s);
        if (want_k % 2 == 0 && m > 1e-9) {
          if (!want_drawn) want_first = s;
          want_last = s + m;
          want_drawn = true;
        }
        s += m;
        want_d -= m;
        if (want_d <= 1e-9) {
          want_k = (want_k + 1) % static_cast<int32_t>(pat.size());
          want_d = pat[static_cast<size_t>(want_k)];
        }
      }
      bool drawn = false;
      double first = 0, last = 0, previous = -1;
      draw_dash_walk_fine(&a->draw, period, len, &k, &d, [&](double from, double to) {
        EXPECT_GE(from, previous);
        EXPECT_GT(to, from);
        previous = to;
        if (!drawn) first = from;
        last = to;
        drawn = true;
      });
      const std::string where = "pattern " + std::to_string(pi) + " length " + std::to_string(len);
      EXPECT_EQ(k, want_k) << where;
      EXPECT_NEAR(d, want_d, 1e-9) << where;
      ASSERT_EQ(drawn, want_drawn) << where;
      if (drawn) {
        EXPECT_NEAR(first, want_first, 1e-9) << where;
        EXPECT_NEAR(last, want_last, 1e-9) << where;
      }
    }
  }
}

// Where the positions along a segment are too coarse for the pattern's lengths, the walk
// still ends; what is left of the segment is counted against the period exactly.
TEST_F(StrokeTest, FineDashWalkEndsOnHugeSegments) {
  ArrayDesc* a = screen("a", 2, 2);
  const double pattern[2] = {1.5e-9, 1.5e-9};
  cmd_draw_dash("a", 2, pattern);
  const DashPeriod period = draw_dash_period(&a->draw);
  ASSERT_TRUE(period.fine);
  for (double len : {3e9, 6.07e9, 1e6 + 0.5}) {
    int32_t k = 0;
    double d = pattern[0], first = -1, last = -1;
    int stretches = 0;
    draw_dash_walk_fine(&a->draw, period, len, &k, &d, [&](double from, double to) {
      if (first < 0) first = from;
      last = to;
      ++stretches;
    });
    EXPECT_EQ(first, 0) << len;
    EXPECT_NEAR(last, len, 1e-5) << len;
    EXPECT_LE(stretches, 3) << len;
    EXPECT_TRUE(k == 0 || k == 1) << len;
    EXPECT_GT(d, 1e-9) << len;
  }
  const DashSkip skip = draw_dash_skip(6.07e9, 3e-9);
  EXPECT_GT(skip.skipped, 6e9);
  EXPECT_GE(skip.left, 1e-9);
  EXPECT_LT(skip.left, 3e-9 + 1e-9);
  EXPECT_EQ(draw_dash_skip(2.5e-9, 3e-9).skipped, 0);
  EXPECT_EQ(draw_dash_skip(2.5e-9, 3e-9).left, 2.5e-9);
}

// The antialiased stroke keeps only the part of its canvas the stroke can reach. The
// reference here builds the whole canvas from the public primitives (the target nine times
// finer, filled block by block, stroked without antialiasing, averaged back) and must agree
// exactly: spikes reaching far with a high miter limit, square caps, round dashes, points
// off the picture.
TEST_F(StrokeTest, AntialiasAgreesWithTheWholeCanvas) {
  struct Case {
    const char* what;
    std::vector<IntPoint> points;
    int width;
    const char* cap;
    double miter;
    bool dashed;
    bool closed;
    const char* tile = nullptr;  // an image stroke paint tiled this way
  } cases[] = {
      {"sharp spike", {{2, 14}, {12, 3}, {15, 14}}, 3, "BUTT", 60, false, false},
      {"square caps", {{4, 4}, {9, 12}}, 4, "SQUARE", 10, false, false},
      {"round dashes", {{1, 2}, {18, 9}, {3, 15}}, 3, "ROUND", 10, true, false},
      {"off the picture", {{-30, 5}, {8, 8}, {40, 40}}, 5, "BUTT", 10, false, true},
      // Away from the picture's corner, so that the window has an origin of its own.
      {"LOCAL tiles", {{10, 9}, {17, 12}, {11, 15}}, 4, "ROUND", 1, false, false, "LOCAL"},
      {"GLOBAL tiles", {{10, 9}, {17, 12}, {11, 15}}, 4, "ROUND", 1, false, false, "GLOBAL"},
  };
  const int w = 19, h = 17, f = 9;
  ArrayDesc* tile = screen("TILE", 5, 3);
  for (int i = 0; i < 15; ++i) {
    drawtest::set_pixel(tile, i % 5, i / 5, {double(17 * i), double(250 - 16 * i), 3.0 * i, 255});
  }
  for (const Case& c : cases) {
    ArrayDesc* t = screen_filled("t", w, h, 0, 0, 0, 255);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) drawtest::set_pixel(t, x, y, {double(x * 7 % 50), double(y), 3.5, 255});
    }
    // A corner far from most strokes: a sum of 81 tenths, a negative zero and a text cell
    // (its first character's code), each averaged as its 81 samples would be.
    drawtest::set_pixel(t, w - 1, h - 1, {0.1, -0.0, 0, 255});
    array_slot_set_text(t, pix_cell(t, w - 1, h - 1) + 2, "A");
    ArrayDesc* ref = screen("ref", w * f, h * f);
    for (int y = 0; y < h * f; ++y) {
      for (int x = 0; x < w * f; ++x) drawtest::set_pixel(ref, x, y, pixel(t, x / f, y / f));
    }
    const double dash[2] = {4, 3};
    const double dash9[2] = {4.0 * f, 3.0 * f};
    cmd_draw_penset("t", 250, 100, 20, 180);
    cmd_draw_penset("ref", 250, 100, 20, 180);
    cmd_draw_width("t", c.width);
    cmd_draw_width("ref", c.width * f);
    for (const char* n : {"t", "ref"}) {
      cmd_draw_cap(n, c.cap);
      cmd_draw_miterlimit(n, c.miter);
      cmd_draw_dashcap(n, c.cap);
    }
    if (c.dashed) {
      cmd_draw_dash("t", 2, dash);
      cmd_draw_dash("ref", 2, dash9);
    }
    if (c.tile) {
      cmd_draw_strokeset_image("t", "TILE", c.tile);
      cmd_draw_strokeset_image("ref", "TILE", c.tile);
    }
    cmd_draw_antialias("t", 1);
    ref->draw.aaPass = 1;
    std::vector<IntPoint> scaled;
    for (IntPoint q : c.points) scaled.push_back({q.x * f + 4, q.y * f + 4});
    draw_select_target("ref");
    draw_polyline_raster(ref, w * f, h * f, scaled.data(), static_cast<int32_t>(scaled.size()), c.closed);
    draw_select_target("t");
    draw_polyline_raster(t, w, h, c.points.data(), static_cast<int32_t>(c.points.size()), c.closed);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        double sum[4] = {0, 0, 0, 0};
        for (int by = y * f; by < y * f + f; ++by) {
          for (int bx = x * f; bx < x * f + f; ++bx) {
            drawtest::Rgba s = pixel(ref, bx, by);
            sum[0] += s.r;
            sum[1] += s.g;
            sum[2] += s.b;
            sum[3] += s.a;
          }
        }
        drawtest::Rgba got = pixel(t, x, y);
        const double want[4] = {sum[0] / 81, sum[1] / 81, sum[2] / 81, sum[3] / 81};
        const double have[4] = {got.r, got.g, got.b, got.a};
        for (int k = 0; k < 4; ++k) {
          if (want[k] != have[k]) ++differing;
        }
      }
    }
    EXPECT_EQ(differing, 0) << c.what;
    EXPECT_FALSE(array_slot_is_text(t, pix_cell(t, w - 1, h - 1) + 2)) << c.what;
  }
}

// The antialiased stroke holds its canvas a strip of rows at a time and copies in only the
// block rows it paints. The plain route (one canvas over the window, filled from the target
// and averaged back block by block) must give the same cells to the bit for every storage
// kind, paint (the target's own picture too, read as it was before the stroke while the
// strips write rows back), clip, dash and strip height (one canvas row, a few rows cutting
// blocks in two, the default), on pictures of one pixel and of odd sizes.
TEST_F(StrokeTest, AntialiasStripsAgreeWithTheWholeWindow) {
  enum class Kind { kU8, kU16, kF64, kValue };
  enum class Paint {
    kSolid, kTranslucent, kOpacityAdd, kTileGlobal, kTileLocal, kClip, kDash, kOwnGlobal,
    kOwnLocal
  };
  struct Shape {
    const char* what;
    int w, h;
    std::vector<IntPoint> points;
    int pen;
    bool closed;
    int f, offset;
  };
  std::vector<IntPoint> wave;
  for (int i = 0; i <= 40; ++i) {
    wave.push_back({static_cast<int32_t>(std::lround(15 + 13 * std::sin(3 * i * 0.157 + 1.57))),
                    static_cast<int32_t>(std::lround(5 + 4 * std::sin(4 * i * 0.157)))});
  }
  const Shape shapes[] = {
      {"spike", 19, 17, {{2, 14}, {12, 3}, {15, 14}}, 3, false, 9, 4},
      {"one pixel", 1, 1, {{0, 0}, {1, 1}}, 2, false, 9, 4},
      {"off the picture, closed", 23, 13, {{-30, 5}, {8, 8}, {40, 40}}, 5, true, 8, 0},
      {"crossing curve", 31, 11, wave, 2, false, 8, 0},
      {"hairline", 12, 7, {{0, 6}, {11, 0}, {3, 3}}, 1, false, 5, 2},
  };
  const Kind kinds[] = {Kind::kU8, Kind::kU16, Kind::kF64, Kind::kValue};
  const Paint paints[] = {Paint::kSolid,    Paint::kTranslucent, Paint::kOpacityAdd,
                          Paint::kTileGlobal, Paint::kTileLocal, Paint::kClip, Paint::kDash,
                          Paint::kOwnGlobal, Paint::kOwnLocal};
  const int64_t budgets[] = {1, 7000, kAaStripBytes};
  ArrayDesc* tile = screen("TILE", 3, 2);
  for (int i = 0; i < 6; ++i) {
    drawtest::set_pixel(tile, i % 3, i / 3, {double(40 * i), double(250 - 30 * i), 7.0 * i, i == 2 ? 0.0 : 255});
  }
  auto make = [&](const char* name, const Shape& sh, Kind kind, Paint paint) {
    ArrayDesc* t = screen_filled(name, sh.w, sh.h, 0, 0, 0, 255);
    for (int y = 0; y < sh.h; ++y) {
      for (int x = 0; x < sh.w; ++x) {
        // Every third pixel transparent.
        drawtest::set_pixel(t, x, y, {double((x * 7 + y * 3) % 256), double(y * 11 % 256), 40,
                                      (x + y) % 3 == 0 ? 0.0 : 255});
      }
    }
    const int64_t last = pix_cell(t, sh.w - 1, sh.h - 1);
    switch (kind) {
      case Kind::kU8: break;
      case Kind::kU16: array_slot_set_number(t, last, 4000); break;
      case Kind::kF64:
        // Fractions, a negative zero, NULL and values beyond a byte, each averaged as its
        // samples would be.
        array_slot_set_number(t, last, 0.1);
        array_slot_set_number(t, last + 1, -0.0);
        if (sh.w * sh.h > 1) {
          array_slot_set_number(t, pix_cell(t, 0, 0) + 2, std::nan(""));
          array_slot_set_number(t, pix_cell(t, sh.w / 2, sh.h / 2) + 1, -7.25);
          array_slot_set_number(t, pix_cell(t, sh.w / 2, sh.h / 2) + 2, 1e300);
        }
        break;
      case Kind::kValue:
        array_slot_set_number(t, last, 0.3);
        array_slot_set_text(t, last + 2, "A");
        if (sh.w * sh.h > 1) array_slot_set_text(t, pix_cell(t, sh.w / 2, sh.h / 2), "12");
        break;
    }
    cmd_draw_penset(name, 250, 100, 20, 255);
    cmd_draw_width(name, sh.pen);
    cmd_draw_cap(name, "ROUND");
    switch (paint) {
      case Paint::kSolid: break;
      case Paint::kTranslucent: cmd_draw_strokeset(name, 20, 200, 100, 128); break;
      case Paint::kOpacityAdd:
        cmd_draw_opacity(name, 0.37);
        cmd_draw_drawmode(name, kBlendAdd);
        break;
      case Paint::kTileGlobal: cmd_draw_strokeset_image(name, "TILE", "GLOBAL"); break;
      case Paint::kTileLocal: cmd_draw_strokeset_image(name, "TILE", "LOCAL"); break;
      case Paint::kClip:
        cmd_draw_moveto(name, 1, 0);
        cmd_draw_lineto(name, sh.w, 2);
        cmd_draw_lineto(name, sh.w / 2, sh.h);
        cmd_draw_closepath(name);
        cmd_draw_clip(name);
        break;
      case Paint::kDash: {
        const double dash[3] = {3, 1.5, 2};
        cmd_draw_dash(name, 3, dash);
        cmd_draw_dashcap(name, "ROUND");
        break;
      }
      case Paint::kOwnGlobal: cmd_draw_strokeset_image(name, name, "GLOBAL"); break;
      case Paint::kOwnLocal: cmd_draw_strokeset_image(name, name, "LOCAL"); break;
    }
    t = array_find(name);
    draw_select_target(name);
    return t;
  };
  int cases = 0;
  long long index = 0;
  for (const Shape& sh : shapes) {
    for (Kind kind : kinds) {
      for (Paint paint : paints) {
        for (int64_t budget : budgets) {
          if (!orvtest::sanitized_run_checks(index++, 4)) continue;
          const std::string what = std::string(sh.what) + ", kind " + std::to_string(int(kind)) +
                                   ", paint " + std::to_string(int(paint)) + ", strip bytes " +
                                   std::to_string(budget);
          // Fresh arrays for every case: storage never narrows.
          const std::string want_name = "W" + std::to_string(cases);
          const std::string got_name = "G" + std::to_string(cases);
          ArrayDesc* want = make(want_name.c_str(), sh, kind, paint);
          const ElemKind before = array_elem_kind(want);
          ASSERT_EQ(before, kind == Kind::kU8    ? ElemKind::kU8
                            : kind == Kind::kU16 ? ElemKind::kU16
                            : kind == Kind::kF64 ? ElemKind::kF64
                                                 : ElemKind::kValue)
              << what;
          stroke_polyline_supersampled_window(want, sh.w, sh.h, sh.points.data(),
                                              static_cast<int32_t>(sh.points.size()), sh.closed,
                                              sh.f, sh.offset);
          ArrayDesc* got = make(got_name.c_str(), sh, kind, paint);
          stroke_polyline_supersampled_strips(got, sh.w, sh.h, sh.points.data(),
                                              static_cast<int32_t>(sh.points.size()), sh.closed,
                                              sh.f, sh.offset, budget);
          want = array_find(want_name.c_str());
          ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
          int mismatches = 0;
          for (int64_t i = 0; i < int64_t{sh.w} * sh.h * 4; ++i) {
            const int64_t slot = array_option_base() + i;
            const double g = array_slot_number(got, slot), w = array_slot_number(want, slot);
            if (std::memcmp(&g, &w, sizeof g) != 0 ||
                array_slot_is_text(got, slot) != array_slot_is_text(want, slot)) {
              if (++mismatches <= 3) {
                ADD_FAILURE() << what << ": pixel " << (i / 4) % sh.w << "," << (i / 4) / sh.w
                              << " channel " << i % 4 << " is " << g << ", the window gives " << w;
              }
            }
          }
          ++cases;
        }
      }
    }
  }
  EXPECT_EQ(cases, ORVTEST_ASAN ? (5 * 4 * 9 * 3 + 3) / 4 : 5 * 4 * 9 * 3);
}

// A stroke in one solid colour is counted: each subpixel keeps how often it was painted,
// and a pixel's samples follow from its value with the colour composited over it that many
// times. Random polylines, pens, caps, joins, dashes, clips, colours, blend modes,
// opacities, factors, storage kinds and strip heights must give the cells of the same
// strips painted subpixel by subpixel to the bit; the last case paints one spot more often
// than a count holds, so that its strip is painted instead.
TEST_F(StrokeTest, CountedSolidStrokesAgreeWithPaintedStrips) {
  std::mt19937 rng(20261215);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int kCases = ORVTEST_ASAN ? 40 : 160;
  for (int c = 0; c <= kCases; ++c) {
    const bool crowded = c == kCases;
    const drawtest::RandomStroke style = drawtest::random_stroke(rng, crowded);
    const int w = style.w, h = style.h;
    std::vector<IntPoint> points;
    const int n = crowded ? 300 : pick(1, 12);
    for (int i = 0; i < n; ++i) {
      points.push_back(crowded ? IntPoint{w / 2, h / 2} : IntPoint{pick(-8, w + 8), pick(-8, h + 8)});
    }
    const int32_t closed = crowded ? 0 : pick(0, 1);
    const int32_t f = style.factor;
    const int32_t offset = pick(0, f - 1);
    const int64_t budget = style.budget;
    const std::string what = "case " + std::to_string(c) + ": " + style.what;
    const std::string want_name = "W" + std::to_string(c), got_name = "G" + std::to_string(c);
    ArrayDesc* want = drawtest::random_stroke_target(want_name.c_str(), style);
    stroke_polyline_supersampled_painted_strips(want, w, h, points.data(), n, closed, f, offset,
                                                budget);
    ArrayDesc* got = drawtest::random_stroke_target(got_name.c_str(), style);
    stroke_polyline_supersampled_strips(got, w, h, points.data(), n, closed, f, offset, budget);
    want = array_find(want_name.c_str());
    ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
    drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4, what);
  }
}

// Counted strokes over earlier strokes meet pixels of many values, fractions among them
// (each kept with the values its paints give, and summed one sample at a time when they
// are not small integers): three random strokes one after another on the same target,
// counted and painted strip by strip, must leave the same cells to the bit.
TEST_F(StrokeTest, CountedStrokesOverEarlierStrokesAgreeWithPaintedStrips) {
  std::mt19937 rng(20261217);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int kCases = ORVTEST_ASAN ? 20 : 80;
  for (int c = 0; c < kCases; ++c) {
    const drawtest::RandomStroke style = drawtest::random_stroke(rng, false);
    const int w = style.w, h = style.h;
    const std::string what = "case " + std::to_string(c) + ": " + style.what;
    const std::string want_name = "W" + std::to_string(c), got_name = "G" + std::to_string(c);
    drawtest::random_stroke_target(want_name.c_str(), style);
    drawtest::random_stroke_target(got_name.c_str(), style);
    for (int stroke = 0; stroke < 3; ++stroke) {
      std::vector<IntPoint> points;
      const int n = pick(2, 10);
      for (int i = 0; i < n; ++i) points.push_back({pick(-4, w + 4), pick(-4, h + 4)});
      const int32_t closed = pick(0, 1);
      const int32_t offset = pick(0, style.factor - 1);
      stroke_polyline_supersampled_painted_strips(array_find(want_name.c_str()), w, h,
                                                  points.data(), n, closed, style.factor, offset,
                                                  style.budget);
      stroke_polyline_supersampled_strips(array_find(got_name.c_str()), w, h, points.data(), n,
                                          closed, style.factor, offset, style.budget);
    }
    const ArrayDesc* got = array_find(got_name.c_str());
    const ArrayDesc* want = array_find(want_name.c_str());
    ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
    drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4, what);
  }
}

// A counted block's f x f counts are moved out a word or two per row (rows of 4 to 16
// counts as two words that may overlap, longer rows a word at a time, shorter ones count
// by count) and tallied a word of eight at a time up to 255 counts: factors from 10 to 31,
// beyond the random strokes' own, put each of those forms under the same comparison of two
// strokes one over the other, counted and painted strip by strip, to the bit.
TEST_F(StrokeTest, CountedStripsAgreeWithPaintedStripsAtLargeFactors) {
  std::mt19937 rng(20261218);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t factors[] = {10, 12, 15, 16, 17, 24, 31};
  const int kPerFactor = ORVTEST_ASAN ? 2 : 6;
  int index = 0;
  for (const int32_t f : factors) {
    for (int c = 0; c < kPerFactor; ++c, ++index) {
      drawtest::RandomStroke style = drawtest::random_stroke(rng, false);
      style.factor = f;
      // Small pictures keep the canvases of the large factors small.
      style.w = std::min(style.w, 12);
      style.h = std::min(style.h, 9);
      style.cells.resize(static_cast<size_t>(style.w * style.h * 4));
      const int w = style.w, h = style.h;
      const std::string what = "case " + std::to_string(index) + ": " + std::to_string(w) +
                               "x" + std::to_string(h) + " factor " + std::to_string(f) +
                               " (drawn from " + style.what + ")";
      const std::string want_name = "W" + std::to_string(index);
      const std::string got_name = "G" + std::to_string(index);
      drawtest::random_stroke_target(want_name.c_str(), style);
      drawtest::random_stroke_target(got_name.c_str(), style);
      for (int stroke = 0; stroke < 2; ++stroke) {
        std::vector<IntPoint> points;
        const int n = pick(2, 8);
        for (int i = 0; i < n; ++i) points.push_back({pick(-3, w + 3), pick(-3, h + 3)});
        const int32_t closed = pick(0, 1);
        const int32_t offset = pick(0, f - 1);
        stroke_polyline_supersampled_painted_strips(array_find(want_name.c_str()), w, h,
                                                    points.data(), n, closed, f, offset,
                                                    style.budget);
        stroke_polyline_supersampled_strips(array_find(got_name.c_str()), w, h, points.data(),
                                            n, closed, f, offset, style.budget);
      }
      const ArrayDesc* got = array_find(got_name.c_str());
      const ArrayDesc* want = array_find(want_name.c_str());
      ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
      drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4, what);
    }
  }
}

// A strip passes the segments and joins of a stroke that reach none of its rows before it
// works them out. Sharp zigzags with wide pens put miter tips, bevels, round joins and
// square caps just beyond a strip's rows; a translucent colour added at every paint shows
// each one. A long zigzag that walks down the picture has chunks of points wholly beyond a
// strip's rows, passed at once, beside chunks that reach them. Roofs whose miter tips
// point straight up (a right angle, a turn a little gentler and one a little sharper, an
// acute one) under miter limits from 1 to 100, and a flat wave of gentle joins, show how
// far each join is taken to reach. Strips from one canvas row to the default, counted and
// painted, must give the window's cells to the bit.
TEST_F(StrokeTest, StripsKeepThePiecesThatReachTheirRows) {
  using Points = std::vector<IntPoint>;
  const Points zigzag = {{2, 3}, {26, 5}, {3, 9}, {27, 12}, {4, 17}, {25, 18}};
  const Points spikes = {{3, 18}, {8, 2}, {12, 18}, {17, 4}, {22, 17}, {26, 6}};
  const Points descent = [] {
    Points v;
    for (int i = 0; i < 45; ++i) v.push_back({i % 2 == 0 ? 3 + i % 5 : 26 - i % 3, 1 + i * 19 / 44});
    return v;
  }();
  const Points wave = [] {
    Points v;
    for (int i = 0; i < 40; ++i) {
      v.push_back({2 + i * 26 / 39, static_cast<int32_t>(std::lround(10 + 7 * std::sin(i * 0.4)))});
    }
    return v;
  }();
  struct Case {
    std::string what;
    const Points* points;
    const char* join;
    const char* cap;
    double limit;
    int pen;
  };
  std::vector<Case> cases;
  for (const auto& [name, points] : {std::pair<const char*, const Points*>{"zigzag", &zigzag},
                                     {"spikes", &spikes}, {"descent", &descent}}) {
    for (const char* join : {"MITER", "BEVEL", "ROUND"}) {
      for (const char* cap : {"SQUARE", "ROUND", "BUTT"}) {
        for (const int pen : {4, 7}) cases.push_back({name, points, join, cap, 30, pen});
      }
    }
  }
  const Points roof_right = {{3, 17}, {14, 6}, {25, 17}};
  const Points roof_gentle = {{2, 17}, {14, 6}, {26, 17}};
  const Points roof_sharp = {{4, 17}, {14, 6}, {24, 17}, {24, 18}};
  const Points roof_acute = {{10, 19}, {14, 8}, {18, 19}};
  for (const auto& [name, points] : {std::pair<const char*, const Points*>{"right roof", &roof_right},
                                     {"gentle roof", &roof_gentle}, {"sharp roof", &roof_sharp},
                                     {"acute roof", &roof_acute}, {"wave", &wave}}) {
    for (const int pen : {4, 9}) {
      for (const double limit : {1.0, 1.4, 1.45, 2.0, 10.0, 100.0}) {
        cases.push_back({name, points, "MITER", "BUTT", limit, pen});
      }
      cases.push_back({name, points, "ROUND", "BUTT", 10, pen});
      cases.push_back({name, points, "BEVEL", "BUTT", 10, pen});
    }
  }
  const int64_t budgets[] = {1, 3000, kAaStripBytes};
  const int w = 30, h = 21, f = 8;
  int index = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.join) + " " + c.cap + " pen " + std::to_string(c.pen) +
                             " limit " + std::to_string(c.limit) + " " + c.what;
    const auto make = [&](const std::string& name) {
      screen_filled(name.c_str(), w, h, 10, 20, 30, 255);
      cmd_draw_penset(name.c_str(), 200, 90, 40, 70);
      cmd_draw_drawmode(name.c_str(), kBlendAdd);
      cmd_draw_width(name.c_str(), c.pen);
      cmd_draw_join(name.c_str(), c.join);
      cmd_draw_cap(name.c_str(), c.cap);
      cmd_draw_miterlimit(name.c_str(), c.limit);
      draw_select_target(name.c_str());
      return array_find(name.c_str());
    };
    const Points& points = *c.points;
    const int32_t n = static_cast<int32_t>(points.size());
    const std::string want_name = "W" + std::to_string(index);
    stroke_polyline_supersampled_window(make(want_name), w, h, points.data(), n, 0, f, 3);
    for (const int64_t budget : budgets) {
      for (const bool counted : {true, false}) {
        const std::string got_name = "G" + std::to_string(index) + "_" + std::to_string(budget) +
                                     (counted ? "c" : "p");
        ArrayDesc* got = make(got_name);
        if (counted) {
          stroke_polyline_supersampled_strips(got, w, h, points.data(), n, 0, f, 3, budget);
        } else {
          stroke_polyline_supersampled_painted_strips(got, w, h, points.data(), n, 0, f, 3, budget);
        }
        drawtest::expect_same_cells(array_find(got_name.c_str()), array_find(want_name.c_str()),
                                    w, int64_t{w} * h * 4,
                                    what + ", strip bytes " + std::to_string(budget) +
                                        (counted ? ", counted" : ", painted"));
      }
    }
    ++index;
  }
}

// Random strokes through the strips, counted and painted, against the plain route of one
// canvas over the window: closed and open polylines, pens, caps, joins, dashes, clips,
// colours with alpha, image paints tiled GLOBAL and LOCAL, opacities, blend modes, factors,
// offsets, storage kinds and strips from one canvas row to the default budget, each to the
// bit. Tall pictures cut into many strips are where a strip drawn at its own origin would
// round an edge differently.
TEST_F(StrokeTest, AntialiasStripsAgreeWithTheWindowAtRandom) {
  std::mt19937 rng(20261216);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int kCases = ORVTEST_ASAN ? 150 : 600;
  for (int c = 0; c < kCases; ++c) {
    drawtest::RandomStroke style = drawtest::random_stroke(rng, false);
    const int w = style.w, h = style.h;
    std::vector<IntPoint> points;
    const int n = pick(1, 12);
    for (int i = 0; i < n; ++i) points.push_back({pick(-8, w + 8), pick(-8, h + 8)});
    const int32_t closed = pick(0, 1);
    const int32_t f = style.factor;
    const int32_t offset = pick(0, f - 1);
    // One case in three paints with a small image, some of its texels transparent.
    const int image = pick(0, 2) == 0 ? pick(1, 2) : 0;
    const std::string tile_name = "T" + std::to_string(c);
    if (image) {
      const int tw = pick(1, 5), th = pick(1, 4);
      ArrayDesc* tile = screen(tile_name.c_str(), tw, th);
      for (int i = 0; i < tw * th; ++i) {
        drawtest::set_pixel(tile, i % tw, i / tw,
                            {double(pick(0, 255)), double(pick(0, 255)), double(pick(0, 255)),
                             pick(0, 3) == 0 ? 0.0 : double(pick(1, 255))});
      }
    }
    const std::string what = "case " + std::to_string(c) + ": " + style.what +
                             (image == 1 ? " GLOBAL tiles" : image == 2 ? " LOCAL tiles" : "") +
                             (closed ? " closed" : " open") + " offset " + std::to_string(offset);
    const auto make = [&](const std::string& name) {
      ArrayDesc* t = drawtest::random_stroke_target(name.c_str(), style);
      if (image) {
        cmd_draw_strokeset_image(name.c_str(), tile_name.c_str(), image == 1 ? "GLOBAL" : "LOCAL");
        draw_select_target(name.c_str());
        t = array_find(name.c_str());
      }
      return t;
    };
    const std::string want_name = "W" + std::to_string(c);
    make(want_name);
    stroke_polyline_supersampled_window(array_find(want_name.c_str()), w, h, points.data(), n,
                                        closed, f, offset);
    for (const bool counted : {true, false}) {
      const std::string got_name = (counted ? "C" : "P") + std::to_string(c);
      ArrayDesc* got = make(got_name);
      if (counted) {
        stroke_polyline_supersampled_strips(got, w, h, points.data(), n, closed, f, offset,
                                            style.budget);
      } else {
        stroke_polyline_supersampled_painted_strips(got, w, h, points.data(), n, closed, f,
                                                    offset, style.budget);
      }
      got = array_find(got_name.c_str());
      const ArrayDesc* want = array_find(want_name.c_str());
      ASSERT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
      drawtest::expect_same_cells(got, want, w, int64_t{w} * h * 4,
                                  what + (counted ? ", counted" : ", painted"));
    }
  }
}

// A stroke at factor 8 across a 1000 x 1000 picture of doubles would hold 2 GB as one
// window; in strips it stays within 64 MiB beyond what is held before it (a fatal memory
// error in the child otherwise).
TEST_F(StrokeTest, AntialiasStripsStayWithinTheirMemoryBound) {
  EXPECT_EXIT(
      {
        ArrayDesc* t = screen_filled("big", 1000, 1000, 255, 255, 255, 255);
        array_slot_set_number(t, pix_cell(t, 0, 0), 0.5);
        cmd_draw_penset("big", 0, 0, 0, 255);
        cmd_draw_width("big", 3);
        const std::vector<IntPoint> p = drawtest::lissajous(400);
        cmd_option_memorylimit(static_cast<double>(mem_used_bytes()) / (1 << 20) + 64);
        stroke_polyline_supersampled_by(t, 1000, 1000, p.data(), static_cast<int32_t>(p.size()),
                                        1, 8, 0);
        const drawtest::Rgba on = pixel(t, 950, 500);
        std::exit(on.r < 255 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// A stroke painted with the target's own picture reads a copy of the picture beside its
// strips, not one window of the canvas: at factor 8 across a 1000 x 1000 picture of doubles
// it stays within the picture's size plus 64 MiB beyond what is held before it (a fatal
// memory error in the child otherwise), where the window would take 2 GB.
TEST_F(StrokeTest, OwnPictureStrokesStayWithinTheirMemoryBound) {
  EXPECT_EXIT(
      {
        ArrayDesc* t = screen_filled("big", 1000, 1000, 255, 255, 255, 255);
        for (int x = 0; x < 1000; ++x) drawtest::set_pixel(t, x, 499, {0.5, 0, 40, 255});
        cmd_draw_width("big", 3);
        cmd_draw_strokeset_image("big", "big", "GLOBAL");
        t = array_find("big");
        const std::vector<IntPoint> p = drawtest::lissajous(400);
        const double picture_mib = 1000.0 * 1000 * 4 * sizeof(double) / (1 << 20);
        cmd_option_memorylimit(static_cast<double>(mem_used_bytes()) / (1 << 20) +
                               picture_mib + 64);
        stroke_polyline_supersampled_by(t, 1000, 1000, p.data(), static_cast<int32_t>(p.size()),
                                        1, 8, 0);
        // The canvas rows that read the dark row's texels darken pixels of other rows.
        bool darker = false;
        for (int y = 0; y < 1000 && !darker; ++y) {
          for (int x = 0; x < 1000 && y != 499; ++x) darker = darker || pixel(t, x, y).r < 255;
        }
        std::exit(darker ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// Targets whose canvas would be too large are stroked exactly as with antialias off.
TEST_F(StrokeTest, LargeTargetsFallBackToTheAliasedStroke) {
  struct Case {
    int w, h;
    bool dashed;
  } cases[] = {{4000, 3, false}, {4000, 3, true}, {1200, 1100, false}, {1200, 1100, true}};
  for (const Case& c : cases) {
    ArrayDesc* on = screen_filled("on", c.w, c.h, 0, 0, 0, 255);
    ArrayDesc* off = screen_filled("off", c.w, c.h, 0, 0, 0, 255);
    const double dash[2] = {7, 3};
    for (const char* n : {"on", "off"}) {
      cmd_draw_penset(n, 250, 10, 10, 200);
      cmd_draw_width(n, 3);
      if (c.dashed) cmd_draw_dash(n, 2, dash);
    }
    cmd_draw_antialias("on", 1);
    cmd_draw_line("on", 0, 1, c.w - 1, c.h - 1);
    cmd_draw_line("off", 0, 1, c.w - 1, c.h - 1);
    int64_t cells = static_cast<int64_t>(c.w) * c.h * 4;
    std::vector<double> a(static_cast<size_t>(cells)), b(static_cast<size_t>(cells));
    array_read_numbers(on, 0, cells, a.data());
    array_read_numbers(off, 0, cells, b.data());
    EXPECT_TRUE(a == b) << c.w << "x" << c.h << (c.dashed ? " dashed" : "");
    EXPECT_NE(pixel(off, 0, 1).r, 0);
  }
}

}  // namespace

namespace {

// The plain walk kept to the box: what the clipped walk must reproduce.
std::vector<std::pair<int64_t, int64_t>> full_walk_in_box(int64_t x0, int64_t y0, int64_t x1,
                                                          int64_t y1, int64_t xmin, int64_t ymin,
                                                          int64_t xmax, int64_t ymax) {
  std::vector<std::pair<int64_t, int64_t>> out;
  draw_bresenham_pixels(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) out.emplace_back(x, y);
  });
  return out;
}

std::vector<std::pair<int64_t, int64_t>> clipped_walk(int64_t x0, int64_t y0, int64_t x1,
                                                      int64_t y1, int64_t xmin, int64_t ymin,
                                                      int64_t xmax, int64_t ymax) {
  std::vector<std::pair<int64_t, int64_t>> out;
  draw_bresenham_pixels_clipped(x0, y0, x1, y1, xmin, ymin, xmax, ymax,
                                [&](int64_t x, int64_t y) { out.emplace_back(x, y); });
  return out;
}

}  // namespace

// The clipped walk starts inside the box with the error term of the full walk, so it gives
// the same pixels in the same order: random segments of every slope, short and long (up to
// four million steps, far outside the box at both ends), against the plain walk.
TEST_F(StrokeTest, ClippedWalkMatchesTheFullWalk) {
  std::mt19937_64 rng(20261215);
  const auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(rng);
  };
  struct Reach {
    int64_t spread;  // endpoints within +-spread of the box
    int cases;
  } reaches[] = {{3, 3000}, {40, 3000}, {2000, 400}, {2000000, 12}};
  for (const Reach& r : reaches) {
    for (int c = 0; c < r.cases; ++c) {
      const int64_t xmin = pick(-5, 5), ymin = pick(-5, 5);
      const int64_t xmax = xmin + pick(-1, 30), ymax = ymin + pick(-1, 30);
      int64_t p[4];
      for (int64_t& v : p) v = pick(-r.spread, r.spread + 30);
      // Some segments exactly diagonal, horizontal or vertical.
      if (c % 7 == 1) p[3] = p[1] + (p[2] - p[0]);
      if (c % 7 == 2) p[3] = p[1];
      if (c % 7 == 3) p[2] = p[0];
      if (c % 7 == 4) p[2] = p[0], p[3] = p[1];
      ASSERT_EQ(clipped_walk(p[0], p[1], p[2], p[3], xmin, ymin, xmax, ymax),
                full_walk_in_box(p[0], p[1], p[2], p[3], xmin, ymin, xmax, ymax))
          << p[0] << "," << p[1] << " -> " << p[2] << "," << p[3] << " in " << xmin << ","
          << ymin << " .. " << xmax << "," << ymax;
    }
  }
}

// Lines far longer than the picture end at once and paint what the full walk paints there.
TEST_F(StrokeTest, HostileLinesDrawOnlyTheirVisiblePart) {
  struct Case {
    const char* what;
    int32_t x0, y0, x1, y1;
    std::vector<std::pair<int, int>> want;  // empty: checked against the pixel count only
    size_t count;
  } cases[] = {
      {"the whole int32 diagonal", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {}, 100},
      {"the reversed diagonal", INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, {}, 100},
      {"a long row", INT32_MIN, 5, INT32_MAX, 5, {}, 100},
      {"a long column", 7, INT32_MAX, 7, INT32_MIN, {}, 100},
      {"a steep line from far away", -100, INT32_MIN, 199, INT32_MAX, {}, 100},
      {"a line that misses the picture", INT32_MIN, 200, INT32_MAX, 300, {}, 0},
      {"a short line", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, 6},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = counting("a", 100, 100);
    cmd_draw_line("a", c.x0, c.y0, c.x1, c.y1);
    const auto got = painted(a);
    EXPECT_EQ(got.size(), c.count) << c.what;
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want) << c.what;
    }
    for (auto [x, y] : got) EXPECT_EQ(pixel(a, x, y).r, 1) << c.what;
  }
  ArrayDesc* d = counting("d", 100, 100);
  cmd_draw_line("d", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(pixel(d, k, k).r, 1) << k;
  // The same through a path stroke and the DRAW script's LINETO, whose 9999999999 leaves
  // int32 and becomes -2147483648.
  ArrayDesc* e = counting("e", 100, 100);
  cmd_draw_moveto("e", INT32_MIN, 10);
  cmd_draw_lineto("e", INT32_MAX, 10);
  cmd_draw_stroke("e");
  EXPECT_EQ(painted(e).size(), 100u);
  EXPECT_EQ(rows(e), std::vector<int>{10});
  ArrayDesc* f = counting("f", 100, 100);
  cmd_draw_script("f", "m 5 5\nl 9999999999 5\ns", 10);
  EXPECT_EQ(painted(f).size(), 6u);
  EXPECT_EQ(rows(f), std::vector<int>{5});
}

namespace {

// The walk's own position after whole periods, one addition at a time: the reference for
// draw_dash_pass_periods.
double walked_periods(const std::vector<double>& dash, double s, double target) {
  for (;;) {
    double end = s;
    for (double v : dash) end += v;
    if (!(end > s) || end > target) return s;
    s = end;
  }
}

}  // namespace

// Passing whole periods at once lands on the very double the walk reaches one addition at a
// time, also where every addition rounds (positions of 2^32 and more, lengths with bits far
// below the unit there, lengths that round half way and so to even).
TEST_F(StrokeTest, PassedDashPeriodsLandWhereTheWalkLands) {
  const double tie = std::ldexp(1.0, -21);  // half the unit of the binade [2^32, 2^33)
  const std::vector<std::vector<double>> patterns = {
      {4, 2}, {0.1, 0.2}, {1.0 / 3, 0.7, 0.05, 0.3}, {1 + tie, 0.5 + tie}, {1 + tie, 0.5},
      {0.75 + 3 * tie, 2.5 + tie, 0.001, 1e-12}, {1e-7, 0.02}, {123.456, 7.0 / 9}};
  const std::vector<std::pair<double, double>> ranges = {
      {0, 3e5}, {1.75, 2.5e5}, {4294967296.0 - 1e4, 4294967296.0 + 2e5},
      {6e9, 6e9 + 1.5e5}, {8589934592.0 - 3e4, 8589934592.0 + 3e4}, {1e6, 1e6 - 5}};
  for (size_t pi = 0; pi < patterns.size(); ++pi) {
    for (const auto& [from, target] : ranges) {
      const double want = walked_periods(patterns[pi], from, target);
      const double got = draw_dash_pass_periods(patterns[pi].data(),
                                                static_cast<int32_t>(patterns[pi].size()), from,
                                                target);
      ASSERT_EQ(got, want) << "pattern " << pi << " from " << from << " to " << target;
    }
  }
}

// Lines much longer than the picture, with resolved patterns whose positions round, walk
// only the periods near the picture and paint exactly what walking every piece paints:
// pen widths 1 and 3, open and closed polylines with segments crossing, missing and ending
// on the picture.
TEST_F(StrokeTest, DashedLinesPassTheirUnseenPeriodsUnchanged) {
  const std::vector<std::vector<double>> patterns = {
      {4, 2}, {0.1, 0.2}, {1.0 / 3, 0.7, 0.05, 0.3}, {2.75, 1e-12, 0.3, 1.1}, {7, 0.01}};
  const std::vector<std::vector<IntPoint>> lines = {
      {{-30000, 3}, {30000, 29}},
      {{-7000, -5000}, {20, 10}, {35, 13000}, {-9000, 17}},
      {{20000, -5}, {-20000, 40}, {20000, 600}, {3, 3}},
      {{5, 5}, {-40000, 5}, {-40000, 900}, {21, 900}}};
  for (size_t pi = 0; pi < patterns.size(); ++pi) {
    for (size_t li = 0; li < lines.size(); ++li) {
      for (int width : {1, 3}) {
        const bool closed = li % 2 == 1;
        ArrayDesc* got = counting("got", 40, 33, width);
        ArrayDesc* want = counting("want", 40, 33, width);
        for (const char* n : {"got", "want"}) {
          cmd_draw_dash(n, static_cast<int32_t>(patterns[pi].size()), patterns[pi].data());
        }
        const int32_t count = static_cast<int32_t>(lines[li].size());
        draw_select_target("want");
        stroke_dashed_polyline_every_piece(want, 40, 33, lines[li].data(), count, closed);
        draw_select_target("got");
        stroke_dashed_polyline(got, 40, 33, lines[li].data(), count, closed);
        EXPECT_FALSE(painted(want).empty()) << "pattern " << pi << " line " << li;
        EXPECT_TRUE(cells(got) == cells(want))
            << "pattern " << pi << " line " << li << " width " << width;
      }
    }
  }
}

// Dashed lines across the whole int32 range end at once with the dash phase of the full
// walk: rows of 4-pixel dashes and 2-pixel gaps counted from x = -2^31 (+ 2 mod 6), also
// after a column of length 2^31 - 11 (3 mod 6) that misses the picture.
TEST_F(StrokeTest, HostileDashedLinesDrawOnlyTheirVisiblePart) {
  const double pattern[2] = {4, 2};
  struct Case {
    const char* what;
    std::vector<IntPoint> points;
    int32_t width;
    int shift;  // x + shift (mod 6) is the place in the pattern on row 10; -1: not checked
  } cases[] = {
      {"a one-pixel row", {{INT32_MIN, 10}, {INT32_MAX, 10}}, 1, 2},
      {"a miss, then a row", {{INT32_MIN, INT32_MAX}, {INT32_MIN, 10}, {INT32_MAX, 10}}, 1, 5},
      {"a wide row", {{INT32_MIN, 10}, {INT32_MAX, 10}}, 3, -1},
      {"a row and back", {{INT32_MIN, 10}, {INT32_MAX, 10}, {INT32_MIN, 10}}, 1, -1},
      {"the diagonal", {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}}, 1, -1},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = counting("a", 100, 100, c.width);
    cmd_draw_dash("a", 2, pattern);
    draw_select_target("a");
    stroke_dashed_polyline(a, 100, 100, c.points.data(), static_cast<int32_t>(c.points.size()), 0);
    EXPECT_FALSE(painted(a).empty()) << c.what;
    if (c.shift >= 0) {
      for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(pixel(a, x, 10).r, (x + c.shift) % 6 == 5 ? 0 : 1) << c.what << " x " << x;
      }
      EXPECT_EQ(rows(a), std::vector<int>{10}) << c.what;
    }
  }
  // The same through the path stroke.
  ArrayDesc* e = counting("e", 100, 100);
  cmd_draw_dash("e", 2, pattern);
  cmd_draw_moveto("e", INT32_MIN, 10);
  cmd_draw_lineto("e", INT32_MAX, 10);
  cmd_draw_stroke("e");
  EXPECT_EQ(painted(e).size(), 83u);
  EXPECT_EQ(rows(e), std::vector<int>{10});
}
