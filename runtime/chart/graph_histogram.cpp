// Histogram binning and the one renderer of its raster and SVG charts.
#include "runtime/chart/graph_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/c_numbers.h"

namespace {

// The bins of one chart, released however the renderer leaves.
struct BinsHolder {
  // Value-initialised so that counts is null: when graph_histogram_bins stops before it hands over
  // an array, the destructor has nothing to free.
  HistogramBins bins{};
  ~BinsHolder() { graph_free_histogram(&bins); }
};

// Calls f(v) for every numeric element below the usable count (NULL skipped); a text or
// an infinite value is fatal. The storage is read once through its typed span.
template <typename F>
void each_number(const ArrayDesc* a, F&& f) {
  int64_t base = array_option_base();
  int64_t n = std::max(0, pix_usable_element_count(a));
  array_visit_slots(a, [&](auto span) {
    // Elements start at slot base, so with base 1 and ten elements slots 1 to 10 are read and slot
    // 0 is skipped. The limit by span.count keeps the loop inside the storage.
    int64_t end = std::min(base + n, span.count);
    for (int64_t s = base; s < end; ++s) {
      const auto& slot = span.slots[s];
      if (slot_is_text(slot)) rt_raise_error(kGraphMsgHistogramValue);
      double v = slot_number(slot);
      // Only a NaN differs from itself. This has to come before the isfinite test, which is false
      // for a NaN too and would turn a skipped element into a fatal error.
      if (v != v) continue;  // NULL
      if (!std::isfinite(v)) rt_raise_error(kGraphMsgHistogramValue);
      f(v);
    }
  });
}

// The bar colour: "barcolor", else "fillcolor", both defaulting to #4080ff.
GraphColor bar_color(const char* info) {
  // Presence alone picks the key: once barcolor is there, fillcolor is not consulted, whatever
  // barcolor's text is.
  const char* key = graph_option_present(info, "barcolor") ? "barcolor" : "fillcolor";
  return graph_parse_color(graph_option_text(info, key, "#4080ff"), {64, 128, 255, 255});
}

// Left and right column of bin i of B over the plot (64-bit products, truncating).
int32_t bin_edge(int32_t left, int32_t i, int32_t pw, int32_t B) {
  // A bin's right edge is the next bin's left edge by the same formula, so the bars tile without
  // gaps. Left 50, width 700 and 3 bins give the edges 50, 283, 516 and 750.
  return num_clamp_int32(static_cast<int64_t>(left) + static_cast<int64_t>(i) * pw / B);
}

// The position of mark k of n, rounded where bin_edge truncates, with the last mark on the side's
// last pixel: length 700 and n 6 give the offsets 0, 140, 280, 419, 559 and 699.
int32_t grid_step(int32_t origin, int32_t k, int32_t length, int32_t n) {
  return num_clamp_int32(origin + graph_grid_offset(k, n, length));
}

// The n + 1 value labels (n = min(bins, 5)) with their columns.
template <typename F>
void each_value_label(const HistogramBins& b, const GraphPlotBox& l, F&& f) {
  // Up to five bins, each label stands for a bin bound; beyond that the labels mark fifths of the
  // range, which need not be bin bounds (with 12 bins a fifth is 2.4 bins).
  int32_t n = std::min(b.bin_count, 5);
  for (int32_t k = 0; k <= n; ++k) {
    double value = b.lower + (b.upper - b.lower) * (static_cast<double>(k) / n);
    char text[64];
    graph_format_g5(value, text, sizeof text);
    // grid_step counts marks, not intervals, hence n + 1.
    int32_t x = grid_step(l.left, k, l.width, n + 1);
    f(x, text);
  }
}

}  // namespace

// Five significant digits are kept: 1234.567 becomes 1234.6 and 1234567 becomes 1.2346e+06.
void graph_format_g5(double value, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  plat_format_double_c(buffer, size, "%.5g", value);
}

void graph_free_histogram(HistogramBins* bins) {
  if (bins == nullptr || bins->counts == nullptr) return;
  mem_free(bins->counts);
  bins->counts = nullptr;
}

// The first pass finds the count and extremes, on which the range and default bin count depend;
// the second tallies. The record is reset without freeing what it held and is filled in only at
// the end. From then on the caller owns counts and releases it with graph_free_histogram.
void graph_histogram_bins(const char* data, const char* info, HistogramBins* out) {
  const ArrayDesc* a = array_find_or_error(data);
  *out = HistogramBins{};
  bool autoscale = graph_option_flag(info, "autoscale", true);

  int32_t count = 0;
  double lower = 0, upper = 0;
  each_number(a, [&](double v) {
    // The first number seeds both bounds; starting from 0 would stretch the range of all-negative
    // or all-positive data.
    if (count++ == 0) {
      lower = upper = v;
    } else {
      if (v < lower) lower = v;
      if (v > upper) upper = v;
    }
  });
  // An array holding nothing but NULLs ends here too. Past this point count is at least 1.
  if (count == 0) rt_raise_error(kGraphMsgHistogramEmpty);

  if (!autoscale) {
    lower = graph_option_number(info, "min", 0);
    upper = graph_option_number(info, "max", 100);
    if (!(std::isfinite(lower) && std::isfinite(upper) && upper > lower)) rt_raise_error(kGraphMsgHistogramBounds);
  } else if (std::fabs(upper - lower) <= 1e-12) {
    lower -= 1;
    upper += 1;
  }

  int32_t B = 0;
  if (graph_option_present(info, "bins")) {
    double b = graph_option_number(info, "bins", 0);
    // The range is checked before the cast to an integer. The tolerance accepts 10.0000000001 as
    // 10, while 10.5 is refused.
    if (!(std::isfinite(b) && b >= 1 && b <= kHistogramMaxBins && std::fabs(b - std::round(b)) <= kHistogramBinsTolerance)) {
      rt_raise_error(kGraphMsgHistogramBins);
    }
    B = static_cast<int32_t>(std::round(b));
  } else {
    // 30 values give 6 bins; from 2500 values on the result stays at 50.
    B = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    B = std::clamp(B, 1, kHistogramMaxDefaultBins);
  }

  auto* counts = static_cast<int32_t*>(mem_calloc(static_cast<size_t>(B), sizeof(int32_t)));
  int32_t largest = 0;
  const double span = upper - lower;
  each_number(a, [&](double v) {
    // With fixed bounds, values outside them enter no bin, though they still count in value_count
    // and in the default number of bins.
    if (v < lower || v > upper) return;
    double t = (v - lower) / span;
    // A bin holds its lower bound but not its upper one, except the last: over 0 to 10 with 5
    // bins, 4 goes to bin 2, and 10 goes to bin 4 instead of a nonexistent bin 5.
    int32_t bin = t >= 1 ? B - 1 : static_cast<int32_t>(std::floor(t * B));
    bin = std::clamp(bin, 0, B - 1);
    largest = std::max(largest, ++counts[bin]);
  });
  out->bin_count = B;
  out->value_count = count;
  // When fixed bounds exclude every value all counts are 0; the minimum of 1 keeps the vertical
  // scale from being empty.
  out->largest_count = std::max(largest, 1);
  out->counts = counts;
  out->lower = lower;
  out->upper = upper;
}

namespace {

// The bins and options one chart draws from, settled by the form's own steps.
struct HistogramChart {
  // Borrowed, like info: the caller's BinsHolder must outlive the drawing.
  const HistogramBins* bins;
  const char* info;
  GraphColor axis, grid, text, bar;
};

// The order of calls is the painting order: grid and axes first, then the bars over them, and the
// value labels last.
void draw_histogram(GraphTarget* t, const HistogramChart& c) {
  const bool svg = graph_target_is_svg(t);
  const HistogramBins& b = *c.bins;
  const int32_t W = t->width, H = t->height;
  const GraphPlotBox l = graph_default_plot(W, H);
  // Options are read after an SVG hash is emptied: a target that is also the info hash has
  // none left by now.
  graph_target_grid(t, graph_grid_counts(c.info), {l.left, l.top, l.width, l.height, l.right, l.bottom}, c.grid);
  graph_target_line(t, l.left, l.top, l.left, l.bottom, c.axis);
  graph_target_line(t, l.left, l.bottom, l.right, l.bottom, c.axis);

  const bool font = graph_font_is_set();
  if (svg) {
    const char* title = graph_option_text(c.info, "title", "");
    // Without a font the text cannot be measured, so a fixed shift from the middle stands in for
    // centring: 360 for a width of 800.
    int64_t tx = font ? (static_cast<int64_t>(W) - graph_measure_text(title, 16)) / 2 : W / 2 - 40;
    graph_target_text(t, num_clamp_int32(tx), 20, 16, c.text, title);
    const char* xlabel = graph_option_text(c.info, "xlabel", "");
    int64_t xx = font ? (static_cast<int64_t>(W) - graph_measure_text(xlabel, 12)) / 2 : W / 2 - 30;
    graph_target_text(t, num_clamp_int32(xx), H - 8, 12, c.text, xlabel);
    graph_target_text(t, 4, 14, 12, c.text, graph_option_text(c.info, "ylabel", ""));
  }

  for (int32_t i = 0; i < b.bin_count; ++i) {
    int32_t x0 = bin_edge(l.left, i, l.width, b.bin_count);
    int32_t x1 = bin_edge(l.left, i + 1, l.width, b.bin_count);
    int32_t y = graph_map_y(b.counts[i], 0, b.largest_count, l.top, l.height);
    if (svg) {
      // An empty bin keeps its rect, of height 0.
      char paint[kGraphPaintBytes];
      graph_svg_rgba(paint, sizeof paint, c.bar);
      char element[192];
      // With more bins than plot columns some bins have x1 equal to x0; a width of 1 keeps their
      // bars visible.
      std::snprintf(element, sizeof element, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" />",
                    x0, y, std::max(x1 - x0, 1), l.bottom - y, paint);
      graph_svg_append(t, element);
      continue;
    }
    // A picture's bar runs from its top to the row above the axis; an empty bin's column
    // covers those two rows.
    int32_t last = num_clamp_int32(static_cast<int64_t>(x1) - 1);
    // x1 belongs to the next bar, so edges 50 and 283 fill columns 50 to 282. A bin without a
    // column of its own still gets x0.
    if (last < x0) last = x0;
    for (int32_t x = x0; x <= last; ++x) graph_draw_vline(t->array, W, H, x, y, l.bottom - 1, c.bar);
  }
  each_value_label(b, l, [&](int32_t x, const char* label) {
    if (svg) {
      // Without a font each character is taken as 6 pixels wide, so half of a three-character
      // label is 9.
      int64_t half = font ? graph_measure_text(label, 12) / 2 : 3 * static_cast<int64_t>(std::strlen(label));
      graph_target_text(t, num_clamp_int32(x - half), num_clamp_int32(static_cast<int64_t>(l.bottom) + 16), 12, c.text,
                        label);
    } else {
      graph_target_text(t, num_clamp_int32(static_cast<int64_t>(x) - graph_text_width(label) / 2),
                        num_clamp_int32(static_cast<int64_t>(l.bottom) + 8), 0, c.text, label);
    }
  });
}

}  // namespace

// The data is counted before graph_raster_finish makes or fills the target, so bad input stops the
// chart before any pixel is drawn, and one array can serve as both data and target.
void graph_render_histogram(const char* target, const char* data, const char* info, int32_t onCanvas) {
  BinsHolder holder;
  graph_histogram_bins(data, info, &holder.bins);
  GraphRasterTarget t = graph_raster_begin(target, info, onCanvas != 0, kGraphMsgHistogramMaxValue);
  GraphColor bg = graph_option_color(info, "bgcolor");
  const HistogramChart c{&holder.bins, info, graph_option_color(info, "axiscolor"), graph_option_color(info, "gridcolor"),
                         graph_option_color(info, "textcolor"), bar_color(info)};
  graph_raster_finish(&t, bg);
  // Built only now because the new-image form has no array until graph_raster_finish has run.
  GraphTarget out = graph_target_raster(t.array, t.width, t.height);
  draw_histogram(&out, c);
}

void cmd_graph_histogram_image(const char* target, const char* data, const char* info) {
  graph_render_histogram(target, data, info, 0);
}

void cmd_graph_histogram_canvas(const char* target, const char* data, const char* info) {
  graph_render_histogram(target, data, info, 1);
}

// Size, bins and colours are read before graph_target_svg. If svgHash is also the info hash, those
// settings therefore still apply, while the grid, title and axis label options, read during
// drawing, fall back to their defaults.
void cmd_graph_histogram_svg(const char* svgHash, const char* data, const char* info) {
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  BinsHolder holder;
  graph_histogram_bins(data, info, &holder.bins);
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  const HistogramChart c{&holder.bins, info, graph_option_color(info, "axiscolor"), graph_option_color(info, "gridcolor"),
                         graph_option_color(info, "textcolor"), bar_color(info)};
  GraphTarget out = graph_target_svg(svgHash, W, H);
  draw_histogram(&out, c);
}

namespace {

struct HistogramInputs {
  const char* data;
  const char* info;
};

// The untyped pointer must be the HistogramInputs that cmd_graph_histogram_file passes along.
void draw_histogram_svg(const char* hashName, const void* chart) {
  const auto* in = static_cast<const HistogramInputs*>(chart);
  cmd_graph_histogram_svg(hashName, in->data, in->info);
}

void draw_histogram_raster(const char* target, const void* chart) {
  const auto* in = static_cast<const HistogramInputs*>(chart);
  graph_render_histogram(target, in->data, in->info, 0);
}

}  // namespace

// Both forms are offered as callbacks that count the data themselves when called. The inputs live
// in this frame, so the callbacks may only run before graph_output_to_index returns.
void cmd_graph_histogram_file(int32_t n, const char* data, const char* info, int32_t line) {
  const HistogramInputs inputs{data, info};
  graph_output_to_index(GraphOutputFamily::kHistogram, n, line, draw_histogram_svg,
                        draw_histogram_raster, &inputs);
}
