// Arcs and pies (see arcs.h).
#include "runtime/shapes/arcs.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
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

// A whole subpixel column held in 64 bits.
int64_t column(double v) { return num_trunc_int64_sat(std::clamp(v, -4e18, 4e18)); }

// The last column right of (or on) centre for which inside holds, inside being true at
// from and, going outwards, never true again once false; guess is where the edge should lie.
template <class Inside>
int64_t last_inside(int64_t from, double guess, Inside&& inside) {
  int64_t c = std::max(from, column(std::floor(guess)));
  while (c > from && !inside(c)) --c;
  while (inside(c + 1)) ++c;
  return c;
}

// A boundary ray at phi degrees as the two rays within kRaySlack of it: their sines and
// cosines, and whether phi itself points right.
struct RaySlopes {
  double sn[2];
  double cs[2];
  bool right;
};

RaySlopes ray_slopes(double phi) {
  RaySlopes r{};
  for (int i = 0; i < 2; ++i) {
    const double a = (phi + (i == 0 ? -kRaySlack : kRaySlack)) * kDegreesToRadians;
    r.sn[i] = std::sin(a);
    r.cs[i] = std::cos(a);
  }
  r.right = std::cos(phi * kDegreesToRadians) > 0;
  return r;
}

// The columns of row v (v != 0; rows measured in the angle's own direction) where the rays
// of the slopes cross it, widened by kBandMargin: false when none does.
bool ray_band(double ccx, double v, const RaySlopes& ray, double* lo, double* hi) {
  double at[2];
  bool crosses[2];
  for (int i = 0; i < 2; ++i) {
    const double sn = ray.sn[i];
    crosses[i] = sn * v > 0;
    at[i] = crosses[i] ? ccx + v * ray.cs[i] / sn : 0;
  }
  if (!crosses[0] && !crosses[1]) return false;
  if (crosses[0] && crosses[1]) {
    *lo = std::min(at[0], at[1]);
    *hi = std::max(at[0], at[1]);
  } else {
    // The rays pass the horizontal: the crossings run out to the side it points to.
    const double at_one = crosses[0] ? at[0] : at[1];
    *lo = ray.right ? at_one : -HUGE_VAL;
    *hi = ray.right ? HUGE_VAL : at_one;
  }
  *lo -= kBandMargin;
  *hi += kBandMargin;
  return true;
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
  const bool math = draw_is_math_mode(&t->draw);
  const int64_t ax = num_trunc_int64_sat(std::floor(ccx - ro - 1));
  const int64_t ay = num_trunc_int64_sat(std::floor(ccy - ro - 1));
  const double sx0 = std::floor(ccx - ro - 2), sx1 = std::ceil(ccx + ro + 2);
  const double sy0 = std::floor(ccy - ro - 2), sy1 = std::ceil(ccy + ro + 2);
  const int64_t centre = column(ccx);
  const int64_t last_column = static_cast<int64_t>(width) * kShapeAaFactor - 1;
  // The boundary rays of the sweep, as angles in degrees.
  const double rays[2] = {shape_normalize_degrees(start), shape_normalize_degrees(start) + span};
  const RaySlopes slopes[2] = {ray_slopes(rays[0]), ray_slopes(rays[1])};
  // A subpixel is covered in the ring ri .. ro (no inner bound when ri <= 0) when its angle
  // passes the sweep test.
  const ShapeArcSweep sweeps = shape_arc_sweep(start, span);
  auto sweep = [&](int64_t sx, double dy) {
    const double dx = static_cast<double>(sx) - ccx;
    const double v = math ? -dy : dy;
    return shape_arc_sweep_holds(&sweeps, dx, v);
  };
  return shape_supersample(t, width, height, kShapeAaFactor, sx0, sy0, sx1, sy1, ax, ay,
                           [&](int64_t sy, auto&& add) {
    const double dy = static_cast<double>(sy) - ccy;
    auto d2 = [&](int64_t sx) {
      const double dx = static_cast<double>(sx) - ccx;
      return dx * dx + dy * dy;
    };
    // The ring's runs in this row: the disc of ro without the open disc of ri, both
    // symmetric about the centre column and exact in their squared distances.
    if (d2(centre) > ro * ro) return;
    const int64_t outer = last_inside(centre, ccx + std::sqrt(std::max(0.0, ro * ro - dy * dy)),
                                      [&](int64_t sx) { return !(d2(sx) > ro * ro); });
    int64_t ring_runs[2][2] = {{2 * centre - outer, outer}, {0, -1}};
    if (ri > 0 && d2(centre) < ri * ri) {
      const int64_t hole = last_inside(centre, ccx + std::sqrt(std::max(0.0, ri * ri - dy * dy)),
                                       [&](int64_t sx) { return d2(sx) < ri * ri; });
      ring_runs[1][0] = hole + 1;
      ring_runs[1][1] = outer;
      ring_runs[0][1] = 2 * centre - hole - 1;
    }
    const double v = math ? -dy : dy;
    // The columns where the boundary rays cross this row (the same for both runs).
    int64_t ray_lo[2] = {0, 0}, ray_hi[2] = {0, 0};
    bool ray_crosses[2] = {false, false};
    if (v != 0) {
      for (int k = 0; k < 2; ++k) {
        double lo = 0, hi = 0;
        ray_crosses[k] = ray_band(ccx, v, slopes[k], &lo, &hi);
        if (!ray_crosses[k]) continue;
        ray_lo[k] = column(std::floor(std::max(lo, -4e18)));
        ray_hi[k] = column(std::ceil(std::min(hi, 4e18)));
      }
    }
    for (const auto& run : ring_runs) {
      const int64_t a = std::max<int64_t>(run[0], 0);
      const int64_t b = std::min(run[1], last_column);
      if (a > b) continue;
      if (v == 0) {
        // The row through the centre: the angle jumps between 0 and 180 here.
        for (int64_t sx = a; sx <= b; ++sx) {
          if (sweep(sx, dy)) add(sx, sx);
        }
        continue;
      }
      // Elsewhere in a row the angle runs one way, and the test changes only where a
      // boundary ray crosses: columns near a crossing are tested one by one, each stretch
      // between them once.
      int64_t bands[2][2];
      int n = 0;
      for (int k = 0; k < 2; ++k) {
        if (!ray_crosses[k]) continue;
        const int64_t ba = std::max(a, ray_lo[k]);
        const int64_t bb = std::min(b, ray_hi[k]);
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
        if (x <= gap_end && sweep(x, dy)) add(x, gap_end);
        if (i == n) break;
        for (int64_t sx = bands[i][0]; sx <= bands[i][1]; ++sx) {
          if (sweep(sx, dy)) add(sx, sx);
        }
        x = bands[i][1] + 1;
      }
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
