// Filling one closed polygon of pixel points with the fill paint by scanlines through the
// pixel centres, crossings paired even-odd whatever the target's fill rule. Filled circles,
// rectangles and the generators' filled figures go through it.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Fills the polygon of count points (xy: x0, y0, x1, y1, ...; closed implicitly) into the
// width x height target through paint_fill_span. Nothing for no target, no points or fewer
// than 3 points. A LOCAL image fill of the target's drawing state is anchored at the floor
// of the smallest x and y.
void paint_fill_polygon(ArrayDesc* target, int32_t width, int32_t height, const double* xy,
                        int32_t count);

// A span of the fill: the pixels x0 to x1 (x0 <= x1, both within the row) of row y.
using PolygonSpanFn = void (*)(void* context, int64_t x0, int64_t x1, int64_t y);
// The spans paint_fill_polygon fills for the polygon in a width x height target, in its
// order: rows top down, pairs of crossings left to right. A pair with no pixel centre
// between its crossings gives the two pixels beside them.
void paint_polygon_spans(int32_t width, int32_t height, const double* xy, int32_t count,
                         PolygonSpanFn visit, void* context);
