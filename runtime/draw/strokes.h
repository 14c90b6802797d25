// Strokes: the one polyline renderer of the drawing engine (draw_polyline_raster) with its
// solid, dashed and supersampled forms, the stroke primitives (pixel, span, disc, polygon,
// pen dot, wide segment, join, cap, dash piece), the path stroke commands and the straight
// line in raster and point-array form. Shapes, curves, generators and charts hand their
// point lists to draw_polyline_raster and call the primitives directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;

// A growable list of integer points. count and capacity are in values (two per point);
// the capacity starts at 16 values and doubles. Free with pointlist_free.
struct IntPointList {
  IntPoint* points;
  int32_t count;
  int32_t capacity;
};

// The supersampling canvas is refused (the stroke is drawn without antialiasing) beyond
// these sizes.
constexpr int64_t kAaMaxCanvasSide = 32768;
constexpr int64_t kAaMaxCanvasCells = 400000000;
// The canvas of an antialiased stroke is held a strip of rows at a time: at most this many
// bytes of cells and clip mask (or one canvas row, when a row is larger), whatever the factor.
constexpr int64_t kAaStripBytes = int64_t{32} << 20;
// Lengths at or below this count as zero.
constexpr double kStrokeEpsilon = 1e-9;
// Discs and pen dots take the pixel centres within this much past their radius.
constexpr double kStrokeDiscMargin = 0.25;

// --- Commands ---------------------------------------------------------------------------
void cmd_draw_stroke(const char* target);
void cmd_draw_strokepreserve(const char* target);
// Fill (path kept), then stroke (path cleared).
void cmd_draw_fillstroke(const char* target);
// Stroke (path kept), then fill (path cleared).
void cmd_draw_strokefill(const char* target);
// Strokes every subpath of the current path as one polyline (open unless it ends with
// CLOSEPATH); clears the path unless preserve. An empty path does nothing.
void drawpath_stroke(const char* target, int32_t preserve);
// The straight line between two user points, through draw_polyline_raster.
void cmd_draw_line(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The pixels of the one-pixel line between two user points, mapped back with
// draw_pixel_to_user, as x, y pairs into destination (re-DIMmed); the target is not drawn.
void cmd_draw_line_points(const char* destination, const char* target, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2);

// --- The renderer --------------------------------------------------------------------------
// Strokes count points (closed: back to the first) with the target's pen width, caps,
// joins, dash and antialias setting, in the stroke paint. The caller makes the storage
// private first.
void draw_polyline_raster(ArrayDesc* target, int32_t width, int32_t height,
                          const IntPoint* points, int32_t count, int32_t closed);
// Solid stroke with the given cap (penCap is set to it while drawing and restored).
void stroke_solid_polyline(ArrayDesc* target, int32_t width, int32_t height,
                           const IntPoint* points, int32_t count, int32_t closed, int32_t cap);
// The dash pattern along the polyline, running on across its vertices; nothing for fewer
// than 2 points or without an active dash. The whole periods of a segment that cannot reach
// the picture are passed at once, so the work follows the part of the line on the picture.
void stroke_dashed_polyline(ArrayDesc* target, int32_t width, int32_t height,
                            const IntPoint* points, int32_t count, int32_t closed);
// The same pixels, every piece of every segment walked and drawn: the plain route, for
// comparison.
void stroke_dashed_polyline_every_piece(ArrayDesc* target, int32_t width, int32_t height,
                                        const IntPoint* points, int32_t count, int32_t closed);
// Antialiased stroke: drawn on a canvas 9 times finer, then averaged back. Too large a
// canvas draws without antialiasing instead. The paint registers are left as they were.
void stroke_polyline_supersampled(ArrayDesc* target, int32_t width, int32_t height,
                                  const IntPoint* points, int32_t count, int32_t closed);
// The same pass with factor f (nothing for f <= 1 or no points): each pixel point lands on canvas point
// (x * f + offset, y * f + offset) and the stroke is drawn with pen width max(1, W) * f and
// the dash lengths times f; every target pixel is rewritten with the unrounded mean of its
// f x f block (untouched ones keep their value). The window the stroke can reach is held a
// strip of rows at a time (at most kAaStripBytes of cells, or one canvas row), each strip
// stroked with the whole polyline at the window's coordinates (as the one window canvas
// would be) and its paints moved onto the strip; only the block rows the stroke paints are
// copied from the target and summed from the canvas. A stroke painted with the target's
// own picture reads a copy of it taken before the pass (the target's size beside the
// strips). The caller checks the whole canvas's size first.
void stroke_polyline_supersampled_by(ArrayDesc* target, int32_t width, int32_t height,
                                     const IntPoint* points, int32_t count, int32_t closed,
                                     int32_t factor, int32_t offset);
// The same pass with strips of at most strip_bytes (at least one canvas row each). A stroke
// in one solid colour is counted: each strip keeps how often each subpixel is painted
// (rather than its four cells) and a pixel's samples are its value with the colour
// composited over it that many times, added in the same order; a strip with a subpixel
// painted more than 255 times is painted instead. Counted strips hold a count and a mark
// per subpixel within strip_bytes, whole target rows at a time from f rows on.
void stroke_polyline_supersampled_strips(ArrayDesc* target, int32_t width, int32_t height,
                                         const IntPoint* points, int32_t count, int32_t closed,
                                         int32_t factor, int32_t offset, int64_t strip_bytes);
// The same strips, every one painted subpixel by subpixel: the plain route of the counted
// strips, for comparison.
void stroke_polyline_supersampled_painted_strips(ArrayDesc* target, int32_t width,
                                                 int32_t height, const IntPoint* points,
                                                 int32_t count, int32_t closed, int32_t factor,
                                                 int32_t offset, int64_t strip_bytes);
// The same pixels through one canvas over the whole window, filled from the target and
// averaged back block by block: the plain route, for comparison.
void stroke_polyline_supersampled_window(ArrayDesc* target, int32_t width, int32_t height,
                                         const IntPoint* points, int32_t count, int32_t closed,
                                         int32_t factor, int32_t offset);
// A stroke drawn in whole-canvas coordinates: draw(canvas, width, height, context) strokes
// onto canvas (width x height, the target factor times finer) with the primitives or
// draw_polyline_raster; every point it strokes lies in [min_x, max_x] x [min_y, max_y]
// (nothing when min_x > max_x).
struct AaWholeStroke {
  void (*draw)(ArrayDesc* canvas, int32_t width, int32_t height, void* context);
  void* context;
  int64_t min_x, min_y, max_x, max_y;
};
// The stroke on the target factor times finer, its clip left aside: the canvas is the
// target's drawing state with antialias off, the pass flag on, pen width max(1, W) * factor
// and dash lengths times factor, its paints loaded while draw runs; every target pixel
// becomes the unrounded mean of its factor x factor block. The canvas is never held: the
// window the stroke can reach is counted a strip of rows at a time (at most strip_bytes of
// counts), each strip by the whole stroke in whole-canvas coordinates, and a strip with a
// subpixel painted more than 255 times is painted in strips of at most strip_bytes
// instead. False, with nothing done, for an image stroke paint. The paint registers are
// left as they were; the caller checks the canvas's size first.
bool stroke_supersampled_whole_canvas(ArrayDesc* target, int32_t width, int32_t height,
                                      int32_t factor, const AaWholeStroke& stroke,
                                      int64_t strip_bytes);
// The same stroke in any stroke paint: one solid colour is counted as
// stroke_supersampled_whole_canvas counts it; an image is painted a strip of at most
// strip_bytes of cells at a time, each subpixel taking the texel it takes on the whole
// canvas (an image of the target's own picture is read from a copy of it taken first, as
// the strips overwrite it while the stroke still reads it). False, with nothing done, for a
// missing target, a factor of 1 or less or an empty picture.
bool stroke_supersampled_whole_canvas_any_paint(ArrayDesc* target, int32_t width,
                                                int32_t height, int32_t factor,
                                                const AaWholeStroke& stroke,
                                                int64_t strip_bytes);
// A supersampling canvas over a window of the target: target pixels x0 <= x < x1,
// y0 <= y < y1 held factor times finer, canvas pixel (X, Y) standing for whole-canvas pixel
// (X + ox, Y + oy). canvas is null for an empty window.
struct AaCanvas {
  ArrayDesc* canvas;
  int32_t factor;
  int64_t x0, y0, x1, y1;
  int64_t ox, oy;
  int64_t held;           // target cells the storage holds
  PaintRegisters saved;   // the registers before the canvas's paints were loaded
};
// Whether the whole target factor times finer stays within the canvas limits.
bool draw_aa_canvas_fits(int32_t width, int32_t height, int32_t factor);
// Builds the canvas over the window (clamped to the target): each canvas pixel a copy of its
// target pixel, the target's drawing state with antialias off, the pass flag on, pen width
// max(1, W) * factor, dash lengths times factor, image tile bases and the clip mask moved
// to the window; the canvas's paints are loaded into the registers.
AaCanvas draw_aa_canvas_begin(ArrayDesc* target, int32_t width, int32_t height, int32_t factor,
                              int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Restores the registers, rewrites every target pixel with the unrounded mean of its
// factor x factor block (outside the window, the mean of its equal samples) and frees the
// canvas.
void draw_aa_canvas_finish(ArrayDesc* target, int32_t width, AaCanvas* canvas);
// Restores the registers and frees the canvas without writing anything back: for a canvas
// used as scratch room (the caller composites single subpixels on it and averages itself).
void draw_aa_canvas_discard(AaCanvas* canvas);
// Target pixels first <= p < end (pixel indices, all held) become the average of their own
// f * f equal samples, summed one by one as a block is. Only cells it changes (non-integers,
// -0, texts) are written, in place; packed storage holds integers only, which the average
// keeps, so it is not walked.
void draw_aa_average_equal_pixels(ArrayDesc* target, int32_t f, int64_t first, int64_t end);
// The average of f * f copies of v added one after another, as a block of equal samples is
// averaged: v itself for the integers (the sum and the division are exact), else the sum
// taken step by step. -0.0 comes back as 0, as a sum starting from 0 gives it.
double draw_aa_equal_mean(double v, int32_t f);
// The largest factor a kept bitmap of equal-sample averages answers for.
constexpr int32_t kAaCleanMaxFactor = 16;
// The tag of a bitmap kept beside a target's storage (array_keep_slot_bits) for factor f,
// and the factor of such a tag (0 for any other tag).
uint32_t draw_aa_clean_tag(int32_t f);
int32_t draw_aa_clean_factor(uint32_t tag);
// draw_aa_average_equal_pixels over the cells of pixels first <= p < end whose bit in clean
// (one bit per slot) is clear. A cell the average leaves as it is (a number, bit for bit)
// gets its bit in clean set, and also in whole when it is an integer that every factor up to
// kAaCleanMaxFactor leaves as it is; a later pass skips the cells whose bits are set (for
// another factor, those of whole). Cells of packed storage hold such integers.
void draw_aa_average_equal_cells(ArrayDesc* target, int32_t f, int64_t first, int64_t end,
                                 uint64_t* clean, uint64_t* whole);
// The bits draw_aa_average_equal_cells would set, without its writes, for the cells of
// pixels first <= p < end whose clean bit is clear and that are their own mean without a
// sum (integers, not -0, as draw_aa_mark_written_cells finds them); nothing else changes.
// Only a target of doubles at a factor up to kAaCleanMaxFactor is read. It reads the
// storage and writes the bits only, so it is split across threads where the cells are
// many: a first pass over a target that keeps no bits costs a fraction of the averaging.
void draw_aa_mark_own_cells(const ArrayDesc* target, int32_t f, int64_t first, int64_t end,
                            uint64_t* clean, uint64_t* whole);
// Whether v is a number that the average of n * n equal samples leaves as it is without
// any sum (an integer, not -0, whose n * n copies sum exactly).
bool draw_aa_own_integer_average(double v, int32_t n);
// The bits of q's word from q up to end (exclusive) or the word's end, of a bitmap of one
// bit per slot or pixel.
inline uint64_t draw_aa_word_span(int64_t q, int64_t end) {
  const int64_t stop = std::min<int64_t>(end - (q & ~int64_t{63}), 64);
  const uint64_t upto = stop == 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
  return upto & (~uint64_t{0} << (q & 63));
}
// Sets bits first <= q < end of such a bitmap, a word at a time.
inline void draw_aa_set_bits(uint64_t* bits, int64_t first, int64_t end) {
  for (int64_t q = first; q < end; q = (q | 63) + 1) bits[q >> 6] |= draw_aa_word_span(q, end);
}
// Clears them.
inline void draw_aa_clear_bits(uint64_t* bits, int64_t first, int64_t end) {
  for (int64_t q = first; q < end; q = (q | 63) + 1) bits[q >> 6] &= ~draw_aa_word_span(q, end);
}
// The bits in clean and whole of the count cells written from slot first with values, as
// draw_aa_average_equal_cells leaves them: set for a number that is its own mean of f * f
// equal samples without any sum (an integer, not -0; for whole, at every factor up to
// kAaCleanMaxFactor), else cleared.
void draw_aa_mark_written_cells(uint64_t* clean, uint64_t* whole, int32_t f, int64_t first,
                                int64_t count, const double* values);
// The bits of a target's cells that are their own mean at factor f, taken from beside its
// storage (array_take_slot_bits) when kept for a factor, else all clear: clean (for f) and
// whole (for every factor), one bit per slot each; a whole bit is set only with its clean
// bit. For another kept factor only the whole bits still count.
struct AaCleanCells {
  uint64_t* clean = nullptr;
  uint64_t* whole = nullptr;
};
AaCleanCells draw_aa_take_clean_cells(ArrayDesc* target, int32_t f);
// A new block of such bits for the target, every bit set: for storage whose every slot is an
// integer 0 .. 65535 (as bytes and 16-bit integers hold), its own mean at every factor.
AaCleanCells draw_aa_all_clean_cells(const ArrayDesc* target);
// Keeps the bits beside the target's storage for factor f (doubles and Values; the bits of
// packed storage are freed, as it is never walked) and empties cells.
void draw_aa_keep_clean_cells(ArrayDesc* target, int32_t f, AaCleanCells* cells);
// 9 with antialias on, else 1.
int32_t draw_aa_factor(const DrawState* state);
// The canvas's clip mask becomes the source's, enlarged factor times (when the source has
// an active mask and factor > 1).
void draw_aa_scale_clip_mask(ArrayDesc* canvas, const ArrayDesc* source, int32_t factor);

// --- Primitives (pixel coordinates, the stroke paint; t = (W - 1) / 2 of the target) ----
void stroke_wide_segment(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                         double x1, double y1, double start_extension, double end_extension,
                         int32_t ref_x, int32_t ref_y);
void stroke_join(ArrayDesc* target, int32_t width, int32_t height, double ax, double ay,
                 double vx, double vy, double bx, double by, int32_t ref_x, int32_t ref_y);
// A disc of radius t at the end point when W > 1 and penCap is ROUND.
void stroke_round_cap(ArrayDesc* target, int32_t width, int32_t height, double x, double y,
                      int32_t ref_x, int32_t ref_y);
void stroke_dash_piece(ArrayDesc* target, int32_t width, int32_t height, double x0, double y0,
                       double x1, double y1, int32_t ref_x, int32_t ref_y);

// --- Dash pattern walks --------------------------------------------------------------------
// A pattern whose whole period is shorter than this cannot be told apart in pixels: its
// dashes cover the line with gaps far below a pixel, and walking it piece by piece costs
// many steps per pixel (or never ends where the positions stop growing).
constexpr double kDashFinestPeriod = 1.0 / 64;
// What a walker needs to know of a dash pattern before it walks.
struct DashPeriod {
  double length;   // the sum of all lengths: one whole period
  double firstOn;  // start, within a period, of the first dash longer than kStrokeEpsilon
  double lastOff;  // end, within a period, of the last dash longer than kStrokeEpsilon
  bool draws;      // some dash (even index) is longer than kStrokeEpsilon: the walk draws
  bool fine;       // length is positive and below kDashFinestPeriod
};
// The period of the state's dash pattern; all zero without an active dash.
DashPeriod draw_dash_period(const DrawState* state);
// From the start of a period with rest of a segment still ahead, the whole periods the walk
// passes before it stops (a boundary within kStrokeEpsilon of the end stops it), so that they
// can be skipped at once: skipped is their length (0 when there is none), left what remains of
// the segment after them. left is exact against the period, however long rest is.
struct DashSkip {
  double skipped;
  double left;
};
DashSkip draw_dash_skip(double rest, double period);
// From position s at the start of a period of the count lengths of dash, the position at
// which the piece-by-piece walk (s += dash[0], s += dash[1], ... in doubles) ends its last
// whole period that ends at or before target: the same double the walk gives, found in a
// number of steps that follows the binades passed, not the periods. s itself when the next
// period ends past target (or does not move the position).
double draw_dash_pass_periods(const double* dash, int32_t count, double s, double target);
// Walks one segment of length len (above kStrokeEpsilon) of a fine pattern (period.fine,
// taken from state) from the phase (k, d): the pieces up to the first period start one by
// one, the whole periods after it as one stretch, the rest one by one again in positions
// counted from that stretch, so that no length is lost to rounding. cover(from, to) gets the
// drawn pieces and the stretch in order along the segment; k and d are left where the
// piece-by-piece walk leaves them.
template <class F>
void draw_dash_walk_fine(const DrawState* state, const DashPeriod& period, double len,
                         int32_t* k, double* d, F&& cover) {
  const double* dash = state->dashPattern;
  const int32_t count = state->dashCount;
  double origin = 0;   // where position 0 of the walk lies on the segment
  double limit = len;  // the end of the segment, from origin
  double s = 0;
  bool skipped = false;
  while (s < limit - kStrokeEpsilon) {
    if (!skipped && *k == 0 && *d == dash[0]) {
      skipped = true;
      const DashSkip skip = draw_dash_skip(limit - s, period.length);
      if (skip.skipped > 0) {
        const double from = origin + s;
        if (period.draws) {
          cover(from + period.firstOn, from + skip.skipped - period.length + period.lastOff);
        }
        origin = from + skip.skipped;
        limit = skip.left;
        s = 0;
        continue;
      }
    }
    const double m = *d < limit - s ? *d : limit - s;
    if (*k % 2 == 0 && m > kStrokeEpsilon) cover(origin + s, origin + s + m);
    s += m;
    *d -= m;
    if (*d <= kStrokeEpsilon) {
      *k = (*k + 1) % count;
      *d = dash[*k];
    }
  }
}
// Every pixel of the Bresenham line, both ends included.
void stroke_line_pixels(ArrayDesc* target, int32_t width, int32_t height, int32_t x0,
                        int32_t y0, int32_t x1, int32_t y1, int32_t ref_x, int32_t ref_y);
// The pen dot: integer offsets within 0.25 + (pen_width - 1) / 2 of the centre pixel.
void paint_stroke_pen_disc(ArrayDesc* target, int32_t width, int32_t height, int64_t x,
                           int64_t y, int32_t pen_width, int32_t ref_x, int32_t ref_y);
// A filled disc sampled at pixel centres (a quarter pixel of margin); nothing for r < 0.
void paint_stroke_disc(ArrayDesc* target, int32_t width, int32_t height, double cx, double cy,
                       double radius, int32_t ref_x, int32_t ref_y);
// Even-odd fill of a polygon of count points (xy: x0, y0, x1, y1, ...), both edge ends
// included; nothing for fewer than 3 points.
void paint_stroke_polygon(ArrayDesc* target, int32_t width, int32_t height, const double* xy,
                          int32_t count, int32_t ref_x, int32_t ref_y);
// The same spans, the rows' crossings worked out one row at a time (paint_stroke_polygon
// takes four rows side by side where it can): the plain route, for comparison.
void paint_stroke_polygon_by_row(ArrayDesc* target, int32_t width, int32_t height,
                                 const double* xy, int32_t count, int32_t ref_x, int32_t ref_y);
void paint_stroke_span(ArrayDesc* target, int32_t width, int32_t height, int64_t x0, int64_t x1,
                       int64_t y, int32_t ref_x, int32_t ref_y);
// The stroke paint into one pixel (image tiles by strokeTileMode), through the clip.
void paint_stroke_pixel(ArrayDesc* target, int32_t width, int32_t height, int64_t x, int64_t y,
                        int32_t ref_x, int32_t ref_y);

// --- Geometry and point lists ---------------------------------------------------------------
// Intersection of the lines a + s d and b + s e; false when parallel. Outputs may be null.
bool drawpath_line_intersection(double ax, double ay, double dx, double dy, double bx, double by,
                                double ex, double ey, double* x, double* y);
// Smallest x and smallest y of the points (0, 0 for none).
void pointlist_min_corner(const IntPoint* points, int32_t count, int32_t* min_x, int32_t* min_y);
void pointlist_reserve(IntPointList* list, int32_t points);
void pointlist_start(IntPointList* list, int32_t x, int32_t y);
void pointlist_append(IntPointList* list, int32_t x, int32_t y);
// The curve from (x0, y0) by segment (CURVETO) flattened, each point rounded and appended
// unless it repeats the last point; the start point is not appended.
void pointlist_append_bezier(IntPointList* list, int32_t x0, int32_t y0, const PathSegment* segment);
void pointlist_free(IntPointList* list);
// The number of points in the list.
inline int32_t pointlist_size(const IntPointList* list) { return list ? list->count / 2 : 0; }
// Plots the pixel at (x, y) and the next steps pixels of a Bresenham walk with deltas
// adx = |dx|, ady = |dy|, directions sx, sy and the error term err at (x, y).
template <class F>
void draw_bresenham_steps(int64_t x, int64_t y, int64_t err, int64_t adx, int64_t ady, int64_t sx,
                          int64_t sy, int64_t steps, F&& plot) {
  for (int64_t k = 0;; ++k) {
    plot(x, y);
    if (k == steps) break;
    const int64_t e2 = 2 * err;
    if (e2 >= -ady) {
      err -= ady;
      x += sx;
    }
    if (e2 <= adx) {
      err += adx;
      y += sy;
    }
  }
}
// Calls plot(x, y) for every pixel of the Bresenham line from (x0, y0) to (x1, y1). The walk
// steps along its longer axis every time, so it ends after max(|dx|, |dy|) steps.
template <class F>
void draw_bresenham_pixels(int64_t x0, int64_t y0, int64_t x1, int64_t y1, F&& plot) {
  const int64_t adx = std::llabs(x1 - x0);
  const int64_t ady = std::llabs(y1 - y0);
  draw_bresenham_steps(x0, y0, adx - ady, adx, ady, x0 < x1 ? 1 : -1, y0 < y1 ? 1 : -1,
                       std::max(adx, ady), plot);
}
// The pixels of the Bresenham line from (x0, y0) to (x1, y1) that fall in the box
// [xmin, xmax] x [ymin, ymax], the same pixels in the same order as draw_bresenham_pixels
// gives there, so the work follows the pixels in the box, not the length of the line.
//
// After i steps in x and j in y the walk's error term is |dx| (j + 1) - |dy| (i + 1), and the
// walk steps along its longer axis every time: with M = max(|dx|, |dy|) and m = min(...),
// step k sits at minor offset floor((2 m k + M) / (2 M)). The visible steps are a range of
// k, found exactly in 128-bit integers; the walk starts at its first step with the error
// term the full walk has there.
template <class F>
void draw_bresenham_pixels_clipped(int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                                   int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax,
                                   F&& plot) {
  __extension__ typedef __int128 wide;
  if (xmin > xmax || ymin > ymax) return;
  const int64_t adx = std::llabs(x1 - x0);
  const int64_t ady = std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1;
  const int64_t sy = y0 < y1 ? 1 : -1;
  const bool x_major = adx >= ady;
  const int64_t major = x_major ? adx : ady;
  const int64_t minor = x_major ? ady : adx;
  // The offsets along an axis that keep the coordinate in [lo, hi], walking with sign s.
  const auto offsets = [](int64_t start, int64_t s, int64_t lo, int64_t hi, wide* a, wide* b) {
    *a = s > 0 ? static_cast<wide>(lo) - start : static_cast<wide>(start) - hi;
    *b = s > 0 ? static_cast<wide>(hi) - start : static_cast<wide>(start) - lo;
  };
  const auto floor_div = [](wide n, wide d) { return n / d - ((n % d != 0 && n < 0) ? 1 : 0); };
  const auto ceil_div = [](wide n, wide d) { return n / d + ((n % d != 0 && n > 0) ? 1 : 0); };
  wide first = 0, last = major;
  wide lo = 0, hi = 0;
  offsets(x_major ? x0 : y0, x_major ? sx : sy, x_major ? xmin : ymin, x_major ? xmax : ymax,
          &lo, &hi);
  first = std::max(first, lo);
  last = std::min(last, hi);
  offsets(x_major ? y0 : x0, x_major ? sy : sx, x_major ? ymin : xmin, x_major ? ymax : xmax,
          &lo, &hi);
  if (minor == 0) {
    if (lo > 0 || hi < 0) return;
  } else {
    const wide twice_major = 2 * static_cast<wide>(major);
    const wide twice_minor = 2 * static_cast<wide>(minor);
    first = std::max(first, ceil_div(twice_major * lo - major, twice_minor));
    last = std::min(last, floor_div(twice_major * (hi + 1) - major - 1, twice_minor));
  }
  if (first > last) return;
  const int64_t k0 = static_cast<int64_t>(first);
  const int64_t k1 = static_cast<int64_t>(last);
  const int64_t m0 = major == 0 ? 0
                                : static_cast<int64_t>((2 * static_cast<wide>(minor) * k0 + major) /
                                                       (2 * static_cast<wide>(major)));
  const int64_t i = x_major ? k0 : m0;
  const int64_t j = x_major ? m0 : k0;
  const int64_t err = static_cast<int64_t>(static_cast<wide>(adx) * (j + 1) -
                                           static_cast<wide>(ady) * (i + 1));
  draw_bresenham_steps(x0 + sx * i, y0 + sy * j, err, adx, ady, sx, sy, k1 - k0, plot);
}
// max(|x1 - x0|, |y1 - y0|) + 1.
int64_t draw_line_point_count(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Undoes the origin and translation of the array's transform (not scale, shear or
// rotation); without an array the point is unchanged. Outputs may be null.
void draw_pixel_to_user(const ArrayDesc* array, int32_t px, int32_t py, int32_t* x, int32_t* y);

// --- Dash walks one segment at a time ------------------------------------------------------
// The dash pattern's walk along a polyline given segment by segment, as stroke_dashed_polyline
// walks its list: the phase (dash k, what is left of it d) runs on from each segment into the
// next. Segments whose points are made one at a time (large rings) are dashed exactly as
// their whole list would be.
struct DashWalk {
  DashPeriod period;
  int32_t k;
  double d;
  int32_t ref_x, ref_y;  // the tile anchor
  bool every_piece;      // every piece drawn, none passed: the plain route, for comparison
};
// Starts the walk at the pattern's first dash with the tile anchor (ref_x, ref_y); false
// (nothing will be drawn) without an active dash or without a dash longer than
// kStrokeEpsilon.
bool stroke_dash_walk_begin(const ArrayDesc* target, int32_t ref_x, int32_t ref_y,
                            bool every_piece, DashWalk* walk);
// The dashes of the segment from a to b (nothing for one of length kStrokeEpsilon or less),
// the phase moved on past it. Pieces and whole periods that cannot reach the picture are
// walked without being drawn, unless every_piece.
void stroke_dash_walk_segment(ArrayDesc* target, int32_t width, int32_t height, DashWalk* walk,
                              IntPoint a, IntPoint b);
