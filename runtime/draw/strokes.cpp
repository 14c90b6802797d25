// Strokes: polylines become one-pixel Bresenham lines (width 1) or small convex polygons
// and discs (wider pens), each painted at pixel centres with the stroke paint through the
// clip and the compositing rule; antialiasing draws on a canvas nine times finer and
// averages it back.
#include "runtime/draw/strokes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/system.h"

namespace {

constexpr int32_t kAaFactor = 9;
constexpr int32_t kFirstPointValues = 16;

// The strip pass of an antialiased stroke, while it strokes one strip (see
// stroke_polyline_supersampled_by): the stroke primitives hand it their paints of its
// stand-in canvas.
struct AaStripPass;
AaStripPass* g_aa_strip = nullptr;
// A paint of the strip pass's stand-in is counted (a strip of a solid stroke) or moved onto
// the strip's canvas, its target pixels copied in first: true when it was the stand-in's.
bool aa_strip_count(const ArrayDesc* canvas, int32_t width, int32_t height, int64_t x0,
                    int64_t x1, int64_t y, int32_t ref_x, int32_t ref_y);
void aa_stroke_strips(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p, int32_t n,
                      int32_t closed, int32_t f, int32_t offset, int64_t strip_bytes,
                      bool count_solid);
// While a strip pass strokes, the points of a polyline it strokes strip after strip are
// taken in chunks: chunk c spans points kAaChunk * c .. kAaChunk * (c + 1) (the last
// shorter), the smallest and largest y of each kept for the pass (for the last points
// asked for, checked point by point), so that a strip passes a chunk's segments and joins
// at once where each of them would be passed. False outside a strip pass and for a
// polyline of more than kAaChunkMaxPoints points (whose copy would cost too much room).
// sharp[c] is 1 when one of the joins the chunk holds (at points kAaChunk * c + 1 ..
// kAaChunk * (c + 1)) may turn by more than a right angle (join_turns_gently).
constexpr int32_t kAaChunk = 16;
constexpr int32_t kAaChunkMaxPoints = int32_t{1} << 20;
// lengths[i] is the length of segment p[i] -> p[i + 1] as stroke_wide_segment and
// stroke_join work it out (std::hypot of the differences), for i < n - 1.
bool aa_strip_chunks(const IntPoint* p, int32_t n, const double** lo, const double** hi,
                     const uint8_t** sharp, const double** lengths);
// The rows lo .. hi of canvas (height rows high) a paint can change: those of the open strip
// while a strip pass strokes onto its stand-in, else all of them (a row's pixels never
// depend on another row's, so the pieces of a stroke may leave the others out).
void aa_strip_band(const ArrayDesc* canvas, int32_t height, int64_t* lo, int64_t* hi);
// A run of pixels a .. b of row y, as paint_stroke_span takes it.
struct AaSpan {
  int64_t a, b, y;
};
// Counts the spans when a counted strip is open on canvas (as aa_strip_count counts each):
// true when it was.
bool aa_strip_count_spans(const ArrayDesc* canvas, int32_t width, int32_t height,
                          const AaSpan* spans, int32_t count);
// paint_stroke_span of each of the count spans in turn.
void paint_stroke_spans(ArrayDesc* t, int32_t width, int32_t height, const AaSpan* spans,
                        int32_t count, int32_t ref_x, int32_t ref_y) {
  if (count <= 0) return;
  if (g_aa_strip && aa_strip_count_spans(t, width, height, spans, count)) return;
  for (int32_t i = 0; i < count; ++i) {
    paint_stroke_span(t, width, height, spans[i].a, spans[i].b, spans[i].y, ref_x, ref_y);
  }
}

int32_t pen_w(const ArrayDesc* t) { return t && t->draw.penWidth > 1 ? t->draw.penWidth : 1; }
double half_w(const ArrayDesc* t) { return (pen_w(t) - 1) / 2.0; }

double miter_limit(const ArrayDesc* t) {
  double l = t->draw.penMiterLimit;
  return (std::isnan(l) || l < 1) ? kDefaultMiterLimit : l;
}

// Points within this distance of the origin on both axes keep a miter join's worked-out
// tip within a tenth of a pixel of the true one (see join_turns_gently).
constexpr int32_t kGentleJoinCoordinate = int32_t{1} << 16;

// Whether the join at v between segments a -> v and v -> b turns by at most a right angle
// (the directions' dot product is not negative), all six coordinates below
// kGentleJoinCoordinate in size. Its miter tip then lies at most sqrt(2) half pen widths
// from v: 1 / cos(turn / 2). As worked out by stroke_join, the tip moves from the true one
// by the rounding of the offset lines' ends (a few units in the last place of numbers below
// 2^16, some 1e-10) divided by the sine of the turn (above 1e-9, or no miter is drawn):
// well under a pixel.
bool join_turns_gently(const IntPoint& a, const IntPoint& v, const IntPoint& b) {
  const auto small = [](int32_t c) { return c > -kGentleJoinCoordinate && c < kGentleJoinCoordinate; };
  if (!small(a.x) || !small(a.y) || !small(v.x) || !small(v.y) || !small(b.x) || !small(b.y)) {
    return false;
  }
  const int64_t d1x = int64_t{v.x} - a.x, d1y = int64_t{v.y} - a.y;
  const int64_t d2x = int64_t{b.x} - v.x, d2y = int64_t{b.y} - v.y;
  return d1x * d2x + d1y * d2y >= 0;
}

// The LOCAL tile anchor of a stroke: the points' smallest corner when the stroke paint is
// a LOCAL image, else 0, 0.
void stroke_anchor(const IntPoint* points, int32_t count, int32_t* rx, int32_t* ry) {
  const PaintRegisters* reg = paint_registers();
  *rx = *ry = 0;
  if (reg->stroke.kind == kPaintImage && reg->strokeTileMode == kTileLocal) {
    pointlist_min_corner(points, count, rx, ry);
  }
}

// A pixel array record in no frame, for the supersampling canvas.
ArrayDesc* canvas_new(int64_t cells, ElemKind kind) {
  auto* c = static_cast<ArrayDesc*>(mem_calloc(1, sizeof(ArrayDesc)));
  c->upper_index = array_option_base() - 1;
  array_reset_paint(c);
  array_install_new_storage(c, static_cast<int32_t>(array_option_base() + cells - 1), kind);
  return c;
}

}  // namespace

// --- Geometry and point lists -----------------------------------------------------------------

bool drawpath_line_intersection(double ax, double ay, double dx, double dy, double bx, double by,
                                double ex, double ey, double* x, double* y) {
  double den = dx * ey - dy * ex;
  if (std::fabs(den) <= kStrokeEpsilon) return false;
  double s = ((bx - ax) * ey - (by - ay) * ex) / den;
  if (x) *x = dx * s + ax;
  if (y) *y = dy * s + ay;
  return true;
}

void pointlist_min_corner(const IntPoint* points, int32_t count, int32_t* min_x, int32_t* min_y) {
  int32_t mx = 0, my = 0;
  for (int32_t i = 0; points && i < count; ++i) {
    if (i == 0 || points[i].x < mx) mx = points[i].x;
    if (i == 0 || points[i].y < my) my = points[i].y;
  }
  if (min_x) *min_x = mx;
  if (min_y) *min_y = my;
}

void pointlist_reserve(IntPointList* l, int32_t points) {
  if (!l || points <= 0) return;
  int64_t need = static_cast<int64_t>(points) * 2;
  if (l->capacity >= need) return;
  int64_t cap = l->capacity > 0 ? l->capacity : kFirstPointValues;
  while (cap < need) cap *= 2;
  if (cap > INT32_MAX) rt_fatal_memory_error(3, static_cast<uint64_t>(cap) * sizeof(int32_t));
  auto* grown = static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(cap / 2) * sizeof(IntPoint)));
  if (l->points && l->count > 0) {
    std::memcpy(grown, l->points, static_cast<size_t>(l->count / 2) * sizeof(IntPoint));
  }
  mem_free(l->points);
  l->points = grown;
  l->capacity = static_cast<int32_t>(cap);
}

void pointlist_start(IntPointList* l, int32_t x, int32_t y) {
  if (!l) return;
  l->count = 0;
  pointlist_append(l, x, y);
}

void pointlist_append(IntPointList* l, int32_t x, int32_t y) {
  if (!l) return;
  pointlist_reserve(l, l->count / 2 + 1);
  l->points[l->count / 2] = IntPoint{x, y};
  l->count += 2;
}

void pointlist_append_bezier(IntPointList* l, int32_t x0, int32_t y0, const PathSegment* s) {
  if (!l || !s) return;
  int32_t n = drawpath_bezier_steps(x0, y0, s->x, s->y, s->x2, s->y2, s->x3, s->y3);
  for (int32_t i = 1; i <= n; ++i) {
    double fx = 0, fy = 0;
    drawpath_bezier_point(static_cast<double>(i) / n, x0, y0, s->x, s->y, s->x2, s->y2, s->x3,
                          s->y3, &fx, &fy);
    int32_t px = num_round_int32(fx);
    int32_t py = num_round_int32(fy);
    int32_t k = l->count / 2;
    if (k > 0 && l->points[k - 1].x == px && l->points[k - 1].y == py) continue;
    pointlist_append(l, px, py);
  }
}

void pointlist_free(IntPointList* l) {
  if (!l) return;
  mem_free(l->points);
  l->points = nullptr;
  l->count = l->capacity = 0;
}

int64_t draw_line_point_count(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int64_t dx = std::llabs(static_cast<int64_t>(x1) - x0);
  int64_t dy = std::llabs(static_cast<int64_t>(y1) - y0);
  return std::max(dx, dy) + 1;
}

void draw_pixel_to_user(const ArrayDesc* a, int32_t px, int32_t py, int32_t* x, int32_t* y) {
  int64_t ux = px;
  int64_t uy = py;
  if (a) {
    const DrawState& s = a->draw;
    ux = static_cast<int64_t>(px) - s.originX - s.translateX;
    uy = draw_is_math_mode(&s) ? static_cast<int64_t>(s.originY) - py - s.translateY
                               : static_cast<int64_t>(py) - s.originY - s.translateY;
  }
  if (x) *x = num_clamp_int32(ux);
  if (y) *y = num_clamp_int32(uy);
}

// --- Paint primitives ---------------------------------------------------------------------------

void paint_stroke_pixel(ArrayDesc* t, int32_t width, int32_t height, int64_t x, int64_t y,
                        int32_t ref_x, int32_t ref_y) {
  if (g_aa_strip && aa_strip_count(t, width, height, x, x, y, ref_x, ref_y)) return;
  const PaintRegisters* reg = paint_registers();
  paint_pixel(t, width, height, &reg->stroke, reg->strokeTileMode, x, y, ref_x, ref_y);
}

void paint_stroke_span(ArrayDesc* t, int32_t width, int32_t height, int64_t x0, int64_t x1,
                       int64_t y, int32_t ref_x, int32_t ref_y) {
  if (g_aa_strip && aa_strip_count(t, width, height, x0, x1, y, ref_x, ref_y)) return;
  const PaintRegisters* reg = paint_registers();
  paint_span(t, width, height, &reg->stroke, reg->strokeTileMode, x0, x1, y, ref_x, ref_y);
}

void paint_stroke_pen_disc(ArrayDesc* t, int32_t width, int32_t height, int64_t x, int64_t y,
                           int32_t pen_width, int32_t ref_x, int32_t ref_y) {
  if (pen_width <= 1) {
    paint_stroke_pixel(t, width, height, x, y, ref_x, ref_y);
    return;
  }
  double r = kStrokeDiscMargin + (pen_width - 1) / 2.0;
  int64_t big = num_trunc_int64_sat(std::ceil(r));
  // Offsets that land outside the picture (or the rows it may paint) paint nothing, so the
  // loops skip them.
  int64_t band_lo = 0, band_hi = static_cast<int64_t>(height) - 1;
  if (g_aa_strip) aa_strip_band(t, height, &band_lo, &band_hi);
  int64_t dy0 = std::max(-big, band_lo - y);
  int64_t dy1 = std::min(big, band_hi - y);
  int64_t dx0 = std::max(-big, -x);
  int64_t dx1 = std::min(big, static_cast<int64_t>(width) - 1 - x);
  for (int64_t dy = dy0; dy <= dy1; ++dy) {
    for (int64_t dx = dx0; dx <= dx1; ++dx) {
      if (static_cast<double>(dx * dx + dy * dy) <= r * r) {
        paint_stroke_pixel(t, width, height, x + dx, y + dy, ref_x, ref_y);
      }
    }
  }
}

void paint_stroke_disc(ArrayDesc* t, int32_t width, int32_t height, double cx, double cy,
                       double radius, int32_t ref_x, int32_t ref_y) {
  if (!(radius >= 0) || height < 1) return;
  double big = (radius + kStrokeDiscMargin) * (radius + kStrokeDiscMargin);
  int64_t band_lo = 0, band_hi = static_cast<int64_t>(height) - 1;
  if (g_aa_strip) aa_strip_band(t, height, &band_lo, &band_hi);
  int64_t y0 = std::max<int64_t>(draw_floor_index(cy - radius - 1, 0, height), band_lo);
  int64_t y1 = std::min<int64_t>(draw_ceil_index(cy + radius + 1, 0, height), band_hi);
  for (int64_t y = y0; y <= y1; ++y) {
    double m = static_cast<double>(y) + 0.5 - cy;
    if (m * m > big) continue;
    double h = std::sqrt(big - m * m);
    int64_t a = draw_ceil_index(cx - h - 0.5, 0, width);
    int64_t b = draw_floor_index(cx + h - 0.5, 0, width);
    paint_stroke_span(t, width, height, a, b, y, ref_x, ref_y);
  }
}

namespace {

// What a slanted polygon edge's crossing of a row needs, worked out once: the rows it
// spans (its top end in, its bottom end a hair past), its start and its run and rise. The
// crossing of row centre yc is x0 + (yc - y0) * run / rise.
struct PolygonSlant {
  double top, bottom, x0, y0, run, rise;
};

// The rows r0 .. r1 of a picture height rows high that the count edges (at least one) can
// reach, and their slanted ones (y0 != y1) into slants, in order; their count.
PLAT_WIDE_LOOPS
int32_t polygon_slants(const PathEdge* edges, int32_t count, int32_t height, int64_t* r0,
                       int64_t* r1, PolygonSlant* slants) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const PathEdge& e = edges[i];
    const int64_t lo = draw_floor_index(std::min(e.y0, e.y1), 0, height);
    const int64_t hi = draw_ceil_index(std::max(e.y0, e.y1), 0, height);
    if (i == 0 || lo < *r0) *r0 = lo;
    if (i == 0 || hi > *r1) *r1 = hi;
    if (e.y0 == e.y1) continue;
    slants[n++] = PolygonSlant{std::min(e.y0, e.y1), std::max(e.y0, e.y1) + kStrokeEpsilon, e.x0,
                               e.y0, e.x1 - e.x0, e.y1 - e.y0};
  }
  return n;
}

// The spans of row r (centre yc) of the even-odd polygon of the n slanted edges, appended
// to spans from *count on (at most n / 2 of them): the crossings in the edges' order, put
// in order, taken in pairs, each pair the pixels whose centres lie between them (within
// the width x picture, kept to -1 .. width + 1 as draw_ceil_index keeps them).
inline void polygon_row_spans(const PolygonSlant* slants, int32_t n, double* xs, int64_t r,
                              int32_t width, AaSpan* spans, int32_t* count) {
  const double yc = static_cast<double>(r) + 0.5;
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    const PolygonSlant& e = slants[i];
    if (e.top <= yc && yc <= e.bottom) xs[m++] = e.x0 + (yc - e.y0) * e.run / e.rise;
  }
  if (m < 2) return;
  // Two crossings (the common row) are put in order as std::sort's insertion puts them.
  if (m == 2) {
    if (xs[1] < xs[0]) std::swap(xs[0], xs[1]);
  } else {
    std::sort(xs, xs + m);
  }
  for (int32_t i = 0; i + 1 < m; i += 2) {
    const int64_t a = draw_ceil_index(xs[i] - 0.5, 0, width);
    const int64_t b = draw_floor_index(xs[i + 1] - 0.5, 0, width);
    if (a <= b) spans[(*count)++] = AaSpan{a, b, r};
  }
}

// The spans of rows *row .. last, row by row, into spans while room is left for a whole
// row's (room at least n / 2); *row is left at the first row not done. The plain route.
int32_t polygon_spans_by_row(const PolygonSlant* slants, int32_t n, double* xs, int64_t* row,
                             int64_t last, int32_t width, AaSpan* spans, int32_t room) {
  int32_t count = 0;
  int64_t r = *row;
  for (; r <= last && count + n / 2 <= room; ++r) {
    polygon_row_spans(slants, n, xs, r, width, spans, &count);
  }
  *row = r;
  return count;
}

// The same spans, four rows at a time where every one of them crosses at most two edges:
// the crossings of the four rows side by side, the first and second an edge gives taken
// in the edges' order, put in order and turned into pixel indices as polygon_row_spans
// does it (the whole numbers found by adding and taking away 1.5 * 2^52, exact below 2^51;
// anything larger lies beyond -1 .. width + 1 either way). Rows crossing more edges are
// done one at a time. room must hold 4 * max(1, n / 2) spans.
PLAT_WIDE_LOOPS
int32_t polygon_spans_four_rows(const PolygonSlant* slants, int32_t n, double* xs,
                                int64_t* row, int64_t last, int32_t width, AaSpan* spans,
                                int32_t room) {
  constexpr double kWhole = 6755399441055744.0;  // 1.5 * 2^52
  const int32_t per_row = std::max(1, n / 2);
  const V4d half = {0.5, 0.5, 0.5, 0.5};
  const V4d one = {1, 1, 1, 1};
  const V4d whole = {kWhole, kWhole, kWhole, kWhole};
  const V4d low = {-1, -1, -1, -1};
  const double far = static_cast<double>(width) + 1;
  const V4d high = {far, far, far, far};
  int32_t count = 0;
  int64_t r = *row;
  for (; r + 3 <= last && count + 4 * per_row <= room; r += 4) {
    const V4d yc = {static_cast<double>(r) + 0.5, static_cast<double>(r + 1) + 0.5,
                    static_cast<double>(r + 2) + 0.5, static_cast<double>(r + 3) + 0.5};
    V4l crossed = {0, 0, 0, 0};
    V4d first = {0, 0, 0, 0}, second = first;
    for (int32_t i = 0; i < n; ++i) {
      const PolygonSlant& e = slants[i];
      const V4l on = (e.top <= yc) & (yc <= e.bottom);
      const V4d x = e.x0 + (yc - e.y0) * e.run / e.rise;
      first = (on & (crossed == 0)) ? x : first;
      second = (on & (crossed == 1)) ? x : second;
      crossed -= on;  // on is -1 where the edge is crossed
    }
    if ((crossed[0] > 2) | (crossed[1] > 2) | (crossed[2] > 2) | (crossed[3] > 2)) {
      for (int64_t k = 0; k < 4; ++k) polygon_row_spans(slants, n, xs, r + k, width, spans, &count);
      continue;
    }
    const V4l swap = second < first;
    const V4d lo = (swap ? second : first) - half;
    const V4d hi = (swap ? first : second) - half;
    // ceil(lo) and floor(hi), each kept to -1 .. width + 1 (a NaN to -1).
    const V4d lo_near = (lo + whole) - whole;
    V4d a = (lo_near < lo) ? lo_near + one : lo_near;
    a = (a >= low) ? a : low;
    a = (a > high) ? high : a;
    const V4d hi_near = (hi + whole) - whole;
    V4d b = (hi_near > hi) ? hi_near - one : hi_near;
    b = (b >= low) ? b : low;
    b = (b > high) ? high : b;
    const V4l take = (crossed == 2) & (a <= b);
    for (int k = 0; k < 4; ++k) {
      if (take[k]) {
        spans[count++] = AaSpan{static_cast<int64_t>(a[k]), static_cast<int64_t>(b[k]), r + k};
      }
    }
  }
  for (; r <= last && count + per_row <= room; ++r) {
    polygon_row_spans(slants, n, xs, r, width, spans, &count);
  }
  *row = r;
  return count;
}

// paint_stroke_polygon, its rows worked out four at a time or (by_row) one by one.
void stroke_polygon_rows(ArrayDesc* t, int32_t width, int32_t height, const double* xy,
                         int32_t count, int32_t ref_x, int32_t ref_y, bool by_row) {
  if (!xy || count < 3 || height < 1) return;
  // A polygon wholly above or below the rows it may paint paints nothing (rows are sampled
  // at their centres): it is passed before its edges are built, so that a stroke drawn a
  // strip of rows at a time pays little for the pieces beyond the strip.
  int64_t band_lo = 0, band_hi = static_cast<int64_t>(height) - 1;
  if (g_aa_strip) aa_strip_band(t, height, &band_lo, &band_hi);
  double top = xy[1], bottom = xy[1];
  for (int32_t i = 1; i < count; ++i) {
    top = std::min(top, xy[2 * i + 1]);
    bottom = std::max(bottom, xy[2 * i + 1]);
  }
  if (band_lo > band_hi || bottom + 1 < static_cast<double>(band_lo) ||
      top - 1 > static_cast<double>(band_hi) + 1) {
    return;
  }
  // The edges of a stroke's pieces (up to kFewEdges of them) are kept on the stack, the
  // others in an EdgeList; an edge of no length is left out either way, as
  // drawpath_add_edge leaves it out.
  constexpr int32_t kFewEdges = 16;
  PathEdge few[kFewEdges];
  EdgeList list{};
  const PathEdge* edges = few;
  int32_t edge_count = 0;
  if (count <= kFewEdges) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = i + 1 < count ? i + 1 : 0;
      const PathEdge e{xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]};
      if (e.x0 == e.x1 && e.y0 == e.y1) continue;
      few[edge_count++] = e;
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t j = i + 1 < count ? i + 1 : 0;
      drawpath_add_edge(&list, xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
    }
    edges = list.edges;
    edge_count = list.count;
  }
  if (edge_count > 0) {
    int64_t r0 = 0, r1 = 0;
    PolygonSlant few_slants[kFewEdges];
    PolygonSlant* slants = edge_count <= kFewEdges ? few_slants : static_cast<PolygonSlant*>(mem_alloc(sizeof(PolygonSlant) * static_cast<size_t>(edge_count)));
    const int32_t slant_count = polygon_slants(edges, edge_count, height, &r0, &r1, slants);
    r0 = std::max<int64_t>(r0, band_lo);
    r1 = std::min<int64_t>(r1, band_hi);
    // The spans of a batch of rows are worked out first and painted after, so that the
    // crossings of one row need not wait for the paints of the one before.
    constexpr int32_t kSpanBatch = 64;
    AaSpan few_spans[kSpanBatch];
    const int32_t room = std::max(kSpanBatch, 4 * std::max(1, slant_count / 2));
    AaSpan* spans = room <= kSpanBatch ? few_spans : static_cast<AaSpan*>(mem_alloc(sizeof(AaSpan) * static_cast<size_t>(room)));
    // A polygon has few edges: the crossings of one row fit a small fixed buffer.
    double small[kFewEdges];
    double* xs = edge_count <= kFewEdges ? small : static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(edge_count)));
    for (int64_t r = r0; r <= r1;) {
      const int32_t count =
          by_row ? polygon_spans_by_row(slants, slant_count, xs, &r, r1, width, spans, room)
                 : polygon_spans_four_rows(slants, slant_count, xs, &r, r1, width, spans, room);
      paint_stroke_spans(t, width, height, spans, count, ref_x, ref_y);
    }
    if (spans != few_spans) mem_free(spans);
    if (xs != small) mem_free(xs);
    if (slants != few_slants) mem_free(slants);
  }
  drawpath_free_edges(&list);
}

}  // namespace

void paint_stroke_polygon(ArrayDesc* t, int32_t width, int32_t height, const double* xy,
                          int32_t count, int32_t ref_x, int32_t ref_y) {
  stroke_polygon_rows(t, width, height, xy, count, ref_x, ref_y, false);
}

void paint_stroke_polygon_by_row(ArrayDesc* t, int32_t width, int32_t height, const double* xy,
                                 int32_t count, int32_t ref_x, int32_t ref_y) {
  stroke_polygon_rows(t, width, height, xy, count, ref_x, ref_y, true);
}

// --- Stroke pieces -------------------------------------------------------------------------------

void stroke_line_pixels(ArrayDesc* t, int32_t width, int32_t height, int32_t x0, int32_t y0,
                        int32_t x1, int32_t y1, int32_t ref_x, int32_t ref_y) {
  // A pen of width 1 reaches no further than its pixel: only the steps on the picture count.
  draw_bresenham_pixels_clipped(x0, y0, x1, y1, 0, 0, static_cast<int64_t>(width) - 1,
                                static_cast<int64_t>(height) - 1, [&](int64_t x, int64_t y) {
    paint_stroke_pen_disc(t, width, height, x, y, 1, ref_x, ref_y);
  });
}

namespace {

// stroke_wide_segment with len, std::hypot(x1 - x0, y1 - y0), already worked out.
void wide_segment_of_length(ArrayDesc* t, int32_t width, int32_t height, double x0, double y0,
                            double x1, double y1, double start_extension, double end_extension,
                            double len, int32_t ref_x, int32_t ref_y) {
  double hw = half_w(t);
  double dx = x1 - x0;
  double dy = y1 - y0;
  if (len <= kStrokeEpsilon) {
    paint_stroke_disc(t, width, height, x0, y0, hw, ref_x, ref_y);
    return;
  }
  double ux = dx / len, uy = dy / len;
  double nx = -uy, ny = ux;
  double sx = x0 - ux * start_extension, sy = y0 - uy * start_extension;
  double ex = x1 + ux * end_extension, ey = y1 + uy * end_extension;
  const double quad[8] = {sx + hw * nx, sy + hw * ny, ex + hw * nx, ey + hw * ny,
                          ex - hw * nx, ey - hw * ny, sx - hw * nx, sy - hw * ny};
  paint_stroke_polygon(t, width, height, quad, 4, ref_x, ref_y);
}

// stroke_join with l1 and l2, std::hypot(vx - ax, vy - ay) and std::hypot(bx - vx, by - vy),
// already worked out.
void join_of_lengths(ArrayDesc* t, int32_t width, int32_t height, double ax, double ay,
                     double vx, double vy, double bx, double by, double l1, double l2,
                     int32_t ref_x, int32_t ref_y) {
  if (pen_w(t) < 2) return;
  double hw = half_w(t);
  if (l1 <= kStrokeEpsilon || l2 <= kStrokeEpsilon) return;
  double u1x = (vx - ax) / l1, u1y = (vy - ay) / l1;
  double u2x = (bx - vx) / l2, u2y = (by - vy) / l2;
  double cross = u1x * u2y - u1y * u2x;
  int32_t join = t->draw.penJoin;
  if (std::fabs(cross) <= kStrokeEpsilon) {
    if (join == kJoinRound) paint_stroke_disc(t, width, height, vx, vy, hw, ref_x, ref_y);
    return;
  }
  double s = cross > 0 ? -1.0 : 1.0;
  double ax2 = vx + s * hw * -u1y, ay2 = vy + s * hw * u1x;
  double bx2 = vx + s * hw * -u2y, by2 = vy + s * hw * u2x;
  const double bevel[6] = {vx, vy, ax2, ay2, bx2, by2};
  if (join == kJoinRound) {
    paint_stroke_disc(t, width, height, vx, vy, hw, ref_x, ref_y);
    return;
  }
  if (join == kJoinBevel) {
    paint_stroke_polygon(t, width, height, bevel, 3, ref_x, ref_y);
    return;
  }
  double mx = 0, my = 0;
  if (drawpath_line_intersection(ax2, ay2, u1x, u1y, bx2, by2, u2x, u2y, &mx, &my)) {
    double ratio = std::hypot(mx - vx, my - vy) / hw;
    if (ratio <= miter_limit(t)) {
      const double miter[8] = {vx, vy, ax2, ay2, mx, my, bx2, by2};
      paint_stroke_polygon(t, width, height, miter, 4, ref_x, ref_y);
      return;
    }
  }
  paint_stroke_polygon(t, width, height, bevel, 3, ref_x, ref_y);
}

}  // namespace

void stroke_wide_segment(ArrayDesc* t, int32_t width, int32_t height, double x0, double y0,
                         double x1, double y1, double start_extension, double end_extension,
                         int32_t ref_x, int32_t ref_y) {
  wide_segment_of_length(t, width, height, x0, y0, x1, y1, start_extension, end_extension,
                         std::hypot(x1 - x0, y1 - y0), ref_x, ref_y);
}

void stroke_join(ArrayDesc* t, int32_t width, int32_t height, double ax, double ay, double vx,
                 double vy, double bx, double by, int32_t ref_x, int32_t ref_y) {
  if (pen_w(t) < 2) return;
  join_of_lengths(t, width, height, ax, ay, vx, vy, bx, by, std::hypot(vx - ax, vy - ay),
                  std::hypot(bx - vx, by - vy), ref_x, ref_y);
}

void stroke_round_cap(ArrayDesc* t, int32_t width, int32_t height, double x, double y,
                      int32_t ref_x, int32_t ref_y) {
  if (pen_w(t) > 1 && t->draw.penCap == kCapRound) {
    paint_stroke_disc(t, width, height, x, y, half_w(t), ref_x, ref_y);
  }
}

void stroke_dash_piece(ArrayDesc* t, int32_t width, int32_t height, double x0, double y0,
                       double x1, double y1, int32_t ref_x, int32_t ref_y) {
  if (pen_w(t) >= 2) {
    stroke_wide_segment(t, width, height, x0, y0, x1, y1, 0, 0, ref_x, ref_y);
    if (t->draw.dashCap == kCapRound) {
      paint_stroke_disc(t, width, height, x0, y0, half_w(t), ref_x, ref_y);
      paint_stroke_disc(t, width, height, x1, y1, half_w(t), ref_x, ref_y);
    }
    return;
  }
  stroke_line_pixels(t, width, height, num_round_int32(x0), num_round_int32(y0),
                     num_round_int32(x1), num_round_int32(y1), ref_x, ref_y);
}

// --- Polylines -----------------------------------------------------------------------------------

void stroke_solid_polyline(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                           int32_t n, int32_t closed, int32_t cap) {
  if (!t || !p || n < 1) return;
  int32_t ref_x = 0, ref_y = 0;
  stroke_anchor(p, n, &ref_x, &ref_y);
  int32_t saved_cap = t->draw.penCap;
  t->draw.penCap = cap;
  int32_t w = pen_w(t);
  double hw = half_w(t);
  if (n == 1) {
    paint_stroke_pen_disc(t, width, height, p[0].x, p[0].y, w, ref_x, ref_y);
  } else if (w == 1) {
    for (int32_t i = 1; i < n; ++i) {
      stroke_line_pixels(t, width, height, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, ref_x, ref_y);
    }
    if (closed) stroke_line_pixels(t, width, height, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y, ref_x, ref_y);
  } else {
    bool square = !closed && cap == kCapSquare;
    // While a strip pass strokes one strip, the pieces that reach none of its rows are
    // passed before their geometry is worked out: a segment reaches hw (and a square cap's
    // hw) beyond its ends' rows, a join (below) as far as its kind and turn let it beyond
    // its vertex's. The margin is wider than the polygon's own test of the rows.
    int64_t band_lo = 0, band_hi = static_cast<int64_t>(height) - 1;
    const bool banded = g_aa_strip != nullptr;
    if (banded) aa_strip_band(t, height, &band_lo, &band_hi);
    const auto missed = [&](double ya, double yb, double reach) {
      return banded && (std::max(ya, yb) + reach + 2 < static_cast<double>(band_lo) ||
                        std::min(ya, yb) - reach - 2 > static_cast<double>(band_hi) + 1);
    };
    const double segment_reach = square ? 2 * hw : hw;
    // A round join is a disc of radius hw and a bevel a triangle within hw of its vertex; a
    // miter adds its tip, at most the miter limit times hw away, and at most 1.5 hw (above
    // sqrt(2) hw, with room for rounding) for a join that turns gently.
    const int32_t join_kind = t->draw.penJoin;
    const bool miter = join_kind != kJoinRound && join_kind != kJoinBevel;
    const double join_reach = miter ? hw * std::max(miter_limit(t), 1.0) : hw;
    const double gentle_join_reach = miter ? std::min(join_reach, hw * 1.5) : hw;
    // Segment i and the join at point i (i >= 1) lie in chunk (i - 1) / kAaChunk: a chunk
    // every point of which is missed is passed whole, from its first index.
    const double* chunk_lo = nullptr;
    const double* chunk_hi = nullptr;
    const uint8_t* chunk_sharp = nullptr;
    const double* lengths = nullptr;  // of the segments, kept by the strip pass
    const bool chunked =
        banded && aa_strip_chunks(p, n, &chunk_lo, &chunk_hi, &chunk_sharp, &lengths);
    const auto chunk_missed = [&](int32_t i, double reach) {
      if (!chunked || (i - 1) % kAaChunk != 0) return false;
      const int32_t c = (i - 1) / kAaChunk;
      return missed(chunk_lo[c], chunk_hi[c], reach);
    };
    for (int32_t i = 1; i < n; ++i) {
      if (chunk_missed(i, segment_reach)) {
        i += kAaChunk - 1;
        continue;
      }
      if (missed(p[i - 1].y, p[i].y, segment_reach)) continue;
      double e0 = (square && i == 1) ? hw : 0;
      double e1 = (square && i == n - 1) ? hw : 0;
      if (chunked) {
        wide_segment_of_length(t, width, height, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, e0, e1,
                               lengths[i - 1], ref_x, ref_y);
      } else {
        stroke_wide_segment(t, width, height, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, e0, e1,
                            ref_x, ref_y);
      }
    }
    if (closed && !missed(p[n - 1].y, p[0].y, segment_reach)) {
      stroke_wide_segment(t, width, height, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y, 0, 0, ref_x,
                          ref_y);
    }
    for (int32_t i = 1; i + 1 < n; ++i) {
      if (chunked && chunk_missed(i, chunk_sharp[(i - 1) / kAaChunk] ? join_reach
                                                                     : gentle_join_reach)) {
        i += kAaChunk - 1;
        continue;
      }
      if (banded && missed(p[i].y, p[i].y,
                           join_turns_gently(p[i - 1], p[i], p[i + 1]) ? gentle_join_reach
                                                                       : join_reach)) {
        continue;
      }
      if (chunked) {
        join_of_lengths(t, width, height, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, p[i + 1].x,
                        p[i + 1].y, lengths[i - 1], lengths[i], ref_x, ref_y);
      } else {
        stroke_join(t, width, height, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, p[i + 1].x,
                    p[i + 1].y, ref_x, ref_y);
      }
    }
    if (closed && n >= 3) {
      stroke_join(t, width, height, p[n - 2].x, p[n - 2].y, p[n - 1].x, p[n - 1].y, p[0].x,
                  p[0].y, ref_x, ref_y);
      stroke_join(t, width, height, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y, p[1].x, p[1].y,
                  ref_x, ref_y);
    } else {
      stroke_round_cap(t, width, height, p[0].x, p[0].y, ref_x, ref_y);
      stroke_round_cap(t, width, height, p[n - 1].x, p[n - 1].y, ref_x, ref_y);
    }
  }
  t->draw.penCap = saved_cap;
}

DashPeriod draw_dash_period(const DrawState* s) {
  DashPeriod period{};
  if (!draw_is_dash_active(s)) return period;
  double at = 0;
  for (int32_t k = 0; k < s->dashCount; ++k) {
    const double v = s->dashPattern[k];
    if (k % 2 == 0 && v > kStrokeEpsilon) {
      if (!period.draws) period.firstOn = at;
      period.lastOff = at + v;
      period.draws = true;
    }
    at += v;
  }
  period.length = at;
  period.fine = at > 0 && at < kDashFinestPeriod;
  return period;
}

DashSkip draw_dash_skip(double rest, double period) {
  DashSkip skip{0, rest};
  // The walk stops at the first boundary within kStrokeEpsilon of the end: the periods that
  // end before that point are passed whole. fmod is exact, so what is left stays exact
  // against the period even where rest itself has no room for it.
  const double stop = rest - kStrokeEpsilon;
  if (!(period > 0) || !(stop >= period) || !std::isfinite(stop)) return skip;
  const double within = std::fmod(stop, period);
  skip.skipped = stop - within;
  skip.left = within + kStrokeEpsilon;
  return skip;
}

double draw_dash_pass_periods(const double* dash, int32_t count, double s, double target) {
  const auto period_end = [&](double from) {
    for (int32_t k = 0; k < count; ++k) from += dash[k];
    return from;
  };
  // Inside one binade [2^(e-1), 2^e) every sum the walk makes is rounded to a multiple of
  // the binade's unit u, so a period moves the position by an amount that depends only on
  // whether the position is an even or an odd multiple of u (ties round to even). After at
  // most one period that parity settles into a cycle of one or two periods, so from s1 on
  // every two periods add the same span s3 - s1, an even multiple of u: many of them are
  // passed at once, exactly as the walk would pass them, up to the end of the binade. Each
  // round ends the pass or crosses a binade (there are fewer than 2100) or the target.
  for (;;) {
    const double s1 = period_end(s);
    if (!(s1 > s) || s1 > target) return s;
    const double s2 = period_end(s1);
    if (s2 > target) return s1;
    const double s3 = period_end(s2);
    if (s3 > target) return s2;
    int exponent = 0;
    std::frexp(s1, &exponent);
    const double top = std::ldexp(1.0, exponent);
    const double unit = std::ldexp(1.0, exponent - 53);
    const double span = s3 - s1;
    // No sum reaches the next binade while the positions stay a unit below its start.
    const double limit = std::min(target, top - unit);
    if (s3 <= limit && span > 0 && std::fmod(span, 2 * unit) == 0) {
      double times = std::floor((limit - s3) / span);
      while (times > 0 && s3 + times * span > limit) times -= 1;
      s = s3 + std::max(times, 0.0) * span;
    } else {
      s = s3;
    }
  }
}

namespace {

// How far beyond its own line a dash piece can paint, besides half the pen width: the ends
// rounded to pixels and the Bresenham step's half pixel, with room to spare.
constexpr double kDashPieceReach = 2;

// The stretch [from, to] of a segment's length (a, then a + (dx, dy) at len) outside which
// no dash piece paints a pixel of the picture; from > to when the whole segment misses it.
struct DashSpan {
  double from, to;
};
DashSpan dash_visible_span(const IntPoint& a, double dx, double dy, double len, int32_t width,
                           int32_t height, double reach) {
  double lo = 0, hi = 1;  // fractions of the segment
  const auto axis = [&](double start, double delta, double max) {
    if (delta == 0) {
      if (start < -reach || start > max + reach) lo = 2;
      return;
    }
    double f0 = (-reach - start) / delta, f1 = (max + reach - start) / delta;
    if (f0 > f1) std::swap(f0, f1);
    lo = std::max(lo, f0);
    hi = std::min(hi, f1);
  };
  axis(a.x, dx, static_cast<double>(width) - 1);
  axis(a.y, dy, static_cast<double>(height) - 1);
  if (lo > hi) return {len, 0};
  return {lo * len - kDashPieceReach, hi * len + kDashPieceReach};
}

void dashed_polyline(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p, int32_t n,
                     int32_t closed, bool every_piece) {
  if (!t || !p || n < 2 || !draw_is_dash_active(&t->draw)) return;
  int32_t ref_x = 0, ref_y = 0;
  stroke_anchor(p, n, &ref_x, &ref_y);
  DashWalk walk{};
  // Without a dash longer than kStrokeEpsilon no piece is ever drawn.
  if (!stroke_dash_walk_begin(t, ref_x, ref_y, every_piece, &walk)) return;
  const int32_t segments = closed ? n : n - 1;
  for (int32_t i = 0; i < segments; ++i) {
    stroke_dash_walk_segment(t, width, height, &walk, p[i], p[(i + 1) % n]);
  }
}

}  // namespace

void stroke_dashed_polyline(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                            int32_t n, int32_t closed) {
  dashed_polyline(t, width, height, p, n, closed, false);
}

void stroke_dashed_polyline_every_piece(ArrayDesc* t, int32_t width, int32_t height,
                                        const IntPoint* p, int32_t n, int32_t closed) {
  dashed_polyline(t, width, height, p, n, closed, true);
}

int32_t draw_aa_factor(const DrawState* s) { return s && s->antialias ? kAaFactor : 1; }

void draw_aa_scale_clip_mask(ArrayDesc* canvas, const ArrayDesc* source, int32_t f) {
  if (!canvas || !source || f <= 1) return;
  const DrawState& s = source->draw;
  if (!s.clipActive || !s.clipMask || s.clipMaskWidth < 1 || s.clipMaskHeight < 1) return;
  int64_t w = static_cast<int64_t>(s.clipMaskWidth) * f;
  int64_t h = static_cast<int64_t>(s.clipMaskHeight) * f;
  if (w > INT32_MAX || h > INT32_MAX) return;
  auto* mask = static_cast<uint8_t*>(mem_calloc(static_cast<size_t>(w), static_cast<size_t>(h)));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = s.clipMask + (y / f) * s.clipMaskWidth;
    for (int64_t x = 0; x < w; ++x) mask[y * w + x] = row[x / f];
  }
  mem_free(canvas->draw.clipMask);
  canvas->draw.clipMask = mask;
  canvas->draw.clipMaskWidth = static_cast<int32_t>(w);
  canvas->draw.clipMaskHeight = static_cast<int32_t>(h);
}

namespace {

// Integer sums below 2^53 are exact in any order.
constexpr double kAaExactBound = 9007199254740992.0;


// An integer whose samples copies sum exactly (not -0) is its own average: the test
// draw_aa_equal_mean makes before it returns v + 0.0 (below 2^53 the round trip through
// int64 is the integer test, without a call).
bool aa_own_integer_average(double v, double samples) {
  return std::fabs(v) * samples < kAaExactBound &&
         static_cast<double>(static_cast<int64_t>(v)) == v && !(v == 0 && std::signbit(v));
}

// The first cell from q on (before end) that may not be its own average, passing four at a
// time the cells that surely are: integers below kAaExactBound / samples other than -0 (the
// test aa_own_integer_average makes). Every cell it stops at is tested again one by one.
PLAT_WIDE_LOOPS
int64_t aa_pass_own_integers(const double* cells, int64_t q, int64_t end, double samples) {
  for (; q + 4 <= end; q += 4) {
    const V4d v = four(cells + q);
    V4d a;
    V4l whole, zero;
    four_whole_magnitudes(v, &a, &whole);
    four_negative_zero(v, &zero);
    const V4l own = (a * samples < kAaExactBound) & whole & ~zero;
    if (!(own[0] & own[1] & own[2] & own[3])) break;
  }
  return q;
}

// Cells of the target's storage that hold pixels of the width x height picture.
int64_t aa_held_cells(const ArrayDesc* t, int32_t width, int32_t height) {
  return std::max<int64_t>(
      0, std::min(array_slot_count(t) - array_option_base(), static_cast<int64_t>(width) * height * 4));
}

// Gives canvas (its width and height set) the target's drawing state for whole-canvas pixels
// (ox + X, oy + Y): antialias off, the pass flag on, pen width max(1, W) * f, dash lengths
// times f, GLOBAL image tile bases and (with_clip) the clip mask moved to the origin (ox, oy).
// Without with_clip the canvas has no mask and clips nothing. The paints are not loaded.
void aa_canvas_place(ArrayDesc* canvas, const ArrayDesc* t, int32_t f, int64_t ox, int64_t oy,
                     bool with_clip = true) {
  const int64_t ww = canvas->width, wh = canvas->height;
  array_copy_draw_state(canvas, t);
  DrawState& cs = canvas->draw;
  cs.antialias = 0;
  cs.aaPass = 1;
  cs.penWidth = num_clamp_int32(static_cast<int64_t>(pen_w(t)) * f);
  for (int32_t i = 0; cs.dashPattern && i < cs.dashCount; ++i) cs.dashPattern[i] *= f;
  // GLOBAL image tiles are anchored in whole-canvas coordinates: the shift moves the
  // anchor with the window. LOCAL tiles follow the shifted points by themselves, so their
  // base stays (shifted too, the tiles would move with the window's origin).
  for (Paint* paint : {&cs.stroke, &cs.fill}) {
    const int32_t mode = paint == &cs.stroke ? cs.strokeTileMode : cs.fillTileMode;
    if (mode == kTileLocal) continue;
    if (const ArrayDesc* img = paint_image_resolve(paint)) {
      paint->baseX = static_cast<int32_t>(((static_cast<int64_t>(paint->baseX) - ox) % img->width + img->width) % img->width);
      paint->baseY = static_cast<int32_t>(((static_cast<int64_t>(paint->baseY) - oy) % img->height + img->height) % img->height);
    }
  }
  // The clip mask enlarged f times, over the window only.
  mem_free(cs.clipMask);
  cs.clipMask = nullptr;
  cs.clipMaskWidth = cs.clipMaskHeight = 0;
  const DrawState& ts = t->draw;
  if (with_clip && ts.clipActive && ts.clipMask && ts.clipMaskWidth > 0 &&
      ts.clipMaskHeight > 0) {
    auto* mask = static_cast<uint8_t*>(mem_calloc(static_cast<size_t>(ww), static_cast<size_t>(wh)));
    for (int64_t y = 0; y < wh; ++y) {
      int64_t sy = (y + oy) / f;
      if (sy >= ts.clipMaskHeight) break;
      for (int64_t x = 0; x < ww; ++x) {
        int64_t sx = (x + ox) / f;
        if (sx >= ts.clipMaskWidth) break;
        mask[y * ww + x] = ts.clipMask[sy * ts.clipMaskWidth + sx];
      }
    }
    cs.clipMask = mask;
    cs.clipMaskWidth = static_cast<int32_t>(ww);
    cs.clipMaskHeight = static_cast<int32_t>(wh);
  }
}

// A canvas of ww x wh pixels of the given kind, fresh (zero) cells, placed at (ox, oy).
ArrayDesc* aa_canvas_new(const ArrayDesc* t, int32_t f, int64_t ox, int64_t oy, int64_t ww,
                         int64_t wh, ElemKind kind, bool with_clip = true) {
  ArrayDesc* canvas = canvas_new(ww * wh * 4, kind);
  canvas->width = static_cast<int32_t>(ww);
  canvas->height = static_cast<int32_t>(wh);
  aa_canvas_place(canvas, t, f, ox, oy, with_clip);
  return canvas;
}

// 0 + v + v + ... (m times), as a block of equal samples is summed.
double aa_equal_sum(double v, int64_t m) {
  if (v == std::trunc(v) && std::fabs(v) * static_cast<double>(m) < kAaExactBound) {
    return v * static_cast<double>(m) + 0.0;
  }
  double sum = 0;
  for (int64_t i = 0; i < m; ++i) sum += v;
  return sum;
}

// A copy of the target's width x height picture for a paint to read in its place: the same
// numbers in storage of the target's kind (doubles for a Value target: a paint reads
// numbers), the held cells copied and the rest fresh (zero), as a missing pixel paints
// nothing either way.
ArrayDesc* aa_picture_copy(const ArrayDesc* t, int32_t width, int32_t height, int64_t held) {
  const ElemKind kind =
      array_elem_kind(t) == ElemKind::kValue ? ElemKind::kF64 : array_elem_kind(t);
  ArrayDesc* copy = canvas_new(static_cast<int64_t>(width) * height * 4, kind);
  copy->width = width;
  copy->height = height;
  const int64_t base = array_option_base();
  array_visit_slots(t, [&](auto src) {
    array_visit_slots_mut(copy, kind, [&](auto dst) {
      using D = std::remove_reference_t<decltype(dst.slots[0])>;
      if constexpr (std::is_arithmetic_v<D>) {
        for (int64_t q = base; q < base + held; ++q) {
          dst.slots[q] = static_cast<D>(slot_number(src.slots[q]));
        }
      }
    });
  });
  return copy;
}

// Four channels side by side: the lanes add as four separate sums, each in its own order.

// How many of the n counts (a block's, row after row) hold each value, into times[0 ..
// most], and the largest of them, most. The bits of all counts ORed together bound the
// values, so only that many tallies are cleared; four tallies taken in turn let the
// additions overlap. The common block of counts below 4 (up to 255 of them) is tallied
// eight counts a word in the same pass: each count's two bits, per byte lane, add to the
// lanes of 1s, 2s and 3s.
int aa_block_tally(const uint8_t* counts, int32_t n, int64_t times[]) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr int32_t kLaneCounts = UINT8_MAX;  // the lane sums of each kind fit a byte
  uint64_t bits = 0;
  uint64_t lanes[4] = {0, 0, 0, 0};  // lanes[c]: per byte, the words holding c there
  int64_t rest[4] = {0, 0, 0, 0};    // the counts beyond whole words, each below 4
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, counts + i, sizeof word);
    bits |= word;
    const uint64_t low = word & kOnes, high = (word >> 1) & kOnes;
    lanes[1] += low & ~high;
    lanes[2] += high & ~low;
    lanes[3] += low & high;
  }
  for (; i < n; ++i) {
    bits |= counts[i];
    rest[counts[i] & 3] += 1;
  }
  uint8_t bound = 0;
  for (int k = 0; k < 8; ++k) bound |= static_cast<uint8_t>(bits >> (8 * k));
  if (bound < 4 && n <= kLaneCounts) {
    int64_t counted = 0;
    int most = 0;
    for (int c = 1; c < 4; ++c) {
      times[c] = static_cast<int64_t>((lanes[c] * kOnes) >> 56) + rest[c];
      counted += times[c];
      if (times[c] != 0) most = c;
    }
    times[0] = n - counted;
    return most;
  }
  // Small bounds clear a fixed 16 tallies each, which takes a few stores rather than a
  // string instruction.
  constexpr int kSmallBound = 16;
  int32_t tally[4][UINT8_MAX + 1];
  for (auto& t : tally) {
    if (bound < kSmallBound) {
      std::memset(t, 0, kSmallBound * sizeof(int32_t));
    } else {
      std::fill(t, t + bound + 1, 0);
    }
  }
  i = 0;
  for (; i + 4 <= n; i += 4) {
    ++tally[0][counts[i]];
    ++tally[1][counts[i + 1]];
    ++tally[2][counts[i + 2]];
    ++tally[3][counts[i + 3]];
  }
  for (; i < n; ++i) ++tally[0][counts[i]];
  int most = 0;
  for (int c = 0; c <= bound; ++c) {
    times[c] = int64_t{tally[0][c]} + tally[1][c] + tally[2][c] + tally[3][c];
    if (times[c] != 0) most = c;
  }
  return most;
}

// The f x f counts of a block (its rows stride apart) moved into out, row after row, and
// set back to 0 where they were. A row of 4 to 16 counts moves as two words that may
// overlap, so that no row takes a loop (which the compiler would turn into library calls
// for a few bytes).
void aa_block_take(uint8_t* block, int64_t stride, int32_t f, uint8_t* out) {
  const auto move = [&](auto word) {
    using W = decltype(word);
    constexpr int32_t k = sizeof(W);
    const W zero = 0;
    for (int32_t r = 0; r < f; ++r) {
      uint8_t* row = block + r * stride;
      uint8_t* to = out + static_cast<int64_t>(r) * f;
      int32_t i = 0;
      for (; i + 2 * k <= f; i += k) {
        std::memcpy(&word, row + i, k);
        std::memcpy(to + i, &word, k);
        std::memcpy(row + i, &zero, k);
      }
      W a, b;
      std::memcpy(&a, row + i, k);
      std::memcpy(&b, row + f - k, k);
      std::memcpy(to + i, &a, k);
      std::memcpy(to + f - k, &b, k);
      std::memcpy(row + i, &zero, k);
      std::memcpy(row + f - k, &zero, k);
    }
  };
  if (f >= 8) {
    move(uint64_t{0});
  } else if (f >= 4) {
    move(uint32_t{0});
  } else {
    for (int32_t r = 0; r < f; ++r) {
      for (int32_t i = 0; i < f; ++i) {
        out[r * f + i] = block[r * stride + i];
        block[r * stride + i] = 0;
      }
    }
  }
}

// Room after the counts and marks of a counted strip, so that a word may be read and
// written back at any of them.
constexpr int64_t kAaWordRoom = 8;
// A word read from kAaFirstBytes + 8 - k (0 < k < 8) has its first k bytes in memory all
// ones and the others zero: the mask of k counts.
constexpr uint8_t kAaFirstBytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Adds 1 to each of the n counts; true when one of them already held UINT8_MAX (it wraps:
// the caller drops counts that overflowed). Eight counts at a time as one word: without a
// full count among them, adding 1 to each byte carries into no other; the last few counts
// are a word of which only their bytes change (row has kAaWordRoom bytes of room after the
// n counts).
bool aa_count_span(uint8_t* row, int64_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  // The top bit of each byte of word that holds a full count.
  const auto full_bytes = [](uint64_t word) {
    const uint64_t rest = ~word;
    return ~(((rest & kLow7) + kLow7) | rest | kLow7);
  };
  int64_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, sizeof word);
    if (full_bytes(word) != 0) break;
    word += kOnes;
    std::memcpy(row + x, &word, sizeof word);
  }
  if (x < n && x + 8 > n) {
    uint64_t mask;
    std::memcpy(&mask, kAaFirstBytes + 8 - (n - x), sizeof mask);
    uint64_t word;
    std::memcpy(&word, row + x, sizeof word);
    if ((full_bytes(word) & mask) == 0) {
      word += kOnes & mask;
      std::memcpy(row + x, &word, sizeof word);
      return false;
    }
  }
  uint8_t full = 0;
  for (; x < n; ++x) {
    full |= static_cast<uint8_t>(row[x] == UINT8_MAX);
    row[x] = static_cast<uint8_t>(row[x] + 1);
  }
  return full != 0;
}

// Sets marks first .. last (each 0 or 1) to 1, a word at a time (marks has kAaWordRoom
// bytes of room after last).
void aa_mark_range(uint8_t* marks, int64_t first, int64_t last) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  int64_t b = first;
  for (; b + 8 <= last + 1; b += 8) std::memcpy(marks + b, &kOnes, sizeof kOnes);
  if (b <= last) {
    uint64_t mask;
    std::memcpy(&mask, kAaFirstBytes + 8 - (last + 1 - b), sizeof mask);
    mask &= kOnes;
    uint64_t word;
    std::memcpy(&word, marks + b, sizeof word);
    word |= mask;
    std::memcpy(marks + b, &word, sizeof word);
  }
}

// The sums of the four channels of a block's samples, times[c] of its subpixels counted c
// times (aa_block_tally) each standing for values[4 c .. 4 c + 3], for values that are
// integers whose f * f copies sum exactly (counts 0 .. most): every order gives the same
// sums, so each value is added once, times the number of subpixels that take it.
void aa_block_sum_exact(const int64_t times[], const double* values, int most, double out[4]) {
  for (int k = 0; k < 4; ++k) {
    double sum = 0;
    for (int c = 0; c <= most; ++c) sum += static_cast<double>(times[c]) * values[4 * c + k];
    out[k] = sum;
  }
}

// Blocks summed side by side by aa_blocks_sum_in_order.
constexpr int kAaSumBlocks = 4;

// The same sums for count blocks (1 .. kAaSumBlocks) at once, block k's n counts (row by
// row, left to right) standing for values[k][4 c .. 4 c + 3] into out[k]: each block's
// samples added one at a time from 0, the order the plain mean adds them in, for any
// values; the blocks' chains of additions run side by side, each as on its own.
PLAT_WIDE_LOOPS
void aa_blocks_sum_in_order(int count, const uint8_t* const counts[], int32_t n,
                            const double* const values[], double* const out[]) {
  // Missing blocks repeat the first, their sums dropped.
  const uint8_t* c[kAaSumBlocks];
  const double* v[kAaSumBlocks];
  for (int k = 0; k < kAaSumBlocks; ++k) {
    c[k] = counts[k < count ? k : 0];
    v[k] = values[k < count ? k : 0];
  }
  V4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  for (int32_t i = 0; i < n; ++i) {
    s0 += four(v[0] + 4 * c[0][i]);
    s1 += four(v[1] + 4 * c[1][i]);
    s2 += four(v[2] + 4 * c[2][i]);
    s3 += four(v[3] + 4 * c[3][i]);
  }
  const V4d* sums[kAaSumBlocks] = {&s0, &s1, &s2, &s3};
  for (int k = 0; k < count; ++k) four(out[k]) = *sums[k];
}

// The canvas of an antialiased stroke, one strip of canvas rows at a time, each strip
// stroked with the whole polyline. A strip's cells start fresh: a block row (the f canvas
// pixels of one target pixel in one canvas row) is copied from its target pixel only when
// the stroke first paints in it. Each target pixel of the window keeps running sums of its
// samples, canvas row by canvas row and left to right within a row (the order the plain
// mean adds them in), the samples of a block row never copied being its target pixel's
// value; a target row is written once its last canvas row is summed. A pixel no block row
// of which was copied averages its own equal samples.
struct AaStripPass {
  ArrayDesc* target;
  int32_t width;
  int32_t f;
  int64_t x0;      // first target column of the window
  int64_t blocks;  // target columns of the window
  int64_t held;    // target cells the storage holds
  // Doubles for packed targets: a stroke's fractions would widen a packed canvas, a copy
  // of the whole strip each time, and the numbers are the same whatever holds them.
  // Values for a Value target, whose texts are copied as they are.
  ElemKind canvas_kind;
  // The target's cells known to be their own mean, kept up to date as rows are written.
  AaCleanCells* clean = nullptr;
  ArrayDesc* canvas = nullptr;
  double* cells = nullptr;  // the canvas's slots when it holds doubles
  int64_t oy = 0;           // whole-canvas row of canvas row 0
  int64_t rows = 0;
  rt::vector<uint8_t> ready;       // rows x blocks: block row copied
  rt::vector<int64_t> lo, hi;      // per canvas row: first and last copied block
  rt::vector<double> sums;         // blocks x 4: running sums of the current target row
  rt::vector<uint8_t> hit;         // blocks: some block row of the current target row copied
  int64_t hit_lo = 0, hit_hi = -1;
  bool clip = true;  // the target's clip applies
  // The stroke is drawn onto stand_in, a canvas with no storage of its own placed at
  // whole-canvas pixel (stand_x, stand_y) (the whole canvas, or the window), and every
  // paint is moved onto the strip's canvas, placed at (x0 * f, oy): every strip sees the
  // same stroke, drawn at the same coordinates.
  ArrayDesc* stand_in = nullptr;
  int64_t stand_x = 0, stand_y = 0;
  // The target's picture as it was before the pass, read in its place by a paint of the
  // target's own picture (none otherwise).
  ArrayDesc* picture = nullptr;
  // The chunks of the last polyline stroked (see aa_strip_chunks): its points, the
  // smallest and largest y of each chunk and whether it holds a sharp join.
  rt::vector<IntPoint> chunk_points;
  rt::vector<double> chunk_lo, chunk_hi;
  rt::vector<uint8_t> chunk_sharp;
  rt::vector<double> chunk_lengths;

  AaStripPass(ArrayDesc* t, int32_t w, int32_t factor, int64_t wx0, int64_t wx1, int64_t h)
      : target(t), width(w), f(factor), x0(wx0), blocks(wx1 - wx0), held(h),
        canvas_kind(array_elem_kind(t) == ElemKind::kValue ? ElemKind::kValue : ElemKind::kF64),
        sums(static_cast<size_t>(4 * (wx1 - wx0)), 0.0), hit(static_cast<size_t>(wx1 - wx0), 0) {
    hit_lo = blocks;
    f_reciprocal = (uint64_t{1} << 32) / static_cast<uint64_t>(f) + 1;
  }
  AaStripPass(const AaStripPass&) = delete;
  AaStripPass& operator=(const AaStripPass&) = delete;
  ~AaStripPass() {
    array_destroy(canvas);
    array_destroy(count_canvas);
  }

  // Places the canvas at whole-canvas row first_row, count rows high (at most the rows of
  // the first strip, whose storage every strip reuses: cells are only read once copied in).
  void open(int64_t first_row, int64_t count) {
    oy = first_row;
    rows = count;
    if (canvas) {
      canvas->height = static_cast<int32_t>(rows);
      aa_canvas_place(canvas, target, f, x0 * f, oy, clip);
    } else {
      canvas = aa_canvas_new(target, f, x0 * f, oy, blocks * f, rows, canvas_kind, clip);
    }
    cells = nullptr;
    if (canvas_kind == ElemKind::kF64) {
      array_visit_slots_mut(canvas, ElemKind::kF64, [&](auto span) {
        using D = std::remove_reference_t<decltype(span.slots[0])>;
        if constexpr (std::is_same_v<D, double>) cells = span.slots;
      });
    }
    ready.assign(static_cast<size_t>(rows * blocks), 0);
    lo.assign(static_cast<size_t>(rows), blocks);
    hi.assign(static_cast<size_t>(rows), -1);
  }

  // The four numbers of target pixel (x0 + b, ty); zeros (a fresh cell) beyond the storage.
  // The held cells lie in the storage: they are read straight from it, in one visit.
  void target_pixel(int64_t ty, int64_t b, double v[4]) const {
    const int64_t from = 4 * (ty * width + x0 + b);
    if (from + 4 > held) {
      for (int k = 0; k < 4; ++k) v[k] = 0.0;
      return;
    }
    const int64_t slot = array_option_base() + from;
    array_visit_slots(target, [&](auto span) {
      for (int k = 0; k < 4; ++k) v[k] = slot_number(span.slots[slot + k]);
    });
  }

  // Canvas columns a .. b of canvas row y are about to be painted.
  void touch(int64_t a, int64_t b, int64_t y) {
    if (y < 0 || y >= rows) return;
    if (a > b) std::swap(a, b);
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, blocks * f - 1);
    for (int64_t blk = a / f; a <= b && blk <= b / f; ++blk) {
      if (!ready[static_cast<size_t>(y * blocks + blk)]) copy_block(y, blk);
    }
  }

  void copy_block(int64_t y, int64_t blk) {
    const auto j = static_cast<size_t>(y);
    ready[j * static_cast<size_t>(blocks) + static_cast<size_t>(blk)] = 1;
    lo[j] = std::min(lo[j], blk);
    hi[j] = std::max(hi[j], blk);
    // A pixel beyond the storage holds fresh (zero) cells, as a fresh canvas would.
    const int64_t from = 4 * (((oy + y) / f) * width + x0 + blk);
    const bool is_held = from + 4 <= held;
    const int64_t base = array_option_base();
    const int64_t to = base + 4 * (y * blocks * f + blk * f);
    if (cells) {
      double v[4] = {0, 0, 0, 0};
      for (int k = 0; is_held && k < 4; ++k) v[k] = array_slot_number(target, base + from + k);
      for (int64_t i = 0; i < f; ++i) std::memcpy(cells + to + 4 * i, v, sizeof v);
      return;
    }
    for (int k = 0; k < 4; ++k) {
      Value v = is_held ? array_slot_peek(target, base + from + k) : Value{};
      for (int64_t i = 0; i < f; ++i) array_slot_set_value(canvas, to + 4 * i + k, &v);
    }
  }

  double sample(int64_t y, int64_t x, int k) const {
    const int64_t slot = array_option_base() + 4 * (y * blocks * f + x) + k;
    return cells ? cells[slot] : array_slot_number(canvas, slot);
  }

  // Adds canvas row j's samples to the running sums of its target row: copied(b, ty) tells
  // whether block row b holds samples of its own, add(b, v, sum) adds them (v the values of
  // its target pixel); the samples of any other block row are v. A target row is written
  // once its last canvas row is added.
  template <class Copied, class Add>
  void sum_row(int64_t j, Copied&& copied, Add&& add) {
    const int64_t r = oy + j;
    const int64_t sub = r % f, ty = r / f;
    const auto sj = static_cast<size_t>(j);
    if (sub == 0) {
      if (hit_lo <= hit_hi) {
        std::memset(hit.data() + hit_lo, 0, static_cast<size_t>(hit_hi - hit_lo + 1));
      }
      hit_lo = blocks;
      hit_hi = -1;
    }
    hit_lo = std::min(hit_lo, lo[sj]);
    hit_hi = std::max(hit_hi, hi[sj]);
    for (int64_t b = hit_lo; b <= hit_hi; ++b) {
      const bool own = copied(b, ty);
      uint8_t& h = hit[static_cast<size_t>(b)];
      if (!h && !own) continue;
      double* sum = &sums[static_cast<size_t>(4 * b)];
      double v[4];
      target_pixel(ty, b, v);
      if (!h) {
        h = 1;
        for (int k = 0; k < 4; ++k) sum[k] = aa_equal_sum(v[k], sub * f);
      }
      if (own) {
        add(b, ty, v, sum);
        continue;
      }
      for (int64_t i = 0; i < f; ++i) {
        for (int k = 0; k < 4; ++k) sum[k] += v[k];
      }
    }
    if (sub == f - 1) write_row(ty);
  }

  // The samples of a painted strip's canvas row j.
  void add_row(int64_t j) {
    const uint8_t* row_ready = ready.data() + j * blocks;
    sum_row(
        j, [&](int64_t b, int64_t) { return row_ready[b] != 0; },
        [&](int64_t b, int64_t, const double*, double* sum) {
          for (int64_t i = 0; i < f; ++i) {
            for (int k = 0; k < 4; ++k) sum[k] += sample(j, b * f + i, k);
          }
        });
  }

  // Target row ty from its sums; pixels of the window no block row reached average their
  // equal samples. Only pixels the storage holds are written.
  void write_row(int64_t ty) {
    const int64_t pixels = held / 4;
    const int64_t row_first = ty * width + x0;
    const double samples = static_cast<double>(f) * f;
    int64_t b = 0;
    while (b < blocks) {
      const bool h = b >= hit_lo && b <= hit_hi && hit[static_cast<size_t>(b)];
      // The stretch from b of blocks alike: a run of hit ones, or up to the next hit one
      // (found a word of flags at a time).
      int64_t e = b + 1;
      if (h) {
        while (e <= hit_hi && hit[static_cast<size_t>(e)]) ++e;
      } else {
        e = std::max(e, hit_lo);
        if (e <= hit_hi) {
          const auto* next = static_cast<const uint8_t*>(
              std::memchr(hit.data() + e, 1, static_cast<size_t>(hit_hi - e + 1)));
          e = next ? next - hit.data() : hit_hi + 1;
        }
        if (e > hit_hi) e = blocks;
      }
      const int64_t first = row_first + b;
      const int64_t end = std::min(row_first + e, pixels);
      if (!h) {
        draw_aa_average_equal_cells(target, f, first, end, clean->clean, clean->whole);
      } else if (first < end) {
        double* sum = &sums[static_cast<size_t>(4 * b)];
        for (int64_t q = 0; q < 4 * (end - first); ++q) sum[q] /= samples;
        const int64_t slot = array_option_base() + 4 * first;
        array_write_numbers(target, slot, 4 * (end - first), sum);
        draw_aa_mark_written_cells(clean->clean, clean->whole, f, slot, 4 * (end - first), sum);
      }
      b = e;
    }
  }

  void close() {
    for (int64_t j = 0; j < rows; ++j) add_row(j);
  }

  // --- Counted strips ------------------------------------------------------------------
  // Under one solid colour a subpixel ends as its target pixel's value with the colour
  // composited over it once per paint, whatever paints it and in whatever order. A counted
  // strip keeps, per subpixel, the number of paints instead of four cells; its canvas holds
  // one pixel, where the colour is composited over a target pixel to learn the values the
  // counts stand for.
  ArrayDesc* count_canvas = nullptr;
  rt::vector<uint8_t> counts;  // rows x blocks * f
  rt::vector<uint8_t> marked;  // rows x blocks: some subpixel of the block row counted
  bool overflow = false;       // a subpixel was painted more often than a count holds
  bool counts_zero = false;    // every count is 0 (after an aligned strip is summed)
  bool marks_zero = false;     // every mark of row_marked is 0 (likewise)
  Paint stroke{};              // the stroke paint of the counted strip
  int32_t stroke_tile = 0;
  // The values of a target pixel after 0, 1, 2, ... paints (4 each), kept for the last
  // pixel values asked for in each of kChainSlots places (found by the values' bits): a
  // stroke over earlier strokes meets many values, most of them more than once. The paint
  // and the compositing rule stay the same for the whole pass.
  struct Chain {
    uint64_t key[4];
    bool used;
    rt::vector<double> values;
    // The first steps (4 values each) that are all integers below 2^53 / f^2, not -0, or
    // 0: their sums are exact in any order. checked: the steps looked at so far.
    size_t exact_steps;
    size_t checked_steps;
  };
  static constexpr size_t kChainSlots = 64;
  rt::vector<Chain> chains;
  // Strips of whole target rows (aligned) sum each target row's blocks at once: per target
  // row of the strip, the blocks some subpixel of which was counted, and their range.
  bool aligned = false;
  rt::vector<uint8_t> row_marked;  // rows / f x blocks
  rt::vector<int64_t> row_lo, row_hi;
  rt::vector<double> pixels;   // blocks x 4: the target pixels of a row's marked blocks
  rt::vector<uint8_t> taken;   // kAaSumBlocks x f x f: the counts of the blocks being summed
  rt::vector<double> waiting_chain[kAaSumBlocks];  // the values of the blocks waiting
  rt::vector<int64_t> strip_blocks;  // the marked blocks of an aligned strip, row by row
  rt::vector<size_t> strip_starts;   // where each target row's begin in strip_blocks

  // Clamps a paint of columns a .. b of row y to the w x h picture it is drawn on, as
  // paint_span clamps it, then moves it onto the strip (from the stand-in) and clamps it
  // to the strip; false when nothing is left.
  bool strip_span(int32_t w, int32_t h, int64_t* a, int64_t* b, int64_t* y) const {
    if (*y < 0 || *y >= h) return false;
    if (*a > *b) std::swap(*a, *b);
    if (*b < 0 || *a > w - 1) return false;
    *a = std::max<int64_t>(*a, 0);
    *b = std::min<int64_t>(*b, w - 1);
    *y += stand_y - oy;
    *a = std::max<int64_t>(*a + stand_x - x0 * f, 0);
    *b = std::min<int64_t>(*b + stand_x - x0 * f, blocks * f - 1);
    return *y >= 0 && *y < rows && *a <= *b;
  }

  // A paint of the stand-in, moved onto the painted strip: true when the paint was the
  // stand-in's. An image's tiles move with it, so that every pixel takes the texel it
  // takes on the stand-in (the strip's clip mask is the stand-in's, moved the same way).
  bool redirect(const ArrayDesc* c, int32_t w, int32_t h, int64_t a, int64_t b, int64_t y,
                int32_t ref_x, int32_t ref_y) {
    if (!stand_in || c != stand_in || counts_open) return false;
    if (!strip_span(w, h, &a, &b, &y)) return true;
    touch(a, b, y);
    const PaintRegisters* reg = paint_registers();
    Paint paint = reg->stroke;
    if (paint.kind == kPaintImage && paint.image && paint.image->width > 0 &&
        paint.image->height > 0) {
      const int64_t iw = paint.image->width, ih = paint.image->height;
      paint.baseX = static_cast<int32_t>(((paint.baseX + stand_x - x0 * f) % iw + iw) % iw);
      paint.baseY = static_cast<int32_t>(((paint.baseY + stand_y - oy) % ih + ih) % ih);
    }
    paint_span(canvas, canvas->width, canvas->height, &paint, reg->strokeTileMode, a, b, y,
               ref_x, ref_y);
    return true;
  }

  bool counts_open = false;  // a counted strip is being stroked

  // Frees the counts of a strip that is painted instead; the next open_counts makes them
  // again.
  void drop_counts() {
    rt::vector<uint8_t>().swap(counts);
    rt::vector<uint8_t>().swap(marked);
  }

  void open_counts(int64_t first_row, int64_t count) {
    oy = first_row;
    rows = count;
    const int64_t ww = blocks * f;
    if (!count_canvas) count_canvas = canvas_new(4, canvas_kind);
    count_canvas->width = static_cast<int32_t>(ww);
    count_canvas->height = static_cast<int32_t>(rows);
    aa_canvas_place(count_canvas, target, f, x0 * f, oy, false);
    // A strip of whole target rows leaves its counts zero once summed.
    if (!counts_zero || static_cast<int64_t>(counts.size()) < rows * ww + kAaWordRoom) {
      counts.assign(static_cast<size_t>(rows * ww + kAaWordRoom), 0);
    }
    counts_zero = false;
    aligned = oy % f == 0 && rows % f == 0;
    lo.assign(static_cast<size_t>(rows), blocks);
    hi.assign(static_cast<size_t>(rows), -1);
    if (!aligned) {
      marked.assign(static_cast<size_t>(rows * blocks + kAaWordRoom), 0);
    } else {
      // A summed aligned strip leaves its marks zero.
      if (!marks_zero || static_cast<int64_t>(row_marked.size()) < rows / f * blocks + kAaWordRoom) {
        row_marked.assign(static_cast<size_t>(rows / f * blocks + kAaWordRoom), 0);
      }
      marks_zero = false;
      row_lo.assign(static_cast<size_t>(rows / f), blocks);
      row_hi.assign(static_cast<size_t>(rows / f), -1);
    }
    overflow = false;
  }

  // Counts a paint of canvas columns a .. b of canvas row y, clamped to the canvas as
  // paint_span clamps it.
  bool count(const ArrayDesc* c, int32_t w, int32_t h, int64_t a, int64_t b, int64_t y) {
    if (!counting(c)) return false;
    count_span(w, h, a, b, y);
    return true;
  }

  // Whether paints of canvas c are counted now.
  bool counting(const ArrayDesc* c) const { return stand_in && c == stand_in && counts_open; }

  // count() of a paint known to be counted.
  void count_span(int32_t w, int32_t h, int64_t a, int64_t b, int64_t y) {
    if (!strip_span(w, h, &a, &b, &y)) return;
    if (aa_count_span(counts.data() + y * blocks * f + a, b - a + 1)) overflow = true;
    // Aligned strips mark the blocks of the target row, others those of the canvas row.
    const int64_t j = aligned ? per_f(y) : y;
    rt::vector<uint8_t>& mark = aligned ? row_marked : marked;
    rt::vector<int64_t>& first = aligned ? row_lo : lo;
    rt::vector<int64_t>& last = aligned ? row_hi : hi;
    const int64_t block_a = per_f(a), block_b = per_f(b);
    aa_mark_range(mark.data() + j * blocks, block_a, block_b);
    first[static_cast<size_t>(j)] = std::min(first[static_cast<size_t>(j)], block_a);
    last[static_cast<size_t>(j)] = std::max(last[static_cast<size_t>(j)], block_b);
  }

  // x / f for a canvas column or strip row x >= 0: a product and a shift, no division.
  // With m = floor(2^32 / f) + 1, x * m / 2^32 exceeds x / f by less than x / 2^32, which
  // stays below 1 / f (and so within x / f's own fraction of a whole) while x * f < 2^32:
  // canvas sides are at most kAaMaxCanvasSide, so x * f < 2^30.
  int64_t per_f(int64_t x) const {
    return static_cast<int64_t>((static_cast<uint64_t>(x) * f_reciprocal) >> 32);
  }
  uint64_t f_reciprocal = 0;

  // Whether the target's clip lets the stroke paint target pixel (x, y), as the enlarged
  // mask of a painted canvas decides it for each of the pixel's subpixels.
  // (A mask of no size is not enlarged: the canvas clips nothing then.)
  bool clip_allows(int64_t x, int64_t y) const {
    const DrawState& s = target->draw;
    return !clip || s.clipMaskWidth <= 0 || s.clipMaskHeight <= 0 || draw_clip_allows(target, x, y);
  }

  // The values target pixel (x0 + b, ty), holding v, takes after 0 .. most paints: 4 each.
  // exact tells whether every one of them is a number whose f * f copies sum exactly
  // (an integer not -0, or 0), so that any order of adding them gives the same sums.
  const double* chain_values(int64_t ty, int64_t b, const double v[4], int most,
                             bool* exact = nullptr) {
    // The values' bits, each read as it was stored, mixed by products that do not wait on
    // one another.
    uint64_t key[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&key[k], &v[k], sizeof key[k]);
    const uint64_t mix = (key[0] * 0x9E3779B97F4A7C15u) ^ (key[1] * 0xC2B2AE3D27D4EB4Fu) ^
                         (key[2] * 0x165667B19E3779F9u) ^ (key[3] * 0xD6E8FEB86659FD93u);
    if (chains.empty()) chains.resize(kChainSlots);
    Chain& c = chains[static_cast<size_t>(mix >> 58) % kChainSlots];
    rt::vector<double>& chain = c.values;
    const size_t want = 4 * (static_cast<size_t>(most) + 1);
    const auto steps = static_cast<size_t>(most) + 1;
    const bool same = c.used && ((c.key[0] ^ key[0]) | (c.key[1] ^ key[1]) | (c.key[2] ^ key[2]) |
                                 (c.key[3] ^ key[3])) == 0;
    if (!same) {
      c.used = true;
      std::memcpy(c.key, key, sizeof key);
      chain.assign(v, v + 4);
      c.exact_steps = c.checked_steps = 0;
    } else if (chain.size() >= want) {
      if (exact) *exact = c.exact_steps >= steps;
      return chain.data();
    }
    const int64_t base = array_option_base();
    if (chain.size() == 4) {
      // The colour is composited over the pixel's own cells, as a painted strip copies them.
      const int64_t from = base + 4 * (ty * width + x0 + b);
      for (int k = 0; k < 4; ++k) {
        if (canvas_kind == ElemKind::kValue) {
          Value cell = array_slot_peek(target, from + k);
          array_slot_set_value(count_canvas, base + k, &cell);
        } else {
          array_slot_set_number(count_canvas, base + k, v[k]);
        }
      }
    } else {
      // Once painted, the pixel holds the numbers of the chain's last step.
      for (int k = 0; k < 4; ++k) {
        array_slot_set_number(count_canvas, base + k, chain[chain.size() - 4 + static_cast<size_t>(k)]);
      }
    }
    while (chain.size() < want) {
      paint_pixel(count_canvas, 1, 1, &stroke, stroke_tile, 0, 0, 0, 0);
      for (int k = 0; k < 4; ++k) chain.push_back(array_slot_number(count_canvas, base + k));
    }
    // Steps after one that is not exact are not looked at: the prefix stays as it is.
    const double samples = static_cast<double>(f) * f;
    for (; c.checked_steps < steps && c.exact_steps == c.checked_steps; ++c.checked_steps) {
      bool all = true;
      for (size_t q = 4 * c.checked_steps; all && q < 4 * c.checked_steps + 4; ++q) {
        all = aa_own_integer_average(chain[q], samples) || chain[q] == 0;
      }
      if (all) ++c.exact_steps;
    }
    if (exact) *exact = c.exact_steps >= steps;
    return chain.data();
  }

  // The samples of a counted strip's canvas row j: a block row with a count (that the clip
  // and the storage let the stroke change) stands for a copied one, its samples the values
  // its counts stand for.
  void add_counted_row(int64_t j) {
    const double samples = static_cast<double>(f) * f;
    const uint8_t* row = counts.data() + j * blocks * f;
    const uint8_t* row_marked = marked.data() + j * blocks;
    int most = 0;
    sum_row(
        j,
        [&](int64_t b, int64_t ty) {
          most = 0;
          if (!row_marked[b]) return false;
          for (int64_t i = 0; i < f; ++i) most = std::max<int>(most, row[b * f + i]);
          return most > 0 && 4 * (ty * width + x0 + b) + 4 <= held && clip_allows(x0 + b, ty);
        },
        [&](int64_t b, int64_t ty, const double* v, double* sum) {
          const uint8_t* block = row + b * f;
          const double* values = chain_values(ty, b, v, most);
          for (int k = 0; k < 4; ++k) {
            // Integers add exactly in any order while the sum stays an integer below 2^53.
            bool exact = sum[k] == std::trunc(sum[k]) && std::fabs(sum[k]) < kAaExactBound;
            double whole = 0;
            for (int64_t i = 0; exact && i < f; ++i) {
              const double x = values[4 * block[i] + k];
              exact = x == std::trunc(x) && std::fabs(x) * samples < kAaExactBound;
              whole += x;
            }
            if (exact && std::fabs(sum[k]) + std::fabs(whole) < kAaExactBound) {
              sum[k] += whole;
            } else {
              for (int64_t i = 0; i < f; ++i) sum[k] += values[4 * block[i] + k];
            }
          }
        });
  }

  // Counts canvas rows first_row .. first_row + count - 1 with draw(); when a subpixel was
  // painted more often than a count holds, the counts are dropped and paint_instead() paints
  // those rows.
  template <class Draw, class PaintInstead>
  void count_strip(int64_t first_row, int64_t count, Draw&& draw, PaintInstead&& paint_instead) {
    open_counts(first_row, count);
    counts_open = true;
    draw();
    counts_open = false;
    if (!overflow) {
      close_counts();
      return;
    }
    drop_counts();
    paint_instead();
  }

  // Runs draw() with the stand-in's state loaded into the paint registers and every paint
  // routed to this pass; the registers are restored afterwards.
  template <class Draw>
  void draw_on_stand_in(ArrayDesc* stand, Draw&& draw) {
    const PaintRegisters saved = *paint_registers();
    paint_load_state(&stand->draw);
    if (picture) {
      PaintRegisters* reg = paint_registers();
      for (Paint* paint : {&reg->pen, &reg->stroke, &reg->fill}) {
        if (paint->image == target) paint->image = picture;
      }
    }
    stroke = paint_registers()->stroke;
    stroke_tile = paint_registers()->strokeTileMode;
    g_aa_strip = this;
    draw();
    g_aa_strip = nullptr;
    *paint_registers() = saved;
  }

  void close_counts() {
    if (!aligned) {
      for (int64_t j = 0; j < rows; ++j) add_counted_row(j);
      return;
    }
    // The marked blocks of every target row, their pixels fetched ahead all at once.
    strip_blocks.clear();
    strip_starts.assign(1, 0);
    for (int64_t t = 0; t < rows / f; ++t) {
      marked_blocks(t, &strip_blocks);
      strip_starts.push_back(strip_blocks.size());
    }
    fetch_marked_pixels();
    for (int64_t t = 0; t < rows / f; ++t) add_counted_target_row(t);
    counts_zero = true;
    marks_zero = true;
  }

  // Target row t of an aligned counted strip, its f canvas rows at once. A block with a
  // count (that the clip and the storage let the stroke change) sums its f x f samples,
  // the values its counts stand for (an uncounted subpixel's is its target pixel's value),
  // row by row and left to right as add_counted_row's running sums add them; every other
  // pixel averages its equal samples. The target pixels of the row's blocks are read first,
  // one after another (and those of the next row fetched ahead), so that their reads from
  // memory overlap.
  void add_counted_target_row(int64_t t) {
    const int64_t ty = oy / f + t;
    const int64_t stride = blocks * f;
    const int64_t first = row_lo[static_cast<size_t>(t)], last = row_hi[static_cast<size_t>(t)];
    const int64_t* row_first = strip_blocks.data() + strip_starts[static_cast<size_t>(t)];
    const int64_t* row_end = strip_blocks.data() + strip_starts[static_cast<size_t>(t + 1)];
    read_marked_pixels(t, row_first, row_end);
    const int32_t n = f * f;
    taken.resize(static_cast<size_t>(kAaSumBlocks) * static_cast<size_t>(n));
    // Blocks whose samples are added one at a time wait to be summed side by side.
    int waiting = 0;
    const uint8_t* waiting_counts[kAaSumBlocks];
    const double* waiting_values[kAaSumBlocks];
    double* waiting_sums[kAaSumBlocks];
    const auto sum_waiting = [&] {
      if (waiting > 0) aa_blocks_sum_in_order(waiting, waiting_counts, n, waiting_values, waiting_sums);
      waiting = 0;
    };
    uint8_t* marks = row_marked.data() + t * blocks;
    for (const int64_t* at = row_first; at != row_end; ++at) {
      const int64_t b = *at;
      marks[b] = 0;
      uint8_t* block = taken.data() + static_cast<size_t>(waiting) * static_cast<size_t>(n);
      aa_block_take(counts.data() + t * f * stride + b * f, stride, f, block);
      int64_t times[UINT8_MAX + 1];
      const int most = aa_block_tally(block, n, times);
      if (4 * (ty * width + x0 + b) + 4 > held || !clip_allows(x0 + b, ty)) continue;
      const double* v = &pixels[static_cast<size_t>(4 * b)];
      // Integers below 2^53 / f^2 sum exactly, in any order: the plain route's sum is
      // exact then too.
      bool exact = false;
      const double* values = chain_values(ty, b, v, most, &exact);
      double* sum = &sums[static_cast<size_t>(4 * b)];
      if (exact) {
        aa_block_sum_exact(times, values, most, sum);
      } else {
        // The chain's values may move when another pixel's chain is made: a copy waits.
        rt::vector<double>& kept = waiting_chain[static_cast<size_t>(waiting)];
        kept.assign(values, values + 4 * (static_cast<size_t>(most) + 1));
        waiting_counts[waiting] = block;
        waiting_values[waiting] = kept.data();
        waiting_sums[waiting] = sum;
        if (++waiting == kAaSumBlocks) sum_waiting();
      }
      hit[static_cast<size_t>(b)] = 1;
    }
    sum_waiting();
    hit_lo = first;
    hit_hi = last;
    write_row(ty);
    if (first <= last) {
      std::memset(hit.data() + first, 0, static_cast<size_t>(last - first + 1));
    }
    hit_lo = blocks;
    hit_hi = -1;
  }

  // The marked blocks of target row t of an aligned counted strip, in order, appended to
  // out; untouched stretches are passed eight blocks at a time.
  void marked_blocks(int64_t t, rt::vector<int64_t>* out) const {
    const uint8_t* marks = row_marked.data() + t * blocks;
    const int64_t first = row_lo[static_cast<size_t>(t)], last = row_hi[static_cast<size_t>(t)];
    int64_t b = first;
    for (; b + 8 <= last + 1; b += 8) {
      uint64_t word;
      std::memcpy(&word, marks + b, sizeof word);
      // Marks are 0 or 1: the set bits are the marked blocks' lowest bits.
      for (; word != 0; word &= word - 1) out->push_back(b + std::countr_zero(word) / 8);
    }
    for (; b <= last; ++b) {
      if (marks[b]) out->push_back(b);
    }
  }

  // Fetches the cells of the target pixels of the strip's marked blocks (strip_blocks) into
  // the cache, so that their reads from memory overlap.
  void fetch_marked_pixels() const {
    const int64_t base = array_option_base();
    array_visit_slots(target, [&](auto span) {
      for (int64_t t = 0; t + 1 < static_cast<int64_t>(strip_starts.size()); ++t) {
        const int64_t ty = oy / f + t;
        for (size_t i = strip_starts[static_cast<size_t>(t)]; i < strip_starts[static_cast<size_t>(t + 1)]; ++i) {
          const int64_t from = 4 * (ty * width + x0 + strip_blocks[i]);
          if (from + 4 <= held) __builtin_prefetch(&span.slots[base + from]);
        }
      }
    });
  }

  // The four numbers of the target pixels of target row t's marked blocks (first .. end)
  // into pixels (4 per block; zeros beyond the storage, as target_pixel reads them), in
  // one visit of the storage.
  void read_marked_pixels(int64_t t, const int64_t* first, const int64_t* end) {
    const int64_t ty = oy / f + t;
    if (first == end) return;
    if (pixels.size() < sums.size()) pixels.resize(sums.size());
    const int64_t base = array_option_base();
    array_visit_slots(target, [&](auto span) {
      for (const int64_t* at = first; at != end; ++at) {
        double* v = &pixels[static_cast<size_t>(4 * *at)];
        const int64_t from = 4 * (ty * width + x0 + *at);
        if (from + 4 > held) {
          for (int k = 0; k < 4; ++k) v[k] = 0.0;
          continue;
        }
        for (int k = 0; k < 4; ++k) v[k] = slot_number(span.slots[base + from + k]);
      }
    });
  }
};

// Canvas rows of one strip over a window ww canvas pixels wide: cells and clip mask within
// strip_bytes, at least one row.
int64_t aa_strip_rows(int64_t ww, ElemKind kind, int64_t strip_bytes) {
  const int64_t row_bytes = ww * 4 * static_cast<int64_t>(elem_kind_bytes(kind)) + ww;
  return std::max<int64_t>(1, strip_bytes / std::max<int64_t>(row_bytes, 1));
}

// Counts are summed while they are still in the cache: counted strips stay within this
// many bytes (whatever larger budget they are given).
constexpr int64_t kAaCountStripBytes = int64_t{512} << 10;

// Canvas rows of one counted strip over a window of blocks target pixels (ww canvas
// pixels) wide: a count and a mark per subpixel within strip_bytes, at least one row; from
// f rows on, whole target rows (a multiple of f), so that a strip that starts on a target
// row sums its target rows at once.
int64_t aa_count_rows(int64_t ww, int64_t blocks, int32_t f, int64_t strip_bytes) {
  const int64_t bytes = std::min(strip_bytes, kAaCountStripBytes);
  const int64_t rows = std::max<int64_t>(1, bytes / std::max<int64_t>(ww + blocks, 1));
  return rows >= f ? rows - rows % f : rows;
}

bool aa_strip_chunks(const IntPoint* p, int32_t n, const double** lo, const double** hi,
                     const uint8_t** sharp, const double** lengths) {
  if (!g_aa_strip || !p || n < 1 || n > kAaChunkMaxPoints) return false;
  AaStripPass& pass = *g_aa_strip;
  const auto count = static_cast<size_t>(n);
  if (pass.chunk_points.size() != count ||
      std::memcmp(pass.chunk_points.data(), p, count * sizeof(IntPoint)) != 0) {
    pass.chunk_points.assign(p, p + n);
    pass.chunk_lengths.assign(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i + 1 < n; ++i) {
      const double dx = static_cast<double>(p[i + 1].x) - static_cast<double>(p[i].x);
      const double dy = static_cast<double>(p[i + 1].y) - static_cast<double>(p[i].y);
      pass.chunk_lengths[static_cast<size_t>(i)] = std::hypot(dx, dy);
    }
    const int32_t chunks = (n - 1) / kAaChunk + 1;
    pass.chunk_lo.assign(static_cast<size_t>(chunks), 0.0);
    pass.chunk_hi.assign(static_cast<size_t>(chunks), 0.0);
    pass.chunk_sharp.assign(static_cast<size_t>(chunks), 0);
    for (int32_t c = 0; c < chunks; ++c) {
      const int32_t first = c * kAaChunk;
      const int32_t last = std::min(first + kAaChunk, n - 1);
      int32_t y_lo = p[first].y, y_hi = p[first].y;
      for (int32_t i = first + 1; i <= last; ++i) {
        y_lo = std::min(y_lo, p[i].y);
        y_hi = std::max(y_hi, p[i].y);
      }
      pass.chunk_lo[static_cast<size_t>(c)] = y_lo;
      pass.chunk_hi[static_cast<size_t>(c)] = y_hi;
      for (int32_t i = first + 1; i <= last && i + 1 < n; ++i) {
        if (!join_turns_gently(p[i - 1], p[i], p[i + 1])) pass.chunk_sharp[static_cast<size_t>(c)] = 1;
      }
    }
  }
  *lo = pass.chunk_lo.data();
  *hi = pass.chunk_hi.data();
  *sharp = pass.chunk_sharp.data();
  *lengths = pass.chunk_lengths.data();
  return true;
}

void aa_strip_band(const ArrayDesc* canvas, int32_t height, int64_t* lo, int64_t* hi) {
  *lo = 0;
  *hi = static_cast<int64_t>(height) - 1;
  if (!g_aa_strip || !g_aa_strip->stand_in || canvas != g_aa_strip->stand_in) return;
  const int64_t first = g_aa_strip->oy - g_aa_strip->stand_y;
  *lo = std::max<int64_t>(*lo, first);
  *hi = std::min<int64_t>(*hi, first + g_aa_strip->rows - 1);
}

bool aa_strip_count_spans(const ArrayDesc* canvas, int32_t width, int32_t height,
                          const AaSpan* spans, int32_t count) {
  if (!g_aa_strip || !g_aa_strip->counting(canvas)) return false;
  for (int32_t i = 0; i < count; ++i) {
    g_aa_strip->count_span(width, height, spans[i].a, spans[i].b, spans[i].y);
  }
  return true;
}

bool aa_strip_count(const ArrayDesc* canvas, int32_t width, int32_t height, int64_t x0,
                    int64_t x1, int64_t y, int32_t ref_x, int32_t ref_y) {
  return g_aa_strip && (g_aa_strip->count(canvas, width, height, x0, x1, y) ||
                        g_aa_strip->redirect(canvas, width, height, x0, x1, y, ref_x, ref_y));
}

// The part of the target, in whole target pixels, that a stroke of these canvas points can
// reach: half the canvas pen width times the larger of the miter limit and 2 (square caps
// and miter corners), plus the discs' quarter-pixel margin and a row of slack.
struct AaWindow {
  int64_t x0, y0, x1, y1;  // target pixels x0 <= x < x1, y0 <= y < y1
};

AaWindow aa_window(const ArrayDesc* t, int32_t width, int32_t height, const int64_t* xs,
                   const int64_t* ys, int32_t n, int32_t f, int32_t canvas_pen) {
  double reach = (canvas_pen - 1) / 2.0 * std::max(miter_limit(t), 2.0) + 3;
  int64_t min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
  for (int32_t i = 1; i < n; ++i) {
    min_x = std::min(min_x, xs[i]);
    max_x = std::max(max_x, xs[i]);
    min_y = std::min(min_y, ys[i]);
    max_y = std::max(max_y, ys[i]);
  }
  AaWindow w;
  w.x0 = std::clamp<int64_t>(draw_floor_index((min_x - reach) / f, 0, width), 0, width);
  w.x1 = std::clamp<int64_t>(draw_floor_index((max_x + reach) / f, 0, width) + 1, 0, width);
  w.y0 = std::clamp<int64_t>(draw_floor_index((min_y - reach) / f, 0, height), 0, height);
  w.y1 = std::clamp<int64_t>(draw_floor_index((max_y + reach) / f, 0, height) + 1, 0, height);
  return w;
}

// A stroke painting with the target's own picture reads it while it draws, and the strips
// write rows back as they finish (and the pixels outside the window before them): such a
// stroke reads a copy of the picture as it was. Null for any other stroke or an empty window.
ArrayDesc* aa_own_picture_copy(const ArrayDesc* t, int32_t width, int32_t height,
                               const AaWindow& win, int64_t held) {
  if (win.x0 >= win.x1 || win.y0 >= win.y1) return nullptr;
  if (paint_image_resolve(&t->draw.stroke) != t && paint_image_resolve(&t->draw.pen) != t) {
    return nullptr;
  }
  return aa_picture_copy(t, width, height, held);
}

// The target's cells known to be their own mean, held for one stroke and kept beside its
// storage again when the stroke is done.
struct AaCleanHold {
  ArrayDesc* t;
  int32_t f;
  AaCleanCells cells;
  AaCleanHold(ArrayDesc* target, int32_t factor)
      : t(target), f(factor), cells(draw_aa_take_clean_cells(target, factor)) {}
  AaCleanHold(const AaCleanHold&) = delete;
  AaCleanHold& operator=(const AaCleanHold&) = delete;
  ~AaCleanHold() { draw_aa_keep_clean_cells(t, f, &cells); }
};

// Pixels 0 .. pixels - 1 above and below the window, and beside it, average their
// equal samples, the cells known to be their own mean passed over.
void aa_average_outside(ArrayDesc* t, int32_t width, int32_t f, const AaWindow& win,
                        int64_t pixels, AaCleanCells* cells) {
  auto average = [&](int64_t first, int64_t end) {
    draw_aa_average_equal_cells(t, f, first, end, cells->clean, cells->whole);
  };
  for (int64_t row = 0; row * width < pixels; ++row) {
    const int64_t first = row * width;
    const int64_t end = std::min<int64_t>(first + width, pixels);
    if (row < win.y0 || row >= win.y1 || win.x0 >= win.x1) {
      average(first, end);
    } else {
      average(first, std::min(end, first + win.x0));
      average(first + win.x1, end);
    }
  }
}

// A target whose whole canvas would be beyond the limits is stroked without antialiasing:
// true when it was.
bool aa_stroke_without_canvas(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                              int32_t n, int32_t closed, int32_t f) {
  if (draw_aa_canvas_fits(width, height, f)) return false;
  if (draw_is_dash_active(&t->draw)) {
    stroke_dashed_polyline(t, width, height, p, n, closed);
  } else {
    stroke_solid_polyline(t, width, height, p, n, closed, t->draw.penCap);
  }
  return true;
}

// The whole-canvas points (x * f + offset, y * f + offset) of the pixel points, into xs and
// ys, and the window of the target they can reach.
AaWindow aa_scaled_window(const ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                          int32_t n, int32_t f, int32_t offset, rt::vector<int64_t>* xs,
                          rt::vector<int64_t>* ys) {
  const int32_t canvas_pen = num_clamp_int32(static_cast<int64_t>(pen_w(t)) * f);
  xs->assign(static_cast<size_t>(n), 0);
  ys->assign(static_cast<size_t>(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    (*xs)[static_cast<size_t>(i)] = static_cast<int64_t>(p[i].x) * f + offset;
    (*ys)[static_cast<size_t>(i)] = static_cast<int64_t>(p[i].y) * f + offset;
  }
  return aa_window(t, width, height, xs->data(), ys->data(), n, f, canvas_pen);
}

}  // namespace

void stroke_polyline_supersampled(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                                  int32_t n, int32_t closed) {
  const int32_t f = t ? draw_aa_factor(&t->draw) : 1;
  stroke_polyline_supersampled_by(t, width, height, p, n, closed, f, (f - 1) / 2);
}

bool draw_aa_canvas_fits(int32_t width, int32_t height, int32_t f) {
  int64_t cw = static_cast<int64_t>(width) * f;
  int64_t ch = static_cast<int64_t>(height) * f;
  int64_t cells = cw * ch * 4;
  return f > 1 && cw >= 1 && cw <= kAaMaxCanvasSide && ch >= 1 && ch <= kAaMaxCanvasSide &&
         cells >= 1 && cells <= kAaMaxCanvasCells &&
         array_option_base() + cells - 1 <= INT32_MAX;
}

void draw_aa_average_equal_pixels(ArrayDesc* t, int32_t f, int64_t first, int64_t end) {
  if (first >= end) return;
  const ElemKind kind = array_elem_kind(t);
  const int64_t base = array_option_base();
  if (kind == ElemKind::kF64) {
    // An integer whose f * f copies sum exactly is its own average: only the other cells
    // are summed and written.
    const double samples = static_cast<double>(f) * f;
    array_visit_slots_mut(t, ElemKind::kF64, [&](auto span) {
      using D = std::remove_reference_t<decltype(span.slots[0])>;
      if constexpr (std::is_same_v<D, double>) {
        const int64_t stop = base + 4 * end;
        for (int64_t q = base + 4 * first; q < stop; ++q) {
          q = aa_pass_own_integers(span.slots, q, stop, samples);
          if (q >= stop) break;
          const double v = span.slots[q];
          if (aa_own_integer_average(v, samples)) continue;
          const double a = draw_aa_equal_mean(v, f);
          if (std::memcmp(&a, &v, sizeof a) != 0) span.slots[q] = a;
        }
      }
    });
  } else if (kind == ElemKind::kValue) {
    for (int64_t slot = base + 4 * first; slot < base + 4 * end; ++slot) {
      bool text = array_slot_is_text(t, slot);
      double v = array_slot_number(t, slot);
      double a = draw_aa_equal_mean(v, f);
      if (text || std::memcmp(&a, &v, sizeof a) != 0) array_slot_set_number(t, slot, a);
    }
  }
}

namespace {
// A word of its own in the high half of a clean tag, the factor in the low one.
constexpr uint32_t kCleanTagWord = 0x41A50000u;
}  // namespace

uint32_t draw_aa_clean_tag(int32_t f) { return kCleanTagWord | static_cast<uint32_t>(f & 0xFFFF); }

int32_t draw_aa_clean_factor(uint32_t tag) {
  return (tag & 0xFFFF0000u) == kCleanTagWord ? static_cast<int32_t>(tag & 0xFFFF) : 0;
}

namespace {

// Cells whose means of equal samples are summed side by side.
constexpr int kAaMeanBatch = 8;

// draw_aa_equal_mean of values v[0 .. n) (n <= kAaMeanBatch) that are not integers of
// exact sums other than -0, into out: f * f copies of each added one after another from 0,
// then divided, the values' chains of additions side by side, each as on its own. (For -0
// and the integers whose sums are exact the sum is exact, so the mean is the value, -0
// giving 0, as draw_aa_equal_mean gives it without the sum.)
PLAT_WIDE_LOOPS
void aa_equal_sum_means(const double* v, int n, int32_t f, double* out) {
  double in[kAaMeanBatch] = {};
  for (int k = 0; k < n; ++k) in[k] = v[k];
  const V4d a = four(in), b = four(in + 4);
  V4d sa = {0, 0, 0, 0}, sb = sa;
  for (int64_t i = 0; i < static_cast<int64_t>(f) * f; ++i) {
    sa += a;
    sb += b;
  }
  const double samples = static_cast<double>(f) * f;
  const V4d by = {samples, samples, samples, samples};
  double res[kAaMeanBatch];
  four(res) = sa / by;
  four(res + 4) = sb / by;
  for (int k = 0; k < n; ++k) out[k] = res[k];
}

}  // namespace

bool draw_aa_own_integer_average(double v, int32_t n) {
  return aa_own_integer_average(v, static_cast<double>(n) * n);
}

namespace {

// The bits of draw_aa_mark_written_cells for values[0 .. take) (take <= 64): bit t of *own
// for a number that is its own mean of samples equal samples, of *every for one that is
// its own mean of most (and then of *own too). Four values at a time: an integer not -0
// whose copies sum exactly (aa_own_integer_average).
PLAT_WIDE_LOOPS
void aa_written_bits(const double* values, int64_t take, double samples, double most,
                     uint64_t* own, uint64_t* every) {
  // Lanes are all ones or all zeros: lane k of the group from t gives bit t + k, gathered in
  // the lanes and put together once.
  const V4l lane = {1, 2, 4, 8};
  V4l lanes_o = {0, 0, 0, 0}, lanes_e = {0, 0, 0, 0};
  int64_t t = 0;
  for (; t + 4 <= take; t += 4) {
    const V4d v = four(values + t);
    V4d a;
    V4l whole, zero;
    four_whole_magnitudes(v, &a, &whole);
    four_negative_zero(v, &zero);
    whole &= ~zero;
    const V4l by_most = whole & (a * most < kAaExactBound);
    const V4l by_f = (whole & (a * samples < kAaExactBound)) | by_most;
    lanes_o |= (by_f & lane) << t;
    lanes_e |= (by_most & lane) << t;
  }
  auto gathered = [](const V4l& l) {
    return static_cast<uint64_t>(l[0] | l[1] | l[2] | l[3]);
  };
  uint64_t o = gathered(lanes_o), e = gathered(lanes_e);
  for (; t < take; ++t) {
    const double v = values[t];
    if (aa_own_integer_average(v, most)) {
      o |= uint64_t{1} << t;
      e |= uint64_t{1} << t;
    } else if (aa_own_integer_average(v, samples)) {
      o |= uint64_t{1} << t;
    }
  }
  *own = o;
  *every = e;
}

}  // namespace

namespace {

// Bit words of equal-sample averages one piece of a split takes (32 Ki cells).
constexpr int64_t kAaAverageSplitWords = 512;

// Whether values[0 .. take) all have the bits of values[0], four at a time.
PLAT_WIDE_LOOPS
bool aa_cells_alike(const double* values, int64_t take) {
  int64_t b0 = 0;
  std::memcpy(&b0, values, sizeof b0);
  const V4l first = {b0, b0, b0, b0};
  V4l differ = {0, 0, 0, 0};
  int64_t t = 0;
  for (; t + 4 <= take; t += 4) {
    V4l bits;
    std::memcpy(&bits, values + t, sizeof bits);
    differ |= bits ^ first;
  }
  int64_t rest = differ[0] | differ[1] | differ[2] | differ[3];
  for (; t < take; ++t) {
    int64_t bits = 0;
    std::memcpy(&bits, values + t, sizeof bits);
    rest |= bits ^ b0;
  }
  return rest == 0;
}

// aa_written_bits of a word's cells; where they all hold one number (a filled picture, a
// flat background), that number's bits for every cell, found once.
void aa_word_bits(const double* values, int64_t take, double samples, double most,
                  uint64_t* own, uint64_t* every) {
  if (take > 1 && aa_cells_alike(values, take)) {
    uint64_t o = 0, e = 0;
    aa_written_bits(values, 1, samples, most, &o, &e);
    const uint64_t all = take == 64 ? ~uint64_t{0} : (uint64_t{1} << take) - 1;
    *own = o ? all : 0;
    *every = e ? all : 0;
    return;
  }
  aa_written_bits(values, take, samples, most, own, every);
}

// Cells that are not their own means without a sum, gathered kAaMeanBatch at a time for
// their means of equal samples: a cell the mean changes is written, one it leaves as it is
// gets its clean bit.
struct AaPendingMeans {
  double* slots;
  int32_t f;
  uint64_t* clean;
  double v[kAaMeanBatch] = {};
  int64_t at[kAaMeanBatch] = {};
  int count = 0;
  void add(int64_t q) {
    v[count] = slots[q];
    at[count++] = q;
    if (count == kAaMeanBatch) settle();
  }
  void settle() {
    double means[kAaMeanBatch];
    aa_equal_sum_means(v, count, f, means);
    for (int k = 0; k < count; ++k) {
      if (std::memcmp(&means[k], &v[k], sizeof means[k]) != 0) {
        slots[at[k]] = means[k];
      } else {
        clean[at[k] >> 6] |= uint64_t{1} << (at[k] & 63);
      }
    }
    count = 0;
  }
};

// draw_aa_average_equal_cells on doubles, slots lo <= q < hi whose clean bit is clear, one
// by one.
void aa_average_open_cells(double* slots, int64_t lo, int64_t hi, int32_t f, uint64_t* clean,
                           uint64_t* whole) {
  const double samples = static_cast<double>(f) * f;
  const double most = static_cast<double>(kAaCleanMaxFactor) * kAaCleanMaxFactor;
  AaPendingMeans pending{slots, f, clean};
  for (int64_t q = lo; q < hi; ++q) {
    // Past the cells whose bits are set, a word at a time.
    const uint64_t open = ~clean[q >> 6] >> (q & 63);
    if (open == 0) {
      q |= 63;
      continue;
    }
    q += std::countr_zero(open);
    if (q >= hi) break;
    const double v = slots[q];
    // The same tests and result as draw_aa_average_equal_pixels.
    if (aa_own_integer_average(v, samples)) {
      clean[q >> 6] |= uint64_t{1} << (q & 63);
      if (aa_own_integer_average(v, most)) whole[q >> 6] |= uint64_t{1} << (q & 63);
      continue;
    }
    pending.add(q);
  }
  pending.settle();
}

// The open cells of slots lo <= q < hi (clean bit clear; f up to kAaCleanMaxFactor), a
// word of bits at a time: those that are their own mean without a sum (for this factor, and
// for every one) get their bits, found four at a time by the written cells' test, which is
// aa_own_integer_average's for such factors; rest(q) is called for each of the others, in
// order.
template <class Rest>
void aa_mark_open_words(const double* slots, int64_t lo, int64_t hi, int32_t f,
                        uint64_t* clean, uint64_t* whole, Rest&& rest) {
  const double samples = static_cast<double>(f) * f;
  const double most = static_cast<double>(kAaCleanMaxFactor) * kAaCleanMaxFactor;
  for (int64_t q = lo; q < hi;) {
    const int shift = static_cast<int>(q & 63);
    const int64_t take = std::min<int64_t>(hi - q, 64 - shift);
    const uint64_t span = (take == 64 ? ~uint64_t{0} : (uint64_t{1} << take) - 1) << shift;
    const uint64_t open = ~clean[q >> 6] & span;
    if (open != 0) {
      uint64_t own = 0, every = 0;
      aa_word_bits(slots + q, take, samples, most, &own, &every);
      own <<= shift;
      every <<= shift;
      clean[q >> 6] |= own & open;
      whole[q >> 6] |= every & open;
      for (uint64_t others = open & ~own; others != 0; others &= others - 1) {
        rest((q & ~int64_t{63}) + std::countr_zero(others));
      }
    }
    q += take;
  }
}

// fn(a, b) over pieces of slots lo <= q < hi made of whole words of bits, split across the
// row threads: the pieces share no bit word, so any split gives the same cells and bits.
template <class Fn>
void aa_split_words(int64_t lo, int64_t hi, Fn&& fn) {
  const int64_t w0 = lo >> 6, words = ((hi - 1) >> 6) - w0 + 1;
  plat_par_rows(words, kAaAverageSplitWords, [&](int64_t a, int64_t b) {
    fn(std::max(lo, (w0 + a) << 6), std::min(hi, (w0 + b) << 6));
  });
}

}  // namespace

void draw_aa_mark_own_cells(const ArrayDesc* t, int32_t f, int64_t first, int64_t end,
                            uint64_t* clean, uint64_t* whole) {
  if (first >= end || f > kAaCleanMaxFactor || array_elem_kind(t) != ElemKind::kF64) return;
  const int64_t base = array_option_base();
  array_visit_slots(t, [&](auto span) {
    using D = std::remove_cvref_t<decltype(span.slots[0])>;
    if constexpr (std::is_same_v<D, double>) {
      aa_split_words(base + 4 * first, base + 4 * end, [&](int64_t a, int64_t b) {
        aa_mark_open_words(span.slots, a, b, f, clean, whole, [](int64_t) {});
      });
    }
  });
}

void draw_aa_average_equal_cells(ArrayDesc* t, int32_t f, int64_t first, int64_t end,
                                 uint64_t* clean, uint64_t* whole) {
  if (first >= end) return;
  const int64_t base = array_option_base();
  const int64_t lo = base + 4 * first, hi = base + 4 * end;
  auto set = [&](uint64_t* bits, int64_t q) { bits[q >> 6] |= uint64_t{1} << (q & 63); };
  // The next slot from q on whose bit is clear (hi when none), a word of bits at a time.
  auto next_clear = [&](int64_t q) {
    while (q < hi) {
      const uint64_t open = ~clean[q >> 6] >> (q & 63);
      if (open != 0) return std::min<int64_t>(q + std::countr_zero(open), hi);
      q = (q | 63) + 1;
    }
    return hi;
  };
  // Every cell known to be its own mean: nothing to read or write.
  if (next_clear(lo) >= hi) return;
  const double most = static_cast<double>(kAaCleanMaxFactor) * kAaCleanMaxFactor;
  const ElemKind kind = array_elem_kind(t);
  if (kind == ElemKind::kF64) {
    array_visit_slots_mut(t, ElemKind::kF64, [&](auto span) {
      using D = std::remove_reference_t<decltype(span.slots[0])>;
      if constexpr (std::is_same_v<D, double>) {
        if (f > kAaCleanMaxFactor) {
          aa_average_open_cells(span.slots, lo, hi, f, clean, whole);
          return;
        }
        // Each piece reads and writes only its own cells and bit words.
        aa_split_words(lo, hi, [&](int64_t a, int64_t b) {
          AaPendingMeans pending{span.slots, f, clean};
          aa_mark_open_words(span.slots, a, b, f, clean, whole,
                             [&](int64_t q) { pending.add(q); });
          pending.settle();
        });
      }
    });
  } else if (kind == ElemKind::kValue) {
    for (int64_t q = next_clear(lo); q < hi; q = next_clear(q + 1)) {
      const bool text = array_slot_is_text(t, q);
      const double v = array_slot_number(t, q);
      const double a = draw_aa_equal_mean(v, f);
      if (text || std::memcmp(&a, &v, sizeof a) != 0) {
        array_slot_set_number(t, q, a);
      } else {
        set(clean, q);
        if (aa_own_integer_average(v, most)) set(whole, q);
      }
    }
  } else {
    // Bytes and 16-bit integers: every factor keeps them.
    draw_aa_set_bits(clean, lo, hi);
    draw_aa_set_bits(whole, lo, hi);
  }
}


void draw_aa_mark_written_cells(uint64_t* clean, uint64_t* whole, int32_t f, int64_t first,
                                int64_t count, const double* values) {
  const double samples = static_cast<double>(f) * f;
  const double most = static_cast<double>(kAaCleanMaxFactor) * kAaCleanMaxFactor;
  for (int64_t i = 0; i < count;) {
    const int64_t q = first + i;
    const int shift = static_cast<int>(q & 63);
    const int64_t take = std::min<int64_t>(count - i, 64 - shift);
    // A number every factor up to kAaCleanMaxFactor keeps is kept by this one.
    uint64_t own = 0, every = 0;
    aa_written_bits(values + i, take, samples, most, &own, &every);
    const uint64_t span = (take == 64 ? ~uint64_t{0} : (uint64_t{1} << take) - 1) << shift;
    uint64_t& cw = clean[q >> 6];
    uint64_t& ww = whole[q >> 6];
    cw = (cw & ~span) | (own << shift);
    ww = (ww & ~span) | (every << shift);
    i += take;
  }
}

namespace {

// The words of each half of a target's block of bits: two bits per slot, clean in the first
// half of the block, whole in the second.
size_t aa_clean_words(const ArrayDesc* t) {
  return static_cast<size_t>((std::max<int64_t>(array_slot_count(t), 1) + 63) / 64);
}

}  // namespace

AaCleanCells draw_aa_all_clean_cells(const ArrayDesc* t) {
  const size_t words = aa_clean_words(t);
  AaCleanCells c;
  c.clean = static_cast<uint64_t*>(mem_alloc(2 * words * sizeof(uint64_t)));
  std::fill(c.clean, c.clean + 2 * words, ~uint64_t{0});
  c.whole = c.clean + words;
  return c;
}

AaCleanCells draw_aa_take_clean_cells(ArrayDesc* t, int32_t f) {
  const size_t words = aa_clean_words(t);
  uint32_t tag = 0;
  AaCleanCells c;
  c.clean = array_take_slot_bits(t, &tag);
  const int32_t kept = draw_aa_clean_factor(tag);
  if (!c.clean || kept == 0) {
    mem_free(c.clean);
    c.clean = static_cast<uint64_t*>(mem_calloc(2 * words, sizeof(uint64_t)));
  }
  c.whole = c.clean + words;
  if (kept != 0 && kept != f) std::copy(c.whole, c.whole + words, c.clean);
  // Without kept bits, the cells that are their own mean are found in one pass over the
  // storage (split across threads), before the pass asks for them a stretch at a time.
  if (kept == 0) {
    const int64_t pixels = (array_slot_count(t) - array_option_base()) / 4;
    draw_aa_mark_own_cells(t, f, 0, pixels, c.clean, c.whole);
  }
  return c;
}

void draw_aa_keep_clean_cells(ArrayDesc* t, int32_t f, AaCleanCells* c) {
  const ElemKind kind = array_elem_kind(t);
  if (kind == ElemKind::kF64 || kind == ElemKind::kValue) {
    array_keep_slot_bits(t, c->clean, draw_aa_clean_tag(f));
  } else {
    mem_free(c->clean);
  }
  c->clean = nullptr;
  c->whole = nullptr;
}

AaCanvas draw_aa_canvas_begin(ArrayDesc* t, int32_t width, int32_t height, int32_t f,
                              int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  AaCanvas c{};
  c.saved = *paint_registers();
  c.factor = f;
  c.x0 = std::clamp<int64_t>(x0, 0, width);
  c.x1 = std::clamp<int64_t>(x1, 0, width);
  c.y0 = std::clamp<int64_t>(y0, 0, height);
  c.y1 = std::clamp<int64_t>(y1, 0, height);
  c.ox = c.x0 * f;
  c.oy = c.y0 * f;
  const int64_t base = array_option_base();
  const int64_t ww = (c.x1 - c.x0) * f;
  const int64_t wh = (c.y1 - c.y0) * f;
  c.held = aa_held_cells(t, width, height);
  if (ww <= 0 || wh <= 0) return c;
  ElemKind kind = array_elem_kind(t);
  ArrayDesc* canvas = aa_canvas_new(t, f, c.ox, c.oy, ww, wh, kind);
  c.canvas = canvas;

  // Every canvas pixel takes the four cells of the target pixel it lies in, as they are.
  const int64_t held = c.held;
  auto source_cell = [&](int64_t x, int64_t y) {
    return 4 * ((c.y0 + y / f) * width + c.x0 + x / f);
  };
  if (kind == ElemKind::kValue) {
    for (int64_t y = 0; y < wh; ++y) {
      for (int64_t x = 0; x < ww; ++x) {
        int64_t from = source_cell(x, y);
        if (from + 4 > held) continue;
        for (int k = 0; k < 4; ++k) {
          Value v = array_slot_peek(t, base + from + k);
          array_slot_set_value(canvas, base + 4 * (y * ww + x) + k, &v);
        }
      }
    }
  } else {
    array_visit_slots(t, [&](auto src) {
      array_visit_slots_mut(canvas, kind, [&](auto dst) {
        using D = std::remove_reference_t<decltype(dst.slots[0])>;
        if constexpr (std::is_arithmetic_v<D>) {
          for (int64_t y = 0; y < wh; ++y) {
            for (int64_t x = 0; x < ww; ++x) {
              int64_t from = source_cell(x, y);
              if (from + 4 > held) continue;
              for (int k = 0; k < 4; ++k) {
                dst.slots[base + 4 * (y * ww + x) + k] =
                    static_cast<D>(slot_number(src.slots[base + from + k]));
              }
            }
          }
        }
      });
    });
  }
  paint_load_state(&canvas->draw);
  return c;
}

void draw_aa_canvas_finish(ArrayDesc* t, int32_t width, AaCanvas* c) {
  *paint_registers() = c->saved;
  const int32_t f = c->factor;
  const int64_t base = array_option_base();
  const int64_t held = c->held;
  ArrayDesc* canvas = c->canvas;
  // Average every block back into its target pixel. Outside the window a pixel's average
  // is that of its own equal samples (draw_aa_average_equal_pixels).
  const int64_t pixels = held / 4;
  for (int64_t row = 0; row * width < pixels; ++row) {
    const int64_t first = row * width;
    const int64_t end = std::min<int64_t>(first + width, pixels);
    if (!canvas || row < c->y0 || row >= c->y1) {
      draw_aa_average_equal_pixels(t, f, first, end);
    } else {
      draw_aa_average_equal_pixels(t, f, first, std::min(end, first + c->x0));
      draw_aa_average_equal_pixels(t, f, first + c->x1, end);
    }
  }
  if (canvas) {
    const int64_t ww = canvas->width;
    int64_t row_cells = (c->x1 - c->x0) * 4;
    double* row = static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(row_cells)));
    for (int64_t y = c->y0; y < c->y1; ++y) {
      array_visit_slots(canvas, [&](auto span) {
        for (int64_t x = c->x0; x < c->x1; ++x) {
          for (int k = 0; k < 4; ++k) {
            double sum = 0;
            for (int64_t by = (y - c->y0) * f; by < (y - c->y0) * f + f; ++by) {
              for (int64_t bx = (x - c->x0) * f; bx < (x - c->x0) * f + f; ++bx) {
                sum += slot_number(span.slots[base + 4 * (by * ww + bx) + k]);
              }
            }
            row[4 * (x - c->x0) + k] = sum / (static_cast<double>(f) * f);
          }
        }
      });
      // Only the cells the storage holds are written.
      int64_t first = 4 * (y * width + c->x0);
      int64_t count = std::min(row_cells, held - first);
      if (count > 0) array_write_numbers(t, base + first, count - count % 4, row);
    }
    mem_free(row);
  }
  array_destroy(canvas);
  c->canvas = nullptr;
}

void draw_aa_canvas_discard(AaCanvas* c) {
  *paint_registers() = c->saved;
  array_destroy(c->canvas);
  c->canvas = nullptr;
}

void stroke_polyline_supersampled_by(ArrayDesc* t, int32_t width, int32_t height,
                                     const IntPoint* p, int32_t n, int32_t closed, int32_t f,
                                     int32_t offset) {
  stroke_polyline_supersampled_strips(t, width, height, p, n, closed, f, offset, kAaStripBytes);
}

void stroke_polyline_supersampled_strips(ArrayDesc* t, int32_t width, int32_t height,
                                         const IntPoint* p, int32_t n, int32_t closed, int32_t f,
                                         int32_t offset, int64_t strip_bytes) {
  aa_stroke_strips(t, width, height, p, n, closed, f, offset, strip_bytes, true);
}

void stroke_polyline_supersampled_painted_strips(ArrayDesc* t, int32_t width, int32_t height,
                                                 const IntPoint* p, int32_t n, int32_t closed,
                                                 int32_t f, int32_t offset, int64_t strip_bytes) {
  aa_stroke_strips(t, width, height, p, n, closed, f, offset, strip_bytes, false);
}

namespace {

// The strip pass; count_solid counts the strips of a solid stroke.
void aa_stroke_strips(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p, int32_t n,
                      int32_t closed, int32_t f, int32_t offset, int64_t strip_bytes,
                      bool count_solid) {
  if (!t || !p || n < 1 || f <= 1) return;
  if (aa_stroke_without_canvas(t, width, height, p, n, closed, f)) return;
  rt::vector<int64_t> xs, ys;
  const AaWindow win = aa_scaled_window(t, width, height, p, n, f, offset, &xs, &ys);
  const int64_t held = aa_held_cells(t, width, height);
  ArrayDesc* picture = aa_own_picture_copy(t, width, height, win, held);
  AaCleanHold clean(t, f);
  aa_average_outside(t, width, f, win, held / 4, &clean.cells);
  if (win.x0 >= win.x1 || win.y0 >= win.y1) return;

  AaStripPass pass(t, width, f, win.x0, win.x1, held);
  pass.clean = &clean.cells;
  pass.picture = picture;
  const int64_t ww = (win.x1 - win.x0) * f;
  const int64_t total = (win.y1 - win.y0) * f;
  const int64_t strip_rows = aa_strip_rows(ww, pass.canvas_kind, strip_bytes);
  // Every strip is stroked onto a stand-in of the window's canvas, with the window's
  // points: the edges fall where they fall on the one canvas of the window.
  ArrayDesc* window = canvas_new(4, pass.canvas_kind);
  window->width = static_cast<int32_t>(ww);
  window->height = static_cast<int32_t>(total);
  aa_canvas_place(window, t, f, win.x0 * f, win.y0 * f, false);
  pass.stand_in = window;
  pass.stand_x = win.x0 * f;
  pass.stand_y = win.y0 * f;
  IntPointList scaled{};
  pointlist_reserve(&scaled, n);
  for (int32_t i = 0; i < n; ++i) {
    pointlist_append(&scaled, num_clamp_int32(xs[static_cast<size_t>(i)] - pass.stand_x),
                     num_clamp_int32(ys[static_cast<size_t>(i)] - pass.stand_y));
  }
  // Strokes the whole polyline onto the stand-in, for the strip the pass has open.
  const auto stroke_strip = [&] {
    pass.draw_on_stand_in(window, [&] {
      if (draw_is_dash_active(&window->draw)) {
        stroke_dashed_polyline(window, window->width, window->height, scaled.points, n, closed);
      } else {
        stroke_solid_polyline(window, window->width, window->height, scaled.points, n, closed,
                              window->draw.penCap);
      }
    });
  };
  // Painted strips of canvas rows r0 .. r1 - 1.
  const auto paint_strips = [&](int64_t r0, int64_t r1) {
    for (int64_t r = r0; r < r1; r += strip_rows) {
      pass.open(win.y0 * f + r, std::min(strip_rows, r1 - r));
      stroke_strip();
      pass.close();
    }
  };
  const Paint& paint = t->draw.stroke;
  if (!count_solid || (paint.kind == kPaintImage && paint_image_resolve(&paint))) {
    paint_strips(0, total);
  } else {
    // One solid colour: the same strips, counted. A strip with a subpixel painted more
    // often than its count holds is painted instead.
    const int64_t count_rows = aa_count_rows(ww, win.x1 - win.x0, f, strip_bytes);
    for (int64_t r0 = 0; r0 < total; r0 += count_rows) {
      const int64_t rows = std::min(count_rows, total - r0);
      pass.count_strip(win.y0 * f + r0, rows, stroke_strip, [&] { paint_strips(r0, r0 + rows); });
    }
  }
  pointlist_free(&scaled);
  array_destroy(window);
  array_destroy(picture);
}

}  // namespace

void stroke_polyline_supersampled_window(ArrayDesc* t, int32_t width, int32_t height,
                                         const IntPoint* p, int32_t n, int32_t closed, int32_t f,
                                         int32_t offset) {
  if (!t || !p || n < 1 || f <= 1) return;
  if (aa_stroke_without_canvas(t, width, height, p, n, closed, f)) return;

  // The canvas is the whole target f times finer; only the window the stroke can reach
  // is held, with canvas coordinates shifted by (ox, oy). Every pixel outside the window
  // averages f * f equal samples, which draw_aa_equal_mean gives without them.
  rt::vector<int64_t> xs, ys;
  const AaWindow win = aa_scaled_window(t, width, height, p, n, f, offset, &xs, &ys);
  AaCanvas c = draw_aa_canvas_begin(t, width, height, f, win.x0, win.y0, win.x1, win.y1);
  if (ArrayDesc* canvas = c.canvas) {
    IntPointList scaled{};
    pointlist_reserve(&scaled, n);
    for (int32_t i = 0; i < n; ++i) {
      pointlist_append(&scaled, num_clamp_int32(xs[static_cast<size_t>(i)] - c.ox),
                       num_clamp_int32(ys[static_cast<size_t>(i)] - c.oy));
    }
    if (draw_is_dash_active(&canvas->draw)) {
      stroke_dashed_polyline(canvas, canvas->width, canvas->height, scaled.points, n, closed);
    } else {
      stroke_solid_polyline(canvas, canvas->width, canvas->height, scaled.points, n, closed,
                            canvas->draw.penCap);
    }
    pointlist_free(&scaled);
  }
  draw_aa_canvas_finish(t, width, &c);
}

namespace {

// The strips of a whole-canvas stroke: the target's window around the stroke, each strip
// stroked in whole-canvas coordinates onto a stand-in of the canvas, the pass moving every
// paint (image tiles with them) onto the strip, so each subpixel gets what it gets on the
// whole canvas. Counted strips tally how often each subpixel is painted (one solid
// colour); the others are painted.
bool whole_canvas_strips(ArrayDesc* t, int32_t width, int32_t height, int32_t f,
                         const AaWholeStroke& stroke, int64_t strip_bytes, bool counted) {
  const int64_t cw = static_cast<int64_t>(width) * f, ch = static_cast<int64_t>(height) * f;
  const int64_t held = aa_held_cells(t, width, height);
  const int32_t canvas_pen = num_clamp_int32(static_cast<int64_t>(pen_w(t)) * f);
  const int64_t xs[2] = {stroke.min_x, stroke.max_x}, ys[2] = {stroke.min_y, stroke.max_y};
  const AaWindow win = stroke.min_x > stroke.max_x
                           ? AaWindow{0, 0, 0, 0}
                           : aa_window(t, width, height, xs, ys, 2, f, canvas_pen);
  ArrayDesc* picture = aa_own_picture_copy(t, width, height, win, held);
  AaCleanHold clean(t, f);
  aa_average_outside(t, width, f, win, held / 4, &clean.cells);
  if (win.x0 >= win.x1 || win.y0 >= win.y1) return true;

  AaStripPass pass(t, width, f, win.x0, win.x1, held);
  pass.clean = &clean.cells;
  pass.clip = false;
  pass.picture = picture;
  // The stand-in of the whole canvas the stroke is drawn on: the canvas state, one pixel.
  ArrayDesc* whole = canvas_new(4, pass.canvas_kind);
  whole->width = static_cast<int32_t>(cw);
  whole->height = static_cast<int32_t>(ch);
  aa_canvas_place(whole, t, f, 0, 0, false);
  pass.stand_in = whole;
  const int64_t ww = (win.x1 - win.x0) * f;
  const int64_t total = (win.y1 - win.y0) * f;
  const int64_t paint_rows = aa_strip_rows(ww, pass.canvas_kind, strip_bytes);
  const auto draw = [&] {
    pass.draw_on_stand_in(whole, [&] {
      stroke.draw(whole, static_cast<int32_t>(cw), static_cast<int32_t>(ch), stroke.context);
    });
  };
  // Canvas rows r0..r1 of the window painted strip by strip.
  const auto paint = [&](int64_t r0, int64_t r1) {
    for (int64_t r = r0; r < r1; r += paint_rows) {
      pass.open(win.y0 * f + r, std::min(paint_rows, r1 - r));
      draw();
      pass.close();
    }
  };
  if (counted) {
    const int64_t count_rows = aa_count_rows(ww, win.x1 - win.x0, f, strip_bytes);
    for (int64_t r0 = 0; r0 < total; r0 += count_rows) {
      const int64_t rows = std::min(count_rows, total - r0);
      pass.count_strip(win.y0 * f + r0, rows, draw, [&] { paint(r0, r0 + rows); });
    }
  } else {
    paint(0, total);
  }
  array_destroy(whole);
  array_destroy(picture);
  return true;
}

}  // namespace

bool stroke_supersampled_whole_canvas(ArrayDesc* t, int32_t width, int32_t height, int32_t f,
                                      const AaWholeStroke& stroke, int64_t strip_bytes) {
  if (!t || f <= 1 || width < 1 || height < 1) return false;
  const Paint& paint = t->draw.stroke;
  if (paint.kind == kPaintImage && paint_image_resolve(&paint)) return false;
  return whole_canvas_strips(t, width, height, f, stroke, strip_bytes, true);
}

bool stroke_supersampled_whole_canvas_any_paint(ArrayDesc* t, int32_t width, int32_t height,
                                                int32_t f, const AaWholeStroke& stroke,
                                                int64_t strip_bytes) {
  if (!t || f <= 1 || width < 1 || height < 1) return false;
  const Paint& paint = t->draw.stroke;
  if (paint.kind != kPaintImage || !paint_image_resolve(&paint)) {
    return stroke_supersampled_whole_canvas(t, width, height, f, stroke, strip_bytes);
  }
  return whole_canvas_strips(t, width, height, f, stroke, strip_bytes, false);
}

void draw_polyline_raster(ArrayDesc* t, int32_t width, int32_t height, const IntPoint* p,
                          int32_t n, int32_t closed) {
  if (!t) return;
  if (t->draw.antialias && !t->draw.aaPass && p && n >= 2 && width > 0 && height > 0) {
    stroke_polyline_supersampled(t, width, height, p, n, closed);
  } else if (draw_is_dash_active(&t->draw)) {
    stroke_dashed_polyline(t, width, height, p, n, closed);
  } else {
    stroke_solid_polyline(t, width, height, p, n, closed, t->draw.penCap);
  }
}

// --- Commands ------------------------------------------------------------------------------------

void drawpath_stroke(const char* target, int32_t preserve) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  if (a->draw.pathCount < 1) return;
  array_make_unique(a);
  IntPointList list{};
  int32_t closed = 0;
  bool has_k = false, has_s = false;
  int32_t kx = 0, ky = 0, sx = 0, sy = 0;
  auto flush = [&] {
    if (list.count >= 2) draw_polyline_raster(a, w, h, list.points, pointlist_size(&list), closed);
    list.count = 0;
  };
  int32_t count = a->draw.pathCount;
  const PathSegment* path = a->draw.pathSegments;
  for (int32_t i = 0; i < count; ++i) {
    const PathSegment& s = path[i];
    switch (s.type) {
      case kPathMoveTo:
        flush();
        closed = 0;
        pointlist_start(&list, s.x, s.y);
        kx = sx = s.x;
        ky = sy = s.y;
        has_k = has_s = true;
        break;
      case kPathLineTo:
        if (has_k) {
          if (list.count == 0) pointlist_start(&list, kx, ky);
          pointlist_append(&list, s.x, s.y);
        } else {
          pointlist_start(&list, s.x, s.y);
          sx = s.x;
          sy = s.y;
          has_k = has_s = true;
        }
        kx = s.x;
        ky = s.y;
        break;
      case kPathCurveTo:
        if (has_k) {
          if (list.count == 0) pointlist_start(&list, kx, ky);
          pointlist_append_bezier(&list, kx, ky, &s);
          kx = s.x3;
          ky = s.y3;
        } else {
          pointlist_start(&list, s.x, s.y);
          kx = sx = s.x;
          ky = sy = s.y;
          has_k = has_s = true;
        }
        break;
      case kPathClosePath:
        closed = 1;
        flush();
        closed = 0;
        has_k = has_s;
        kx = sx;
        ky = sy;
        break;
      default:
        break;
    }
  }
  flush();
  pointlist_free(&list);
  if (!preserve) drawpath_clear(a);
}

void cmd_draw_stroke(const char* target) { drawpath_stroke(target, 0); }
void cmd_draw_strokepreserve(const char* target) { drawpath_stroke(target, 1); }

void cmd_draw_fillstroke(const char* target) {
  drawpath_fill(target, 1);
  drawpath_stroke(target, 0);
}

void cmd_draw_strokefill(const char* target) {
  drawpath_stroke(target, 1);
  drawpath_fill(target, 0);
}

void cmd_draw_line(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  array_make_unique(a);
  IntPoint pts[2] = {};
  draw_transform_point_pair(a, x1, y1, x2, y2, &pts[0].x, &pts[0].y, &pts[1].x, &pts[1].y);
  draw_polyline_raster(a, w, h, pts, 2, 0);
}

void cmd_draw_line_points(const char* destination, const char* target, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2) {
  draw_require_pixel_array(target);
  ArrayDesc* a = draw_select_target(target);
  int32_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
  draw_transform_point_pair(a, x1, y1, x2, y2, &px1, &py1, &px2, &py2);
  int64_t n = draw_line_point_count(px1, py1, px2, py2);
  int64_t base = array_option_base();
  if (base + 2 * n - 1 > INT32_MAX) rt_fatal_memory_error(3, static_cast<uint64_t>(n) * 2 * sizeof(double));
  // The pairs are mapped back before the DIM, which would reset the target's drawing state
  // were the destination the target itself.
  double* values = static_cast<double*>(mem_alloc(sizeof(double) * static_cast<size_t>(2 * n)));
  int64_t k = 0;
  draw_bresenham_pixels(px1, py1, px2, py2, [&](int64_t x, int64_t y) {
    int32_t ux = 0, uy = 0;
    draw_pixel_to_user(a, static_cast<int32_t>(x), static_cast<int32_t>(y), &ux, &uy);
    values[2 * k] = ux;
    values[2 * k + 1] = uy;
    ++k;
  });
  cmd_dim(destination, static_cast<double>(base + 2 * n - 1));
  ArrayDesc* d = array_find_or_error(destination);
  array_write_numbers(d, base, 2 * n, values);
  mem_free(values);
  d->used_count = static_cast<int32_t>(2 * n);
}

// --- Dash walks one segment at a time --------------------------------------------------------

bool stroke_dash_walk_begin(const ArrayDesc* t, int32_t ref_x, int32_t ref_y, bool every_piece,
                            DashWalk* walk) {
  if (!t || !walk || !draw_is_dash_active(&t->draw)) return false;
  *walk = DashWalk{draw_dash_period(&t->draw), 0, t->draw.dashPattern[0], ref_x, ref_y,
                   every_piece};
  return walk->period.draws;
}

void stroke_dash_walk_segment(ArrayDesc* t, int32_t width, int32_t height, DashWalk* walk,
                              IntPoint a, IntPoint b) {
  const double* dash = t->draw.dashPattern;
  const int32_t dash_count = t->draw.dashCount;
  int32_t& k = walk->k;
  double& d = walk->d;
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double len = std::hypot(dx, dy);
  if (len <= kStrokeEpsilon) return;
  // Pieces wholly outside the stretch the picture sees paint nothing: they are walked, not
  // drawn.
  const DashSpan seen = walk->every_piece
                            ? DashSpan{0, len}
                            : dash_visible_span(a, dx, dy, len, width, height,
                                                half_w(t) + kDashPieceReach);
  const auto piece = [&](double from, double to) {
    if (to < seen.from || from > seen.to) return;
    const double f0 = from / len;
    const double f1 = to / len;
    stroke_dash_piece(t, width, height, a.x + dx * f0, a.y + dy * f0, a.x + dx * f1,
                      a.y + dy * f1, walk->ref_x, walk->ref_y);
  };
  if (walk->period.fine) {
    // The pieces lie far closer together than a pixel: all of them, from the first drawn
    // start to the last drawn end, are drawn as one.
    bool drawn = false;
    double first = 0, last = 0;
    draw_dash_walk_fine(&t->draw, walk->period, len, &k, &d, [&](double from, double to) {
      if (!drawn) first = from;
      last = to;
      drawn = true;
    });
    if (drawn) piece(first, std::min(last, len));
    return;
  }
  // Whole periods before the stretch the picture sees, and after it up to the end of the
  // segment, are passed without their pieces; the walk through them keeps its phase. Only
  // full pieces are passed: the pass ends at least a unit before the end of the segment.
  double s = 0;
  while (s < len - kStrokeEpsilon) {
    if (k == 0 && d == dash[0] && (s < seen.from || s > seen.to)) {
      const double goal = s < seen.from ? seen.from : len;
      s = draw_dash_pass_periods(dash, dash_count, s, std::min(goal, len - 1));
    }
    double m = std::min(d, len - s);
    if (k % 2 == 0 && m > kStrokeEpsilon) piece(s, s + m);
    s += m;
    d -= m;
    if (d <= kStrokeEpsilon) {
      k = (k + 1) % dash_count;
      d = dash[k];
    }
  }
}

double draw_aa_equal_mean(double v, int32_t f) {
  const double samples = static_cast<double>(f) * f;
  if (v == std::trunc(v) && std::fabs(v) * samples < kAaExactBound) return v + 0.0;
  double sum = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(f) * f; ++i) sum += v;
  return sum / samples;
}
