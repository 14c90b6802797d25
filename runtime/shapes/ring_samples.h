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
};

struct ShapeRing {
  const DrawState* state;  // the target's transform; null for none
  ShapeRingKind kind;
  double cx, cy, rx, ry;   // kDegrees: the int32 centre and radius (rx = ry)
  double start, span;      // kDegrees only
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

// Sample i (0 .. n) in pixel space.
IntPoint shape_ring_point(const ShapeRing& ring, int64_t i);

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

// The closed ring filled as shape_fill_closed fills its whole list. A stretch wholly above,
// below, left or right of the picture becomes one edge between its end samples: it crosses
// each row as often as the stretch does modulo 2, and only where no pixel depends on where.
void shape_ring_fill(ArrayDesc* target, int32_t width, int32_t height, const ShapeRing& ring);
