// The stacked line chart: the cumulative bands and their SVG polygons, the range, the
// series colours with "fillalpha", sizes and widths, the raster bands that never share a
// pixel, thick and clipped lines, polygon clipping, the area blend (saturating, never
// wrapping) and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "chart/chart_elements.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_series.h"
#include "runtime/chart/graph_stackedline.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;
using charttest::sample;
using charttest::with_prefix;

namespace {

// The elements of an SVG hash from key 0 (the background) up to the first missing key.
std::vector<std::string> elements(const char* hash) { return charttest::elements(hash, 0); }

// The text contents of the <text> elements.
std::vector<std::string> texts(const std::vector<std::string>& all) {
  std::vector<std::string> out;
  std::regex re(">([^<]*)</text>");
  for (const std::string& e : with_prefix(all, "<text")) {
    std::smatch m;
    if (std::regex_search(e, m, re)) out.push_back(m[1]);
  }
  return out;
}

// The (x, y) pairs of a polygon element.
std::vector<std::pair<double, double>> polygon_points(const std::string& e) {
  std::vector<std::pair<double, double>> out;
  size_t at = e.find("points=\"") + 8;
  size_t end = e.find('"', at);
  std::string list = e.substr(at, end - at);
  double x = 0, y = 0;
  int used = 0;
  const char* p = list.c_str();
  while (std::sscanf(p, "%lf,%lf %n", &x, &y, &used) == 2) {
    out.push_back({x, y});
    p += used;
  }
  return out;
}

void render_svg(const char* list, const char* info = "I", const char* cats = nullptr, const char* names = nullptr) {
  graph_render_stackedline("G", list, info, cats, names, kStackedLineSvg);
}

}  // namespace

using GraphStackedLine = orvtest::RuntimeWorkDirTest;
using GraphStackedLineDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphStackedLine, CumulativeBandsOnTheDefaultPicture) {
  numbers("a", {1, 2, 3});
  numbers("b", {2, 2, 2});
  hash_set_number("I", "grid", 0);
  render_svg("a|b");
  auto all = elements("G");
  EXPECT_EQ(std::string(hash_get_text("G", "__svgmeta.width")), "800");
  EXPECT_EQ(std::string(hash_get_text("G", "__svgmeta.height")), "600");
  EXPECT_EQ(all[0], "<rect x=\"0\" y=\"0\" width=\"800\" height=\"600\" fill=\"rgba(255,255,255,1)\" />");
  // Two axes, then two polygons per series (one per segment).
  auto polys = with_prefix(all, "<polygon");
  ASSERT_EQ(polys.size(), 4u);
  // Rows 0 / 1, 2, 3 / 3, 4, 5 over the range 0 .. 5 on the plot rows 40 .. 549.
  auto row = [](double v) { return 40 + (1 - v / 5) * 509; };
  const double xs[] = {60, 419.5, 779};
  const double rows[3][3] = {{0, 0, 0}, {1, 2, 3}, {3, 4, 5}};
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      auto p = polygon_points(polys[j * 2 + i]);
      ASSERT_EQ(p.size(), 4u) << polys[j * 2 + i];
      const std::pair<double, double> want[4] = {{xs[i], row(rows[j][i])},
                                                 {xs[i + 1], row(rows[j][i + 1])},
                                                 {xs[i + 1], row(rows[j + 1][i + 1])},
                                                 {xs[i], row(rows[j + 1][i])}};
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(p[k].first, want[k].first, 1e-9);
        EXPECT_NEAR(p[k].second, want[k].second, 1e-3);
      }
    }
  }
  EXPECT_NE(polys[0].find("fill=\"rgba(64,128,255,0.627451)\""), std::string::npos) << polys[0];
  EXPECT_NE(polys[2].find("fill=\"rgba(255,112,96,0.627451)\""), std::string::npos) << polys[2];
  // Top lines: series 0 from (60, 448) to (420, 346), stroke width 1.
  auto lines = with_prefix(all, "<line");
  ASSERT_EQ(lines.size(), 2u + 4u);
  EXPECT_EQ(lines[2],
            "<line x1=\"60\" y1=\"447\" x2=\"420\" y2=\"345\" stroke=\"rgba(64,128,255,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(texts(all), (std::vector<std::string>{"0", "1.25", "2.5", "3.75", "5"}));
}

TEST_F(GraphStackedLine, OneCategoryAndAllZeros) {
  numbers("a", {2});
  numbers("b", {1});
  hash_set_number("I", "grid", 0);
  numbers("cat", {65});
  render_svg("a|b", "I", "cat");
  auto all = elements("G");
  auto polys = with_prefix(all, "<polygon");
  ASSERT_EQ(polys.size(), 2u);
  auto p = polygon_points(polys[1]);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].first, 60);
  EXPECT_EQ(p[1].first, 779);
  EXPECT_EQ(p[0].second, p[1].second);  // a flat band
  // The category label is centred at L + (PW - 1) / 2.
  auto t = with_prefix(all, "<text");
  EXPECT_EQ(t.back().find("<text x=\"" + std::to_string(60 + 719 / 2 - graph_stackedline_text_width("A") / 2) +
                          "\" y=\"565\""),
            0u)
      << t.back();

  numbers("z1", {0, 0, 0});
  numbers("z2", {0, 0, 0});
  render_svg("z1|z2");
  EXPECT_TRUE(with_prefix(elements("G"), "<polygon").empty());
  graph_render_stackedline("P", "z1|z2", "I", nullptr, nullptr, kStackedLineImage);
  ArrayDesc* pic = array_find_or_error("P");
  // No area pixel: only white, the axes and the top lines (all on the bottom row).
  for (int32_t y = 40; y < 549; ++y) {
    for (int32_t x = 61; x < 779; ++x) ASSERT_EQ(sample(pic, x, y, 0), 255) << x << "," << y;
  }
  // The top lines lie on the bottom row, the last series' line drawn over the others.
  EXPECT_EQ(sample(pic, 300, 549, 1), 112);
}

TEST_F(GraphStackedLine, SeriesColoursAndFillAlpha) {
  numbers("a", {1, 2});
  numbers("b", {1, 2});
  hash_set_string("I", "fillcolor1", "#10203080");
  hash_set_string("I", "linecolor2", "#abcdef");
  hash_set_string("I", "fillcolor2", "#zzzzzz");  // malformed: the palette entry
  hash_set_string("I", "fillcolor", "#000000");   // plays no part
  hash_set_number("I", "fillalpha", 160);
  render_svg("a|b");
  auto all = elements("G");
  auto polys = with_prefix(all, "<polygon");
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_NE(polys[0].find("rgba(16,32,48,0.313725)"), std::string::npos) << polys[0];  // 80 / 255
  EXPECT_NE(polys[1].find("rgba(255,112,96,0.627451)"), std::string::npos) << polys[1];
  bool found = false;
  for (const auto& l : with_prefix(all, "<line")) found |= l.find("rgba(171,205,239,1)") != std::string::npos;
  EXPECT_TRUE(found);

  EXPECT_EQ(graph_option_color_or_value("I", "linecolor2", GraphColor{0, 0, 0, 255}), (GraphColor{0xab, 0xcd, 0xef, 255}));
  EXPECT_EQ(graph_option_color_or_value("I", "linecolor2", GraphColor{}), (GraphColor{0xab, 0xcd, 0xef, 0}));  // 7 bytes: the default alpha
  EXPECT_EQ(graph_option_color_or_value("I", "nosuch", GraphColor{0x78, 0x56, 0x34, 0x12}), (GraphColor{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(graph_option_color_or_value(nullptr, "linecolor2", GraphColor{7, 0, 0, 0}), (GraphColor{7, 0, 0, 0}));

  hash_set_number("I", "fillalpha", 0);
  render_svg("a|b");
  EXPECT_NE(with_prefix(elements("G"), "<polygon")[0].find(",0)\""), std::string::npos);
}

TEST_F(GraphStackedLine, SizesAndRange) {
  const struct {
    double width;
    int32_t want;
  } sizes[] = {{1, 1}, {100000, 100000}, {2.5, 3}, {799.4, 799}};
  for (const auto& s : sizes) {
    hash_set_number("S", "width", s.width);
    EXPECT_EQ(graph_check_stackedline_size("S", "width", 800), s.want);
  }
  EXPECT_EQ(graph_check_stackedline_size(nullptr, "width", 800), 800);

  numbers("a", {0, 5});
  numbers("b", {0, 0});
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 2);
  hash_set_number("I", "max", 4);
  hash_set_number("I", "grid", 0);
  render_svg("a|b");
  auto polys = with_prefix(elements("G"), "<polygon");
  ASSERT_EQ(polys.size(), 1u);  // series b has no thickness
  // The band of a from 0 .. 0 to 0 .. 5 cut at the values 2 and 4.
  for (auto [x, y] : polygon_points(polys[0])) {
    EXPECT_GE(y, 40 - 1e-9);
    EXPECT_LE(y, 549 + 1e-9);
    EXPECT_GE(x, 60 + 719 * 0.4 - 1e-9);
  }
  auto t = texts(elements("G"));
  EXPECT_EQ(t, (std::vector<std::string>{"2", "2.5", "3", "3.5", "4"}));
}

TEST_F(GraphStackedLine, ClipPolygon) {
  // A square from 0 to 2 cut at 1: the part above, then below.
  double pts[2 * kStackedLinePolygonRoom] = {0, 0, 2, 0, 2, 2, 0, 2};
  int32_t n = graph_clip_area_polygon(pts, 4, 1, true);
  ASSERT_EQ(n, 4);
  for (int k = 0; k < n; ++k) EXPECT_GE(pts[2 * k + 1], 1);
  n = graph_clip_area_polygon(pts, n, 1.5, false);
  ASSERT_EQ(n, 4);
  for (int k = 0; k < n; ++k) {
    EXPECT_GE(pts[2 * k + 1], 1);
    EXPECT_LE(pts[2 * k + 1], 1.5);
  }
  double tri[2 * kStackedLinePolygonRoom] = {0, 0, 4, 0, 0, 4};
  EXPECT_EQ(graph_clip_area_polygon(tri, 3, 5, true), 0);
  EXPECT_EQ(graph_clip_area_polygon(tri, 0, 0, true), 0);
  double tri2[2 * kStackedLinePolygonRoom] = {0, 0, 4, 0, 0, 4};
  n = graph_clip_area_polygon(tri2, 3, 2, false);
  EXPECT_EQ(n, 4);  // the triangle below y = 2 is a quadrilateral
}

TEST_F(GraphStackedLine, ThickAndClippedLines) {
  ArrayDesc* a = graph_create_canvas("C", 40, 40, {0, 0, 0, 0}, 255);
  GraphTarget t{a, nullptr, "C", 40, 40, 0};
  // linewidth 2.5 rounds to 3: offsets -1, 0, 1 across a flat line.
  numbers("s1", {1, 2});
  numbers("s2", {2, 1});
  hash_set_number("I", "linewidth", 2.5);
  hash_set_number("I", "grid", 0);
  graph_render_stackedline("G", "s1|s2", "I", nullptr, nullptr, kStackedLineSvg);
  auto lines = with_prefix(elements("G"), "<line");
  ASSERT_EQ(lines.size(), 2u + 2u);
  EXPECT_NE(lines[3].find("stroke-width=\"3\""), std::string::npos) << lines[3];
  graph_target_line(&t, 5, 20, 30, 20, GraphColor{9, 9, 9, 255}, 3);
  for (int y = 17; y <= 23; ++y) EXPECT_EQ(sample(a, 10, y, 3), (y >= 19 && y <= 21) ? 255 : 0) << y;
  // A steep line is widened along x; width 2 takes offsets -1 and 0.
  graph_target_line(&t, 10, 2, 11, 15, GraphColor{9, 9, 9, 255}, 2);
  EXPECT_EQ(sample(a, 9, 2, 3), 255);
  EXPECT_EQ(sample(a, 10, 2, 3), 255);
  EXPECT_EQ(sample(a, 11, 2, 3), 0);

  // Clipped segment: from value -1 to 3 over the range 0 .. 2 on rows 0 .. 20.
  ArrayDesc* b = graph_create_canvas("D", 40, 40, {0, 0, 0, 0}, 255);
  GraphTarget u{b, nullptr, "D", 40, 40, 0};
  graph_draw_clipped_segment(&u, 0, 20, -1, 3, 0, 2, 0, 21, GraphColor{1, 2, 3, 255}, 1);
  // Cut at s = 0.25 (column 5, value 0, row 20) and s = 0.75 (column 15, value 2, row 0).
  EXPECT_EQ(sample(b, 5, 20, 3), 255);
  EXPECT_EQ(sample(b, 15, 0, 3), 255);
  EXPECT_EQ(sample(b, 4, 20, 3), 0);
  EXPECT_EQ(sample(b, 16, 0, 3), 0);
  // Flat lines outside the range draw nothing.
  ArrayDesc* c = graph_create_canvas("E", 40, 40, {0, 0, 0, 0}, 255);
  GraphTarget v{c, nullptr, "E", 40, 40, 0};
  graph_draw_clipped_segment(&v, 0, 20, 3, 3, 0, 2, 0, 21, GraphColor{1, 2, 3, 255}, 1);
  graph_draw_clipped_segment(&v, 0, 20, -3, -3, 0, 2, 0, 21, GraphColor{1, 2, 3, 255}, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(sample(c, x, y, 3), 0);
}

TEST_F(GraphStackedLine, RasterBandsNeverSharePixels) {
  // Half-transparent bands on a transparent picture: a pixel blended twice would show an
  // alpha above 128.
  ArrayDesc* a = graph_create_canvas("C", 60, 30, {0, 0, 0, 0}, 255);
  GraphTarget t{a, nullptr, "C", 60, 30, 0};
  GraphColor c{200, 100, 0, 128};
  const double xs[] = {0, 19.5, 39, 59};
  const double low[] = {0, 1, 0.5, 2}, high[] = {2, 3, 2.5, 4};
  for (int i = 0; i < 3; ++i) {
    graph_draw_area_segment(&t, xs[i], xs[i + 1], 0, 0, low[i], low[i + 1], 0, 4, 0, 30, c, i == 2);
    graph_draw_area_segment(&t, xs[i], xs[i + 1], low[i], low[i + 1], high[i], high[i + 1], 0, 4, 0, 30, c, i == 2);
  }
  int covered = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      double alpha = sample(a, x, y, 3);
      ASSERT_TRUE(alpha == 0 || alpha == 128) << x << "," << y << " " << alpha;
      covered += alpha == 128;
    }
  }
  EXPECT_GT(covered, 60 * 5);
  // The last segment includes its end column, every column of the plot is reached.
  for (int x = 0; x < 60; ++x) {
    bool any = false;
    for (int y = 0; y < 30; ++y) any |= sample(a, x, y, 3) == 128;
    EXPECT_TRUE(any) << x;
  }
}

TEST_F(GraphStackedLine, AreaBlendSaturates) {
  const struct {
    double max;
    double sample;        // the colour channels of the picture
    double alpha_sample;  // its alpha
    GraphColor colour;
    double want[4];
  } cases[] = {
      // Opaque white under half-opaque black: the usual mix.
      {255, 255, 255, GraphColor{0, 0, 0, 128}, {127, 127, 127, 255}},
      // Samples above valueMax (stored unclamped) saturate at 255 instead of wrapping to 0.
      {255, 300, 300, GraphColor{255, 255, 255, 128}, {255, 255, 255, 255}},
      {1, 1.5, 1.5, GraphColor{255, 0, 0, 255}, {1, 0, 0, 1}},
      // Negative results are held at 0.
      {255, -100, 255, GraphColor{0, 0, 0, 64}, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    ArrayDesc* a = graph_create_canvas("C", 2, 1, {0, 0, 0, 0}, c.max);
    for (int k = 0; k < 4; ++k) array_slot_set_number(a, array_option_base() + k, k < 3 ? c.sample : c.alpha_sample);
    GraphTarget t{a, nullptr, "C", 2, 1, 0};
    graph_blend_area_pixel(&t, 0, 0, c.colour);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(sample(a, 0, 0, k), c.want[k], 1e-9) << c.sample << " " << k;
    // Alpha 0 and pixels outside leave the picture alone.
    graph_blend_area_pixel(&t, 1, 0, GraphColor{9, 9, 9, 0});
    graph_blend_area_pixel(&t, 2, 0, GraphColor{9, 9, 9, 255});
    graph_blend_area_pixel(&t, 0, -1, GraphColor{9, 9, 9, 255});
    EXPECT_EQ(sample(a, 1, 0, 3), 0);
  }
}

TEST_F(GraphStackedLine, RasterFormsAndCanvas) {
  numbers("a", {1, 2, 3});
  numbers("b", {2, 2, 2});
  hash_set_number("I", "width", 200);
  hash_set_number("I", "height", 150);
  hash_set_number("I", "maxvalue", 65535);
  graph_render_stackedline("P", "a|b", "I", nullptr, nullptr, kStackedLineImage);
  ArrayDesc* p = array_find_or_error("P");
  EXPECT_EQ(p->width, 200);
  EXPECT_EQ(p->height, 150);
  EXPECT_EQ(pix_value_max(p), 65535);
  EXPECT_EQ(sample(p, 0, 0, 3), 65535);
  // Inside the lower band at the last category: the fill #4080ff at alpha 160 over white.
  int32_t L = 60, T = 40, PW = 200 - 60 - 20, PH = 150 - 40 - 50;
  int32_t x = L + PW - 3, y = graph_map_y(1.5, 0, 5, T, PH);
  double want_r = std::round(255 * (64 / 255.0 * (160 / 255.0) + (1 - 160 / 255.0)));
  EXPECT_NEAR(sample(p, x, y, 0), want_r * 257, 1e-6);

  cmd_screen("CV", 120, 80, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_set_number_at("CV", 0, 7);
  hash_set_string("J", "bgcolor", "#00000000");
  graph_render_stackedline("CV", "a|b", "J", nullptr, nullptr, kStackedLineCanvas);
  ArrayDesc* cv = array_find_or_error("CV");
  EXPECT_EQ(cv->width, 120);
  EXPECT_EQ(sample(cv, 0, 0, 0), 0);  // the picture was replaced by the transparent background
  EXPECT_EQ(sample(cv, 0, 0, 3), 0);
}

TEST_F(GraphStackedLine, LabelsLegendAndTitles) {
  numbers("a", {1, 2});
  numbers("b", {2, 1});
  numbers("cat", {65, 66});
  cmd_dim("names", 1);
  array_set_string_at("names", 0, "first <series>");
  array_set_string_at("names", 1, "second");
  hash_set_string("I", "title", "T");
  hash_set_string("I", "xlabel", "X");
  hash_set_string("I", "ylabel", "Y");
  hash_set_number("I", "grid", 0);
  render_svg("a|b", "I", "cat", "names");
  auto all = elements("G");
  auto t = texts(all);
  EXPECT_EQ(t, (std::vector<std::string>{"0", "0.75", "1.5", "2.25", "3", "A", "B", "first &lt;series&gt;", "second",
                                         "T", "X", "Y"}));
  // The legend's right margin: 40 + the widest label, at most W / 2.
  int32_t R = std::min(std::max(graph_stackedline_text_width("first <series>") + 40, 20), 400);
  std::string legend_line = "<line x1=\"" + std::to_string(800 - R + 12) + "\" y1=\"48\" x2=\"" +
                            std::to_string(800 - R + 22) + "\" y2=\"48\"";
  bool found = false;
  for (const auto& e : all) found |= e.compare(0, legend_line.size(), legend_line) == 0 && e.find("stroke-width=\"3\"") != std::string::npos;
  EXPECT_TRUE(found) << legend_line;
  // ylabel at (4, T - 14), written 10 rows lower in SVG.
  EXPECT_EQ(with_prefix(all, "<text").back().substr(0, 24), "<text x=\"4\" y=\"36\" font-");

  // A tiny picture: the right margin capped at W / 2, then raised to 20.
  hash_set_number("I", "width", 30);
  render_svg("a|b", "I", "cat", "names");
  EXPECT_EQ(std::string(hash_get_text("G", "__svgmeta.width")), "30");

  // Raster: the texts land on the picture (the built-in glyphs when no font can be served).
  hash_set_number("I", "width", 300);
  hash_set_number("I", "height", 200);
  graph_render_stackedline("P", "a|b", "I", "cat", "names", kStackedLineImage);
  ArrayDesc* p = array_find_or_error("P");
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 40; ++x) dark += sample(p, x, y, 0) < 128;
  EXPECT_GT(dark, 5);  // the value labels at the left
}

TEST_F(GraphStackedLine, FontStateAndGraphFont) {
  FontState before = *font_state();
  EXPECT_GT(graph_stackedline_text_width("Value"), 0);
  graph_select_default_font();
  EXPECT_STREQ(font_state()->name, "Arial");
  EXPECT_STREQ(font_state()->style, "Regular");
  EXPECT_EQ(font_state()->size, 11);
  EXPECT_EQ(font_state()->isDefault, 0);
  *font_state() = before;

  numbers("a", {1, 2});
  numbers("b", {2, 1});
  hash_set_string("I", "title", "Chart");
  graph_render_stackedline("P", "a|b", "I", nullptr, nullptr, kStackedLineImage);
  EXPECT_EQ(std::string(font_state()->name), std::string(before.name));
  EXPECT_EQ(font_state()->size, before.size);
  // With a graph font every SVG text is a size-11 graph-font element.
  cmd_option_font(0, "DejaVu Sans");
  render_svg("a|b");
  for (const auto& e : with_prefix(elements("G"), "<text")) {
    EXPECT_NE(e.find("font-size=\"11\""), std::string::npos) << e;
    EXPECT_NE(e.find("data-graph-font=\"1\""), std::string::npos) << e;
  }
}

TEST_F(GraphStackedLineDeath, Refusals) {
  numbers("a", {1, 2});
  numbers("b", {2, 1});
  numbers("neg", {1, -1});
  numbers("big", {1e308, 1e308});
  numbers("e1", {});
  numbers("e2", {});
  const struct {
    const char* list;
    const char* key;
    double value;
    int32_t mode;
    const char* message;
  } cases[] = {
      {"e1|e2", nullptr, 0, 2, kGraphMsgStackedLineEmpty},
      {"a|neg", nullptr, 0, 2, kGraphMsgStackedLineNegative},
      {"a|neg", "autoscale", 0, 2, kGraphMsgStackedLineNegative},
      {"big|big", nullptr, 0, 2, kGraphMsgStackedLineTotal},
      {"a|b", "linewidth", 0.4, 2, kGraphMsgStackedLineAlphaWidth},
      {"a|b", "linewidth", 300, 2, kGraphMsgStackedLineAlphaWidth},
      {"a|b", "fillalpha", 256, 2, kGraphMsgStackedLineAlphaWidth},
      {"a|b", "fillalpha", -1, 2, kGraphMsgStackedLineAlphaWidth},
      {"a|b", "width", 0, 2, kGraphMsgStackedLineSize},
      {"a|b", "width", 100001, 0, kGraphMsgStackedLineSize},
      {"a|b", "width", std::nan(""), 2, kGraphMsgStackedLineSize},
      {"a|b", "height", 100000.6, 2, kGraphMsgStackedLineSize},
      {"a|b", "maxvalue", 0, 0, kGraphMsgStackedLineMaxValue},
      {"a|b", "maxvalue", std::nan(""), 0, kGraphMsgStackedLineMaxValue},
      {"a|b|a|b|a|b|a|b|missing", nullptr, 0, 2, kGraphMsgSeriesTooMany},
  };
  for (const auto& c : cases) {
    hash_clear_by_name("I");
    if (c.key != nullptr) hash_set_number("I", c.key, c.value);
    EXPECT_EXIT(graph_render_stackedline("G", c.list, "I", nullptr, nullptr, c.mode), testing::ExitedWithCode(1),
                fatal(c.message))
        << c.list << " " << (c.key ? c.key : "");
  }
  hash_clear_by_name("I");
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 3);
  hash_set_number("I", "max", 3);
  EXPECT_EXIT(render_svg("a|b"), testing::ExitedWithCode(1), fatal(kGraphMsgStackedLineRange));
  hash_set_number("I", "max", std::numeric_limits<double>::infinity());
  EXPECT_EXIT(render_svg("a|b"), testing::ExitedWithCode(1), fatal(kGraphMsgStackedLineRange));
  hash_set_number("I", "min", -1e308);
  hash_set_number("I", "max", 1e308);
  EXPECT_EXIT(render_svg("a|b"), testing::ExitedWithCode(1), fatal(kGraphMsgStackedLineRange));
  hash_clear_by_name("I");
  EXPECT_EXIT(graph_render_stackedline("I", "a|b", "I", nullptr, nullptr, kStackedLineSvg), testing::ExitedWithCode(1),
              fatal(kGraphMsgStackedLineSvgTarget));
  cmd_dim("plain", 10);
  EXPECT_EXIT(graph_render_stackedline("plain", "a|b", "I", nullptr, nullptr, kStackedLineCanvas),
              testing::ExitedWithCode(1), fatal(kGraphMsgPlainCanvas));
  numbers("cat3", {1, 2, 3});
  EXPECT_EXIT(render_svg("a|b", "I", "cat3"), testing::ExitedWithCode(1), fatal(kGraphMsgCategoryLabels));
}
