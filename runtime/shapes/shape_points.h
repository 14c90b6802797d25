// The point generators of the DRAW shapes: circle and ellipse rings, the rectangle's corner
// list, rounded-rectangle lists in pixel and in user space, elliptical arc samples and the
// arc/pie list with its direction words, sweep and angle test. The raster, point-array and
// SVG forms of the shapes and BOUNDINGBOX take their points from here.
//
// Every list is an IntPoint list in pixel coordinates whose points are appended unique (a
// point equal to the last one is not appended again). The callers size their lists with the
// shape_*_capacity functions below, which count in 64 bits: a list that cannot be held ends
// in the point list's refusal (kDrawMsgCurveOutOfMemory), never in a short list. The raster
// outlines and fills of large rings need no list (ring_samples.h).
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// --- List capacities (points) -------------------------------------------------------------
// 16r + 32 for a circle of radius r (r below 0 counts as 0).
int32_t shape_circle_capacity(int32_t r);
// 16 x max(w, h) + 64 for an ellipse in a w x h box (sizes below 0 count as 0).
int32_t shape_ellipse_capacity(int32_t w, int32_t h);
// 4 when r < 1, else 128r + 16, for an arc or pie of radius r.
int32_t shape_arc_capacity(int32_t r);
// Room for the rounded lists of a w x h box with corner radii rx, ry (as clamped), in pixel
// or user space, and for the corner list: both sides' runs, four corner arcs and the close.
int32_t shape_roundrect_capacity(int32_t w, int32_t h, int32_t rx, int32_t ry);
// Room for the user-space rounded list alone (shape_roundrect_user_points), whose sides are
// two points each: it follows the corner arcs, not the size of the box.
int32_t shape_roundrect_user_capacity(int32_t w, int32_t h, int32_t rx, int32_t ry);
// The segments of each corner arc of the rounded lists: max(4, 4 max(rx, ry)), saturated.
int32_t shape_corner_segments(int32_t rx, int32_t ry);
// A tracked list of capacity points (at least one); free with mem_free.
IntPoint* shape_point_list_new(int32_t capacity);

// --- Circles and ellipses --------------------------------------------------------------------
// The ring of the circle through the target's transform, from -90 degrees with growing
// angle, closed on its first point: n = 16r (at least 24, at most capacity - 2, at least 4)
// segments; r = 0 gives the centre alone. Returns the number of points written: 0 without a
// list, with a capacity of 0 or less, or for r < 0. Needs a capacity of at least 6.
int32_t shape_circle_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                            IntPoint* list, int32_t capacity);
// The ring of the ellipse in the box (x, y, w, h), centre x + (w - 1) / 2, y + (h - 1) / 2,
// radii (w - 1) / 2, (h - 1) / 2, n = max(12, trunc(4 pi max(rx, ry))) segments, closed on its
// first point; a 1 x 1 box gives its point alone and w < 1 or h < 1 nothing. Writes at most
// n + 2 points (shape_ellipse_capacity always suffices); count may be null.
void shape_ellipse_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w, int32_t h,
                          IntPoint* list, int32_t* count);

// --- Rectangles ---------------------------------------------------------------------------------
// (x, y), (x+w-1, y), (x+w-1, y+h-1), (x, y+h-1), (x, y) through the transform: at most five
// points; none when w <= 0 or h <= 0.
void shape_rect_corner_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                              int32_t h, IntPoint* list, int32_t* count);
// Negative radii become 0; both become 0 when width or height is 0 or less; else
// rx = min(rx, width / 2), ry = min(ry, height / 2) (integer halves).
void shape_clamp_corner_radii(int32_t width, int32_t height, int32_t* rx, int32_t* ry);
// The closed rounded outline of the pixel box, clockwise from the top edge: edges pixel by
// pixel, corner arcs of n = max(4, 4 max(rx, ry)) segments. Radii are clamped to the box
// first; nothing when bw <= 0 or bh <= 0.
void shape_roundrect_pixel_points(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx,
                                  int32_t ry, IntPoint* list, int32_t* count);
// The same outline with each edge's run of pixels as its two end pixels alone: the polygon
// crosses every row through the pixel centres where the whole list does, so it fills the
// same pixels, with a list that follows the corner arcs (shape_roundrect_user_capacity
// holds it), not the size of the box.
void shape_roundrect_pixel_outline(int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t rx,
                                   int32_t ry, IntPoint* list, int32_t* count);
// The same outline built in user space (each side its two ends, the arcs sampled in user
// space) with every point through the transform; without a radius after the clamp, the
// corner list.
void shape_roundrect_user_points(const ArrayDesc* target, int32_t x, int32_t y, int32_t w,
                                 int32_t h, int32_t rx, int32_t ry, IntPoint* list,
                                 int32_t* count);
// Elliptical arc samples a = start + (end - start) i / n degrees, i = 0 .. n (n below 1 counts
// as 1), point (round(cx + rx cos a), round(cy + ry sin a)) appended unique; nothing when
// both radii are 0 or less.
void shape_arc_pixel_points(IntPoint* list, int32_t* count, int32_t cx, int32_t cy, int32_t rx,
                            int32_t ry, double start, double end, int32_t n);
// The same sampling with double centre and radii, each sample through the transform.
void shape_arc_user_points(const ArrayDesc* target, IntPoint* list, int32_t* count, double cx,
                           double cy, double rx, double ry, double start, double end,
                           int32_t n);

// --- Arcs and pies ----------------------------------------------------------------------------
// The angle reduced to [0, 360).
double shape_normalize_degrees(double angle);
// +1 for growing user angles, -1 for falling ones: empty, absent, "CW" (any case) or
// "時計回り" turn clockwise on the screen, "CCW" (any case) or "反時計回り" counter-clockwise
// (in MATH mode user angles run the other way). Any other word is the fatal
// kDrawMsgArcDirection.
int32_t shape_arc_direction(const ArrayDesc* target, const char* dir);
// The signed sweep in degrees: in (0, 360) turning with growing angles, in (-360, 0) with
// falling ones, 0 for equal angles (modulo 360) or a start or end that is not finite. The
// direction word is checked in every case.
double shape_arc_span(const ArrayDesc* target, double start, double end, const char* dir);
// Whether the angle lies in the sweep of span degrees from start (1e-9 of tolerance).
bool shape_angle_in_sweep(const ArrayDesc* target, double start, double span, double angle);
// The user point at the angle (degrees) on the circle, rounded half away from zero.
IntPoint shape_circle_point(int32_t cx, int32_t cy, int32_t r, double degrees);
// The arc (or pie) point list in pixel space: r = 0 gives the centre alone; an empty sweep
// nothing; else n = max(8, ceil(|span| r / 8)) segments from the start angle, a pie starting
// and ending at the centre. Returns the number of points (0 without a list, for capacity
// <= 0 or r < 0). shape_arc_capacity(r) always suffices.
int32_t shape_arc_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                         double start, double end, const char* dir, int32_t pie,
                         IntPoint* list, int32_t capacity);
