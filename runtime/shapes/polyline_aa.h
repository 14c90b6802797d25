// Stroking separated point lists onto a pixel array, smoothed by supersampling: the
// picture is copied into a canvas n times finer, stroked there with the target's own pen
// scaled by n, and every pixel becomes the unrounded mean of its n x n block.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

// Limits of the supersampling canvas: each side, and the values it holds (4 per pixel).
inline constexpr int64_t kCurveAaMaxSide = 32768;
inline constexpr int64_t kCurveAaMaxCells = 400000000;

// Strokes every run of two or more points (runs split at x = kCurveRunSeparator) as an
// open polyline on target (width x height pixels). factor 1 or less: directly, with the
// PaintRegisters as they stand and the target's own pen, dash, antialias and clip. factor
// n above 1: through the canvas with the target's own paints; the PaintRegisters hold
// their old values afterwards. A canvas beyond the limits is the fatal "DRAW error:
// antialias buffer is too large". Points whose scaled coordinates leave int32 are dropped.
// Nothing for a missing target or list or a count below 1; otherwise the target is
// unshared. The used count and drawing state of the target do not change.
void curve_draw_polyline_aa(ArrayDesc* target, int32_t width, int32_t height,
                          const IntPoint* points, int32_t count, int32_t factor);
// The same stroke with strip_bytes as the strip budget: the canvas is never held (one
// solid colour is counted a strip of rows at a time, an image stroke paint painted a
// strip at a time, see stroke_supersampled_whole_canvas_any_paint; an image of the
// target's own picture is read from a copy of it).
void curve_draw_polyline_aa_strips(ArrayDesc* target, int32_t width, int32_t height,
                                   const IntPoint* points, int32_t count, int32_t factor,
                                   int64_t strip_bytes);
// The same stroke through one canvas the whole target factor times finer: the plain route,
// for comparison.
void curve_draw_polyline_aa_canvas(ArrayDesc* target, int32_t width, int32_t height,
                                   const IntPoint* points, int32_t count, int32_t factor);

// The canvas of one supersampled stroke, between curve_aa_canvas_begin and _finish.
struct CurveAaCanvas {
  ArrayDesc* canvas;
  int32_t width, height;  // the canvas's sides (the target's times factor)
  int32_t factor;
  PaintRegisters saved;
};
// Saves the PaintRegisters, checks the canvas size against the limits (too_large_message
// is the fatal text), builds the canvas with the target's paints, opacity, blend mode,
// caps, join, miter limit, pen width and dash (both times factor) and nothing else, copies
// the picture into it block by block and loads the target's paints into the registers.
void curve_aa_canvas_begin(CurveAaCanvas* aa, const ArrayDesc* target, int32_t width,
                         int32_t height, int32_t factor, const char* too_large_message);
// Writes each target pixel's block means (unrounded, unclamped), restores the registers
// and frees the canvas.
void curve_aa_canvas_finish(CurveAaCanvas* aa, ArrayDesc* target, int32_t width, int32_t height);

// The canvas size check of curve_aa_canvas_begin alone: the fatal too_large_message when
// the target factor times finer is beyond the limits.
void curve_aa_canvas_check(int32_t width, int32_t height, int32_t factor,
                           const char* too_large_message);
// Strokes count points already in pixels of the canvas factor times finer (2 or more) as
// one open polyline (nothing for fewer than 2), with the pixels curve_aa_canvas_begin,
// draw_polyline_raster on its canvas and curve_aa_canvas_finish give, without holding the
// canvas: strips of at most strip_bytes as curve_draw_polyline_aa_strips strokes them (an
// image of the target's own picture read from a copy). The size check first (the
// fatal too_large_message); the target is unshared; the PaintRegisters keep their values.
void curve_draw_fine_polyline_aa(ArrayDesc* target, int32_t width, int32_t height,
                                 const IntPoint* points, int32_t count, int32_t factor,
                                 int64_t strip_bytes, const char* too_large_message);
