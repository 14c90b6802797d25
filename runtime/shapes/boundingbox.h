// BOUNDINGBOX: where a DRAW shape or a target's current path would lie, without drawing.
// Each entry point measures one thing (the path's geometry and/or its stroke, a line, a
// coordinate array, a rectangle, circle, ellipse, arc, curve or arrow) in the target's user
// coordinates, widened by the stroke of the target's pen where it is stroked, and writes the
// box into a hash of seven numbers: "flag" (-1 with a box, 0 without), "xMin", "yMin",
// "xMax", "yMax", "width", "height" (NULL without a box; -0 stored as 0).
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"
#include "runtime/shapes/stroke_extents.h"

struct ArrayDesc;

// --- Entry points: result hash name, target pixel array name, then the shape's arguments ---
void boundingbox_path(const char* hash_name, const char* target);
void boundingbox_path_fill(const char* hash_name, const char* target);
void boundingbox_path_stroke(const char* hash_name, const char* target);
void boundingbox_path_fill_stroke(const char* hash_name, const char* target);
void boundingbox_path_both(const char* hash_name, const char* target);
void boundingbox_line(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                      int32_t x2, int32_t y2);
// The coordinate array's X,Y pairs ("Array not found" when missing, the X,Y-pairs error for
// an odd count); fewer than 2 points (3 for the polygon) give no box.
void boundingbox_polyline(const char* hash_name, const char* target, const char* coordinates);
void boundingbox_polygon(const char* hash_name, const char* target, const char* coordinates);
// Rectangles measure their corner list, rounded rectangles, circles, ellipses and arcs the
// list of their DRAW generator; the outline forms stroked, the filled forms by points.
void boundingbox_rect(const char* hash_name, const char* target, int32_t x, int32_t y,
                      int32_t w, int32_t h);
void boundingbox_rect_filled(const char* hash_name, const char* target, int32_t x, int32_t y,
                             int32_t w, int32_t h);
void boundingbox_roundrect(const char* hash_name, const char* target, int32_t x, int32_t y,
                           int32_t w, int32_t h, int32_t rx, int32_t ry);
void boundingbox_roundrect_filled(const char* hash_name, const char* target, int32_t x,
                                  int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry);
void boundingbox_circle(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                        int32_t r);
void boundingbox_circle_filled(const char* hash_name, const char* target, int32_t cx,
                               int32_t cy, int32_t r);
// The ellipse in the box x, y, w, h.
void boundingbox_ellipse(const char* hash_name, const char* target, int32_t x, int32_t y,
                         int32_t w, int32_t h);
void boundingbox_ellipse_filled(const char* hash_name, const char* target, int32_t x, int32_t y,
                                int32_t w, int32_t h);
// The arc (or pie) from start to end degrees in the direction word (a bad word is ARC's
// fatal error).
void boundingbox_arc(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                     int32_t r, double start, double end, const char* dir, int32_t pie);
void boundingbox_bezier(const char* hash_name, const char* target, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        int32_t div, int32_t div_given);
void boundingbox_arrow(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, double scale, const char* style,
                       const char* side);

// --- The pieces they share ---------------------------------------------------------------------
// Checks the target is a pixel array, makes it the current DRAW target and empties the box.
ArrayDesc* bbox_begin(const char* target, BBox* box);
ArrayDesc* bbox_begin_path(const char* target, BBox* box);
// The path forms: the geometry and/or the stroke of the current path into one box.
void bbox_path_extents(const char* hash_name, const char* target, int32_t geometry,
                       int32_t stroke);
// The path's points, curves flattened (unrounded), a curve without a current point starting
// at its first control point, CLOSEPATH adding the subpath's start again.
void bbox_of_path_fill(const ArrayDesc* target, BBox* box);
// The coordinate-array forms.
void bbox_xy_array(const char* hash_name, const char* target, const char* coordinates,
                   int32_t closed);
// Begins a box on the target, measures the pixel list (stroked as a polyline, or its points
// alone) and writes the result.
void bbox_measure_points(const char* hash_name, const char* target, const IntPoint* list,
                         int32_t count, int32_t stroke, int32_t closed);
// The same into a fresh box on an already selected target; frees the list (mem_free).
void bbox_measure_points_owned(const char* hash_name, const ArrayDesc* target, IntPoint* list,
                               int32_t count, int32_t stroke, int32_t closed);
// The result hash (found along the frame chain or created, emptied) filled from the box.
void bbox_write_result(const char* hash_name, const BBox* box);
void bbox_clear_result_hash(const char* hash_name);
// The value with -0 turned into +0; NaN passes unchanged.
double bbox_zero_sign(double value);
