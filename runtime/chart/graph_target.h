// The drawing target of every chart kind: one record that is either the raster side (a
// pixel array whose samples are stored through graph_canvas.h) or the SVG side (an SVG
// element hash filled under "%012d" keys through graph_svg.h), and the drawing operations
// a chart's renderer calls on it. A kind lays its chart out once and draws it through
// these operations; where its two forms differ on purpose (texts a picture leaves out,
// element formats of its own), the renderer asks graph_target_is_svg.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"

struct ArrayDesc;
struct HashVar;

struct GraphTarget {
  ArrayDesc* array = nullptr;  // the raster side
  HashVar* hash = nullptr;     // the SVG side
  const char* name = nullptr;  // the SVG hash's name
  int32_t width = 0;
  int32_t height = 0;
  int32_t counter = 1;  // the SVG side's next element key
};

inline bool graph_target_is_svg(const GraphTarget* t) { return t->hash != nullptr; }

// The raster side over a pixel array of W x H.
GraphTarget graph_target_raster(ArrayDesc* array, int32_t W, int32_t H);
// The hash named hashName found along the frames (created in the current frame when none
// holds it), cleared, with "__svgmeta.width" and "__svgmeta.height" set to W and H ("%d").
// "__svgmeta.canvas" is never written.
HashVar* graph_svg_start(const char* hashName, int32_t W, int32_t H);
// The SVG side: graph_svg_start, elements from key firstKey.
GraphTarget graph_target_svg(const char* hashName, int32_t W, int32_t H, int32_t firstKey = 1);

// A line of `width` (at least 1). Raster: `width` one-pixel lines side by side, at offsets
// -(width / 2) .. width - width / 2 - 1 across the line's longer direction; a line along a
// row or a column is stored as a run clipped to the picture. SVG: one <line> element.
void graph_target_line(GraphTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GraphColor c,
                       int32_t width = 1);
// The grid of an axis chart in c. Raster: each row or column once (graph_each_grid_line's
// kEachPosition). SVG: every line of an axis within graph_svg_grid_limit, each position once
// beyond it (with a note), after graph_svg_reserve_grid.
void graph_target_grid(GraphTarget* t, GraphGridCounts counts, const GraphGridPlot& plot, GraphColor c);
// The filled rectangle of w x h pixels from (x, y); nothing when either side is below 1.
// SVG: one <rect> element.
void graph_target_rect(GraphTarget* t, int32_t x, int32_t y, int32_t w, int32_t h, GraphColor c);
// A solid disc. Raster: radius max(radius, 1), graph_fill_disc. SVG: one <circle>.
void graph_target_disc(GraphTarget* t, int32_t cx, int32_t cy, int32_t radius, GraphColor c);
// The ring sector of a pie. Raster: graph_fill_pie_sector. SVG: one <path> (a <circle> or
// an even-odd double circle for a whole turn).
void graph_target_sector(GraphTarget* t, const GraphSector& s, GraphColor c);
// The polygon of n points filled even-odd (raster: graph_fill_radar_polygon; SVG: one
// <polygon> without a stroke).
void graph_target_polygon(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n, GraphColor c);
// The closed outline of n points (raster: one-pixel lines, width unused; SVG: one
// <polygon> without a fill, of that stroke width).
void graph_target_outline(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n, GraphColor c,
                          int32_t width);
// A chart text. Raster: graph_draw_text at (x, y), its top left (the raster text has one
// size). SVG: graph_svg_text of that size, y its baseline.
void graph_target_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c, const char* text);

// The axis labels of the axis charts in the target's form: category names, AUTO tick
// labels and the axis hash's labels (graph_labels.h for the raster side, graph_svg.h for
// the SVG side, each with its own placement).
void graph_target_category_labels(GraphTarget* t, const GraphAxisFrame& f, const char* positions,
                                  const char* labels, GraphColor c);
void graph_target_tick_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, TickLabelMode xMode,
                              TickLabelMode yMode, GraphColor c);
void graph_target_axis_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, const char* axisHash,
                              GraphColor c);
