// Arcs and pies (see arcs.h).
#include "runtime/shapes/arcs.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/system.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"

namespace {

constexpr double kF = kShapeAaFactor;
constexpr double kEmptySweep = 1e-12;
constexpr double kRadiansToDegrees = 180.0 / 3.141592653589793;
constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;
// The sweep test decides within this many degrees of a boundary ray (its tolerance and the
// rounding of the angle are far smaller); columns that close to a ray are tested one by one.
constexpr double kRaySlack = 1e-7;
// The side of a ray's line is taken from the sign of a cross product when it exceeds this
// many times the point's |dx| + |v|; nearer the line the angle itself decides.
constexpr double kSideMargin = 1e-8;
// Subpixels of margin on each side of a ray's crossing.
constexpr double kBandMargin = 2;
// Columns below this in magnitude are whole doubles, one apart.
constexpr double kExactColumns = 4503599627370496.0;  // 2^52

// Pixel rows whose ring edges are kept for their mirrors below the centre (at most about
// 144 KiB).
constexpr int64_t kArcKeptRows = 1024;

// A whole subpixel column held in 64 bits.
[[gnu::always_inline]] inline int64_t column(double v) {
  return num_trunc_int64_sat(std::clamp(v, -4e18, 4e18));
}

// The last column right of (or on) centre for which inside holds, inside being true at
// from and, going outwards, never true again once false; guess is where the edge should lie.
template <class Inside>
[[gnu::always_inline]] inline int64_t last_inside(int64_t from, double guess, Inside&& inside) {
  int64_t c = std::max(from, column(std::floor(guess)));
  while (c > from && !inside(c)) --c;
  while (inside(c + 1)) ++c;
  return c;
}

// The columns of row v (v != 0; rows measured in the angle's own direction) where the rays
// a little either side of boundary ray k cross it, widened by kBandMargin: false when none
// does.
bool ray_band(const ShapeArcRing& g, int k, double v, double* lo, double* hi) {
  double at[2];
  bool crosses[2];
  for (int i = 0; i < 2; ++i) {
    const double sn = g.ray_sin[k][i];
    crosses[i] = sn * v > 0;
    at[i] = crosses[i] ? g.ccx + v * g.ray_cos[k][i] / sn : 0;
  }
  if (!crosses[0] && !crosses[1]) return false;
  if (crosses[0] && crosses[1]) {
    *lo = std::min(at[0], at[1]);
    *hi = std::max(at[0], at[1]);
  } else {
    // The rays pass the horizontal: the crossings run out to the side it points to.
    const double at_one = crosses[0] ? at[0] : at[1];
    *lo = g.ray_right[k] ? at_one : -HUGE_VAL;
    *hi = g.ray_right[k] ? HUGE_VAL : at_one;
  }
  *lo -= kBandMargin;
  *hi += kBandMargin;
  return true;
}

// The side of a ray's line (cosine c, sine s) the offset (dx, v) lies on, 1 or -1, when its
// cross product exceeds twice the sweep test's margin; else 0.
int clear_side(double c, double s, double dx, double v) {
  const double cross = c * v - s * dx;
  const double margin = (std::fabs(dx) + std::fabs(v)) * kSideMargin;
  return cross > 2 * margin ? 1 : cross < -2 * margin ? -1 : 0;
}

// What the sweep test gives for every offset of the box dx0 .. dx1 by v0 .. v1: 1 for all
// in, 0 for all out, -1 when its corners do not show it. A cross product is linear and the
// margin convex in (dx, v), so when every corner lies beyond twice the margin on the same
// side of a line, every offset of the box lies beyond it on that side, by far more than the
// rounding of either; the test then takes the sides as they are (see
// shape_arc_sweep_holds).
[[gnu::always_inline]] inline int box_side(const ShapeArcSweep& s, double dx0, double dx1,
                                           double v0, double v1) {
  int sides[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const double c = k == 0 ? s.first_cos : s.second_cos;
    const double sn = k == 0 ? s.first_sin : s.second_sin;
    const int side = clear_side(c, sn, dx0, v0);
    if (side == 0 || clear_side(c, sn, dx1, v0) != side || clear_side(c, sn, dx0, v1) != side ||
        clear_side(c, sn, dx1, v1) != side) {
      return -1;
    }
    sides[k] = side;
  }
  const int a = sides[0], b = sides[1];
  return (s.reflex ? !(a < 0 && b > 0) : a > 0 && b < 0) ? 1 : 0;
}

// Joins the covered columns of one ring run, given from left to right, into runs that
// neither overlap nor touch, each going to emit(a, b) once it ends.
template <class Emit>
struct RunJoiner {
  Emit& emit;
  int64_t a = 1, b = 0;
  void add(int64_t x0, int64_t x1) {
    if (a <= b && x0 == b + 1) {
      b = x1;
      return;
    }
    flush();
    a = x0;
    b = x1;
  }
  void flush() {
    if (a <= b) emit(a, b);
    a = 1;
    b = 0;
  }
};

// The columns where the boundary rays cross a row (see ray_band), worked out on the first
// need.
struct RayBands {
  bool known = false;
  int64_t lo[2] = {0, 0}, hi[2] = {0, 0};
  bool crosses[2] = {false, false};
};

// The covered runs of ring run a .. b (within the columns) in the row at v, from left to
// right to emit(a, b): the whole run when the sweep test is sure of it, else the columns
// near a boundary ray one by one and each stretch between them at once.
template <class Emit>
void sweep_run(const ShapeArcRing& g, int64_t a, int64_t b, double v, RayBands* rb,
               Emit&& emit) {
  const ShapeArcSweep& s = g.sweep;
  auto sweep = [&](int64_t sx) {
    return shape_arc_sweep_holds(&s, static_cast<double>(sx) - g.ccx, v);
  };
  const double dxa = static_cast<double>(a) - g.ccx, dxb = static_cast<double>(b) - g.ccx;
  const int side = box_side(s, dxa, dxb, v, v);
  if (side >= 0) {
    if (side == 1) emit(a, b);
    return;
  }
  RunJoiner<Emit> out{emit};
  if (v == 0) {
    // The row through the centre: the angle jumps between 0 and 180 here.
    for (int64_t sx = a; sx <= b; ++sx) {
      if (sweep(sx)) out.add(sx, sx);
    }
    out.flush();
    return;
  }
  if (!rb->known) {
    rb->known = true;
    for (int k = 0; k < 2; ++k) {
      double lo = 0, hi = 0;
      rb->crosses[k] = ray_band(g, k, v, &lo, &hi);
      if (!rb->crosses[k]) continue;
      rb->lo[k] = column(std::floor(std::max(lo, -4e18)));
      rb->hi[k] = column(std::ceil(std::min(hi, 4e18)));
    }
  }
  // Elsewhere in a row the angle runs one way, and the test changes only where a boundary
  // ray crosses: columns near a crossing are tested one by one, each stretch between them
  // once.
  int64_t bands[2][2];
  int n = 0;
  for (int k = 0; k < 2; ++k) {
    if (!rb->crosses[k]) continue;
    const int64_t ba = std::max(a, rb->lo[k]);
    const int64_t bb = std::min(b, rb->hi[k]);
    if (ba > bb) continue;
    bands[n][0] = ba;
    bands[n][1] = bb;
    ++n;
  }
  if (n == 2 && bands[1][0] < bands[0][0]) std::swap(bands[0], bands[1]);
  if (n == 2 && bands[1][0] <= bands[0][1] + 1) {
    bands[0][1] = std::max(bands[0][1], bands[1][1]);
    n = 1;
  }
  int64_t x = a;
  for (int i = 0; i <= n; ++i) {
    const int64_t gap_end = i < n ? bands[i][0] - 1 : b;
    if (x <= gap_end && sweep(x)) out.add(x, gap_end);
    if (i == n) break;
    for (int64_t sx = bands[i][0]; sx <= bands[i][1]; ++sx) {
      if (sweep(sx)) out.add(sx, sx);
    }
    x = bands[i][1] + 1;
  }
  out.flush();
}

// The last column from centre on for which inside (of a column as a double) holds, as
// last_inside finds it from the guess rounded, the floor of where the edge should lie.
// Where the columns are whole doubles (exact), the guess itself when inside holds there and
// not one column further, tested without converting it.
template <class Inside>
[[gnu::always_inline]] inline int64_t edge_from(bool exact, int64_t centre, double rounded,
                                                Inside&& inside) {
  if (exact) {
    const double c = std::max(rounded, static_cast<double>(centre));
    if (inside(c) && !inside(c + 1)) return static_cast<int64_t>(c);
  }
  return last_inside(centre, rounded, [&](int64_t sx) { return inside(static_cast<double>(sx)); });
}

// No edge: the sub-row misses the ring's outer disc, or has no hole.
constexpr int64_t kNoEdge = INT64_MIN;

// The ring's edges in the sub-rows j0 .. j1 of pixel row y (subpixel rows y * f + j): the
// last column from the centre column on inside the disc of ro (outer[j]) and inside the open
// disc of ri (hole[j]), both symmetric about the centre column and exact in their squared
// distances; kNoEdge where the row misses the disc or the hole. The edges' guesses are
// worked out for all the sub-rows first, so that their square roots overlap. A leaf of its
// own so that the wide build rounds and converts with its own instructions.
PLAT_WIDE_LOOPS
void arc_ring_edges(const ShapeArcRing& g, int64_t y, int32_t j0, int32_t j1, int64_t* outer,
                    int64_t* hole) {
  const double ro2 = g.ro * g.ro, ri2 = g.ri * g.ri;
  const int64_t centre = column(g.ccx);
  const double dxc = static_cast<double>(centre) - g.ccx;
  const int64_t top = y * g.factor;
  double dy2[16], outer_at[16], inner_at[16];
  for (int32_t j = j0; j <= j1; ++j) {
    const double dy = static_cast<double>(top + j) - g.ccy;
    dy2[j] = dy * dy;
    outer_at[j] = std::floor(g.ccx + std::sqrt(std::max(0.0, ro2 - dy2[j])));
    inner_at[j] = std::floor(g.ccx + std::sqrt(std::max(0.0, ri2 - dy2[j])));
  }
  for (int32_t j = j0; j <= j1; ++j) {
    const double d = dy2[j];
    auto d2 = [&](double sx) {
      const double dx = sx - g.ccx;
      return dx * dx + d;
    };
    const double at_centre = dxc * dxc + d;
    outer[j] = hole[j] = kNoEdge;
    if (at_centre > ro2) continue;
    outer[j] = edge_from(g.exact, centre, outer_at[j], [&](double sx) { return !(d2(sx) > ro2); });
    if (g.ri > 0 && at_centre < ri2) {
      hole[j] = edge_from(g.exact, centre, inner_at[j], [&](double sx) { return d2(sx) < ri2; });
    }
  }
}

// The ring's runs of the sub-rows j0 .. j1 from their edges (arc_ring_edges), within the
// columns: the left run (or the whole row's) in a[0][j] .. b[0][j], the one right of the hole
// in a[1][j] .. b[1][j], none (a > b) where the row misses the ring.
void arc_ring_runs(const ShapeArcRing& g, int32_t j0, int32_t j1, const int64_t* outer,
                   const int64_t* hole, int64_t (*a)[16], int64_t (*b)[16]) {
  const int64_t centre = column(g.ccx);
  for (int32_t j = j0; j <= j1; ++j) {
    a[0][j] = a[1][j] = 1;
    b[0][j] = b[1][j] = 0;
    if (outer[j] == kNoEdge) continue;
    int64_t left_end = outer[j];
    if (hole[j] != kNoEdge) {
      a[1][j] = std::max<int64_t>(hole[j] + 1, 0);
      b[1][j] = std::min(outer[j], g.last_column);
      left_end = 2 * centre - hole[j] - 1;
    }
    a[0][j] = std::max<int64_t>(2 * centre - outer[j], 0);
    b[0][j] = std::min(left_end, g.last_column);
  }
}

}  // namespace

ShapeArcSweep shape_arc_sweep(double start, double span) {
  ShapeArcSweep s{};
  s.start = start;
  s.span = span;
  const double from = shape_normalize_degrees(start);
  // The rays the sweep runs between counter-clockwise (in its own angles): from the start
  // for a growing sweep, from its end for a falling one.
  const double first = span >= 0 ? from : from + span;
  const double second = span >= 0 ? from + span : from;
  s.first_cos = std::cos(first * kDegreesToRadians);
  s.first_sin = std::sin(first * kDegreesToRadians);
  s.second_cos = std::cos(second * kDegreesToRadians);
  s.second_sin = std::sin(second * kDegreesToRadians);
  s.reflex = std::fabs(span) > 180;
  return s;
}

bool shape_arc_sweep_holds(const ShapeArcSweep* s, double dx, double v) {
  // The sides of the two rays' lines the point lies on. Each cross product is within about
  // 3e-16 (|dx| + |v|) of the one of the exact rays, so beyond the margin its sign is sure
  // and the point lies more than about 5e-7 degrees off both lines: further than the
  // angle test's tolerance and rounding can reach, so that test answers as the exact angles
  // do, and so does the side test (a convex sweep is the points left of its first ray and
  // right of its second, a reflex one all but those right of the first and left of the
  // second).
  const double a = s->first_cos * v - s->first_sin * dx;
  const double b = s->second_cos * v - s->second_sin * dx;
  const double margin = (std::fabs(dx) + std::fabs(v)) * kSideMargin;
  if (std::fabs(a) > margin && std::fabs(b) > margin) {
    return s->reflex ? !(a < 0 && b > 0) : a > 0 && b < 0;
  }
  const double theta = std::atan2(v, dx) * kRadiansToDegrees;
  return shape_angle_in_sweep(nullptr, s->start, s->span, theta);
}

ShapeArcRing shape_arc_ring(int32_t factor, double ccx, double ccy, double ri, double ro,
                            bool math, int64_t last_column, double start, double span) {
  ShapeArcRing g;
  g.factor = factor;
  g.ccx = ccx;
  g.ccy = ccy;
  g.ri = ri;
  g.ro = ro;
  g.math = math;
  g.last_column = last_column;
  g.exact = std::fabs(ccx) + std::fabs(ro) + 4 < kExactColumns;
  g.sweep = shape_arc_sweep(start, span);
  // The boundary rays of the sweep, as angles in degrees, each as the two rays within
  // kRaySlack of it.
  const double rays[2] = {shape_normalize_degrees(start), shape_normalize_degrees(start) + span};
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 2; ++i) {
      const double a = (rays[k] + (i == 0 ? -kRaySlack : kRaySlack)) * kDegreesToRadians;
      g.ray_sin[k][i] = std::sin(a);
      g.ray_cos[k][i] = std::cos(a);
    }
    g.ray_right[k] = std::cos(rays[k] * kDegreesToRadians) > 0;
  }
  return g;
}

namespace {

// shape_arc_pixel_row for sub-rows j0 .. j1 (within 0 .. f - 1) whose ring edges are known.
unsigned arc_pixel_row_parts(const ShapeArcRing* g, int64_t y, int32_t j0, int32_t j1,
                             const int64_t* outer, const int64_t* hole, ShapeArcRowRuns* out,
                             void (*more)(void* ctx, int32_t j, int64_t a, int64_t b),
                             void* ctx) {
  const int32_t f = g->factor;
  int64_t ra[2][16], rb[2][16];
  arc_ring_runs(*g, j0, j1, outer, hole, ra, rb);
  unsigned used = 0;
  // Sets up part l (no runs in any sub-row) on its first run.
  auto open = [&](int l) {
    if (used & (1u << l)) return;
    used |= 1u << l;
    for (int32_t j = 0; j < f; ++j) {
      out->a[l][j] = 1;
      out->b[l][j] = 0;
    }
  };
  for (int k = 0; k < 2; ++k) {
    // The box the part's runs lie in: when the sweep test gives the same for all of it, the
    // runs are the ring's.
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    int32_t first = -1, last = -1;
    for (int32_t j = j0; j <= j1; ++j) {
      if (ra[k][j] > rb[k][j]) continue;
      lo = std::min(lo, ra[k][j]);
      hi = std::max(hi, rb[k][j]);
      if (first < 0) first = j;
      last = j;
    }
    if (first < 0) continue;
    auto v_of = [&](int32_t j) {
      const double dy = static_cast<double>(y * f + j) - g->ccy;
      return g->math ? -dy : dy;
    };
    const int side = box_side(g->sweep, static_cast<double>(lo) - g->ccx,
                              static_cast<double>(hi) - g->ccx, v_of(first), v_of(last));
    if (side == 0) continue;
    if (side == 1) {
      open(2 * k);
      for (int32_t j = first; j <= last; ++j) {
        out->a[2 * k][j] = ra[k][j];
        out->b[2 * k][j] = rb[k][j];
      }
      continue;
    }
    // Else each sub-row on its own, the runs next to a boundary ray cut column by column.
    for (int32_t j = first; j <= last; ++j) {
      if (ra[k][j] > rb[k][j]) continue;
      RayBands bands;
      int n = 0;
      sweep_run(*g, ra[k][j], rb[k][j], v_of(j), &bands, [&](int64_t x0, int64_t x1) {
        if (n < 2) {
          open(2 * k + n);
          out->a[2 * k + n][j] = x0;
          out->b[2 * k + n][j] = x1;
        } else {
          more(ctx, j, x0, x1);
        }
        ++n;
      });
    }
  }
  return used;
}

}  // namespace

unsigned shape_arc_pixel_row(const ShapeArcRing* g, int64_t y, int32_t j0, int32_t j1,
                             ShapeArcRowRuns* out,
                             void (*more)(void* ctx, int32_t j, int64_t a, int64_t b), void* ctx) {
  j0 = std::max(j0, 0);
  j1 = std::min(j1, g->factor - 1);
  int64_t outer[16], hole[16];
  arc_ring_edges(*g, y, j0, j1, outer, hole);
  return arc_pixel_row_parts(g, y, j0, j1, outer, hole, out, more, ctx);
}

bool shape_arc_outline_aa(ArrayDesc* t, int32_t width, int32_t height, int32_t cx, int32_t cy,
                          int32_t r, double start, double end, const char* dir) {
  if (!t || r < 0) return true;
  const double span = shape_arc_span(t, start, end, dir);
  if (std::fabs(span) < kEmptySweep) return true;
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&t->draw, cx, cy, &px, &py);
  const double ccx = kF * px + 4;
  const double ccy = kF * py + 4;
  const double u = (kF * std::max(1, t->draw.penWidth) - 1) / 2;
  const double ri = kF * r - u - 0.25;
  const double ro = kF * r + u + 0.25;
  const int64_t ax = num_trunc_int64_sat(std::floor(ccx - ro - 1));
  const int64_t ay = num_trunc_int64_sat(std::floor(ccy - ro - 1));
  const double sx0 = std::floor(ccx - ro - 2), sx1 = std::ceil(ccx + ro + 2);
  const double sy0 = std::floor(ccy - ro - 2), sy1 = std::ceil(ccy + ro + 2);
  const int64_t last_column = static_cast<int64_t>(width) * kShapeAaFactor - 1;
  // A subpixel is covered in the ring ri .. ro (no inner bound when ri <= 0) when its angle
  // passes the sweep test; a pixel row's sub-rows are marked together, each part of the
  // ring across them at once.
  const ShapeArcRing g = shape_arc_ring(kShapeAaFactor, ccx, ccy, ri, ro,
                                        draw_is_math_mode(&t->draw), last_column, start, span);
  // ccy lies in the middle sub-row of pixel row py: sub-row j of pixel row y has the squared
  // distances, and so the ring's edges, of sub-row f - 1 - j of pixel row mirror - y. The
  // edges of the whole rows above py whose mirrors lie on the target are kept for them (a
  // bounded block; rows past it are worked out again).
  constexpr int32_t f = kShapeAaFactor;
  const int64_t mirror = 2 * static_cast<int64_t>(py);
  const int64_t kept_lo =
      std::max({int64_t{0}, mirror - (height - 1), column(std::floor(sy0 / kF))});
  const int64_t kept_hi = std::min(int64_t{py} - 1, kept_lo + kArcKeptRows - 1);
  const int64_t kept_count = std::max<int64_t>(0, kept_hi - kept_lo + 1);
  rt::vector<int64_t> kept(static_cast<size_t>(kept_count * 2 * f));
  rt::vector<uint8_t> known(static_cast<size_t>(kept_count));
  return shape_supersample_rows(t, width, height, kShapeAaFactor, sx0, sy0, sx1, sy1, ax, ay,
                                [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
    const bool whole = j0 == 0 && j1 == f - 1;
    int64_t outer[16], hole[16];
    const int64_t m = mirror - y;
    if (whole && m >= kept_lo && m <= kept_hi && known[static_cast<size_t>(m - kept_lo)]) {
      const int64_t* edges = kept.data() + (m - kept_lo) * 2 * f;
      for (int32_t j = 0; j < f; ++j) {
        outer[j] = edges[f - 1 - j];
        hole[j] = edges[f + (f - 1 - j)];
      }
    } else {
      arc_ring_edges(g, y, j0, j1, outer, hole);
      if (whole && y >= kept_lo && y <= kept_hi) {
        int64_t* edges = kept.data() + (y - kept_lo) * 2 * f;
        std::copy(outer, outer + f, edges);
        std::copy(hole, hole + f, edges + f);
        known[static_cast<size_t>(y - kept_lo)] = 1;
      }
    }
    ShapeArcRowRuns runs;
    const unsigned used = arc_pixel_row_parts(
        &g, y, j0, j1, outer, hole, &runs,
        [](void* cv, int32_t j, int64_t a, int64_t b) {
          shape_coverage_add(static_cast<ShapeCoverage*>(cv), j, a, b);
        },
        c);
    for (int k = 0; k < 4; ++k) {
      if (used & (1u << k)) shape_coverage_add_rows(c, runs.a[k], runs.b[k]);
    }
  });
}

void cmd_draw_arc(const char* target, int32_t cx, int32_t cy, int32_t r, double start,
                  double end, const char* dir, int32_t pie) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  if (r < 0) return;
  array_make_unique(t);
  if (t->draw.antialias && !t->draw.aaPass && !draw_transform_is_active(t) &&
      !draw_is_dash_active(&t->draw) && !pie) {
    if (shape_arc_outline_aa(t, w, h, cx, cy, r, start, end, dir)) return;
  }
  // A long arc drawn without antialiasing: a solid one only from its samples near the
  // picture, a dashed one from its samples one at a time (still within the list's limits).
  const double span = r > 0 ? shape_arc_span(t, start, end, dir) : 0;
  const bool thin = shape_ring_thin_stroke(t);
  const bool wide = shape_ring_wide_stroke(t);
  const bool dashed = shape_ring_dashed_stroke(t);
  if (std::fabs(span) >= kEmptySweep && (thin || wide || dashed)) {
    const ShapeRing ring = shape_arc_ring_samples(t, cx, cy, r, start, span);
    if (ring.n >= kShapeRingNearMin && shape_ring_spread(ring)) {
      IntPoint q{};
      draw_user_to_pixel(&t->draw, cx, cy, &q.x, &q.y);
      const IntPoint* centre = pie ? &q : nullptr;
      if (thin) {
        shape_ring_stroke_thin(t, w, h, ring, false, centre);
      } else if (wide) {
        shape_ring_stroke_wide_open(t, w, h, ring, centre);
      } else {
        shape_ring_keep_list_refusal(shape_arc_capacity(r));
        shape_ring_stroke_dashed(t, w, h, ring, false, centre);
      }
      return;
    }
  }
  // Too large a canvas draws the polyline, antialiased by the polyline renderer as far as
  // it can.
  ShapeList list(shape_arc_capacity(r));
  list.count = shape_arc_points(t, cx, cy, r, start, end, dir, pie, list.points, list.capacity);
  if (list.count > 0) draw_polyline_raster(t, w, h, list.points, list.count, 0);
}

void cmd_draw_arc_array(const char* result, const char* target, int32_t cx, int32_t cy,
                        int32_t r, double start, double end, const char* dir, int32_t pie) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (r < 0) {
    shape_store_empty(result);
    return;
  }
  ShapeList list(shape_arc_capacity(r));
  list.count = shape_arc_points(t, cx, cy, r, start, end, dir, pie, list.points, list.capacity);
  if (list.count <= 0) {
    shape_store_empty(result);
    return;
  }
  curve_points_to_array(result, t, list.points, list.count);
}
