// RADAR: settings and checks, spoke geometry, and the one renderer of the raster and SVG
// forms. Values and labels are read once, after the checks and before the
// target is touched, so a target that is also the data or labels array draws what was
// checked.
#include "runtime/chart/graph_radar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_plain_target.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

// Everything a renderer draws from, read after the checks.
struct RadarInput {
  int32_t n = 0;
  int32_t levels = 0;
  // Stays above 0, because the fractions are divided by it.
  double max = 1;
  // Angle of spoke 0 in radians, converted from the "startangle" degrees.
  double start_rad = 0;
  rt::vector<double> fractions;  // value / max, NULL as 0
  // Tells whether a labels array was named; labels is filled only in that case, so it is tested
  // before labels is indexed.
  bool has_labels = false;
  rt::vector<rt::string> labels;
};

// graph_radar_options does all the checking and fixes n and max first; only then are the values
// scaled and the labels copied. After this returns, drawing no longer needs the data or labels
// arrays.
RadarInput radar_input(const char* data, const char* info, const char* labels) {
  RadarInput in;
  graph_radar_options(data, info, labels, &in.n, &in.levels, &in.max, &in.start_rad);
  const ArrayDesc* a = array_find_or_error(data);
  in.fractions.assign(static_cast<size_t>(in.n), 0.0);
  for (int32_t i = 0; i < in.n; ++i) {
    double v = 0;
    // An element that yields no value keeps the 0.0 from assign, so its corner sits at the centre.
    // With values 2, 4 and NULL under autoscale, max is 4 and the fractions are 0.5, 1 and 0. With
    // a fixed max of 100 a value of 150 gives 1.5, which graph_radar_point later holds to 1.
    if (graph_array_value(a, i, &v, kGraphMsgRadarValues)) in.fractions[static_cast<size_t>(i)] = v / in.max;
  }
  if (labels != nullptr) {
    in.has_labels = true;
    in.labels = graph_label_texts(labels, in.n);
  }
  return in;
}

// Centre and outer radius in pixels, shared by the rings, spokes, data polygon and label placement
// so that they line up.
struct RadarGeometry {
  int32_t cx, cy, radius;
};

// The shorter side sets the radius. 800 x 600 gives centre (400, 300) and radius 300 - 48 = 252.
// 100 x 100 would leave 50 - 48 = 2, so the minimum of 8 applies and the label room is no longer
// kept.
RadarGeometry radar_geometry(int32_t W, int32_t H) {
  RadarGeometry g{W / 2, H / 2, std::min(W, H) / 2 - kGraphRadarLabelRoom};
  if (g.radius < kGraphRadarMinRadius) g.radius = kGraphRadarMinRadius;
  return g;
}

// The n points at one fraction of the radius, or at each value's fraction.
void ring_points(const RadarGeometry& g, const RadarInput& in, double fraction, int32_t* xs,
                 int32_t* ys) {
  // xs and ys must have room for in.n entries; they are overwritten from the start on each call.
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

// The void pointer must be the RadarChart that cmd_graph_radar_file passes; the cast has no check
// of its own.
void draw_radar_svg(const char* hash, const void* chart) {
  const auto* c = static_cast<const RadarChart*>(chart);
  cmd_graph_radar_svg(hash, c->data, c->info, c->labels);
}

// The same chart drawn as a new image, hence false for the canvas form. Inputs are read and
// checked again by the renderer.
void draw_radar_raster(const char* target, const void* chart) {
  const auto* c = static_cast<const RadarChart*>(chart);
  graph_render_radar(target, c->data, c->info, c->labels, false);
}

}  // namespace

int32_t graph_check_radar_counts(const char* data, const char* labels) {
  int32_t n = graph_array_count(data);
  if (n < 3) rt_raise_error(kGraphMsgRadarCount);
  // A null name means that no labels were given and skips the check. The data count is tested
  // first, so a short series is reported before a label mismatch.
  if (labels != nullptr) {
    int32_t m = pix_usable_element_count(array_find_or_error(labels));
    if (m != n) rt_raise_error(kGraphMsgRadarLabels);
  }
  return n;
}

double graph_radar_range(const char* data, const char* info) {
  // Autoscale is on unless the option is present and equal to 0, so a missing option and any
  // non-zero number both leave it on.
  bool autoscale = !(graph_option_present(info, "autoscale") &&
                     graph_option_number(info, "autoscale", 1) == 0);
  const ArrayDesc* a = array_find_or_error(data);
  int32_t n = graph_array_count(data);
  double largest = 0;
  // The values are walked even when "max" will replace the result, because this loop is also what
  // refuses negative and non-finite data in both modes.
  for (int32_t i = 0; i < n; ++i) {
    double v = 0;
    if (!graph_array_value(a, i, &v, kGraphMsgRadarValues)) continue;
    if (!std::isfinite(v) || v < 0) rt_raise_error(kGraphMsgRadarValues);
    if (v > largest) largest = v;
  }
  double max = largest;
  if (!autoscale) {
    if (!graph_option_present(info, "max")) rt_raise_error(kGraphMsgRadarNeedsMax);
    max = graph_option_number(info, "max", 0);
    if (!std::isfinite(max) || max <= 0) rt_raise_error(kGraphMsgRadarMax);
  }
  // All-zero or all-NULL data leaves largest at 0; returning 1 instead keeps the division in
  // radar_input defined and puts every point at the centre.
  return max > 0 ? max : 1;
}

void graph_radar_options(const char* data, const char* info, const char* labels, int32_t* count,
                         int32_t* levels, double* max, double* startRad) {
  // The outputs are written only at the end, once counts, levels, angle and scale have all passed.
  // The order of the steps decides which error is reported when several settings are bad.
  int32_t n = graph_check_radar_counts(data, labels);
  double wanted = graph_option_number(info, "levels", 5);
  double rounded = std::round(wanted);
  // Finiteness is tested first because comparisons with NaN are false and would let it through.
  // 5.0000000001 is 1e-10 from 5 and counts as 5; 4.5 rounds to 5 but is 0.5 away and is refused.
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
  // The default -90 becomes -pi/2, which points spoke 0 straight up because y grows downwards.
  if (startRad != nullptr) *startRad = M_PI * start / 180.0;
}

void graph_radar_point(int32_t cx, int32_t cy, int32_t radius, int32_t i, int32_t n,
                       double startRad, double fraction, int32_t* x, int32_t* y) {
  // With n = 4 and a start of -90 degrees, spoke 0 is at -90 (up), spoke 1 at 0 (right) and spoke
  // 2 at 90 (down). For centre (400, 300), radius 252 and fraction 0.5 the reach is 126, so spoke
  // 0 gives (400, 174).
  double angle = (static_cast<double>(i) / static_cast<double>(n)) * 2 * M_PI + startRad;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  double reach = static_cast<double>(radius) * fraction;
  // The sum is formed in 64 bits and then clamped, so a centre and offset near the int32 limits
  // cannot overflow.
  if (x != nullptr) *x = num_clamp_int32(static_cast<int64_t>(cx) + graph_round_int64(std::cos(angle) * reach));
  if (y != nullptr) *y = num_clamp_int32(static_cast<int64_t>(cy) + graph_round_int64(std::sin(angle) * reach));
}

namespace {

// The colours of a chart, read in the form's own order.
struct RadarColours {
  GraphFrameColours frame;
  GraphColor line, fill;
};
RadarColours radar_colours(const char* info) {
  // Braced initialisers are evaluated left to right, so the options are read in the order frame,
  // line, fill; keep the members of RadarColours in that order.
  return {graph_frame_colours(info), graph_option_color_or(info, "linecolor", "#ff4040"),
          graph_option_color_or(info, "fillcolor", "#ff404060")};
}

// Where the label of the spoke ending at (px, py) starts: beside the end away from the
// centre, a picture's text by its top left, an SVG text by its baseline.
void radar_label(GraphTarget* t, const RadarGeometry& g, int32_t px, int32_t py, GraphColor c, const rt::string& label) {
  const bool svg = graph_target_is_svg(t);
  // full is the label's width and half the shift that centres it. Pictures use the raster text
  // width, SVG with a font set measures at size 12, and SVG without one estimates 6 units per
  // byte, so a multi-byte character counts more than once.
  int64_t full = 0, half = 0;
  if (!svg) {
    full = graph_text_width(label.c_str());
    half = full / 2;
  } else if (graph_font_is_set()) {
    full = graph_measure_text(label.c_str(), 12);
    half = full / 2;
  } else {
    full = 6 * static_cast<int64_t>(label.size());
    half = 3 * static_cast<int64_t>(label.size());
  }
  // Starts from a centred label, which stays in force on an axis where the spoke end is within 4
  // pixels of the centre. Example: an SVG label of 5 bytes without a font has full 30 and half 15;
  // at spoke end (400, 48) with centre (400, 300) x stays 385 and y becomes 44.
  int64_t x = px - half, y = static_cast<int64_t>(py) - (svg ? 0 : 2);
  // To the right of the centre the text starts 4 pixels past the spoke end; to the left it is
  // moved back by its full width so that it ends 4 pixels before it.
  if (px > static_cast<int64_t>(g.cx) + 4) {
    x = static_cast<int64_t>(px) + 4;
  } else if (px < static_cast<int64_t>(g.cx) - 4) {
    x = px - full - 4;
  }
  if (py > static_cast<int64_t>(g.cy) + 4) {
    y = static_cast<int64_t>(py) + (svg ? 12 : 4);
  } else if (py < static_cast<int64_t>(g.cy) - 4) {
    y = static_cast<int64_t>(py) - (svg ? 4 : 7);
  }
  graph_target_text(t, num_clamp_int32(x), num_clamp_int32(y), 12, c, label.c_str());
}

// The chart: the filled data polygon, the grid rings, the spokes with their labels, the
// data outline. The picture has no title and draws its outline one pixel wide.
void draw_radar(GraphTarget* t, const RadarInput& in, const RadarColours& k, const char* info, int32_t lineWidth) {
  const bool svg = graph_target_is_svg(t);
  RadarGeometry g = radar_geometry(t->width, t->height);
  // One pair of buffers serves the fill, each ring and the outline in turn, so the points must be
  // computed again before each use.
  rt::vector<int32_t> xs(static_cast<size_t>(in.n)), ys(static_cast<size_t>(in.n));
  if (svg) {
    const char* title = graph_option_text(info, "title", "");
    if (text_given(title)) {
      // With a font set the title is centred by its measured width: 200 in a chart 800 wide starts
      // at 300. Without one it starts a fixed 40 left of the middle, whatever its length.
      int64_t x = graph_font_is_set() ? (static_cast<int64_t>(t->width) - graph_measure_text(title, 16)) / 2
                                      : t->width / 2 - 40;
      graph_target_text(t, num_clamp_int32(x), 20, 16, k.frame.text, title);
    }
  }
  data_points(g, in, xs.data(), ys.data());
  // Drawn first so that the rings, spokes and outline that follow lie over the fill and are not
  // covered by it.
  graph_target_polygon(t, xs.data(), ys.data(), in.n, k.fill);
  if (graph_option_flag(info, "grid", true)) {
    for (int32_t j = 1; j <= in.levels; ++j) {
      // The division is done in double. With 5 levels the rings lie at 0.2, 0.4, 0.6, 0.8 and 1,
      // the last one passing through the spoke ends.
      ring_points(g, in, static_cast<double>(j) / in.levels, xs.data(), ys.data());
      graph_target_outline(t, xs.data(), ys.data(), in.n, k.frame.grid, 1);
    }
  }
  for (int32_t i = 0; i < in.n; ++i) {
    int32_t px = 0, py = 0;
    graph_radar_point(g.cx, g.cy, g.radius, i, in.n, in.start_rad, 1.0, &px, &py);
    graph_target_line(t, g.cx, g.cy, px, py, k.frame.axis);
    if (in.has_labels) radar_label(t, g, px, py, k.frame.text, in.labels[static_cast<size_t>(i)]);
  }
  // Needed again because the grid loop has left the last ring's points in xs and ys.
  data_points(g, in, xs.data(), ys.data());
  graph_target_outline(t, xs.data(), ys.data(), in.n, k.line, lineWidth);
}

}  // namespace

void graph_render_radar(const char* target, const char* data, const char* info,
                        const char* labels, bool onCanvas) {
  // Called for its error alone: a missing data array stops the command before any option is looked
  // at.
  array_find_or_error(data);
  RadarInput in = radar_input(data, info, labels);
  GraphRasterTarget t = graph_raster_begin(target, info, onCanvas);
  RadarColours k = radar_colours(info);
  // t goes in by address, and its array and size are taken for drawing only afterwards; keep this
  // before graph_target_raster.
  graph_raster_finish(&t, k.frame.bg);
  GraphTarget out = graph_target_raster(t.array, t.width, t.height);
  draw_radar(&out, in, k, info, 1);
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
  // A width or height of 0 or less falls back to the default instead of being refused.
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  RadarColours k = radar_colours(info);
  // Widths below 1 are raised to 1, so the data outline does not vanish.
  int32_t line_width = std::max(graph_option_int(info, "linewidth", 2), 1);
  // First use of hash: bad data, levels or labels have stopped the program by now and leave its
  // contents as they were.
  GraphTarget out = graph_target_svg(hash, W, H);
  draw_radar(&out, in, k, info, line_width);
}

void cmd_graph_radar_file(int32_t fileIndex, const char* data, const char* info,
                          const char* labels, int32_t line) {
  // Holds only the caller's pointers and lives on this stack frame, so it is valid for the draw
  // callbacks only while the call below runs.
  const RadarChart chart{data, info, labels};
  graph_output_to_index(GraphOutputFamily::kRadar, fileIndex, line, draw_radar_svg, draw_radar_raster,
                        &chart);
}
