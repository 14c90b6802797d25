// DRAW arcs and pies: a circular arc of integer radius around an integer centre in user
// coordinates, from a start to an end angle (degrees, growing from the positive x axis
// towards the positive y axis) in the direction of a word ("CW", "CCW", "時計回り",
// "反時計回り"; empty means CW, which turns clockwise on the screen in either coordinate
// mode), drawn open or closed through the centre (pie). A non-finite angle draws nothing.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The outline with the stroke paint: antialiased by 9 x 9 supersampling of the ring and
// sweep when antialias is on and no transform, dash or pie is involved, else the sampled
// list as an open polyline.
void cmd_draw_arc(const char* target, int32_t cx, int32_t cy, int32_t r, double start,
                  double end, const char* dir, int32_t pie);
// The sampled list as X,Y pairs in user space (empty for r < 0 or an empty sweep).
void cmd_draw_arc_array(const char* result, const char* target, int32_t cx, int32_t cy,
                        int32_t r, double start, double end, const char* dir, int32_t pie);
// The supersampled arc of the ring 9r -/+ (9p - 1) / 2 (a quarter subpixel of margin) within
// the sweep; true when drawn (or nothing to draw), false when the canvas would be too large.
bool shape_arc_outline_aa(ArrayDesc* target, int32_t width, int32_t height, int32_t cx,
                          int32_t cy, int32_t r, double start, double end, const char* dir);

// The sweep of span degrees from start (span as shape_arc_span gives it, not 0) as a test of
// directions, for the supersampled arc's subpixels.
struct ShapeArcSweep {
  double start = 0, span = 0;
  double first_cos = 0, first_sin = 0, second_cos = 0, second_sin = 0;
  bool reflex = false;  // more than half a turn
};
ShapeArcSweep shape_arc_sweep(double start, double span);
// Whether the direction (dx, v) (v growing with the angle) lies in the sweep: exactly
// shape_angle_in_sweep(start, span, atan2(v, dx) in degrees), which is asked only for
// directions near a boundary ray's line.
bool shape_arc_sweep_holds(const ShapeArcSweep* sweep, double dx, double v);

// The subpixels of an arc's supersampled outline at factor f (1 .. 16): those of columns
// 0 .. last_column within the ring ri .. ro around the subpixel (ccx, ccy) (whole columns
// and rows; no inner bound for ri <= 0; squared distances compared as computed) whose
// directions (dx, v), v = -dy in MATH mode, else dy, pass shape_arc_sweep_holds.
struct ShapeArcRing {
  int32_t factor = 1;
  double ccx = 0, ccy = 0, ri = 0, ro = 0;
  bool math = false;
  int64_t last_column = -1;
  bool exact = false;  // every column the ring reaches is a whole double
  ShapeArcSweep sweep;
  // Per boundary ray, the sines and cosines of the two rays a little either side of it
  // (which bound where the sweep test may change along a row), and whether it points right.
  double ray_sin[2][2] = {}, ray_cos[2][2] = {};
  bool ray_right[2] = {};
};
ShapeArcRing shape_arc_ring(int32_t factor, double ccx, double ccy, double ri, double ro,
                            bool math, int64_t last_column, double start, double span);

// The covered subpixels of the sub-rows j0 .. j1 of pixel row y (subpixel rows y * f + j) as
// up to four parts: runs a[k][j] .. b[k][j] for j < f, none where a > b (so in every other
// sub-row), the first and the second run of the ring's left part in k = 0 and 1, of its
// right part (beside a hole) in k = 2 and 3. Returns the set of parts that hold a run (bit
// k); the others are left as they were. A sub-row's further runs, rare (only beside a
// boundary ray), go to more(ctx, j, a, b). No two runs of a sub-row overlap or touch.
struct ShapeArcRowRuns {
  int64_t a[4][16];
  int64_t b[4][16];
};
unsigned shape_arc_pixel_row(const ShapeArcRing* ring, int64_t y, int32_t j0, int32_t j1,
                             ShapeArcRowRuns* runs,
                             void (*more)(void* ctx, int32_t j, int64_t a, int64_t b), void* ctx);
