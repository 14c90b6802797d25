// SVG forms of the DRAW shapes: circles, ellipses, rectangles, rounded rectangles and arcs
// written into an SvgHash as one element each under the next "%012d" key, with the
// "__svgmeta" keys rewritten. Outline forms (and the filled circle and ellipse) also draw
// their raster form onto the target unless the output mode is VECTOR, and add nothing in
// RASTER mode; the filled rectangle forms draw no raster and add their element in every
// mode. Without a transform circles and ellipses are native elements; otherwise, and for
// rectangles and arcs, the outline points are written as a polyline (filled: a polygon
// without the closing point). An image paint or an active clip records the raster drawn on
// the SVG hash's temporary stroke canvas (outlines) or fill canvas (fills) as rect runs.
#pragma once

#include <cstdint>

void cmd_draw_circle_svg(const char* hash, const char* target, int32_t cx, int32_t cy, int32_t r);
void cmd_draw_circle_filled_svg(const char* hash, const char* target, int32_t cx, int32_t cy,
                                int32_t r);
void cmd_draw_ellipse_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                          int32_t h);
void cmd_draw_ellipse_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                                 int32_t w, int32_t h);
void cmd_draw_rect_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                       int32_t h);
void cmd_draw_rect_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                              int32_t w, int32_t h);
void cmd_draw_roundrect_svg(const char* hash, const char* target, int32_t x, int32_t y, int32_t w,
                            int32_t h, int32_t rx, int32_t ry);
void cmd_draw_roundrect_filled_svg(const char* hash, const char* target, int32_t x, int32_t y,
                                   int32_t w, int32_t h, int32_t rx, int32_t ry);
void cmd_draw_arc_svg(const char* hash, const char* target, int32_t cx, int32_t cy, int32_t r,
                      double start, double end, const char* dir, int32_t pie);
