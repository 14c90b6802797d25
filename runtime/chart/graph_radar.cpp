// RADAR: settings and checks, spoke geometry, the even-odd polygon fill, the raster and
// the SVG renderers. Values and labels are read once, after the checks and before the
// target is touched, so a target that is also the data or labels array draws what was
// checked.
#include "runtime/chart/graph_radar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_plain_target.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

// Attribute texts of the SVG polygons are formatted into buffers of this size.
constexpr size_t kAttributeBytes = 128;

// Element i (from 0) of the array: false for NULL (or a slot beyond the storage), else
// *value; a text is the values error.
bool radar_value(const ArrayDesc* a, int32_t i, double* value) {
  int64_t slot = static_cast<int64_t>(array_option_base()) + i;
  if (slot >= array_slot_count(a)) return false;
  Value v = array_slot_peek(a, slot);
  if (elem_is_string(&v)) rt_raise_error(kGraphMsgRadarValues);
  if (elem_is_null(&v)) return false;
  *value = elem_to_number(&v);
  return true;
}

// Everything a renderer draws from, read after the checks.
struct RadarInput {
  int32_t n = 0;
  int32_t levels = 0;
  double max = 1;
  double start_rad = 0;
  rt::vector<double> fractions;  // value / max, NULL as 0
  bool has_labels = false;
  rt::vector<rt::string> labels;
};

RadarInput radar_input(const char* data, const char* info, const char* labels) {
  RadarInput in;
  graph_radar_options(data, info, labels, &in.n, &in.levels, &in.max, &in.start_rad);
  const ArrayDesc* a = array_find_or_error(data);
  in.fractions.assign(static_cast<size_t>(in.n), 0.0);
  for (int32_t i = 0; i < in.n; ++i) {
    double v = 0;
    if (radar_value(a, i, &v)) in.fractions[static_cast<size_t>(i)] = v / in.max;
  }
  if (labels != nullptr) {
    in.has_labels = true;
    in.labels = graph_label_texts(labels, in.n);
  }
  return in;
}

struct RadarGeometry {
  int32_t cx, cy, radius;
};

RadarGeometry radar_geometry(int32_t W, int32_t H) {
  RadarGeometry g{W / 2, H / 2, std::min(W, H) / 2 - kGraphRadarLabelRoom};
  if (g.radius < kGraphRadarMinRadius) g.radius = kGraphRadarMinRadius;
  return g;
}

// The n points at one fraction of the radius, or at each value's fraction.
void ring_points(const RadarGeometry& g, const RadarInput& in, double fraction, int32_t* xs,
                 int32_t* ys) {
  for (int32_t i = 0; i < in.n; ++i) {
    graph_radar_point(g.cx, g.cy, g.radius, i, in.n, in.start_rad, fraction, &xs[i], &ys[i]);
  }
}
void data_points(const RadarGeometry& g, const RadarInput& in, int32_t* xs, int32_t* ys) {
  for (int32_t i = 0; i < in.n; ++i) {
    graph_radar_point(g.cx, g.cy, g.radius, i, in.n, in.start_rad,
                      in.fractions[static_cast<size_t>(i)], &xs[i], &ys[i]);
  }
}

// The inputs of one #n chart, handed through the delivery routine to the SVG form.
struct RadarChart {
  const char* data;
  const char* info;
  const char* labels;
};

void draw_radar_svg(const char* hash, const void* chart) {
  const auto* c = static_cast<const RadarChart*>(chart);
  cmd_graph_radar_svg(hash, c->data, c->info, c->labels);
}

void draw_radar_raster(const char* target, const void* chart) {
  const auto* c = static_cast<const RadarChart*>(chart);
  graph_render_radar(target, c->data, c->info, c->labels, false);
}

}  // namespace

int32_t graph_check_radar_counts(const char* data, const char* labels) {
  int32_t n = graph_array_count(data);
  if (n < 3) rt_raise_error(kGraphMsgRadarCount);
  if (labels != nullptr) {
    int32_t m = pix_usable_element_count(array_find_or_error(labels));
    if (m != n) rt_raise_error(kGraphMsgRadarLabels);
  }
  return n;
}

double graph_radar_range(const char* data, const char* info) {
  bool autoscale = !(graph_option_present(info, "autoscale") &&
                     graph_option_number(info, "autoscale", 1) == 0);
  const ArrayDesc* a = array_find_or_error(data);
  int32_t n = graph_array_count(data);
  double largest = 0;
  for (int32_t i = 0; i < n; ++i) {
    double v = 0;
    if (!radar_value(a, i, &v)) continue;
    if (!std::isfinite(v) || v < 0) rt_raise_error(kGraphMsgRadarValues);
    if (v > largest) largest = v;
  }
  double max = largest;
  if (!autoscale) {
    if (!graph_option_present(info, "max")) rt_raise_error(kGraphMsgRadarNeedsMax);
    max = graph_option_number(info, "max", 0);
    if (!std::isfinite(max) || max <= 0) rt_raise_error(kGraphMsgRadarMax);
  }
  return max > 0 ? max : 1;
}

void graph_radar_options(const char* data, const char* info, const char* labels, int32_t* count,
                         int32_t* levels, double* max, double* startRad) {
  int32_t n = graph_check_radar_counts(data, labels);
  double wanted = graph_option_number(info, "levels", 5);
  double rounded = std::round(wanted);
  if (!std::isfinite(wanted) || std::fabs(wanted - rounded) > kGraphRadarLevelsTolerance ||
      rounded < 1 || rounded > kGraphRadarMaxLevels) {
    rt_raise_error(kGraphMsgRadarLevels);
  }
  double start = graph_option_number(info, "startangle", -90);
  if (!std::isfinite(start)) rt_raise_error(kGraphMsgRadarStartAngle);
  double scale = graph_radar_range(data, info);
  if (count != nullptr) *count = n;
  if (levels != nullptr) *levels = static_cast<int32_t>(rounded);
  if (max != nullptr) *max = scale;
  if (startRad != nullptr) *startRad = M_PI * start / 180.0;
}

void graph_radar_point(int32_t cx, int32_t cy, int32_t radius, int32_t i, int32_t n,
                       double startRad, double fraction, int32_t* x, int32_t* y) {
  double angle = (static_cast<double>(i) / static_cast<double>(n)) * 2 * M_PI + startRad;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  double reach = static_cast<double>(radius) * fraction;
  if (x != nullptr) *x = num_clamp_int32(static_cast<int64_t>(cx) + graph_round_int64(std::cos(angle) * reach));
  if (y != nullptr) *y = num_clamp_int32(static_cast<int64_t>(cy) + graph_round_int64(std::sin(angle) * reach));
}

void graph_fill_radar_polygon(ArrayDesc* canvas, int32_t W, int32_t H, const int32_t* xs,
                              const int32_t* ys, int32_t n, uint8_t R, uint8_t G, uint8_t B,
                              uint8_t A) {
  if (n < 3 || xs == nullptr || ys == nullptr) return;
  int32_t ymin = *std::min_element(ys, ys + n), ymax = *std::max_element(ys, ys + n);
  // Rows off the picture would only be dropped.
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, H - 1);
  if (ymin > ymax) return;
  // Edge i meets the rows from its lower to before its upper end row; edges are taken into
  // the active list as the scan reaches their first row and leave it after their last, so
  // each row looks only at the edges it crosses (a radar of many spokes has few per row).
  struct Edge {
    int32_t first, end;  // rows first .. end - 1
    int32_t from;        // vertex index of the edge's start
  };
  rt::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = i + 1 == n ? 0 : i + 1;
    if (ys[i] == ys[j]) continue;
    Edge e{std::min(ys[i], ys[j]), std::max(ys[i], ys[j]), i};
    if (e.end <= ymin || e.first > ymax) continue;
    edges.push_back(e);
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });
  rt::vector<Edge> active;
  rt::vector<int32_t> crossings;
  crossings.reserve(static_cast<size_t>(n));
  size_t next = 0;
  for (int32_t y = ymin; y <= ymax; ++y) {
    while (next < edges.size() && edges[next].first <= y) active.push_back(edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Edge& e) { return e.end <= y; }),
                 active.end());
    crossings.clear();
    for (const Edge& e : active) {
      int32_t i = e.from, j = i + 1 == n ? 0 : i + 1;
      int32_t x0 = xs[i], y0 = ys[i], x1 = xs[j], y1 = ys[j];
      double t = static_cast<double>(y - static_cast<int64_t>(y0)) *
                 (static_cast<double>(x1) - x0) / (static_cast<double>(y1) - y0);
      crossings.push_back(num_clamp_int32(static_cast<int64_t>(x0) + graph_round_int64(t)));
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
      graph_draw_hline(canvas, W, H, crossings[k], crossings[k + 1], y, R, G, B, A);
    }
  }
}

void graph_draw_radar_outline(ArrayDesc* canvas, int32_t W, int32_t H, const int32_t* xs,
                              const int32_t* ys, int32_t n, uint8_t R, uint8_t G, uint8_t B,
                              uint8_t A) {
  if (n < 2 || xs == nullptr || ys == nullptr) return;
  for (int32_t i = 0; i < n; ++i) {
    int32_t j = i + 1 == n ? 0 : i + 1;
    graph_draw_line(canvas, W, H, xs[i], ys[i], xs[j], ys[j], R, G, B, A);
  }
}

void graph_svg_polygon(HashVar* hash, const char* hashName, int32_t* counter, const int32_t* xs,
                       const int32_t* ys, int32_t n, const char* attributes) {
  if (xs == nullptr || ys == nullptr || n < 0) return;
  rt::string e = "<polygon points=\"";
  char point[32];
  for (int32_t i = 0; i < n; ++i) {
    int len = std::snprintf(point, sizeof point, "%d,%d ", xs[i], ys[i]);
    e.append(point, static_cast<size_t>(len));
  }
  e.append("\" ");
  e.append(attributes != nullptr ? attributes : "");
  e.append(" />");
  graph_svg_append(hash, hashName, counter, e.c_str());
}

void graph_render_radar(const char* target, const char* data, const char* info,
                        const char* labels, bool onCanvas) {
  array_find_or_error(data);
  RadarInput in = radar_input(data, info, labels);
  GraphRasterTarget t = graph_raster_begin(target, info, onCanvas);
  GraphColor bg = graph_option_color_or(info, "bgcolor", "#ffffff");
  GraphColor axis = graph_option_color_or(info, "axiscolor", "#000000");
  GraphColor grid = graph_option_color_or(info, "gridcolor", "#d0d0d0");
  GraphColor text = graph_option_color_or(info, "textcolor", "#000000");
  GraphColor line = graph_option_color_or(info, "linecolor", "#ff4040");
  GraphColor fill = graph_option_color_or(info, "fillcolor", "#ff404060");
  graph_raster_finish(&t, bg);
  ArrayDesc* a = t.array;
  const int32_t W = t.width, H = t.height;
  RadarGeometry g = radar_geometry(W, H);
  rt::vector<int32_t> xs(static_cast<size_t>(in.n)), ys(static_cast<size_t>(in.n));

  data_points(g, in, xs.data(), ys.data());
  graph_fill_radar_polygon(a, W, H, xs.data(), ys.data(), in.n, fill.r, fill.g, fill.b, fill.a);
  if (graph_option_flag(info, "grid", true)) {
    for (int32_t j = 1; j <= in.levels; ++j) {
      ring_points(g, in, static_cast<double>(j) / in.levels, xs.data(), ys.data());
      graph_draw_radar_outline(a, W, H, xs.data(), ys.data(), in.n, grid.r, grid.g, grid.b, grid.a);
    }
  }
  for (int32_t i = 0; i < in.n; ++i) {
    int32_t px = 0, py = 0;
    graph_radar_point(g.cx, g.cy, g.radius, i, in.n, in.start_rad, 1.0, &px, &py);
    graph_draw_line(a, W, H, g.cx, g.cy, px, py, axis.r, axis.g, axis.b, axis.a);
    if (!in.has_labels) continue;
    const char* label = in.labels[static_cast<size_t>(i)].c_str();
    int64_t tw = graph_text_width(label);
    int64_t x = px - tw / 2, y = static_cast<int64_t>(py) - 2;
    if (px > static_cast<int64_t>(g.cx) + 4) {
      x = static_cast<int64_t>(px) + 4;
    } else if (px < static_cast<int64_t>(g.cx) - 4) {
      x = px - tw - 4;
    }
    if (py > static_cast<int64_t>(g.cy) + 4) {
      y = static_cast<int64_t>(py) + 4;
    } else if (py < static_cast<int64_t>(g.cy) - 4) {
      y = static_cast<int64_t>(py) - 7;
    }
    graph_draw_text(a, W, H, num_clamp_int32(x), num_clamp_int32(y), label, text.r, text.g, text.b, text.a);
  }
  data_points(g, in, xs.data(), ys.data());
  graph_draw_radar_outline(a, W, H, xs.data(), ys.data(), in.n, line.r, line.g, line.b, line.a);
}

void cmd_graph_radar_image(const char* target, const char* data, const char* info,
                           const char* labels) {
  graph_render_radar(target, data, info, labels, false);
}

void cmd_graph_radar_canvas(const char* target, const char* data, const char* info,
                            const char* labels) {
  graph_render_radar(target, data, info, labels, true);
}

void cmd_graph_radar_svg(const char* hash, const char* data, const char* info, const char* labels) {
  array_find_or_error(data);
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  RadarInput in = radar_input(data, info, labels);
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  GraphColor axis = graph_option_color_or(info, "axiscolor", "#000000");
  GraphColor grid = graph_option_color_or(info, "gridcolor", "#d0d0d0");
  GraphColor text = graph_option_color_or(info, "textcolor", "#000000");
  GraphColor line = graph_option_color_or(info, "linecolor", "#ff4040");
  GraphColor fill = graph_option_color_or(info, "fillcolor", "#ff404060");
  int32_t line_width = std::max(graph_option_int(info, "linewidth", 2), 1);

  HashVar* h = hash_get_or_create(frame_find_hash_owner(hash), hash);
  hash_clear(h);
  char number[16];
  std::snprintf(number, sizeof number, "%d", W);
  hash_set_string(hash, "__svgmeta.width", number);
  std::snprintf(number, sizeof number, "%d", H);
  hash_set_string(hash, "__svgmeta.height", number);
  int32_t counter = 1;

  RadarGeometry g = radar_geometry(W, H);
  rt::vector<int32_t> xs(static_cast<size_t>(in.n)), ys(static_cast<size_t>(in.n));
  const char* title = graph_option_text(info, "title", "");
  if (title != nullptr && title[0] != '\0') {
    int64_t x = graph_font_is_set() ? (static_cast<int64_t>(W) - graph_measure_text(title, 16)) / 2
                                    : W / 2 - 40;
    graph_svg_text(h, hash, &counter, num_clamp_int32(x), 20, 16, text.r, text.g, text.b, text.a, title);
  }
  char attributes[kAttributeBytes];
  data_points(g, in, xs.data(), ys.data());
  std::snprintf(attributes, sizeof attributes, "fill=\"rgba(%u,%u,%u,%.6g)\" stroke=\"none\"",
                fill.r, fill.g, fill.b, fill.a / 255.0);
  graph_svg_polygon(h, hash, &counter, xs.data(), ys.data(), in.n, attributes);
  if (graph_option_flag(info, "grid", true)) {
    std::snprintf(attributes, sizeof attributes,
                  "fill=\"none\" stroke=\"rgba(%u,%u,%u,%.6g)\" stroke-width=\"1\"", grid.r,
                  grid.g, grid.b, grid.a / 255.0);
    for (int32_t j = 1; j <= in.levels; ++j) {
      ring_points(g, in, static_cast<double>(j) / in.levels, xs.data(), ys.data());
      graph_svg_polygon(h, hash, &counter, xs.data(), ys.data(), in.n, attributes);
    }
  }
  const bool font = graph_font_is_set();
  for (int32_t i = 0; i < in.n; ++i) {
    int32_t px = 0, py = 0;
    graph_radar_point(g.cx, g.cy, g.radius, i, in.n, in.start_rad, 1.0, &px, &py);
    graph_svg_line(h, hash, &counter, g.cx, g.cy, px, py, axis.r, axis.g, axis.b, axis.a, 1);
    if (!in.has_labels) continue;
    const rt::string& label = in.labels[static_cast<size_t>(i)];
    int64_t bytes = static_cast<int64_t>(label.size());
    int64_t full = font ? graph_measure_text(label.c_str(), 12) : 6 * bytes;
    int64_t half = font ? graph_measure_text(label.c_str(), 12) / 2 : 3 * bytes;
    int64_t x = px - half, y = py;
    if (px > static_cast<int64_t>(g.cx) + 4) {
      x = static_cast<int64_t>(px) + 4;
    } else if (px < static_cast<int64_t>(g.cx) - 4) {
      x = px - full - 4;
    }
    if (py > static_cast<int64_t>(g.cy) + 4) {
      y = static_cast<int64_t>(py) + 12;
    } else if (py < static_cast<int64_t>(g.cy) - 4) {
      y = static_cast<int64_t>(py) - 4;
    }
    graph_svg_text(h, hash, &counter, num_clamp_int32(x), num_clamp_int32(y), 12, text.r, text.g,
                   text.b, text.a, label.c_str());
  }
  data_points(g, in, xs.data(), ys.data());
  std::snprintf(attributes, sizeof attributes,
                "fill=\"none\" stroke=\"rgba(%u,%u,%u,%.6g)\" stroke-width=\"%d\"", line.r, line.g,
                line.b, line.a / 255.0, line_width);
  graph_svg_polygon(h, hash, &counter, xs.data(), ys.data(), in.n, attributes);
}

void cmd_graph_radar_file(int32_t fileIndex, const char* data, const char* info,
                          const char* labels, int32_t line) {
  const RadarChart chart{data, info, labels};
  graph_output_to_index(GraphOutputFamily::kRadar, fileIndex, line, draw_radar_svg, draw_radar_raster,
                        &chart);
}
