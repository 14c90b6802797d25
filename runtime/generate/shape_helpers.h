// Small raster helpers of the tree, fern, Sierpinski and gasket commands: pixels written
// straight into the target (a filled triangle, a box, one pixel), shapes through the drawing
// engine's stroke and fill rasterisers (rectangles, hexagons, circles, discs, segments), the
// midpoint circle outline and the Descartes step of the Apollonian gasket. All coordinates
// are pixel coordinates of the target; the helpers keep nothing between calls.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_types.h"

struct ArrayDesc;
struct IntPoint;

// One circle of the gasket: centre, radius (above 0) and signed curvature (1/r inside the
// figure, -1/r for the enclosing circle).
struct GasketCircle {
  double x, y, r, k;
};

// A solid paint of the four channels, each clamped to 0..255, with no image.
Paint gen_make_rgba_color(int32_t r, int32_t g, int32_t b, int32_t a);

// Pixel (x, y) of a width-wide target becomes (r, g, b, a) exactly as given: no blending,
// clip or scaling. The caller has checked the pixel lies inside and unshared the storage.
void gen_set_pixel_rgba(ArrayDesc* target, int32_t width, int32_t x, int32_t y, double r,
                        double g, double b, double a);

// Every pixel whose centre lies in the triangle (edges included, either winding) gets the
// four bytes directly. A degenerate triangle draws nothing; a bounding-box coordinate beyond
// int32 is the fatal "integer value out of range".
void gen_fill_triangle(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                       double x1, double y1, double x2, double y2, uint8_t r, uint8_t g,
                       uint8_t b, uint8_t a);
// The half-open box [x0, x1) x [y0, y1), clipped to the picture, gets the four bytes
// directly, row by row.
void gen_fill_rect_pixels(ArrayDesc* target, int32_t width, int32_t height, int32_t x0,
                          int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b,
                          uint8_t a);

// The outline of the rectangle x, y, w, h (corners rounded) as a closed polyline with the
// stroke paint; nothing unless w and h are above 0.
void gen_stroke_rect(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                     double w, double h);
// The rectangle x, y, w, h filled with the fill paint; nothing unless w and h are above 0.
void gen_fill_rect_path(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                        double w, double h);
// The regular hexagon of circumradius r around (cx, cy), corners left and right, filled
// with the fill paint; nothing unless r is finite and above 0.
void gen_fill_hexagon(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                      double r);
// The circle filled with the fill paint through its midpoint outline (centre and radius
// rounded); nothing for a non-finite value or r <= 0. A radius whose point buffer would be
// too large is the fatal "point buffer too large".
void gen_fill_circle(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                     double r);
// The circle outline with the stroke paint and the target's pen width: a pen dot for r = 0,
// ring spans for pens wider than 1, else segments along the midpoint outline. Nothing for a
// non-finite value or r < 0.
void gen_stroke_circle(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                       double r);
// A disc of the radius at (x, y) in colour (the current stroke paint when colour is null);
// the stroke paint and strokeTileMode of the registers are put back afterwards. Nothing for
// radius <= 0.
void gen_fill_disc_with_color(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                              int32_t y, int32_t radius, const Paint* colour);
// One open two-point polyline with the stroke paint.
void gen_draw_segment(ArrayDesc* target, int32_t width, int32_t height, int32_t x0, int32_t y0,
                      int32_t x1, int32_t y1);

// The closed midpoint outline of radius r around (cx, cy) (mapped through the target's
// coordinate transform; the radius is not), from the top clockwise on the screen, into out
// (at most capacity points); returns the count. 0 for no list, capacity <= 0 or r < 0.
int32_t gen_circle_outline_points(const ArrayDesc* target, int32_t cx, int32_t cy, int32_t r,
                                  IntPoint* out, int32_t capacity);
// The octant from (0, r) to the diagonal into xs, ys (r + 1 entries each); returns the count.
int32_t gen_midpoint_circle_octant(int32_t r, int32_t* xs, int32_t* ys);
// The circle tangent to c1, c2 and c3 on the other side from c4; 1 and *out on success, 0
// when the curvature or the centre is not finite or the curvature is nearly 0.
int32_t gen_descartes_circle(const GasketCircle& c1, const GasketCircle& c2,
                             const GasketCircle& c3, const GasketCircle& c4, GasketCircle* out);
