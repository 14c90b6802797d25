// BOX PLOT: the series list, the figures of each series, the autoscaled range and the
// raster renderer in both orientations.
#include "runtime/chart/graph_boxplot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_plain_target.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"
#include "runtime/core/core_messages.h"

namespace {

// Below this width the autoscaled range is widened by 1 on each side.
constexpr double kFlatRange = 1e-12;
// Half the arm of an outlier's plus sign.
constexpr int32_t kOutlierArm = 2;

// Pixel positions are worked out in 64 bits and brought back to int32 here, just before the
// drawing calls that take int32.
int32_t clamp32(int64_t v) { return num_clamp_int32(v); }

}  // namespace

// A NaN compares as 0 against everything, which is no valid sort order, so graph_boxplot_stats
// refuses non-finite values before it sorts with this.
int graph_compare_doubles(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

// Needs ascending values. For start 4 and end 8 the length is 4 and mid is 6, so the result is the
// mean of values[5] and values[6]; for an odd length mid is the middle index itself.
double graph_median_of_range(const double* values, int32_t start, int32_t end) {
  int64_t len = static_cast<int64_t>(end) - start;
  if (len <= 0 || values == nullptr) return 0;
  int64_t mid = start + len / 2;
  if (len % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

void graph_boxplot_stats(const ArrayDesc* array, BoxPlotStats* stats, double whisker) {
  *stats = BoxPlotStats{};
  int32_t count = std::max(0, pix_usable_element_count(array));
  rt::vector<double> v;
  v.reserve(static_cast<size_t>(std::max(count, 1)));
  int64_t base = array_option_base();
  for (int32_t i = 0; i < count; ++i) {
    // Stops at the slot count, so a usable count larger than the storage cannot lead to a read
    // past it.
    if (base + i >= array_slot_count(array)) break;
    Value e = array_slot_peek(array, base + i);
    // Text is refused before any conversion, so even a string of digits is fatal.
    if (elem_is_string(&e)) rt_raise_error(kGraphMsgBoxPlotValues);
    if (elem_is_null(&e)) continue;
    double x = elem_to_number(&e);
    if (!std::isfinite(x)) rt_raise_error(kGraphMsgBoxPlotValues);
    v.push_back(x);
  }
  if (v.size() < 2) rt_raise_error(kGraphMsgBoxPlotTwoValues);
  // The medians and the whisker loop below both rely on ascending order.
  std::sort(v.begin(), v.end(), [](double a, double b) { return graph_compare_doubles(a, b) < 0; });
  const int32_t m = static_cast<int32_t>(v.size());
  // For 1, 2, 3, 4, 5, 6, 7, 30 the median is 4.5, q1 is the median of 1 to 4, which is 2.5, and
  // q3 the median of 5, 6, 7, 30, which is 6.5. With five values q1 would read indexes 0 and 1 and
  // q3 indexes 3 and 4.
  stats->median = graph_median_of_range(v.data(), 0, m);
  stats->q1 = graph_median_of_range(v.data(), 0, m / 2);
  stats->q3 = graph_median_of_range(v.data(), (m + 1) / 2, m);
  double spread = stats->q3 - stats->q1;
  // Continuing that example with whisker 1.5, the spread is 4 and the limits are -3.5 and 12.5, so
  // 30 is an outlier and the whiskers end at 1 and 7.
  double low = stats->q1 - whisker * spread, high = stats->q3 + whisker * spread;
  // The extremes stand as they are when whisker is 0; otherwise the loop below replaces them.
  stats->whiskerLow = v.front();
  stats->whiskerHigh = v.back();
  if (whisker > 0) {
    stats->outliers.reserve(v.size());
    bool inside_seen = false;
    for (double x : v) {
      if (x < low || x > high) {
        stats->outliers.push_back(x);
        continue;
      }
      // As the values ascend, the first one inside the limits is the low whisker end and the last
      // one inside is the high end.
      if (!inside_seen) stats->whiskerLow = x;
      inside_seen = true;
      stats->whiskerHigh = x;
    }
    stats->outlierCount = static_cast<int32_t>(stats->outliers.size());
  }
}

int32_t graph_parse_boxplot_series(const char* seriesList, ArrayDesc** arrays, BoxPlotStats* stats,
                                   int32_t maxSeries, double whisker, const char* labels) {
  // The length test also guarantees that the copy below fits the buffer with its terminator.
  if (seriesList == nullptr || seriesList[0] == '\0' ||
      std::strlen(seriesList) >= kGraphBoxPlotListBytes) {
    rt_raise_error(kGraphMsgBoxPlotSeries);
  }
  // The split writes terminators over the bars, so it works on a copy and leaves the caller's list
  // alone.
  char buffer[kGraphBoxPlotListBytes];
  std::strcpy(buffer, seriesList);
  int32_t count = 0;
  char* rest = buffer;
  // For "a|b|" the last bar leaves rest on the terminator and the loop ends with two names; "a||b"
  // yields an empty name in the middle, which is fatal.
  while (*rest != '\0') {
    char* name = rest;
    char* bar = std::strchr(rest, '|');
    if (bar != nullptr) {
      *bar = '\0';
      rest = bar + 1;
    } else {
      rest += std::strlen(rest);
    }
    // Also keeps the write to arrays[count] within the maxSeries entries the caller provides.
    if (count >= maxSeries) rt_raise_error(kGraphMsgBoxPlotTooMany);
    // An empty name names no array (the name check would call it invalid).
    if (name[0] == '\0') rt_raise_error(kCoreMsgArrayNotFound);
    arrays[count++] = array_find_or_error(name);
  }
  // Checked once the whole list is resolved but before any figures, so a wrong label count is
  // reported ahead of a bad value in a series.
  if (labels != nullptr && pix_usable_element_count(array_find_or_error(labels)) != count) {
    rt_raise_error(kGraphMsgBoxPlotLabels);
  }
  for (int32_t s = 0; s < count; ++s) graph_boxplot_stats(arrays[s], &stats[s], whisker);
  return count;
}

// Without series the range is 0 to 1. Either output pointer may be null.
void graph_boxplot_range(const BoxPlotStats* stats, int32_t count, double* min, double* max) {
  double lo = 0, hi = 1;
  if (stats != nullptr && count > 0) {
    lo = stats[0].whiskerLow;
    hi = stats[0].whiskerHigh;
    for (int32_t s = 0; s < count; ++s) {
      lo = std::min(lo, stats[s].whiskerLow);
      hi = std::max(hi, stats[s].whiskerHigh);
      // Outliers lie beyond the whisker ends, so they have to widen the range as well. They count
      // here even if the renderer is told not to draw them.
      for (double o : stats[s].outliers) {
        lo = std::min(lo, o);
        hi = std::max(hi, o);
      }
    }
    // A series of equal values, say all 5, becomes 4 to 6, which gives the mapping to pixels a
    // span above zero.
    if (std::fabs(hi - lo) < kFlatRange) {
      lo -= 1;
      hi += 1;
    }
  }
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
}

void graph_draw_box(GraphTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GraphColor fill,
                    GraphColor line) {
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // Rows off the picture would only be dropped.
  for (int32_t y = std::max(y0, 0), last = std::min(y1, t->height - 1); y <= last; ++y) {
    // The fill writes to t->array directly, so t has to be a raster target.
    graph_draw_hline(t->array, t->width, t->height, x0, x1, y, fill);
  }
  // The outline follows the fill, which covers the same edge pixels and would hide it.
  graph_target_line(t, x0, y0, x1, y0, line);
  graph_target_line(t, x0, y1, x1, y1, line);
  graph_target_line(t, x0, y0, x0, y1, line);
  graph_target_line(t, x1, y0, x1, y1, line);
}

void graph_free_box_values(BoxPlotStats* stats) {
  if (stats == nullptr) return;
  // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
  rt::vector<double>().swap(stats->outliers);
  stats->outlierCount = 0;
}

void graph_render_boxplot(const char* target, const char* seriesList, const char* info,
                          const char* labels, bool onCanvas) {
  // The result is dropped: this lookup only makes a missing labels array the first error reported.
  if (labels != nullptr) array_find_or_error(labels);
  double whisker = graph_option_number(info, "whisker", 1.5);
  if (!std::isfinite(whisker) || whisker < 0) rt_raise_error(kGraphMsgBoxPlotWhisker);
  ArrayDesc* arrays[kGraphBoxPlotMaxSeries] = {};
  BoxPlotStats stats[kGraphBoxPlotMaxSeries];
  // The figures are complete before the target is opened, and the array pointers are not used
  // afterwards, so the target may be one of the series.
  const int32_t c = graph_parse_boxplot_series(seriesList, arrays, stats, kGraphBoxPlotMaxSeries,
                                               whisker, labels);
  // Any other text gives a vertical chart.
  const bool horizontal = text_ascii_equal_nocase(graph_option_text(info, "orientation", "VERTICAL"), "HORIZONTAL");
  const bool show_outliers = graph_option_flag(info, "outliers", true);
  double box_width = graph_option_number(info, "boxwidth", 0.6);
  if (!std::isfinite(box_width) || box_width < 0.1 || box_width > 0.9) {
    rt_raise_error(kGraphMsgBoxPlotBoxWidth);
  }
  // Label texts are taken now: the target may be the labels array itself.
  rt::vector<rt::string> label_texts;
  if (labels != nullptr) label_texts = graph_label_texts(labels, c);
  GraphRasterTarget t = graph_plain_target_begin(target, info, onCanvas);
  double max_value = graph_option_number(info, "maxvalue", 255);
  const auto [bg, axis, grid, text] = graph_frame_colours(info);
  GraphColor box = graph_option_color_or(info, "boxcolor", "#4080ff80");
  GraphColor line = graph_option_color_or(info, "linecolor", "#204080");
  GraphColor median = graph_option_color_or(info, "mediancolor", "#ff4040");
  GraphColor outlier = graph_option_color_or(info, "outliercolor", "#202020");
  graph_plain_target_clear(&t, bg, max_value);
  GraphTarget out = graph_target_raster(t.array, t.width, t.height);
  const GraphPlotBox plot = graph_default_plot(t.width, t.height);
  const int32_t L = plot.left, T = plot.top, PW = plot.width, PH = plot.height;
  const int32_t baseY = plot.bottom, right = plot.right;

  double min = 0, max = 0;
  graph_boxplot_range(stats, c, &min, &max);
  // The computed range is replaced only when "autoscale" is given and equals 0; min and max then
  // default to 0 and 100.
  if (graph_option_present(info, "autoscale") && graph_option_number(info, "autoscale", 1) == 0) {
    min = graph_option_number(info, "min", 0);
    max = graph_option_number(info, "max", 100);
    // Written as a negation so that a NaN bound is refused too.
    if (!(max > min)) rt_raise_error(kGraphMsgBoxPlotRange);
  }

  if (graph_option_flag(info, "grid", true)) {
    // Five lines at the quarters of the plot: for PW 401 they stand at offsets 0, 100, 200, 300
    // and 400. The 64-bit j keeps the product from overflowing.
    for (int64_t j = 0; j <= 4; ++j) {
      if (horizontal) {
        int32_t x = clamp32(L + j * (PW - 1) / 4);
        graph_target_line(&out, x, T, x, baseY, grid);
      } else {
        int32_t y = clamp32(T + j * (PH - 1) / 4);
        graph_target_line(&out, L, y, right, y, grid);
      }
    }
  }
  graph_target_line(&out, L, T, L, baseY, axis);
  graph_target_line(&out, L, baseY, right, baseY, axis);

  // Turns a value into a column when horizontal and into a row when vertical, so the drawing below
  // is written once for both orientations.
  auto p = [&](double v) {
    return horizontal ? graph_map_x(v, min, max, L, PW) : graph_map_y(v, min, max, T, PH);
  };
  // A line across the centre line from m - d to m + d at value position q, or along it
  // from value position q0 to q1.
  auto across = [&](int64_t m, int64_t d, int32_t q, GraphColor k) {
    int32_t lo = clamp32(m - d), hi = clamp32(m + d);
    if (horizontal) {
      graph_target_line(&out, q, lo, q, hi, k);
    } else {
      graph_target_line(&out, lo, q, hi, q, k);
    }
  };
  auto along = [&](int32_t m, int32_t q0, int32_t q1, GraphColor k) {
    if (horizontal) {
      graph_target_line(&out, q0, m, q1, m, k);
    } else {
      graph_target_line(&out, m, q0, m, q1, k);
    }
  };
  for (int32_t s = 0; s < c; ++s) {
    const BoxPlotStats& st = stats[s];
    int64_t start = horizontal ? T : L, extent = horizontal ? PH : PW;
    // Each series gets a band of the plot; multiplying before dividing leaves no gap or overlap.
    // An extent of 100 with three series gives offsets 0 to 32, 33 to 65 and 66 to 99.
    int64_t lo = start + s * extent / c, hi = start + (s + 1) * extent / c - 1;
    int64_t m = (lo + hi) / 2;
    // A band of 50 pixels with box width 0.6 gives thick 30, so the box reaches 15 to each side of
    // m. The minimum of 2 keeps at least one pixel on each side in a very narrow band.
    int64_t thick = std::max<int64_t>(graph_round_int64(static_cast<double>(hi - lo + 1) * box_width), 2);
    int32_t pq1 = p(st.q1), pq3 = p(st.q3);
    int32_t b0 = clamp32(m - thick / 2), b1 = clamp32(m + thick / 2);
    if (horizontal) {
      graph_draw_box(&out, pq1, b0, pq3, b1, box, line);
    } else {
      graph_draw_box(&out, b0, pq3, b1, pq1, box, line);
    }
    const int32_t mc = clamp32(m);
    int32_t plow = p(st.whiskerLow), phigh = p(st.whiskerHigh);
    // The stems run from the box edges out to the whisker ends, leaving the inside of the box
    // free.
    along(mc, plow, pq1, line);
    along(mc, pq3, phigh, line);
    // The end caps reach a third of thick to each side, so they are shorter than the box is wide,
    // while the median line spans it fully.
    across(m, thick / 3, plow, line);
    across(m, thick / 3, phigh, line);
    // Has to come after graph_draw_box, whose fill would paint over it.
    across(m, thick / 2, p(st.median), median);
    if (show_outliers) {
      for (double o : st.outliers) {
        int32_t q = p(o);
        // The mapped position is widened before the arm is added, as it may lie near the int32
        // limits. A q of 100 gives an arm from 98 to 102.
        along(mc, clamp32(static_cast<int64_t>(q) - kOutlierArm), clamp32(static_cast<int64_t>(q) + kOutlierArm), outlier);
        across(m, kOutlierArm, q, outlier);
      }
    }
    if (!label_texts.empty()) {
      const rt::string& label = label_texts[static_cast<size_t>(s)];
      // Horizontal labels start at the left margin, level with their band; vertical ones are
      // centred on the band, below the base line.
      int64_t x = horizontal ? 4 : m - graph_text_width(label.c_str()) / 2;
      int64_t y = horizontal ? m - 3 : static_cast<int64_t>(baseY) + 8;
      graph_target_text(&out, clamp32(x), clamp32(y), 0, text, label.c_str());
    }
  }
  for (int32_t s = 0; s < c; ++s) graph_free_box_values(&stats[s]);
}

void cmd_graph_boxplot_image(const char* target, const char* seriesList, const char* info,
                             const char* labels) {
  // The last argument picks the form: false makes a new pixel array, true draws on the existing
  // one.
  graph_render_boxplot(target, seriesList, info, labels, false);
}

void cmd_graph_boxplot_canvas(const char* target, const char* seriesList, const char* info,
                              const char* labels) {
  graph_render_boxplot(target, seriesList, info, labels, true);
}

void cmd_graph_boxplot_svg(const char*, const char*, const char*, const char*) {
  rt_raise_error(kGraphMsgBoxPlotSvg);
}

void cmd_graph_boxplot_file(int32_t, const char*, const char*, const char*, int32_t) {
  rt_raise_error(kGraphMsgBoxPlotFile);
}
