// The generators' raster helpers (see shape_helpers.h).
#include "runtime/generate/shape_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/circle_spans.h"
#include "runtime/shapes/polygon_fill.h"

namespace {

// Twice a triangle's area below this counts as no triangle.
constexpr double kDegenerateArea2 = 1e-12;
// Edge values within this of 0 count as on the edge.
constexpr double kEdgeTolerance = 1e-9;
// cos(30 degrees): a hexagon's half height over its circumradius.
constexpr double kHexHalfHeight = 0.8660254037844386;
// A Descartes curvature of magnitude below this gives no circle.
constexpr double kMinCurvature = 1e-12;

// Clamping comes before the cast because a bare cast wraps: 300 would turn into 44 instead of 255.
uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The outline buffer of a circle of radius r: 16 points per unit of radius plus 32.
int32_t circle_capacity(double r) { return gen_check_point_count(std::ceil(r) * 16 + 32); }

}  // namespace

Paint gen_make_rgba_color(int32_t r, int32_t g, int32_t b, int32_t a) {
  Paint p{};
  p.kind = kPaintSolid;
  p.r = clamp_byte(r);
  p.g = clamp_byte(g);
  p.b = clamp_byte(b);
  p.a = clamp_byte(a);
  p.image = nullptr;
  return p;
}

// Coordinates are not checked here, so callers must clip to the image first.
void gen_set_pixel_rgba(ArrayDesc* target, int32_t width, int32_t x, int32_t y, double r,
                        double g, double b, double a) {
  // Pixels take four consecutive slots, row by row from the array's option base. With width 10,
  // pixel (3, 2) starts (2 * 10 + 3) * 4 = 92 slots after the base. The cast makes the product
  // 64-bit, so large images do not overflow.
  int64_t slot = array_option_base() + (static_cast<int64_t>(y) * width + x) * 4;
  array_slot_set_number(target, slot, r);
  array_slot_set_number(target, slot + 1, g);
  array_slot_set_number(target, slot + 2, b);
  array_slot_set_number(target, slot + 3, a);
}

void gen_fill_triangle(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                       double x1, double y1, double x2, double y2, uint8_t r, uint8_t g,
                       uint8_t b, uint8_t a) {
  int32_t left = gen_floor_to_int(std::min({x0, x1, x2}));
  int32_t right = gen_ceil_to_int(std::max({x0, x1, x2}));
  int32_t top = gen_floor_to_int(std::min({y0, y1, y2}));
  int32_t bottom = gen_ceil_to_int(std::max({y0, y1, y2}));
  double area2 = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  // Written as a negated >=, the test also turns away an area that is NaN.
  if (!(std::fabs(area2) >= kDegenerateArea2)) return;
  // A triangle wholly outside the image leaves an empty range here, and the loops do not run.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width - 1);
  bottom = std::min(bottom, height - 1);
  for (int32_t py = top; py <= bottom; ++py) {
    // Pixels are judged at their centres, hence the half added to both coordinates.
    double sy = py + 0.5;
    for (int32_t px = left; px <= right; ++px) {
      double sx = px + 0.5;
      // Each value tells on which side of one edge the pixel centre lies. For (0,0), (4,0), (0,4),
      // the centre (1.5, 1.5) gives 6, 4 and 6 and is inside; (3.5, 3.5) gives -12 for e1 and is
      // outside.
      double e0 = (x1 - x0) * (sy - y0) - (y1 - y0) * (sx - x0);
      double e1 = (x2 - x1) * (sy - y1) - (y2 - y1) * (sx - x1);
      double e2 = (x0 - x2) * (sy - y2) - (y0 - y2) * (sx - x2);
      // Accepting three values of either sign lets the corners come in either winding order. The
      // tolerance counts centres on an edge as inside, so two triangles sharing an edge both paint
      // them.
      bool inside = (e0 >= -kEdgeTolerance && e1 >= -kEdgeTolerance && e2 >= -kEdgeTolerance) ||
                    (e0 <= kEdgeTolerance && e1 <= kEdgeTolerance && e2 <= kEdgeTolerance);
      if (inside) gen_set_pixel_rgba(target, width, px, py, r, g, b, a);
    }
  }
}

void gen_fill_rect_pixels(ArrayDesc* target, int32_t width, int32_t height, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b,
                          uint8_t a) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  // x1 and y1 are exclusive, so they are limited to width and height rather than one less: x0 = -2
  // and x1 = 3 paint columns 0, 1 and 2.
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) gen_set_pixel_rgba(target, width, x, y, r, g, b, a);
  }
}

void gen_stroke_rect(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                     double w, double h) {
  // The negated form also refuses a NaN width or height.
  if (!(w > 0 && h > 0)) return;
  IntPoint corners[4] = {
      {gen_round_to_int(x), gen_round_to_int(y)},
      {gen_round_to_int(x + w), gen_round_to_int(y)},
      {gen_round_to_int(x + w), gen_round_to_int(y + h)},
      {gen_round_to_int(x), gen_round_to_int(y + h)},
  };
  draw_polyline_raster(target, width, height, corners, 4, 1);
}

void gen_fill_rect_path(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                        double w, double h) {
  if (!(w > 0 && h > 0)) return;
  const double xy[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  paint_fill_polygon(target, width, height, xy, 4);
}

void gen_fill_hexagon(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                      double r) {
  if (target == nullptr || !gen_is_finite(r) || !(r > 0)) return;
  double e = kHexHalfHeight * r;
  // The corners lie 60 degrees apart, starting on the right. Radius 10 gives (10, 0), (5, 8.66),
  // (-5, 8.66) and their mirror images around the centre.
  const double xy[12] = {cx + r,     cy,     cx + r / 2, cy + e, cx - r / 2, cy + e,
                         cx - r,     cy,     cx - r / 2, cy - e, cx + r / 2, cy - e};
  paint_fill_polygon(target, width, height, xy, 6);
}

// Writes one point per x from the axis to the diagonal, so xs and ys need at most r + 1 entries.
// The sign of d decides whether y steps down. Radius 5 gives (0,5), (1,5), (2,5), (3,4).
int32_t gen_midpoint_circle_octant(int32_t r, int32_t* xs, int32_t* ys) {
  int32_t x = 0;
  int32_t y = r;
  int64_t d = 1 - static_cast<int64_t>(r);
  int32_t n = 0;
  while (x <= y) {
    xs[n] = x;
    ys[n] = y;
    ++n;
    if (d < 0) {
      d += 2 * static_cast<int64_t>(x) + 3;
    } else {
      d += 2 * (static_cast<int64_t>(x) - y) + 5;
      --y;
    }
    ++x;
  }
  return n;
}

int32_t gen_circle_outline_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                                  IntPoint* out, int32_t capacity) {
  if (out == nullptr || capacity <= 0 || r < 0) return 0;
  int32_t px = cx;
  int32_t py = cy;
  // The centre is converted from user to pixel coordinates, but the radius is used unchanged as
  // pixels.
  draw_user_to_pixel(target != nullptr ? &target->draw : nullptr, cx, cy, &px, &py);
  if (r == 0) {
    out[0] = IntPoint{px, py};
    return 1;
  }
  size_t entries = static_cast<size_t>(r) + 1;
  int32_t* xs = static_cast<int32_t*>(mem_alloc(entries * sizeof(int32_t)));
  int32_t* ys = static_cast<int32_t*>(mem_alloc(entries * sizeof(int32_t)));
  int32_t m = gen_midpoint_circle_octant(r, xs, ys);
  int32_t n = 0;
  // A point beyond the int32 range (a centre near its edge) is held at the edge.
  auto append = [&](int64_t x, int64_t y) {
    // Points beyond the capacity are dropped, so a buffer that is too small gives an open,
    // shortened outline.
    if (n >= capacity) return;
    IntPoint p{num_clamp_int32(x), num_clamp_int32(y)};
    // Neighbouring octants can meet on the same pixel at the diagonal; this keeps such a repeat
    // out of the path.
    if (n > 0 && out[n - 1].x == p.x && out[n - 1].y == p.y) return;
    out[n++] = p;
  };
  int64_t X = px;
  int64_t Y = py;
  // The eight passes walk the circle clockwise on the screen from its top point. They alternate
  // between forward and backward so that each octant starts where the last one ended, and those
  // starting at 1 skip the axis point already stored.
  for (int32_t i = 0; i < m; ++i) append(X + xs[i], Y - ys[i]);
  for (int32_t i = m - 1; i >= 0; --i) append(X + ys[i], Y - xs[i]);
  for (int32_t i = 1; i < m; ++i) append(X + ys[i], Y + xs[i]);
  for (int32_t i = m - 1; i >= 0; --i) append(X + xs[i], Y + ys[i]);
  for (int32_t i = 1; i < m; ++i) append(X - xs[i], Y + ys[i]);
  for (int32_t i = m - 1; i >= 0; --i) append(X - ys[i], Y + xs[i]);
  for (int32_t i = 1; i < m; ++i) append(X - ys[i], Y - xs[i]);
  // This pass ends at i = 0 on the top point again, which closes the path. gen_stroke_circle needs
  // that repeated point for its last segment, and gen_fill_circle removes it.
  for (int32_t i = m - 1; i >= 0; --i) append(X - xs[i], Y - ys[i]);
  if (n > 0 && n < capacity && (out[n - 1].x != out[0].x || out[n - 1].y != out[0].y)) {
    out[n] = out[0];
    ++n;
  }
  mem_free(xs);
  mem_free(ys);
  return n;
}

void gen_fill_circle(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                     double r) {
  if (target == nullptr || !gen_is_finite(cx) || !gen_is_finite(cy) || !gen_is_finite(r) ||
      r <= 0) {
    return;
  }
  // Eight octants of at most r + 1 points need no more than 8 * r + 8 entries, well within the 16
  // per unit plus 32. Rounding the radius up covers the rounded one used below.
  int32_t capacity = circle_capacity(r);
  IntPoint* points = static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(capacity) * sizeof(IntPoint)));
  int32_t n = gen_circle_outline_points(target, gen_round_to_int(cx), gen_round_to_int(cy),
                                        gen_round_to_int(r), points, capacity);
  // The polygon gets each corner once; the n > 1 test keeps the single point of a radius that
  // rounds to 0.
  if (n > 1 && points[n - 1].x == points[0].x && points[n - 1].y == points[0].y) --n;
  if (n > 0) {
    double* xy = static_cast<double*>(mem_alloc(static_cast<size_t>(n) * 2 * sizeof(double)));
    for (int32_t i = 0; i < n; ++i) {
      xy[2 * i] = points[i].x;
      xy[2 * i + 1] = points[i].y;
    }
    paint_fill_polygon(target, width, height, xy, n);
    mem_free(xy);
  }
  mem_free(points);
}

void gen_stroke_circle(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                       double r) {
  if (target == nullptr || !gen_is_finite(cx) || !gen_is_finite(cy) || !gen_is_finite(r) ||
      r < 0) {
    return;
  }
  // A pen width of 0 or less counts as 1.
  int32_t pw = target->draw.penWidth > 0 ? target->draw.penWidth : 1;
  if (r == 0) {
    int32_t x = gen_round_to_int(cx);
    int32_t y = gen_round_to_int(cy);
    paint_stroke_pen_disc(target, width, height, x, y, pw, x, y);
    return;
  }
  // Wide pens go to the span routine with the unrounded centre and radius; the outline points
  // below serve the one-pixel pen.
  if (pw > 1) {
    shape_thick_circle_spans(target, width, height, cx, cy, r, 0, 0);
    return;
  }
  int32_t capacity = circle_capacity(r);
  IntPoint* points = static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(capacity) * sizeof(IntPoint)));
  int32_t n = gen_circle_outline_points(target, gen_round_to_int(cx), gen_round_to_int(cy),
                                        gen_round_to_int(r), points, capacity);
  // A radius such as 0.3 passes the zero test above but rounds to 0, leaving one point and no
  // segment to draw, so a dot is drawn.
  if (n == 1) {
    paint_stroke_pen_disc(target, width, height, points[0].x, points[0].y, 1, points[0].x,
                          points[0].y);
  } else {
    for (int32_t i = 0; i + 1 < n; ++i) {
      gen_draw_segment(target, width, height, points[i].x, points[i].y, points[i + 1].x,
                       points[i + 1].y);
    }
  }
  mem_free(points);
}

void gen_fill_disc_with_color(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                              int32_t y, int32_t radius, const Paint* colour) {
  if (target == nullptr || radius <= 0) return;
  PaintRegisters* regs = paint_registers();
  // The disc is painted through the stroke registers, so both are saved and put back for later
  // drawing. A null colour leaves the current stroke paint in use.
  Paint savedStroke = regs->stroke;
  int32_t savedTile = regs->strokeTileMode;
  if (colour != nullptr) regs->stroke = *colour;
  regs->strokeTileMode = kTileGlobal;
  paint_stroke_disc(target, width, height, x, y, radius, 0, 0);
  regs->stroke = savedStroke;
  regs->strokeTileMode = savedTile;
}

void gen_draw_segment(ArrayDesc* target, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1) {
  IntPoint points[2] = {{x0, y0}, {x1, y1}};
  draw_polyline_raster(target, width, height, points, 2, 0);
}

// Uses the linear form of the Descartes theorem: the two circles touching c1, c2 and c3 have
// curvatures that add up to twice the sum of the other three. Curvatures 2, 2 and 3 with a known
// -1 give 2 * 7 + 1 = 15, a radius of 1/15.
int32_t gen_descartes_circle(const GasketCircle& c1, const GasketCircle& c2,
                             const GasketCircle& c3, const GasketCircle& c4, GasketCircle* out) {
  double k = 2 * (c1.k + c2.k + c3.k) - c4.k;
  // A curvature near 0 is practically a straight line, and dividing by it would throw the centre
  // far away.
  if (!std::isfinite(k) || std::fabs(k) < kMinCurvature) return 0;
  // Curvature times centre follows the same relation as the curvature itself, so dividing X and Y
  // by k gives the new centre.
  double X = 2 * ((c1.k * c1.x + c2.k * c2.x) + c3.k * c3.x) - c4.k * c4.x;
  double Y = 2 * ((c1.k * c1.y + c2.k * c2.y) + c3.k * c3.y) - c4.k * c4.y;
  if (!std::isfinite(X) || !std::isfinite(Y)) return 0;
  // The radius takes the absolute value, while k keeps its sign for later steps.
  GasketCircle c{X / k, Y / k, std::fabs(1 / k), k};
  if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.r) || !(c.r > 0)) return 0;
  // out is written on success alone and may be null when just the result code matters.
  if (out != nullptr) *out = c;
  return 1;
}
