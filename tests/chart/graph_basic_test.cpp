// LINE, BAR, HBAR and PIE: kind words, layout of lines and bars, gaps, the HBAR baseline,
// pie sectors and the SVG pie elements byte for byte, the legend, the order of the fatal
// errors, the canvas form, a target that is its own data array, HBAR's axis labels (values
// across, categories down) in both forms, the raster form against rsvg-convert's rendering
// of the SVG form, and the raster PIE, painted in one pass, against its slices painted one
// by one, up to a million slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_labels.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using charttest::fatal;
using charttest::is_rgb;
using charttest::numbers;
using charttest::pixels_of;
using charttest::svg_elements;

namespace {

// Default colours: line, fill, axis, grid.
constexpr int kLine[3] = {255, 64, 64};
constexpr int kFill[3] = {64, 128, 255};

// 800 x 600 without tick labels: plot 60..779 by 40..549.
constexpr int kLeft = 60, kTop = 40, kPw = 720, kPh = 510, kYb = 549;

void set(const char* key, double v) { hash_set_number("info", key, v); }
void set(const char* key, const char* v) { hash_set_string("info", key, v); }

ArrayDesc* chart(int32_t kind, const std::vector<double>& data, const char* labels = nullptr) {
  numbers("d", data);
  hash_find_or_create("info");
  cmd_graph_image(kind, "g", "d", "info", nullptr, labels, nullptr);
  return array_find("g");
}

void strings(const char* name, const std::vector<std::string>& texts) {
  cmd_dim(name, static_cast<double>(texts.size()) - 1);
  for (size_t i = 0; i < texts.size(); ++i) array_set_string_at(name, static_cast<double>(i), texts[i].c_str());
}

// The PIE chart as it painted before: the slices chained from "startangle" over the values
// above 0, each painted over the disc in turn.
void pie_slice_by_slice(const char* name, const std::vector<double>& values, const char* info) {
  const int32_t W = graph_option_int(info, "width", 800), H = graph_option_int(info, "height", 600);
  ArrayDesc* a = graph_create_canvas(name, W, H, graph_option_color(info, "bgcolor"), 255);
  const int32_t r = std::max(std::min(W, H) / 2 - 12, 1);
  const int32_t ri = graph_round_int32(r * graph_option_number(info, "innerRadius", 0));
  double total = 0;
  for (double v : values) total += std::isnan(v) ? 0 : v;
  double a0 = graph_option_number(info, "startangle", -90) * M_PI / 180.0;
  int32_t k = 0;
  for (double v : values) {
    if (std::isnan(v) || !(v > 0)) continue;
    double a1 = a0 + v / total * 2 * M_PI;
    graph_fill_pie_sector(a, W, H, {W / 2, H / 2, r, ri, a0, a1},
                          graph_series_color(info, k++, graph_option_color(info, "fillcolor")));
    a0 = a1;
  }
}

}  // namespace

using GraphBasic = orvtest::RuntimeWorkDirTest;
// Its long tests (seconds in the optimised build) run in the release half only.
using GraphBasicSlow = GraphBasic;
using GraphBasicDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphBasic, KindWords) {
  const struct {
    const char* word;
    int32_t kind;
  } cases[] = {{"LINE", 1},          {"BAR", 2},           {"HBAR", 3},           {"PIE", 4},
               {"STACKEDBAR", 5},    {"STACKEDHBAR", 6},   {"STACKEDBAR100", 7},  {"STACKEDHBAR100", 8},
               {"line", 0},          {"Bar", 0},           {"", 0},               {"SCATTER", 0},
               {"LINE ", 0},         {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(graph_kind_from_name(c.word), c.kind) << (c.word ? c.word : "null");
}

TEST_F(GraphBasic, LineBreaksAtGaps) {
  ArrayDesc* g = chart(kGraphKindLine, {1, null(), 3, 4});
  // Range 1..4; points at the four ticks.
  auto at = [](int j, double v) {
    return std::make_pair(graph_tick_position(j, 4, kLeft, kPw), graph_map_y(v, 1, 4, kTop, kPh));
  };
  auto p0 = at(0, 1), p2 = at(2, 3), p3 = at(3, 4);
  auto ink = pixels_of(g, kLine[0], kLine[1], kLine[2]);
  EXPECT_TRUE(ink.count(p0));
  ink.erase(p0);
  // The rest is one segment from p2 to p3: one pixel per step of its longer side.
  int steps = std::max(std::abs(p3.first - p2.first), std::abs(p3.second - p2.second)) + 1;
  EXPECT_EQ(static_cast<int>(ink.size()), steps);
  EXPECT_TRUE(ink.count(p2));
  EXPECT_TRUE(ink.count(p3));
  for (auto [x, y] : ink) EXPECT_TRUE(x >= p2.first && x <= p3.first) << x << "," << y;

  cmd_graph_svg(kGraphKindLine, "s", "d", "info", nullptr, nullptr, nullptr);
  std::vector<std::string> lines;
  for (const std::string& e : svg_elements("s")) {
    if (e.find("rgba(255,64,64,1)") != std::string::npos) lines.push_back(e);
  }
  char want[256];
  std::snprintf(want, sizeof want,
                "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"rgba(255,64,64,1)\" stroke-width=\"2\" />",
                p2.first, p2.second, p3.first, p3.second);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], want);
}

TEST_F(GraphBasic, BarSlotsAndWidths) {
  // Equal values widen the range to 2..4, so every bar rises to mid-height.
  ArrayDesc* g = chart(kGraphKindBar, {3, 3, 3});
  const int first[3] = {83, 323, 563};
  std::set<int> want;
  for (int f : first)
    for (int x = f; x < f + 192; ++x) want.insert(x);
  std::set<int> got;
  for (int x = 0; x < 800; ++x)
    if (is_rgb(g, x, kYb - 1, kFill[0], kFill[1], kFill[2])) got.insert(x);
  EXPECT_EQ(got, want);
  // Bars run from their value's row down to the bottom edge row.
  int top = graph_map_y(3, 2, 4, kTop, kPh);
  EXPECT_TRUE(is_rgb(g, 83, top, kFill[0], kFill[1], kFill[2]));
  EXPECT_FALSE(is_rgb(g, 83, top - 1, kFill[0], kFill[1], kFill[2]));
  EXPECT_TRUE(is_rgb(g, 83, kYb, kFill[0], kFill[1], kFill[2]));
}

TEST_F(GraphBasic, HbarBaselineAndNegativeBars) {
  ArrayDesc* g = chart(kGraphKindHbar, {5, -5});
  int axis = graph_map_x(0, -5, 5, kLeft, kPw);
  EXPECT_EQ(axis, 420);
  EXPECT_TRUE(is_rgb(g, axis, kTop + 5, 0, 0, 0));      // the vertical axis in the middle
  EXPECT_FALSE(is_rgb(g, kLeft, kTop + 5, 0, 0, 0));    // none at the left edge
  // Slot 0 is the top bar, reaching right; slot 1 reaches left.
  int row0 = (kTop + (kTop + kPh / 2 - 1)) / 2, row1 = row0 + kPh / 2;
  EXPECT_TRUE(is_rgb(g, axis + 100, row0, kFill[0], kFill[1], kFill[2]));
  EXPECT_TRUE(is_rgb(g, axis - 100, row1, kFill[0], kFill[1], kFill[2]));
  EXPECT_FALSE(is_rgb(g, axis - 100, row0, kFill[0], kFill[1], kFill[2]));

  g = chart(kGraphKindBar, {5, -5});
  EXPECT_TRUE(is_rgb(g, kLeft, kTop + 5, 0, 0, 0));  // BAR: axis at the left
  int centre = (kLeft + kPw / 2 + (kLeft + kPw - 1)) / 2;
  EXPECT_TRUE(is_rgb(g, centre, kYb, kFill[0], kFill[1], kFill[2]));
  EXPECT_FALSE(is_rgb(g, centre, kYb - 1, kFill[0], kFill[1], kFill[2]));
}

TEST_F(GraphBasic, EmptyDataDrawsFrameOnly) {
  array_find_or_create("d");
  hash_find_or_create("info");
  set("title", "12");
  for (int32_t kind : {kGraphKindLine, kGraphKindBar, kGraphKindHbar}) {
    cmd_graph_image(kind, "g", "d", "info", nullptr, nullptr, nullptr);
    ArrayDesc* g = array_find("g");
    EXPECT_TRUE(is_rgb(g, kLeft, kTop + 10, 0, 0, 0)) << kind;      // vertical axis
    EXPECT_TRUE(is_rgb(g, kLeft + 10, kYb, 0, 0, 0)) << kind;       // horizontal axis
    EXPECT_TRUE(is_rgb(g, kLeft + 200, kTop, 208, 208, 208)) << kind;  // top grid line
    EXPECT_FALSE(pixels_of(g, 0, 0, 0).size() < 2u * 500) << kind;
    EXPECT_TRUE(pixels_of(g, kFill[0], kFill[1], kFill[2]).empty()) << kind;
    EXPECT_TRUE(pixels_of(g, kLine[0], kLine[1], kLine[2]).empty()) << kind;
    // The title "12" in the built-in digits, centred on row 8.
    EXPECT_TRUE(is_rgb(g, (800 - 7) / 2 + 1, 8, 0, 0, 0)) << kind;
  }
}

TEST_F(GraphBasic, CanvasFormReplacesThePicture) {
  graph_create_canvas("c", 100, 80, {255, 0, 0, 255}, 255);
  numbers("d", {1, 2});
  hash_find_or_create("info");
  set("width", 400);  // ignored by the canvas form
  cmd_graph_canvas(kGraphKindBar, "c", "d", "info", nullptr, nullptr, nullptr);
  ArrayDesc* c = array_find("c");
  EXPECT_EQ(c->width, 100);
  EXPECT_EQ(c->height, 80);
  EXPECT_TRUE(pixels_of(c, 255, 0, 0).empty());
  EXPECT_TRUE(is_rgb(c, 0, 0, 255, 255, 255));
}

TEST_F(GraphBasic, TargetThatIsItsDataArray) {
  numbers("g", {3, 3, 3});
  hash_find_or_create("info");
  cmd_graph_image(kGraphKindBar, "g", "g", "info", nullptr, nullptr, nullptr);
  ArrayDesc* g = array_find("g");
  EXPECT_EQ(g->width, 800);
  EXPECT_TRUE(is_rgb(g, 83, kYb - 1, kFill[0], kFill[1], kFill[2]));
  EXPECT_TRUE(is_rgb(g, 563 + 191, kYb - 1, kFill[0], kFill[1], kFill[2]));
  // A sharer of the data array keeps its values.
  numbers("d", {3, 3, 3});
  array_assign("c2", "d");
  cmd_graph_image(kGraphKindBar, "d", "d", "info", nullptr, nullptr, nullptr);
  EXPECT_TRUE(is_rgb(array_find("d"), 323, kYb - 1, kFill[0], kFill[1], kFill[2]));
  EXPECT_EQ(array_get_number_at("c2", 1), 3);  // a sharer keeps its values
}

TEST_F(GraphBasic, PieHalves) {
  ArrayDesc* g = chart(kGraphKindPie, {1, 0, 1});
  // Slices run clockwise from straight up: the first fills the right half.
  EXPECT_TRUE(is_rgb(g, 400 + 100, 300, 0x40, 0x80, 0xff));
  EXPECT_TRUE(is_rgb(g, 400 - 100, 300, 0xff, 0x70, 0x60));
  EXPECT_TRUE(is_rgb(g, 400 + 100, 200, 0x40, 0x80, 0xff));
  EXPECT_TRUE(is_rgb(g, 400 - 100, 400, 0xff, 0x70, 0x60));
  // Radius min(W, H) / 2 - 12.
  EXPECT_FALSE(is_rgb(g, 400 + 289, 300, 0x40, 0x80, 0xff));
  EXPECT_TRUE(is_rgb(g, 400 + 288, 300, 0x40, 0x80, 0xff));
  // No axes on a pie.
  EXPECT_TRUE(pixels_of(g, 0, 0, 0).empty());
}

TEST_F(GraphBasic, PieSvgElementsAndLegend) {
  strings("names", {"one", "zero", "two"});
  numbers("d", {1, 0, 1});
  hash_find_or_create("info");
  cmd_graph_svg(kGraphKindPie, "s", "d", "info", nullptr, "names", nullptr);
  std::vector<std::string> e = svg_elements("s");
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0], "<path d=\"M 400 300 L 400.000 28.000 A 272 272 0 0 1 400.000 572.000 Z\" "
                  "fill=\"rgba(64,128,255,1)\" />");
  EXPECT_EQ(e[1], "<text x=\"690\" y=\"38\" font-size=\"11\" fill=\"rgba(0,0,0,1)\">one</text>");
  EXPECT_EQ(e[3], "<text x=\"690\" y=\"66\" font-size=\"11\" fill=\"rgba(0,0,0,1)\">two</text>");
  EXPECT_EQ(hash_get_text("s", "__svgmeta.width"), std::string("800"));
  EXPECT_EQ(hash_get_text("s", "__svgmeta.height"), std::string("600"));

  numbers("one", {5});
  cmd_graph_svg(kGraphKindPie, "s", "one", "info", nullptr, nullptr, nullptr);
  e = svg_elements("s");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], "<circle cx=\"400\" cy=\"300\" r=\"272\" fill=\"rgba(64,128,255,1)\" />");
  set("innerRadius", 0.5);
  cmd_graph_svg(kGraphKindPie, "s", "one", "info", nullptr, nullptr, nullptr);
  e = svg_elements("s");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0],
            "<path d=\"M 128 300 a 272 272 0 1 0 544 0 a 272 272 0 1 0 -544 0 M 264 300 a 136 136 0 1 1 "
            "272 0 a 136 136 0 1 1 -272 0\" fill-rule=\"evenodd\" fill=\"rgba(64,128,255,1)\" />");
  cmd_graph_svg(kGraphKindPie, "s", "d", "info", nullptr, nullptr, nullptr);
  e = svg_elements("s");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0], "<path d=\"M 400.000 28.000 A 272 272 0 0 1 400.000 572.000 L 400.000 436.000 A 136 136 0 0 0 "
                  "400.000 164.000 Z\" fill-rule=\"evenodd\" fill=\"rgba(64,128,255,1)\" />");
}

TEST_F(GraphBasicDeath, Messages) {
  const struct {
    int32_t kind;
    std::vector<double> data;
    const char* key;
    double value;
    const char* message;
  } cases[] = {
      {graph_kind_from_name("line"), {1}, nullptr, 0, kGraphMsgUnsupported},
      {graph_kind_from_name("STACKEDBAR"), {1}, nullptr, 0, kGraphMsgUnsupported},
      {kGraphKindPie, {0, 0}, nullptr, 0, kGraphMsgPieTotal},
      {kGraphKindPie, {}, nullptr, 0, kGraphMsgPieTotal},
      {kGraphKindPie, {1, -1}, nullptr, 0, kGraphMsgPieValues},
      {kGraphKindPie, {1, inf()}, nullptr, 0, kGraphMsgPieValues},
      {kGraphKindPie, {1}, "innerRadius", 1, kGraphMsgInnerRadius},
      {kGraphKindPie, {1}, "innerRadius", null(), kGraphMsgInnerRadius},
      {kGraphKindBar, {1}, "autoscale", 0, nullptr},  // min 0 max 100: fine
      {kGraphKindLine, {1}, "max", -1, nullptr},      // autoscale on: not consulted
  };
  for (const auto& c : cases) {
    numbers("d", c.data);
    hash_clear_by_name("info");
    hash_find_or_create("info");
    if (c.key != nullptr) set(c.key, c.value);
    if (c.message == nullptr) {
      cmd_graph_image(c.kind, "g", "d", "info", nullptr, nullptr, nullptr);
      continue;
    }
    EXPECT_EXIT(cmd_graph_image(c.kind, "g", "d", "info", nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), fatal(c.message));
    EXPECT_EXIT(cmd_graph_svg(c.kind, "s", "d", "info", nullptr, nullptr, nullptr),
                testing::ExitedWithCode(1), fatal(c.message));
  }
}

TEST_F(GraphBasicDeath, ErrorOrder) {
  numbers("d", {1, 2});
  strings("three", {"a", "b", "c"});
  hash_find_or_create("info");
  // The data array is looked for before the kind is checked.
  EXPECT_EXIT(cmd_graph_image(0, "g", "missing", "info", nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "Array not found");
  // Labels count before the autoscale-off range check (HBAR and PIE).
  set("autoscale", 0.0);
  set("min", 5);
  set("max", 5);
  EXPECT_EXIT(cmd_graph_image(kGraphKindHbar, "g", "d", "info", nullptr, "three", nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgLabelsCount));
  EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, "three", nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgAutoscaleRange));
  hash_clear_by_name("info");
  // The SVG form checks the labels of every kind.
  EXPECT_EXIT(cmd_graph_svg(kGraphKindBar, "s", "d", "info", nullptr, "three", nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgLabelsCount));
  hash_set_string("axis", "x,0", "a");
  EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", "three", "three", "axis"),
              testing::ExitedWithCode(1), fatal(kGraphMsgAxisAndTicks));
  set("xticklabels", "custom");
  EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgCustomX));
  hash_clear_by_name("info");
  set("yticklabels", "CUSTOM");
  EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, "axis"),
              testing::ExitedWithCode(1), fatal(kGraphMsgCustomY));
}

// The raster form against rsvg-convert's rendering of the SVG form of the same chart:
// grid lines, axes and bar edges within one pixel, the same colours inside bars and slices.
TEST_F(GraphBasic, RasterAgreesWithRenderedSvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  const struct {
    int32_t kind;
    std::vector<double> data;
  } cases[] = {{kGraphKindLine, {1, 4, 2, 5, 3}},
               {kGraphKindBar, {1, 4, 2, 5, 3}},
               {kGraphKindHbar, {3, -2, 4}},
               {kGraphKindPie, {1, 2, 3}}};
  for (const auto& c : cases) {
    numbers("d", c.data);
    hash_clear_by_name("info");
    set("width", 320);
    set("height", 240);
    // A fixed range keeps every bar off the bottom edge: a bar of the minimum is one raster
    // pixel high there but a line of length 0, which draws nothing, in SVG.
    set("autoscale", 0.0);
    set("min", -3);
    set("max", 6);
    cmd_graph_image(c.kind, "g", "d", "info", nullptr, nullptr, nullptr);
    cmd_graph_svg(c.kind, "s", "d", "info", nullptr, nullptr, nullptr);
    ASSERT_TRUE(charttest::render_svg_hash("s", 320, 240, "r")) << c.kind;
    ArrayDesc* g = array_find("g");
    ArrayDesc* r = array_find("r");
    ASSERT_EQ(r->width, 320);
    const int colours[][3] = {{0, 0, 0}, {208, 208, 208}, {64, 128, 255}, {255, 64, 64}};
    int checked = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        for (const auto& k : colours) {
          if (c.kind == kGraphKindPie) break;
          // Every raster pixel of a grid, axis, line or bar colour has its twin nearby in the
          // rendering, and every rendered bar pixel has one in the raster. (A rendered line
          // ends half a pixel short at its butt caps, so the grid and axis pixels that a bar's
          // end covers in the raster stay visible in the rendering.)
          if (is_rgb(g, x, y, k[0], k[1], k[2])) {
            EXPECT_TRUE(charttest::near_colour(r, x, y, k[0], k[1], k[2])) << c.kind << " " << x << "," << y;
            ++checked;
          }
          if (k[0] == 64 && is_rgb(r, x, y, k[0], k[1], k[2])) {
            EXPECT_TRUE(charttest::near_colour(g, x, y, k[0], k[1], k[2], 0)) << c.kind << " " << x << "," << y;
          }
        }
      }
    }
    if (c.kind != kGraphKindPie) {
      EXPECT_GT(checked, 1000) << c.kind;
    }
    if (c.kind == kGraphKindPie) {
      // Slice centres: at half the radius, in the middle of each slice's angle.
      double total = 6, a0 = -M_PI / 2;
      int32_t rr = 120 - 28;  // the SVG radius; the raster one (108) is larger
      for (int k = 0; k < 3; ++k) {
        double a1 = a0 + c.data[static_cast<size_t>(k)] / total * 2 * M_PI;
        int x = static_cast<int>(160 + rr / 2 * std::cos((a0 + a1) / 2));
        int y = static_cast<int>(120 + rr / 2 * std::sin((a0 + a1) / 2));
        charttest::Rgba a = charttest::pixel(g, x, y), b = charttest::pixel(r, x, y);
        EXPECT_EQ(a.r, b.r) << k;
        EXPECT_EQ(a.g, b.g) << k;
        EXPECT_EQ(a.b, b.b) << k;
        a0 = a1;
      }
    }
  }
}

TEST_F(GraphBasic, PiePaintsAsSliceBySlice) {
  struct ChartCase {
    std::vector<double> values;
    double inner, start;
    const char* fill;
  };
  std::vector<double> tiny(2500, 0.01);
  tiny[7] = 40;
  tiny[100] = 0;
  std::vector<double> gaps(60);
  for (size_t i = 0; i < gaps.size(); ++i) gaps[i] = std::fmod(i * 0.37, 2);
  for (size_t i = 0; i < gaps.size(); i += 7) gaps[i] = null();
  const ChartCase cases[] = {
      {{1}, 0, -90, nullptr},        {{1}, 0.5, -90, nullptr},         {{1, 0, 1}, 0, -90, nullptr},
      {{0, 5, 0, 2, 0}, 0.3, 33, "#336699"}, {tiny, 0, 200, nullptr}, {gaps, 0.6, -1e5, "#ff000080"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ChartCase& c = cases[i];
    hash_clear_by_name("info");
    hash_set_number("info", "width", 161);
    hash_set_number("info", "height", 120);
    hash_set_number("info", "innerRadius", c.inner);
    hash_set_number("info", "startangle", c.start);
    if (c.fill != nullptr) hash_set_string("info", "fillcolor", c.fill);
    numbers("d", c.values);  // NaN: a gap
    cmd_graph_image(kGraphKindPie, "G", "d", "info", nullptr, nullptr, nullptr);
    pie_slice_by_slice("W", c.values, "info");
    EXPECT_EQ(charttest::picture_difference(array_find_or_error("W"), array_find_or_error("G")), "") << "case " << i;
  }
}

// A PIE of a million slices on the default picture.
TEST_F(GraphBasicSlow, PieOfAMillionSlices) {
  const size_t n = 1000000;
  std::vector<double> values(n, 1.0);
  numbers("d", values);
  hash_clear_by_name("info");
  cmd_graph_image(kGraphKindPie, "G", "d", "info", nullptr, nullptr, nullptr);
  const ArrayDesc* g = array_find_or_error("G");
  EXPECT_EQ(g->width, 800);
  // The centre is painted (no series colour is white), the corner keeps the background.
  EXPECT_FALSE(is_rgb(g, 400, 300, 255, 255, 255));
  EXPECT_TRUE(is_rgb(g, 0, 0, 255, 255, 255));
}

// HBAR's axes as both forms label them: the horizontal axis carries the values (min at the
// left), the vertical axis the categories (the first at the top bar's middle row), whether
// the labels are AUTO ticks, axis-hash keys or the tick arrays' names.
namespace {

// 400 x 300 with AUTO labels on both axes: plot 72..379 by 40..249 (308 x 210 pixels), the
// range widened to hold 0: -120 .. 310.
constexpr int kHW = 400, kHH = 300, kHLeft = 72, kHTop = 40, kHPw = 308, kHPh = 210;
constexpr int kHBottom = kHTop + kHPh - 1;
const std::vector<double> kHData = {310, -120, 50, 200};

// The column of value v and the middle row of category j, worked out here from the plot.
int hbar_column(double v) { return kHLeft + static_cast<int>(std::lround((v + 120) / 430 * (kHPw - 1))); }
int hbar_row(int j) {
  int lo = kHTop + j * kHPh / 4, hi = kHTop + (j + 1) * kHPh / 4 - 1;
  return (lo + hi) / 2;
}

struct AxisLabel {
  std::string text;
  int at;  // column of an x label, row of a y label
};
// Three value ticks and one category tick per bar.
const AxisLabel kValueLabels[] = {{"-120", hbar_column(-120)}, {"95", hbar_column(95)}, {"310", hbar_column(310)}};
const AxisLabel kCategoryLabels[] = {{"0", hbar_row(0)}, {"1", hbar_row(1)}, {"2", hbar_row(2)}, {"3", hbar_row(3)}};

void hbar_info() {
  numbers("d", kHData);
  hash_clear_by_name("info");
  set("width", kHW);
  set("height", kHH);
  set("xticklabels", "AUTO");
  set("yticklabels", "AUTO");
  set("xgridcount", 3);
  set("ygridcount", 4);
}

// The centre of the dark pixels (text ink on white) of a window, or (-1, -1) without any.
std::pair<double, double> ink_centre(const ArrayDesc* a, int x0, int y0, int x1, int y1) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = std::max(y0, 0); y <= std::min(y1, a->height - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, a->width - 1); ++x) {
      charttest::Rgba p = charttest::pixel(a, x, y);
      if (p.r < 128 && p.g < 128 && p.b < 128) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  }
  if (n == 0) return {-1, -1};
  return {sx / n, sy / n};
}

// Text and attribute of the SVG text elements with that anchor, in key order.
std::vector<std::pair<std::string, std::string>> anchored_texts(const char* hash, const char* anchor,
                                                                const char* attribute) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& e : svg_elements(hash)) {
    if (e.find(std::string("text-anchor=\"") + anchor + "\"") == std::string::npos) continue;
    size_t a = e.find(std::string(" ") + attribute + "=\"") + std::strlen(attribute) + 3;
    size_t open = e.find('>') + 1;
    out.push_back({e.substr(open, e.find("</text>") - open), e.substr(a, e.find('"', a) - a)});
  }
  return out;
}

}  // namespace

TEST_F(GraphBasic, HbarSvgLabelsValuesAcrossAndCategoriesDown) {
  hbar_info();
  cmd_graph_svg(kGraphKindHbar, "s", "d", "info", nullptr, nullptr, nullptr);
  // Value labels under the plot (baseline bottom + 12 + 3), category labels ending 8
  // columns left of it (baseline a third of the size below the row).
  const auto across = anchored_texts("s", "middle", "x");
  const auto down = anchored_texts("s", "end", "y");
  ASSERT_EQ(across.size(), 3u);
  ASSERT_EQ(down.size(), 4u);
  for (size_t i = 0; i < across.size(); ++i) {
    EXPECT_EQ(across[i].first, kValueLabels[i].text);
    EXPECT_EQ(across[i].second, std::to_string(kValueLabels[i].at));
  }
  for (size_t i = 0; i < down.size(); ++i) {
    EXPECT_EQ(down[i].first, kCategoryLabels[i].text);
    EXPECT_EQ(down[i].second, std::to_string(kCategoryLabels[i].at + 4));
  }
  for (const std::string& e : svg_elements("s")) {
    if (e.find("text-anchor=\"middle\"") != std::string::npos) {
      EXPECT_NE(e.find("y=\"" + std::to_string(kHBottom + 1 + 15) + "\""), std::string::npos);
    }
  }

  // With the bars named, the names at the left edge are the category axis: no numbers are
  // written over them, and the tick arrays' names are not written twice.
  strings("names", {"Alpha", "Beta", "Gamma", "Delta"});
  numbers("pos", {0, 1, 2, 3});
  cmd_graph_svg(kGraphKindHbar, "s", "d", "info", "pos", "names", nullptr);
  EXPECT_EQ(anchored_texts("s", "end", "y").size(), 0u);
  EXPECT_EQ(anchored_texts("s", "middle", "x").size(), 3u);
  int named = 0;
  for (const std::string& e : svg_elements("s")) {
    for (int j = 0; j < 4; ++j) {
      static const char* kNames[] = {"Alpha", "Beta", "Gamma", "Delta"};
      if (e.find(std::string(">") + kNames[j] + "<") == std::string::npos) continue;
      ++named;
      EXPECT_NE(e.find("x=\"4\" y=\"" + std::to_string(hbar_row(j) + 4) + "\""), std::string::npos) << e;
    }
  }
  EXPECT_EQ(named, 4);

  // The axis hash: x keys are values, y keys category numbers.
  set("xticklabels", "CUSTOM");
  set("yticklabels", "CUSTOM");
  hash_set_string("axis", "x,95", "mid");
  hash_set_string("axis", "y,2", "third");
  cmd_graph_svg(kGraphKindHbar, "s", "d", "info", nullptr, nullptr, "axis");
  const auto customAcross = anchored_texts("s", "middle", "x");
  const auto customDown = anchored_texts("s", "end", "y");
  ASSERT_EQ(customAcross.size(), 1u);
  ASSERT_EQ(customDown.size(), 1u);
  EXPECT_EQ(customAcross[0], std::make_pair(std::string("mid"), std::to_string(hbar_column(95))));
  EXPECT_EQ(customDown[0], std::make_pair(std::string("third"), std::to_string(hbar_row(2) + 4)));
}

TEST_F(GraphBasicDeath, HbarAxisHashRanges) {
  hbar_info();
  set("xticklabels", "CUSTOM");
  // 300 is a value of the range, not a category; 3.5 lies past the last category.
  hash_set_string("axis", "x,300", "v");
  hash_set_string("axis", "y,3", "c");
  cmd_graph_svg(kGraphKindHbar, "s", "d", "info", nullptr, nullptr, "axis");
  cmd_graph_image(kGraphKindHbar, "g", "d", "info", nullptr, nullptr, "axis");
  hash_set_string("axis", "x,311", "v");
  EXPECT_EXIT(cmd_graph_image(kGraphKindHbar, "g", "d", "info", nullptr, nullptr, "axis"),
              testing::ExitedWithCode(1), fatal(kGraphMsgXLabelRange));
  hash_clear_by_name("axis");
  set("xticklabels", "AUTO");
  hash_set_string("axis", "y,3.5", "c");
  EXPECT_EXIT(cmd_graph_svg(kGraphKindHbar, "s", "d", "info", nullptr, nullptr, "axis"),
              testing::ExitedWithCode(1), fatal(kGraphMsgYLabelRange));
}

// The picture's label margins hold exactly the labels drawn alone at their places: the
// values under the plot, the category numbers (and with tick arrays the names) left of it.
TEST_F(GraphBasic, HbarRasterLabelsValuesAcrossAndCategoriesDown) {
  hbar_info();
  auto expect_margins = [](const char* what, const std::function<void(ArrayDesc*)>& labels) {
    ArrayDesc* g = array_find("g");
    ArrayDesc* ref = graph_create_canvas("ref", kHW, kHH, {255, 255, 255, 255}, 255);
    labels(ref);
    int differing = 0;
    for (int y = 0; y < kHH; ++y) {
      for (int x = 0; x < kHW; ++x) {
        // The left margin and the rows below the plot: nothing but labels there.
        if (x >= kHLeft && y <= kHBottom) continue;
        if (!(charttest::pixel(g, x, y) == charttest::pixel(ref, x, y))) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << what;
  };
  const GraphColor black{0, 0, 0, 255};
  auto tick_labels = [&](ArrayDesc* ref) {
    for (const AxisLabel& l : kValueLabels) {
      graph_draw_rotated_label(ref, kHW, kHH, l.at, kHBottom + 8, l.text.c_str(), 12, 0, black);
    }
    for (const AxisLabel& l : kCategoryLabels) {
      int w = graph_measure_text(l.text.c_str(), 12);
      graph_draw_rotated_label(ref, kHW, kHH, kHLeft - 8 - w / 2, l.at - 6, l.text.c_str(), 12, 0, black);
    }
  };
  cmd_graph_image(kGraphKindHbar, "g", "d", "info", nullptr, nullptr, nullptr);
  expect_margins("auto", tick_labels);

  // Names from the tick arrays: in the built-in font, ending 8 columns left of the plot,
  // their 5 rows centred on the category's row.
  strings("names", {"1/2", "3:4", "5.6", "7-8"});
  numbers("pos", {0, 1, 2, 3});
  set("yticklabels", "OFF");
  set("marginleft", kHLeft);
  cmd_graph_image(kGraphKindHbar, "g", "d", "info", "pos", "names", nullptr);
  expect_margins("names", [&](ArrayDesc* ref) {
    for (const AxisLabel& l : kValueLabels) {
      graph_draw_rotated_label(ref, kHW, kHH, l.at, kHBottom + 8, l.text.c_str(), 12, 0, black);
    }
    static const char* kNames[] = {"1/2", "3:4", "5.6", "7-8"};
    for (int j = 0; j < 4; ++j) {
      graph_draw_text(ref, kHW, kHH, kHLeft - 8 - 11, hbar_row(j) - 2, kNames[j], black);
    }
  });
}

// Each label of the picture has its ink where rsvg-convert puts the SVG form's label ink:
// the centres within 3 pixels, across and down.
TEST_F(GraphBasic, HbarLabelsAgreeWithRenderedSvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  hbar_info();
  cmd_graph_image(kGraphKindHbar, "g", "d", "info", nullptr, nullptr, nullptr);
  cmd_graph_svg(kGraphKindHbar, "s", "d", "info", nullptr, nullptr, nullptr);
  ASSERT_TRUE(charttest::render_svg_hash("s", kHW, kHH, "r"));
  const ArrayDesc* g = array_find("g");
  const ArrayDesc* r = array_find("r");
  auto agree = [&](const std::string& what, int x0, int y0, int x1, int y1) {
    auto a = ink_centre(g, x0, y0, x1, y1), b = ink_centre(r, x0, y0, x1, y1);
    ASSERT_GE(a.first, 0) << what << " raster";
    ASSERT_GE(b.first, 0) << what << " rendered";
    EXPECT_NEAR(a.first, b.first, 3) << what;
    EXPECT_NEAR(a.second, b.second, 3) << what;
  };
  for (const AxisLabel& l : kValueLabels) agree(l.text, l.at - 30, kHBottom + 1, l.at + 30, kHH - 1);
  for (const AxisLabel& l : kCategoryLabels) agree(l.text, 0, l.at - 20, kHLeft - 1, l.at + 20);
}
