// The raster charts' own primitives: they store colours straight into a pixel array
// (all four samples replaced, scaled to the target's valueMax at each write), never
// through the drawing engine; and the preparation of the target every raster renderer
// shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"

struct ArrayDesc;

// (c / 255) * valueMax of the target.
double graph_channel_value(const ArrayDesc* target, uint8_t c);
// Stores the colour at (x, y); nothing outside W x H or beyond the target's storage.
void graph_put_pixel(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, GraphColor c);
void graph_fill_canvas(ArrayDesc* target, int32_t W, int32_t H, GraphColor c);
// One-pixel line with both ends.
void graph_draw_line(ArrayDesc* target, int32_t W, int32_t H, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1, GraphColor c);
// The column x from row y0 to y1 (either order), only its rows on the picture.
void graph_draw_vline(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y0, int32_t y1,
                      GraphColor c);
// The row y from column x0 to x1 (either order), only its columns on the picture.
void graph_draw_hline(ArrayDesc* target, int32_t W, int32_t H, int32_t x0, int32_t x1, int32_t y,
                      GraphColor c);
// The ring sector between radii ri and r from angle a0 to a1 (radians, clockwise on the
// screen, 0 pointing right) around (cx, cy).
struct GraphSector {
  int32_t cx, cy, r, ri;
  double a0, a1;
};
void graph_fill_pie_sector(ArrayDesc* target, int32_t W, int32_t H, const GraphSector& s,
                           GraphColor c);
// One slice of a pie for graph_fill_pie: its angles (as GraphSector's) and colour.
struct GraphPieSlice {
  double a0, a1;
  GraphColor colour;
};
// The n slices of one pie around (cx, cy) between radii ri and r, later slices over earlier
// ones, in one pass over the disc: each pixel's slice is found by binary search over the
// slices' angle bounds. Pixel for pixel what graph_fill_pie_sector gives called for each
// slice in turn, at the cost of the disc plus n log n.
void graph_fill_pie(ArrayDesc* target, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t r, int32_t ri,
                    const GraphPieSlice* slices, size_t n);
// A solid disc of radius max(radius, 1); only its rows and columns on the picture are
// visited, distances in 64 bits.
void graph_fill_disc(ArrayDesc* target, int32_t W, int32_t H, int32_t cx, int32_t cy, int32_t radius,
                     GraphColor c);
// Even-odd scanline fill of the closed polygon (nothing for n < 3): a row y meets an edge
// when it lies in [lower y, upper y) of its ends, so horizontal edges never count.
void graph_fill_polygon(ArrayDesc* target, int32_t W, int32_t H, const int32_t* xs, const int32_t* ys,
                        int32_t n, GraphColor c);
// The closed outline, one-pixel lines (nothing for n < 2).
void graph_draw_outline(ArrayDesc* target, int32_t W, int32_t H, const int32_t* xs, const int32_t* ys,
                        int32_t n, GraphColor c);
// The named array becomes a new W x H pixel array of the colour with that valueMax
// (DIM's fatal errors for a picture beyond its range; SCREEN's MAXVALUE error).
ArrayDesc* graph_create_canvas(const char* name, int32_t W, int32_t H, GraphColor c,
                               double maxValue);

// A raster chart's target between the checks and the first pixel.
struct GraphRasterTarget {
  const char* name;
  bool canvas_form;
  ArrayDesc* array;  // the canvas form's array; the new image's once finished
  int32_t width;
  int32_t height;
  double max_value;
};
// The array and size of either form without reading "maxvalue": the canvas form needs a
// pixel array (else the fatal canvas_message), makes its storage private and starts from
// its valueMax; the new image's size is "width"/"height" (800/600 below 1), valueMax 255.
GraphRasterTarget graph_raster_open(const char* name, const char* info, bool canvas_form,
                                    const char* canvas_message);
// Checks and sizes: the new-image form takes "width"/"height" (800/600 below 1); the canvas
// form needs a pixel array (fatal canvas error) and makes its storage private. "maxvalue"
// (255 or the canvas's valueMax by default) must be finite and above 0 (fatal, with the
// chart kind's own text).
GraphRasterTarget graph_raster_begin(const char* name, const char* info, bool canvas_form,
                                     const char* max_value_message = kGraphMsgMaxValue);
// After the renderer's own checks: makes the new image (or fills the canvas) with the
// background and records the pixel mode and valueMax.
void graph_raster_finish(GraphRasterTarget* target, GraphColor background);
