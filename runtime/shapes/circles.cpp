// Circles and ellipses (see circles.h).
#include "runtime/shapes/circles.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/system.h"
#include "runtime/shapes/circle_spans.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/shape_outline.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shape_supersample.h"

namespace {

// Rings are supersampled this many times in each direction.
constexpr int32_t kRingFactor = 8;

// Widths of 0 and below count as 1, so the half widths computed from (pen - 1) / 2 never go
// negative.
int32_t pen_width(const ArrayDesc* t) { return std::max(1, t->draw.penWidth); }

// The runs of sub-rows j0 .. j1 of pixel row y (runs(sy, ra, rb) of subpixel row
// y * kRingFactor + j into a[k][j], b[k][j]); the other sub-rows get none.
template <class Runs>
[[gnu::always_inline]] inline void ring_pixel_row(Runs&& runs, int64_t y, int32_t j0, int32_t j1,
                                                  int64_t (*a)[kRingFactor],
                                                  int64_t (*b)[kRingFactor]) {
  // Every sub-row slot is written, including those outside j0 .. j1, because the coverage step
  // receives whole arrays. The preset 1 .. 0 is an empty run, its start lying past its end. Pixel
  // row 3 with j = 2 asks for subpixel row 26.
  for (int32_t j = 0; j < kRingFactor; ++j) {
    int64_t ra[2] = {1, 1}, rb[2] = {0, 0};
    if (j >= j0 && j <= j1) runs(y * kRingFactor + j, ra, rb);
    for (int k = 0; k < 2; ++k) {
      a[k][j] = ra[k];
      b[k][j] = rb[k];
    }
  }
}

// ring_pixel_row of the circle ring g (shape_circle_ring_runs) and of the ellipse ring
// (shape_ellipse_ring_runs): leaves of their own so that the wide build rounds and converts
// the bounds with its own instructions.
PLAT_WIDE_LOOPS
void circle_pixel_row(const ShapeCircleRing& g, int64_t y, int32_t j0, int32_t j1,
                      int64_t (*a)[kRingFactor], int64_t (*b)[kRingFactor]) {
  auto runs = [&](int64_t sy, int64_t* ra, int64_t* rb) { shape_circle_ring_runs(g, sy, ra, rb); };
  ring_pixel_row(runs, y, j0, j1, a, b);
}
PLAT_WIDE_LOOPS
void ellipse_pixel_row(const ShapeEllipseRing& g, int64_t y, int32_t j0, int32_t j1,
                       int64_t (*a)[kRingFactor], int64_t (*b)[kRingFactor]) {
  auto runs = [&](int64_t sy, int64_t* ra, int64_t* rb) { shape_ellipse_ring_runs(g, sy, ra, rb); };
  ring_pixel_row(runs, y, j0, j1, a, b);
}

// Antialiasing counts only while aaPass is clear. With aaPass set, the outlines below choose the
// same branch as with antialias off.
bool antialiased(const ArrayDesc* t) { return t->draw.antialias && !t->draw.aaPass; }

// The supersampled ring around (cx, cy) with radii rx, ry in whole-canvas subpixels; false
// when the canvas would be too large. The ring is the one shape_thick_circle_spans and
// shape_thick_ellipse_spans draw with the pen kRingFactor times wider.
bool ring_supersampled(ArrayDesc* t, int32_t w, int32_t h, double cx, double cy, double rx,
                       double ry, bool circle) {
  // Half the pen in subpixels, kept in double so that it does not overflow for huge pens. A pen of
  // 3 gives (24 - 1) / 2 = 11.5, the same as ring_half unless the int32 clamp below takes effect.
  const double half = (kRingFactor * static_cast<double>(pen_width(t)) - 1) / 2;
  // The canvas pen is held in an int32.
  const int32_t pen = num_clamp_int32(static_cast<int64_t>(pen_width(t)) * kRingFactor);
  const double ring_half = (pen - 1) / 2.0;
  // The box passed on for supersampling reaches two subpixels past the outer edge of the stroke on
  // each side, so edge coverage is not cut off.
  const double reachX = rx + half + 2;
  const double reachY = ry + half + 2;
  const bool local = shape_stroke_tiles_local();
  // With local tiles the paint's base is the top left corner of the stroked ring, measured in
  // subpixels; otherwise it stays at the canvas origin.
  const int64_t ax = local ? num_trunc_int64_sat(std::floor(cx - (rx + half))) : 0;
  const int64_t ay = local ? num_trunc_int64_sat(std::floor(cy - (ry + half))) : 0;
  // A pixel row's sub-rows at once: each side of the hole across them, the pixels they all
  // cover wholly marked together.
  const ShapeCircleRing round = shape_circle_ring(cx, cy, rx, ring_half);
  // Both geometries are prepared whichever is wanted, and the circle flag picks one for each row.
  // A circle uses rx alone, its caller passing the same value for ry.
  const ShapeEllipseRing oval = shape_ellipse_ring(cx, cy, rx, ry, ring_half);
  return shape_supersample_rows(
      t, w, h, kRingFactor, cx - reachX, cy - reachY, cx + reachX, cy + reachY, ax, ay,
      [&](int64_t y, int32_t j0, int32_t j1, ShapeCoverage* c) {
        // Index 0 holds the run left of the hole, or the whole row where there is no hole, and
        // index 1 the run to the right of it.
        int64_t a[2][kRingFactor], b[2][kRingFactor];
        if (circle) {
          circle_pixel_row(round, y, j0, j1, a, b);
        } else {
          ellipse_pixel_row(oval, y, j0, j1, a, b);
        }
        // The two sides are added separately so that the hole between them receives no coverage.
        shape_coverage_add_rows(c, a[0], b[0]);
        shape_coverage_add_rows(c, a[1], b[1]);
      });
}

// Tries the direct strokes on the ring samples first, in the order thin, wide, dashed, and returns
// after the first that applies. A ring with too few samples, or one that fails the shape test of
// its stroke kind, is generated as a point list and stroked from there.
void circle_polyline(ArrayDesc* t, int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t r) {
  const ShapeRing ring = shape_circle_ring_samples(t, cx, cy, r);
  if (ring.n >= kShapeRingNearMin && shape_ring_thin_stroke(t) && shape_ring_spread(ring)) {
    shape_ring_stroke_thin(t, w, h, ring, true, nullptr);
    return;
  }
  if (ring.n >= kShapeRingNearMin && shape_ring_wide_stroke(t) && shape_ring_three_points(ring)) {
    shape_ring_stroke_wide(t, w, h, ring);
    return;
  }
  if (ring.n >= kShapeRingNearMin && shape_ring_dashed_stroke(t) && shape_ring_spread(ring)) {
    // Gets the capacity the point list below would request, and runs before anything is painted,
    // although this branch builds no list.
    shape_ring_keep_list_refusal(shape_circle_capacity(r));
    shape_ring_stroke_dashed(t, w, h, ring, true, nullptr);
    return;
  }
  ShapeList list(shape_circle_capacity(r));
  list.count = shape_circle_points(t, cx, cy, r, list.points, list.capacity);
  // The closing edge comes from the closed argument of draw_polyline_raster, so only the open
  // points are counted and passed.
  const int32_t n = shape_open_count(list.points, list.count);
  if (n == 1) {
    // A ring that collapses to one point has no segment to stroke, so it becomes a pen dot with
    // the tile base at that point.
    const IntPoint p = list.points[0];
    paint_stroke_pen_disc(t, w, h, p.x, p.y, pen_width(t), p.x, p.y);
  } else if (n > 1) {
    draw_polyline_raster(t, w, h, list.points, n, 1);
  }
}

void ellipse_polyline(ArrayDesc* t, int32_t w, int32_t h, int32_t x, int32_t y, int32_t bw,
                      int32_t bh) {
  // A 1 x 1 box skips the ring samples and goes straight to the point list.
  if (bw > 1 || bh > 1) {
    const ShapeRing ring = shape_ellipse_ring_samples(t, x, y, bw, bh);
    if (ring.n >= kShapeRingNearMin && shape_ring_thin_stroke(t) && shape_ring_spread(ring)) {
      shape_ring_stroke_thin(t, w, h, ring, true, nullptr);
      return;
    }
    if (ring.n >= kShapeRingNearMin && shape_ring_wide_stroke(t) &&
        shape_ring_three_points(ring)) {
      shape_ring_stroke_wide(t, w, h, ring);
      return;
    }
    if (ring.n >= kShapeRingNearMin && shape_ring_dashed_stroke(t) && shape_ring_spread(ring)) {
      shape_ring_keep_list_refusal(shape_ellipse_capacity(bw, bh));
      shape_ring_stroke_dashed(t, w, h, ring, true, nullptr);
      return;
    }
  }
  ShapeList list(shape_ellipse_capacity(bw, bh));
  shape_ellipse_points(t, x, y, bw, bh, list.points, &list.count);
  shape_stroke_closed(t, w, h, list.points, list.count);
}

}  // namespace

void cmd_draw_circle(const char* target, int32_t cx, int32_t cy, int32_t r) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // The target is checked and selected before this test, so a negative radius still reports a bad
  // target and still changes the current DRAW target, but leaves the pixels alone.
  if (r < 0) return;
  array_make_unique(t);
  int32_t px = 0, py = 0;
  // The dot, the supersampled ring and the spans work from this pixel centre. The polyline route
  // gets the user coordinates instead, because its sampling takes the target and does its own
  // mapping.
  draw_user_to_pixel(&t->draw, cx, cy, &px, &py);
  if (r == 0) {
    paint_stroke_pen_disc(t, w, h, px, py, pen_width(t), px, py);
    return;
  }
  const bool transform = draw_transform_is_active(t);
  if (!transform && antialiased(t)) {
    // Pixel px covers the subpixel indices 8 * px to 8 * px + 7, whose midpoint is 8 * px + 3.5.
    // For px = 10 these are 80 to 87 and the centre is 83.5.
    const double c8x = kRingFactor * static_cast<double>(px) + 3.5;
    const double c8y = kRingFactor * static_cast<double>(py) + 3.5;
    const double r8 = kRingFactor * static_cast<double>(r);
    // A refused canvas does not end the command: control leaves this chain and the circle is
    // stroked as a polyline, even with a wide pen.
    if (ring_supersampled(t, w, h, c8x, c8y, r8, r8, true)) return;
  } else if (!transform && pen_width(t) > 1) {
    const double half = (pen_width(t) - 1) / 2.0;
    const bool local = shape_stroke_tiles_local();
    // The tile base is the outer top left corner of the stroke. With px = 50, r = 20 and a pen of
    // 5, half is 2 and refX is 28.
    const int32_t refX = local ? num_trunc_int32_sat(std::floor(px - (r + half))) : 0;
    const int32_t refY = local ? num_trunc_int32_sat(std::floor(py - (r + half))) : 0;
    shape_thick_circle_spans(t, w, h, px, py, r, refX, refY);
    return;
  }
  circle_polyline(t, w, h, cx, cy, r);
}

void cmd_draw_circle_filled(const char* target, int32_t cx, int32_t cy, int32_t r) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  if (r < 0) return;
  array_make_unique(t);
  // Radius 0 has no ring to sample and is filled through the point list, as is a ring with too few
  // samples or without enough spread.
  if (r > 0) {
    const ShapeRing ring = shape_circle_ring_samples(t, cx, cy, r);
    if (ring.n >= kShapeRingNearMin && shape_ring_spread(ring)) {
      shape_ring_fill(t, w, h, ring);
      return;
    }
  }
  ShapeList list(shape_circle_capacity(r));
  list.count = shape_circle_points(t, cx, cy, r, list.points, list.capacity);
  shape_fill_closed(t, w, h, list.points, list.count);
}

void cmd_draw_circle_array(const char* result, const char* target, int32_t cx, int32_t cy,
                           int32_t r) {
  // The target is only read for its mapping here, so it is not made unique as in the drawing
  // commands.
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (r < 0) {
    shape_store_empty(result);
    return;
  }
  if (r == 0) {
    IntPoint centre{};
    draw_user_to_pixel(&t->draw, cx, cy, &centre.x, &centre.y);
    curve_points_to_array(result, t, &centre, 1);
    return;
  }
  ShapeList list(shape_circle_capacity(r));
  list.count = shape_circle_points(t, cx, cy, r, list.points, list.capacity);
  curve_points_to_array(result, t, list.points, list.count);
}

void cmd_draw_ellipse(const char* target, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w < 1 || h < 1) return;
  array_make_unique(t);
  const bool transform = draw_transform_is_active(t);
  if (!transform && (antialiased(t) || pen_width(t) > 1)) {
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    // No transform is active on this route, but the call is still what turns the user box into
    // pixel bounds.
    draw_transformed_rect_bounds(&t->draw, x, y, w, h, &bx, &by, &bw, &bh);
    if (antialiased(t)) {
      const double f = kRingFactor;
      // The radii are chosen so that the ring's centre line runs through the outermost subpixels
      // of the box. With bx = 2 and bw = 10, rx is 39.5 and the centre 55.5, which reaches from 16
      // to 95.
      const double rx = (f * bw - 1) / 2;
      const double ry = (f * bh - 1) / 2;
      // When the canvas is refused, the outline falls through to ellipse_polyline.
      if (ring_supersampled(t, tw, th, f * bx + rx, f * by + ry, rx, ry, false)) return;
    } else {
      const double half = (pen_width(t) - 1) / 2.0;
      const bool local = shape_stroke_tiles_local();
      const int32_t refX = local ? num_trunc_int32_sat(std::floor(bx - half)) : 0;
      const int32_t refY = local ? num_trunc_int32_sat(std::floor(by - half)) : 0;
      // The same rule in whole pixels: bx = 2 and bw = 10 give rx = 4.5 and a centre of 6.5, so
      // the centre line runs from column 2 to column 11 and the pen spreads to both sides of it.
      const double rx = (static_cast<double>(bw) - 1) / 2;
      const double ry = (static_cast<double>(bh) - 1) / 2;
      shape_thick_ellipse_spans(t, tw, th, bx + rx, by + ry, rx, ry, refX, refY);
      return;
    }
  }
  ellipse_polyline(t, tw, th, x, y, w, h);
}

void cmd_draw_ellipse_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h) {
  int32_t tw = 0, th = 0;
  draw_require_pixel_array(target, &tw, &th);
  ArrayDesc* t = draw_select_target(target);
  if (w <= 0 || h <= 0) return;
  array_make_unique(t);
  // A 1 x 1 box is left to the point list, as in ellipse_polyline.
  if (w > 1 || h > 1) {
    const ShapeRing ring = shape_ellipse_ring_samples(t, x, y, w, h);
    if (ring.n >= kShapeRingNearMin && shape_ring_spread(ring)) {
      shape_ring_fill(t, tw, th, ring);
      return;
    }
  }
  ShapeList list(shape_ellipse_capacity(w, h));
  shape_ellipse_points(t, x, y, w, h, list.points, &list.count);
  shape_fill_closed(t, tw, th, list.points, list.count);
}

void cmd_draw_ellipse_array(const char* result, const char* target, int32_t x, int32_t y,
                            int32_t w, int32_t h) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  // An empty box still stores a result, so a script never reads the array left by an earlier call.
  if (w <= 0 || h <= 0) {
    shape_store_empty(result);
    return;
  }
  ShapeList list(shape_ellipse_capacity(w, h));
  shape_ellipse_points(t, x, y, w, h, list.points, &list.count);
  curve_points_to_array(result, t, list.points, list.count);
}
