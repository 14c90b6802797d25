// Grid lines and tick positions of the axis charts: where line k of n falls along a plot
// side, and the runs of consecutive indices that land on one position. A raster chart puts
// each position's pixels once, so its grid costs what the plot can show, whatever the count.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_options.h"
#include "runtime/numeric/convert.h"

// Line k of n (n >= 2) across a side of `length` pixels: round(k * (length - 1) / (n - 1))
// in doubles, halves away from zero. Never decreases as k grows.
inline int64_t graph_grid_offset(int64_t k, int32_t n, int32_t length) {
  return graph_round_int64(static_cast<double>(k) * (length - 1) / (n - 1));
}

// The first index after k (0 <= k < n) whose position(index) differs from position(k), or n
// when there is none. position must never decrease as its index grows; it is asked about
// O(log run length) indices, so a run of two billion equal positions costs some sixty calls
// and a count with every position distinct one call per index.
template <typename Position>
int64_t graph_next_position_run(int64_t k, int64_t n, Position&& position) {
  const auto here = position(k);
  int64_t same = k;  // position(same) == here
  int64_t other = n;  // the first index known to differ, or n
  for (int64_t step = 1; step < n - same; step *= 2) {
    int64_t probe = same + step;
    if (position(probe) != here) {
      other = probe;
      break;
    }
    same = probe;
  }
  while (other - same > 1) {
    int64_t middle = same + (other - same) / 2;
    if (position(middle) == here) {
      same = middle;
    } else {
      other = middle;
    }
  }
  return other;
}

// How many grid lines an axis chart draws: "ygridcount" horizontal lines when "ygrid" is on
// and the count is at least 2, else none; "xgridcount" vertical lines likewise.
struct GraphGridCounts {
  int32_t rows = 0;
  int32_t columns = 0;
};
inline GraphGridCounts graph_grid_counts(const char* info) {
  GraphGridCounts c;
  int32_t ny = graph_option_int(info, "ygridcount", 5);
  if (graph_option_grid(info, 'y') && ny >= 2) c.rows = ny;
  int32_t nx = graph_option_int(info, "xgridcount", 6);
  if (graph_option_grid(info, 'x') && nx >= 2) c.columns = nx;
  return c;
}

// The plot a grid spans: rows from `left` to `right`, columns from `top` to `bottom`; the
// lines are spread over `width` columns and `height` rows from `left` and `top`.
struct GraphGridPlot {
  int32_t left, top, width, height, right, bottom;
};

// kEveryLine hands over line k for k = 0 .. n - 1, as an element per line needs;
// kEachPosition only the first line of each run landing on one row or column, for pictures
// whose lines are stored pixels: another line on the same row or column in the same colour
// puts the same pixels again.
enum class GraphGridLines { kEveryLine, kEachPosition };

// The most lines of one axis an SVG grid writes: one per pixel row (horizontal lines) or
// column (vertical lines) of the plot side of `length` pixels. Up to it every line is an
// element of its own, as the count asks; beyond it further lines could only repeat the
// rows or columns the lines already stand on, so the grid writes each position once (at
// most `length` elements) and a note says so.
inline int64_t graph_svg_grid_limit(int32_t length) { return length < 1 ? 1 : length; }

// Calls line(x0, y0, x1, y1) for the horizontal lines from the top down, then the vertical
// lines from the left.
template <typename Line>
void graph_each_grid_line(GraphGridCounts counts, const GraphGridPlot& p, GraphGridLines which,
                          Line&& line) {
  auto each = [which](int32_t n, int32_t length, auto&& draw) {
    auto offset = [n, length](int64_t k) { return graph_grid_offset(k, n, length); };
    for (int64_t k = 0; k < n;) {
      draw(offset(k));
      k = which == GraphGridLines::kEveryLine ? k + 1 : graph_next_position_run(k, n, offset);
    }
  };
  each(counts.rows, p.height, [&](int64_t d) {
    int32_t y = num_clamp_int32(p.top + d);
    line(p.left, y, p.right, y);
  });
  each(counts.columns, p.width, [&](int64_t d) {
    int32_t x = num_clamp_int32(p.left + d);
    line(x, p.top, x, p.bottom);
  });
}

// Calls label(i) for the AUTO tick labels an axis of `extent` pixels shows out of n ticks:
// every tick while n <= extent. With more ticks than the axis has pixels, labels would only
// pile up on the same anchors, so each run of ticks sharing an anchor gets one label: the
// run's first tick, and for the last run its last tick, so that both ends of the axis keep
// their exact values. anchor(i) must never decrease as i grows.
template <typename Anchor, typename Label>
void graph_each_tick_label(int32_t n, int32_t extent, Anchor&& anchor, Label&& label) {
  if (n <= extent) {
    for (int32_t i = 0; i < n; ++i) label(i);
    return;
  }
  for (int64_t i = 0; i < n;) {
    int64_t next = graph_next_position_run(i, n, anchor);
    label(static_cast<int32_t>(next == n ? n - 1 : i));
    i = next;
  }
}
