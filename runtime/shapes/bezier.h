// DRAW BEZIER: one cubic curve of four integer user-space control points, sampled into a
// polyline for the raster and point-array forms and written exactly as a path element in
// the SVG form. The segment count and the sampler are shared with the bounding-box measurer.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// The automatic segment count is held within these bounds; a given div is used as it is.
inline constexpr int32_t kBezierAutoMinSegments = 8;
inline constexpr int32_t kBezierAutoMaxSegments = 4096;

// The number of segments: div when div_given is non-zero (below 1 is the fatal
// kDrawMsgBezierDiv), else ceil(L / 6 + (L - K) / 3) over the pixel control polygon's length
// L and chord K, held within 8..4096.
int32_t curve_bezier_segments(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                              int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                              int32_t div, int32_t div_given);
// Samples t = i / n, i = 0 .. n, in user space, rounds each point half away from zero,
// maps it to pixels and appends it unless it repeats the last one. n is the segment count,
// lowered to capacity - 1 when the list is smaller. Returns the points written (0 without
// a list or with a capacity below 1).
int32_t curve_bezier_sample(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                            int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                            int32_t div, int32_t div_given, IntPoint* list, int64_t capacity);
// The curve point at t (doubles); each output may be null.
void curve_bezier_point(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t x3, int32_t y3, double t, double* x, double* y);
// The four control points mapped to pixels (rounded); each output may be null.
void curve_bezier_control_pixels(const ArrayDesc* target, int32_t x0, int32_t y0, int32_t x1,
                                 int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                                 int32_t* px0, int32_t* py0, int32_t* px1, int32_t* py1,
                                 int32_t* px2, int32_t* py2, int32_t* px3, int32_t* py3);
// The most points a sample list holds: its count of points is an int32.
inline constexpr int64_t kBezierMaxListPoints = INT32_MAX;
// A new tracked list with room for segments + 1 points. More than kBezierMaxListPoints
// points, or a list that does not fit under the memory limit beside what is in use, is the
// fatal "DRAW error: out of memory" before anything is asked for. Free with mem_free.
IntPoint* curve_bezier_new_list(int32_t segments, int64_t* capacity);

// The sampled curve stroked onto the target with the polyline renderer.
void cmd_draw_bezier(const char* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t div,
                     int32_t div_given);
// The sampled vertices (mapped back to user space) as X,Y pairs; none gives an empty array.
void cmd_draw_bezier_array(const char* result, const char* target, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                           int32_t y3, int32_t div, int32_t div_given);
// "<path d=\"M .. C .., .., ..\" .../>" of the pixel control points (and the raster copy with
// the automatic count unless the output mode is VECTOR; RASTER records nothing). An image
// stroke paint or an active clip records the raster curve as rect runs instead.
void cmd_draw_bezier_svg(const char* hash_name, const char* target, int32_t x0, int32_t y0,
                         int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                         int32_t y3);
