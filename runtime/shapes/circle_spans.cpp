// Ring spans of thick circle and ellipse outlines (see circle_spans.h).
#include "runtime/shapes/circle_spans.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"

// Paints circle and ellipse outlines for wide pens as horizontal spans. Both functions build the
// ring geometry from half the pen width, cut its rows down to the canvas, and let the row helpers
// pass up to two runs per row to paint_stroke_span. The column bounds are handed on unclipped,
// together with the canvas size and the tile base.
void shape_thick_circle_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                              double cy, double r, int32_t ref_x, int32_t ref_y) {
  if (target == nullptr || !(r >= 0)) return;
  int32_t pw = target->draw.penWidth;
  if (pw <= 1) {
    paint_stroke_pen_disc(target, width, height, num_round_int32(cx), num_round_int32(cy), 1,
                          ref_x, ref_y);
    return;
  }
  const ShapeCircleRing g = shape_circle_ring(cx, cy, r, (pw - 1) / 2.0);
  // One spare row on each side allows for the edge margin, and rows that miss the ring emit
  // nothing. With cy = 10 and outerR = 5 the rows are 4 to 16.
  double top = std::max(0.0, std::floor(cy - g.outerR - 1));
  double bottom = std::min(std::ceil(cy + g.outerR + 1), static_cast<double>(height) - 1);
  // Negated so that a NaN bound returns too, like a ring wholly above or below the canvas.
  if (!(top <= bottom)) return;
  int64_t first = num_trunc_int64_sat(top);
  int64_t last = num_trunc_int64_sat(bottom);
  for (int64_t y = first; y <= last; ++y) {
    shape_circle_ring_row(g, y, [&](int64_t x0, int64_t x1) {
      paint_stroke_span(target, width, height, x0, x1, y, ref_x, ref_y);
    });
  }
}

void shape_thick_ellipse_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                               double cy, double rx, double ry, int32_t ref_x, int32_t ref_y) {
  // The negated tests also turn away NaN radii.
  if (target == nullptr || !(rx >= 0) || !(ry >= 0)) return;
  int32_t pw = target->draw.penWidth;
  if (pw <= 1) {
    paint_stroke_pen_disc(target, width, height, num_round_int32(cx), num_round_int32(cy), 1,
                          ref_x, ref_y);
    return;
  }
  const ShapeEllipseRing g = shape_ellipse_ring(cx, cy, rx, ry, (pw - 1) / 2.0);
  if (!(g.outerY > 0)) return;
  double top = std::max(0.0, std::floor(cy - g.outerY - 1));
  double bottom = std::min(std::ceil(cy + g.outerY + 1), static_cast<double>(height) - 1);
  if (!(top <= bottom)) return;
  int64_t first = num_trunc_int64_sat(top);
  int64_t last = num_trunc_int64_sat(bottom);
  for (int64_t y = first; y <= last; ++y) {
    shape_ellipse_ring_row(g, y, [&](int64_t x0, int64_t x1) {
      paint_stroke_span(target, width, height, x0, x1, y, ref_x, ref_y);
    });
  }
}
