// The stacked bar charts: each form settles the chart in its own order of checks, one
// renderer draws it through a GraphTarget; #n and the hand-over of STACKEDLINE.
#include "runtime/chart/graph_stacked.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_series.h"
#include "runtime/chart/graph_stackedline.h"
#include "runtime/chart/graph_target.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

// The null test comes first because strcmp may not be given null. The match is exact, so a null
// kind or another spelling goes on to graph_kind_from_name.
bool is_stackedline(const char* kind) { return kind != nullptr && std::strcmp(kind, "STACKEDLINE") == 0; }

bool is_horizontal(int32_t kind) { return kind == kGraphKindStackedHbar || kind == kGraphKindStackedHbar100; }
bool is_percent(int32_t kind) { return kind == kGraphKindStackedBar100 || kind == kGraphKindStackedHbar100; }

// A plain range test, so it relies on the stacked kinds being numbered without a gap from
// kGraphKindStackedBar to kGraphKindStackedHbar100. Another kind numbered in between would pass.
void check_kind(int32_t kind) {
  if (kind < kGraphKindStackedBar || kind > kGraphKindStackedHbar100) {
    rt_raise_error(kGraphMsgStackedUnsupported);
  }
}

int32_t clamp32(int64_t v) { return num_clamp_int32(v); }

// Everything both forms settle before the first element or pixel.
struct StackedChart {
  int32_t kind = 0;
  // The first S entries are filled by graph_parse_series_list. The struct holds plain pointers and
  // frees none of them.
  ArrayDesc* series[kGraphStackedBarMaxSeries] = {};
  int32_t S = 0;
  int32_t N = 0;
  ArrayDesc* category_names = nullptr;
  ArrayDesc* series_names = nullptr;
  // The axis range that every value is mapped through, final once settle_range has run.
  double min = 0;
  double max = 0;
  // Plot box in pixels: left, top, width, height and bottom row, all set by settle_layout once the
  // target's size is known.
  int32_t L = 0, T = 0, PW = 1, PH = 1, Y = 0;
};

// Label counts, then the label arrays themselves.
void find_labels(StackedChart* c, const char* categoryLabels, const char* seriesLabels) {
  // Needs N and S, so both forms parse the series before they come here.
  graph_check_label_counts(categoryLabels, seriesLabels, c->N, c->S);
  if (categoryLabels != nullptr) c->category_names = array_find_or_error(categoryLabels);
  if (seriesLabels != nullptr) c->series_names = array_find_or_error(seriesLabels);
}

// The stacked range, fixed at 0 .. 100 for the percent kinds or taken from "min"/"max"
// with autoscale off.
void settle_range(StackedChart* c, const char* info, bool autoscale) {
  // This result stands for a non-percent kind with autoscale on; the branches below replace both
  // bounds otherwise.
  graph_stacked_range(c->series, c->S, c->N, &c->min, &c->max);
  if (is_percent(c->kind)) {
    c->min = 0;
    c->max = 100;
  } else if (!autoscale) {
    c->min = graph_option_number(info, "min", 0);
    c->max = graph_option_number(info, "max", 100);
    // Written as a negation so that a NaN bound raises the error too, as does an empty range such
    // as 5 .. 5.
    if (!(c->max > c->min)) rt_raise_error(kGraphMsgAutoscaleRange);
  }
}

struct StackedColours {
  GraphColor axis, grid, text, fill;
};

// "axiscolor", "gridcolor", "textcolor", "fillcolor", then "autoscale" and the range.
StackedColours settle_colours_and_range(StackedChart* c, const char* info) {
  // A braced list is evaluated from left to right, so the four options are read in the order
  // written.
  StackedColours k{graph_option_color(info, "axiscolor"), graph_option_color(info, "gridcolor"),
                   graph_option_color(info, "textcolor"), graph_option_color(info, "fillcolor")};
  settle_range(c, info, graph_option_flag(info, "autoscale", true));
  return k;
}

void settle_layout(StackedChart* c, int32_t W, int32_t H) {
  const GraphPlotBox p = graph_default_plot(W, H);
  c->L = p.left;
  c->T = p.top;
  c->PW = p.width;
  c->PH = p.height;
  c->Y = p.bottom;
}

// The bar of category i across its band: b0 .. b1 around the centre c.
struct Bar {
  int32_t b0, b1, c;
};

// Divides the plot into N bands by integer arithmetic, so that rounding leaves no gaps. With
// origin 50, length 100, N 3 and i 1 the band is 83 .. 115, 33 pixels wide; without a barwidth the
// bar takes 33 * 8 / 10 = 26 of them, from 86 to 111 around centre 99.
Bar bar_of(const StackedChart& ch, int32_t i, int32_t barwidth) {
  int64_t origin = is_horizontal(ch.kind) ? ch.T : ch.L;
  int64_t length = is_horizontal(ch.kind) ? ch.PH : ch.PW;
  int64_t s = origin + static_cast<int64_t>(i) * length / ch.N;
  int64_t e = origin + (static_cast<int64_t>(i) + 1) * length / ch.N - 1;
  // With more categories than pixels a band can come out empty (length 2, N 4, i 0 gives 0 .. -1).
  // It is held to one pixel, which also keeps the upper bound of the clamp below from falling
  // under 1.
  if (e < s) e = s;
  int64_t w = barwidth >= 1 ? barwidth : (e - s + 1) * 8 / 10;
  // A barwidth larger than the band is cut to the band's width.
  w = std::clamp<int64_t>(w, 1, e - s + 1);
  int64_t centre = (s + e) / 2;
  int64_t b0 = centre - w / 2;
  return Bar{clamp32(b0), clamp32(b0 + w - 1), clamp32(centre)};
}

// Calls segment(j, from, to) for every series with a value other than 0 in category i,
// positive values stacked upwards from 0 and negative ones downwards. The percent kinds
// check the category's total first (a negative value stops the program here).
template <typename F>
void each_segment(const StackedChart& ch, int32_t i, F&& segment) {
  // Two running sums keep the signs apart: values 3, -2, 4 give the segments 0 to 3, 0 to -2 and 3
  // to 7. For a percent kind, values 1 and 3 have the total 4 and give 0 to 25 and 25 to 100.
  double total = 0;
  if (is_percent(ch.kind)) total = graph_check_nonnegative_series(ch.series, ch.S, i);
  double pos = 0, neg = 0;
  for (int32_t j = 0; j < ch.S; ++j) {
    double v = graph_series_value(ch.series[j], i);
    // A category whose total is 0 gets 0 for each series, which avoids dividing by 0 and leaves
    // its bar undrawn.
    if (is_percent(ch.kind)) v = total > 0 ? 100 * v / total : 0;
    // The rectangles are one pixel longer than the distance between their ends, so a zero value
    // would still show as a one-pixel stripe if it were passed on.
    if (v == 0) continue;
    double from = 0, to = 0;
    if (v > 0) {
      from = pos;
      pos += v;
      to = pos;
    } else {
      from = neg;
      neg += v;
      to = neg;
    }
    segment(j, from, to);
  }
}

// k counts from 0 and the array option base is added here. The callers use the returned text
// before they ask for another.
const char* element_text(const ArrayDesc* names, int32_t k) {
  Value v = array_slot_peek(names, static_cast<int64_t>(array_option_base()) + k);
  return elem_to_byte_text(&v);
}

// Grid and axes: a horizontal kind's zero line is a column, a vertical kind's a row beside
// the left axis.
void draw_frame(GraphTarget* t, const StackedChart& ch, const char* info, GraphColor grid, GraphColor axis) {
  // The last column inside the plot, added in 64 bits and clamped so that a large box can't
  // overflow.
  int32_t right = clamp32(static_cast<int64_t>(ch.L) + ch.PW - 1);
  // The grid goes down first so that the axes are drawn over it.
  graph_target_grid(t, graph_grid_counts(info), {ch.L, ch.T, ch.PW, ch.PH, right, ch.Y}, grid);
  if (is_horizontal(ch.kind)) {
    int32_t x0 = graph_map_x(0, ch.min, ch.max, ch.L, ch.PW);
    graph_target_line(t, x0, ch.T, x0, ch.Y, axis);
  } else {
    int32_t y0 = graph_map_y(0, ch.min, ch.max, ch.T, ch.PH);
    graph_target_line(t, ch.L, y0, right, y0, axis);
    graph_target_line(t, ch.L, ch.T, ch.L, ch.Y, axis);
  }
  graph_target_line(t, ch.L, ch.Y, right, ch.Y, axis);
}

// The chart after its frame: the SVG title, each category's segments as rectangles with
// its name, and the legend (a picture's is a short line per named series, SVG's a swatch
// per series with its name beside).
void draw_stacked(GraphTarget* t, const StackedChart& ch, const char* info, const StackedColours& k) {
  // One pass serves both target kinds; svg switches text sizes, label places and the legend's
  // form. The title, bar width and series colours are read from info here, after the target has
  // been prepared, while the colours in k and the range were settled earlier.
  const bool svg = graph_target_is_svg(t);
  const int32_t W = t->width, H = t->height;
  // The frame is drawn before the bars, which therefore cover the grid and the zero line where
  // they meet.
  draw_frame(t, ch, info, k.grid, k.axis);
  const bool font = graph_font_is_set();
  if (svg) {
    const char* title = graph_option_text(info, "title", "");
    // With a font set the title is centred by its measured width. Otherwise it starts 40 pixels
    // left of the middle, whatever its length.
    int64_t tx = font ? (static_cast<int64_t>(W) - graph_measure_text(title, 16)) / 2 : W / 2 - 40;
    graph_target_text(t, clamp32(tx), 20, 16, k.text, title);
  }
  // The default 0 makes bar_of choose the width itself.
  int32_t barwidth = graph_option_int(info, "barwidth", 0);
  const bool horizontal = is_horizontal(ch.kind);
  for (int32_t i = 0; i < ch.N; ++i) {
    Bar bar = bar_of(ch, i, barwidth);
    int32_t thickness = clamp32(static_cast<int64_t>(bar.b1) - bar.b0 + 1);
    each_segment(ch, i, [&](int32_t j, double from, double to) {
      GraphColor c = graph_series_color(info, j, k.fill);
      if (horizontal) {
        int32_t xa = graph_map_x(from, ch.min, ch.max, ch.L, ch.PW), xb = graph_map_x(to, ch.min, ch.max, ch.L, ch.PW);
        // Both end pixels belong to the rectangle, hence the + 1: ends at 100 and 120 give a width
        // of 21. The next segment starts on the same pixel this one ends on and is drawn over it.
        // The minimum and the absolute value let a negative segment run the other way.
        graph_target_rect(t, std::min(xa, xb), bar.b0, clamp32(std::llabs(static_cast<int64_t>(xb) - xa) + 1), thickness, c);
      } else {
        int32_t ya = graph_map_y(from, ch.min, ch.max, ch.T, ch.PH), yb = graph_map_y(to, ch.min, ch.max, ch.T, ch.PH);
        graph_target_rect(t, bar.b0, std::min(ya, yb), thickness, clamp32(std::llabs(static_cast<int64_t>(yb) - ya) + 1), c);
      }
    });
    if (ch.category_names == nullptr) continue;
    const char* label = element_text(ch.category_names, i);
    if (svg && horizontal) {
      graph_target_text(t, 4, clamp32(static_cast<int64_t>(bar.c) + 4), 11, k.text, label);
    } else if (svg) {
      // Without a font a byte is counted as 6 pixels wide, so half of a 3-byte label is 9.
      int64_t half = font ? graph_measure_text(label, 11) / 2 : 3 * static_cast<int64_t>(std::strlen(label));
      graph_target_text(t, clamp32(bar.c - half), H - 8, 11, k.text, label);
    } else if (horizontal) {
      graph_target_text(t, 2, clamp32(static_cast<int64_t>(bar.c) - 2), 0, k.text, label);
    } else {
      // The name goes 8 rows below the plot if that row is inside the picture, or else 6 rows
      // above the picture's end: with H 100 and Y 95, row 103 is out and 94 is used. The
      // comparison is in 64 bits, and ch.Y + 8 is computed in 32 bits only after it has proved
      // smaller than H.
      int32_t y = static_cast<int64_t>(ch.Y) + 8 < H ? ch.Y + 8 : H - 6;
      graph_target_text(t, clamp32(static_cast<int64_t>(bar.c) - graph_text_width(label) / 2), y, 0, k.text, label);
    }
  }
  for (int32_t j = 0; j < ch.S; ++j) {
    // The same call as for the segments, so a legend entry has the colour of its series.
    GraphColor c = graph_series_color(info, j, k.fill);
    const char* name = ch.series_names != nullptr ? element_text(ch.series_names, j) : nullptr;
    if (svg) {
      // Rows are 14 pixels apart: for j = 2 the swatch starts at 34 and its name is placed at 43.
      graph_target_rect(t, W - 100, 14 * j + 6, 8, 8, c);
      if (name != nullptr) graph_target_text(t, W - 88, 14 * j + 15, 11, k.text, name);
    } else if (name != nullptr) {
      graph_target_line(t, W - 70, 8 * j + 8, W - 61, 8 * j + 8, c);
      graph_target_text(t, W - 58, 8 * j + 6, 0, k.text, name);
    }
  }
}

// The arguments of cmd_graph_stacked_file in one bundle, since the output routine passes its
// callbacks a single untyped pointer. Both callbacks below cast it back to this type, so the three
// must change together.
struct StackedInputs {
  const char* kind;
  const char* seriesList;
  const char* info;
  const char* categoryLabels;
  const char* seriesLabels;
};

void draw_stacked_svg(const char* hashName, const void* chart) {
  const auto* in = static_cast<const StackedInputs*>(chart);
  cmd_graph_stacked_svg(in->kind, hashName, in->seriesList, in->info, in->categoryLabels, in->seriesLabels);
}

void draw_stacked_raster(const char* target, const void* chart) {
  const auto* in = static_cast<const StackedInputs*>(chart);
  // The final 0 asks for a new picture instead of drawing on an existing pixel array.
  graph_render_stacked(in->kind, target, in->seriesList, in->info, in->categoryLabels, in->seriesLabels, 0);
}

}  // namespace

void graph_render_stacked(const char* kind, const char* target, const char* seriesList,
                          const char* info, const char* categoryLabels, const char* seriesLabels,
                          int32_t onCanvas) {
  // The line chart has its own series limit and checks, so the hand-over comes before anything is
  // parsed.
  if (is_stackedline(kind)) {
    graph_render_stackedline(target, seriesList, info, categoryLabels, seriesLabels,
                             onCanvas != 0 ? kStackedLineCanvas : kStackedLineImage);
    return;
  }
  StackedChart ch;
  // The series are parsed and measured before the kind is looked up, so a bad list is reported
  // ahead of an unsupported kind.
  ch.S = graph_parse_series_list(seriesList, ch.series, kGraphStackedBarMaxSeries);
  ch.N = graph_check_series_lengths(ch.series, ch.S);
  ch.kind = graph_kind_from_name(kind);
  check_kind(ch.kind);
  find_labels(&ch, categoryLabels, seriesLabels);
  // Begin supplies the picture's size; the background colour is read next and handed to finish
  // after the other colours and the range are settled. Moving these steps changes which error is
  // raised first.
  GraphRasterTarget t = graph_raster_begin(target, info, onCanvas != 0);
  GraphColor bg = graph_option_color(info, "bgcolor");
  const StackedColours k = settle_colours_and_range(&ch, info);
  graph_raster_finish(&t, bg);
  settle_layout(&ch, t.width, t.height);
  GraphTarget out = graph_target_raster(t.array, t.width, t.height);
  draw_stacked(&out, ch, info, k);
}

void cmd_graph_stacked_image(const char* kind, const char* target, const char* seriesList,
                             const char* info, const char* categoryLabels, const char* seriesLabels) {
  graph_render_stacked(kind, target, seriesList, info, categoryLabels, seriesLabels, 0);
}

void cmd_graph_stacked_canvas(const char* kind, const char* target, const char* seriesList,
                              const char* info, const char* categoryLabels, const char* seriesLabels) {
  graph_render_stacked(kind, target, seriesList, info, categoryLabels, seriesLabels, 1);
}

void cmd_graph_stacked_svg(const char* kind, const char* svgHash, const char* seriesList,
                           const char* info, const char* categoryLabels, const char* seriesLabels) {
  if (is_stackedline(kind)) {
    graph_render_stackedline(svgHash, seriesList, info, categoryLabels, seriesLabels, kStackedLineSvg);
    return;
  }
  StackedChart ch;
  // Here the name is looked up before the series are parsed, unlike in the raster form, but its
  // range is checked only after the size options have been read.
  ch.kind = graph_kind_from_name(kind);
  ch.S = graph_parse_series_list(seriesList, ch.series, kGraphStackedBarMaxSeries);
  ch.N = graph_check_series_lengths(ch.series, ch.S);
  int32_t W = graph_option_int(info, "width", 800);
  int32_t H = graph_option_int(info, "height", 600);
  check_kind(ch.kind);
  find_labels(&ch, categoryLabels, seriesLabels);
  // A width or height below 1 falls back to the default instead of raising an error.
  if (W < 1) W = 800;
  if (H < 1) H = 600;
  // These options have to be read before graph_target_svg, because svgHash may name the info hash
  // as well; k and ch keep the values.
  const StackedColours k = settle_colours_and_range(&ch, info);
  settle_layout(&ch, W, H);
  // From here on a target that is also the info hash has been emptied: the options read
  // below take their defaults then.
  GraphTarget out = graph_target_svg(svgHash, W, H);
  draw_stacked(&out, ch, info, k);
}

void cmd_graph_stacked_file(const char* kind, int32_t n, const char* seriesList, const char* info,
                            const char* categoryLabels, const char* seriesLabels, int32_t basicLine) {
  // The bundle lives in this stack frame, so the pointer handed on is good only until the call
  // returns.
  const StackedInputs inputs{kind, seriesList, info, categoryLabels, seriesLabels};
  graph_output_to_index(GraphOutputFamily::kStacked, n, basicLine, draw_stacked_svg,
                        draw_stacked_raster, &inputs);
}
