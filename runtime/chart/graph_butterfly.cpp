// BUTTERFLY: the data checks and the raster renderer. Values are read once, after the
// checks and before the target is touched.
#include "runtime/chart/graph_butterfly.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_plain_target.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

// The column x as a pixel coordinate held to -1 .. W: every column of a run beyond the
// canvas is dropped anyway, and the run's visible part is the same.
int32_t held_column(double x, int32_t W) {
  if (!(x > -1)) return -1;  // NaN cannot occur; -infinity lands here
  if (x > W) return W;
  // x is now above -1 and at most W, so it fits an int32. The callers pass whole numbers, so
  // truncation loses nothing.
  return num_trunc_int32_sat(x);
}

}  // namespace

void graph_check_butterfly_data(const char* left, const char* right, const char* labels,
                                int32_t* count, double* max) {
  const ArrayDesc* la = array_find_or_error(left);
  const ArrayDesc* ra = array_find_or_error(right);
  // A negative count is treated as 0. Unequal lengths are reported before emptiness, so the empty
  // message means that both arrays are empty.
  int32_t n = std::max(0, pix_usable_element_count(la));
  if (std::max(0, pix_usable_element_count(ra)) != n) rt_raise_error(kGraphMsgButterflyLength);
  if (n < 1) rt_raise_error(kGraphMsgButterflyEmpty);
  if (labels != nullptr && pix_usable_element_count(array_find_or_error(labels)) != n) {
    rt_raise_error(kGraphMsgButterflyLabels);
  }
  double largest = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Both sides share one maximum, so equal values give bars on the same scale left and right.
    for (const ArrayDesc* a : {la, ra}) {
      double v = 0;
      // An element without a value is skipped: it neither fails the check nor affects the maximum.
      if (!graph_array_value(a, i, &v, kGraphMsgButterflyValues)) continue;
      if (!std::isfinite(v) || v < 0) rt_raise_error(kGraphMsgButterflyValues);
      if (v > largest) largest = v;
    }
  }
  if (count != nullptr) *count = n;
  // The renderer divides by this, so data that are all zero or NULL give 1 instead of 0.
  if (max != nullptr) *max = largest > 0 ? largest : 1;
}

void graph_render_butterfly(const char* target, const char* left, const char* right,
                            const char* info, const char* labels, bool onCanvas) {
  // These lookups come first so that a missing array, the labels included, is reported before a
  // length mismatch.
  array_find_or_error(left);
  array_find_or_error(right);
  if (labels != nullptr) array_find_or_error(labels);
  int32_t n = 0;
  double max = 1;
  graph_check_butterfly_data(left, right, labels, &n, &max);
  // A fixed "max" replaces the computed one only when "autoscale" is given and equals 0. The data
  // have been checked either way. It must be above 0 because the bar lengths are divided by it.
  if (graph_option_present(info, "autoscale") && graph_option_number(info, "autoscale", 1) == 0) {
    max = graph_option_number(info, "max", 0);
    if (!std::isfinite(max) || max <= 0) rt_raise_error(kGraphMsgButterflyMax);
  }
  // The values and labels as checked (NULL kept as NaN); the target may be one of them.
  const double kNull = std::numeric_limits<double>::quiet_NaN();
  rt::vector<double> lv(static_cast<size_t>(n), kNull), rv(static_cast<size_t>(n), kNull);
  {
    const ArrayDesc* la = array_find_or_error(left);
    const ArrayDesc* ra = array_find_or_error(right);
    for (int32_t i = 0; i < n; ++i) {
      // The return value can be ignored, as graph_check_butterfly_data has already gone through
      // the same elements.
      graph_array_value(la, i, &lv[static_cast<size_t>(i)], kGraphMsgButterflyValues);
      graph_array_value(ra, i, &rv[static_cast<size_t>(i)], kGraphMsgButterflyValues);
    }
  }
  rt::vector<rt::string> label_texts;
  if (labels != nullptr) label_texts = graph_label_texts(labels, n);

  GraphRasterTarget t = graph_plain_target_begin(target, info, onCanvas);
  const auto [bg, axis, grid, text] = graph_frame_colours(info);
  GraphColor lc = graph_option_color_or(info, "leftcolor", "#4080ff");
  GraphColor rc_color = graph_option_color_or(info, "rightcolor", "#ff6060");
  graph_plain_target_clear(&t, bg, 255);
  const int32_t W = t.width;
  GraphTarget out = graph_target_raster(t.array, W, t.height);
  const GraphPlotBox plot = graph_default_plot(W, t.height);
  const int32_t L = plot.left, T = plot.top, PW = plot.width, PH = plot.height, bottom = plot.bottom;
  const int64_t cx = static_cast<int64_t>(L) + PW / 2;

  // Held in 64 bits so that adding it to the centre, or taking it away, cannot overflow for a huge
  // option value.
  const int64_t gap = graph_option_int(info, "gap", 0);
  const double bar_width = graph_option_number(info, "barwidth", 0.8);
  if (bar_width < 0.1 || bar_width > 1.0) rt_raise_error(kGraphMsgButterflyBarWidth);
  if (graph_option_flag(info, "grid", true)) {
    for (int64_t j = 0; j <= 4; ++j) {
      // Vertical lines at the quarters of the plot width, drawn before the bars so that the bars
      // cover them.
      int32_t x = num_clamp_int32(L + j * (PW - 1) / 4);
      graph_target_line(&out, x, T, x, bottom, grid);
    }
  }
  // The two inner edges and the lengths a full-scale bar reaches from them.
  const int64_t left_edge = cx - gap, right_edge = cx + gap;
  // With L 50, PW 401 and gap 10, cx is 250, the inner edges are 240 and 260, and both reaches are
  // 190. An even PW of 400 leaves the right reach one shorter, 189.
  const double left_reach = static_cast<double>(cx - L - gap);
  const double right_reach = static_cast<double>(static_cast<int64_t>(L) + PW - 1 - cx - gap);
  // The edges are held to the canvas like the bar ends, so the widths computed from them below
  // stay small.
  const int32_t left_edge_col = held_column(static_cast<double>(left_edge), W);
  const int32_t right_edge_col = held_column(static_cast<double>(right_edge), W);
  for (int32_t i = 0; i < n; ++i) {
    // Row bands meet without gap or overlap: a PH of 100 with three elements gives offsets 0 to
    // 32, 33 to 65 and 66 to 99.
    int64_t top = T + static_cast<int64_t>(i) * PH / n;
    int64_t end = T + static_cast<int64_t>(i + 1) * PH / n - 1;
    int64_t centre = (top + end) / 2;
    // The minimum of 1 keeps a row visible when there are more elements than pixel rows: h / 2 is
    // then 0 and the bar is the centre row alone.
    int64_t h = std::max<int64_t>(graph_round_int64(static_cast<double>(end - top + 1) * bar_width), 1);
    int32_t y0 = num_clamp_int32(centre - h / 2), y1 = num_clamp_int32(centre + h / 2);

    double value = lv[static_cast<size_t>(i)];
    // A NULL puts the bar end on the inner edge, the same as a value of 0. In the example above, a
    // value of 50 with max 100 gives 240 - 95 = 145, so the bar covers columns 145 to 239.
    double lx = std::isnan(value) ? static_cast<double>(left_edge)
                                  : static_cast<double>(left_edge) - std::round(left_reach * value / max);
    int32_t lcol = held_column(lx, W);
    const int32_t rows = num_clamp_int32(static_cast<int64_t>(y1) - y0 + 1);
    // Columns lcol .. left_edge_col - 1, at least lcol itself; right_edge_col + 1 .. rcol.
    graph_target_rect(&out, lcol, y0, std::max(left_edge_col - lcol, 1), rows, lc);
    value = rv[static_cast<size_t>(i)];
    // The mirror of the left side: the same value of 50 ends at 260 + 95 = 355 and covers columns
    // 261 to 355.
    double rx = std::isnan(value) ? static_cast<double>(right_edge)
                                  : static_cast<double>(right_edge) + std::round(right_reach * value / max);
    int32_t rcol = held_column(rx, W);
    graph_target_rect(&out, right_edge_col + 1, y0, rcol - right_edge_col, rows, rc_color);
    if (!label_texts.empty()) {
      const rt::string& label = label_texts[static_cast<size_t>(i)];
      // Centred on the axis and drawn after both bars of its row, so the text lies over them when
      // the gap is narrower than the label.
      int64_t x = cx - graph_text_width(label.c_str()) / 2;
      graph_target_text(&out, num_clamp_int32(x), num_clamp_int32(centre - 3), 0, text, label.c_str());
    }
  }
  // The axis comes last and therefore runs over the bars and the labels.
  const int32_t axis_x = num_clamp_int32(cx);
  graph_target_line(&out, axis_x, T, axis_x, bottom, axis);
}

void cmd_graph_butterfly_image(const char* target, const char* left, const char* right,
                               const char* info, const char* labels) {
  // Both raster forms share the renderer; false asks for a new pixel array, true for drawing on an
  // existing one.
  graph_render_butterfly(target, left, right, info, labels, false);
}

void cmd_graph_butterfly_canvas(const char* target, const char* left, const char* right,
                                const char* info, const char* labels) {
  graph_render_butterfly(target, left, right, info, labels, true);
}

void cmd_graph_butterfly_svg(const char*, const char*, const char*, const char*, const char*) {
  rt_raise_error(kGraphMsgButterflySvg);
}

void cmd_graph_butterfly_file(int32_t, const char*, const char*, const char*, const char*, int32_t) {
  rt_raise_error(kGraphMsgButterflyFile);
}
