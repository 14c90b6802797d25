// Arcs and pies (see arcs.h).
#include "runtime/shapes/arcs.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"

namespace {

constexpr double kF = kShapeAaFactor;
constexpr double kEmptySweep = 1e-12;
constexpr double kRadiansToDegrees = 180.0 / 3.141592653589793;

}  // namespace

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
  return shape_supersample(t, width, height, kShapeAaFactor, sx0, sy0, sx1, sy1,
                           [&](const AaCanvas& c) {
                             shape_supersample_scan(c, sx0, sy0, sx1, sy1, ax, ay,
                                                    [&](double sx, double sy) {
                                                      const double dx = sx - ccx, dy = sy - ccy;
                                                      const double d = dx * dx + dy * dy;
                                                      if (d > ro * ro) return false;
                                                      if (ri > 0 && d < ri * ri) return false;
                                                      const double v = math ? -dy : dy;
                                                      const double theta = std::atan2(v, dx) * kRadiansToDegrees;
                                                      return shape_angle_in_sweep(t, start, span, theta);
                                                    });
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
