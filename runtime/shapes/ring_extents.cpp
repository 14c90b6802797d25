// BOUNDINGBOX of large sampled rings from the samples that can widen the box (see
// ring_extents.h).
#include "runtime/shapes/ring_extents.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"

namespace {

// Stretches of at most this many segments are measured sample by sample; a search for the
// next differing sample looks this far one by one before it bisects.
constexpr int64_t kLeafSegments = 32;
// Rounding to the pixel below an outline point (the pixel grid) reaches up to a pixel.
constexpr double kGridReach = 1.0;
// A square end reaches the diagonal of its corner: half the pen times sqrt(2), taken as 1.5.
constexpr double kSquareCorner = 1.5;

bool same(IntPoint a, IntPoint b) { return a.x == b.x && a.y == b.y; }

// The four sides of the box, each searched on its own.
enum Side { kLeft, kTop, kRight, kBottom };

// The list as a path of points k = lo .. hi: the samples 0 .. n, for a pie the centre at
// -1 and n + 1, for a closed ring sample 0 again at n + 1. Point k is listed when it is the
// first or differs from point k - 1; a listed point owns what the measure adds for it: its
// point alone, or for a wide pen the segment from the point before it and its join.
class RingMeasure {
 public:
  RingMeasure(const ArrayDesc* t, const ShapeRing& g, bool closed, const IntPoint* centre,
              bool wide)
      : t_(t), g_(g), centre_(centre), wide_(wide), lo_(centre ? -1 : 0),
        hi_(centre || closed ? g.n + 1 : g.n) {
    box_.pixelGrid = 1;
    if (wide_) {
      const DrawState& s = t->draw;
      hw_ = (std::max(1, s.penWidth) - 1) / 2.0;
      square_ = s.penCap == kCapSquare;
      const double limit = s.penMiterLimit >= 1 ? s.penMiterLimit : kDefaultMiterLimit;
      // A segment's rectangle lies within half the pen of its ends (a square end the
      // corner's diagonal), a join within that of its vertex (a miter within the miter limit
      // times half the pen), a circle its disc margin further, and the pixel grid one pixel
      // more.
      const double miter = s.penJoin == kJoinMiter ? limit : 1.0;
      reach_ = hw_ * std::max(miter, kSquareCorner) + kStrokeDiscMargin + kGridReach;
    }
  }

  bool run(BBox* out) {
    double whole[5];
    if (!user_box(0, g_.n, whole)) return false;
    if (wide_) {
      first_own_ = first_differ(lo_ + 1, at(lo_));
      last_own_ = last_differ(hi_ - 1, at(hi_)) + 1;
      own(0);
      own(g_.n + 1);
      const IntPoint a = at(lo_), b = at(first_own_), c = at(last_own_), d = at(last_own_ - 1);
      bbox_add_cap(t_, &box_, a.x, a.y, b.x, b.y, 1);
      bbox_add_cap(t_, &box_, c.x, c.y, d.x, d.y, 0);
    } else {
      own(lo_);
      own(0);
      own(hi_);
    }
    for (const Side side : {kLeft, kTop, kRight, kBottom}) search(0, g_.n, whole, side);
    if (!ok_) return false;
    *out = box_;
    return true;
  }

 private:
  IntPoint at(int64_t k) const {
    if (k < 0 || k > g_.n) return centre_ ? *centre_ : shape_ring_point(g_, 0);
    return shape_ring_point(g_, k);
  }

  // User-space bounds of what samples i0 + 1 .. i1 own: their points and the points before
  // them lie in the samples' pixel box, the pieces within the pen's reach of it.
  // u[4] is 1 when the samples are one point: then samples i0 + 1 .. i1 are not listed and
  // own nothing.
  bool user_box(int64_t i0, int64_t i1, double* u) const {
    IntPoint lo{}, hi{};
    if (!shape_ring_sample_box(g_, i0, i1, &lo, &hi)) return false;
    u[4] = same(lo, hi) ? 1 : 0;
    return bbox_pixel_box_to_user(t_, lo.x - reach_, lo.y - reach_, hi.x + reach_,
                                  hi.y + reach_, u);
  }

  // The first sample of i0 .. i1 that differs from v, or -1.
  int64_t samples_first_differ(int64_t i0, int64_t i1, IntPoint v) const {
    IntPoint lo{}, hi{};
    if (shape_ring_sample_box(g_, i0, i1, &lo, &hi) && same(lo, v) && same(hi, v)) return -1;
    if (i1 - i0 <= kLeafSegments) {
      for (int64_t i = i0; i <= i1; ++i) {
        if (!same(shape_ring_point(g_, i), v)) return i;
      }
      return -1;
    }
    const int64_t mid = i0 + (i1 - i0) / 2;
    const int64_t left = samples_first_differ(i0, mid, v);
    return left >= 0 ? left : samples_first_differ(mid + 1, i1, v);
  }

  // The last sample of i0 .. i1 that differs from v, or -1.
  int64_t samples_last_differ(int64_t i0, int64_t i1, IntPoint v) const {
    IntPoint lo{}, hi{};
    if (shape_ring_sample_box(g_, i0, i1, &lo, &hi) && same(lo, v) && same(hi, v)) return -1;
    if (i1 - i0 <= kLeafSegments) {
      for (int64_t i = i1; i >= i0; --i) {
        if (!same(shape_ring_point(g_, i), v)) return i;
      }
      return -1;
    }
    const int64_t mid = i0 + (i1 - i0) / 2;
    const int64_t right = samples_last_differ(mid + 1, i1, v);
    return right >= 0 ? right : samples_last_differ(i0, mid, v);
  }

  // The first path point from `from` on that differs from v (hi + 1 for none).
  int64_t first_differ(int64_t from, IntPoint v) const {
    // The nearest points one by one: a ring's next differing point is mostly close.
    const int64_t near_end = std::min(hi_, from + kLeafSegments);
    for (int64_t k = from; k <= near_end; ++k) {
      if (!same(at(k), v)) return k;
    }
    from = near_end + 1;
    if (from <= g_.n) {
      const int64_t k = samples_first_differ(std::max<int64_t>(from, 0), g_.n, v);
      if (k >= 0) return k;
    }
    for (int64_t k = std::max(from, g_.n + 1); k <= hi_; ++k) {
      if (!same(at(k), v)) return k;
    }
    return hi_ + 1;
  }

  // The last path point up to `to` that differs from v (lo - 1 for none).
  int64_t last_differ(int64_t to, IntPoint v) const {
    for (int64_t k = to; k > g_.n && k >= lo_; --k) {
      if (!same(at(k), v)) return k;
    }
    const int64_t end = std::min(to, g_.n);
    if (end >= 0) {
      const int64_t k = samples_last_differ(0, end, v);
      if (k >= 0) return k;
    }
    return lo_ <= -1 && to >= -1 && !same(at(-1), v) ? -1 : lo_ - 1;
  }

  // What point k of the path adds to the box: its point, or for a wide pen the segment from
  // the point before it (the first and last lengthened for square caps) and the join at it.
  void own(int64_t k) {
    if (k < lo_ || k > hi_) return;
    const IntPoint b = at(k);
    if (!wide_) {
      bbox_add_pixel_point(t_, &box_, b.x, b.y);
      return;
    }
    if (k == lo_) return;
    const IntPoint a = at(k - 1);
    if (same(a, b)) return;
    bbox_add_segment(t_, &box_, a.x, a.y, b.x, b.y, square_ && k == first_own_ ? hw_ : 0,
                     square_ && k == last_own_ ? hw_ : 0);
    if (k == last_own_) return;
    const IntPoint c = at(first_differ(k + 1, b));
    bbox_add_join(t_, &box_, a.x, a.y, b.x, b.y, c.x, c.y);
  }

  // Whether a stretch of user bounds u may still widen the box on this side (a value equal
  // to the box's changes nothing).
  bool may_widen(const double* u, Side side) const {
    if (!box_.hasPoint) return true;
    switch (side) {
      case kLeft:
        return u[0] < box_.xMin;
      case kTop:
        return u[1] < box_.yMin;
      case kRight:
        return u[2] > box_.xMax;
      default:
        return u[3] > box_.yMax;
    }
  }

  // How far the stretch reaches out on this side (larger first).
  static double promise(const double* u, Side side) {
    switch (side) {
      case kLeft:
        return -u[0];
      case kTop:
        return -u[1];
      case kRight:
        return u[2];
      default:
        return u[3];
    }
  }

  // Samples i0 + 1 .. i1 on one side: a stretch that cannot widen the box is passed, the
  // half that reaches further is searched first so that the box soon holds the extreme.
  void search(int64_t i0, int64_t i1, const double* u, Side side) {
    if (!ok_ || u[4] != 0 || !may_widen(u, side)) return;
    if (i1 - i0 <= kLeafSegments) {
      for (int64_t k = i0 + 1; k <= i1; ++k) own(k);
      return;
    }
    const int64_t mid = i0 + (i1 - i0) / 2;
    double left[5], right[5];
    if (!user_box(i0, mid, left) || !user_box(mid, i1, right)) {
      ok_ = false;
      return;
    }
    if (promise(right, side) > promise(left, side)) {
      search(mid, i1, right, side);
      search(i0, mid, left, side);
    } else {
      search(i0, mid, left, side);
      search(mid, i1, right, side);
    }
  }

  const ArrayDesc* t_;
  const ShapeRing& g_;
  const IntPoint* centre_;
  bool wide_;
  int64_t lo_, hi_;
  double hw_ = 0, reach_ = 0;
  bool square_ = false;
  int64_t first_own_ = 0, last_own_ = 0;
  BBox box_{};
  bool ok_ = true;
};

}  // namespace

bool bbox_ring_extents(const ArrayDesc* t, BBox* box, const ShapeRing& g, bool closed,
                       const IntPoint* centre, int32_t stroke) {
  if (!t || !box || g.n < 1) return false;
  const bool dashed = draw_is_dash_active(&t->draw);
  if (stroke && dashed) return false;
  const bool wide = stroke && t->draw.penWidth > 1;
  // A wide pen on a list of one point is its circle: the route needs two distinct points.
  if (wide && !shape_ring_spread(g)) return false;
  RingMeasure measure(t, g, closed, centre, wide);
  return measure.run(box);
}
