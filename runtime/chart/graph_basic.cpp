// LINE, BAR, HBAR and PIE in raster, SVG and #n form.
#include "runtime/chart/graph_basic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_labels.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

int32_t round_sat(double x) { return num_clamp_int32(graph_round_int64(x)); }
double opacity(uint8_t a) { return a / 255.0; }
bool given(const char* name) { return name != nullptr && name[0] != '\0'; }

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
  if (given(labels) && graph_array_count(labels) != count) rt_raise_error(kGraphMsgLabelsCount);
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
  if (given(axisHash) && given(positions)) rt_raise_error(kGraphMsgAxisAndTicks);
  if (m.x == kTickCustom && !xKeys && !given(positions)) rt_raise_error(kGraphMsgCustomX);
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
  int64_t lo = start + (static_cast<int64_t>(j) * length) / count;
  int64_t hi = start + (static_cast<int64_t>(j + 1) * length) / count - 1;
  if (hi < lo) hi = lo;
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

void raster_pie(ArrayDesc* t, int32_t W, int32_t H, const char* info, const rt::vector<double>& values,
                GraphColor fill) {
  double ir = graph_option_number(info, "innerRadius", 0);
  double a0 = graph_option_number(info, "startangle", -90) * M_PI / 180.0;
  int32_t cx = W / 2, cy = H / 2;
  int32_t r = std::max(std::min(W, H) / 2 - 12, 1);
  check_inner_radius(ir);
  int32_t ri = round_sat(r * ir);
  double total = pie_total(values);
  int32_t k = 0;
  for (double v : values) {
    if (is_gap(v) || !(v > 0)) continue;
    double a1 = a0 + v / total * 2 * M_PI;
    GraphColor c{};
    graph_series_color(info, k++, fill.r, fill.g, fill.b, fill.a, &c.r, &c.g, &c.b, &c.a);
    graph_fill_pie_sector(t, W, H, cx, cy, r, ri, a0, a1, c.r, c.g, c.b, c.a);
    a0 = a1;
  }
}

void raster_axis_chart(ArrayDesc* t, int32_t W, int32_t H, int32_t kind, const GraphBasicInputs& in,
                       const rt::vector<double>& values, BasicRange range, BasicModes modes,
                       const Plot& p, const BasicColors& col) {
  const GraphColor& g = col.grid;
  graph_each_grid_line(graph_grid_counts(in.info), grid_plot(p), GraphGridLines::kEachPosition,
                       [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
                         graph_draw_line(t, W, H, x0, y0, x1, y1, g.r, g.g, g.b, g.a);
                       });
  const GraphColor& a = col.axis;
  int32_t ax = kind == kGraphKindHbar ? graph_map_x(0, range.min, range.max, p.left, p.pw) : p.left;
  graph_draw_line(t, W, H, ax, p.top, ax, p.yb, a.r, a.g, a.b, a.a);
  graph_draw_line(t, W, H, p.left, p.yb, p.left + p.pw - 1, p.yb, a.r, a.g, a.b, a.a);
  const GraphColor& tc = col.text;
  const char* title = graph_option_text(in.info, "title", "");
  const char* xlabel = graph_option_text(in.info, "xlabel", "");
  const char* ylabel = graph_option_text(in.info, "ylabel", "");
  graph_draw_text(t, W, H, num_clamp_int32((static_cast<int64_t>(W) - graph_text_width(title)) / 2), 8,
                  title, tc.r, tc.g, tc.b, tc.a);
  graph_draw_text(t, W, H, num_clamp_int32((static_cast<int64_t>(W) - graph_text_width(xlabel)) / 2),
                  H - 16, xlabel, tc.r, tc.g, tc.b, tc.a);
  graph_draw_text(t, W, H, 4, 4, ylabel, tc.r, tc.g, tc.b, tc.a);
  const int32_t count = static_cast<int32_t>(values.size());
  if (count < 1) return;

  graph_draw_category_labels(t, W, H, p.left, p.top, p.pw, p.yb, count, in.positions, in.labels,
                             tc.r, tc.g, tc.b, tc.a);
  const GraphColor& k = col.tick;
  graph_draw_tick_labels(t, W, H, p.left, p.top, p.pw, p.ph, count, range.min, range.max, in.info,
                         modes.x, modes.y, k.r, k.g, k.b, k.a);
  if (given(in.axisHash)) {
    graph_draw_axis_labels(t, W, H, p.left, p.top, p.pw, p.ph, count, range.min, range.max, in.info,
                           in.axisHash, k.r, k.g, k.b, k.a);
  }

  const GraphColor& lc = col.line;
  const GraphColor& fc = col.fill;
  int32_t barOption = graph_option_int(in.info, "barwidth", 0);
  if (kind == kGraphKindLine) {
    bool drawing = false;
    int32_t px = 0, py = 0;
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) {
        drawing = false;
        continue;
      }
      int32_t x = graph_tick_position(j, count, p.left, p.pw);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      if (drawing) {
        graph_draw_line(t, W, H, px, py, x, y, lc.r, lc.g, lc.b, lc.a);
      } else {
        graph_put_pixel(t, W, H, x, y, lc.r, lc.g, lc.b, lc.a);
      }
      drawing = true;
      px = x;
      py = y;
    }
  } else if (kind == kGraphKindBar) {
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) continue;
      Slot s = bar_slot(j, count, p.left, p.pw, barOption);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      for (int64_t x = s.barStart; x < static_cast<int64_t>(s.barStart) + s.bar; ++x) {
        graph_draw_vline(t, W, H, static_cast<int32_t>(x), y, p.yb, fc.r, fc.g, fc.b, fc.a);
      }
    }
  } else {
    int32_t bx = graph_map_x(0, range.min, range.max, p.left, p.pw);
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) continue;
      Slot s = bar_slot(j, count, p.top, p.ph, barOption);
      int32_t x = graph_map_x(v, range.min, range.max, p.left, p.pw);
      for (int64_t y = s.barStart; y < static_cast<int64_t>(s.barStart) + s.bar; ++y) {
        graph_draw_hline(t, W, H, bx, x, static_cast<int32_t>(y), fc.r, fc.g, fc.b, fc.a);
      }
    }
  }
}

}  // namespace

void cmd_graph_image(int32_t kind, const char* target, const char* data, const char* info,
                     const char* positions, const char* labels, const char* axisHash) {
  graph_render_basic(kind, target, data, info, positions, labels, axisHash, false);
}

void cmd_graph_canvas(int32_t kind, const char* target, const char* data, const char* info,
                      const char* positions, const char* labels, const char* axisHash) {
  graph_render_basic(kind, target, data, info, positions, labels, axisHash, true);
}

void graph_render_basic(int32_t kind, const char* target, const char* data, const char* info,
                        const char* positions, const char* labels, const char* axisHash,
                        bool canvas) {
  array_find_or_error(data);
  check_kind(kind);
  GraphRasterTarget t = graph_raster_begin(target, info, canvas);
  GraphColor bg = graph_option_color(info, "bgcolor");
  BasicColors col = basic_colors(info);
  int32_t count = graph_array_count(data);
  if (kind == kGraphKindHbar || kind == kGraphKindPie) check_labels_count(labels, count);
  BasicRange range = basic_range(kind, data, info);
  // Copied now: preparing the target re-dimensions it, and it may be the data array.
  rt::vector<double> values = read_values(data);
  graph_raster_finish(&t, bg);
  BasicModes modes = basic_modes(info, positions, axisHash);
  const int32_t W = t.width, H = t.height;
  Plot p = basic_plot(info, W, H, modes);
  if (kind == kGraphKindPie) {
    raster_pie(t.array, W, H, info, values, col.fill);
    return;
  }
  GraphBasicInputs in{kind, data, info, positions, labels, axisHash};
  raster_axis_chart(t.array, W, H, kind, in, values, range, modes, p, col);
}

namespace {

struct SvgTarget {
  HashVar* hash;
  const char* name;
  int32_t counter;
  void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphColor c, int32_t w) {
    graph_svg_line(hash, name, &counter, x1, y1, x2, y2, c.r, c.g, c.b, c.a, w);
  }
  void text(int32_t x, int32_t y, int32_t size, GraphColor c, const char* t) {
    graph_svg_text(hash, name, &counter, x, y, size, c.r, c.g, c.b, c.a, t);
  }
  void raw(const char* element) { graph_svg_append(hash, name, &counter, element); }
};

SvgTarget svg_begin(const char* name, int32_t W, int32_t H) {
  HashVar* h = hash_get_or_create(frame_find_hash_owner(name), name);
  hash_clear(h);
  char number[16];
  std::snprintf(number, sizeof number, "%d", W);
  hash_set_string(name, "__svgmeta.width", number);
  std::snprintf(number, sizeof number, "%d", H);
  hash_set_string(name, "__svgmeta.height", number);
  return SvgTarget{h, name, 1};
}

// x of a centred SVG title: measured with a graph font, else the fixed offset.
int32_t svg_title_x(const char* text, int32_t W, int32_t size, int32_t fallbackHalf) {
  if (graph_font_is_set()) {
    return num_clamp_int32((static_cast<int64_t>(W) - graph_measure_text(text, size)) / 2);
  }
  return num_clamp_int32(static_cast<int64_t>(W) / 2 - fallbackHalf);
}

void svg_pie(SvgTarget& s, int32_t W, int32_t H, const GraphBasicInputs& in,
             const rt::vector<double>& values, const BasicColors& col) {
  double ir = graph_option_number(in.info, "innerRadius", 0);
  double a0 = graph_option_number(in.info, "startangle", -90) * M_PI / 180.0;
  int32_t cx = W / 2, cy = H / 2;
  int32_t r = std::min(W, H) / 2 - 28;
  check_labels_count(in.labels, static_cast<int32_t>(values.size()));
  r = std::max(r, 1);
  check_inner_radius(ir);
  int32_t ri = round_sat(r * ir);
  const char* title = graph_option_text(in.info, "title", "");
  s.text(svg_title_x(title, W, 16, 40), 20, 16, col.text, title);
  double total = pie_total(values);
  ArrayDesc* labelArray = given(in.labels) ? array_find_or_error(in.labels) : nullptr;
  const int64_t base = array_option_base();
  int32_t k = 0;
  char e[kGraphPieElementBytes];
  for (size_t j = 0; j < values.size(); ++j) {
    double v = values[j];
    if (is_gap(v) || !(v > 0)) continue;
    double a1 = a0 + v / total * 2 * M_PI;
    GraphColor c{};
    graph_series_color(in.info, k++, col.fill.r, col.fill.g, col.fill.b, col.fill.a, &c.r, &c.g,
                       &c.b, &c.a);
    double p0x = cx + r * std::cos(a0), p0y = cy + r * std::sin(a0);
    double p1x = cx + r * std::cos(a1), p1y = cy + r * std::sin(a1);
    double q0x = cx + ri * std::cos(a0), q0y = cy + ri * std::sin(a0);
    double q1x = cx + ri * std::cos(a1), q1y = cy + ri * std::sin(a1);
    int large = a1 - a0 > M_PI ? 1 : 0;
    bool full = a1 - a0 >= 2 * M_PI - 1e-9;
    if (full && ri < 1) {
      std::snprintf(e, sizeof e, "<circle cx=\"%d\" cy=\"%d\" r=\"%d\" fill=\"rgba(%u,%u,%u,%.6g)\" />",
                    cx, cy, r, c.r, c.g, c.b, opacity(c.a));
    } else if (full) {
      std::snprintf(e, sizeof e,
                    "<path d=\"M %d %d a %d %d 0 1 0 %d 0 a %d %d 0 1 0 -%d 0 M %d %d a %d %d 0 1 1 "
                    "%d 0 a %d %d 0 1 1 -%d 0\" fill-rule=\"evenodd\" fill=\"rgba(%u,%u,%u,%.6g)\" />",
                    cx - r, cy, r, r, 2 * r, r, r, 2 * r, cx - ri, cy, ri, ri, 2 * ri, ri, ri, 2 * ri,
                    c.r, c.g, c.b, opacity(c.a));
    } else if (ri < 1) {
      std::snprintf(e, sizeof e,
                    "<path d=\"M %d %d L %.3f %.3f A %d %d 0 %d 1 %.3f %.3f Z\" "
                    "fill=\"rgba(%u,%u,%u,%.6g)\" />",
                    cx, cy, p0x, p0y, r, r, large, p1x, p1y, c.r, c.g, c.b, opacity(c.a));
    } else {
      std::snprintf(e, sizeof e,
                    "<path d=\"M %.3f %.3f A %d %d 0 %d 1 %.3f %.3f L %.3f %.3f A %d %d 0 %d 0 %.3f "
                    "%.3f Z\" fill-rule=\"evenodd\" fill=\"rgba(%u,%u,%u,%.6g)\" />",
                    p0x, p0y, r, r, large, p1x, p1y, q1x, q1y, ri, ri, large, q0x, q0y, c.r, c.g,
                    c.b, opacity(c.a));
    }
    s.raw(e);
    if (labelArray != nullptr && base + static_cast<int64_t>(j) < array_slot_count(labelArray)) {
      Value l = array_slot_peek(labelArray, base + static_cast<int64_t>(j));
      s.text(W - 110, num_clamp_int32(static_cast<int64_t>(j) * 14 + 38), 11, col.text,
             elem_to_byte_text(&l));
    }
    a0 = a1;
  }
}

void svg_axis_chart(SvgTarget& s, int32_t W, int32_t H, const GraphBasicInputs& in,
                    const rt::vector<double>& values, BasicRange range, BasicModes modes,
                    const Plot& p, const BasicColors& col, int32_t lineWidth, int32_t barOption) {
  const int32_t kind = in.kind;
  GraphGridCounts grid = graph_grid_counts(in.info);
  graph_svg_reserve_grid(s.counter, grid);
  graph_each_grid_line(grid, grid_plot(p), GraphGridLines::kEveryLine,
                       [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) { s.line(x0, y0, x1, y1, col.grid, 1); });
  int32_t ax = kind == kGraphKindHbar ? graph_map_x(0, range.min, range.max, p.left, p.pw) : p.left;
  s.line(ax, p.top, ax, p.yb, col.axis, 1);
  s.line(p.left, p.yb, p.left + p.pw - 1, p.yb, col.axis, 1);
  const char* title = graph_option_text(in.info, "title", "");
  const char* xlabel = graph_option_text(in.info, "xlabel", "");
  const char* ylabel = graph_option_text(in.info, "ylabel", "");
  s.text(svg_title_x(title, W, 16, 40), 20, 16, col.text, title);
  s.text(svg_title_x(xlabel, W, 12, 30), H - 8, 12, col.text, xlabel);
  s.text(4, 14, 12, col.text, ylabel);
  const int32_t count = static_cast<int32_t>(values.size());
  check_labels_count(in.labels, count);
  if (count < 1) return;
  graph_svg_category_labels(s.hash, s.name, &s.counter, W, H, p.left, p.top, p.pw, p.yb, count,
                            in.positions, in.labels, col.text.r, col.text.g, col.text.b, col.text.a);
  const GraphColor& k = col.tick;
  graph_svg_tick_labels(s.hash, s.name, &s.counter, p.left, p.top, p.pw, p.ph, count, range.min,
                        range.max, in.info, modes.x, modes.y, k.r, k.g, k.b, k.a);
  if (given(in.axisHash)) {
    graph_svg_axis_labels(s.hash, s.name, &s.counter, p.left, p.top, p.pw, p.ph, count, range.min,
                          range.max, in.info, in.axisHash, k.r, k.g, k.b, k.a);
  }
  if (kind == kGraphKindLine) {
    bool drawing = false;
    int32_t px = 0, py = 0;
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) {
        drawing = false;
        continue;
      }
      int32_t x = graph_tick_position(j, count, p.left, p.pw);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      if (drawing) s.line(px, py, x, y, col.line, lineWidth);
      drawing = true;
      px = x;
      py = y;
    }
  } else if (kind == kGraphKindBar) {
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) continue;
      Slot sl = bar_slot(j, count, p.left, p.pw, barOption);
      int32_t y = graph_map_y(v, range.min, range.max, p.top, p.ph);
      for (int64_t x = sl.barStart; x < static_cast<int64_t>(sl.barStart) + sl.bar; ++x) {
        s.line(static_cast<int32_t>(x), y, static_cast<int32_t>(x), p.yb, col.fill, 1);
      }
    }
  } else {
    int32_t bx = graph_map_x(0, range.min, range.max, p.left, p.pw);
    ArrayDesc* labelArray = given(in.labels) ? array_find_or_error(in.labels) : nullptr;
    const int64_t base = array_option_base();
    for (int32_t j = 0; j < count; ++j) {
      double v = values[static_cast<size_t>(j)];
      if (is_gap(v)) continue;
      Slot sl = bar_slot(j, count, p.top, p.ph, barOption);
      int32_t x = graph_map_x(v, range.min, range.max, p.left, p.pw);
      for (int64_t y = sl.barStart; y < static_cast<int64_t>(sl.barStart) + sl.bar; ++y) {
        s.line(bx, static_cast<int32_t>(y), x, static_cast<int32_t>(y), col.fill, 1);
      }
      if (labelArray != nullptr && base + j < array_slot_count(labelArray)) {
        Value l = array_slot_peek(labelArray, base + j);
        int32_t centre = num_clamp_int32((static_cast<int64_t>(sl.lo) + sl.hi) / 2);
        s.text(4, num_clamp_int32(static_cast<int64_t>(centre) + 4), 11, col.text, elem_to_byte_text(&l));
      }
    }
  }
}

}  // namespace

void cmd_graph_svg(int32_t kind, const char* hash, const char* data, const char* info,
                   const char* positions, const char* labels, const char* axisHash) {
  array_find_or_error(data);
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  check_kind(kind);
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  BasicColors col = basic_colors(info);
  BasicRange range = basic_range(kind, data, info);
  graph_option_grid(info, 'x');
  graph_option_grid(info, 'y');
  int32_t lineWidth = std::max(graph_option_int(info, "linewidth", 2), 1);
  int32_t barOption = graph_option_int(info, "barwidth", 0);
  BasicModes modes = basic_modes(info, positions, axisHash);
  Plot p = basic_plot(info, W, H, modes);
  SvgTarget s = svg_begin(hash, W, H);
  rt::vector<double> values = read_values(data);
  GraphBasicInputs in{kind, data, info, positions, labels, axisHash};
  if (kind == kGraphKindPie) {
    svg_pie(s, W, H, in, values, col);
    return;
  }
  svg_axis_chart(s, W, H, in, values, range, modes, p, col, lineWidth, barOption);
}

namespace {

struct BasicFileChart {
  GraphBasicInputs in;
};

void draw_basic_svg(const char* hash, const void* chart) {
  const auto* c = static_cast<const BasicFileChart*>(chart);
  cmd_graph_svg(c->in.kind, hash, c->in.data, c->in.info, c->in.positions, c->in.labels,
                c->in.axisHash);
}

void draw_basic_raster(const char* target, const void* chart) {
  const auto* c = static_cast<const BasicFileChart*>(chart);
  graph_render_basic(c->in.kind, target, c->in.data, c->in.info, c->in.positions, c->in.labels,
                     c->in.axisHash, false);
}

}  // namespace

void cmd_graph_file(int32_t kind, int32_t n, const char* data, const char* info,
                    const char* positions, const char* labels, const char* axisHash, int32_t line) {
  BasicFileChart chart{{kind, data, info, positions, labels, axisHash}};
  graph_output_to_index(GraphOutputFamily::kBasic, n, line, draw_basic_svg, draw_basic_raster,
                        &chart);
}
