// Rectangles and rounded rectangles (see rectangles.h).
#include "runtime/shapes/rectangles.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/lanes.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/system.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"

namespace {

constexpr double kF = kShapeAaFactor;

// The corner list: five points at most.
constexpr int32_t kCornerListPoints = 5;

int32_t pen_width(const ArrayDesc* t) { return std::max(1, t->draw.penWidth); }

// The pixel box of the user rectangle.
struct Box {
  int32_t x, y, w, h;
};
Box pixel_box(const ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  Box b{};
  draw_transformed_rect_bounds(&t->draw, x, y, w, h, &b.x, &b.y, &b.w, &b.h);
  return b;
}

// The radii clamped as the rounded entry points clamp them: by the user size under a
// transform, else by the pixel box.
void clamp_radii(const ArrayDesc* t, int32_t w, int32_t h, int32_t* rx, int32_t* ry) {
  if (draw_transform_is_active(t)) {
    shape_clamp_corner_radii(w, h, rx, ry);
  } else {
    const Box b = pixel_box(t, 0, 0, w, h);
    shape_clamp_corner_radii(b.w, b.h, rx, ry);
  }
}

// The closed rounded list: in pixel space from the pixel box without a transform, else in
// user space through it.
void rounded_list(const ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx,
                  int32_t ry, ShapeList* list) {
  if (draw_transform_is_active(t)) {
    shape_roundrect_user_points(t, x, y, w, h, rx, ry, list->points, &list->count);
  } else {
    const Box b = pixel_box(t, x, y, w, h);
    shape_roundrect_pixel_points(b.x, b.y, b.w, b.h, rx, ry, list->points, &list->count);
  }
}

int32_t rounded_capacity(const ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h,
                         int32_t rx, int32_t ry) {
  if (draw_transform_is_active(t)) return shape_roundrect_user_capacity(w, h, rx, ry);
  const Box b = pixel_box(t, x, y, w, h);
  return shape_roundrect_capacity(b.w, b.h, rx, ry);
}

bool supersampled_route(const ArrayDesc* t) {
  return t->draw.antialias && !t->draw.aaPass && !draw_transform_is_active(t) &&
         !draw_is_dash_active(&t->draw);
}

// A whole subpixel column held in 64 bits.
int64_t column(double v) { return num_trunc_int64_sat(std::clamp(v, -4e18, 4e18)); }

// A run of whole subpixel columns, none when first > last.
struct Run {
  int64_t first = 1, last = 0;
};

// The columns a .. b without c .. d (either range may be empty) as a left and a right run.
void split_difference(int64_t a, int64_t b, int64_t c, int64_t d, Run* left, Run* right) {
  *left = Run{};
  *right = Run{};
  if (a > b) return;
  if (c > d || d < a || c > b) {
    *left = {a, b};
    return;
  }
  if (a < c) *left = {a, c - 1};
  if (d < b) *right = {d + 1, b};
}

}  // namespace

bool shape_roundrect_contains(double px, double py, double cx, double cy, double half_width,
                              double half_height, double rx, double ry) {
  if (half_width < 0 || half_height < 0) return false;
  rx = std::min(std::max(rx, 0.0), half_width);
  ry = std::min(std::max(ry, 0.0), half_height);
  const double dx = std::fabs(px - cx);
  const double dy = std::fabs(py - cy);
  const double ox = dx - (half_width - rx);
  const double oy = dy - (half_height - ry);
  if (ox <= 0 && oy <= 0) return true;
  if (ox <= 0) return dy <= half_height;
  if (oy <= 0) return dx <= half_width;
  if (rx <= 0 || ry <= 0) return false;
  return (ox / rx) * (ox / rx) + (oy / ry) * (oy / ry) <= 1;
}

namespace {

// shape_roundrect_contains for the columns of one row of g, dy from the centre line and oy
// past the straight part: the same operations in the same order, with what depends on the
// row alone taken out of the column test.
struct RowTest {
  const ShapeRoundedRows& g;
  double oy, qy;
  bool corner, beside;
  RowTest(const ShapeRoundedRows& shape, double dy, double past)
      : g(shape), oy(past), qy(0), corner(past > 0 && shape.rx > 0 && shape.ry > 0),
        beside(dy <= shape.half_height) {
    if (corner) qy = (oy / g.ry) * (oy / g.ry);
  }
  bool inside(int64_t x) const {
    const double dx = std::fabs(static_cast<double>(x) - g.cx);
    const double ox = dx - g.sx;
    if (ox <= 0 && oy <= 0) return true;
    if (ox <= 0) return beside;
    if (oy <= 0) return dx <= g.half_width;
    if (!corner) return false;
    return (ox / g.rx) * (ox / g.rx) + qy <= 1;
  }
};

// The column nearest the centre line of g on its right side (or on it).
int64_t centre_column(const ShapeRoundedRows& g) { return column(std::ceil(g.cx)); }

// Where the edge of the row oy past the straight part lies, from the geometry: a column from
// c0 on at the row's last one or near it, for the test to settle.
inline int64_t edge_guess(const ShapeRoundedRows& g, int64_t c0, double oy) {
  double reach = g.half_width;
  if (oy > 0) {
    reach = g.half_width - g.rx;
    if (g.rx > 0 && g.ry > 0) {
      const double q = oy / g.ry;
      reach += g.rx * std::sqrt(std::max(0.0, 1 - q * q));
    }
  }
  return std::max(c0, column(std::floor(g.cx + reach)));
}

// The run's other end: the columns are symmetric about cx.
int64_t mirrored(const ShapeRoundedRows& g, int64_t last) { return column(2 * g.cx) - last; }

// shape_rounded_row for a row dy from the centre line, oy past the straight part.
bool rounded_row_at(const ShapeRoundedRows& g, double dy, double oy, int64_t* first,
                    int64_t* last) {
  const RowTest test(g, dy, oy);
  // Its columns are one run symmetric about cx: the test depends on |x - cx| alone and, the
  // coordinates being multiples of one half (so |x - cx| and the offsets are exact), never
  // turns true again once it has turned false going outwards. So the guessed column settles
  // the last one: outwards while the test holds, else (none when not even at c0) inwards
  // until it does.
  const int64_t c0 = centre_column(g);
  int64_t c = edge_guess(g, c0, oy);
  if (test.inside(c)) {
    while (test.inside(c + 1)) ++c;
  } else {
    if (c == c0 || !test.inside(c0)) return false;
    do {
      --c;
    } while (!test.inside(c));
  }
  *last = c;
  *first = mirrored(g, c);
  return true;
}

}  // namespace

ShapeRoundedRows shape_rounded_rows(double cx, double cy, double half_width, double half_height,
                                    double rx, double ry) {
  ShapeRoundedRows g;
  g.cx = cx;
  g.cy = cy;
  g.half_width = half_width;
  g.half_height = half_height;
  g.empty = half_width < 0 || half_height < 0;
  if (g.empty) return g;
  // The clamped radii and the straight parts, worked out as the inside test works them out.
  g.rx = std::min(std::max(rx, 0.0), half_width);
  g.ry = std::min(std::max(ry, 0.0), half_height);
  g.sx = half_width - g.rx;
  g.sy = half_height - g.ry;
  // Every row with oy <= 0 asks the same of its columns (dy enters the test only past the
  // straight part), so the straight part's run is found once, from the row of dy = 0.
  g.straight_any = rounded_row_at(g, 0, -g.sy, &g.straight_first, &g.straight_last);
  return g;
}

namespace {

// Whether row y of g lies beside the straight sides (oy <= 0 in shape_rounded_row), where
// every row has the same run; an empty shape's rows have none alike. The coordinates being
// multiples of one half, the rows for which this holds are one stretch.
bool straight_row(const ShapeRoundedRows& g, double y) {
  return g.empty || std::fabs(y - g.cy) - g.sy <= 0;
}

}  // namespace

bool shape_rounded_row(const ShapeRoundedRows& g, double y, int64_t* first, int64_t* last) {
  if (g.empty) return false;
  const double dy = std::fabs(y - g.cy);
  const double oy = dy - g.sy;
  if (oy <= 0) {
    *first = g.straight_first;
    *last = g.straight_last;
    return g.straight_any;
  }
  return rounded_row_at(g, dy, oy, first, last);
}

namespace {

// The first loop of shape_rounded_row_batch four rows at a time: each row's dy and oy, the
// guess of its last column (edge_guess) and whether the test settles it there, with the
// operations of RowTest, edge_guess and inside in the same order, lane by lane. The columns
// are whole numbers held as doubles (column clamps them to +-4e18, where they and the one
// after each are the doubles their integers convert to).
PLAT_WIDE_LOOPS
void guess_rows(const ShapeRoundedRows& g, double y0, int32_t n, int64_t c0, double* dys,
                double* oys, int64_t* last, bool* settled) {
  const V4d zero{}, one = {1, 1, 1, 1};
  const V4d cx = {g.cx, g.cx, g.cx, g.cx}, cy = {g.cy, g.cy, g.cy, g.cy};
  const V4d sx = {g.sx, g.sx, g.sx, g.sx}, sy = {g.sy, g.sy, g.sy, g.sy};
  const V4d hw = {g.half_width, g.half_width, g.half_width, g.half_width};
  const V4d hh = {g.half_height, g.half_height, g.half_height, g.half_height};
  const V4d rx = {g.rx, g.rx, g.rx, g.rx}, ry = {g.ry, g.ry, g.ry, g.ry};
  const auto from = static_cast<double>(c0);
  const V4d lowest = {from, from, from, from}, lo = {-4e18, -4e18, -4e18, -4e18};
  const V4d hi = {4e18, 4e18, 4e18, 4e18};
  const bool radii = g.rx > 0 && g.ry > 0;
  const V4l radii_lanes = {-radii, -radii, -radii, -radii};
  const double s = g.half_width - g.rx;
  const V4d straight_reach = {s, s, s, s};
  for (int32_t k = 0; k < n; k += 4) {
    const V4d y = {y0 + k, y0 + (k + 1), y0 + (k + 2), y0 + (k + 3)};
    V4d dy;
    four_fabs(y - cy, &dy);
    const V4d oy = dy - sy;
    const V4l past = oy > zero, corner = past & radii_lanes, beside = dy <= hh;
    const V4d q = oy / ry;
    const V4d qq = q * q;
    const V4d qy = corner ? qq : zero;
    const V4d rest = one - qq;
    const V4d under_root = zero < rest ? rest : zero;
    const V4d root = {std::sqrt(under_root[0]), std::sqrt(under_root[1]),
                      std::sqrt(under_root[2]), std::sqrt(under_root[3])};
    const V4d rounded = straight_reach + rx * root;
    V4d reach = past ? (radii ? rounded : straight_reach) : hw;
    V4d c = cx + reach;
    four_floor(&c);
    c = c < lo ? lo : hi < c ? hi : c;
    c = lowest < c ? c : lowest;
    // RowTest::inside at columns x.
    auto inside = [&](const V4d& x, V4l* in) {
      V4d dx;
      four_fabs(x - cx, &dx);
      const V4d ox = dx - sx;
      const V4l straight_x = ox <= zero, straight_y = oy <= zero, within = dx <= hw;
      const V4l round = corner & ((ox / rx) * (ox / rx) + qy <= one);
      *in = straight_x & straight_y ? straight_x
            : straight_x            ? beside
            : straight_y            ? within
                                    : round;
    };
    const V4d next = c + one;
    V4l at, after;
    inside(c, &at);
    inside(next, &after);
    const V4l holds = at & ~after;
    for (int i = 0; i < 4 && k + i < n; ++i) {
      dys[k + i] = dy[i];
      oys[k + i] = oy[i];
      last[k + i] = static_cast<int64_t>(c[i]);
      settled[k + i] = holds[i] != 0;
    }
  }
}

}  // namespace

void shape_rounded_row_batch(const ShapeRoundedRows& g, double y0, int32_t n, int64_t* first,
                             int64_t* last) {
  n = std::clamp(n, 0, kShapeRoundedBatch);
  if (g.empty) {
    std::fill(first, first + n, 1);
    std::fill(last, last + n, 0);
    return;
  }
  // Each row's guess and the test on both sides of it, four rows side by side; the rows the
  // guess does not settle walk from it.
  double dys[kShapeRoundedBatch], oys[kShapeRoundedBatch];
  bool settled[kShapeRoundedBatch];
  guess_rows(g, y0, n, centre_column(g), dys, oys, last, settled);
  for (int32_t k = 0; k < n; ++k) {
    if (oys[k] <= 0) {
      first[k] = g.straight_any ? g.straight_first : 1;
      last[k] = g.straight_any ? g.straight_last : 0;
    } else if (settled[k]) {
      first[k] = mirrored(g, last[k]);
    } else if (!rounded_row_at(g, dys[k], oys[k], &first[k], &last[k])) {
      first[k] = 1;
      last[k] = 0;
    }
  }
}

namespace {

// The rounded outline: the subpixels inside the outer shape and, when there is a hole, not
// inside the inner one.
struct RoundedOutline {
  ShapeRoundedRows outer, inner;
  bool hole = false;
};

// One side of the outline across the sub-rows of a pixel row: the runs a[j] .. b[j] of
// sub-row j, none where a[j] > b[j].
struct OutlineSide {
  int64_t a[kShapeAaFactor], b[kShapeAaFactor];
};

// The outer and inner runs of the sub-rows of a pixel row: sub-row j's in oa[j] .. ob[j] and
// ia[j] .. ib[j], none where a > b.
struct PixelRowRuns {
  int64_t oa[kShapeAaFactor], ob[kShapeAaFactor], ia[kShapeAaFactor], ib[kShapeAaFactor];
};

// The runs of sub-rows j0 .. j1 of pixel row y (the inner ones only when there is a hole).
void pixel_row_runs(const RoundedOutline& o, int64_t y, int32_t j0, int32_t j1,
                    PixelRowRuns* runs) {
  const auto top = static_cast<double>(y * kShapeAaFactor + j0);
  shape_rounded_row_batch(o.outer, top, j1 - j0 + 1, runs->oa + j0, runs->ob + j0);
  if (o.hole) shape_rounded_row_batch(o.inner, top, j1 - j0 + 1, runs->ia + j0, runs->ib + j0);
}

// Sub-rows j0 .. j1 of the runs split into the left and right sides (the outer run without
// the inner one); the other sub-rows get none.
void outline_sides(bool hole, const PixelRowRuns& runs, int32_t j0, int32_t j1,
                   OutlineSide* left, OutlineSide* right) {
  for (int32_t j = 0; j < kShapeAaFactor; ++j) {
    Run l, r;
    if (j >= j0 && j <= j1 && runs.oa[j] <= runs.ob[j]) {
      if (hole) {
        split_difference(runs.oa[j], runs.ob[j], runs.ia[j], runs.ib[j], &l, &r);
      } else {
        split_difference(runs.oa[j], runs.ob[j], 0, -1, &l, &r);
      }
    }
    left->a[j] = l.first;
    left->b[j] = l.last;
    right->a[j] = r.first;
    right->b[j] = r.last;
  }
}

// On a pixel row where the hole begins or ends, some sub-rows run across the whole shape
// while the others stop at the hole. The columns over the hole that every holed sub-row
// leaves out go from the whole sub-rows to a call of their own (the masks come out the
// same): that call covers its pixels alike, so their means are worked out once instead of
// pixel by pixel. False, the sides left as they are, on any other row.
bool split_across(const PixelRowRuns& runs, int32_t j0, int32_t j1, OutlineSide* left,
                  OutlineSide* right, OutlineSide* across) {
  // The columns h0 .. h1 every holed sub-row leaves out; those every whole one covers.
  int64_t h0 = INT64_MIN, h1 = INT64_MAX, whole_a = INT64_MIN, whole_b = INT64_MAX;
  bool holed = false, whole = false;
  for (int32_t j = j0; j <= j1; ++j) {
    if (runs.oa[j] > runs.ob[j]) continue;
    if (runs.ia[j] <= runs.ib[j]) {
      holed = true;
      h0 = std::max(h0, runs.ia[j]);
      h1 = std::min(h1, runs.ib[j]);
    } else {
      whole = true;
      whole_a = std::max(whole_a, runs.oa[j]);
      whole_b = std::min(whole_b, runs.ob[j]);
    }
  }
  // Every whole sub-row keeps columns on both sides of h0 .. h1.
  if (!holed || !whole || h0 > h1 || whole_a >= h0 || whole_b <= h1) return false;
  for (int32_t j = 0; j < kShapeAaFactor; ++j) {
    const bool split = j >= j0 && j <= j1 && runs.oa[j] <= runs.ob[j] && runs.ia[j] > runs.ib[j];
    across->a[j] = split ? h0 : 1;
    across->b[j] = split ? h1 : 0;
    if (split) {
      left->b[j] = h0 - 1;
      right->a[j] = h1 + 1;
      right->b[j] = runs.ob[j];
    }
  }
  return true;
}

// Marks the outline's runs of sub-rows j0 .. j1 of the current pixel row: its left and right
// sides across the sub-rows, and on a row where the hole begins or ends the columns over it
// as a call of their own (split_across).
void add_outline_row(ShapeCoverage* c, bool hole, const PixelRowRuns& runs, int32_t j0,
                     int32_t j1) {
  OutlineSide rows[2], across;
  outline_sides(hole, runs, j0, j1, &rows[0], &rows[1]);
  if (hole && split_across(runs, j0, j1, &rows[0], &rows[1], &across)) {
    shape_coverage_add_rows(c, rows[0].a, rows[0].b);
    shape_coverage_add_rows(c, across.a, across.b);
    shape_coverage_add_rows(c, rows[1].a, rows[1].b);
    return;
  }
  shape_coverage_add_rows(c, rows[0].a, rows[0].b);
  shape_coverage_add_rows(c, rows[1].a, rows[1].b);
}

// Pixel rows whose runs are kept for their mirrors below the middle: a bounded block on the
// stack (about 36 KiB); the rows past them are worked out again.
constexpr int64_t kKeptRows = 256;
static_assert(kKeptRows <= ShapeCoverage::kMirrorSlots);

// The runs of a pixel row's sub-rows by their last columns (each run being symmetric about
// cx), kNoRun for none.
constexpr int64_t kNoRun = INT64_MIN;
struct KeptRow {
  int64_t outer[kShapeAaFactor], inner[kShapeAaFactor];
};

void keep_row(const RoundedOutline& o, const PixelRowRuns& runs, KeptRow* kept) {
  for (int32_t j = 0; j < kShapeAaFactor; ++j) {
    kept->outer[j] = runs.oa[j] <= runs.ob[j] ? runs.ob[j] : kNoRun;
    kept->inner[j] = o.hole && runs.ia[j] <= runs.ib[j] ? runs.ib[j] : kNoRun;
  }
}

// The runs of the mirror row of a kept one: sub-row j has those of its sub-row f - 1 - j.
void mirror_row(const RoundedOutline& o, const KeptRow& kept, PixelRowRuns* runs) {
  auto set = [](const ShapeRoundedRows& g, int64_t last, int64_t* a, int64_t* b) {
    *a = last == kNoRun ? 1 : mirrored(g, last);
    *b = last == kNoRun ? 0 : last;
  };
  for (int32_t j = 0; j < kShapeAaFactor; ++j) {
    const int32_t i = kShapeAaFactor - 1 - j;
    set(o.outer, kept.outer[i], &runs->oa[j], &runs->ob[j]);
    set(o.inner, kept.inner[i], &runs->ia[j], &runs->ib[j]);
  }
}

// Whether every sub-row of pixel row y lies beside the straight sides of both shapes, so
// that its runs are those of every other such row.
bool straight_pixel_row(const RoundedOutline& o, int64_t y) {
  const auto top = static_cast<double>(y * kShapeAaFactor);
  const double bottom = top + (kShapeAaFactor - 1);
  const bool inner = !o.hole || o.inner.empty ||
                     (straight_row(o.inner, top) && straight_row(o.inner, bottom));
  return inner && straight_row(o.outer, top) && straight_row(o.outer, bottom);
}

// The first pixel row from the top of the target to the middle row (mirror / 2, of the
// pixel rows y and mirror - y) whose sub-rows all lie beside the straight sides, or the
// row after those when none does: the rows down to the middle are not beside the straight
// sides and then are, so it is found by halving.
int64_t first_straight_row(const RoundedOutline& o, int64_t mirror, int32_t height) {
  int64_t lo = 0, hi = std::min<int64_t>(height - 1, mirror >> 1) + 1;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (straight_pixel_row(o, mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

}  // namespace

bool shape_roundrect_outline_aa(ArrayDesc* t, int32_t width, int32_t height, int32_t bx,
                                int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry) {
  if (!t || bw < 1 || bh < 1) return true;
  const double cx = (kF * bx + kF * (static_cast<double>(bx) + bw - 1)) / 2 + 4;
  const double cy = (kF * by + kF * (static_cast<double>(by) + bh - 1)) / 2 + 4;
  const double hw = (kF * bw - 1) / 2;
  const double hh = (kF * bh - 1) / 2;
  const double u = (kF * pen_width(t) - 1) / 2;
  RoundedOutline o;
  o.outer = shape_rounded_rows(cx, cy, hw + u, hh + u, kF * rx + u, kF * ry + u);
  o.inner = shape_rounded_rows(cx, cy, hw - u, hh - u, kF * rx - u, kF * ry - u);
  o.hole = hw - u > 0 && hh - u > 0;
  const int64_t ax = num_trunc_int64_sat(std::floor(cx - (hw + u) - 1));
  const int64_t ay = num_trunc_int64_sat(std::floor(cy - (hh + u) - 1));
  const double sx0 = std::floor(cx - (hw + u) - 2), sx1 = std::ceil(cx + (hw + u) + 2);
  const double sy0 = std::floor(cy - (hh + u) - 2), sy1 = std::ceil(cy + (hh + u) + 2);
  // A pixel row at a time, each side across its sub-rows at once. The rows beside the
  // straight sides all have the runs of the first of them, worked out once.
  OutlineSide straight[2];
  bool straight_known = false;
  // Both shapes depend on |sy - cy| alone, and cy lies midway between the sub-rows of two
  // pixel rows (or in the middle one): sub-row j of pixel row y has the runs of sub-row
  // f - 1 - j of pixel row mirror - y. The whole rows above the middle from the first one
  // scanned that are not beside the straight sides and whose mirrors lie on the target are
  // kept for their mirrors.
  const int64_t mirror = 2 * static_cast<int64_t>(by) + bh - 1;
  const int64_t straight_from = first_straight_row(o, mirror, height);
  const int64_t kept_lo =
      std::max({int64_t{0}, mirror - (height - 1), column(std::floor(sy0 / kF))});
  const int64_t kept_hi =
      std::min({straight_from - 1, (mirror - 1) >> 1, kept_lo + kKeptRows - 1});
  KeptRow kept[kKeptRows];
  bool known[kKeptRows] = {};
  return shape_supersample_rows(
      t, width, height, kShapeAaFactor, sx0, sy0, sx1, sy1, ax, ay,
      [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
        const bool whole = j0 == 0 && j1 == kShapeAaFactor - 1;
        if (whole && straight_pixel_row(o, y)) {
          if (!straight_known) {
            PixelRowRuns runs;
            pixel_row_runs(o, y, j0, j1, &runs);
            outline_sides(o.hole, runs, j0, j1, &straight[0], &straight[1]);
          }
          straight_known = true;
          shape_coverage_add_rows(c, straight[0].a, straight[0].b);
          shape_coverage_add_rows(c, straight[1].a, straight[1].b);
          // The rows beside the straight sides lie between this one and its mirror.
          shape_coverage_same_rows(c, mirror - straight_from);
          return;
        }
        PixelRowRuns runs;
        const int64_t m = mirror - y;
        if (whole && m >= kept_lo && m <= kept_hi && known[m - kept_lo]) {
          // Its mirror's means, when it holds what its mirror held.
          if (shape_coverage_mirror_row(c, y, static_cast<int32_t>(m - kept_lo))) return;
          mirror_row(o, kept[m - kept_lo], &runs);
        } else {
          pixel_row_runs(o, y, j0, j1, &runs);
          if (whole && y >= kept_lo && y <= kept_hi) {
            keep_row(o, runs, &kept[y - kept_lo]);
            known[y - kept_lo] = true;
            shape_coverage_keep_row(c, static_cast<int32_t>(y - kept_lo));
          }
        }
        add_outline_row(c, o.hole, runs, j0, j1);
      });
}

bool shape_rect_outline_aa(ArrayDesc* t, int32_t width, int32_t height, int32_t bx, int32_t by,
                           int32_t bw, int32_t bh) {
  if (!t || bw < 1 || bh < 1) return true;
  const double left = kF * bx + 4;
  const double right = kF * (static_cast<double>(bx) + bw - 1) + 4;
  const double top = kF * by + 4;
  const double bottom = kF * (static_cast<double>(by) + bh - 1) + 4;
  const double o = (kF * pen_width(t) - 1) / 2;
  const double ol = left - o - 0.5, orr = right + o + 0.5, ot = top - o - 0.5, ob = bottom + o + 0.5;
  const double il = left + o + 0.5, ir = right - o - 0.5, it = top + o + 0.5, ib = bottom - o - 0.5;
  const bool hole = il <= ir && it <= ib;
  const int64_t ax = num_trunc_int64_sat(std::floor(ol));
  const int64_t ay = num_trunc_int64_sat(std::floor(ot));
  const double sx0 = std::floor(left - o - 1.5), sx1 = std::ceil(right + o + 1.5);
  const double sy0 = std::floor(top - o - 1.5), sy1 = std::ceil(bottom + o + 1.5);
  // A subpixel is covered inside the outer box and outside the inner one (bounds included):
  // in a row, the columns ceil(ol) .. floor(orr) without ceil(il) .. floor(ir). A pixel row
  // at a time, as the rounded outline: its sides across the sub-rows at once, so that the
  // rows beside the upright sides repeat the row before and the rows along the others are
  // worked out once for their stretch of alike pixels.
  const int64_t outer_a = column(std::ceil(ol)), outer_b = column(std::floor(orr));
  const int64_t inner_a = column(std::ceil(il)), inner_b = column(std::floor(ir));
  return shape_supersample_rows(
      t, width, height, kShapeAaFactor, sx0, sy0, sx1, sy1, ax, ay,
      [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
        PixelRowRuns runs;
        for (int32_t j = 0; j < kShapeAaFactor; ++j) {
          const auto sy = static_cast<double>(y * kShapeAaFactor + j);
          const bool in = j >= j0 && j <= j1 && sy >= ot && sy <= ob;
          const bool holed = in && hole && sy >= it && sy <= ib;
          runs.oa[j] = in ? outer_a : 1;
          runs.ob[j] = in ? outer_b : 0;
          runs.ia[j] = holed ? inner_a : 1;
          runs.ib[j] = holed ? inner_b : 0;
        }
        add_outline_row(c, hole, runs, j0, j1);
        // The rows whose sub-rows all lie between the inner box's top and bottom (or the
        // outer box's, with no hole) all make these calls.
        const double band_lo = hole ? it : ot, band_hi = hole ? ib : ob;
        const auto sy = static_cast<double>(y * kShapeAaFactor);
        if (j0 == 0 && j1 == kShapeAaFactor - 1 && sy >= band_lo &&
            sy + (kShapeAaFactor - 1) <= band_hi) {
          shape_coverage_same_rows(c, column(std::floor((band_hi - (kF - 1)) / kF)));
        }
      });
}

void cmd_draw_rect(const char* target, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) return;
  array_make_unique(t);
  if (supersampled_route(t)) {
    const Box b = pixel_box(t, x, y, w, h);
    if (shape_rect_outline_aa(t, tw, th, b.x, b.y, b.w, b.h)) return;
  }
  // Too large a canvas draws the polyline outline, antialiased by the polyline renderer
  // as far as it can.
  ShapeList list(kCornerListPoints);
  shape_rect_corner_points(t, x, y, w, h, list.points, &list.count);
  shape_stroke_closed(t, tw, th, list.points, list.count);
}

void cmd_draw_rect_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) return;
  array_make_unique(t);
  ShapeList list(kCornerListPoints);
  shape_rect_corner_points(t, x, y, w, h, list.points, &list.count);
  if (list.count <= 1) return;
  shape_fill_closed(t, tw, th, list.points, list.count);
}

void cmd_draw_rect_array(const char* result, const char* target, int32_t x, int32_t y, int32_t w,
                         int32_t h) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) {
    shape_store_empty(result);
    return;
  }
  ShapeList list(kCornerListPoints);
  shape_rect_corner_points(t, x, y, w, h, list.points, &list.count);
  curve_points_to_array(result, t, list.points, list.count);
}

void cmd_draw_roundrect(const char* target, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t rx, int32_t ry) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) return;
  clamp_radii(t, w, h, &rx, &ry);
  if (rx < 1 && ry < 1) {
    cmd_draw_rect(target, x, y, w, h);
    return;
  }
  array_make_unique(t);
  if (supersampled_route(t)) {
    const Box b = pixel_box(t, x, y, w, h);
    if (shape_roundrect_outline_aa(t, tw, th, b.x, b.y, b.w, b.h, rx, ry)) return;
  }
  if (!draw_transform_is_active(t) && shape_ring_thin_stroke(t)) {
    // The one-pixel outline needs no list: its sides and corners are walked near the picture.
    const Box b = pixel_box(t, x, y, w, h);
    shape_roundrect_stroke_thin(t, tw, th, b.x, b.y, b.w, b.h, rx, ry);
    return;
  }
  if (shape_ring_thin_stroke(t) && shape_corner_segments(rx, ry) >= kShapeRingNearMin) {
    // Under a transform the same from the user list's pieces.
    shape_roundrect_user_stroke_thin(t, tw, th, x, y, w, h, rx, ry);
    return;
  }
  ShapeList list(rounded_capacity(t, x, y, w, h, rx, ry));
  rounded_list(t, x, y, w, h, rx, ry, &list);
  shape_stroke_closed(t, tw, th, list.points, list.count);
}

void cmd_draw_roundrect_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t rx, int32_t ry) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) return;
  clamp_radii(t, w, h, &rx, &ry);
  if (rx < 1 && ry < 1) {
    cmd_draw_rect_filled(target, x, y, w, h);
    return;
  }
  array_make_unique(t);
  if (!draw_transform_is_active(t)) {
    // The edges' runs add nothing to the fill but their ends, the corner arcs nothing away
    // from the picture but the ends of their stretches there.
    const Box b = pixel_box(t, x, y, w, h);
    shape_roundrect_fill(t, tw, th, b.x, b.y, b.w, b.h, rx, ry);
    return;
  }
  if (shape_corner_segments(rx, ry) >= kShapeRingNearMin) {
    // Under a transform the same from the user list's pieces: its corner arcs near the
    // picture, the ends of their stretches away from it.
    shape_roundrect_user_fill(t, tw, th, x, y, w, h, rx, ry);
    return;
  }
  ShapeList list(rounded_capacity(t, x, y, w, h, rx, ry));
  rounded_list(t, x, y, w, h, rx, ry, &list);
  if (list.count <= 1) return;
  shape_fill_closed(t, tw, th, list.points, list.count);
}

void cmd_draw_roundrect_array(const char* result, const char* target, int32_t x, int32_t y,
                              int32_t w, int32_t h, int32_t rx, int32_t ry) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) {
    shape_store_empty(result);
    return;
  }
  clamp_radii(t, w, h, &rx, &ry);
  if (rx < 1 && ry < 1) {
    cmd_draw_rect_array(result, target, x, y, w, h);
    return;
  }
  ShapeList list(rounded_capacity(t, x, y, w, h, rx, ry));
  rounded_list(t, x, y, w, h, rx, ry, &list);
  curve_points_to_array(result, t, list.points, list.count);
}
