// Large sampled rings drawn from the samples near the picture (see ring_samples.h).
#include "runtime/shapes/ring_samples.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/stroke_extents.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesToRadians = kPi / 180.0;
// Stretches of at most this many segments are listed sample by sample.
constexpr int64_t kLeafSegments = 32;
// Rounding moves a sample by up to half a pixel (an arc sample also by half a user unit
// before its transform); the boxes take a whole unit for each.
constexpr double kRoundingSlack = 1.0;
// The floating error of cos, sin and the transform, relative to the coordinates' size.
constexpr double kRelativeSlack = 1e-9;
// Angles of a stretch are widened by this much before the axis directions are looked for.
constexpr double kAngleSlack = 1e-9;

bool same(IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; }

// Pixel-space box of a stretch of samples, each edge as a double.
struct Box {
  double x0, y0, x1, y1;
};

// The angle of sample i: radians for kRadians, degrees for kDegrees, as the generators
// compute it.
double angle_of(const ShapeRing& g, int64_t i) {
  if (g.kind == ShapeRingKind::kRadians) {
    return kTwoPi * static_cast<double>(i) / static_cast<double>(g.n) - kPi / 2;
  }
  return g.start + g.span * static_cast<double>(i) / static_cast<double>(g.n);
}

// Whether some direction theta + 2 k pi lies in [lo, hi].
bool reaches(double lo, double hi, double theta) {
  return theta + std::ceil((lo - theta) / kTwoPi) * kTwoPi <= hi;
}

double clamp_int32(double v) {
  return std::clamp(v, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
}

// A box holding samples i0 .. i1 after rounding (saturated into int32 as the points are),
// so also every line between two of them.
Box bounds(const ShapeRing& g, int64_t i0, int64_t i1) {
  double a0 = angle_of(g, i0);
  double a1 = angle_of(g, i1);
  if (g.kind != ShapeRingKind::kRadians) {
    a0 *= kDegreesToRadians;
    a1 *= kDegreesToRadians;
  }
  const double lo = std::min(a0, a1) - kAngleSlack;
  const double hi = std::max(a0, a1) + kAngleSlack;
  double cmin = std::min(std::cos(a0), std::cos(a1)), cmax = std::max(std::cos(a0), std::cos(a1));
  double smin = std::min(std::sin(a0), std::sin(a1)), smax = std::max(std::sin(a0), std::sin(a1));
  if (reaches(lo, hi, 0)) cmax = 1;
  if (reaches(lo, hi, kPi)) cmin = -1;
  if (reaches(lo, hi, kPi / 2)) smax = 1;
  if (reaches(lo, hi, -kPi / 2)) smin = -1;
  const double user_slack =
      kRelativeSlack * (std::fabs(g.cx) + std::fabs(g.cy) + std::fabs(g.rx) + std::fabs(g.ry) + 1) +
      (g.kind == ShapeRingKind::kDegrees ? kRoundingSlack : 0);
  const double ux[2] = {g.cx + g.rx * cmin - user_slack, g.cx + g.rx * cmax + user_slack};
  const double uy[2] = {g.cy + g.ry * smin - user_slack, g.cy + g.ry * smax + user_slack};
  Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  bool finite = true;
  for (double x : ux) {
    for (double y : uy) {
      double px = x, py = y;
      draw_transform_point_forward(g.state, x, y, &px, &py);
      finite = finite && std::isfinite(px) && std::isfinite(py);
      b.x0 = std::min(b.x0, px);
      b.x1 = std::max(b.x1, px);
      b.y0 = std::min(b.y0, py);
      b.y1 = std::max(b.y1, py);
    }
  }
  if (!finite) return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const double slack =
      kRoundingSlack +
      kRelativeSlack * (std::fabs(b.x0) + std::fabs(b.x1) + std::fabs(b.y0) + std::fabs(b.y1) + 1);
  return {clamp_int32(b.x0 - slack), clamp_int32(b.y0 - slack), clamp_int32(b.x1 + slack),
          clamp_int32(b.y1 + slack)};
}

// Angles (radians) up to this size are placed within kAngleSlack by the axis test.
constexpr double kLargeAngle = 1e6;
// The error allowed to a computed cos or sin against the true value at the same angle.
constexpr double kTrigSlack = 1e-14;

// A box (x min, y min, x max, y max) holding draw_transform_point_forward of every point of
// [x0, x1] x [y0, y1]. Without rotation and shear each output is a monotone function of one
// input, so the corners' images bound it exactly; otherwise the exact affine map takes its
// extremes at the corners and every computed image lies within the map's error of it, taken
// twice. False when a bound is not finite.
bool forward_box(const DrawState* s, double x0, double y0, double x1, double y1, double* out) {
  double slack = 0;
  if (s && (s->rotate != 0 || s->shearX != 0 || s->shearY != 0)) {
    const double shx = std::fabs(std::tan(kPi * s->shearX / 180.0));
    const double shy = std::fabs(std::tan(kPi * s->shearY / 180.0));
    const double sx = std::fabs(s->scaleX), sy = std::fabs(s->scaleY);
    const double terms =
        (sx + sy + shx * sy + shy * sx) *
            (std::max(std::fabs(x0), std::fabs(x1)) + std::max(std::fabs(y0), std::fabs(y1))) +
        std::fabs(static_cast<double>(s->originX)) + std::fabs(static_cast<double>(s->originY)) +
        std::fabs(static_cast<double>(s->translateX)) +
        std::fabs(static_cast<double>(s->translateY));
    slack = 2 * kBboxAffineSlack * terms;
  }
  return bbox_corner_images(x0, y0, x1, y1, slack,
                            [&](double x, double y, double* px, double* py) {
                              draw_transform_point_forward(s, x, y, px, py);
                            },
                            out);
}

// Visits the segments of samples i0 .. i1 in order: a stretch whose box keep() refuses goes
// to skip(i0, i1), a short stretch that keep() takes to leaf(i0, i1).
template <class Keep, class Leaf, class Skip>
void visit(const ShapeRing& g, int64_t i0, int64_t i1, Keep& keep, Leaf& leaf, Skip& skip) {
  if (!keep(bounds(g, i0, i1))) {
    skip(i0, i1);
  } else if (i1 - i0 <= kLeafSegments) {
    leaf(i0, i1);
  } else {
    const int64_t mid = i0 + (i1 - i0) / 2;
    visit(g, i0, mid, keep, leaf, skip);
    visit(g, mid, i1, keep, leaf, skip);
  }
}

// The index of a sample with the smallest x (or y), found by pruning every stretch whose
// box cannot beat the best sample seen.
void min_search(const ShapeRing& g, int64_t i0, int64_t i1, bool y_axis, int64_t* best_i,
                int32_t* best) {
  const Box b = bounds(g, i0, i1);
  if ((y_axis ? b.y0 : b.x0) > *best) return;
  if (i1 - i0 <= kLeafSegments) {
    for (int64_t i = i0; i <= i1; ++i) {
      const IntPoint p = shape_ring_point(g, i);
      const int32_t v = y_axis ? p.y : p.x;
      if (v < *best) {
        *best = v;
        *best_i = i;
      }
    }
    return;
  }
  const int64_t mid = i0 + (i1 - i0) / 2;
  min_search(g, i0, mid, y_axis, best_i, best);
  min_search(g, mid, i1, y_axis, best_i, best);
}

int64_t min_index(const ShapeRing& g, bool y_axis) {
  const IntPoint first = shape_ring_point(g, 0);
  int64_t best_i = 0;
  int32_t best = y_axis ? first.y : first.x;
  min_search(g, 0, g.n, y_axis, &best_i, &best);
  return best_i;
}

}  // namespace

ShapeRing shape_circle_ring_samples(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r) {
  constexpr int64_t kMinSegments = 24;
  const int64_t n = std::max<int64_t>(kMinSegments, 16 * static_cast<int64_t>(r));
  return {target ? &target->draw : nullptr, ShapeRingKind::kRadians, static_cast<double>(cx),
          static_cast<double>(cy), static_cast<double>(r), static_cast<double>(r), 0, 0, n};
}

ShapeRing shape_ellipse_ring_samples(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                                     int32_t h) {
  constexpr int64_t kMinSegments = 12;
  const double rx = (static_cast<double>(w) - 1) / 2;
  const double ry = (static_cast<double>(h) - 1) / 2;
  const int64_t n = std::max<int64_t>(kMinSegments, num_trunc_int64_sat(std::max(rx, ry) * kTwoPi * 2));
  return {target ? &target->draw : nullptr, ShapeRingKind::kRadians, x + rx, y + ry, rx, ry, 0, 0, n};
}

ShapeRing shape_arc_ring_samples(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                                 double start, double span) {
  constexpr int64_t kMinSegments = 8;
  const double segments = std::ceil(std::fabs(span) * r / 8);
  const int64_t n = std::max<int64_t>(kMinSegments, num_trunc_int64_sat(segments));
  return {target ? &target->draw : nullptr, ShapeRingKind::kDegrees, static_cast<double>(cx),
          static_cast<double>(cy), static_cast<double>(r), static_cast<double>(r), start, span, n};
}

ShapeRing shape_corner_ring_samples(int32_t cx, int32_t cy, int32_t rx, int32_t ry, double start,
                                    double end, int32_t n) {
  return {nullptr, ShapeRingKind::kPixelDegrees, static_cast<double>(cx), static_cast<double>(cy),
          static_cast<double>(rx), static_cast<double>(ry), start, end - start, std::max(n, 1)};
}

IntPoint shape_ring_point(const ShapeRing& g, int64_t i) {
  const double a = angle_of(g, i);
  if (g.kind == ShapeRingKind::kPixelDegrees) {
    const double r = a * kDegreesToRadians;
    return {num_round_int32(g.cx + g.rx * std::cos(r)), num_round_int32(g.cy + g.ry * std::sin(r))};
  }
  if (g.kind == ShapeRingKind::kDegrees) {
    const IntPoint user = shape_circle_point(static_cast<int32_t>(g.cx), static_cast<int32_t>(g.cy),
                                             static_cast<int32_t>(g.rx), a);
    IntPoint pixel{};
    draw_user_to_pixel(g.state, user.x, user.y, &pixel.x, &pixel.y);
    return pixel;
  }
  const double r = g.kind == ShapeRingKind::kUserDegrees ? a * kDegreesToRadians : a;
  const double x = g.cx + g.rx * std::cos(r);
  const double y = g.cy + g.ry * std::sin(r);
  double px = x, py = y;
  draw_transform_point_forward(g.state, x, y, &px, &py);
  return {num_round_int32(px), num_round_int32(py)};
}

bool shape_ring_sample_box(const ShapeRing& g, int64_t i0, int64_t i1, IntPoint* lo,
                           IntPoint* hi) {
  double a0 = angle_of(g, i0);
  double a1 = angle_of(g, i1);
  if (g.kind != ShapeRingKind::kRadians) {
    a0 *= kDegreesToRadians;
    a1 *= kDegreesToRadians;
  }
  if (!std::isfinite(a0) || !std::isfinite(a1)) return false;
  // Between two axis angles the true cos and sin run one way, so the samples' computed
  // values lie between the ends' within twice the functions' error.
  const double from = std::min(a0, a1) - kAngleSlack;
  const double to = std::max(a0, a1) + kAngleSlack;
  double cmin = std::min(std::cos(a0), std::cos(a1)) - kTrigSlack;
  double cmax = std::max(std::cos(a0), std::cos(a1)) + kTrigSlack;
  double smin = std::min(std::sin(a0), std::sin(a1)) - kTrigSlack;
  double smax = std::max(std::sin(a0), std::sin(a1)) + kTrigSlack;
  if (reaches(from, to, 0)) cmax = 1;
  if (reaches(from, to, kPi)) cmin = -1;
  if (reaches(from, to, kPi / 2)) smax = 1;
  if (reaches(from, to, -kPi / 2)) smin = -1;
  // Past kLargeAngle the axis test's own rounding passes its slack: any value may come.
  if (to - from >= kTwoPi || std::max(std::fabs(a0), std::fabs(a1)) > kLargeAngle) {
    cmin = smin = -1;
    cmax = smax = 1;
  }
  cmin = std::max(cmin, -1.0);
  smin = std::max(smin, -1.0);
  cmax = std::min(cmax, 1.0);
  smax = std::min(smax, 1.0);
  // Centre plus radius times cos (or sin), in the very expression of the sample.
  const double xa = g.cx + g.rx * cmin, xb = g.cx + g.rx * cmax;
  const double ya = g.cy + g.ry * smin, yb = g.cy + g.ry * smax;
  double b[4] = {std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
  for (const double v : b) {
    if (!std::isfinite(v)) return false;
  }
  if (g.kind != ShapeRingKind::kPixelDegrees) {
    // An arc sample is rounded to whole user units before its transform.
    if (g.kind == ShapeRingKind::kDegrees) {
      for (double& v : b) v = num_round_int32(v);
    }
    if (!forward_box(g.state, b[0], b[1], b[2], b[3], b)) return false;
  }
  *lo = {num_round_int32(b[0]), num_round_int32(b[1])};
  *hi = {num_round_int32(b[2]), num_round_int32(b[3])};
  return true;
}

bool shape_ring_spread(const ShapeRing& g) {
  const IntPoint first = shape_ring_point(g, 0);
  for (int64_t k = 1; k <= 4; ++k) {
    if (!same(shape_ring_point(g, g.n / 4 * k), first)) return true;
  }
  return false;
}

bool shape_ring_thin_stroke(const ArrayDesc* t) {
  return t && !(t->draw.antialias && !t->draw.aaPass) && !draw_is_dash_active(&t->draw) &&
         t->draw.penWidth <= 1;
}

IntPoint shape_ring_min_corner(const ShapeRing& g) {
  return {shape_ring_point(g, min_index(g, false)).x, shape_ring_point(g, min_index(g, true)).y};
}

void shape_ring_lines_thin(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g,
                           int32_t ref_x, int32_t ref_y) {
  if (!t) return;
  auto keep = [&](const Box& b) {
    return b.x1 >= 0 && b.x0 <= static_cast<double>(width) - 1 && b.y1 >= 0 &&
           b.y0 <= static_cast<double>(height) - 1;
  };
  auto leaf = [&](int64_t i0, int64_t i1) {
    IntPoint p = shape_ring_point(g, i0);
    for (int64_t i = i0 + 1; i <= i1; ++i) {
      const IntPoint q = shape_ring_point(g, i);
      if (!same(p, q)) stroke_line_pixels(t, width, height, p.x, p.y, q.x, q.y, ref_x, ref_y);
      p = q;
    }
  };
  auto skip = [](int64_t, int64_t) {};
  visit(g, 0, g.n, keep, leaf, skip);
}

bool shape_ring_wide_stroke(const ArrayDesc* t) {
  return t && !(t->draw.antialias && !t->draw.aaPass) && !draw_is_dash_active(&t->draw) &&
         t->draw.penWidth > 1;
}

bool shape_ring_three_points(const ShapeRing& g) {
  IntPoint seen[5];
  int32_t distinct = 0;
  for (int64_t k = 0; k <= 4; ++k) {
    const IntPoint p = shape_ring_point(g, g.n / 4 * k);
    bool fresh = true;
    for (int32_t j = 0; j < distinct; ++j) fresh = fresh && !same(seen[j], p);
    if (fresh) seen[distinct++] = p;
  }
  return distinct >= 3;
}

void shape_ring_stroke_wide(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g) {
  if (!t) return;
  // The ring closed as its list is: samples 0 .. n, then sample 0 again when sample n
  // differs from it. Each sample that differs from the one before owns the segment from
  // that one and the join at itself (with the next differing sample, going round): every
  // segment and join of the closed list, each once.
  const IntPoint first = shape_ring_point(g, 0);
  const int64_t last = same(shape_ring_point(g, g.n), first) ? g.n : g.n + 1;
  const auto sample = [&](int64_t i) { return i >= last ? first : shape_ring_point(g, i); };
  int32_t ref_x = 0, ref_y = 0;
  if (shape_stroke_tiles_local()) {
    const IntPoint corner = shape_ring_min_corner(g);
    ref_x = corner.x;
    ref_y = corner.y;
  }
  const double half = (t->draw.penWidth - 1) / 2.0;
  const double miter = t->draw.penMiterLimit;
  const double limit = (std::isnan(miter) || miter < 1) ? kDefaultMiterLimit : miter;
  // A band reaches half the pen from its segment, a join no further than the miter limit
  // times that from its vertex, a disc its margin more.
  const double reach = half * std::max(limit, 1.0) + kStrokeDiscMargin + kRoundingSlack;
  const auto own = [&](int64_t i) {
    const IntPoint v = sample(i);
    const IntPoint before = sample(i - 1);
    if (same(v, before)) return;
    stroke_wide_segment(t, width, height, before.x, before.y, v.x, v.y, 0, 0, ref_x, ref_y);
    // The next differing sample, going round past the closing one to sample 1.
    IntPoint next = v;
    for (int64_t j = i + 1;; ++j) {
      if (j > last) j = 1;
      next = sample(j);
      if (!same(next, v) || j == i) break;
    }
    stroke_join(t, width, height, before.x, before.y, v.x, v.y, next.x, next.y, ref_x, ref_y);
  };
  auto keep = [&](const Box& b) {
    return b.x1 + reach >= 0 && b.x0 - reach <= static_cast<double>(width) - 1 &&
           b.y1 + reach >= 0 && b.y0 - reach <= static_cast<double>(height) - 1;
  };
  // A leaf i0 .. i1 owns samples i0 + 1 .. i1, sample 0 being owned by the closing one.
  auto leaf = [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0 + 1; i <= i1; ++i) own(i);
  };
  auto skip = [](int64_t, int64_t) {};
  visit(g, 0, g.n, keep, leaf, skip);
  if (last > g.n && (keep(bounds(g, g.n, g.n)) || keep(bounds(g, 0, 0)))) own(last);
}

void shape_ring_stroke_thin(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g,
                            bool closed, const IntPoint* centre) {
  if (!t) return;
  int32_t ref_x = 0, ref_y = 0;
  if (shape_stroke_tiles_local()) {
    // The tile anchor of the whole list: its smallest x and y.
    const IntPoint corner = shape_ring_min_corner(g);
    ref_x = corner.x;
    ref_y = corner.y;
    if (centre) {
      ref_x = std::min(ref_x, centre->x);
      ref_y = std::min(ref_y, centre->y);
    }
  }
  const auto line = [&](IntPoint a, IntPoint b) {
    if (!same(a, b)) stroke_line_pixels(t, width, height, a.x, a.y, b.x, b.y, ref_x, ref_y);
  };
  const IntPoint first = shape_ring_point(g, 0);
  const IntPoint last = shape_ring_point(g, g.n);
  if (centre) line(*centre, first);
  shape_ring_lines_thin(t, width, height, g, ref_x, ref_y);
  if (closed) line(last, first);
  if (centre) line(last, *centre);
}

namespace {

// A piece of the rounded pixel list, in the list's order: a side's run from a to b along a
// row (row true) or a column, its points saturated into int32 as the list's are, or a
// corner arc.
struct RoundPiece {
  bool arc;
  int64_t a, b, fixed;
  bool row;
  ShapeRing ring;
};

// The pieces of the rounded list of the pixel box with radii rx, ry (clamped here): up to
// four runs and four arcs. Returns their number.
int32_t round_pieces(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry,
                     RoundPiece* pieces) {
  shape_clamp_corner_radii(bw, bh, &rx, &ry);
  const int64_t left = bx, top = by;
  const int64_t right = left + bw - 1, bottom = top + bh - 1;
  const int32_t n = shape_corner_segments(rx, ry);
  const auto run = [](int64_t a, int64_t b, int64_t fixed, bool row) {
    return RoundPiece{false, num_clamp_int32(a), num_clamp_int32(b), num_clamp_int32(fixed), row, {}};
  };
  const auto arc = [&](int64_t ax, int64_t ay, double from, double to) {
    return RoundPiece{true, 0, 0, 0, false,
                      shape_corner_ring_samples(num_clamp_int32(ax), num_clamp_int32(ay), rx, ry,
                                                from, to, n)};
  };
  int32_t count = 0;
  if (left + rx <= right - rx) pieces[count++] = run(left + rx, right - rx, top, true);
  pieces[count++] = arc(right - rx, top + ry, -90, 0);
  if (top + ry <= bottom - ry) pieces[count++] = run(top + ry, bottom - ry, right, false);
  pieces[count++] = arc(right - rx, bottom - ry, 0, 90);
  if (right - rx >= left + rx) pieces[count++] = run(right - rx, left + rx, bottom, true);
  pieces[count++] = arc(left + rx, bottom - ry, 90, 180);
  if (bottom - ry >= top + ry) pieces[count++] = run(bottom - ry, top + ry, left, false);
  pieces[count++] = arc(left + rx, top + ry, 180, 270);
  return count;
}

IntPoint run_point(const RoundPiece& p, int64_t v) {
  return p.row ? IntPoint{static_cast<int32_t>(v), static_cast<int32_t>(p.fixed)}
               : IntPoint{static_cast<int32_t>(p.fixed), static_cast<int32_t>(v)};
}

IntPoint first_of(const RoundPiece& p) {
  return p.arc ? shape_ring_point(p.ring, 0) : run_point(p, p.a);
}

IntPoint last_of(const RoundPiece& p) {
  return p.arc ? shape_ring_point(p.ring, p.ring.n) : run_point(p, p.b);
}

// The pieces of the rounded list of the user box with radii rx, ry (clamped here), each side
// its two ends and each corner arc its samples, all through the transform: up to twelve.
int32_t user_round_pieces(const ArrayDesc* t, int32_t x, int32_t y, int32_t w, int32_t h,
                          int32_t rx, int32_t ry, RoundPiece* pieces) {
  shape_clamp_corner_radii(w, h, &rx, &ry);
  const double left = x, top = y;
  const double right = left + w - 1, bottom = top + h - 1;
  const int32_t n = shape_corner_segments(rx, ry);
  const auto point = [&](double ux, double uy) {
    double px = ux, py = uy;
    draw_transform_point_forward(&t->draw, ux, uy, &px, &py);
    return RoundPiece{false, num_round_int32(px), num_round_int32(px), num_round_int32(py), true, {}};
  };
  const auto arc = [&](double ax, double ay, double from, double to) {
    return RoundPiece{true, 0, 0, 0, false,
                      ShapeRing{&t->draw, ShapeRingKind::kUserDegrees, ax, ay, static_cast<double>(rx),
                                static_cast<double>(ry), from, to - from, std::max(n, 1)}};
  };
  int32_t count = 0;
  pieces[count++] = point(left + rx, top);
  pieces[count++] = point(right - rx, top);
  pieces[count++] = arc(right - rx, top + ry, -90, 0);
  pieces[count++] = point(right, top + ry);
  pieces[count++] = point(right, bottom - ry);
  pieces[count++] = arc(right - rx, bottom - ry, 0, 90);
  pieces[count++] = point(right - rx, bottom);
  pieces[count++] = point(left + rx, bottom);
  pieces[count++] = arc(left + rx, bottom - ry, 90, 180);
  pieces[count++] = point(left, bottom - ry);
  pieces[count++] = point(left, top + ry);
  pieces[count++] = arc(left + rx, top + ry, 180, 270);
  return count;
}

// Appends the samples of ring g (through add) that a fill of the picture needs: a stretch
// wholly above, below, left or right of the picture by its end samples only, and the
// samples kept[] (indices, -1 for none) wherever they lie.
template <class Add>
void fill_samples(const ShapeRing& g, int32_t width, int32_t height, const int64_t* kept,
                  Add& add) {
  // Crossings wholly left of column -1 or right of column width + 1 fill the same pixels
  // wherever they lie: what counts is how many there are, modulo 2.
  auto keep = [&](const Box& b) {
    return !(b.y1 < 0 || b.y0 > height || b.x1 < -1 || b.x0 > static_cast<double>(width) + 1);
  };
  auto leaf = [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0; i <= i1; ++i) add(shape_ring_point(g, i));
  };
  auto skip = [&](int64_t i0, int64_t i1) {
    add(shape_ring_point(g, i0));
    for (int32_t k = 0; k < 2; ++k) {
      if (kept[k] > i0 && kept[k] < i1) add(shape_ring_point(g, kept[k]));
    }
    add(shape_ring_point(g, i1));
  };
  visit(g, 0, g.n, keep, leaf, skip);
}

// Whether the target's fill paint is an image with LOCAL tiles (anchored at the list's
// smallest x and y).
bool fill_tiles_local(const ArrayDesc* t) {
  return t->draw.fill.kind != kPaintSolid && t->draw.fillTileMode == kTileLocal;
}

}  // namespace

namespace {

// The one-pixel solid stroke of the closed list of the pieces: a line between every two
// consecutive distinct points, each arc's lines near the picture alone.
void stroke_round_pieces_thin(ArrayDesc* t, int32_t width, int32_t height,
                              const RoundPiece* pieces, int32_t count) {
  int32_t ref_x = 0, ref_y = 0;
  if (shape_stroke_tiles_local()) {
    // The tile anchor of the whole list: its smallest x and y.
    ref_x = ref_y = INT32_MAX;
    for (int32_t k = 0; k < count; ++k) {
      const RoundPiece& p = pieces[k];
      const IntPoint lo = p.arc ? shape_ring_min_corner(p.ring)
                                : IntPoint{std::min(first_of(p).x, last_of(p).x),
                                           std::min(first_of(p).y, last_of(p).y)};
      ref_x = std::min(ref_x, lo.x);
      ref_y = std::min(ref_y, lo.y);
    }
  }
  const auto line = [&](IntPoint a, IntPoint b) {
    stroke_line_pixels(t, width, height, a.x, a.y, b.x, b.y, ref_x, ref_y);
  };
  // The list's lines join every two consecutive distinct points, each painting both ends.
  const IntPoint first = first_of(pieces[0]);
  IntPoint prev = first;
  bool spread = false;
  const auto reach = [&](IntPoint q) {
    if (same(prev, q)) return;
    line(prev, q);
    prev = q;
    spread = true;
  };
  for (int32_t k = 0; k < count; ++k) {
    const RoundPiece& p = pieces[k];
    reach(first_of(p));
    if (p.arc) {
      shape_ring_lines_thin(t, width, height, p.ring, ref_x, ref_y);
    } else if (p.a != p.b) {
      // The run's unit lines paint its end pixels once and the others twice: the whole run
      // once, then the run without its ends once more.
      const int64_t step = p.a < p.b ? 1 : -1;
      line(run_point(p, p.a), run_point(p, p.b));
      if ((p.b - p.a) * step >= 2) line(run_point(p, p.a + step), run_point(p, p.b - step));
    }
    const IntPoint end = last_of(p);
    if (!same(prev, end)) spread = true;
    prev = end;
  }
  reach(first);
  // A list of one point is the pen dot.
  if (!spread) paint_stroke_pen_disc(t, width, height, first.x, first.y, 1, ref_x, ref_y);
}

}  // namespace

void shape_roundrect_stroke_thin(ArrayDesc* t, int32_t width, int32_t height, int32_t bx,
                                 int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry) {
  if (!t || bw <= 0 || bh <= 0) return;
  RoundPiece pieces[8];
  stroke_round_pieces_thin(t, width, height, pieces, round_pieces(bx, by, bw, bh, rx, ry, pieces));
}

void shape_roundrect_user_stroke_thin(ArrayDesc* t, int32_t width, int32_t height, int32_t x,
                                      int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry) {
  if (!t || w <= 0 || h <= 0) return;
  RoundPiece pieces[12];
  stroke_round_pieces_thin(t, width, height, pieces,
                           user_round_pieces(t, x, y, w, h, rx, ry, pieces));
}

void shape_ring_fill(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g) {
  if (!t) return;
  rt::vector<IntPoint> out;
  const auto add = [&](IntPoint p) {
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
  };
  // With LOCAL image tiles the anchor is the smallest x and y of the whole list: those two
  // samples stay in the list.
  int64_t kept[2] = {-1, -1};
  if (fill_tiles_local(t)) {
    kept[0] = min_index(g, false);
    kept[1] = min_index(g, true);
    if (kept[0] > kept[1]) std::swap(kept[0], kept[1]);
  }
  fill_samples(g, width, height, kept, add);
  add(shape_ring_point(g, 0));
  shape_fill_closed(t, width, height, out.data(), static_cast<int32_t>(out.size()));
}

namespace {


// The closed list of the pieces filled: a side's run by its two ends, an arc by its samples
// near the picture and the ends of its stretches away from it (with LOCAL image tiles also
// its samples of smallest x and y, the anchor being the whole list's).
void fill_round_pieces(ArrayDesc* t, int32_t width, int32_t height, const RoundPiece* pieces,
                       int32_t count) {
  rt::vector<IntPoint> out;
  const auto add = [&](IntPoint p) {
    if (out.empty() || !same(out.back(), p)) out.push_back(p);
  };
  const bool local = fill_tiles_local(t);
  for (int32_t k = 0; k < count; ++k) {
    const RoundPiece& p = pieces[k];
    if (!p.arc) {
      add(first_of(p));
      add(last_of(p));
      continue;
    }
    // With LOCAL image tiles each arc keeps its samples of smallest x and y: the anchor is
    // the smallest of the whole list.
    int64_t kept[2] = {-1, -1};
    if (local) {
      kept[0] = min_index(p.ring, false);
      kept[1] = min_index(p.ring, true);
      if (kept[0] > kept[1]) std::swap(kept[0], kept[1]);
    }
    fill_samples(p.ring, width, height, kept, add);
  }
  if (!out.empty()) add(out.front());
  if (out.size() <= 1) return;
  shape_fill_closed(t, width, height, out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace

void shape_roundrect_fill(ArrayDesc* t, int32_t width, int32_t height, int32_t bx, int32_t by,
                          int32_t bw, int32_t bh, int32_t rx, int32_t ry) {
  if (!t || bw <= 0 || bh <= 0) return;
  RoundPiece pieces[8];
  fill_round_pieces(t, width, height, pieces, round_pieces(bx, by, bw, bh, rx, ry, pieces));
}

void shape_roundrect_user_fill(ArrayDesc* t, int32_t width, int32_t height, int32_t x,
                               int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry) {
  if (!t || w <= 0 || h <= 0) return;
  RoundPiece pieces[12];
  fill_round_pieces(t, width, height, pieces, user_round_pieces(t, x, y, w, h, rx, ry, pieces));
}

// --- Wide arcs and pies, dashed rings ------------------------------------------------------

namespace {

// The points of a ring's polyline in order: samples 0 .. n, and for a pie the centre before
// them (index -1) and after them (index n + 1).
struct RingPath {
  const ShapeRing& g;
  const IntPoint* centre;
  int64_t lo() const { return centre ? -1 : 0; }
  int64_t hi() const { return centre ? g.n + 1 : g.n; }
  IntPoint at(int64_t i) const { return i < 0 || i > g.n ? *centre : shape_ring_point(g, i); }
};

// The tile anchor of the ring's whole list (its smallest x and y, the centre included) when
// the stroke paint is a LOCAL image, else 0, 0.
IntPoint ring_anchor(const ShapeRing& g, const IntPoint* centre) {
  if (!shape_stroke_tiles_local()) return {0, 0};
  IntPoint corner = shape_ring_min_corner(g);
  if (centre) corner = {std::min(corner.x, centre->x), std::min(corner.y, centre->y)};
  return corner;
}

}  // namespace

bool shape_ring_dashed_stroke(const ArrayDesc* t) {
  return t && !(t->draw.antialias && !t->draw.aaPass) && draw_is_dash_active(&t->draw);
}

void shape_ring_keep_list_refusal(int32_t capacity) {
  check_memory_limit(static_cast<uint64_t>(std::max(capacity, 1)) * sizeof(IntPoint));
}

void shape_ring_stroke_wide_open(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g,
                                 const IntPoint* centre) {
  if (!t) return;
  // The list is the path with every point equal to the one before it dropped: point i is
  // listed (owned) when it differs from point i - 1, and its segment runs from point i - 1.
  // The polyline is open: all its segments (the first and the last lengthened by half the
  // pen for SQUARE caps), then the joins at every listed point but the two ends, then the
  // ends' caps, in the order draw_polyline_raster paints them.
  const RingPath path{g, centre};
  const auto owned = [&](int64_t i) { return !same(path.at(i), path.at(i - 1)); };
  int64_t first_own = path.lo() + 1;
  while (first_own <= path.hi() && !owned(first_own)) ++first_own;
  const IntPoint anchor = ring_anchor(g, centre);
  if (first_own > path.hi()) {
    // One point: the pen dot.
    const IntPoint p = path.at(path.lo());
    paint_stroke_pen_disc(t, width, height, p.x, p.y, std::max(1, t->draw.penWidth), anchor.x,
                          anchor.y);
    return;
  }
  int64_t last_own = path.hi();
  while (!owned(last_own)) --last_own;
  const double half = (t->draw.penWidth - 1) / 2.0;
  const bool square = t->draw.penCap == kCapSquare;
  const double miter = t->draw.penMiterLimit;
  const double limit = (std::isnan(miter) || miter < 1) ? kDefaultMiterLimit : miter;
  // A band reaches half the pen from its segment (a square end the diagonal of its corner),
  // a join no further than the miter limit times that from its vertex, a disc its margin
  // more.
  constexpr double kSquareCorner = 1.5;
  const double reach =
      half * std::max(limit, kSquareCorner) + kStrokeDiscMargin + kRoundingSlack;
  auto keep = [&](const Box& b) {
    return b.x1 + reach >= 0 && b.x0 - reach <= static_cast<double>(width) - 1 &&
           b.y1 + reach >= 0 && b.y0 - reach <= static_cast<double>(height) - 1;
  };
  auto skip = [](int64_t, int64_t) {};
  const auto segment = [&](int64_t i) {
    if (!owned(i)) return;
    const IntPoint a = path.at(i - 1), b = path.at(i);
    stroke_wide_segment(t, width, height, a.x, a.y, b.x, b.y,
                        square && i == first_own ? half : 0, square && i == last_own ? half : 0,
                        anchor.x, anchor.y);
  };
  const auto join = [&](int64_t i) {
    if (!owned(i) || i == last_own) return;
    const IntPoint a = path.at(i - 1), v = path.at(i);
    int64_t j = i + 1;
    while (!owned(j)) ++j;
    const IntPoint b = path.at(j);
    stroke_join(t, width, height, a.x, a.y, v.x, v.y, b.x, b.y, anchor.x, anchor.y);
  };
  // A leaf i0 .. i1 of the samples owns points i0 + 1 .. i1; the centre's segments (a pie's
  // points 0 and n + 1) reach far and are clipped by the picture.
  for (const bool joins : {false, true}) {
    const auto piece = [&](int64_t i) {
      if (joins) {
        join(i);
      } else {
        segment(i);
      }
    };
    auto leaf = [&](int64_t i0, int64_t i1) {
      for (int64_t i = i0 + 1; i <= i1; ++i) piece(i);
    };
    if (centre) piece(0);
    visit(g, 0, g.n, keep, leaf, skip);
    if (centre) piece(g.n + 1);
  }
  const IntPoint p0 = path.at(path.lo()), p1 = path.at(path.hi());
  stroke_round_cap(t, width, height, p0.x, p0.y, anchor.x, anchor.y);
  stroke_round_cap(t, width, height, p1.x, p1.y, anchor.x, anchor.y);
}

void shape_ring_stroke_dashed(ArrayDesc* t, int32_t width, int32_t height, const ShapeRing& g,
                              bool closed, const IntPoint* centre) {
  if (!t) return;
  const IntPoint anchor = ring_anchor(g, centre);
  DashWalk walk{};
  if (!stroke_dash_walk_begin(t, anchor.x, anchor.y, false, &walk)) return;
  // Each dash's phase follows every segment before it, so every segment is walked in order
  // (those far from the picture without their pieces), one sample at a time.
  const RingPath path{g, centre};
  IntPoint prev = path.at(path.lo());
  const IntPoint first = prev;
  for (int64_t i = path.lo() + 1; i <= path.hi(); ++i) {
    const IntPoint p = path.at(i);
    if (same(p, prev)) continue;
    stroke_dash_walk_segment(t, width, height, &walk, prev, p);
    prev = p;
  }
  if (closed) stroke_dash_walk_segment(t, width, height, &walk, prev, first);
}
