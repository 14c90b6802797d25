// LINE, BAR, HBAR and PIE: each form prepares the chart in its own order of checks, then
// one renderer draws it through the raster or the SVG side of a GraphTarget.
#include "runtime/chart/graph_basic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {


void check_kind(int32_t kind) {
  if (kind < kGraphKindLine || kind > kGraphKindPie) rt_raise_error(kGraphMsgUnsupported);
}

// The data values copied out of the array (NULL for a gap), so the chart never reads the
// array again once its target has been prepared.
rt::vector<double> read_values(const char* data) {
  int32_t count = graph_array_count(data);
  rt::vector<double> values(static_cast<size_t>(count), NAN);
  ArrayDesc* a = array_find_or_error(data);
  const int64_t base = array_option_base();
  const int64_t held = std::min<int64_t>(count, array_slot_count(a) - base);
  for (int64_t j = 0; j < held; ++j) {
    Value v = array_slot_peek(a, base + j);
    if (graph_element_is_number(&v)) values[static_cast<size_t>(j)] = elem_to_number(&v);
  }
  return values;
}

bool is_gap(double v) { return std::isnan(v); }

// Value range, autoscale-off check and HBAR widening (shared by both renderers).
struct BasicRange {
  double min, max;
};
BasicRange basic_range(int32_t kind, const char* data, const char* info) {
  bool autoscale = graph_option_flag(info, "autoscale", true);
  BasicRange r{graph_option_number(info, "min", 0), graph_option_number(info, "max", 100)};
  graph_value_range(data, autoscale, &r.min, &r.max, nullptr);
  if (!autoscale) {
    r.min = graph_option_number(info, "min", 0);
    r.max = graph_option_number(info, "max", 100);
    if (!(r.max > r.min)) rt_raise_error(kGraphMsgAutoscaleRange);
  } else if (kind == kGraphKindHbar) {
    r.min = std::min(r.min, 0.0);
    r.max = std::max(r.max, 0.0);
  }
  return r;
}

void check_labels_count(const char* labels, int32_t count) {
  if (text_given(labels) && graph_array_count(labels) != count) rt_raise_error(kGraphMsgLabelsCount);
}

// Tick-label modes and their three checks.
struct BasicModes {
  TickLabelMode x, y;
};
BasicModes basic_modes(const char* info, const char* positions, const char* axisHash) {
  bool xKeys = graph_axis_hash_count(axisHash, 'x') > 0;
  bool yKeys = graph_axis_hash_count(axisHash, 'y') > 0;
  BasicModes m{graph_parse_tick_label_mode(info, "xticklabels", xKeys),
               graph_parse_tick_label_mode(info, "yticklabels", yKeys)};
  if (text_given(axisHash) && text_given(positions)) rt_raise_error(kGraphMsgAxisAndTicks);
  if (m.x == kTickCustom && !xKeys && !text_given(positions)) rt_raise_error(kGraphMsgCustomX);
  if (m.y == kTickCustom && !yKeys) rt_raise_error(kGraphMsgCustomY);
  return m;
}

struct Plot {
  int32_t left, right, top, bottom;  // margins
  int32_t pw, ph, yb;
};
Plot basic_plot(const char* info, int32_t W, int32_t H, BasicModes m) {
  Plot p{};
  graph_compute_margins(info, W, H, m.x, m.y, graph_option_number(info, "xtickangle", 0),
                        graph_option_tick_font_size(info), &p.left, &p.right, &p.top, &p.bottom);
  p.pw = graph_plot_width(W, p.left, p.right);
  p.ph = graph_plot_height(H, p.top, p.bottom);
  p.yb = num_clamp_int32(static_cast<int64_t>(p.top) + p.ph - 1);
  return p;
}

// A slot of count along length from start: first and last pixel, and the bar's first
// pixel and thickness inside it.
struct Slot {
  int32_t lo, hi, barStart, bar;
};
Slot bar_slot(int32_t j, int32_t count, int32_t start, int32_t length, int32_t barOption) {
  Slot s{};
  const GraphSlotSpan span = graph_slot_span(j, count, start, length);
  const int64_t lo = span.lo, hi = span.hi;
  int64_t width = hi - lo + 1;
  int64_t bar = barOption > 0 ? barOption : (width * 8) / 10;
  bar = std::clamp<int64_t>(bar, 1, width);
  int64_t centre = (lo + hi) / 2;
  s.lo = num_clamp_int32(lo);
  s.hi = num_clamp_int32(hi);
  s.barStart = num_clamp_int32(centre - bar / 2);
  s.bar = num_clamp_int32(bar);
  return s;
}

GraphGridPlot grid_plot(const Plot& p) { return {p.left, p.top, p.pw, p.ph, p.left + p.pw - 1, p.yb}; }

struct BasicColors {
  GraphColor axis, grid, text, tick, line, fill;
};
BasicColors basic_colors(const char* info) {
  return {graph_option_color(info, "axiscolor"), graph_option_color(info, "gridcolor"),
          graph_option_color(info, "textcolor"), graph_option_color(info, "ticklabelcolor"),
          graph_option_color(info, "linecolor"), graph_option_color(info, "fillcolor")};
}

// The PIE checks shared by both forms: ri from ir, values and their total.
double pie_total(const rt::vector<double>& values) {
  double total = 0;
  for (double v : values) {
    if (is_gap(v)) continue;
    if (!std::isfinite(v) || v < 0) rt_raise_error(kGraphMsgPieValues);
    total += v;
  }
  if (!(total > 0)) rt_raise_error(kGraphMsgPieTotal);
  return total;
}
void check_inner_radius(double ir) {
  if (!std::isfinite(ir) || ir < 0 || ir >= 1) rt_raise_error(kGraphMsgInnerRadius);
}

// Everything the renderer draws from, settled by the form's own steps.
struct BasicChart {
  GraphBasicInputs in;
  rt::vector<double> values;
  BasicRange range;
  BasicModes modes;
  Plot p;
  BasicColors col;
  int32_t lineWidth;  // the SVG line's stroke; a picture's line is one pixel wide
  int32_t barOption;
};

// x of a centred SVG title: measured with a graph font, else the fixed offset.
int32_t svg_title_x(const char* text, int32_t W, int32_t size, int32_t fallbackHalf) {
  if (graph_font_is_set()) {
    return num_clamp_int32((static_cast<int64_t>(W) - graph_measure_text(text, size)) / 2);
  }
  return num_clamp_int32(static_cast<int64_t>(W) / 2 - fallbackHalf);
}

// Title, x label and y label: a picture puts them by their raster width, SVG by its own
// sizes and offsets.
void draw_titles(GraphTarget* t, const BasicChart& c) {
  const int32_t W = t->width, H = t->height;
  const char* title = graph_option_text(c.in.info, "title", "");
  const char* xlabel = graph_option_text(c.in.info, "xlabel", "");
  const char* ylabel = graph_option_text(c.in.info, "ylabel", "");
  if (graph_target_is_svg(t)) {
    graph_target_text(t, svg_title_x(title, W, 16, 40), 20, 16, c.col.text, title);
    graph_target_text(t, svg_title_x(xlabel, W, 12, 30), H - 8, 12, c.col.text, xlabel);
    graph_target_text(t, 4, 14, 12, c.col.text, ylabel);
    return;
  }
  graph_target_text(t, num_clamp_int32((static_cast<int64_t>(W) - graph_text_width(title)) / 2), 8, 0,
                    c.col.text, title);
  graph_target_text(t, num_clamp_int32((static_cast<int64_t>(W) - graph_text_width(xlabel)) / 2), H - 16, 0,
                    c.col.text, xlabel);
  graph_target_text(t, 4, 4, 0, c.col.text, ylabel);
}

// The SVG forms name slice j (and HBAR bar j) from label element j.
const char* label_text(const ArrayDesc* labels, int64_t j) {
  if (labels == nullptr || array_option_base() + j >= array_slot_count(labels)) return nullptr;
  Value l = array_slot_peek(labels, array_option_base() + j);
  return elem_to_byte_text(&l);
}

// The pie: a picture fills its sectors around a radius 12 pixels inside the picture; SVG
// leaves 28 for its title above and its legend beside.
void draw_pie(GraphTarget* t, const BasicChart& c) {
  const bool svg = graph_target_is_svg(t);
  const int32_t W = t->width, H = t->height;
  double ir = graph_option_number(c.in.info, "innerRadius", 0);
  double a0 = graph_option_number(c.in.info, "startangle", -90) * M_PI / 180.0;
  int32_t cx = W / 2, cy = H / 2;
  int32_t r = std::min(W, H) / 2 - (svg ? 28 : 12);
  if (svg) check_labels_count(c.in.labels, static_cast<int32_t>(c.values.size()));
  r = std::max(r, 1);
  check_inner_radius(ir);
  int32_t ri = graph_round_int32(r * ir);
  if (svg) {
    const char* title = graph_option_text(c.in.info, "title", "");
    graph_target_text(t, svg_title_x(title, W, 16, 40), 20, 16, c.col.text, title);
  }
  double total = pie_total(c.values);
  const ArrayDesc* labels = svg && text_given(c.in.labels) ? array_find_or_error(c.in.labels) : nullptr;
  // A picture paints all its slices in one pass over the disc once their angles are known;
  // SVG writes each slice's element (and its legend row) in turn.
  rt::vector<GraphPieSlice> slices;
  int32_t k = 0;
  for (size_t j = 0; j < c.values.size(); ++j) {
    double v = c.values[j];
    if (is_gap(v) || !(v > 0)) continue;
    double a1 = a0 + v / total * 2 * M_PI;
    GraphColor colour = graph_series_color(c.in.info, k++, c.col.fill);
    if (!svg) {
      slices.push_back({a0, a1, colour});
      a0 = a1;
      continue;
    }
    graph_target_sector(t, {cx, cy, r, ri, a0, a1}, colour);
    if (const char* name = label_text(labels, static_cast<int64_t>(j))) {
      graph_target_text(t, W - 110, num_clamp_int32(static_cast<int64_t>(j) * 14 + 38), 11, c.col.text, name);
    }
    a0 = a1;
  }
  if (!svg) graph_fill_pie(t->array, W, H, cx, cy, r, ri, slices.data(), slices.size());
}

void draw_axis_chart(GraphTarget* t, const BasicChart& c) {
  const bool svg = graph_target_is_svg(t);
  const int32_t kind = c.in.kind;
  const Plot& p = c.p;
  const BasicRange& range = c.range;
  graph_target_grid(t, graph_grid_counts(c.in.info), grid_plot(p), c.col.grid);
  int32_t ax = kind == kGraphKindHbar ? graph_map_x(0, range.min, range.max, p.left, p.pw) : p.left;
  graph_target_line(t, ax, p.top, ax, p.yb, c.col.axis);
  graph_target_line(t, p.left, p.yb, p.left + p.pw - 1, p.yb, c.col.axis);
  draw_titles(t, c);
  const int32_t count = static_cast<int32_t>(c.values.size());
  // A picture checked its labels before its target was prepared.
  if (svg) check_labels_count(c.in.labels, count);
  if (count < 1) return;

  GraphAxisFrame f{p.left, p.top, p.pw, p.ph, p.yb, count, range.min, range.max};
  f.categoriesDown = kind == kGraphKindHbar;
  // The SVG form names HBAR's bars at the left edge from the labels array; those names are
  // its category axis, so neither the tick arrays' names nor AUTO category numbers are
  // written over them.
  const bool svgBarNames = svg && kind == kGraphKindHbar && text_given(c.in.labels);
  if (!svgBarNames) graph_target_category_labels(t, f, c.in.positions, c.in.labels, c.col.text);
  graph_target_tick_labels(t, f, c.in.info, c.modes.x, svgBarNames ? kTickOff : c.modes.y, c.col.tick);
  if (text_given(c.in.axisHash)) graph_target_axis_labels(t, f, c.in.info, c.in.axisHash, c.col.tick);

  if (kind == kGraphKindLine) {
    // A gap ends the line; a picture marks where each new run starts.
    bool drawing = false;
    int32_t px = 0, py = 0;
    for (int32_t j = 0; j < count; ++j) {
      double v = c.values[static_cast<size_t>(j)];
      if (is_gap(v)) {
        drawing = false;
        continue;
      }
      int32_t x = graph_tick_position(j, count, p.left, p.pw);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      if (drawing) {
        graph_target_line(t, px, py, x, y, c.col.line, svg ? c.lineWidth : 1);
      } else if (!svg) {
        graph_put_pixel(t->array, t->width, t->height, x, y, c.col.line);
      }
      drawing = true;
      px = x;
      py = y;
    }
    return;
  }
  const bool horizontal = kind == kGraphKindHbar;
  const int32_t bx = graph_map_x(0, range.min, range.max, p.left, p.pw);
  const ArrayDesc* labels = svg && horizontal && text_given(c.in.labels) ? array_find_or_error(c.in.labels) : nullptr;
  for (int32_t j = 0; j < count; ++j) {
    double v = c.values[static_cast<size_t>(j)];
    if (is_gap(v)) continue;
    // One line per row (HBAR) or column (BAR) of the bar.
    if (horizontal) {
      Slot sl = bar_slot(j, count, p.top, p.ph, c.barOption);
      int32_t x = graph_map_x(v, range.min, range.max, p.left, p.pw);
      for (int64_t y = sl.barStart; y < static_cast<int64_t>(sl.barStart) + sl.bar; ++y) {
        graph_target_line(t, bx, static_cast<int32_t>(y), x, static_cast<int32_t>(y), c.col.fill);
      }
      if (const char* name = label_text(labels, j)) {
        int32_t centre = num_clamp_int32((static_cast<int64_t>(sl.lo) + sl.hi) / 2);
        graph_target_text(t, 4, num_clamp_int32(static_cast<int64_t>(centre) + 4), 11, c.col.text, name);
      }
    } else {
      Slot sl = bar_slot(j, count, p.left, p.pw, c.barOption);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      for (int64_t x = sl.barStart; x < static_cast<int64_t>(sl.barStart) + sl.bar; ++x) {
        graph_target_line(t, static_cast<int32_t>(x), y, static_cast<int32_t>(x), p.yb, c.col.fill);
      }
    }
  }
}

void draw_basic(GraphTarget* t, const BasicChart& c) {
  if (c.in.kind == kGraphKindPie) {
    draw_pie(t, c);
  } else {
    draw_axis_chart(t, c);
  }
}

}  // namespace

void cmd_graph_image(int32_t kind, const char* target, const char* data, const char* info,
                     const char* positions, const char* labels, const char* axisHash) {
  graph_render_basic({kind, data, info, positions, labels, axisHash}, target, false);
}

void cmd_graph_canvas(int32_t kind, const char* target, const char* data, const char* info,
                      const char* positions, const char* labels, const char* axisHash) {
  graph_render_basic({kind, data, info, positions, labels, axisHash}, target, true);
}

void graph_render_basic(const GraphBasicInputs& in, const char* target, bool canvas) {
  array_find_or_error(in.data);
  check_kind(in.kind);
  GraphRasterTarget rt = graph_raster_begin(target, in.info, canvas);
  GraphColor bg = graph_option_color(in.info, "bgcolor");
  BasicChart c{in, {}, {}, {}, {}, basic_colors(in.info), 1, graph_option_int(in.info, "barwidth", 0)};
  int32_t count = graph_array_count(in.data);
  if (in.kind == kGraphKindHbar || in.kind == kGraphKindPie) check_labels_count(in.labels, count);
  c.range = basic_range(in.kind, in.data, in.info);
  // Copied now: preparing the target re-dimensions it, and it may be the data array.
  c.values = read_values(in.data);
  graph_raster_finish(&rt, bg);
  c.modes = basic_modes(in.info, in.positions, in.axisHash);
  c.p = basic_plot(in.info, rt.width, rt.height, c.modes);
  GraphTarget t = graph_target_raster(rt.array, rt.width, rt.height);
  draw_basic(&t, c);
}

void cmd_graph_svg(int32_t kind, const char* hash, const char* data, const char* info,
                   const char* positions, const char* labels, const char* axisHash) {
  array_find_or_error(data);
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  check_kind(kind);
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  BasicChart c{{kind, data, info, positions, labels, axisHash}, {}, {}, {}, {}, basic_colors(info), 1, 0};
  c.range = basic_range(kind, data, info);
  c.lineWidth = std::max(graph_option_int(info, "linewidth", 2), 1);
  c.barOption = graph_option_int(info, "barwidth", 0);
  c.modes = basic_modes(info, positions, axisHash);
  c.p = basic_plot(info, W, H, c.modes);
  // From here on a target that is also the info hash has been emptied: the options read
  // while drawing take their defaults then.
  GraphTarget t = graph_target_svg(hash, W, H);
  c.values = read_values(data);
  draw_basic(&t, c);
}

namespace {

void draw_basic_svg(const char* hash, const void* chart) {
  const auto* in = static_cast<const GraphBasicInputs*>(chart);
  cmd_graph_svg(in->kind, hash, in->data, in->info, in->positions, in->labels, in->axisHash);
}

void draw_basic_raster(const char* target, const void* chart) {
  graph_render_basic(*static_cast<const GraphBasicInputs*>(chart), target, false);
}

}  // namespace

void cmd_graph_file(int32_t kind, int32_t n, const char* data, const char* info,
                    const char* positions, const char* labels, const char* axisHash, int32_t line) {
  const GraphBasicInputs in{kind, data, info, positions, labels, axisHash};
  graph_output_to_index(GraphOutputFamily::kBasic, n, line, draw_basic_svg, draw_basic_raster, &in);
}
