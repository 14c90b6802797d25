// The rings of circle and ellipse outlines drawn row by row in pixel space with the stroke
// paint, for pens wider than one pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runtime/numeric/convert.h"

struct ArrayDesc;

// One row of a ring centred on cx as two runs a[k] .. b[k] (a[k] > b[k] for none): the pixel
// centres within s of cx, less those within t when the row crosses the hole; the whole row's
// run or the one left of the hole in k = 0, the one right of the hole in k = 1.
inline void shape_ring_row_runs(double cx, double s, bool hole, double t, int64_t a[2],
                                int64_t b[2]) {
  a[0] = num_trunc_int64_sat(std::ceil(cx - s - 0.5));
  b[1] = num_trunc_int64_sat(std::floor(cx + s - 0.5));
  if (hole) {
    b[0] = num_trunc_int64_sat(std::ceil(cx - t - 0.5)) - 1;
    a[1] = num_trunc_int64_sat(std::floor(cx + t - 0.5)) + 1;
  } else {
    b[0] = b[1];
    a[1] = 1;
    b[1] = 0;
  }
}

// The same runs going to emit(x0, x1), the empty ones (the hole reaching the outer edge)
// skipped, not emitted reversed.
template <class Emit>
void shape_ring_row_spans(double cx, double s, bool hole, double t, Emit&& emit) {
  int64_t a[2], b[2];
  shape_ring_row_runs(cx, s, hole, t, a, b);
  for (int k = 0; k < 2; ++k) {
    if (a[k] <= b[k]) emit(a[k], b[k]);
  }
}

// The row geometry of the circle ring of shape_thick_circle_spans with half pen width h:
// the spans of row y go to emit(x0, x1) (x0 <= x1), at most two per row.
struct ShapeCircleRing {
  double cx, cy;
  double outerR;  // r + h
  double outer;   // (r + h + 0.25)^2
  double inner;   // (r - h - 0.25)^2 when r - h > 0, else -1
};
inline ShapeCircleRing shape_circle_ring(double cx, double cy, double r, double h) {
  const double outerR = r + h;
  const double innerR = r - h;
  constexpr double kEdgeMargin = 0.25;  // each edge reaches this far past its radius
  return {cx, cy, outerR, (outerR + kEdgeMargin) * (outerR + kEdgeMargin),
          innerR > 0 ? (innerR - kEdgeMargin) * (innerR - kEdgeMargin) : -1};
}
template <class Emit>
void shape_circle_ring_row(const ShapeCircleRing& g, int64_t y, Emit&& emit) {
  const double dy = static_cast<double>(y) + 0.5 - g.cy;
  const double d = dy * dy;
  if (d > g.outer) return;
  const bool hole = g.inner > 0 && d < g.inner;
  shape_ring_row_spans(g.cx, std::sqrt(g.outer - d), hole, hole ? std::sqrt(g.inner - d) : 0, emit);
}

// The spans shape_circle_ring_row gives for row y, as the two runs of shape_ring_row_runs
// (none where the row misses the ring).
[[gnu::always_inline]] inline void shape_circle_ring_runs(const ShapeCircleRing& g, int64_t y,
                                                     int64_t a[2], int64_t b[2]) {
  a[0] = a[1] = 1;
  b[0] = b[1] = 0;
  const double dy = static_cast<double>(y) + 0.5 - g.cy;
  const double d = dy * dy;
  if (d > g.outer) return;
  const bool hole = g.inner > 0 && d < g.inner;
  shape_ring_row_runs(g.cx, std::sqrt(g.outer - d), hole, hole ? std::sqrt(g.inner - d) : 0, a, b);
}

// The same for the ellipse ring of shape_thick_ellipse_spans.
struct ShapeEllipseRing {
  double cx, cy;
  double outerX, outerY, innerX, innerY;
};
inline ShapeEllipseRing shape_ellipse_ring(double cx, double cy, double rx, double ry, double h) {
  return {cx, cy, rx + h, ry + h, rx - h, ry - h};
}
// Its runs of row y, as shape_circle_ring_runs gives the circle's.
[[gnu::always_inline]] inline void shape_ellipse_ring_runs(const ShapeEllipseRing& g, int64_t y,
                                                      int64_t a[2], int64_t b[2]) {
  a[0] = a[1] = 1;
  b[0] = b[1] = 0;
  if (!(g.outerY > 0)) return;
  const double dy = static_cast<double>(y) + 0.5 - g.cy;
  const double u = 1 - dy * dy / (g.outerY * g.outerY);
  if (u < 0) return;
  const double v = g.innerX > 0 && g.innerY > 0 ? 1 - dy * dy / (g.innerY * g.innerY) : 0;
  shape_ring_row_runs(g.cx, g.outerX * std::sqrt(u), v > 0, v > 0 ? g.innerX * std::sqrt(v) : 0,
                      a, b);
}
// The same runs going to emit(x0, x1), the empty ones skipped.
template <class Emit>
void shape_ellipse_ring_row(const ShapeEllipseRing& g, int64_t y, Emit&& emit) {
  int64_t a[2], b[2];
  shape_ellipse_ring_runs(g, y, a, b);
  for (int k = 0; k < 2; ++k) {
    if (a[k] <= b[k]) emit(a[k], b[k]);
  }
}

// The ring between r - h and r + h (h = (penWidth - 1) / 2 of the target) around (cx, cy),
// a quarter pixel of margin on each edge, painted with paint_stroke_span and the tile base.
// A pen of width 1 or less plots one pen dot at the rounded centre. Nothing for no target
// or r < 0.
void shape_thick_circle_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                              double cy, double r, int32_t ref_x, int32_t ref_y);

// The ring of an ellipse: outer radii rx + h, ry + h, inner radii rx - h, ry - h (no margin),
// h = (penWidth - 1) / 2, painted with paint_stroke_span and the tile base; the hole only
// where both inner radii are positive. A pen of width 1 or less plots one pen dot at the
// rounded centre. Nothing for no target or a radius below 0.
void shape_thick_ellipse_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                               double cy, double rx, double ry, int32_t ref_x, int32_t ref_y);
