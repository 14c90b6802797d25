// The raster axis labels of the axis charts: category names from the tick arrays, the
// automatic tick labels, the axis hash's labels with the "tickoverlap" rule, and the
// rotated label (rendered once into a private canvas, cropped to its ink and resampled
// bilinearly onto the chart, composited through the target's blend mode and opacity).
#pragma once

#include <cstdint>

#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"

struct ArrayDesc;

// Font sizes a rotated label accepts.
inline constexpr int32_t kGraphRotatedMinSize = 1;
inline constexpr int32_t kGraphRotatedMaxSize = 512;
// Where the overlap cursor starts: left of every label.
inline constexpr int64_t kGraphOverlapCursorStart = -2147483647;

// Category names: label element i (as text) under the tick of position element i, on row
// bottom + 8 (H - 6 when that leaves fewer than 5 rows), centred and kept inside the
// picture; with f.categoriesDown left of the plot, ending 8 columns before it, centred on
// the category's row. Nothing when either array name is null.
void graph_draw_category_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                                const char* positions, const char* labels, GraphColor c);
// AUTO tick labels: "xgridcount" category numbers under the plot and "ygridcount" values
// left of it (with f.categoriesDown values under it and category numbers left of it, on
// the bars' rows), formatted with "xtickformat"/"ytickformat", rotated by "xtickangle" /
// "ytickangle". A NULL or infinite size or angle is the fatal tick font/angle error.
void graph_draw_tick_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                            const char* info, TickLabelMode xMode, TickLabelMode yMode, GraphColor c);
// The axis hash's "x,position" labels under the plot (left out, drawn or fatal by
// "tickoverlap" when one would start inside the previous one) and its "y,position" labels
// left of it. Positions off their axis (graph_x_position_in_range and its y twin) are fatal.
void graph_draw_axis_labels(ArrayDesc* target, int32_t W, int32_t H, const GraphAxisFrame& f,
                            const char* info, const char* axisHash, GraphColor c);
// One label whose unrotated ink box hangs below (x, y), centred on x, turned by angle
// degrees (clockwise on the screen) about (x, y). Size outside 1..512 is fatal, as is a NULL
// or infinite angle. Null or empty text draws nothing.
void graph_draw_rotated_label(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                              const char* text, int32_t size, double angle, GraphColor c);
