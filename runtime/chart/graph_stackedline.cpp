// The stacked line chart: options and checks, the cumulative table, the 5 x 5 grid, the
// clipped bands and top lines, the size-11 texts, in raster or SVG form.
#include "runtime/chart/graph_stackedline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_series.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/shapes/font_text.h"

namespace {


// x rounded half away from zero and held to a byte.
uint8_t round_byte(double x) {
  int64_t v = graph_round_int64(x);
  // The clamp comes before the cast because a byte would wrap: 256 would turn into 0.
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int32_t row_of(double v, double ymin, double ymax, int32_t top, int32_t height) {
  return graph_map_y(v, ymin, ymax, top, height);
}

// One number of an element text in the "C" locale.
void append_number(rt::string* out, const char* format, double v) {
  char buffer[64];
  int n = plat_format_double_c(buffer, sizeof buffer, format, v);
  // A length beyond the buffer is cut to the 63 characters it can hold, and a result of 0 or less
  // appends nothing.
  if (n > 0) out->append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// The FontState kept whole for the length of a scope.
struct FontStateKeeper {
  // The copy is taken on construction and written back by the destructor, so each way out of the
  // scope restores the program's own font. Used around graph_select_default_font.
  FontState saved = *font_state();
  ~FontStateKeeper() { *font_state() = saved; }
};

// The cumulative table: (S + 1) rows of N values, row 0 all zero.
struct CumulativeTable {
  // Comes from mem_calloc and is freed by the destructor, so the table must not be copied: two
  // copies would free the same cells.
  double* cells = nullptr;
  int64_t n = 0;
  ~CumulativeTable() { mem_free(cells); }
  // Band j lies between row j and row j + 1. As n is 64-bit, the index is computed in 64 bits as
  // well; with n = 3, row 1 and i 2 give cell 5.
  double at(int32_t row, int32_t i) const { return cells[row * n + i]; }
};

}  // namespace

int32_t graph_check_stackedline_size(const char* info, const char* key, double fallback) {
  double x = graph_option_number(info, key, fallback);
  // The limits are tested before rounding, so 0.6 is refused although it would round to 1. The
  // finite test is needed because NaN passes both comparisons.
  if (!std::isfinite(x) || x < 1 || x > kStackedLineMaxSide) rt_raise_error(kGraphMsgStackedLineSize);
  return graph_round_int32(x);
}

// Overwrites the shared font state, so a caller must hold a FontStateKeeper first. The colour is
// left as it was; graph_stackedline_text sets it afterwards.
void graph_select_default_font() {
  FontState* f = font_state();
  f->isDefault = 0;
  std::snprintf(f->name, sizeof f->name, "%s", "Arial");
  std::snprintf(f->style, sizeof f->style, "%s", "Regular");
  f->size = kStackedLineTextSize;
}

void graph_stackedline_text(GraphTarget* target, int32_t x, int32_t y, const char* text,
                            GraphColor c) {
  if (!text_given(text)) return;
  if (graph_target_is_svg(target)) {
    // Callers give one y for all target kinds, and SVG places text by its baseline, so 10 is added
    // here: y 6 becomes 16.
    graph_svg_text(target, x, num_clamp_int32(static_cast<int64_t>(y) + 10), kStackedLineTextSize, c, text);
    return;
  }
  // A font chosen by the program comes first, then the default font through font_draw_text_gdi,
  // and the built-in text if that call returns 0.
  if (graph_font_is_set()) {
    graph_draw_font_text(target->array, target->width, target->height, x, y, text, kStackedLineTextSize, c);
    return;
  }
  // Must be made before the default font is selected, or the program's font settings would be
  // lost.
  FontStateKeeper keep;
  graph_select_default_font();
  FontState* f = font_state();
  f->r = c.r;
  f->g = c.g;
  f->b = c.b;
  f->a = c.a;
  if (font_draw_text_gdi(target->array, target->width, target->height, x, y, text) == 0) {
    graph_draw_builtin_text(target->array, target->width, target->height, x, y, text, c);
  }
}

int32_t graph_stackedline_text_width(const char* text) {
  // The same font choice as in graph_stackedline_text, so that centring goes by the font being
  // tried first there.
  if (graph_font_is_set()) return graph_measure_text(text, kStackedLineTextSize);
  // Starts at zero, so a measurement that leaves it untouched gives the width 0.
  TextMetrics m{};
  {
    FontStateKeeper keep;
    graph_select_default_font();
    font_measure_text(text, &m);
  }
  // Rounded up so that a fraction of a pixel still counts: 41.2 becomes 42.
  return graph_round_int32(std::ceil(m.width));
}

void graph_draw_clipped_segment(GraphTarget* target, double xa, double xb, double ya,
                                double yb, double ymin, double ymax, int32_t top, int32_t height,
                                GraphColor c, int32_t width) {
  // s0 and s1 are the visible part of the segment as fractions from its start. For ya 0, yb 10 and
  // the range 0 .. 5 they become 0 and 0.5, so with xa 0 and xb 100 the line ends at column 50.
  double s0 = 0, s1 = 1, dy = yb - ya;
  // A level line would divide by 0 below; it is either wholly inside the range or skipped.
  if (dy == 0) {
    if (ya < ymin || ya > ymax) return;
  } else {
    double ta = (ymin - ya) / dy, tb = (ymax - ya) / dy;
    // A falling line reaches ymax before ymin, so the fractions are put in order.
    if (ta > tb) std::swap(ta, tb);
    if (ta > s0) s0 = ta;
    if (tb < s1) s1 = tb;
    // Nothing is visible: ya 6 and yb 8 with the range 0 .. 5 give s1 = -0.5, which is below s0.
    if (s0 > s1) return;
  }
  // x and y are cut at the same fraction, which keeps the slope. Clamping y alone would bend the
  // line.
  int32_t x0 = graph_round_int32(xa + (xb - xa) * s0), x1 = graph_round_int32(xa + (xb - xa) * s1);
  int32_t y0 = row_of(ya + dy * s0, ymin, ymax, top, height);
  int32_t y1 = row_of(ya + dy * s1, ymin, ymax, top, height);
  graph_target_line(target, x0, y0, x1, y1, c, width);
}

// Cuts a polygon at one horizontal level by walking its edges, and writes the result back into
// points, returning the new vertex count. The array must have room for kStackedLinePolygonRoom
// pairs, because a cut can add vertices. A vertex exactly on the level counts as inside.
int32_t graph_clip_area_polygon(double* points, int32_t count, double level, bool keepAbove) {
  if (points == nullptr || count <= 0) return 0;
  double out[2 * kStackedLinePolygonRoom];
  int32_t n = 0;
  auto inside = [&](double y) { return keepAbove ? y >= level : y <= level; };
  auto add = [&](double x, double y) {
    if (n >= kStackedLinePolygonRoom) return;
    out[2 * n] = x;
    out[2 * n + 1] = y;
    ++n;
  };
  for (int32_t k = 0; k < count; ++k) {
    const double* p = points + 2 * k;
    // The edge runs from the previous vertex to this one; the first vertex takes the last as its
    // predecessor, which closes the ring.
    const double* q = points + 2 * (k == 0 ? count - 1 : k - 1);
    bool p_in = inside(p[1]), q_in = inside(q[1]);
    if (p_in != q_in) {
      // The ends lie on different sides, so their y values differ and the division is defined.
      // From (0, 0) to (10, 8) with level 6, s is 0.75 and the new vertex is (7.5, 6).
      double s = (level - q[1]) / (p[1] - q[1]);
      add(q[0] + (p[0] - q[0]) * s, level);
    }
    // Added after the crossing point, which keeps the vertices in order around the ring.
    if (p_in) add(p[0], p[1]);
  }
  // Copied back only now because the loop still reads the old vertices.
  std::memcpy(points, out, sizeof(double) * 2 * static_cast<size_t>(n));
  return n;
}

// Lays c over the stored pixel, weighting by both alphas. Black with alpha 160 over opaque white
// gives w = 160 / 255 and the result alpha 1, and each colour byte becomes 255 * (1 - w) = 95.
void graph_blend_area_pixel(GraphTarget* target, int32_t x, int32_t y, GraphColor c) {
  ArrayDesc* a = target->array;
  // A fully transparent colour changes nothing. Leaving here also keeps w above 0, so over a
  // transparent pixel the division by out is still defined.
  if (a == nullptr || x < 0 || x >= target->width || y < 0 || y >= target->height || c.a == 0) return;
  int64_t slot = array_option_base() + (static_cast<int64_t>(y) * target->width + x) * 4;
  // The array may hold fewer slots than width and height suggest, so all four slots of the pixel
  // are checked.
  if (slot < 0 || slot + 3 >= array_slot_count(a)) return;
  // Samples are stored on a scale up to this value; dividing by it brings them to 0 .. 1 for the
  // blend.
  double m = pix_value_max(a);
  double w = c.a / 255.0;
  double d = array_slot_number(a, slot + 3) / m;
  double out = d * (1 - w) + w;
  const uint8_t colour[3] = {c.r, c.g, c.b};
  uint8_t bytes[4];
  for (int k = 0; k < 3; ++k) {
    double sample = array_slot_number(a, slot + k) / m;
    // A sample above valueMax (values are stored unclamped) must saturate, not wrap.
    bytes[k] = round_byte(255 * (colour[k] / 255.0 * w + sample * d * (1 - w)) / out);
  }
  bytes[3] = round_byte(255 * out);
  graph_put_pixel(a, target->width, target->height, x, y, {bytes[0], bytes[1], bytes[2], bytes[3]});
}

// Fills one band between two neighbouring categories. SVG gets a polygon clipped to the range; a
// picture is filled column by column, with both edges interpolated at each column.
void graph_draw_area_segment(GraphTarget* target, double xa, double xb, double lowA,
                             double lowB, double highA, double highB, double ymin, double ymax,
                             int32_t top, int32_t height, GraphColor c, bool last) {
  if (graph_target_is_svg(target)) {
    if (lowA == highA && lowB == highB) return;  // no thickness at either end
    // The lower edge runs left to right and the upper edge back again, so the corners form a ring.
    // The remaining room is for vertices added by the two cuts.
    double pts[2 * kStackedLinePolygonRoom] = {xa, lowA, xb, lowB, xb, highB, xa, highA};
    int32_t n = graph_clip_area_polygon(pts, 4, ymin, true);
    n = graph_clip_area_polygon(pts, n, ymax, false);
    // Fewer than three vertices enclose no area; this also covers a band that lies wholly outside
    // the range.
    if (n < 3) return;
    rt::string e = "<polygon points=\"";
    for (int32_t k = 0; k < n; ++k) {
      // Kept as a fraction, since SVG needs no whole rows. With top 20, height 101 and the range 0
      // .. 10, the value 2.5 lands at 20 + 0.75 * 100 = 95.
      double row = top + (1 - (pts[2 * k + 1] - ymin) / (ymax - ymin)) * (height - 1);
      // The "C" locale matters here: a decimal comma would be read as the separator between x and
      // y.
      append_number(&e, "%.6g", pts[2 * k]);
      e.push_back(',');
      append_number(&e, "%.6g", row);
      e.push_back(' ');
    }
    char tail[96];
    std::snprintf(tail, sizeof tail, "\" fill=\"rgba(%u,%u,%u,", c.r, c.g, c.b);
    e.append(tail);
    // SVG takes the opacity as 0 .. 1, so alpha 160 is written as 0.627451.
    append_number(&e, "%.6g", c.a / 255.0);
    e.append(")\" />");
    graph_svg_append(target, e.c_str());
    return;
  }
  // Columns: from ceil(xa) to just before ceil(xb); the last segment takes its end column.
  int64_t x_first = graph_round_int64(std::ceil(xa));
  // Neighbouring segments meet at a column, and blending it twice would leave a darker stripe.
  // Segments from 10 to 20 and from 20 to 30 therefore take 10 .. 19 and 20 .. 30, the second
  // being the last.
  int64_t x_end = last ? graph_round_int64(std::floor(xb)) : graph_round_int64(std::ceil(xb)) - 1;
  x_first = std::max<int64_t>(x_first, 0);
  x_end = std::min<int64_t>(x_end, static_cast<int64_t>(target->width) - 1);
  for (int64_t x = x_first; x <= x_end; ++x) {
    // A segment without width, as in a plot one pixel wide, uses its left values instead of
    // dividing by 0.
    double t = xb > xa ? (static_cast<double>(x) - xa) / (xb - xa) : 0;
    double lo = lowA * (1 - t) + lowB * t;
    double hi = highA * (1 - t) + highB * t;
    if (lo >= hi || hi < ymin || lo > ymax) continue;
    int32_t row_hi = row_of(hi, ymin, ymax, top, height), row_lo = row_of(lo, ymin, ymax, top, height);
    // The row of the lower edge is left out because the band beneath starts on it; with the edges
    // at rows 40 and 60, rows 40 .. 59 are filled.
    for (int32_t y = std::max(row_hi, 0); y < row_lo && y < target->height; ++y) {
      graph_blend_area_pixel(target, static_cast<int32_t>(x), y, c);
    }
  }
}

// Checks the data, range and colours first and then prepares the target, so that errors in those
// leave it untouched. The drawing order is grid, axes, bands, lines and texts, each over the one
// before.
void graph_render_stackedline(const char* target, const char* seriesList, const char* info,
                              const char* categoryLabels, const char* seriesLabels, int32_t mode) {
  ArrayDesc* series[kGraphStackedLineMaxSeries];
  int32_t S = graph_parse_series_list(seriesList, series, kGraphStackedLineMaxSeries);
  int32_t N = graph_check_series_lengths(series, S);

  double fill_alpha = graph_option_number(info, "fillalpha", 160);
  double line_width = graph_option_number(info, "linewidth", 1);
  GraphColor background = graph_option_color_or_value(info, "bgcolor", {255, 255, 255, 255});
  GraphColor axis = graph_option_color_or_value(info, "axiscolor", {0, 0, 0, 255});
  GraphColor text = graph_option_color_or_value(info, "textcolor", {0, 0, 0, 255});
  GraphColor grid = graph_option_color_or_value(info, "gridcolor", {208, 208, 208, 255});

  if (N < 1) rt_raise_error(kGraphMsgStackedLineEmpty);
  graph_check_label_counts(categoryLabels, seriesLabels, N, S);
  // Negated as a whole so that NaN and infinite options are refused along with those out of range.
  if (!(std::isfinite(fill_alpha) && fill_alpha >= 0 && fill_alpha <= kStackedLineMaxFillAlpha &&
        std::isfinite(line_width) && line_width >= 1 && line_width <= kStackedLineMaxLineWidth)) {
    rt_raise_error(kGraphMsgStackedLineAlphaWidth);
  }
  int32_t lw = graph_round_int32(line_width);

  // The table, (S + 1) x N doubles, is held to 2^61 - 1 cells' worth of rows.
  if (static_cast<uint64_t>(N) > ((uint64_t{1} << 61) - 1) / static_cast<uint64_t>(S + 1)) {
    rt_raise_error(kGraphMsgStackedLineTooLarge);
  }
  CumulativeTable table;
  table.n = N;
  // The zeroed memory is needed: row 0 is the base of the first band and is not written later.
  table.cells = static_cast<double*>(mem_calloc(static_cast<size_t>(S + 1) * static_cast<size_t>(N), sizeof(double)));
  double top_total = 0;
  for (int32_t i = 0; i < N; ++i) {
    for (int32_t j = 0; j < S; ++j) {
      double v = graph_series_value(series[j], i);
      if (v < 0) rt_raise_error(kGraphMsgStackedLineNegative);
      // Each row adds one series to the row before: values 3 and 4 in a category give 0, 3 and 7.
      // A NaN value passes the negative test above and is caught by the finite test below.
      double t = table.at(j, i) + v;
      if (!std::isfinite(t)) rt_raise_error(kGraphMsgStackedLineTotal);
      table.cells[static_cast<int64_t>(j + 1) * N + i] = t;
      top_total = std::max(top_total, t);
    }
  }

  // With all values 0 the top would equal the bottom and later divisions by the range would fail,
  // so it becomes 1.
  double ymin = 0, ymax = top_total > 0 ? top_total : 1;
  if (graph_option_present(info, "autoscale") && graph_option_number(info, "autoscale", 1) == 0) {
    ymin = graph_option_number(info, "min", 0);
    ymax = graph_option_number(info, "max", 100);
    // The difference is tested as well because two finite bounds, such as -1e308 and 1e308, can be
    // infinitely far apart in a double.
    if (!(std::isfinite(ymin) && std::isfinite(ymax) && ymax > ymin && std::isfinite(ymax - ymin))) {
      rt_raise_error(kGraphMsgStackedLineRange);
    }
  }

  GraphColor line_colour[kGraphStackedLineMaxSeries], fill_colour[kGraphStackedLineMaxSeries];
  for (int32_t j = 0; j < S; ++j) {
    const GraphColor d = graph_series_color(nullptr, j, {0, 0, 0, 255});  // the palette entry j mod 8
    char key[32];
    std::snprintf(key, sizeof key, "linecolor%d", j + 1);
    line_colour[j] = graph_option_color_or_value(info, key, d);
    std::snprintf(key, sizeof key, "fillcolor%d", j + 1);
    fill_colour[j] = graph_option_color_or_value(info, key, d);
    // The option scales the colour's own alpha: 255 with fillalpha 160 gives 160, and 128 gives
    // 80. Line colours keep theirs.
    fill_colour[j].a = round_byte(fill_colour[j].a * fill_alpha / 255);
  }

  GraphTarget t;
  if (mode == kStackedLineCanvas) {
    ArrayDesc* a = array_find_or_error(target);
    if (a->width < 1 || a->height < 1) rt_raise_error(kGraphMsgPlainCanvas);
    // Done before the first pixel is written.
    array_make_unique(a);
    t = graph_target_raster(a, a->width, a->height);
  } else {
    t.width = graph_check_stackedline_size(info, "width", 800);
    t.height = graph_check_stackedline_size(info, "height", 600);
  }
  if (mode == kStackedLineSvg) {
    // The later options, such as grid and title, are still read from info after the SVG hash has
    // been cleared, so one hash may not serve as both.
    if (info != nullptr && target != nullptr && std::strcmp(info, target) == 0) {
      rt_raise_error(kGraphMsgStackedLineSvgTarget);
    }
    // The background is element 0.
    t = graph_target_svg(target, t.width, t.height, 0);
    graph_target_rect(&t, 0, 0, t.width, t.height, background);
  } else {
    // A canvas keeps its present scale unless the option says otherwise; a new picture starts with
    // 255.
    double max_value = graph_option_number(info, "maxvalue", mode == kStackedLineCanvas ? pix_value_max(t.array) : 255);
    if (!std::isfinite(max_value) || max_value <= 0) rt_raise_error(kGraphMsgStackedLineMaxValue);
    if (mode != kStackedLineCanvas) t.array = graph_create_canvas(target, t.width, t.height, background, max_value);
    t.array->image.pixelMode = pix_mode_from_value_max(max_value);
    t.array->image.valueMax = max_value;
    // A canvas loses its old content here. The fill follows the new mode and valueMax so that the
    // background is written with that scale in place.
    if (mode == kStackedLineCanvas) graph_fill_canvas(t.array, t.width, t.height, background);
  }

  int32_t L = 0, R = 0, T = 0, B = 0;
  graph_default_margins(t.width, t.height, &L, &R, &T, &B);
  ArrayDesc* series_names = seriesLabels != nullptr ? array_find_or_error(seriesLabels) : nullptr;
  const int64_t base = array_option_base();
  if (series_names != nullptr) {
    int64_t widest = 0;
    for (int32_t j = 0; j < S; ++j) {
      Value v = array_slot_peek(series_names, base + j);
      widest = std::max<int64_t>(widest, graph_stackedline_text_width(elem_to_byte_text(&v)));
    }
    // The legend text starts 26 pixels into the right margin, so 40 leaves 14 after the widest
    // name: width 800 and a name of 60 give a margin of 100, with the text at 726 .. 786. The
    // margin is held to half the width and then to at least 20, so the minimum wins in a very
    // narrow picture.
    int64_t r = widest + 40;
    if (r > t.width / 2) r = t.width / 2;
    if (r < 20) r = 20;
    R = static_cast<int32_t>(r);
  }
  // Computed after R is final, since the legend takes its room from the plot.
  int32_t PW = graph_plot_width(t.width, L, R), PH = graph_plot_height(t.height, T, B);
  int32_t bottom = num_clamp_int32(static_cast<int64_t>(T) + PH - 1);
  int32_t right = num_clamp_int32(static_cast<int64_t>(L) + PW - 1);

  if (graph_option_number(info, "grid", 1) != 0) {
    for (int32_t k = 0; k <= 4; ++k) {
      // Quarters of the distance between first and last row: T 20 and PH 101 give rows 20, 45, 70,
      // 95 and 120.
      int32_t y = num_clamp_int32(T + graph_round_int64(static_cast<double>(k * static_cast<int64_t>(PH - 1)) / 4));
      int32_t x = num_clamp_int32(L + graph_round_int64(static_cast<double>(k * static_cast<int64_t>(PW - 1)) / 4));
      graph_target_line(&t, L, y, right, y, grid, 1);
      graph_target_line(&t, x, T, x, bottom, grid, 1);
    }
  }
  graph_target_line(&t, L, T, L, bottom, axis, 1);
  graph_target_line(&t, L, bottom, right, bottom, axis, 1);

  // A single category still gets one segment, drawn level across the whole plot.
  const int32_t segments = std::max(N - 1, 1);
  // Gives the right-hand category and the unrounded end columns of segment i. With L 50, PW 301
  // and N 4 the points are at 50, 150, 250 and 350. One segment's xb is computed in the same way
  // as the next one's xa, so the two agree exactly.
  auto columns = [&](int32_t i, int32_t* i2, double* xa, double* xb) {
    if (N >= 2) {
      *i2 = i + 1;
      *xa = L + static_cast<double>(i) * (PW - 1) / (N - 1);
      *xb = L + static_cast<double>(*i2) * (PW - 1) / (N - 1);
    } else {
      *i2 = i;
      *xa = L;
      *xb = static_cast<double>(L) + PW - 1;
    }
  };
  // All bands are drawn before the first line, or a later band would tint the lines already there.
  for (int32_t j = 0; j < S; ++j) {
    for (int32_t i = 0; i < segments; ++i) {
      int32_t i2 = 0;
      double xa = 0, xb = 0;
      columns(i, &i2, &xa, &xb);
      graph_draw_area_segment(&t, xa, xb, table.at(j, i), table.at(j, i2), table.at(j + 1, i),
                              table.at(j + 1, i2), ymin, ymax, T, PH, fill_colour[j], i2 == N - 1);
    }
  }
  for (int32_t j = 0; j < S; ++j) {
    for (int32_t i = 0; i < segments; ++i) {
      int32_t i2 = 0;
      double xa = 0, xb = 0;
      columns(i, &i2, &xa, &xb);
      // Row j + 1 is the upper edge of band j.
      graph_draw_clipped_segment(&t, xa, xb, table.at(j + 1, i), table.at(j + 1, i2), ymin, ymax, T, PH,
                                 line_colour[j], lw);
    }
  }

  for (int32_t k = 0; k <= 4; ++k) {
    // Weighting both ends gives ymin and ymax exactly at k 0 and 4. The range 0 .. 7 is labelled
    // 0, 1.75, 3.5, 5.25 and 7.
    double v = ymin * (1 - k / 4.0) + ymax * (k / 4.0);
    char label[64];
    plat_format_double_c(label, sizeof label, "%.4g", v);
    graph_stackedline_text(&t, 2, num_clamp_int32(static_cast<int64_t>(row_of(v, ymin, ymax, T, PH)) - 4),
                           label, text);
  }
  if (categoryLabels != nullptr) {
    ArrayDesc* names = array_find_or_error(categoryLabels);
    int32_t y = num_clamp_int32(static_cast<int64_t>(T) + PH + 5);
    for (int32_t i = 0; i < N; ++i) {
      Value v = array_slot_peek(names, base + i);
      const char* label = elem_to_byte_text(&v);
      // The same position as in columns, rounded, so a name stands under its point. A single
      // category is named at the middle of the plot.
      int64_t cx = N >= 2 ? L + graph_round_int64(static_cast<double>(static_cast<int64_t>(i) * (PW - 1)) / (N - 1))
                          : L + (PW - 1) / 2;
      int64_t w = graph_stackedline_text_width(label);
      graph_stackedline_text(&t, num_clamp_int32(cx - w / 2), y, label, text);
    }
  }
  if (series_names != nullptr) {
    int32_t lx = num_clamp_int32(static_cast<int64_t>(t.width) - R + 12);
    for (int32_t j = 0; j < S; ++j) {
      // Entries are 14 rows apart; the line sample sits 4 rows below the y given for its text.
      int32_t ly = num_clamp_int32(static_cast<int64_t>(T) + 8 + 14 * j);
      graph_target_line(&t, lx, ly, lx + 10, ly, line_colour[j], 3);
      Value v = array_slot_peek(series_names, base + j);
      graph_stackedline_text(&t, lx + 14, num_clamp_int32(static_cast<int64_t>(T) + 4 + 14 * j),
                             elem_to_byte_text(&v), text);
    }
  }
  const char* title = graph_option_text(info, "title", "");
  // The title is centred over the plot, whereas the x label below is centred over the whole
  // picture, legend margin included.
  graph_stackedline_text(&t, num_clamp_int32(L + (static_cast<int64_t>(PW) - graph_stackedline_text_width(title)) / 2),
                         6, title, text);
  const char* xlabel = graph_option_text(info, "xlabel", "");
  graph_stackedline_text(&t, num_clamp_int32((static_cast<int64_t>(t.width) - graph_stackedline_text_width(xlabel)) / 2),
                         t.height - 12, xlabel, text);
  graph_stackedline_text(&t, 4, T - 14, graph_option_text(info, "ylabel", ""), text);
}
