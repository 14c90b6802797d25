// The rings of circle and ellipse outlines drawn row by row in pixel space with the stroke
// paint, for pens wider than one pixel.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The ring between r - h and r + h (h = (penWidth - 1) / 2 of the target) around (cx, cy),
// a quarter pixel of margin on each edge, painted with paint_stroke_span and the tile base.
// A pen of width 1 or less plots one pen dot at the rounded centre. Nothing for no target
// or r < 0.
void shape_thick_circle_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                              double cy, double r, int32_t ref_x, int32_t ref_y);

// The ring of an ellipse: outer radii rx + h, ry + h, inner radii rx - h, ry - h (no margin),
// h = (penWidth - 1) / 2, painted with paint_stroke_span and the tile base; the hole only
// where both inner radii are positive. A pen of width 1 or less plots one pen dot at the
// rounded centre. Nothing for no target or a radius below 0.
void shape_thick_ellipse_spans(ArrayDesc* target, int32_t width, int32_t height, double cx,
                               double cy, double rx, double ry, int32_t ref_x, int32_t ref_y);
