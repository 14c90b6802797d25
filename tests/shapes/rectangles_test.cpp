// Rectangles and rounded rectangles: filled areas, the 9 x 9 supersampled outlines and their
// coverage, the rounded inside test, point arrays, the plain twin for zero radii and the
// polyline outline beyond the canvas limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"
#include "shapes/shape_canvas.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"

namespace {

using shapetest::black_canvas;
using shapetest::channel;
using shapetest::lit;
using shapetest::PixelSet;
using shapetest::snapshot;

PixelSet box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  PixelSet out;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) out.insert({x, y});
  }
  return out;
}

PixelSet border(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  PixelSet out = box(x0, y0, x1, y1);
  for (const auto& p : box(x0 + 1, y0 + 1, x1 - 1, y1 - 1)) out.erase(p);
  return out;
}

// A 40 x 30 picture with a half-transparent stroke (a pixel painted twice shows), or with a
// LOCAL image stroke of a 3 x 2 tile with one see-through cell (the anchor shows).
ArrayDesc* outline_target(const char* name, bool tiles) {
  ArrayDesc* a = black_canvas(name, 40, 30);
  if (tiles) {
    ArrayDesc* img = black_canvas("TILE", 3, 2);
    const double cells[6][4] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 0},
                                {200, 200, 0, 255}, {0, 200, 200, 128}, {77, 33, 11, 255}};
    for (int i = 0; i < 6; ++i) {
      for (int k = 0; k < 4; ++k) {
        array_slot_set_number(img, array_option_base() + 4 * i + k, cells[i][k]);
      }
    }
    cmd_draw_strokeset_image(name, "TILE", "LOCAL");
    cmd_draw_fillset_image(name, "TILE", "LOCAL");
  } else {
    cmd_draw_strokeset(name, 200, 100, 50, 128);
    cmd_draw_fillset(name, 30, 100, 250, 128);
  }
  draw_select_target(name);
  return a;
}

// The one-pixel rounded outline, or the filled rounded rectangle, as the whole pixel list
// strokes or fills it: the plain route.
void roundrect_plain(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx,
                     int32_t ry, bool filled = false) {
  ArrayDesc* t = draw_select_target(name);
  shape_clamp_corner_radii(w, h, &rx, &ry);
  if (w < 1 || h < 1) return;
  if (rx < 1 && ry < 1) {
    if (filled) {
      cmd_draw_rect_filled(name, x, y, w, h);
    } else {
      cmd_draw_rect(name, x, y, w, h);
    }
    return;
  }
  array_make_unique(t);
  ShapeList list(shape_roundrect_capacity(w, h, rx, ry));
  shape_roundrect_pixel_points(x, y, w, h, rx, ry, list.points, &list.count);
  if (filled) {
    shape_fill_closed(t, t->width, t->height, list.points, list.count);
  } else {
    shape_stroke_closed(t, t->width, t->height, list.points, list.count);
  }
}

// The antialiased rounded outline the plain way: every subpixel row on its own, the outer
// shape's run without the inner one's added run by run.
bool roundrect_outline_by_sub_rows(ArrayDesc* t, int32_t bx, int32_t by, int32_t bw, int32_t bh,
                                   int32_t rx, int32_t ry) {
  const double f = kShapeAaFactor;
  const double cx = (f * bx + f * (static_cast<double>(bx) + bw - 1)) / 2 + 4;
  const double cy = (f * by + f * (static_cast<double>(by) + bh - 1)) / 2 + 4;
  const double hw = (f * bw - 1) / 2, hh = (f * bh - 1) / 2;
  const double u = (f * std::max(1, t->draw.penWidth) - 1) / 2;
  const ShapeRoundedRows outer = shape_rounded_rows(cx, cy, hw + u, hh + u, f * rx + u, f * ry + u);
  const ShapeRoundedRows inner = shape_rounded_rows(cx, cy, hw - u, hh - u, f * rx - u, f * ry - u);
  const bool hole = hw - u > 0 && hh - u > 0;
  return shape_supersample(
      t, t->width, t->height, kShapeAaFactor, std::floor(cx - (hw + u) - 2),
      std::floor(cy - (hh + u) - 2), std::ceil(cx + (hw + u) + 2), std::ceil(cy + (hh + u) + 2),
      static_cast<int64_t>(std::floor(cx - (hw + u) - 1)),
      static_cast<int64_t>(std::floor(cy - (hh + u) - 1)), [&](int64_t sy, auto&& add) {
        const auto y = static_cast<double>(sy);
        int64_t oa = 0, ob = -1, ia = 0, ib = -1;
        if (!shape_rounded_row(outer, y, &oa, &ob)) return;
        if (!hole || !shape_rounded_row(inner, y, &ia, &ib) || ib < oa || ia > ob) {
          add(oa, ob);
          return;
        }
        if (oa < ia) add(oa, ia - 1);
        if (ib < ob) add(ib + 1, ob);
      });
}

// Every cell of two pictures bit for bit (texts as texts), and their element kinds.
void expect_same_cells(const ArrayDesc* got, const ArrayDesc* want) {
  ASSERT_EQ(array_elem_kind(got), array_elem_kind(want));
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(got->width) * got->height * 4; ++i) {
    const double g = array_slot_number(got, base + i), w = array_slot_number(want, base + i);
    ASSERT_TRUE(std::memcmp(&g, &w, sizeof g) == 0 &&
                array_slot_is_text(got, base + i) == array_slot_is_text(want, base + i))
        << "pixel " << (i / 4) % got->width << "," << (i / 4) / got->width << " channel "
        << i % 4 << " is " << g << ", run by run " << w;
  }
}

}  // namespace

using Rectangles = orvtest::RuntimeTest;

TEST_F(Rectangles, FilledAreasSampleThePixelCentres) {
  struct Case {
    int32_t x, y, w, h;
    PixelSet want;
  } cases[] = {
      {2, 3, 10, 10, box(2, 3, 10, 11)},
      {2, 3, 1, 1, {}},
      {2, 3, 1, 6, {}},
      {2, 3, 5, 2, box(2, 3, 5, 3)},
      {2, 3, 0, 4, {}},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = black_canvas("T", 20, 20);
    cmd_draw_rect_filled("T", c.x, c.y, c.w, c.h);
    EXPECT_EQ(lit(a), c.want) << c.w << "x" << c.h;
  }
  ArrayDesc* a = black_canvas("T", 20, 20);
  cmd_draw_rect_filled("T", 2, 3, 10, 10);
  EXPECT_EQ(lit(a).size(), 81u);
}

TEST_F(Rectangles, AntialiasedOutlineCoverage) {
  // Pen 1: exactly the plain outline, each border pixel fully covered.
  ArrayDesc* a = black_canvas("T", 30, 30);
  cmd_draw_antialias("T", 1);
  cmd_draw_rect("T", 5, 5, 10, 10);
  ArrayDesc* b = black_canvas("U", 30, 30);
  cmd_draw_rect("U", 5, 5, 10, 10);
  EXPECT_EQ(lit(b), border(5, 5, 14, 14));
  EXPECT_EQ(snapshot(a), snapshot(b));
  // Pen 2: border pixels full, the outer neighbours 5/9, the inner ones 4/9.
  ArrayDesc* c = black_canvas("V", 30, 30);
  cmd_draw_antialias("V", 1);
  cmd_draw_width("V", 2);
  cmd_draw_rect("V", 5, 5, 10, 10);
  for (int32_t y = 7; y <= 12; ++y) {
    EXPECT_DOUBLE_EQ(channel(c, 5, y, 0), 255);
    EXPECT_DOUBLE_EQ(channel(c, 14, y, 0), 255);
    EXPECT_DOUBLE_EQ(channel(c, 4, y, 0), 255.0 * 5 / 9);
    EXPECT_DOUBLE_EQ(channel(c, 15, y, 0), 255.0 * 5 / 9);
    EXPECT_DOUBLE_EQ(channel(c, 6, y, 0), 255.0 * 4 / 9);
    EXPECT_DOUBLE_EQ(channel(c, 13, y, 0), 255.0 * 4 / 9);
    EXPECT_DOUBLE_EQ(channel(c, 9, y, 0), 0);
  }
  EXPECT_DOUBLE_EQ(channel(c, 4, 4, 0), 255.0 * 25 / 81);  // the outer corner
  // A 1 x 1 outline is one fully covered pixel.
  ArrayDesc* d = black_canvas("W", 10, 10);
  cmd_draw_antialias("W", 1);
  cmd_draw_rect("W", 3, 4, 1, 1);
  EXPECT_EQ(lit(d), (PixelSet{{3, 4}}));
  EXPECT_EQ(channel(d, 3, 4, 0), 255);
}

TEST_F(Rectangles, DashTransformAndPlainRouteDrawThePolyline) {
  ArrayDesc* a = black_canvas("T", 30, 30);
  cmd_draw_antialias("T", 1);
  const double dash[2] = {2, 2};
  cmd_draw_dash("T", 2, dash);
  cmd_draw_rect("T", 5, 5, 10, 10);
  ArrayDesc* b = black_canvas("U", 30, 30);
  cmd_draw_dash("U", 2, dash);
  cmd_draw_rect("U", 5, 5, 10, 10);
  // With the dash the supersampling is left to the polyline renderer, so the two differ
  // only by antialiasing: the same pixels are touched.
  EXPECT_EQ(lit(a), lit(b));
  EXPECT_LT(lit(b).size(), border(5, 5, 14, 14).size());
}

TEST_F(Rectangles, RoundedInsideTest) {
  struct Case {
    double px, py, cx, cy, hw, hh, rx, ry;
    bool in;
  } cases[] = {
      {0, 0, 0, 0, 10, 5, 2, 2, true},     {10, 0, 0, 0, 10, 5, 2, 2, true},
      {10.1, 0, 0, 0, 10, 5, 2, 2, false}, {9, 4, 0, 0, 10, 5, 2, 2, true},
      {9.9, 4.9, 0, 0, 10, 5, 2, 2, false}, {-9, -4, 0, 0, 10, 5, 2, 2, true},
      {10, 5, 0, 0, 10, 5, 0, 0, true},    {10, 5, 0, 0, 10, 5, 3, 0, true},
      {0, 0, 0, 0, -1, 5, 0, 0, false},    {9.5, 4.5, 0, 0, 10, 5, -4, 99, true}, {10.5, 4.5, 0, 0, 10, 5, -4, 99, false},
      {5, 0, 0, 0, 5, 5, 99, 99, true},    {3.6, 3.6, 0, 0, 5, 5, 99, 99, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape_roundrect_contains(c.px, c.py, c.cx, c.cy, c.hw, c.hh, c.rx, c.ry), c.in)
        << c.px << "," << c.py << " r " << c.rx << "," << c.ry;
  }
}

// The rounded shape's rows hold exactly the columns the inside test takes, for the outer
// and inner shapes of outlines on grids of every factor from 1 to 16: boxes of one pixel and
// of millions, radii of none, one, beyond half a side and of the largest size, pens of 1 to
// 20 (inner shapes that vanish among them). Small shapes are scanned whole; in large ones the
// rows and columns next to the corners' ends, around the ends of every row's run and a
// random set. Rows worked out several at once hold the same runs.
TEST_F(Rectangles, RoundedRowsHoldTheInsideTestsColumns) {
  struct Box {
    int32_t w, h, rx, ry;
  } boxes[] = {{1, 1, 1, 1},     {2, 1, 1, 0},     {7, 9, 10, 10},     {30, 24, 6, 4},
               {17, 13, 0, 5},   {17, 13, 5, 0},   {6, 6, 1, 1},       {3, 40, 2, 30},
               {25, 20, 12, 10}, {1, 30, 3, 3},    {900, 900, 100, 100},
               {1 << 24, 1 << 23, 5, 1 << 22},     {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
               {INT32_MAX, 5, 3, INT32_MAX}};
  std::mt19937_64 rng(1217);
  constexpr int64_t kWhole = 600;  // shapes up to this many subpixels across are scanned whole
  for (int32_t f = 1; f <= 16; ++f) {
    for (const Box& b : boxes) {
      for (int32_t pen = 1; pen <= 20; pen += (f % 2 ? 1 : 3)) {
        int32_t rx = b.rx, ry = b.ry;
        shape_clamp_corner_radii(b.w, b.h, &rx, &ry);
        const int32_t bx = -3 + f, by = 2 - f;
        const double cx = (1.0 * f * bx + 1.0 * f * (static_cast<double>(bx) + b.w - 1)) / 2 + (f - 1) / 2.0;
        const double cy = (1.0 * f * by + 1.0 * f * (static_cast<double>(by) + b.h - 1)) / 2 + (f - 1) / 2.0;
        const double hw = (1.0 * f * b.w - 1) / 2, hh = (1.0 * f * b.h - 1) / 2;
        const double u = (1.0 * f * pen - 1) / 2;
        for (const double side : {u, -u}) {
          const double w = hw + side, h = hh + side, r = 1.0 * f * rx + side, q = 1.0 * f * ry + side;
          const ShapeRoundedRows rows = shape_rounded_rows(cx, cy, w, h, r, q);
          const std::string what = "factor " + std::to_string(f) + " box " + std::to_string(b.w) +
                                   "x" + std::to_string(b.h) + " radii " + std::to_string(rx) +
                                   "," + std::to_string(ry) + " pen " + std::to_string(pen) +
                                   (side > 0 ? " outer" : " inner");
          auto check_row = [&](double y, const std::vector<double>& xs) {
            int64_t first = 0, last = -1;
            const bool any = shape_rounded_row(rows, y, &first, &last);
            for (const double x : xs) {
              const bool in = any && x >= static_cast<double>(first) && x <= static_cast<double>(last);
              ASSERT_EQ(in, shape_roundrect_contains(x, y, cx, cy, w, h, r, q))
                  << what << " at " << x << "," << y << ": run " << any << " " << first << ".." << last;
            }
          };
          // The rows y0 .. y0 + n - 1 at once hold the runs of each row on its own.
          auto check_batch = [&](double y0, int32_t n) {
            int64_t firsts[kShapeRoundedBatch], lasts[kShapeRoundedBatch];
            shape_rounded_row_batch(rows, y0, n, firsts, lasts);
            for (int32_t k = 0; k < n; ++k) {
              int64_t first = 1, last = 0;
              const bool any = shape_rounded_row(rows, y0 + k, &first, &last);
              ASSERT_EQ(any, firsts[k] <= lasts[k]) << what << " row " << y0 + k << " of " << n;
              if (any) {
                ASSERT_EQ(first, firsts[k]) << what << " row " << y0 + k << " of " << n;
                ASSERT_EQ(last, lasts[k]) << what << " row " << y0 + k << " of " << n;
              }
            }
          };
          const double top = std::floor(cy - std::fabs(h) - 2), bottom = std::ceil(cy + std::fabs(h) + 2);
          const double left = std::floor(cx - std::fabs(w) - 2), right = std::ceil(cx + std::fabs(w) + 2);
          if (right - left <= kWhole && bottom - top <= kWhole) {
            std::vector<double> xs;
            for (double x = left; x <= right; ++x) xs.push_back(x);
            for (double y = top; y <= bottom; ++y) check_row(y, xs);
            int32_t n = 1;
            for (double y = top; y <= bottom; y += n, n = n % kShapeRoundedBatch + 1) {
              check_batch(y, static_cast<int32_t>(std::min<double>(n, bottom - y + 1)));
            }
            continue;
          }
          // Rows at the ends and next to the corners' ends, and random ones.
          std::vector<double> ys;
          const double straight = h - std::min(std::max(q, 0.0), std::max(h, 0.0));
          for (const double at : {top, bottom, std::floor(cy - straight), std::ceil(cy + straight),
                                  std::floor(cy)}) {
            for (double y = at - 12; y <= at + 12; ++y) ys.push_back(y);
          }
          for (int i = 0; i < 60; ++i) ys.push_back(top + std::floor((bottom - top) * (rng() % 1000003) / 1000003.0));
          for (const double y : ys) {
            int64_t first = 0, last = -1;
            std::vector<double> xs;
            if (shape_rounded_row(rows, y, &first, &last)) {
              for (int64_t k = -12; k <= 12; ++k) {
                xs.push_back(static_cast<double>(first + k));
                xs.push_back(static_cast<double>(last + k));
              }
            }
            for (int64_t k = -12; k <= 12; ++k) {
              xs.push_back(std::floor(cx) + static_cast<double>(k));
              xs.push_back(left + static_cast<double>(k + 12));
              xs.push_back(right - static_cast<double>(k + 12));
            }
            for (int i = 0; i < 40; ++i) xs.push_back(left + std::floor((right - left) * (rng() % 1000003) / 1000003.0));
            check_row(y, xs);
            check_batch(y - kShapeRoundedBatch / 2, kShapeRoundedBatch);
          }
        }
      }
    }
  }
}

TEST_F(Rectangles, AntialiasedRoundedOutline) {
  ArrayDesc* a = black_canvas("T", 40, 30);
  cmd_draw_antialias("T", 1);
  cmd_draw_roundrect("T", 5, 5, 21, 15, 4, 4);
  // A straight side covers four subpixel columns of the outermost pixel column and four of
  // the column outside it.
  EXPECT_DOUBLE_EQ(channel(a, 5, 12, 0), 255.0 * 4 / 9);
  EXPECT_DOUBLE_EQ(channel(a, 4, 12, 0), 255.0 * 4 / 9);
  EXPECT_DOUBLE_EQ(channel(a, 6, 12, 0), 0);
  EXPECT_DOUBLE_EQ(channel(a, 15, 5, 0), 255.0 * 4 / 9);
  EXPECT_DOUBLE_EQ(channel(a, 15, 12, 0), 0);
  EXPECT_LT(channel(a, 5, 5, 0), 255.0 * 2 / 81);  // the rounded-off corner: one subpixel
  // A pen wider than twice the radius keeps the interior cut out.
  ArrayDesc* b = black_canvas("U", 50, 50);
  cmd_draw_antialias("U", 1);
  cmd_draw_width("U", 12);
  cmd_draw_roundrect("U", 5, 5, 31, 31, 2, 2);
  EXPECT_EQ(channel(b, 20, 20, 0), 0);
  EXPECT_EQ(channel(b, 5, 20, 0), 255);
}

// The antialiased rounded outline is marked a pixel row at a time, each side across the
// row's sub-rows at once, the rows beside the straight sides worked out once and the corner
// rows below the middle taken from their mirrors above it: it covers exactly the subpixels
// the runs of each subpixel row on its own cover. Boxes on, across and off the picture, thin
// ones whose corners meet, radii of none to beyond half a side and of the largest size, boxes
// of the largest size, corners taller than the rows kept, a table and a random set, pens 1 to 20
// on bytes and a few of them on sixteen-bit values, fractions and texts, with a see-through
// stroke, a clip and LOCAL image tiles.
TEST_F(Rectangles, RoundedOutlinesByPixelRowsCoverTheSubRowRuns) {
  struct Case {
    int32_t x, y, w, h, rx, ry;
    int32_t width = 41, height = 33;  // the picture's size
  } table[] = {{5, 5, 21, 15, 4, 4},       {-7, 3, 30, 40, 9, 2},     {2, -30, 12, 90, 0, 5},
               {3, 4, 2, 25, 3, 3},        {10, 9, 1, 7, 2, 2},       {12, 3, 20, 1, 4, 4},
               {5, 5, 2, 2, 1, 1},         {8, 8, 3, 2, 1, 0},        {4, 5, 9, 7, 40, 2},
               {0, 0, 33, 27, 100, 1},     {50, 50, 12, 12, 6, 6},    {-40, -40, 90, 80, 20, 30},
               {1, 2, 36, 27, 1, 1},       {6, 3, 1, 9, 1, 1},        {-3, -2, 46, 35, 23, 17},
               {10, 10, INT32_MAX, INT32_MAX, 5, 5},
               {-20, -30, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
               {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 7, 7},
               {INT32_MIN / 2, 5, INT32_MAX, 20, INT32_MAX, 7},
               {12, -1000000, 20, 2000000, 9, 1000000},
               {-2000, 10, 4000, 3000, 2000, 1500},
               // Corners taller than the rows kept for their mirrors, whole and cut off.
               {2, 3, 20, 612, 9, 300, 24, 620},
               {2, -100, 20, 700, 5, 350, 24, 620},
               {1, 40, 22, 560, 10, 280, 24, 600}};
  std::vector<Case> cases(std::begin(table), std::end(table));
  std::mt19937 gen(20261216);
  std::uniform_int_distribution<int32_t> pos(-30, 45), size(1, 60), radius(1, 40);
  for (int i = 0; i < 60; ++i) {
    cases.push_back({pos(gen), pos(gen), size(gen), size(gen), radius(gen), radius(gen)});
  }
  enum Kind { kBytes, kSixteenBit, kFractions, kTexts };
  enum Paint { kSolid, kSeeThrough, kClipped, kTiles };
  struct Setup {
    Kind kind;
    Paint paint;
  } setups[] = {{kBytes, kSolid},      {kBytes, kSeeThrough},  {kBytes, kClipped},
                {kBytes, kTiles},      {kSixteenBit, kSeeThrough}, {kFractions, kSolid},
                {kFractions, kClipped}, {kTexts, kSeeThrough}};
  // A picture with a gradient in green, in the setup's storage and paint.
  const auto target = [](const char* name, const Setup& s, int32_t pen, const Case& c) {
    ArrayDesc* a = black_canvas(name, c.width, c.height);
    const int64_t base = array_option_base();
    for (int64_t i = 0; i < int64_t{c.width} * c.height; ++i) {
      array_slot_set_number(a, base + 4 * i + 1, (i * 7) % 256);
    }
    if (s.kind == kSixteenBit) array_slot_set_number(a, base + 4 * 40, 300);
    if (s.kind == kFractions) array_slot_set_number(a, base + 4 * 41 + 2, 0.25);
    if (s.kind == kTexts) array_slot_set_text(a, base + 4 * 42 + 1, "12");
    if (s.paint == kSeeThrough) cmd_draw_strokeset(name, 200, 100, 50, 128);
    if (s.paint == kClipped) {
      cmd_draw_moveto(name, 3, 2);
      cmd_draw_lineto(name, 38, 6);
      cmd_draw_lineto(name, 22, 31);
      cmd_draw_closepath(name);
      cmd_draw_clip(name);
    }
    if (s.paint == kTiles) {
      ArrayDesc* img = black_canvas("TILE", 3, 2);
      for (int64_t i = 0; i < 6; ++i) array_slot_set_number(img, base + 4 * i + i % 3, 40 * i + 20);
      array_slot_set_number(img, base + 4 * 2 + 3, 0);
      cmd_draw_strokeset_image(name, "TILE", "LOCAL");
    }
    cmd_draw_antialias(name, 1);
    cmd_draw_width(name, pen);
    return draw_select_target(name);
  };
  // Every pen on bytes with a solid stroke; a few on the other storage kinds and paints.
  const std::vector<int32_t> every_pen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const std::vector<int32_t> some_pens = {1, 2, 3, 8, 20};
  for (const Setup& s : setups) {
    const bool first = &s == setups;
    for (const Case& c : cases) {
      for (const int32_t pen : first ? every_pen : some_pens) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) +
                     "x" + std::to_string(c.h) + " r " + std::to_string(c.rx) + "," +
                     std::to_string(c.ry) + " pen " + std::to_string(pen) + " kind " +
                     std::to_string(s.kind) + " paint " + std::to_string(s.paint));
        target("T", s, pen, c);
        cmd_draw_roundrect("T", c.x, c.y, c.w, c.h, c.rx, c.ry);
        ArrayDesc* want = target("U", s, pen, c);
        int32_t rx = c.rx, ry = c.ry;
        shape_clamp_corner_radii(c.w, c.h, &rx, &ry);
        if (rx < 1 && ry < 1) continue;  // the rectangle's outline
        ASSERT_TRUE(roundrect_outline_by_sub_rows(want, c.x, c.y, c.w, c.h, rx, ry));
        expect_same_cells(array_find("T"), want);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// The corner rows below the middle take the means of their mirrors above where they hold
// the same values: on a ground of one fraction (the rows alike about the middle), drawn
// three times over one target with a solid and a see-through paint, boxes with corners
// shorter and taller than the rows kept, whole and cut off by the picture's edge: every cell
// what the runs of each subpixel row on their own give.
TEST_F(Rectangles, RoundedOutlinesOnAnEvenGroundMatchTheSubRowRuns) {
  struct Case {
    int32_t x, y, w, h, rx, ry;
    int32_t width, height;
  } cases[] = {{5, 5, 30, 22, 6, 6, 41, 33},   {2, 3, 36, 27, 17, 13, 41, 33},
               {-4, 6, 50, 20, 9, 9, 41, 33},  {3, -5, 30, 30, 8, 8, 41, 33},
               {2, 3, 20, 612, 9, 300, 24, 620}};
  for (const bool solid : {true, false}) {
    for (const Case& c : cases) {
      for (const int32_t pen : {1, 3, 8}) {
        const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                 std::to_string(c.w) + "x" + std::to_string(c.h) + " pen " +
                                 std::to_string(pen) + (solid ? " solid" : " see-through");
        for (const char* name : {"T", "U"}) {
          ArrayDesc* a = black_canvas(name, c.width, c.height);
          const int64_t base = array_option_base();
          for (int64_t i = 0; i < int64_t{c.width} * c.height; ++i) {
            for (int k = 0; k < 3; ++k) array_slot_set_number(a, base + 4 * i + k, 200.3);
          }
          if (solid) cmd_draw_penset(name, 0, 0, 0, 255);
          if (!solid) cmd_draw_strokeset(name, 200, 100, 50, 128);
          cmd_draw_antialias(name, 1);
          cmd_draw_width(name, pen);
        }
        for (int pass = 0; pass < 3; ++pass) {
          draw_select_target("T");
          cmd_draw_roundrect("T", c.x, c.y, c.w, c.h, c.rx, c.ry);
          ASSERT_TRUE(roundrect_outline_by_sub_rows(draw_select_target("U"), c.x, c.y, c.w, c.h,
                                                    c.rx, c.ry))
              << what;
        }
        SCOPED_TRACE(what);
        expect_same_cells(array_find("T"), array_find("U"));
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(Rectangles, ZeroRadiiAreThePlainRectangle) {
  struct Case {
    int32_t rx, ry;
  } cases[] = {{0, 0}, {-3, 0}, {0, -1}};
  for (const Case& c : cases) {
    for (int antialias = 0; antialias <= 1; ++antialias) {
      ArrayDesc* a = black_canvas("T", 30, 30);
      ArrayDesc* b = black_canvas("U", 30, 30);
      cmd_draw_antialias("T", antialias);
      cmd_draw_antialias("U", antialias);
      cmd_draw_width("T", 2);
      cmd_draw_width("U", 2);
      cmd_draw_roundrect("T", 3, 4, 12, 9, c.rx, c.ry);
      cmd_draw_rect("U", 3, 4, 12, 9);
      cmd_draw_roundrect_filled("T", 16, 4, 12, 9, c.rx, c.ry);
      cmd_draw_rect_filled("U", 16, 4, 12, 9);
      EXPECT_EQ(snapshot(a), snapshot(b));
      cmd_draw_roundrect_array("P", "T", 3, 4, 12, 9, c.rx, c.ry);
      cmd_draw_rect_array("Q", "U", 3, 4, 12, 9);
      EXPECT_EQ(shapetest::contents("P"), shapetest::contents("Q"));
    }
  }
  // rx 5, ry 0 still rounds: its corners are straight runs, the outline a closed loop.
  cmd_draw_roundrect_array("P", "T", 0, 0, 12, 6, 5, 0);
  std::vector<double> v = shapetest::contents("P");
  EXPECT_EQ(v.front(), 5);
  EXPECT_EQ(v[v.size() - 2], 5);
}

TEST_F(Rectangles, PointArrays) {
  black_canvas("T", 20, 20);
  cmd_draw_rect_array("P", "T", 1, 2, 3, 2);
  EXPECT_EQ(shapetest::contents("P"), (std::vector<double>{1, 2, 3, 2, 3, 3, 1, 3, 1, 2}));
  cmd_draw_rect_array("P", "T", 1, 2, 0, 2);
  EXPECT_TRUE(shapetest::contents("P").empty());
  EXPECT_EQ(array_find("P")->used_count, 0);
  cmd_draw_roundrect_array("P", "T", 1, 2, 5, -2, 2, 2);
  EXPECT_TRUE(shapetest::contents("P").empty());
  // Rounded: radius 10 on a width of 7 clamps to 3; the list is closed.
  cmd_draw_roundrect_array("P", "T", 0, 0, 7, 12, 10, 10);
  std::vector<double> v = shapetest::contents("P");
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[v.size() - 2], 3);
  EXPECT_EQ(v[v.size() - 1], 0);
  // Under a scale the rounded list is built in user space and mapped back.
  cmd_draw_scale("T", 2, 2);
  cmd_draw_roundrect_array("P", "T", 1, 1, 9, 9, 2, 2);
  v = shapetest::contents("P");
  EXPECT_EQ(v[0], 6);  // scaled; mapping back undoes origin and translation only
  EXPECT_EQ(v[1], 2);
}

TEST_F(Rectangles, FilledRoundedRectangle) {
  ArrayDesc* a = black_canvas("T", 40, 40);
  cmd_draw_roundrect_filled("T", 5, 5, 21, 21, 5, 5);
  const size_t n = lit(a).size();
  EXPECT_LT(n, 400u);
  EXPECT_GT(n, 400u - 4 * 25);
  EXPECT_EQ(channel(a, 15, 15, 0), 255);
  EXPECT_EQ(channel(a, 5, 5, 0), 0);
}

TEST_F(Rectangles, BeyondTheCanvasLimitsThePolylineOutline) {
  // 4000 x 9 = 36000 subpixel columns: the antialiased rectangle, rounded rectangle and arc
  // fall back to their polyline outlines instead of drawing nothing.
  ArrayDesc* a = black_canvas("T", 4000, 100);
  ArrayDesc* b = black_canvas("U", 4000, 100);
  cmd_draw_antialias("T", 1);
  for (const char* n : {"T", "U"}) {
    cmd_draw_rect(n, 10, 10, 30, 20);
    cmd_draw_roundrect(n, 50, 10, 30, 20, 6, 6);
    cmd_draw_arc(n, 120, 50, 30, 0, 120, "CW", 0);
  }
  EXPECT_EQ(snapshot(a), snapshot(b));
  const PixelSet got = lit(a);
  EXPECT_TRUE(got.count({10, 10}));
  EXPECT_TRUE(got.count({65, 10}));
  EXPECT_TRUE(got.count({150, 50}));
}

// Under a transform the rounded list holds two points per side: a box of the largest size
// draws at once (outline, filled and point array forms). Under a scale it draws on the
// picture exactly what a box that merely runs off it draws there (only the list's far points
// differ); under a rotation its far sides take another slope, so only the near points agree.
TEST_F(Rectangles, TransformedRoundedBoxesOfTheLargestSize) {
  struct Case {
    const char* what;
    bool rotate;
    int32_t x, y, rx, ry;
  } cases[] = {
      {"scaled", false, 10, 10, 5, 5},
      {"scaled, one radius", false, 10, 10, 0, 7},
      {"rotated", true, 30, -20, 12, 4},
  };
  for (const Case& c : cases) {
    ArrayDesc* huge = black_canvas("T", 100, 100);
    ArrayDesc* large = black_canvas("U", 100, 100);
    for (const char* n : {"T", "U"}) {
      if (c.rotate) {
        cmd_draw_rotate(n, 10);
      } else {
        cmd_draw_scale(n, 2, 2);
      }
      cmd_draw_fillset(n, 0, 90, 0, 255);
    }
    cmd_draw_roundrect("T", c.x, c.y, INT32_MAX, INT32_MAX, c.rx, c.ry);
    cmd_draw_roundrect_filled("T", c.x + 3, c.y + 3, INT32_MAX, INT32_MAX, c.rx, c.ry);
    cmd_draw_roundrect("U", c.x, c.y, 1000, 1000, c.rx, c.ry);
    cmd_draw_roundrect_filled("U", c.x + 3, c.y + 3, 1000, 1000, c.rx, c.ry);
    EXPECT_FALSE(lit(huge).empty()) << c.what;
    if (!c.rotate) {
      EXPECT_EQ(snapshot(huge), snapshot(large)) << c.what;
    }
    cmd_draw_roundrect_array("P", "T", c.x, c.y, INT32_MAX, INT32_MAX, c.rx, c.ry);
    const std::vector<double> far = shapetest::contents("P");
    cmd_draw_roundrect_array("P", "U", c.x, c.y, 1000, 1000, c.rx, c.ry);
    const std::vector<double> near = shapetest::contents("P");
    // The list starts on the top side and ends with the top-left arc and the close: those
    // lie near the corner (x, y); the far corners saturate in pixel space and lose points.
    ASSERT_GE(far.size(), 12u) << c.what;
    ASSERT_GE(near.size(), 12u) << c.what;
    EXPECT_EQ(far[0], near[0]) << c.what;
    EXPECT_EQ(far[1], near[1]) << c.what;
    EXPECT_TRUE(std::equal(far.end() - 10, far.end(), near.end() - 10)) << c.what;
  }
}

// The filled rounded rectangle on an untransformed target lists each edge by its two ends:
// with a half-transparent fill it paints exactly what the whole pixel-by-pixel list paints
// (boxes on, across and off the picture, radii clamped, zero or one-sided, thin boxes), and
// a box of the largest size fills at once what a box that merely runs off the picture fills.
TEST_F(Rectangles, FilledRoundedBoxesFillFromTheirEdgeEnds) {
  struct Case {
    int32_t x, y, w, h, rx, ry;
  } cases[] = {{5, 5, 21, 15, 4, 4},  {-7, 3, 30, 40, 9, 2},  {2, -30, 12, 90, 0, 5},
               {3, 4, 2, 25, 3, 3},   {10, 9, 1, 7, 2, 2},    {-40, -40, 90, 80, 20, 30},
               {0, 0, 33, 27, 100, 1}, {50, 50, 12, 12, 6, 6}, {12, 3, 20, 1, 4, 4}};
  for (const Case& c : cases) {
    ArrayDesc* got = black_canvas("T", 40, 30);
    ArrayDesc* want = black_canvas("U", 40, 30);
    for (const char* n : {"T", "U"}) cmd_draw_fillset(n, 200, 100, 50, 128);
    cmd_draw_roundrect_filled("T", c.x, c.y, c.w, c.h, c.rx, c.ry);
    int32_t rx = c.rx, ry = c.ry;
    shape_clamp_corner_radii(c.w, c.h, &rx, &ry);
    if (rx >= 1 || ry >= 1) {
      draw_select_target("U");
      ShapeList list(shape_roundrect_capacity(c.w, c.h, rx, ry));
      shape_roundrect_pixel_points(c.x, c.y, c.w, c.h, rx, ry, list.points, &list.count);
      if (list.count > 1) shape_fill_closed(want, 40, 30, list.points, list.count);
    } else {
      cmd_draw_rect_filled("U", c.x, c.y, c.w, c.h);
    }
    EXPECT_EQ(snapshot(got), snapshot(want)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  ArrayDesc* huge = black_canvas("T", 100, 100);
  ArrayDesc* large = black_canvas("U", 100, 100);
  cmd_draw_roundrect_filled("T", 10, 10, INT32_MAX, INT32_MAX, 5, 5);
  cmd_draw_roundrect_filled("U", 10, 10, 1000, 1000, 5, 5);
  EXPECT_FALSE(lit(huge).empty());
  EXPECT_EQ(snapshot(huge), snapshot(large));
  cmd_draw_roundrect_filled("T", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 20, 20);
}

// The one-pixel outline of an untransformed rounded rectangle is walked side by side and
// corner by corner near the picture, and its fill takes the corner arcs near the picture
// only: each paints exactly what the whole pixel list paints (half-transparent and LOCAL
// tile paints; boxes on, across and off the picture, thin and one-sided, radii clamped,
// corner arcs of thousands of samples), on a table and a random set.
TEST_F(Rectangles, UntransformedRoundedBoxesAreTheWholeListsShapes) {
  struct Case {
    int32_t x, y, w, h, rx, ry;
  } table[] = {{5, 5, 21, 15, 4, 4},        {-7, 3, 30, 40, 9, 2},     {2, -30, 12, 90, 0, 5},
               {3, 4, 2, 25, 3, 3},         {10, 9, 1, 7, 2, 2},       {12, 3, 20, 1, 4, 4},
               {-40, -40, 90, 80, 20, 30},  {0, 0, 33, 27, 100, 1},    {50, 50, 12, 12, 6, 6},
               {5, 5, 2, 2, 1, 1},          {8, 8, 3, 2, 1, 0},        {-4990, 3, 10000, 9000, 5000, 4500},
               {20, -2990, 9000, 6000, 4000, 3000}, {-3000, -3000, 3030, 3020, 3000, 3000}};
  std::vector<Case> cases(std::begin(table), std::end(table));
  std::mt19937 gen(20261215);
  std::uniform_int_distribution<int32_t> pos(-60, 60), size(1, 150), radius(-2, 90);
  for (int i = 0; i < 300; ++i) {
    cases.push_back({pos(gen), pos(gen), size(gen), size(gen), radius(gen), radius(gen)});
  }
  for (bool filled : {false, true}) {
    for (bool tiles : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) +
                     "x" + std::to_string(c.h) + " r " + std::to_string(c.rx) + "," +
                     std::to_string(c.ry) + (tiles ? " tiles" : "") + (filled ? " filled" : ""));
        ArrayDesc* got = outline_target("T", tiles);
        if (filled) {
          cmd_draw_roundrect_filled("T", c.x, c.y, c.w, c.h, c.rx, c.ry);
        } else {
          cmd_draw_roundrect("T", c.x, c.y, c.w, c.h, c.rx, c.ry);
        }
        ArrayDesc* want = outline_target("U", tiles);
        roundrect_plain("U", c.x, c.y, c.w, c.h, c.rx, c.ry, filled);
        ASSERT_EQ(snapshot(got), snapshot(want));
      }
    }
  }
}

// Boxes and corner radii no point list could hold draw their one-pixel outline and their
// fill at once: what a box that merely runs off the picture draws, or the known pixels of a
// corner arc of radius 2^30 - 1 whose leftmost point lies on the picture.
TEST_F(Rectangles, UntransformedRoundedBoxesOfHostileSize) {
  struct Case {
    const char* what;
    int32_t x, y, w, h, rx, ry;
    int32_t lx, ly, lw, lh;  // the box that runs off the picture (lw = 0: none)
  } cases[] = {
      {"2^24 box", 10, 10, 1 << 24, 1 << 24, 5, 5, 10, 10, 1000, 1000},
      {"largest box", 10, 10, INT32_MAX, INT32_MAX, 5, 5, 10, 10, 1000, 1000},
      {"largest box, largest radii", -20, -30, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
      {"small box, largest radii", 10, 10, 20, 12, INT32_MAX, INT32_MAX, 10, 10, 20, 12},
      {"largest box from the far corner", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 7, 7, 0, 0, 0, 0},
      {"left arc of radius 2^30 - 1", 10, 50 - (INT32_MAX / 2), INT32_MAX, INT32_MAX, INT32_MAX,
       INT32_MAX, 0, 0, 0, 0},
  };
  for (bool filled : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (filled ? ", filled" : ""));
      ArrayDesc* huge = black_canvas("T", 100, 100);
      const auto draw = [&](const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
        if (filled) {
          cmd_draw_roundrect_filled(name, x, y, w, h, c.rx, c.ry);
        } else {
          cmd_draw_roundrect(name, x, y, w, h, c.rx, c.ry);
        }
      };
      draw("T", c.x, c.y, c.w, c.h);
      if (c.lw > 0) {
        ArrayDesc* large = black_canvas("U", 100, 100);
        if (c.lw == c.w) {
          roundrect_plain("U", c.lx, c.ly, c.lw, c.lh, c.rx, c.ry, filled);
        } else {
          draw("U", c.lx, c.ly, c.lw, c.lh);
        }
        EXPECT_FALSE(lit(huge).empty());
        EXPECT_EQ(snapshot(huge), snapshot(large));
      }
    }
    // The last box's left arc has its leftmost point at (10, 50); within sqrt(2^30) rows of
    // it the arc stays in its column: column 10 is the whole outline on the picture, and the
    // fill takes every pixel from that column rightwards.
    ArrayDesc* arc = array_find("T");
    EXPECT_EQ(lit(arc), filled ? box(10, 0, 99, 99) : box(10, 0, 10, 99)) << filled;
  }
}
