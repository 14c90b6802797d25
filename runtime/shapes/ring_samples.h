// Large sampled rings (circle and ellipse outlines and fills, arcs and pies) drawn from the
// samples near the picture only. A ring's samples are the points its generator in
// shape_points.cpp lists; a stretch of samples whose box misses the picture is never listed,
// so the work follows the part of the ring on the picture, not its radius.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// How sample i of a ring's n + 1 samples is placed.
enum class ShapeRingKind : int32_t {
  // The user point (cx + rx cos a, cy + ry sin a), a = 2 pi i / n - pi / 2 radians, through
  // the transform and rounded: the circle and ellipse rings.
  kRadians,
  // a = start + span i / n degrees, the user point on the circle rounded to whole units,
  // then through the transform and rounded again: the arc samples.
  kDegrees,
  // a = start + span i / n degrees, the pixel point (cx + rx cos a, cy + ry sin a) rounded,
  // no transform: the corner arcs of the rounded rectangles' pixel lists.
  kPixelDegrees,
  // a = start + span i / n degrees, the user point (cx + rx cos a, cy + ry sin a) through the
  // transform and rounded: the corner arcs of the rounded rectangles' user lists.
  kUserDegrees,
};

struct ShapeRing {
  const DrawState* state;  // the target's transform; null for none
  ShapeRingKind kind;
  double cx, cy, rx, ry;   // kDegrees: the int32 centre and radius (rx = ry)
  double start, span;      // kDegrees and kPixelDegrees only
  int64_t n;               // samples 0 .. n
};

// Rings of at least this many segments are drawn from their samples near the picture;
// smaller ones from their whole point list.
inline constexpr int64_t kShapeRingNearMin = 4096;

// The ring of shape_circle_points (r > 0, a list that holds every sample) and of
// shape_ellipse_points (a box larger than 1 x 1).
ShapeRing shape_circle_ring_samples(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r);
ShapeRing shape_ellipse_ring_samples(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                                     int32_t h);
// The arc samples of shape_arc_points for a sweep of span degrees (r > 0, span not 0).
ShapeRing shape_arc_ring_samples(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                                 double start, double span);

// The corner arc of shape_arc_pixel_points from start to end degrees in n segments (n below
// 1 counts as 1), in pixel space.
ShapeRing shape_corner_ring_samples(int32_t cx, int32_t cy, int32_t rx, int32_t ry, double start,
                                    double end, int32_t n);

// Sample i (0 .. n) in pixel space.
IntPoint shape_ring_point(const ShapeRing& ring, int64_t i);

// A box (lo, hi) holding every sample i0 .. i1 exactly as shape_ring_point places it. Each
// coordinate is bounded through the steps that place it, all monotone: the angle (growing or
// falling with i), cos and sin (turning only at the axis angles, taken when the angles come
// within reach of one), centre plus radius times them, the transform (its corners exact when
// it keeps the axes apart, else widened by its floating error) and the rounding. False when
// a bound is not finite.
bool shape_ring_sample_box(const ShapeRing& ring, int64_t i0, int64_t i1, IntPoint* lo,
                           IntPoint* hi);

// Whether the samples hold two distinct points or more (tested on five of them: a ring
// whose transform folds it into one pixel is drawn from its list).
bool shape_ring_spread(const ShapeRing& ring);

// Whether the target's stroke of a point list would be the one-pixel solid stroke: no
// antialiasing pass, no dash, a pen of width 1.
bool shape_ring_thin_stroke(const ArrayDesc* target);

// The one-pixel stroke of the ring: a Bresenham line between every two consecutive distinct
// samples, and, closed, from sample n back to sample 0; with a centre, from the centre to
// sample 0 first and from sample n back to the centre last. Only stretches whose box meets
// the picture are listed, and each line is walked on the picture only. Pixels and paint
// counts are those of draw_polyline_raster on the whole list with a one-pixel solid pen,
// the LOCAL tile anchor included.
void shape_ring_stroke_thin(ArrayDesc* target, int32_t width, int32_t height,
                            const ShapeRing& ring, bool closed, const IntPoint* centre);

// The smallest x and the smallest y of samples 0 .. n (each from its own sample).
IntPoint shape_ring_min_corner(const ShapeRing& ring);

// Whether the target's stroke of a point list would be the solid stroke of a pen wider than
// one pixel: no antialiasing pass, no dash.
bool shape_ring_wide_stroke(const ArrayDesc* target);

// Whether the samples hold three distinct points or more (tested on five of them).
bool shape_ring_three_points(const ShapeRing& ring);

// The closed ring's solid stroke with a pen wider than one pixel, as draw_polyline_raster
// strokes its whole closed list (consecutive equal samples taken once, the closing sample
// dropped when it repeats the first) when that list holds three distinct points or more:
// every segment's band and every vertex's join, the LOCAL tile anchor included. Only the
// segments and joins of stretches whose box, widened by the pen's reach, meets the picture
// are painted.
void shape_ring_stroke_wide(ArrayDesc* target, int32_t width, int32_t height,
                            const ShapeRing& ring);

// The one-pixel lines between every two consecutive distinct samples 0 .. n, with the tile
// anchor (ref_x, ref_y): only stretches whose box meets the picture are listed, each line
// walked on the picture only.
void shape_ring_lines_thin(ArrayDesc* target, int32_t width, int32_t height,
                           const ShapeRing& ring, int32_t ref_x, int32_t ref_y);

// The one-pixel solid outline of an untransformed rounded rectangle: the pixels and paint
// counts of shape_stroke_closed on its whole pixel list (shape_roundrect_pixel_points for
// the pixel box bx, by, bw x bh and radii rx, ry, which are clamped here), the LOCAL tile
// anchor included. Each side's run is walked on the picture only and each corner arc from
// its samples near the picture, so the work follows the part of the outline on the picture.
void shape_roundrect_stroke_thin(ArrayDesc* target, int32_t width, int32_t height, int32_t bx,
                                 int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry);

// The one-pixel solid outline of the rounded rectangle under the target's transform: the
// pixels and paint counts of shape_stroke_closed on the whole list of
// shape_roundrect_user_points (user box x, y, w x h, radii clamped here), the LOCAL tile
// anchor included, each corner arc from its samples near the picture.
void shape_roundrect_user_stroke_thin(ArrayDesc* target, int32_t width, int32_t height,
                                      int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx,
                                      int32_t ry);

// The filled rounded rectangle under the target's transform: the pixels of shape_fill_closed
// on the whole list of shape_roundrect_user_points (user box x, y, w x h, radii clamped
// here), each corner arc's stretches away from the picture by their end samples as
// shape_ring_fill takes them.
void shape_roundrect_user_fill(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                               int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry);

// The filled untransformed rounded rectangle: the pixels of shape_fill_closed on the whole
// list of shape_roundrect_pixel_outline (pixel box bx, by, bw x bh, radii rx, ry clamped
// here), each corner arc's stretches away from the picture by their end samples as
// shape_ring_fill takes them, so the list follows the part of the outline near the picture.
void shape_roundrect_fill(ArrayDesc* target, int32_t width, int32_t height, int32_t bx,
                          int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry);

// The closed ring filled as shape_fill_closed fills its whole list. A stretch wholly above,
// below, left or right of the picture becomes one edge between its end samples: it crosses
// each row as often as the stretch does modulo 2, and only where no pixel depends on where.
void shape_ring_fill(ArrayDesc* target, int32_t width, int32_t height, const ShapeRing& ring);

// Whether the target's stroke of a point list would be the dashed stroke without an
// antialiasing pass (any pen width).
bool shape_ring_dashed_stroke(const ArrayDesc* target);

// The refusal of a point list of capacity points, for a route that draws without the list
// where the list would have been refused: the memory limit's fatal error when the list
// would not fit in it (the caller takes capacity from the list's own shape_*_capacity,
// which refuses what no list can hold).
void shape_ring_keep_list_refusal(int32_t capacity);

// The open ring's solid stroke with a pen wider than one pixel (an arc; with a centre, the
// pie from the centre to sample 0, along the samples and from sample n back to the centre),
// as draw_polyline_raster strokes its whole open list (consecutive equal points taken once)
// with the target's caps, joins and miter limit: every band, join and cap in the same order,
// the LOCAL tile anchor included. Only the bands and joins of stretches whose box, widened
// by the pen's reach, meets the picture are painted. The samples must hold two distinct
// points (shape_ring_spread).
void shape_ring_stroke_wide_open(ArrayDesc* target, int32_t width, int32_t height,
                                 const ShapeRing& ring, const IntPoint* centre);

// The ring's dashed stroke as stroke_dashed_polyline draws its whole list (closed: back to
// sample 0; with a centre, the pie's open list from the centre round to the centre): the
// samples are made one at a time and every segment is walked in order, so the dash phase is
// the whole list's, but no list is held; pieces that cannot reach the picture are not
// drawn. The work follows the number of samples.
void shape_ring_stroke_dashed(ArrayDesc* target, int32_t width, int32_t height,
                              const ShapeRing& ring, bool closed, const IntPoint* centre);
