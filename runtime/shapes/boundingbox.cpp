// BOUNDINGBOX's entry points, the geometry of the current path and the result hash. The
// points of each shape come from the generator its DRAW command uses; the stroke extents
// and the way back to user coordinates are stroke_extents.h's.
#include "runtime/shapes/boundingbox.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/paths.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/arrow.h"
#include "runtime/shapes/bezier.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/ring_extents.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/shape_points.h"

namespace {

// Sweeps shorter than this (degrees) have no points.
constexpr double kEmptySweep = 1e-12;

// The result's keys, in the order they are written.
constexpr const char* kResultKeys[7] = {"flag", "xMin", "yMin", "xMax", "yMax", "width", "height"};

// Adds pixel points to the box, widened by the pen when stroke is set and bare otherwise; closed
// matters only for a stroke. A null or empty list leaves the box as it was, which after a reset
// leads to the empty result of bbox_write_result.
void measure_list(const ArrayDesc* t, BBox* box, const IntPoint* list, int32_t count,
                  int32_t stroke, int32_t closed) {
  if (!list || count <= 0) return;
  if (stroke) {
    bbox_add_stroked_polyline(t, box, list, count, closed);
  } else {
    bbox_add_int_points(t, box, list, count);
  }
}

}  // namespace

// --- Result -------------------------------------------------------------------------------------

double bbox_zero_sign(double value) { return value == 0 ? 0.0 : value; }

// Creates the hash if it does not exist yet, and otherwise drops its old entries so that no key of
// an earlier use survives beside the new ones.
void bbox_clear_result_hash(const char* hash_name) { hash_clear(hash_find_or_create(hash_name)); }

// Writes the same seven keys in either case, so a script can read them without testing for their
// presence. A flag of -1 means the box holds a point; a null or empty box gives flag 0 and the
// null value for the six others.
void bbox_write_result(const char* hash_name, const BBox* box) {
  bbox_clear_result_hash(hash_name);
  double values[7];
  if (box && box->hasPoint) {
    // Negative zero compares equal to 0 and is replaced by plain 0.0, so a coordinate of -0.0 does
    // not reach the result with its sign.
    const double x0 = bbox_zero_sign(box->xMin), y0 = bbox_zero_sign(box->yMin);
    const double x1 = bbox_zero_sign(box->xMax), y1 = bbox_zero_sign(box->yMax);
    // The order must match kResultKeys, since the two are paired by index. Width and height are
    // differences of the edges, not counts of pixels: xMin 3 and xMax 13 give width 10.
    const double from[7] = {-1, x0, y0, x1, y1, bbox_zero_sign(x1 - x0), bbox_zero_sign(y1 - y0)};
    for (int i = 0; i < 7; ++i) values[i] = from[i];
  } else {
    values[0] = 0;
    for (int i = 1; i < 7; ++i) values[i] = rt_null_value();
  }
  for (int i = 0; i < 7; ++i) hash_set_number(hash_name, kResultKeys[i], values[i]);
}

// --- Shared pieces ------------------------------------------------------------------------------

ArrayDesc* bbox_begin(const char* target, BBox* box) {
  // The requirement check comes before the selection, and callers such as boundingbox_line rely on
  // it when they read the returned descriptor without a null test.
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  bbox_reset(box);
  // Set after the reset, so that the reset cannot undo it. The measures that build their own box
  // repeat this order.
  if (box) box->pixelGrid = 1;
  return t;
}

ArrayDesc* bbox_begin_path(const char* target, BBox* box) { return bbox_begin(target, box); }

// Expects points already in pixels and leaves the list with the caller, which lets rect_box pass
// an array from its stack. The target is looked up again by name here.
void bbox_measure_points(const char* hash_name, const char* target, const IntPoint* list,
                         int32_t count, int32_t stroke, int32_t closed) {
  BBox box{};
  const ArrayDesc* t = bbox_begin(target, &box);
  measure_list(t, &box, list, count, stroke, closed);
  bbox_write_result(hash_name, &box);
}

// Takes over the list and frees it, so the caller must not touch it afterwards and it must come
// from the tracked allocator. Unlike bbox_measure_points it takes a target already selected,
// because the generators needed that descriptor to map their points.
void bbox_measure_points_owned(const char* hash_name, const ArrayDesc* target, IntPoint* list,
                               int32_t count, int32_t stroke, int32_t closed) {
  BBox box{};
  bbox_reset(&box);
  box.pixelGrid = 1;
  measure_list(target, &box, list, count, stroke, closed);
  mem_free(list);
  bbox_write_result(hash_name, &box);
}

// --- The current path ---------------------------------------------------------------------------

void bbox_of_path_fill(const ArrayDesc* target, BBox* box) {
  // Without a recorded path the box stays untouched, and bbox_path_extents then reports flag 0.
  if (!target || !box || !target->draw.pathSegments || target->draw.pathCount <= 0) return;
  const PathSegment* segments = target->draw.pathSegments;
  // The current point (cx, cy) is where the next segment begins, and (sx, sy) is where a close
  // returns to. They are tracked apart because a line can set the first without the second.
  bool has_current = false, has_start = false;
  int32_t cx = 0, cy = 0, sx = 0, sy = 0;
  for (int32_t i = 0; i < target->draw.pathCount; ++i) {
    const PathSegment& s = segments[i];
    switch (s.type) {
      // The point counts toward the box at once, even if no line or curve follows it.
      case kPathMoveTo:
        bbox_add_pixel_point(target, box, s.x, s.y);
        cx = sx = s.x;
        cy = sy = s.y;
        has_current = has_start = true;
        break;
      // A line with no move before it sets a current point but no start, so a close right after it
      // adds nothing.
      case kPathLineTo:
        bbox_add_pixel_point(target, box, s.x, s.y);
        cx = s.x;
        cy = s.y;
        has_current = true;
        break;
      case kPathCurveTo: {
        // A curve with no current point begins at its own first control point, which also becomes
        // the start that a later close returns to.
        if (!has_current) {
          bbox_add_pixel_point(target, box, s.x, s.y);
          cx = sx = s.x;
          cy = sy = s.y;
          has_current = has_start = true;
        }
        // The box follows samples of the curve rather than its control points, which may lie well
        // outside it. Sampling starts at k = 1 because the current point was added by the segment
        // that set it. With 4 steps, t takes 0.25, 0.5, 0.75 and 1; the cast keeps k / steps from
        // being an integer division.
        const int32_t steps = drawpath_bezier_steps(cx, cy, s.x, s.y, s.x2, s.y2, s.x3, s.y3);
        for (int32_t k = 1; k <= steps; ++k) {
          double x = 0, y = 0;
          drawpath_bezier_point(static_cast<double>(k) / steps, cx, cy, s.x, s.y, s.x2, s.y2,
                                s.x3, s.y3, &x, &y);
          bbox_add_pixel_point(target, box, x, y);
        }
        cx = s.x3;
        cy = s.y3;
        break;
      }
      case kPathClosePath:
        // The current point moves back to the start, so a line or curve after the close continues
        // from there.
        if (has_start) {
          bbox_add_pixel_point(target, box, sx, sy);
          cx = sx;
          cy = sy;
        }
        break;
      // An unknown segment type is skipped and leaves the current point as it is.
      default:
        break;
    }
  }
}

// Both flags add to one box, so with both set the result covers the geometry and its stroke
// together. With neither set the result would be empty.
void bbox_path_extents(const char* hash_name, const char* target, int32_t geometry,
                       int32_t stroke) {
  BBox box{};
  const ArrayDesc* t = bbox_begin_path(target, &box);
  if (geometry) bbox_of_path_fill(t, &box);
  if (stroke) bbox_of_path_stroked(t, &box);
  bbox_write_result(hash_name, &box);
}

// Gives the same measure as boundingbox_path_fill: the bare geometry, without the pen.
void boundingbox_path(const char* hash_name, const char* target) {
  bbox_path_extents(hash_name, target, 1, 0);
}
void boundingbox_path_fill(const char* hash_name, const char* target) {
  bbox_path_extents(hash_name, target, 1, 0);
}
// Leaves out the bare geometry, so the box comes from the stroke measurer alone.
void boundingbox_path_stroke(const char* hash_name, const char* target) {
  bbox_path_extents(hash_name, target, 0, 1);
}
// Same measure as boundingbox_path_both.
void boundingbox_path_fill_stroke(const char* hash_name, const char* target) {
  bbox_path_extents(hash_name, target, 1, 1);
}
void boundingbox_path_both(const char* hash_name, const char* target) {
  bbox_path_extents(hash_name, target, 1, 1);
}

// --- Lines and coordinate arrays ----------------------------------------------------------------

void boundingbox_line(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                      int32_t x2, int32_t y2) {
  BBox box{};
  const ArrayDesc* t = bbox_begin(target, &box);
  // The ends are mapped to pixels first, because the stroke measurer works on pixel points. The
  // line is passed as open, with its two ends.
  IntPoint line[2] = {};
  draw_user_to_pixel(&t->draw, x1, y1, &line[0].x, &line[0].y);
  draw_user_to_pixel(&t->draw, x2, y2, &line[1].x, &line[1].y);
  bbox_add_stroked_polyline(t, &box, line, 2, 0);
  bbox_write_result(hash_name, &box);
}

void bbox_xy_array(const char* hash_name, const char* target, const char* coordinates,
                   int32_t closed) {
  BBox box{};
  // The target is checked and selected before the coordinates are looked up, so with both names
  // bad the target is the one dealt with first.
  const ArrayDesc* t = bbox_begin(target, &box);
  const ArrayDesc* c = array_find_or_error(coordinates);
  const int32_t n = curve_check_xy_pairs(c);
  // The count is of single numbers, two to a point: an open line needs 4 for two points and a
  // closed outline 6 for three. With fewer, the box stays empty and the result has flag 0.
  if (n >= (closed ? 6 : 4)) {
    int32_t count = 0;
    IntPoint* list = curve_points_from_xy_array(t, c, n, &count);
    if (list && count > 0) bbox_add_stroked_polyline(t, &box, list, count, closed);
    // Runs whether or not the list gave any points, since this function owns it.
    mem_free(list);
  }
  bbox_write_result(hash_name, &box);
}

void boundingbox_polyline(const char* hash_name, const char* target, const char* coordinates) {
  bbox_xy_array(hash_name, target, coordinates, 0);
}

// Differs from the polyline in that the edge from the last point back to the first is measured
// too, and three points are needed instead of two.
void boundingbox_polygon(const char* hash_name, const char* target, const char* coordinates) {
  bbox_xy_array(hash_name, target, coordinates, 1);
}

// --- Shapes from their generators -------------------------------------------------------------
// Each list is sized by the generator's own capacity rule, counted in 64 bits: a radius or
// size whose list cannot be held ends in the allocator's memory error.

namespace {

void rect_box(const char* hash_name, const char* target, int32_t x, int32_t y, int32_t w,
              int32_t h, int32_t stroke) {
  // The target is selected here because the corners are mapped through it before
  // bbox_measure_points, which selects it again by name, is called.
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  IntPoint corners[5] = {};
  int32_t count = 0;
  shape_rect_corner_points(t, x, y, w, h, corners, &count);
  bbox_measure_points(hash_name, target, corners, count, stroke, 0);
}

void roundrect_box(const char* hash_name, const char* target, int32_t x, int32_t y, int32_t w,
                   int32_t h, int32_t rx, int32_t ry, int32_t stroke) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  // The capacity is asked for with the same size and radii as the points below; the two calls must
  // stay in step or the list could be too short.
  IntPoint* list = shape_point_list_new(shape_roundrect_user_capacity(w, h, rx, ry));
  int32_t count = 0;
  shape_roundrect_user_points(t, x, y, w, h, rx, ry, list, &count);
  bbox_measure_points_owned(hash_name, t, list, count, stroke, 0);
}

// Whether a ring's measure strokes it with a solid pen wider than one pixel: its pieces
// reach past the samples, so stretches far from the box's edges may still be searched, and
// that measure keeps the refusal of a list that cannot be held.
bool wide_measure(const ArrayDesc* t, int32_t stroke) {
  // The stroke flag is tested first, so a filled measure does not look at the pen. A solid pen of
  // width 3 counts as wide; a width of 1, or a dashed pen of width 3, does not.
  return stroke && t->draw.penWidth > 1 && !draw_is_dash_active(&t->draw);
}

// A large ring measured from the samples that can widen its box (ring_extents.h); false
// where the whole list is measured instead.
bool ring_box(const char* hash_name, const ArrayDesc* t, const ShapeRing& ring, bool closed,
              const IntPoint* centre, int32_t stroke) {
  // Small rings go back to the caller, which builds the full list for them.
  if (ring.n < kShapeRingNearMin) return false;
  // The box is local and the result is written only on success, so after a false return the caller
  // can measure again from the start with nothing left over.
  BBox box{};
  bbox_reset(&box);
  box.pixelGrid = 1;
  if (!bbox_ring_extents(t, &box, ring, closed, centre, stroke)) return false;
  bbox_write_result(hash_name, &box);
  return true;
}

void circle_box(const char* hash_name, const char* target, int32_t cx, int32_t cy, int32_t r,
                int32_t stroke) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  if (r > 0) {
    // Must come before the shortcut, which returns without asking for the list and so would not
    // meet the allocator's refusal by itself.
    if (wide_measure(t, stroke)) shape_ring_keep_list_refusal(shape_circle_capacity(r));
    if (ring_box(hash_name, t, shape_circle_ring_samples(t, cx, cy, r), true, nullptr, stroke)) {
      return;
    }
  }
  // Reached by a radius of zero or less, and by circles ring_box turned down. The generator gets
  // the same capacity the list was made with.
  const int32_t capacity = shape_circle_capacity(r);
  IntPoint* list = shape_point_list_new(capacity);
  const int32_t count = shape_circle_points(t, cx, cy, r, list, capacity);
  bbox_measure_points_owned(hash_name, t, list, count, stroke, 0);
}

void ellipse_box(const char* hash_name, const char* target, int32_t x, int32_t y, int32_t w,
                 int32_t h, int32_t stroke) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  // Sizes below 1 and the single 1 x 1 cell go straight to the list; a flat 5 x 1 ellipse still
  // tries the shortcut.
  if (w >= 1 && h >= 1 && (w > 1 || h > 1)) {
    if (wide_measure(t, stroke)) shape_ring_keep_list_refusal(shape_ellipse_capacity(w, h));
    if (ring_box(hash_name, t, shape_ellipse_ring_samples(t, x, y, w, h), true, nullptr, stroke)) {
      return;
    }
  }
  IntPoint* list = shape_point_list_new(shape_ellipse_capacity(w, h));
  int32_t count = 0;
  shape_ellipse_points(t, x, y, w, h, list, &count);
  bbox_measure_points_owned(hash_name, t, list, count, stroke, 0);
}

}  // namespace

// The last argument of the helper is the stroke flag: 1 here for the outline with its pen, 0 in
// the filled forms, whose box is that of the bare points.
void boundingbox_rect(const char* hash_name, const char* target, int32_t x, int32_t y,
                      int32_t w, int32_t h) {
  rect_box(hash_name, target, x, y, w, h, 1);
}
void boundingbox_rect_filled(const char* hash_name, const char* target, int32_t x, int32_t y,
                             int32_t w, int32_t h) {
  rect_box(hash_name, target, x, y, w, h, 0);
}
void boundingbox_roundrect(const char* hash_name, const char* target, int32_t x, int32_t y,
                           int32_t w, int32_t h, int32_t rx, int32_t ry) {
  roundrect_box(hash_name, target, x, y, w, h, rx, ry, 1);
}
void boundingbox_roundrect_filled(const char* hash_name, const char* target, int32_t x,
                                  int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry) {
  roundrect_box(hash_name, target, x, y, w, h, rx, ry, 0);
}
void boundingbox_circle(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                        int32_t r) {
  circle_box(hash_name, target, cx, cy, r, 1);
}
void boundingbox_circle_filled(const char* hash_name, const char* target, int32_t cx,
                               int32_t cy, int32_t r) {
  circle_box(hash_name, target, cx, cy, r, 0);
}
void boundingbox_ellipse(const char* hash_name, const char* target, int32_t x, int32_t y,
                         int32_t w, int32_t h) {
  ellipse_box(hash_name, target, x, y, w, h, 1);
}
void boundingbox_ellipse_filled(const char* hash_name, const char* target, int32_t x, int32_t y,
                                int32_t w, int32_t h) {
  ellipse_box(hash_name, target, x, y, w, h, 0);
}

// Measured as a stroke, with or without pie; there is no filled form here.
void boundingbox_arc(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                     int32_t r, double start, double end, const char* dir, int32_t pie) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  if (r > 0) {
    if (wide_measure(t, 1)) shape_ring_keep_list_refusal(shape_arc_capacity(r));
    const double span = shape_arc_span(t, start, end, dir);
    // The span is signed, so its size is compared. A sweep below the limit skips the ring samples
    // and is left to shape_arc_points.
    if (std::fabs(span) >= kEmptySweep) {
      IntPoint q{};
      draw_user_to_pixel(&t->draw, cx, cy, &q.x, &q.y);
      // The ring is passed as open, since an arc does not join its own ends. For a pie, the centre
      // mapped to pixels goes along so that it can count toward the box; otherwise null is passed.
      if (ring_box(hash_name, t, shape_arc_ring_samples(t, cx, cy, r, start, span), false,
                   pie ? &q : nullptr, 1)) {
        return;
      }
    }
  }
  // Covers whatever the shortcut did not. Here pie goes to the generator, which takes the centre
  // and the angles itself.
  const int32_t capacity = shape_arc_capacity(r);
  IntPoint* list = shape_point_list_new(capacity);
  const int32_t count = shape_arc_points(t, cx, cy, r, start, end, dir, pie, list, capacity);
  bbox_measure_points_owned(hash_name, t, list, count, 1, 0);
}

// --- BEZIER and ARROW ---------------------------------------------------------------------------

void boundingbox_bezier(const char* hash_name, const char* target, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        int32_t div, int32_t div_given) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  // Resolves the automatic or given division once, so that the list and the sampler agree on it.
  const int32_t n = curve_bezier_segments(t, x0, y0, x1, y1, x2, y2, x3, y3, div, div_given);
  int64_t capacity = 0;
  IntPoint* list = curve_bezier_new_list(n, &capacity);
  // Passes n as a given division instead of div, so the sampler does not work out the count anew.
  // With n = 8 the list has room for 9 points; count may be lower, because a point that repeats
  // the last one is dropped.
  const int32_t count = curve_bezier_sample(t, x0, y0, x1, y1, x2, y2, x3, y3, n, 1, list, capacity);
  bbox_measure_points_owned(hash_name, t, list, count, 1, 0);
}

void boundingbox_arrow(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, double scale, const char* style,
                       const char* side) {
  BBox box{};
  const ArrayDesc* t = bbox_begin(target, &box);
  const int32_t style_code = shape_arrow_style(style);
  const int32_t side_code = shape_arrow_side(side);
  int32_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  // Both ends are mapped to pixels before the geometry is built, so shaft and heads come out in
  // pixel coordinates.
  draw_transform_point_pair(t, x1, y1, x2, y2, &px1, &py1, &px2, &py2);
  IntPoint shaft[2] = {};
  // Room for a head at either end; a count left at 0 means that end has none.
  ArrowPoint heads[2][kArrowHeadMaxPoints] = {};
  int32_t counts[2] = {0, 0};
  shape_arrow_geometry(t, px1, py1, px2, py2, scale, style_code, side_code, &shaft[0].x,
                       &shaft[0].y, &shaft[1].x, &shaft[1].y, heads[0], &counts[0], heads[1],
                       &counts[1]);
  // Uses the shaft ends returned by the geometry, not the mapped end points, as the two may
  // differ.
  bbox_add_stroked_polyline(t, &box, shaft, 2, 0);
  for (int h = 0; h < 2; ++h) {
    // Flattens the corners into x, y pairs as the box functions take them: corner 1 lands in
    // places 2 and 3.
    double xy[2 * kArrowHeadMaxPoints];
    for (int32_t i = 0; i < counts[h]; ++i) {
      xy[2 * i] = heads[h][i].x;
      xy[2 * i + 1] = heads[h][i].y;
    }
    // A filled head is measured by its filled corners alone. The other styles add their bare
    // corners here and their pen strokes below.
    if (style_code == kArrowFill) {
      bbox_add_filled_corners(t, &box, xy, counts[h]);
    } else {
      bbox_add_points(t, &box, xy, counts[h]);
    }
    // LINE and OUTLINE heads are strokes of the pen through their first three corners,
    // rounded to pixels: open for LINE, closed for OUTLINE, as DRAW ARROW paints them.
    if (style_code != kArrowFill && counts[h] >= 3) {
      // Three corners are needed for this stroke, so a missing head with count 0 is passed over.
      IntPoint corners[3];
      for (int i = 0; i < 3; ++i) {
        corners[i] = {num_round_int32(heads[h][i].x), num_round_int32(heads[h][i].y)};
      }
      bbox_add_stroked_polyline(t, &box, corners, 3, style_code == kArrowOutline ? 1 : 0);
    }
  }
  bbox_write_result(hash_name, &box);
}
