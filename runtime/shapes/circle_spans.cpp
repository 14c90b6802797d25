// Ring spans of thick circle and ellipse outlines (see circle_spans.h).
#include "runtime/shapes/circle_spans.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"

namespace {

// Each edge of the ring reaches this far past its radius.
constexpr double kEdgeMargin = 0.25;

}  // namespace

void shape_thick_circle_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                              double cy, double r, int32_t ref_x, int32_t ref_y) {
  if (target == nullptr || !(r >= 0)) return;
  int32_t pw = target->draw.penWidth;
  if (pw <= 1) {
    paint_stroke_pen_disc(target, width, height, num_round_int32(cx), num_round_int32(cy), 1,
                          ref_x, ref_y);
    return;
  }
  double h = (pw - 1) / 2.0;
  double outerR = r + h;
  double innerR = r - h;
  double outer = (outerR + kEdgeMargin) * (outerR + kEdgeMargin);
  double inner = innerR > 0 ? (innerR - kEdgeMargin) * (innerR - kEdgeMargin) : -1;
  double top = std::max(0.0, std::floor(cy - outerR - 1));
  double bottom = std::min(std::ceil(cy + outerR + 1), static_cast<double>(height) - 1);
  if (!(top <= bottom)) return;
  int64_t first = num_trunc_int64_sat(top);
  int64_t last = num_trunc_int64_sat(bottom);
  for (int64_t y = first; y <= last; ++y) {
    double dy = static_cast<double>(y) + 0.5 - cy;
    double d = dy * dy;
    if (d > outer) continue;
    double s = std::sqrt(outer - d);
    int64_t x0 = num_trunc_int64_sat(std::ceil(cx - s - 0.5));
    int64_t x1 = num_trunc_int64_sat(std::floor(cx + s - 0.5));
    if (inner > 0 && d < inner) {
      double t = std::sqrt(inner - d);
      int64_t xi0 = num_trunc_int64_sat(std::ceil(cx - t - 0.5));
      int64_t xi1 = num_trunc_int64_sat(std::floor(cx + t - 0.5));
      // The span painter takes its ends in either order, so an empty side (the hole
      // reaching the outer edge) is skipped here rather than painted reversed.
      if (x0 <= xi0 - 1) paint_stroke_span(target, width, height, x0, xi0 - 1, y, ref_x, ref_y);
      if (xi1 + 1 <= x1) paint_stroke_span(target, width, height, xi1 + 1, x1, y, ref_x, ref_y);
    } else if (x0 <= x1) {
      paint_stroke_span(target, width, height, x0, x1, y, ref_x, ref_y);
    }
  }
}

void shape_thick_ellipse_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                               double cy, double rx, double ry, int32_t ref_x, int32_t ref_y) {
  if (target == nullptr || !(rx >= 0) || !(ry >= 0)) return;
  int32_t pw = target->draw.penWidth;
  if (pw <= 1) {
    paint_stroke_pen_disc(target, width, height, num_round_int32(cx), num_round_int32(cy), 1,
                          ref_x, ref_y);
    return;
  }
  double h = (pw - 1) / 2.0;
  double outerX = rx + h;
  double outerY = ry + h;
  double innerX = rx - h;
  double innerY = ry - h;
  if (!(outerY > 0)) return;
  double top = std::max(0.0, std::floor(cy - outerY - 1));
  double bottom = std::min(std::ceil(cy + outerY + 1), static_cast<double>(height) - 1);
  if (!(top <= bottom)) return;
  int64_t first = num_trunc_int64_sat(top);
  int64_t last = num_trunc_int64_sat(bottom);
  for (int64_t y = first; y <= last; ++y) {
    double dy = static_cast<double>(y) + 0.5 - cy;
    double u = 1 - dy * dy / (outerY * outerY);
    if (u < 0) continue;
    double s = outerX * std::sqrt(u);
    int64_t x0 = num_trunc_int64_sat(std::ceil(cx - s - 0.5));
    int64_t x1 = num_trunc_int64_sat(std::floor(cx + s - 0.5));
    double v = innerX > 0 && innerY > 0 ? 1 - dy * dy / (innerY * innerY) : 0;
    if (v > 0) {
      double t = innerX * std::sqrt(v);
      int64_t xi0 = num_trunc_int64_sat(std::ceil(cx - t - 0.5));
      int64_t xi1 = num_trunc_int64_sat(std::floor(cx + t - 0.5));
      if (x0 <= xi0 - 1) paint_stroke_span(target, width, height, x0, xi0 - 1, y, ref_x, ref_y);
      if (xi1 + 1 <= x1) paint_stroke_span(target, width, height, xi1 + 1, x1, y, ref_x, ref_y);
    } else if (x0 <= x1) {
      paint_stroke_span(target, width, height, x0, x1, y, ref_x, ref_y);
    }
  }
}
