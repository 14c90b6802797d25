// BOUNDINGBOX of large sampled rings (circles, ellipses, arcs and pies) without their point
// lists: the box is the smallest and largest value of what the list's measure adds, and only
// the samples whose stretch can still widen it are made (ring_samples.h bounds a stretch).
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"
#include "runtime/shapes/ring_samples.h"
#include "runtime/shapes/stroke_extents.h"

struct ArrayDesc;

// Measures into box (fresh, its pixelGrid set by the caller) the list that the ring's
// generator makes, as bbox_measure_points_owned measures it (stroked with the target's pen as
// an open polyline, or its points alone): samples 0 .. n with each point equal to the one
// before it dropped; closed, sample 0 again at the end when sample n differs from it (the
// circle and ellipse rings); with a centre, the centre first and last (the pie). The box is
// the whole list's to the bit. False, box untouched, where the route does not hold: a dashed
// stroke, a wide pen on samples that may hold one point alone, a bound that is not finite;
// the caller then measures the whole list.
bool bbox_ring_extents(const ArrayDesc* target, BBox* box, const ShapeRing& ring, bool closed,
                       const IntPoint* centre, int32_t stroke);
