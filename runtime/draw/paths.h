// The current path of a pixel array (built in pixel space), its fill and clip, the scanline
// conversion they share, the cubic Bezier flattening, and the paint application routines
// that put the pen and the fill paint into pixels. Shapes, strokes and the DRAW script
// paint through these.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/draw/draw_types.h"
#include "runtime/numeric/convert.h"

struct ArrayDesc;

// One straight edge from (x0, y0) to (x1, y1).
struct PathEdge {
  double x0, y0, x1, y1;
};
// A growable list of edges: capacity 16, then doubling. Free with drawpath_free_edges.
struct EdgeList {
  PathEdge* edges;
  int32_t count;
  int32_t capacity;
};
// One crossing of a scanline with an edge (non-zero rule): direction +1 for an edge that
// runs downward (y0 < y1), -1 upward.
struct ScanCrossing {
  double x;
  int32_t direction;
};

// Path growth: capacity doubles from 8 while it is no more than this many segments, then
// grows by a quarter (or to the need when that is more), so appends stay linear.
constexpr int32_t kPathDoublingLimit = 16384;
// A curve is flattened into this many straight edges at least and at most.
constexpr int32_t kBezierMinSteps = 8;
constexpr int32_t kBezierMaxSteps = 4096;

// --- Path commands (user coordinates through the target's transform) ---------------------
void cmd_draw_newpath(const char* target);
void cmd_draw_moveto(const char* target, int32_t x, int32_t y);
// Without a current point, acts as MOVETO.
void cmd_draw_lineto(const char* target, int32_t x, int32_t y);
// Control points 1 and 2, end point; without a current point the path starts at control
// point 1.
void cmd_draw_curveto(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t x3, int32_t y3);
// Only when a subpath was started: appends CLOSEPATH and returns to the subpath start.
void cmd_draw_closepath(const char* target);
// Appends one segment (pixel coordinates), growing the buffer through path_reserve.
void drawpath_push(ArrayDesc* array, int32_t type, int32_t x, int32_t y, int32_t x2, int32_t y2,
                   int32_t x3, int32_t y3);
// Room for n more segments (see kPathDoublingLimit). n <= 0: nothing.
void path_reserve(ArrayDesc* array, int32_t n);
// Two user points through the array's transform; each output may be null.
void draw_transform_point_pair(const ArrayDesc* array, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t* px1, int32_t* py1, int32_t* px2,
                               int32_t* py2);

// --- Fill, fill rule and clip -----------------------------------------------------------
void cmd_draw_fill(const char* target);
void cmd_draw_fillpreserve(const char* target);
// Fills the path with the fill paint by the array's fill rule; clears it unless preserve.
// An empty path does nothing.
void drawpath_fill(const char* target, int32_t preserve);
// Stores the parsed rule in the array's fillRule; a missing array: nothing.
void cmd_draw_fillrule(const char* name, const char* word);
// "", none, EVENODD, EO, 奇偶: even-odd; NONZERO, WINDING, 非ゼロ: non-zero; else fatal.
int32_t draw_parse_fill_rule(const char* word);
// CLIP (non-zero) and EOCLIP (even-odd): the clip becomes the path's mask intersected with
// the clip in force; the path is cleared. Missing array: nothing; no path: fatal.
void cmd_draw_clip(const char* name);
void cmd_draw_eoclip(const char* name);
void cmd_draw_resetclip(const char* name);
// Frees the mask; clipActive, clipRule and the mask size become 0. None: nothing.
void draw_clip_clear(ArrayDesc* array);
// A new width x height mask (tracked, free with mem_free) of the segments by rule (1
// non-zero, else even-odd), each byte kept only where the previous mask (when given) lets
// the pixel through. None when segments are absent or count, width or height < 1.
uint8_t* drawpath_clip_mask(const PathSegment* segments, int32_t count, int32_t width,
                            int32_t height, int32_t rule, const uint8_t* previous,
                            int32_t previous_width, int32_t previous_height);

// --- Bezier flattening and edges ----------------------------------------------------------
int32_t drawpath_bezier_steps(int32_t x0, int32_t y0, int32_t c1x, int32_t c1y, int32_t c2x,
                              int32_t c2y, int32_t x3, int32_t y3);
// The point at t; each output may be null.
void drawpath_bezier_point(double t, int32_t x0, int32_t y0, int32_t c1x, int32_t c1y,
                           int32_t c2x, int32_t c2y, int32_t x3, int32_t y3, double* x,
                           double* y);
// Appends the edge unless its two ends are equal.
void drawpath_add_edge(EdgeList* list, double x0, double y0, double x1, double y1);
void drawpath_free_edges(EdgeList* list);
// qsort orderings: crossings by x, then direction (-1 first); doubles ascending.
int drawpath_compare_crossings(const void* a, const void* b);
int drawpath_compare_doubles(const void* a, const void* b);
// The edges of a path with every subpath closed, curves flattened; the smallest x and y
// over every edge end the walk produced (degenerate edges included) when has_min is given.
void drawpath_build_edges(const PathSegment* segments, int32_t count, EdgeList* out,
                          bool* has_min, double* min_x, double* min_y);
// Scanline conversion at row centres (top end in, bottom end out): span(x0, x1, y) for every
// covered run of pixels x0..x1 in row y, limited to the picture. rule 1 non-zero, else
// even-odd.
using ScanSpanFn = void (*)(void* context, int32_t x0, int32_t x1, int32_t y);
void drawpath_scan_edges(const EdgeList* list, int32_t width, int32_t height, int32_t rule,
                         ScanSpanFn span, void* context);

// floor / ceil of a coordinate as a pixel index, held inside lo - 1 .. hi + 1 (NaN gives
// lo - 1), so any double converts soundly. Inline: the scan loops of discs, polygons and
// strokes call them for every row.
inline int64_t draw_whole_index(double whole, int64_t lo, int64_t hi) {
  if (!(whole >= static_cast<double>(lo - 1))) return lo - 1;  // NaN lands below
  if (whole > static_cast<double>(hi + 1)) return hi + 1;
  return num_trunc_int64_sat(whole);
}
inline int64_t draw_floor_index(double v, int64_t lo, int64_t hi) {
  return draw_whole_index(std::floor(v), lo, hi);
}
inline int64_t draw_ceil_index(double v, int64_t lo, int64_t hi) {
  return draw_whole_index(std::ceil(v), lo, hi);
}

// --- Paint application (pixel coordinates) ------------------------------------------------
// Raises the used count to cover pixel x, y.
void paint_mark_used(ArrayDesc* target, int64_t x, int64_t y);
// The pen of the paint registers at x, y: an image pen stamped as a brush around its
// anchor, a solid pen one pixel; through the clip.
void paint_pen_pixel(ArrayDesc* target, int32_t width, int32_t height, int64_t x, int64_t y);
// The fill paint over x0..x1 of row y, clamped to the picture.
void paint_fill_span(ArrayDesc* target, int32_t width, int32_t height, int64_t x0, int64_t x1,
                     int64_t y, int32_t ref_x, int32_t ref_y);
// The fill paint into one pixel: image tiles repeating in every direction (anchor ref_x,
// ref_y when LOCAL), a solid fill one pixel; through the clip.
void paint_fill_pixel(ArrayDesc* target, int32_t width, int32_t height, int64_t x, int64_t y,
                      int32_t ref_x, int32_t ref_y);
// An image paint's texel laid over pixel x, y (tile mode and anchor as paint_fill_pixel).
void paint_image_pixel(ArrayDesc* target, int32_t width, int32_t height, const Paint* paint,
                       int32_t tile_mode, int64_t x, int64_t y, int32_t ref_x, int32_t ref_y);
// A solid colour into one pixel through the clip.
void paint_solid_pixel(ArrayDesc* target, int32_t width, int32_t height, const Paint* paint,
                       int64_t x, int64_t y);
// One pixel in a paint, the fill's or the stroke's: an image paint's texel (paint_image_pixel),
// else its solid colour (paint_solid_pixel).
void paint_pixel(ArrayDesc* target, int32_t width, int32_t height, const Paint* paint,
                 int32_t tile_mode, int64_t x, int64_t y, int32_t ref_x, int32_t ref_y);
// paint_pixel over x0..x1 of row y, clamped to the picture.
void paint_span(ArrayDesc* target, int32_t width, int32_t height, const Paint* paint,
                int32_t tile_mode, int64_t x0, int64_t x1, int64_t y, int32_t ref_x, int32_t ref_y);
// The pen at user point x, y of the named pixel array.
void cmd_draw_pen_point(const char* target, int32_t x, int32_t y);
// The pen at user point x, y of the current DRAW target; nothing when there is none (or it
// went away) or it is no longer a whole pixel array.
void draw_pen_point_current(int32_t x, int32_t y);
