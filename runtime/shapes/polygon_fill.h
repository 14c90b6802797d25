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
