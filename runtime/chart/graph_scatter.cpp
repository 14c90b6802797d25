// SCATTER: the pairs, their range and bounds, and the one renderer of the raster and SVG
// forms; #n through graph_output_to_index.
#include "runtime/chart/graph_scatter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"

namespace {

// Defaults for the colour options. The text colour is the exception: the raster form uses it as it
// stands, while the SVG form lets "textcolor" replace it.
constexpr GraphColor kScatterBackground{255, 255, 255, 255};
constexpr GraphColor kScatterAxis{0, 0, 0, 255};
constexpr GraphColor kScatterGrid{208, 208, 208, 255};
constexpr GraphColor kScatterPoint{255, 64, 64, 255};
constexpr GraphColor kScatterText{0, 0, 0, 255};

struct Range {
  double xmin, xmax, ymin, ymax;
};
// The data range is computed first and the bounds then replace it if autoscale is off. The pairs
// are therefore read, and bad ones refused, even when the bounds are fixed by options.
Range scatter_range(const char* x, const char* y, const char* info) {
  Range r{};
  graph_scatter_data_range(x, y, &r.xmin, &r.xmax, &r.ymin, &r.ymax);
  graph_scatter_bounds(info, &r.xmin, &r.xmax, &r.ymin, &r.ymax);
  return r;
}

}  // namespace

int32_t graph_check_xy_lengths(const char* x, const char* y) {
  // A negative count is taken as 0, so callers can use the result as a loop limit and for a
  // reservation.
  int32_t nx = std::max(0, pix_usable_element_count(array_find_or_error(x)));
  int32_t ny = std::max(0, pix_usable_element_count(array_find_or_error(y)));
  if (nx != ny) rt_raise_error(kGraphMsgScatterLengths);
  return nx;
}

int32_t graph_scatter_value(ArrayDesc* x, ArrayDesc* y, int32_t i, double* outX, double* outY) {
  // i counts pairs from 0 while slots start at the option base: with base 1, pair 0 is slot 1. The
  // sum is 64-bit so that a large i cannot overflow.
  const int64_t slot = static_cast<int64_t>(array_option_base()) + i;
  if (i < 0 || slot >= array_slot_count(x) || slot >= array_slot_count(y)) return 0;
  Value vx = array_slot_peek(x, slot);
  Value vy = array_slot_peek(y, slot);
  // NULL is tested before text, so a pair of a NULL and a text is skipped and not fatal.
  if (elem_is_null(&vx) || elem_is_null(&vy)) return 0;
  if (elem_is_string(&vx) || elem_is_string(&vy)) rt_raise_error(kGraphMsgScatterValues);
  double a = elem_to_number(&vx), b = elem_to_number(&vy);
  if (std::isinf(a) || std::isinf(b)) rt_raise_error(kGraphMsgScatterValues);
  if (outX != nullptr) *outX = a;
  if (outY != nullptr) *outY = b;
  return 1;
}

void graph_scatter_data_range(const char* x, const char* y, double* xmin, double* xmax,
                              double* ymin, double* ymax) {
  int32_t n = graph_check_xy_lengths(x, y);
  ArrayDesc* xa = array_find_or_error(x);
  ArrayDesc* ya = array_find_or_error(y);
  // Kept as the result when no pair is accepted, which gives the axes a usable 0..1 range for
  // empty data.
  Range r{0, 1, 0, 1};
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    double a = 0, b = 0;
    if (!graph_scatter_value(xa, ya, i, &a, &b)) continue;
    // The first accepted pair seeds all four bounds. Merging it into the initial 0..1 would force
    // those values into the range of data that lies elsewhere.
    if (!any) {
      r = {a, a, b, b};
      any = true;
      continue;
    }
    r.xmin = std::min(r.xmin, a);
    r.xmax = std::max(r.xmax, a);
    r.ymin = std::min(r.ymin, b);
    r.ymax = std::max(r.ymax, b);
  }
  if (any) {
    // Equal bounds would leave the plot no width to map over. Pairs (3, 7) and (5, 7) keep x at
    // 3..5, while y, flat at 7, becomes 6..8.
    if (std::fabs(r.xmax - r.xmin) <= 1e-12) {
      r.xmin -= 1;
      r.xmax += 1;
    }
    if (std::fabs(r.ymax - r.ymin) <= 1e-12) {
      r.ymin -= 1;
      r.ymax += 1;
    }
  }
  *xmin = r.xmin;
  *xmax = r.xmax;
  *ymin = r.ymin;
  *ymax = r.ymax;
}

bool graph_scatter_bounds(const char* info, double* xmin, double* xmax, double* ymin, double* ymax) {
  // With autoscale on the four values are left untouched, so the caller must have filled them
  // beforehand.
  if (graph_option_flag(info, "autoscale", true)) return true;
  double x0 = graph_option_number(info, "xmin", 0);
  double x1 = graph_option_number(info, "xmax", 100);
  // The inner lookup is the fallback of the outer one: "min" wins over "ymin", and 0 applies when
  // both are missing. With min -5 and ymin 2 the lower bound is -5.
  double y0 = graph_option_number(info, "min", graph_option_number(info, "ymin", 0));
  double y1 = graph_option_number(info, "max", graph_option_number(info, "ymax", 100));
  // Written as a negated condition so that a NaN bound, for which the comparisons are false, is
  // refused along with equal or reversed ones.
  if (!(x1 > x0 && y1 > y0)) rt_raise_error(kGraphMsgScatterBounds);
  *xmin = x0;
  *xmax = x1;
  *ymin = y0;
  *ymax = y1;
  return false;
}

namespace {

// The accepted pairs, taken once: the target may be one of the data arrays.
rt::vector<double> scatter_pairs(ArrayDesc* xa, ArrayDesc* ya, int32_t n) {
  // Flat layout x0, y0, x1, y1 and so on; draw_scatter relies on it by stepping two at a time.
  // Skipped pairs leave no gap, so an index here is not the pair's index in the arrays.
  rt::vector<double> pairs;
  pairs.reserve(static_cast<size_t>(n) * 2);
  for (int32_t i = 0; i < n; ++i) {
    double a = 0, b = 0;
    if (!graph_scatter_value(xa, ya, i, &a, &b)) continue;
    pairs.push_back(a);
    pairs.push_back(b);
  }
  return pairs;
}

// What draw_scatter needs besides the target. The pairs are copies, but info is still the caller's
// pointer, since title, grid and point size are read while drawing.
struct ScatterChart {
  const char* info;
  Range range;
  rt::vector<double> pairs;
  GraphColor axis, grid, point, text;
};

// Grid, axes, the SVG form's title (a picture has no texts), one disc per pair.
void draw_scatter(GraphTarget* t, const ScatterChart& c) {
  const GraphPlotBox s = graph_default_plot(t->width, t->height);
  // Grid before axes before discs: later shapes cover earlier ones, so the points end up on top.
  graph_target_grid(t, graph_grid_counts(c.info), {s.left, s.top, s.width, s.height, s.right, s.bottom}, c.grid);
  graph_target_line(t, s.left, s.top, s.left, s.bottom, c.axis);
  graph_target_line(t, s.left, s.bottom, s.right, s.bottom, c.axis);
  if (graph_target_is_svg(t)) {
    const char* title = graph_option_text(c.info, "title", "");
    // Centred by measured width when a font is set, otherwise a fixed 40 left of the middle; the
    // subtraction is 64-bit and the result clamped to int32.
    int32_t tx = graph_font_is_set()
                     ? num_clamp_int32((static_cast<int64_t>(t->width) - graph_measure_text(title, 16)) / 2)
                     : t->width / 2 - 40;
    graph_target_text(t, tx, 20, 16, c.text, title);
  }
  // The radius saturates to int32 like every integer option.
  int32_t radius = std::max(graph_option_int(c.info, "pointsize", 3), 1);
  // k + 1 < size keeps both halves of a pair in bounds and also handles an empty vector, where
  // size() - 1 would wrap around.
  for (size_t k = 0; k + 1 < c.pairs.size(); k += 2) {
    int32_t cx = graph_map_x(c.pairs[k], c.range.xmin, c.range.xmax, s.left, s.width);
    int32_t cy = graph_map_y(c.pairs[k + 1], c.range.ymin, c.range.ymax, s.top, s.height);
    graph_target_disc(t, cx, cy, radius, c.point);
  }
}

}  // namespace

void graph_render_scatter(const char* target, const char* x, const char* y, const char* info,
                          bool canvas) {
  ArrayDesc* xa = array_find_or_error(x);
  ArrayDesc* ya = array_find_or_error(y);
  int32_t n = graph_check_xy_lengths(x, y);
  GraphRasterTarget t = graph_raster_begin(target, info, canvas);
  GraphColor bg = graph_option_color_or_value(info, "bgcolor", kScatterBackground);
  // Range and pairs start empty and are filled just below, after the colours. The text colour only
  // completes the struct, as draw_scatter writes text for SVG alone.
  ScatterChart c{info, {}, {}, graph_option_color_or_value(info, "axiscolor", kScatterAxis),
                 graph_option_color_or_value(info, "gridcolor", kScatterGrid),
                 graph_option_color_or_value(info, "pointcolor", kScatterPoint), kScatterText};
  c.range = scatter_range(x, y, info);
  // Has to stay before graph_raster_finish: if the target is also x or y, painting the background
  // would replace the numbers still to be read.
  c.pairs = scatter_pairs(xa, ya, n);
  graph_raster_finish(&t, bg);
  GraphTarget out = graph_target_raster(t.array, t.width, t.height);
  draw_scatter(&out, c);
}

void cmd_graph_scatter_image(const char* target, const char* x, const char* y, const char* info) {
  graph_render_scatter(target, x, y, info, false);
}

void cmd_graph_scatter_canvas(const char* target, const char* x, const char* y, const char* info) {
  graph_render_scatter(target, x, y, info, true);
}

void cmd_graph_scatter_svg(const char* hash, const char* x, const char* y, const char* info) {
  ArrayDesc* xa = array_find_or_error(x);
  ArrayDesc* ya = array_find_or_error(y);
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  int32_t n = graph_check_xy_lengths(x, y);
  // Sizes below 1 become the defaults; they are not an error.
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  ScatterChart c{info, {}, {}, graph_option_color_or_value(info, "axiscolor", kScatterAxis),
                 graph_option_color_or_value(info, "gridcolor", kScatterGrid),
                 graph_option_color_or_value(info, "pointcolor", kScatterPoint),
                 graph_option_color_or_value(info, "textcolor", kScatterText)};
  c.range = scatter_range(x, y, info);
  // Every pair was read by the range already, so a bad value has stopped the program.
  c.pairs = scatter_pairs(xa, ya, n);
  // The hash is first used here, after lengths, values and bounds have passed, so a refused chart
  // leaves it as it was.
  GraphTarget out = graph_target_svg(hash, W, H);
  draw_scatter(&out, c);
}

namespace {

// Carries the three names through graph_output_to_index, whose callbacks take a single untyped
// pointer.
struct ScatterFileChart {
  const char* x;
  const char* y;
  const char* info;
};

void draw_scatter_svg(const char* hash, const void* chart) {
  // Valid only for a pointer to ScatterFileChart, the type that cmd_graph_scatter_file passes.
  const auto* c = static_cast<const ScatterFileChart*>(chart);
  cmd_graph_scatter_svg(hash, c->x, c->y, c->info);
}

void draw_scatter_raster(const char* target, const void* chart) {
  const auto* c = static_cast<const ScatterFileChart*>(chart);
  // false asks for a new image, as #n output has no existing canvas to draw on.
  graph_render_scatter(target, c->x, c->y, c->info, false);
}

}  // namespace

void cmd_graph_scatter_file(int32_t n, const char* x, const char* y, const char* info, int32_t line) {
  // A local that borrows the caller's strings; the callbacks may use it only until the call below
  // returns.
  ScatterFileChart chart{x, y, info};
  graph_output_to_index(GraphOutputFamily::kScatter, n, line, draw_scatter_svg, draw_scatter_raster,
                        &chart);
}
