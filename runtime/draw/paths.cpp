// The current path, its fill and clip, and the paint application routines. Paths are kept
// in pixel space; fill and clip close every subpath, flatten curves into straight edges and
// convert the edges row by row at the pixel centres.
#include "runtime/draw/paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"

namespace {

// Path commands convert user coordinates to pixels as they run, so a later change of the transform
// leaves segments already appended where they are. Fill and clip share one route:
// drawpath_build_edges turns the segments into an edge list, and drawpath_scan_edges reports
// covered runs to a callback that either paints them or sets mask bytes. The paint routines read
// the paint registers, which selecting a target loads, so selection has to come before painting.
// Painted pixels pass the bounds and clip tests and end in put_pixel, which blends and raises the
// used count. The path and the mask belong to the DrawState, while an edge list lives only for one
// fill or clip.
constexpr int32_t kFirstPathCapacity = 8;
constexpr int32_t kFirstEdgeCapacity = 16;

// The two error texts that differ between CLIP and EOCLIP, so that clip_command can serve both.
struct ClipMessages {
  const char* not_pixel;
  const char* empty;
};
constexpr ClipMessages kClipMessages = {kDrawMsgClipTarget, kDrawMsgClipEmpty};
constexpr ClipMessages kEoClipMessages = {kDrawMsgEoClipTarget, kDrawMsgEoClipEmpty};

// A path command's target: a checked pixel array, selected.
ArrayDesc* path_target(const char* name) {
  draw_require_pixel_array(name);
  return draw_select_target(name);
}

// Euclidean modulo into 0 .. m - 1.
int64_t wrap(int64_t v, int64_t m) {
  // The % operator keeps the sign of v, so a negative remainder is lifted by m: for v = -1 and m =
  // 4, r is -1 and the result is 3.
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Reads the four cells of pixel x, y of img; false when the pixel lies outside it.
bool read_pixel(const ArrayDesc* img, int64_t x, int64_t y, double out[4]) {
  int64_t cell = pix_cell(img, x, y);
  if (cell < 0) return false;
  // The visitor receives a span typed for the array's element type, and slot_number brings each
  // cell to a double, so one body serves every type visited.
  array_visit_slots(img, [&](auto span) {
    for (int c = 0; c < 4; ++c) out[c] = slot_number(span.slots[cell + c]);
  });
  return true;
}

// True when the array has a picture size and enough usable elements for four cells per pixel; a 10
// x 10 picture needs 400. Null gives false, so callers can pass an unresolved image or target
// directly.
bool image_covers(const ArrayDesc* img) {
  if (!img || img->width < 1 || img->height < 1) return false;
  return pix_usable_element_count(img) >= static_cast<int64_t>(img->width) * img->height * 4;
}

// Composites one colour into target pixel x, y (already known to be inside and allowed).
void put_pixel(ArrayDesc* t, int64_t x, int64_t y, const double c[4]) {
  int64_t cell = pix_cell(t, x, y);
  if (cell < 0) return;
  pix_blend_pixel(t, cell, c[0], c[1], c[2], c[3]);
  paint_mark_used(t, x, y);
}

bool inside(int32_t width, int32_t height, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

// Builds the new mask from the current path, narrowed by the clip in force, then installs it and
// clears the path. The checks on size, count and segments come first because drawpath_clip_mask
// returns null for such input, and a null mask must not be stored as an active clip.
void clip_command(const char* name, int32_t rule, const ClipMessages& msg) {
  ArrayDesc* a = array_find(name);
  if (!a) return;
  if (a->width < 1 || a->height < 1) rt_raise_error(msg.not_pixel);
  DrawState& s = a->draw;
  if (s.pathCount < 1 || !s.pathSegments) rt_raise_error(msg.empty);
  // A mask counts as the clip in force only while clipActive is set; otherwise the new mask is not
  // narrowed.
  const uint8_t* previous = (s.clipActive && s.clipMask) ? s.clipMask : nullptr;
  uint8_t* mask = drawpath_clip_mask(s.pathSegments, s.pathCount, a->width, a->height, rule,
                                     previous, previous ? s.clipMaskWidth : 0,
                                     previous ? s.clipMaskHeight : 0);
  // The old mask can be freed only now, because previous points into it while the new one is being
  // built.
  mem_free(s.clipMask);
  s.clipMask = mask;
  s.clipMaskWidth = a->width;
  s.clipMaskHeight = a->height;
  s.clipActive = 1;
  s.clipRule = rule == kFillNonZero ? 1 : 0;
  drawpath_clear(a);
}

struct MaskContext {
  uint8_t* mask;
  int32_t width;
};
// Scan callback for clip masks. x1 is inclusive, hence the + 1. The scan limits its runs to the
// size it was given, so that size must match the mask's for the memset to stay inside the buffer.
void mask_span(void* context, int32_t x0, int32_t x1, int32_t y) {
  auto* m = static_cast<MaskContext*>(context);
  std::memset(m->mask + static_cast<int64_t>(y) * m->width + x0, 1,
              static_cast<size_t>(x1 - x0 + 1));
}

// What fill_span needs besides the run itself: the target, its picture size and the anchor from
// which a LOCAL image tile is laid.
struct FillContext {
  ArrayDesc* target;
  int32_t width, height, ref_x, ref_y;
};
void fill_span(void* context, int32_t x0, int32_t x1, int32_t y) {
  auto* f = static_cast<FillContext*>(context);
  paint_fill_span(f->target, f->width, f->height, x0, x1, y, f->ref_x, f->ref_y);
}

}  // namespace

// --- Path building ---------------------------------------------------------------------------

void path_reserve(ArrayDesc* a, int32_t n) {
  if (!a || n <= 0) return;
  DrawState& s = a->draw;
  // Counted in 64 bits so that pathCount + n cannot overflow before the limit check below.
  int64_t need = static_cast<int64_t>(s.pathCount) + n;
  if (s.pathCapacity >= need) return;
  int64_t cap = s.pathCapacity > 0 ? s.pathCapacity : kFirstPathCapacity;
  // From capacity 8, a need of 20 gives 16 and then 32. From 32768, which is above the doubling
  // limit, one step gives 40960, or the need itself if that is larger.
  while (cap < need) {
    if (cap > kPathDoublingLimit) {
      // Beyond the doubling limit the growth slows to a quarter, never to exactly the
      // need: one segment more at a time would copy the whole path on every append.
      cap = std::max(need, cap + cap / 4);
      // The max above already covers the need, so a single slow step is enough.
      break;
    }
    cap *= 2;
  }
  // pathCapacity is an int32_t, so a larger capacity could not be stored.
  if (cap > INT32_MAX) rt_fatal_memory_error(3, static_cast<uint64_t>(cap) * sizeof(PathSegment));
  auto* grown = static_cast<PathSegment*>(mem_alloc(static_cast<size_t>(cap) * sizeof(PathSegment)));
  if (s.pathSegments && s.pathCount > 0) {
    std::memcpy(grown, s.pathSegments, static_cast<size_t>(s.pathCount) * sizeof(PathSegment));
  }
  // The old buffer goes only after its segments have been copied. Any pointer into pathSegments
  // taken before this call is stale afterwards.
  mem_free(s.pathSegments);
  s.pathSegments = grown;
  s.pathCapacity = static_cast<int32_t>(cap);
}

void drawpath_push(ArrayDesc* a, int32_t type, int32_t x, int32_t y, int32_t x2, int32_t y2,
                   int32_t x3, int32_t y3) {
  if (!a) return;
  // Room is made first because path_reserve may replace the buffer; pathSegments is read only
  // after that.
  path_reserve(a, 1);
  DrawState& s = a->draw;
  s.pathSegments[s.pathCount++] = PathSegment{type, x, y, x2, y2, x3, y3};
}

void draw_transform_point_pair(const ArrayDesc* a, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2, int32_t* px1, int32_t* py1, int32_t* px2,
                               int32_t* py2) {
  const IntPoint in[2] = {{x1, y1}, {x2, y2}};
  IntPoint out[2] = {};
  // Both points go through the transform in one call. A null array passes a null state instead of
  // being dereferenced.
  draw_transform_points(a ? &a->draw : nullptr, in, 0, 2, out);
  if (px1) *px1 = out[0].x;
  if (py1) *py1 = out[0].y;
  if (px2) *px2 = out[1].x;
  if (py2) *py2 = out[1].y;
}

void cmd_draw_newpath(const char* target) { drawpath_clear(path_target(target)); }

void cmd_draw_moveto(const char* target, int32_t x, int32_t y) {
  ArrayDesc* a = path_target(target);
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  drawpath_push(a, kPathMoveTo, px, py, 0, 0, 0, 0);
  DrawState& s = a->draw;
  // The point becomes both the current point, where the next segment starts, and the subpath
  // start, to which CLOSEPATH returns.
  s.hasCurrentPoint = s.hasSubpathStart = 1;
  s.currentX = s.subpathStartX = px;
  s.currentY = s.subpathStartY = py;
}

void cmd_draw_lineto(const char* target, int32_t x, int32_t y) {
  ArrayDesc* a = path_target(target);
  if (!a->draw.hasCurrentPoint) {
    // Passes on the untransformed x and y, since MOVETO applies the transform itself; handing it
    // pixel coordinates would transform them twice.
    cmd_draw_moveto(target, x, y);
    return;
  }
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  drawpath_push(a, kPathLineTo, px, py, 0, 0, 0, 0);
  a->draw.currentX = px;
  a->draw.currentY = py;
}

void cmd_draw_curveto(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t x3, int32_t y3) {
  ArrayDesc* a = path_target(target);
  int32_t c1x = 0, c1y = 0, c2x = 0, c2y = 0, ex = 0, ey = 0;
  draw_transform_point_pair(a, x1, y1, x2, y2, &c1x, &c1y, &c2x, &c2y);
  draw_user_to_pixel(&a->draw, x3, y3, &ex, &ey);
  // This reference stays valid across the pushes below: growing the path swaps the segment buffer
  // inside the DrawState, not the DrawState itself.
  DrawState& s = a->draw;
  if (!s.hasCurrentPoint) {
    // The implied start is stored as a real MOVETO, so the edge walk finds a current point before
    // it meets the curve.
    drawpath_push(a, kPathMoveTo, c1x, c1y, 0, 0, 0, 0);
    s.hasCurrentPoint = s.hasSubpathStart = 1;
    s.currentX = s.subpathStartX = c1x;
    s.currentY = s.subpathStartY = c1y;
  }
  drawpath_push(a, kPathCurveTo, c1x, c1y, c2x, c2y, ex, ey);
  s.currentX = ex;
  s.currentY = ey;
}

void cmd_draw_closepath(const char* target) {
  ArrayDesc* a = path_target(target);
  DrawState& s = a->draw;
  if (!s.hasSubpathStart) return;
  // The segment carries no coordinates; drawpath_build_edges remembers the start of each subpath
  // and closes to that.
  drawpath_push(a, kPathClosePath, 0, 0, 0, 0, 0, 0);
  s.hasCurrentPoint = 1;
  s.currentX = s.subpathStartX;
  s.currentY = s.subpathStartY;
}

// --- Bezier and edges ------------------------------------------------------------------------

int32_t drawpath_bezier_steps(int32_t x0, int32_t y0, int32_t c1x, int32_t c1y, int32_t c2x,
                              int32_t c2y, int32_t x3, int32_t y3) {
  auto len = [](double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); };
  double chord = len(x0, y0, x3, y3);
  double polygon = len(x0, y0, c1x, c1y) + len(c1x, c1y, c2x, c2y) + len(c2x, c2y, x3, y3);
  // Steps grow with the length of the control polygon and with how far it exceeds the chord. For
  // (0,0), (0,30), (30,30), (30,0) the polygon is 90 and the chord 30, giving 15 + 20 = 35 steps.
  // A straight run of 30 gives 5, which is raised to the minimum of 8.
  double n = std::ceil(polygon / 6 + (polygon - chord) / 3);
  // Written as a negated comparison so that a NaN would also end at the minimum.
  if (!(n > kBezierMinSteps - 1)) return kBezierMinSteps;
  if (n > kBezierMaxSteps) return kBezierMaxSteps;
  return num_trunc_int32_sat(n);
}

void drawpath_bezier_point(double t, int32_t x0, int32_t y0, int32_t c1x, int32_t c1y,
                           int32_t c2x, int32_t c2y, int32_t x3, int32_t y3, double* x,
                           double* y) {
  // At t = 1, u is 0 and only the x3, y3 term remains, so the last point of a flattened curve is
  // exactly its end point and the next edge joins without a gap.
  double u = 1 - t;
  double b0 = u * u * u;
  double b1 = 3 * u * u * t;
  double b2 = 3 * u * t * t;
  double b3 = t * t * t;
  if (x) *x = ((b0 * x0 + b1 * c1x) + b2 * c2x) + b3 * x3;
  if (y) *y = ((b0 * y0 + b1 * c1y) + b2 * c2y) + b3 * y3;
}

void drawpath_add_edge(EdgeList* list, double x0, double y0, double x1, double y1) {
  // Zero-length edges enclose nothing and are dropped, so count may be lower than the number of
  // calls.
  if (!list || (x0 == x1 && y0 == y1)) return;
  if (list->count >= list->capacity) {
    int64_t cap = list->capacity > 0 ? static_cast<int64_t>(list->capacity) * 2 : kFirstEdgeCapacity;
    if (cap > INT32_MAX) rt_fatal_memory_error(3, static_cast<uint64_t>(cap) * sizeof(PathEdge));
    auto* grown = static_cast<PathEdge*>(mem_alloc(static_cast<size_t>(cap) * sizeof(PathEdge)));
    if (list->count > 0) std::memcpy(grown, list->edges, static_cast<size_t>(list->count) * sizeof(PathEdge));
    mem_free(list->edges);
    list->edges = grown;
    list->capacity = static_cast<int32_t>(cap);
  }
  list->edges[list->count++] = PathEdge{x0, y0, x1, y1};
}

void drawpath_free_edges(EdgeList* list) {
  if (!list) return;
  mem_free(list->edges);
  // Leaves an empty list that can take edges again, with no pointer to the freed buffer.
  list->edges = nullptr;
  list->count = list->capacity = 0;
}

int drawpath_compare_crossings(const void* a, const void* b) {
  const auto* p = static_cast<const ScanCrossing*>(a);
  const auto* q = static_cast<const ScanCrossing*>(b);
  if (p->x < q->x) return -1;
  if (p->x > q->x) return 1;
  // Subtracting the two comparisons yields -1, 0 or 1: for directions -1 and 1 it is 0 - 1 = -1,
  // so at equal x the upward edge comes first.
  return (p->direction > q->direction) - (p->direction < q->direction);
}

int drawpath_compare_doubles(const void* a, const void* b) {
  double p = *static_cast<const double*>(a);
  double q = *static_cast<const double*>(b);
  // Compares rather than subtracts, because a difference such as 0.25 would become 0 when
  // converted to int.
  return (p > q) - (p < q);
}

void drawpath_build_edges(const PathSegment* seg, int32_t count, EdgeList* out, bool* has_min,
                          double* min_x, double* min_y) {
  bool have_min = false;
  double mx = 0, my = 0;
  // Records the minimum before drawpath_add_edge can drop a zero-length edge, so a degenerate path
  // still reports its position.
  auto edge = [&](double x0, double y0, double x1, double y1) {
    double lx = std::min(x0, x1);
    double ly = std::min(y0, y1);
    if (!have_min || lx < mx) mx = lx;
    if (!have_min || ly < my) my = ly;
    have_min = true;
    drawpath_add_edge(out, x0, y0, x1, y1);
  };
  // The state of the walk: kx, ky is the current point, valid once has_k is set, and sx, sy is the
  // start of the current subpath.
  bool has_k = false, open = false;
  int32_t kx = 0, ky = 0, sx = 0, sy = 0;
  // Adds the edge back to the subpath start, unless the walk already stands there.
  auto close = [&] {
    if (has_k && open && (kx != sx || ky != sy)) edge(kx, ky, sx, sy);
  };
  for (int32_t i = 0; seg && i < count; ++i) {
    const PathSegment& p = seg[i];
    switch (p.type) {
      case kPathMoveTo:
        // A new subpath first closes the one before it; an open outline would give rows with
        // unmatched crossings.
        close();
        kx = sx = p.x;
        ky = sy = p.y;
        has_k = open = true;
        break;
      case kPathLineTo:
        if (has_k) {
          edge(kx, ky, p.x, p.y);
        } else {
          sx = p.x;
          sy = p.y;
          has_k = open = true;
        }
        kx = p.x;
        ky = p.y;
        break;
      case kPathCurveTo:
        if (has_k) {
          int32_t n = drawpath_bezier_steps(kx, ky, p.x, p.y, p.x2, p.y2, p.x3, p.y3);
          double px = kx, py = ky;
          // Each t is computed as j / n instead of adding up a step, so rounding does not
          // accumulate and the last t is exactly 1.
          for (int32_t j = 1; j <= n; ++j) {
            double qx = 0, qy = 0;
            drawpath_bezier_point(static_cast<double>(j) / n, kx, ky, p.x, p.y, p.x2, p.y2, p.x3,
                                  p.y3, &qx, &qy);
            edge(px, py, qx, qy);
            px = qx;
            py = qy;
          }
          kx = p.x3;
          ky = p.y3;
        } else {
          kx = sx = p.x;
          ky = sy = p.y;
          has_k = open = true;
        }
        break;
      case kPathClosePath:
        close();
        // The current point returns to the subpath start, so a LINETO straight after CLOSEPATH
        // begins there.
        if (open) {
          kx = sx;
          ky = sy;
          has_k = true;
        }
        break;
      default:
        break;
    }
  }
  // The last subpath is closed even when the path has no CLOSEPATH.
  close();
  if (has_min) *has_min = have_min;
  if (min_x) *min_x = mx;
  if (min_y) *min_y = my;
}

void drawpath_scan_edges(const EdgeList* list, int32_t width, int32_t height, int32_t rule,
                         ScanSpanFn span, void* context) {
  if (!list || list->count < 1 || width < 1 || height < 1) return;
  const int32_t n = list->count;
  const PathEdge* e = list->edges;
  int64_t ymin = 0, ymax = 0;
  for (int32_t i = 0; i < n; ++i) {
    // The index helpers hold the result within -1 .. height + 1, so coordinates far outside the
    // picture cannot overflow or lengthen the row loop.
    int64_t lo = draw_floor_index(std::min(e[i].y0, e[i].y1), 0, height);
    int64_t hi = draw_ceil_index(std::max(e[i].y0, e[i].y1), 0, height);
    if (i == 0 || lo < ymin) ymin = lo;
    if (i == 0 || hi > ymax) ymax = hi;
  }
  ymin = std::max<int64_t>(ymin, 0);
  ymax = std::min<int64_t>(ymax, height - 1);
  if (ymin > ymax) return;

  // Active edges: the edges in order of their top end join the list when the scanline
  // reaches it and leave it once it has passed their bottom end. Each row still sorts all
  // of its crossings, so the spans are exactly those of testing every edge on every row.
  rt::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  auto top = [&](int32_t i) { return std::min(e[i].y0, e[i].y1); };
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return top(a) < top(b); });
  rt::vector<int32_t> active;
  active.reserve(static_cast<size_t>(n));
  // An edge crosses a row at most once, so n entries are enough for any row and nothing is
  // allocated inside the row loop.
  rt::vector<ScanCrossing> crossings(static_cast<size_t>(n));
  rt::vector<double> xs(static_cast<size_t>(n));
  size_t next = 0;
  const bool nonzero = rule == kFillNonZero;
  auto emit = [&](double xa, double xb, int64_t row) {
    // Pixel p is covered when its centre p + 0.5 lies between the crossings. From 2.3 to 5.6, a =
    // ceil(1.8) = 2 and b = floor(5.1) = 5, so pixels 2..5. From 2.6 to 3.2, a = 3 and b = 2: no
    // centre is covered and nothing is emitted.
    double a = std::ceil(xa - 0.5);
    double b = std::floor(xb - 0.5);
    if (!(a <= b) || b < 0 || a > width - 1) return;
    int32_t p0 = a < 0 ? 0 : num_trunc_int32_sat(a);
    int32_t p1 = b > width - 1 ? width - 1 : num_trunc_int32_sat(b);
    span(context, p0, p1, static_cast<int32_t>(row));
  };
  for (int64_t r = ymin; r <= ymax; ++r) {
    double yc = static_cast<double>(r) + 0.5;
    while (next < order.size() && top(order[next]) <= yc) active.push_back(order[next++]);
    size_t m = 0;
    size_t keep = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const PathEdge& g = e[active[k]];
      double lo = std::min(g.y0, g.y1);
      double hi = std::max(g.y0, g.y1);
      if (hi <= yc) continue;  // passed for good
      // Compacts the list in place: keep never runs ahead of k, so no entry is overwritten before
      // it has been read.
      active[keep++] = active[k];
      // The top end counts and the bottom end does not. When two edges of an outline meet at y =
      // 3.5, row 3 sees only the one that continues downward, so the shared corner is not counted
      // twice.
      if (g.y0 == g.y1 || !(lo <= yc && yc < hi)) continue;
      // Interpolates x at the row centre: the edge (0,0) to (10,10) crosses row 2, where yc is
      // 2.5, at x = 2.5. The division needs y0 and y1 to differ, which the test above ensures.
      double x = g.x0 + (yc - g.y0) * (g.x1 - g.x0) / (g.y1 - g.y0);
      if (nonzero) {
        crossings[m] = ScanCrossing{x, g.y0 < g.y1 ? 1 : -1};
      } else {
        xs[m] = x;
      }
      ++m;
    }
    active.resize(keep);
    if (m < 2) continue;
    if (nonzero) {
      std::sort(crossings.begin(), crossings.begin() + static_cast<std::ptrdiff_t>(m),
                [](const ScanCrossing& a, const ScanCrossing& b) {
                  return drawpath_compare_crossings(&a, &b) < 0;
                });
      // The running sum is the winding number to the right of crossing i. Directions +1, +1, -1,
      // -1 give sums 1, 2, 1, so all three gaps are filled; even-odd would leave the middle one
      // empty.
      int32_t sum = 0;
      for (size_t i = 0; i + 1 < m; ++i) {
        sum += crossings[i].direction;
        if (sum != 0) emit(crossings[i].x, crossings[i + 1].x, r);
      }
    } else {
      std::sort(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(m));
      // Crossings are taken in pairs, entering and leaving, so the gap between one pair and the
      // next stays unpainted.
      for (size_t i = 0; i + 1 < m; i += 2) emit(xs[i], xs[i + 1], r);
    }
  }
}

// --- Fill, fill rule and clip -------------------------------------------------------------

void drawpath_fill(const char* target, int32_t preserve) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  // An empty path returns before array_make_unique, so the cells are left alone.
  if (a->draw.pathCount < 1) return;
  array_make_unique(a);
  EdgeList edges{};
  bool has_min = false;
  double min_x = 0, min_y = 0;
  drawpath_build_edges(a->draw.pathSegments, a->draw.pathCount, &edges, &has_min, &min_x, &min_y);
  const PaintRegisters* reg = paint_registers();
  int32_t ref_x = 0, ref_y = 0;
  // A LOCAL image tile is anchored at the path's smallest x and y, rounded down: a min_x of 12.7
  // gives 12, so the pattern moves with the shape. Otherwise the anchor stays 0, 0.
  if (reg->fill.kind == kPaintImage && reg->fillTileMode == kTileLocal && has_min) {
    ref_x = num_round_int32(std::floor(min_x));
    ref_y = num_round_int32(std::floor(min_y));
  }
  if (edges.count > 0) {
    FillContext f{a, w, h, ref_x, ref_y};
    drawpath_scan_edges(&edges, w, h, a->draw.fillRule == kFillNonZero ? kFillNonZero : kFillEvenOdd,
                        fill_span, &f);
  }
  drawpath_free_edges(&edges);
  if (!preserve) drawpath_clear(a);
}

void cmd_draw_fill(const char* target) { drawpath_fill(target, 0); }
void cmd_draw_fillpreserve(const char* target) { drawpath_fill(target, 1); }

int32_t draw_parse_fill_rule(const char* word) {
  // A missing or empty word selects the default rule, even-odd.
  if (!text_given(word) || text_ascii_equal_nocase(word, "EVENODD") ||
      text_ascii_equal_nocase(word, "EO") || std::strcmp(word, "奇偶") == 0) {
    return kFillEvenOdd;
  }
  if (text_ascii_equal_nocase(word, "NONZERO") || text_ascii_equal_nocase(word, "WINDING") ||
      std::strcmp(word, "非ゼロ") == 0) {
    return kFillNonZero;
  }
  rt_raise_error(kDrawMsgFillRule);
}

void cmd_draw_fillrule(const char* name, const char* word) {
  ArrayDesc* a = array_find(name);
  // Returns before the word is parsed, so a bad rule name raises no error when the array is
  // missing.
  if (!a) return;
  a->draw.fillRule = draw_parse_fill_rule(word);
}

uint8_t* drawpath_clip_mask(const PathSegment* segments, int32_t count, int32_t width,
                            int32_t height, int32_t rule, const uint8_t* previous,
                            int32_t previous_width, int32_t previous_height) {
  if (!segments || count < 1 || width < 1 || height < 1) return nullptr;
  // Zeroed memory means every pixel starts blocked; the scan sets only the covered ones to 1.
  auto* mask = static_cast<uint8_t*>(mem_calloc(static_cast<size_t>(width), static_cast<size_t>(height)));
  EdgeList edges{};
  drawpath_build_edges(segments, count, &edges, nullptr, nullptr, nullptr);
  MaskContext m{mask, width};
  drawpath_scan_edges(&edges, width, height, rule == kFillNonZero ? kFillNonZero : kFillEvenOdd,
                      mask_span, &m);
  drawpath_free_edges(&edges);
  if (previous) {
    for (int64_t y = 0; y < height; ++y) {
      for (int64_t x = 0; x < width; ++x) {
        uint8_t& b = mask[y * width + x];
        if (!b) continue;
        // The previous mask may have another size, if the array's dimensions changed since. Pixels
        // beyond it count as blocked: with a previous width of 10, x = 12 is cleared.
        bool through = x < previous_width && y < previous_height &&
                       previous[y * previous_width + x] != 0;
        if (!through) b = 0;
      }
    }
  }
  return mask;
}

void cmd_draw_clip(const char* name) { clip_command(name, kFillNonZero, kClipMessages); }
void cmd_draw_eoclip(const char* name) { clip_command(name, kFillEvenOdd, kEoClipMessages); }

// Drops only the mask and its fields; the current path is untouched, so a path under construction
// survives RESETCLIP.
void draw_clip_clear(ArrayDesc* a) {
  if (!a) return;
  mem_free(a->draw.clipMask);
  a->draw.clipMask = nullptr;
  a->draw.clipActive = 0;
  a->draw.clipRule = 0;
  a->draw.clipMaskWidth = a->draw.clipMaskHeight = 0;
}

void cmd_draw_resetclip(const char* name) { draw_clip_clear(array_find(name)); }

// --- Paint application ----------------------------------------------------------------------

void paint_mark_used(ArrayDesc* t, int64_t x, int64_t y) {
  if (!t) return;
  // The count just past the pixel's fourth cell: pixel (3, 2) in a picture of width 10 gives 4 *
  // 23 + 4 = 96. It is only ever raised, so painting an earlier pixel does not shrink it.
  int64_t used = 4 * (y * static_cast<int64_t>(t->width) + x) + 4;
  if (used > t->used_count) t->used_count = num_clamp_int32(used);
}

void paint_solid_pixel(ArrayDesc* t, int32_t width, int32_t height, const Paint* p, int64_t x,
                       int64_t y) {
  if (!t || !p || !inside(width, height, x, y) || !draw_clip_allows(t, x, y)) return;
  // Alpha is passed on even when it is 0, leaving the outcome to the blend; the image routines
  // skip such pixels instead.
  const double c[4] = {static_cast<double>(p->r), static_cast<double>(p->g),
                       static_cast<double>(p->b), static_cast<double>(p->a)};
  put_pixel(t, x, y, c);
}

void paint_pen_pixel(ArrayDesc* t, int32_t width, int32_t height, int64_t x, int64_t y) {
  const Paint& pen = paint_registers()->pen;
  if (pen.kind != kPaintImage || !pen.image) {
    paint_solid_pixel(t, width, height, &pen, x, y);
    return;
  }
  const ArrayDesc* img = pen.image;
  if (!image_covers(img)) return;
  for (int64_t i = 0; i < img->height; ++i) {
    for (int64_t j = 0; j < img->width; ++j) {
      // Shifts the brush so that its cell baseX, baseY lands on x, y: with x = 10 and baseX = 2,
      // column 0 goes to 8 and column 2 to 10.
      int64_t tx = x + j - pen.baseX;
      int64_t ty = y + i - pen.baseY;
      // Tested for each brush pixel, so a brush that overlaps the border or the clip is cut there
      // rather than dropped whole.
      if (!inside(width, height, tx, ty) || !draw_clip_allows(t, tx, ty)) continue;
      double c[4];
      if (!read_pixel(img, j, i, c) || c[3] <= 0) continue;
      put_pixel(t, tx, ty, c);
    }
  }
}

void paint_image_pixel(ArrayDesc* t, int32_t width, int32_t height, const Paint* p,
                       int32_t tile_mode, int64_t x, int64_t y, int32_t ref_x, int32_t ref_y) {
  if (!t || !p || !inside(width, height, x, y) || !draw_clip_allows(t, x, y)) return;
  const ArrayDesc* img = p->image;
  if (!image_covers(img)) return;
  int64_t tx = x;
  int64_t ty = y;
  if (tile_mode == kTileLocal) {
    tx -= ref_x;
    ty -= ref_y;
  }
  double c[4];
  // Wrapping repeats the image in every direction, also left of and above the anchor: tx = 1,
  // baseX = 3 and width 4 give -2, which reads column 2.
  if (!read_pixel(img, wrap(tx - p->baseX, img->width), wrap(ty - p->baseY, img->height), c)) return;
  if (c[3] <= 0) return;
  put_pixel(t, x, y, c);
}

void paint_pixel(ArrayDesc* t, int32_t width, int32_t height, const Paint* p, int32_t tile_mode,
                 int64_t x, int64_t y, int32_t ref_x, int32_t ref_y) {
  // The paint is dereferenced here without a test, so p must not be null.
  if (p->kind == kPaintImage && p->image) {
    paint_image_pixel(t, width, height, p, tile_mode, x, y, ref_x, ref_y);
  } else {
    // A solid paint is its colour in the pen's place: one pixel, whatever the pen is.
    paint_solid_pixel(t, width, height, p, x, y);
  }
}

void paint_span(ArrayDesc* t, int32_t width, int32_t height, const Paint* p, int32_t tile_mode,
                int64_t x0, int64_t x1, int64_t y, int32_t ref_x, int32_t ref_y) {
  if (y < 0 || y >= height) return;
  // The ends may come in either order; the clamps below rely on x0 <= x1.
  if (x0 > x1) std::swap(x0, x1);
  if (x1 < 0 || x0 > width - 1) return;
  // Clamping keeps the loop within the picture however long the run is. It does not shift a tiled
  // image, because each pixel finds its texel from its own x.
  x0 = std::max<int64_t>(x0, 0);
  x1 = std::min<int64_t>(x1, width - 1);
  for (int64_t x = x0; x <= x1; ++x) paint_pixel(t, width, height, p, tile_mode, x, y, ref_x, ref_y);
}

void paint_fill_pixel(ArrayDesc* t, int32_t width, int32_t height, int64_t x, int64_t y,
                      int32_t ref_x, int32_t ref_y) {
  // The registers are read on every call, so the fill used is that of the most recently selected
  // target.
  const PaintRegisters* reg = paint_registers();
  paint_pixel(t, width, height, &reg->fill, reg->fillTileMode, x, y, ref_x, ref_y);
}

void paint_fill_span(ArrayDesc* t, int32_t width, int32_t height, int64_t x0, int64_t x1,
                     int64_t y, int32_t ref_x, int32_t ref_y) {
  const PaintRegisters* reg = paint_registers();
  paint_span(t, width, height, &reg->fill, reg->fillTileMode, x0, x1, y, ref_x, ref_y);
}

void cmd_draw_pen_point(const char* target, int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  // Supplies the picture size that bounds the pen, and runs before the target is selected.
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* a = draw_select_target(target);
  array_make_unique(a);
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  paint_pen_pixel(a, w, h, px, py);
}

void draw_pen_point_current(int32_t x, int32_t y) {
  // Found again by name: a released target, or one gone with its frame, is not reached.
  ArrayDesc* a = draw_current_target();
  // Covers both a null target and an array that no longer holds a whole picture, before anything
  // is written.
  if (!image_covers(a)) return;
  array_make_unique(a);
  int32_t px = 0, py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  paint_pen_pixel(a, a->width, a->height, px, py);
}
