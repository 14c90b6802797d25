// The raster and SVG sides of the chart drawing target.
#include "runtime/chart/graph_target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/chart/graph_labels.h"
#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/numeric/convert.h"

namespace {

// The buffers of one element formatted whole: a pie path, a circle and the attributes of
// a polygon.
constexpr size_t kSectorElementBytes = 768;
// A circle element has 35 fixed characters, three numbers of at most 11 characters and a paint of
// at most 47, so at most 115 plus the terminator.
constexpr size_t kDiscElementBytes = 160;
// The longer user is the outline: 37 fixed characters, a paint of at most 47 and a width of at
// most 11 make 95 plus the terminator.
constexpr size_t kAttributeBytes = 128;

// A one-pixel line; along a row or a column a run clipped to the picture (the pixels of
// the line walk, without walking the part off the picture).
void raster_line(GraphTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GraphColor c) {
  if (x0 == x1) {
    graph_draw_vline(t->array, t->width, t->height, x0, y0, y1, c);
  } else if (y0 == y1) {
    graph_draw_hline(t->array, t->width, t->height, x0, x1, y0, c);
  } else {
    graph_draw_line(t->array, t->width, t->height, x0, y0, x1, y1, c);
  }
}

// The pie sector as one SVG element.
void svg_sector(GraphTarget* t, const GraphSector& s, GraphColor c) {
  const int32_t cx = s.cx, cy = s.cy, r = s.r, ri = s.ri;
  const double a0 = s.a0, a1 = s.a1;
  // p0 and p1 lie on the outer circle, q0 and q1 on the inner one, at the start and end angles.
  // Rows count downwards, so growing angles turn clockwise: centre (50, 50), r = 10 and angles 0
  // to pi/2 give p0 = (60, 50) and p1 = (50, 60).
  double p0x = cx + r * std::cos(a0), p0y = cy + r * std::sin(a0);
  double p1x = cx + r * std::cos(a1), p1y = cy + r * std::sin(a1);
  double q0x = cx + ri * std::cos(a0), q0y = cy + ri * std::sin(a0);
  double q1x = cx + ri * std::cos(a1), q1y = cy + ri * std::sin(a1);
  // Two arcs of one radius and direction flag can join the same end points; SVG takes the longer
  // one when this flag is 1, which a span of more than half a turn needs.
  int large = a1 - a0 > M_PI ? 1 : 0;
  // SVG omits an arc whose end points coincide, so a whole turn needs its own element. The
  // tolerance catches spans that rounding left just short of 2 pi.
  bool full = a1 - a0 >= 2 * M_PI - 1e-9;
  char paint[kGraphPaintBytes];
  graph_svg_rgba(paint, sizeof paint, c);
  char e[kSectorElementBytes];
  // Without a hole the whole turn is a plain circle. graph_target_disc stores that element itself,
  // hence the return before the append below.
  if (full && ri < 1) {
    graph_target_disc(t, cx, cy, r, c);
    return;
  }
  if (full) {
    // Each circle is two half-turn arcs, out to the right and back. With cx = 50, r = 10 and ri =
    // 4 the outer one starts at x = 40 and moves by 20, the inner one at x = 46 and moves by 8;
    // the even-odd rule leaves the inner disc unpainted.
    std::snprintf(e, sizeof e,
                  "<path d=\"M %d %d a %d %d 0 1 0 %d 0 a %d %d 0 1 0 -%d 0 M %d %d a %d %d 0 1 1 "
                  "%d 0 a %d %d 0 1 1 -%d 0\" fill-rule=\"evenodd\" fill=\"%s\" />",
                  cx - r, cy, r, r, 2 * r, r, r, 2 * r, cx - ri, cy, ri, ri, 2 * ri, ri, ri, 2 * ri, paint);
  } else if (ri < 1) {
    std::snprintf(e, sizeof e, "<path d=\"M %d %d L %.3f %.3f A %d %d 0 %d 1 %.3f %.3f Z\" fill=\"%s\" />", cx,
                  cy, p0x, p0y, r, r, large, p1x, p1y, paint);
  } else {
    // Runs along the outer arc from p0 to p1, straight in to q1, then back along the inner arc to
    // q0 with the opposite sweep flag; Z closes the side from q0 to p0.
    std::snprintf(e, sizeof e,
                  "<path d=\"M %.3f %.3f A %d %d 0 %d 1 %.3f %.3f L %.3f %.3f A %d %d 0 %d 0 %.3f "
                  "%.3f Z\" fill-rule=\"evenodd\" fill=\"%s\" />",
                  p0x, p0y, r, r, large, p1x, p1y, q1x, q1y, ri, ri, large, q0x, q0y, paint);
  }
  graph_svg_append(t, e);
}

}  // namespace

// Keeps the array pointer as given, so the array must outlive the target.
GraphTarget graph_target_raster(ArrayDesc* array, int32_t W, int32_t H) {
  GraphTarget t;
  t.array = array;
  t.width = W;
  t.height = H;
  return t;
}

HashVar* graph_svg_start(const char* hashName, int32_t W, int32_t H) {
  HashVar* hash = hash_get_or_create(frame_find_hash_owner(hashName), hashName);
  hash_clear(hash);
  // An int32 prints as at most 11 characters with its sign, so 16 bytes hold either side and the
  // terminator.
  char number[16];
  std::snprintf(number, sizeof number, "%d", W);
  hash_set_string(hashName, "__svgmeta.width", number);
  std::snprintf(number, sizeof number, "%d", H);
  hash_set_string(hashName, "__svgmeta.height", number);
  return hash;
}

// The target keeps the hashName pointer, and graph_svg_append stores every element through it, so
// the name must stay valid while the target is drawn on. A firstKey of 1 makes the first element's
// key "000000000001".
GraphTarget graph_target_svg(const char* hashName, int32_t W, int32_t H, int32_t firstKey) {
  GraphTarget t;
  t.hash = graph_svg_start(hashName, W, H);
  t.name = hashName;
  t.width = W;
  t.height = H;
  t.counter = firstKey;
  return t;
}

void graph_target_line(GraphTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GraphColor c,
                       int32_t width) {
  if (graph_target_is_svg(t)) {
    graph_svg_line(t, x0, y0, x1, y1, c, width);
    return;
  }
  if (width <= 1) {
    raster_line(t, x0, y0, x1, y1, c);
    return;
  }
  // A thick line is a stack of one-pixel lines, shifted down the rows when it is at least as wide
  // as it is high, else along the columns. The differences are taken in 64 bits because two int32
  // values can lie further apart than int32 holds.
  bool across_y = std::llabs(static_cast<int64_t>(x1) - x0) >= std::llabs(static_cast<int64_t>(y1) - y0);
  // Gives exactly width copies: offsets -1 to 1 for width 3, and -2 to 1 for width 4, where the
  // extra copy falls on the lower side.
  for (int32_t o = -(width / 2); o <= width - width / 2 - 1; ++o) {
    if (across_y) {
      raster_line(t, x0, num_clamp_int32(static_cast<int64_t>(y0) + o), x1, num_clamp_int32(static_cast<int64_t>(y1) + o),
                  c);
    } else {
      raster_line(t, num_clamp_int32(static_cast<int64_t>(x0) + o), y0, num_clamp_int32(static_cast<int64_t>(x1) + o),
                  y1, c);
    }
  }
}

namespace {

// The SVG grid: each axis within graph_svg_grid_limit writes every line; an axis beyond it
// each position once, with a note naming the option, the limit and the lines written.
void svg_grid(GraphTarget* t, GraphGridCounts counts, const GraphGridPlot& plot, GraphColor c) {
  const bool rows_over = counts.rows > graph_svg_grid_limit(plot.height);
  const bool columns_over = counts.columns > graph_svg_grid_limit(plot.width);
  // Beyond the limit an axis writes at most one line per pixel of its side.
  GraphGridCounts most = counts;
  if (rows_over) most.rows = num_clamp_int32(graph_svg_grid_limit(plot.height));
  if (columns_over) most.columns = num_clamp_int32(graph_svg_grid_limit(plot.width));
  // Reserved for both axes before the first line is stored, so a grid that cannot fit ends the
  // program at once. For an axis over its limit the count is an upper bound.
  graph_svg_reserve_grid(t->counter, most);
  // Takes one axis at a time, the other count being 0, so that written counts the lines of the
  // axis the note names.
  auto axis = [&](GraphGridCounts one, bool over, const char* option, int32_t length) {
    int64_t written = 0;
    graph_each_grid_line(one, plot, over ? GraphGridLines::kEachPosition : GraphGridLines::kEveryLine,
                         [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                           graph_target_line(t, x0, y0, x1, y1, c);
                           written += 1;
                         });
    if (!over) return;
    char note[kGraphNoteBytes];
    std::snprintf(note, sizeof note, kGraphNoteSvgGridCount, option, length, static_cast<long long>(written));
    log_note(note);
  };
  axis({counts.rows, 0}, rows_over, "ygridcount", plot.height);
  axis({0, counts.columns}, columns_over, "xgridcount", plot.width);
}

}  // namespace

void graph_target_grid(GraphTarget* t, GraphGridCounts counts, const GraphGridPlot& plot, GraphColor c) {
  if (graph_target_is_svg(t)) {
    svg_grid(t, counts, plot, c);
    return;
  }
  graph_each_grid_line(counts, plot, GraphGridLines::kEachPosition,
                       [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { graph_target_line(t, x0, y0, x1, y1, c); });
}

void graph_target_rect(GraphTarget* t, int32_t x, int32_t y, int32_t w, int32_t h, GraphColor c) {
  // A width of 0 would otherwise give a right column of x - 1, a run that ends before it starts.
  if (w < 1 || h < 1) return;
  if (graph_target_is_svg(t)) {
    graph_svg_rect(t, x, y, w, h, c);
    return;
  }
  // Rows off the picture would only be dropped.
  const int64_t last = std::min<int64_t>(static_cast<int64_t>(y) + h - 1, static_cast<int64_t>(t->height) - 1);
  const int32_t right = num_clamp_int32(static_cast<int64_t>(x) + w - 1);
  // With y = -5, h = 10 and a height of 100, last is 4 and rows 0 to 4 are drawn. The 64-bit sums
  // keep a rectangle near the int32 limit from overflowing.
  for (int64_t row = std::max<int64_t>(y, 0); row <= last; ++row) {
    graph_draw_hline(t->array, t->width, t->height, x, right, static_cast<int32_t>(row), c);
  }
}

void graph_target_disc(GraphTarget* t, int32_t cx, int32_t cy, int32_t radius, GraphColor c) {
  if (!graph_target_is_svg(t)) {
    graph_fill_disc(t->array, t->width, t->height, cx, cy, radius, c);
    return;
  }
  char paint[kGraphPaintBytes];
  graph_svg_rgba(paint, sizeof paint, c);
  char e[kDiscElementBytes];
  std::snprintf(e, sizeof e, "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"%s\" />", cx, cy, radius, paint);
  graph_svg_append(t, e);
}

void graph_target_sector(GraphTarget* t, const GraphSector& s, GraphColor c) {
  if (graph_target_is_svg(t)) {
    svg_sector(t, s, c);
  } else {
    graph_fill_pie_sector(t->array, t->width, t->height, s, c);
  }
}

void graph_target_polygon(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n, GraphColor c) {
  if (!graph_target_is_svg(t)) {
    graph_fill_polygon(t->array, t->width, t->height, xs, ys, n, c);
    return;
  }
  char paint[kGraphPaintBytes];
  graph_svg_rgba(paint, sizeof paint, c);
  char attributes[kAttributeBytes];
  std::snprintf(attributes, sizeof attributes, "fill=\"%s\" stroke=\"none\"", paint);
  graph_svg_polygon(t, xs, ys, n, attributes);
}

void graph_target_outline(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n, GraphColor c,
                          int32_t width) {
  if (!graph_target_is_svg(t)) {
    graph_draw_outline(t->array, t->width, t->height, xs, ys, n, c);
    return;
  }
  char paint[kGraphPaintBytes];
  graph_svg_rgba(paint, sizeof paint, c);
  char attributes[kAttributeBytes];
  // SVG fills a polygon black unless told otherwise, so fill="none" is what keeps the inside open.
  std::snprintf(attributes, sizeof attributes, "fill=\"none\" stroke=\"%s\" stroke-width=\"%d\"", paint, width);
  graph_svg_polygon(t, xs, ys, n, attributes);
}

void graph_target_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c, const char* text) {
  if (graph_target_is_svg(t)) {
    graph_svg_text(t, x, y, size, c, text);
  } else {
    graph_draw_text(t->array, t->width, t->height, x, y, text, c);
  }
}

void graph_target_category_labels(GraphTarget* t, const GraphAxisFrame& f, const char* positions,
                                  const char* labels, GraphColor c) {
  if (graph_target_is_svg(t)) {
    graph_svg_category_labels(t, f, positions, labels, c);
  } else {
    graph_draw_category_labels(t->array, t->width, t->height, f, positions, labels, c);
  }
}

void graph_target_tick_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, TickLabelMode xMode,
                              TickLabelMode yMode, GraphColor c) {
  if (graph_target_is_svg(t)) {
    graph_svg_tick_labels(t, f, info, xMode, yMode, c);
  } else {
    graph_draw_tick_labels(t->array, t->width, t->height, f, info, xMode, yMode, c);
  }
}

// The SVG form stores the x labels before it reads the y keys, so an error in a y label comes
// after the x labels are in the hash.
void graph_target_axis_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, const char* axisHash,
                              GraphColor c) {
  if (graph_target_is_svg(t)) {
    graph_svg_axis_labels(t, f, info, axisHash, c);
  } else {
    graph_draw_axis_labels(t->array, t->width, t->height, f, info, axisHash, c);
  }
}
