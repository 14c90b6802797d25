// The polygon fill (see polygon_fill.h): edges collected once, one crossing buffer per row.
#include "runtime/shapes/polygon_fill.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdlib>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/paths.h"
#include "runtime/numeric/convert.h"

namespace {

// A crossing whose row lies this far below an edge's lower end still counts.
constexpr double kEndTolerance = 1e-9;

}  // namespace

void paint_polygon_spans(int32_t width, int32_t height, const double* xy, int32_t count,
                         PolygonSpanFn visit, void* context) {
  if (xy == nullptr || visit == nullptr || count < 3) return;
  EdgeList edges{};
  for (int32_t i = 0; i < count; ++i) {
    // The modulo joins the last point back to the first, so the caller need not repeat the first
    // point to close the figure.
    int32_t j = (i + 1) % count;
    drawpath_add_edge(&edges, xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]);
  }
  if (edges.count == 0) {
    drawpath_free_edges(&edges);
    return;
  }
  double lowY = INFINITY;
  double highY = -INFINITY;
  for (int32_t e = 0; e < edges.count; ++e) {
    const PathEdge& edge = edges.edges[e];
    lowY = std::fmin(lowY, std::floor(std::fmin(edge.y0, edge.y1)));
    highY = std::fmax(highY, std::ceil(std::fmax(edge.y0, edge.y1)));
  }
  // The saturating conversion keeps very large coordinates inside int32 before the rows are
  // limited to 0..height-1. A polygon wholly above or below the target ends with first > last, so
  // no buffer is taken and the row loop does not run.
  int64_t first = std::max<int64_t>(num_trunc_int32_sat(lowY), 0);
  int64_t last = std::min<int64_t>(num_trunc_int32_sat(highY), static_cast<int64_t>(height) - 1);

  double* crossings = nullptr;
  if (first <= last) {
    // One slot per edge is enough, because an edge adds at most one crossing to a row.
    crossings = static_cast<double*>(mem_alloc(static_cast<size_t>(edges.count) * sizeof(double)));
  }
  for (int64_t y = first; y <= last; ++y) {
    double yc = static_cast<double>(y) + 0.5;
    int32_t n = 0;
    for (int32_t e = 0; e < edges.count; ++e) {
      const PathEdge& edge = edges.edges[e];
      // A horizontal edge has no single crossing and would divide by zero in the interpolation
      // below.
      if (edge.y0 == edge.y1) continue;
      double lo = std::fmin(edge.y0, edge.y1);
      double hi = std::fmax(edge.y0, edge.y1);
      if (!(lo <= yc && yc <= hi + kEndTolerance)) continue;
      // The x where the edge meets the row's centre line: an edge from (2, 0) to (6, 4) in row 1
      // has yc = 1.5 and gives 2 + 1.5 * 4 / 4 = 3.5.
      crossings[n++] = edge.x0 + (yc - edge.y0) * (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
    }
    if (n >= 2) {
      std::qsort(crossings, static_cast<size_t>(n), sizeof(double), drawpath_compare_doubles);
      // Sorted crossings are taken two by two as entry and exit; an odd one left at the end is
      // ignored.
      for (int32_t k = 0; k + 1 < n; k += 2) {
        // The span holds the pixels whose centres lie between the crossings, ends included: 3.5
        // and 7.2 give ceil(3.0) = 3 to floor(6.7) = 6.
        int64_t x0 = num_trunc_int32_sat(std::ceil(crossings[k] - 0.5));
        int64_t x1 = num_trunc_int32_sat(std::floor(crossings[k + 1] - 0.5));
        // Crossings with no pixel centre between them give x0 = x1 + 1: the span is put in
        // order, so the two pixels beside them are filled.
        if (x0 > x1) std::swap(x0, x1);
        // Spans wholly beside the row are dropped and the others are cut to 0..width-1, so the
        // visitor never gets an x outside the target.
        if (x1 < 0 || x0 > static_cast<int64_t>(width) - 1) continue;
        visit(context, std::max<int64_t>(x0, 0), std::min<int64_t>(x1, static_cast<int64_t>(width) - 1), y);
      }
    }
  }
  mem_free(crossings);
  drawpath_free_edges(&edges);
}

namespace {

struct FillSpans {
  ArrayDesc* target;
  int32_t width, height, refX, refY;
};

void fill_span(void* context, int64_t x0, int64_t x1, int64_t y) {
  const auto* f = static_cast<const FillSpans*>(context);
  paint_fill_span(f->target, f->width, f->height, x0, x1, y, f->refX, f->refY);
}

}  // namespace

void paint_fill_polygon(ArrayDesc* target, int32_t width, int32_t height, const double* xy,
                        int32_t count) {
  if (target == nullptr || xy == nullptr || count < 3) return;
  double minX = xy[0];
  double minY = xy[1];
  for (int32_t i = 1; i < count; ++i) {
    minX = std::fmin(minX, xy[2 * i]);
    minY = std::fmin(minY, xy[2 * i + 1]);
  }
  int32_t refX = 0;
  int32_t refY = 0;
  const DrawState& state = target->draw;
  // Only a non-solid fill in local tile mode needs an anchor at the polygon's corner; every other
  // fill keeps the reference point (0, 0).
  if (state.fill.kind != kPaintSolid && state.fillTileMode == kTileLocal) {
    refX = num_trunc_int32_sat(std::floor(minX));
    refY = num_trunc_int32_sat(std::floor(minY));
  }
  FillSpans f{target, width, height, refX, refY};
  paint_polygon_spans(width, height, xy, count, fill_span, &f);
}
