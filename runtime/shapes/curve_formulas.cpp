// The parametric curves' formulas (see curve_formulas.h).
#include "runtime/shapes/curve_formulas.h"

#include <cmath>

namespace {

// cos 2t below this has no lemniscate point; between it and 0 the point is the centre.
constexpr double kLemniscateGap = -1e-12;

}  // namespace

// Each case computes an offset from the centre, and the end adds it to cx and subtracts it from
// cy, since pixel rows grow downwards. x and y stay untouched when the result is false.
bool curve_point_at(const CurveSpec& c, double t, double* x, double* y) {
  // Only the limacon, lemniscate, cycloids, trochoids and Fermat spiral use the scale.
  double s = std::fabs(c.scale);
  double u = 0, v = 0;  // the offset from the centre, y upwards
  switch (c.kind) {
    case CurveKind::kLimacon: {
      double r = c.a + c.b * std::cos(t);
      u = s * r * std::cos(t);
      v = s * r * std::sin(t);
      break;
    }
    case CurveKind::kBernoulli: {
      double q = std::cos(2 * t);
      if (q < kLemniscateGap) return false;
      // Rounding can leave cos 2t just below 0 where the lobes meet, and the square root would
      // then give NaN.
      if (q < 0) q = 0;
      double r = std::fabs(c.a) * std::sqrt(q);
      u = s * r * std::cos(t);
      v = s * r * std::sin(t);
      break;
    }
    case CurveKind::kArchimedes: {
      double r = c.a + c.b * t;
      u = r * std::cos(t);
      v = r * std::sin(t);
      break;
    }
    case CurveKind::kEpicycloid:
    case CurveKind::kEpitrochoid: {
      double big = c.R + c.r;
      // Needs r other than 0. For R = 3 and r = 1, k is 4 and the epicycloid starts at u = 4 - 1 =
      // 3, on the fixed circle.
      double k = (c.R + c.r) / c.r;
      double arm = c.kind == CurveKind::kEpicycloid ? c.r : c.d;
      u = s * (big * std::cos(t) - arm * std::cos(k * t));
      v = s * (big * std::sin(t) - arm * std::sin(k * t));
      break;
    }
    case CurveKind::kHypocycloid:
    case CurveKind::kHypotrochoid: {
      double big = c.R - c.r;
      double k = (c.R - c.r) / c.r;
      double arm = c.kind == CurveKind::kHypocycloid ? c.r : c.d;
      u = s * (big * std::cos(t) + arm * std::cos(k * t));
      v = s * (big * std::sin(t) - arm * std::sin(k * t));
      break;
    }
    case CurveKind::kLissajous:
      u = c.ampX * std::sin(c.a * t + curve_radians(c.deltaDeg));
      v = c.ampY * std::sin(c.b * t);
      break;
    case CurveKind::kRose: {
      // The cosine keeps its sign, so a negative radius puts the point on the opposite side of the
      // centre.
      double r = std::fabs(c.a) * std::cos(c.k * t);
      u = r * std::cos(t);
      v = r * std::sin(t);
      break;
    }
    case CurveKind::kFermat: {
      double r = s * std::sqrt(std::fabs(t));
      u = r * std::cos(t);
      v = r * std::sin(t);
      break;
    }
    case CurveKind::kLogSpiral: {
      double r = std::fabs(c.a) * std::exp(c.b * t);
      u = r * std::cos(t);
      v = r * std::sin(t);
      break;
    }
  }
  *x = c.cx + u;
  *y = c.cy - v;
  return true;
}
