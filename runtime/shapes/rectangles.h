// DRAW rectangles and rounded rectangles given by a first corner, a width and a height (the
// far corner inclusive) and, for the rounded kind, two corner radii, in int32 user
// coordinates: outlines with the stroke paint (antialiased by 9 x 9 supersampling when no
// transform and no dash is active), filled areas with the fill paint and point arrays. The
// supersampled windows and the rounded inside test are public for the arcs and the tests.
#pragma once

#include <cstdint>

struct ArrayDesc;
struct AaCanvas;

void cmd_draw_rect(const char* target, int32_t x, int32_t y, int32_t w, int32_t h);
// Fills the pixels whose centres lie inside the corner polygon: (w - 1) x (h - 1) of them.
void cmd_draw_rect_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h);
void cmd_draw_rect_array(const char* result, const char* target, int32_t x, int32_t y, int32_t w,
                         int32_t h);
void cmd_draw_roundrect(const char* target, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t rx, int32_t ry);
void cmd_draw_roundrect_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h,
                               int32_t rx, int32_t ry);
void cmd_draw_roundrect_array(const char* result, const char* target, int32_t x, int32_t y,
                              int32_t w, int32_t h, int32_t rx, int32_t ry);

// The subpixel supersampling factor of the rectangle and arc outlines.
inline constexpr int32_t kShapeAaFactor = 9;

// The antialiased outline of the pixel box (bx, by, bw, bh) on the width x height target:
// subpixels inside the outer box and outside the inner box of the pen band centred on the
// border pixels. False (nothing drawn) when the canvas would be too large.
bool shape_rect_outline_aa(ArrayDesc* target, int32_t width, int32_t height, int32_t bx,
                           int32_t by, int32_t bw, int32_t bh);
// The same for the rounded outline with (clamped) radii rx, ry; the band is centred on the
// box's outermost subpixels.
bool shape_roundrect_outline_aa(ArrayDesc* target, int32_t width, int32_t height, int32_t bx,
                                int32_t by, int32_t bw, int32_t bh, int32_t rx, int32_t ry);
// Whether (px, py) lies in the rectangle of the half sizes around (cx, cy) with elliptical
// corners of radii rx, ry (limited to 0 .. the half sizes); false for a negative half size.
bool shape_roundrect_contains(double px, double py, double cx, double cy, double half_width,
                              double half_height, double rx, double ry);

// The rounded shape of shape_roundrect_contains around (cx, cy) with half sizes and radii
// that are multiples of one half, row by row (shape_rounded_rows, shape_rounded_row): a
// row's inside columns are one run, symmetric about cx.
struct ShapeRoundedRows {
  double cx = 0, cy = 0, half_width = 0, half_height = 0;
  double rx = 0, ry = 0, sx = 0, sy = 0;  // clamped radii, half sizes of the straight parts
  bool empty = true;
  bool straight_any = false;  // the run of the rows beside the straight sides
  int64_t straight_first = 0, straight_last = -1;
};
ShapeRoundedRows shape_rounded_rows(double cx, double cy, double half_width, double half_height,
                                    double rx, double ry);
// The run first .. last of the whole columns x of row y (a whole number) for which
// shape_roundrect_contains(x, y, ...) holds, exactly those; false when there are none.
bool shape_rounded_row(const ShapeRoundedRows& g, double y, int64_t* first, int64_t* last);
// shape_rounded_row for the n rows y0, y0 + 1, .. (whole numbers, n <= kShapeRoundedBatch) at
// once: row y0 + k's run in first[k] .. last[k], none (first[k] > last[k]) where it has none.
inline constexpr int32_t kShapeRoundedBatch = 16;
void shape_rounded_row_batch(const ShapeRoundedRows& g, double y0, int32_t n, int64_t* first,
                             int64_t* last);
