// SCATTER: the pair test, range and bounds, the disc (clipped to the picture, distances in
// 64 bits), the raster and SVG forms with their edge cases, the order of the fatal errors,
// and the raster form against rsvg-convert's rendering of the SVG form.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_scatter.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::is_rgb;
using charttest::numbers;
using charttest::pixels_of;
using charttest::svg_elements;

namespace {

// 800 x 600: plot 60..779 by 40..549.
constexpr int kLeft = 60, kTop = 40, kPw = 720, kPh = 510;

// The options hash is found or created but never cleared here, so whatever a test put in "info"
// before the call stays in force for the drawing. The point size and colour tests depend on that.
// The arrays x and y also stay behind under their names, and a later SVG call can plot the same
// data.
ArrayDesc* scatter(const std::vector<double>& x, const std::vector<double>& y) {
  numbers("x", x);
  numbers("y", y);
  hash_find_or_create("info");
  cmd_graph_scatter_image("g", "x", "y", "info");
  return array_find("g");
}

// Counts the pixels that hold exactly the default point colour. A pixel covered by two discs
// counts once, so a caller that multiplies by the number of points must keep the discs apart.
size_t points(const ArrayDesc* g) { return pixels_of(g, 255, 64, 64).size(); }

}  // namespace

using GraphScatter = orvtest::RuntimeWorkDirTest;
using GraphScatterDeath = orvtest::RuntimeWorkDirTest;

// The second case pairs NULL with 2 and 1 with NULL, so each pair lacks one side and neither is
// drawn. The axes, grid and background must still appear.
TEST_F(GraphScatter, EmptyAndSkippedPairsDrawTheFrame) {
  for (auto [x, y] : {std::make_pair(std::vector<double>{}, std::vector<double>{}),
                      std::make_pair(std::vector<double>{null(), 1}, std::vector<double>{2, null()})}) {
    ArrayDesc* g = scatter(x, y);
    EXPECT_EQ(points(g), 0u);
    // The probes sit 5 pixels away from the corner, where an axis and a grid line would otherwise
    // meet and hide which of them was drawn.
    EXPECT_TRUE(is_rgb(g, kLeft, kTop + 5, 0, 0, 0));
    EXPECT_TRUE(is_rgb(g, kLeft + 5, kTop + kPh - 1, 0, 0, 0));
    EXPECT_TRUE(is_rgb(g, kLeft + 5, kTop, 208, 208, 208));
    EXPECT_TRUE(is_rgb(g, 0, 0, 255, 255, 255));
  }
  double a = 0, b = 0, c = 0, d = 0;
  // x and y still hold the last loop case, in which both pairs are skipped. With no usable pair
  // the range falls back to 0..1 on both axes.
  graph_scatter_data_range("x", "y", &a, &b, &c, &d);
  EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({0, 1, 0, 1}));
}

TEST_F(GraphScatter, PairTest) {
  // DIM 2 gives indices 0 to 2. Only 0 and 1 are assigned, which leaves index 2 as an untouched
  // element and makes index 3 the first one past the end.
  cmd_dim("x", 2);
  cmd_dim("y", 2);
  array_set_string_at("x", 0, "text");
  array_set_number_at("y", 0, null());
  array_set_number_at("x", 1, 2);
  array_set_number_at("y", 1, -3);
  ArrayDesc* x = array_find("x");
  ArrayDesc* y = array_find("y");
  // 7 occurs nowhere in the data, so finding it in a after the skipped pair shows that the output
  // was not written.
  double a = 7, b = 7;
  EXPECT_EQ(graph_scatter_value(x, y, 0, &a, &b), 0);  // NULL first: the text is never looked at
  EXPECT_EQ(a, 7);
  EXPECT_EQ(graph_scatter_value(x, y, 1, &a, &b), 1);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(graph_scatter_value(x, y, 2, nullptr, nullptr), 1);  // zeroed elements
  EXPECT_EQ(graph_scatter_value(x, y, 3, nullptr, nullptr), 0);  // beyond the storage
}

TEST_F(GraphScatter, EqualValuesSitInTheMiddle) {
  ArrayDesc* g = scatter({5, 5, 5}, {1, 2, 3});
  // With all x equal there is no span to scale by, and the points go to the middle column: 719 / 2
  // = 359.5, which lround takes to 360, giving column 420.
  int mid = kLeft + static_cast<int>(std::lround((kPw - 1) / 2.0));
  for (double v : {1.0, 2.0, 3.0}) {
    int row = graph_map_y(v, 1, 3, kTop, kPh);
    EXPECT_TRUE(is_rgb(g, mid, row, 255, 64, 64)) << v;
    // The default radius is 3 and the edge is inclusive: three columns left of the centre is still
    // inside the disc, four is outside.
    EXPECT_TRUE(is_rgb(g, mid - 3, row, 255, 64, 64)) << v;
    EXPECT_FALSE(is_rgb(g, mid - 4, row, 255, 64, 64)) << v;
  }
}

TEST_F(GraphScatter, BoundsAndClamping) {
  // With autoscale 0 both axes start from 0..100 and the options then replace single ends. min and
  // max act on y alone and win over ymin and ymax: 5..6 becomes -1..1. With autoscale 1 the data
  // range is kept and xmin is ignored.
  const struct {
    std::vector<std::pair<const char*, double>> options;
    double xmin, xmax, ymin, ymax;
  } cases[] = {
      {{{"autoscale", 0}}, 0, 100, 0, 100},
      {{{"autoscale", 0}, {"ymin", 5}, {"ymax", 6}}, 0, 100, 5, 6},
      {{{"autoscale", 0}, {"ymin", 5}, {"ymax", 6}, {"min", -1}, {"max", 1}}, 0, 100, -1, 1},
      {{{"autoscale", 0}, {"min", -1}}, 0, 100, -1, 100},
      {{{"autoscale", 0}, {"xmin", -2}, {"xmax", 2}}, -2, 2, 0, 100},
      {{{"autoscale", 1}, {"xmin", 50}}, 1, 2, 3, 4},
  };
  for (const auto& c : cases) {
    hash_clear_by_name("info");
    hash_find_or_create("info");
    for (auto [k, v] : c.options) hash_set_number("info", k, v);
    // The array goes in holding the data range, x 1..2 and y 3..4, and is adjusted in place. The
    // values 1 to 4 all differ, so a swapped or wrongly kept end shows up in the comparison.
    double r[4] = {1, 2, 3, 4};
    graph_scatter_bounds("info", &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(std::vector<double>(r, r + 4), std::vector<double>({c.xmin, c.xmax, c.ymin, c.ymax}));
  }
  // A point outside the bounds is clamped onto the border.
  hash_clear_by_name("info");
  // xmin and ymin are left out and stay 0, so the picture covers 0..10 both ways. The point (100,
  // -100) then lands on the last plot column, 779, and the last plot row, 549.
  hash_set_number("info", "autoscale", 0);
  hash_set_number("info", "xmax", 10);
  hash_set_number("info", "ymax", 10);
  numbers("x", {100});
  numbers("y", {-100});
  cmd_graph_scatter_image("g", "x", "y", "info");
  EXPECT_TRUE(is_rgb(array_find("g"), kLeft + kPw - 1, kTop + kPh - 1, 255, 64, 64));
}

TEST_F(GraphScatter, PointSizes) {
  const struct {
    double size;
    size_t pixels;
  } cases[] = {{0, 5}, {-3, 5}, {null(), 5}, {1, 5}, {2.5, 29}, {3, 29}};
  for (const auto& c : cases) {
    hash_set_number("info", "pointsize", c.size);
    // The two points map to opposite corners of the plot, so their discs cannot overlap. The full
    // count is reached only because a disc may spill into the margins: it is clipped to the
    // picture, not to the plot.
    EXPECT_EQ(points(scatter({1, 2}, {1, 2})), 2 * c.pixels) << c.size;
  }
  // A radius far larger than the picture must colour all 1200 pixels, margins and axes included,
  // since points are painted last.
  hash_set_number("info", "pointsize", 1e6);
  hash_set_number("info", "width", 40);
  hash_set_number("info", "height", 30);
  EXPECT_EQ(points(scatter({1}, {1})), 40u * 30u);
}

TEST_F(GraphScatter, DiscInSixtyFourBits) {
  // The centres and radii go past 32-bit arithmetic: 46341 squared is 2147488281, above INT_MAX,
  // and 5 + INT_MAX overflows as a sum. The fourth disc only dips into the canvas: its lowest row
  // is -100000 + 100003 = 3, where just x = 20 is covered, while rows 0 to 2 are filled
  // completely.
  const struct {
    int cx, cy, r;
  } cases[] = {{-46000, 5, 46341}, {5, 5, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX}, {20, -100000, 100003},
               {INT_MAX, 5, 1}};
  for (const auto& c : cases) {
    ArrayDesc* a = graph_create_canvas("c", 30, 20, {0, 0, 0, 0}, 255);
    graph_fill_disc(a, 30, 20, c.cx, c.cy, c.r, {9, 9, 9, 255});
    // The expected set comes from testing each pixel of the small canvas against the circle
    // equation in long double, with no clipping or row spans that could share a mistake with the
    // drawing code.
    std::set<std::pair<int, int>> want;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        long double dx = static_cast<long double>(x) - c.cx, dy = static_cast<long double>(y) - c.cy;
        if (dx * dx + dy * dy <= static_cast<long double>(c.r) * c.r) want.insert({x, y});
      }
    EXPECT_EQ(pixels_of(a, 9, 9, 9), want) << c.cx << "," << c.cy << " r " << c.r;
  }
}

TEST_F(GraphScatter, TranslucentPointColour) {
  hash_set_string("info", "pointcolor", "#ff404080");
  ArrayDesc* g = scatter({1, 2}, {1, 2});
  // The smallest x and y map to the bottom left corner of the plot, so this pixel is the centre of
  // the first point, lying on top of both axes.
  auto p = charttest::pixel(g, kLeft, kTop + kPh - 1);
  EXPECT_EQ(p, (charttest::Rgba{255, 64, 64, 128}));  // stored, never blended
  hash_set_number("info", "maxvalue", 65535);
  g = scatter({1, 2}, {1, 2});
  // Going from a maximum of 255 to 65535 multiplies each channel by 257, so alpha 128 becomes
  // 32896. The SVG below still writes it as a fraction, 128 / 255 = 0.501961.
  EXPECT_EQ(charttest::pixel(g, kLeft, kTop + kPh - 1).a, 128 * 257);
  cmd_graph_scatter_svg("s", "x", "y", "info");
  auto e = svg_elements("s");
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), "<circle cx=\"779\" cy=\"40\" r=\"3\" fill=\"rgba(255,64,64,0.501961)\" />");
}

TEST_F(GraphScatter, SvgElements) {
  numbers("x", {0, 10});
  numbers("y", {0, 10});
  // The size does not fit an int, so the radius is held at INT_MAX, as the circle checked below
  // shows.
  hash_set_number("info", "pointsize", 1e12);
  cmd_graph_scatter_svg("s", "x", "y", "info");
  auto e = svg_elements("s");
  // 5 + 6 grid lines, 2 axes, no title, 2 circles.
  ASSERT_EQ(e.size(), 15u);
  // SVG paints in document order, so the positions checked here fix the layering: grid from index
  // 0, axes from 11, then the points. A title goes in at 13, after the axes and before the
  // circles.
  EXPECT_EQ(e[0], "<line x1=\"60\" y1=\"40\" x2=\"779\" y2=\"40\" stroke=\"rgba(208,208,208,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(e[11], "<line x1=\"60\" y1=\"40\" x2=\"60\" y2=\"549\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(e[13], "<circle cx=\"60\" cy=\"549\" r=\"2147483647\" fill=\"rgba(255,64,64,1)\" />");
  EXPECT_EQ(hash_get_text("s", "__svgmeta.width"), std::string("800"));
  EXPECT_EQ(hash_get_key("s", "__svgmeta.canvas"), std::string(""));
  hash_set_string("info", "title", "T");
  cmd_graph_scatter_svg("s", "x", "y", "info");
  e = svg_elements("s");
  ASSERT_EQ(e.size(), 16u);
  EXPECT_EQ(e[13], "<text x=\"360\" y=\"20\" font-size=\"16\" fill=\"rgba(0,0,0,1)\">T</text>");
}

// The canvas decides size and value maximum, so the width option of 10 has no effect. The old
// contents are painted over with white at the canvas's own scale, 65535.
TEST_F(GraphScatter, CanvasFormKeepsSizeAndValueMax) {
  ArrayDesc* c = graph_create_canvas("c", 120, 90, {1, 2, 3, 255}, 65535);
  numbers("x", {1});
  numbers("y", {1});
  hash_set_number("info", "width", 10);
  cmd_graph_scatter_canvas("c", "x", "y", "info");
  EXPECT_EQ(c->width, 120);
  EXPECT_EQ(c->height, 90);
  EXPECT_EQ(charttest::pixel(c, 0, 0), (charttest::Rgba{65535, 65535, 65535, 65535}));
}

TEST_F(GraphScatter, RasterAgreesWithRenderedSvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  numbers("x", {1, 4, 2, 8, 5});
  numbers("y", {3, 1, 4, 1, 5});
  hash_set_number("info", "width", 320);
  hash_set_number("info", "height", 240);
  hash_set_number("info", "pointsize", 5);
  cmd_graph_scatter_image("g", "x", "y", "info");
  cmd_graph_scatter_svg("s", "x", "y", "info");
  ASSERT_TRUE(charttest::render_svg_hash("s", 320, 240, "r"));
  ArrayDesc* g = array_find("g");
  ArrayDesc* r = array_find("r");
  // White is left out, so background pixels start no comparison. Blended edge pixels in the
  // rendering match none of these colours exactly and start none either.
  const int colours[][3] = {{0, 0, 0}, {208, 208, 208}, {255, 64, 64}};
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      for (const auto& k : colours) {
        // The comparison runs both ways, so an element that only one of the two forms draws is
        // noticed.
        if (is_rgb(g, x, y, k[0], k[1], k[2])) {
          EXPECT_TRUE(charttest::near_colour(r, x, y, k[0], k[1], k[2])) << x << "," << y;
        }
        if (is_rgb(r, x, y, k[0], k[1], k[2])) {
          EXPECT_TRUE(charttest::near_colour(g, x, y, k[0], k[1], k[2], 0)) << x << "," << y;
        }
      }
  // Point centres have the point colour in both.
  for (int i = 0; i < 5; ++i) {
    double px = array_get_number_at("x", i), py = array_get_number_at("y", i);
    int32_t l = 0, rr = 0, t = 0, b = 0;
    graph_default_margins(320, 240, &l, &rr, &t, &b);
    // 1..8 and 1..5 are the smallest and largest values of x and y above. They must be changed
    // together with the data, or the computed centres no longer match the drawing.
    int cx = graph_map_x(px, 1, 8, l, graph_plot_width(320, l, rr));
    int cy = graph_map_y(py, 1, 5, t, graph_plot_height(240, t, b));
    EXPECT_TRUE(is_rgb(g, cx, cy, 255, 64, 64));
    EXPECT_TRUE(is_rgb(r, cx, cy, 255, 64, 64));
  }
}

// Each EXPECT_EXIT runs its statement in a child process, so nothing done there reaches later
// checks. The option changes between the checks do add up.
TEST_F(GraphScatterDeath, MessagesInOrder) {
  numbers("x3", {1, 2, 3});
  numbers("y4", {1, 2, 3, 4});
  numbers("x", {1, 2});
  numbers("y", {1, inf()});
  // t gets two elements to match the length of x. Otherwise the length error would come before the
  // one for text values.
  cmd_dim("t", 1);
  array_set_string_at("t", 0, "a");
  array_set_string_at("t", 1, "b");
  hash_find_or_create("info");
  EXPECT_EXIT(cmd_graph_scatter_image("g", "x3", "y4", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterLengths));
  EXPECT_EXIT(cmd_graph_scatter_svg("s", "x3", "y4", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterLengths));
  EXPECT_EXIT(cmd_graph_scatter_image("g", "x", "y", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterValues));
  EXPECT_EXIT(cmd_graph_scatter_svg("s", "t", "x", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterValues));
  EXPECT_EXIT(cmd_graph_scatter_image("g", "missing", "y", "info"), testing::ExitedWithCode(1), "Array not found");
  // Canvas before maxvalue before values before bounds.
  numbers("plain", {1});
  EXPECT_EXIT(cmd_graph_scatter_canvas("plain", "x", "y", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgCanvas));
  // y still holds an infinity, so two errors are present at once and the message shows which check
  // runs first.
  hash_set_number("info", "maxvalue", 0);
  EXPECT_EXIT(cmd_graph_scatter_image("g", "x", "y", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgMaxValue));
  hash_clear_by_name("info");
  hash_set_number("info", "autoscale", 0);
  hash_set_number("info", "xmin", null());
  EXPECT_EXIT(cmd_graph_scatter_image("g", "x", "y", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterValues));
  // Plotting x against itself removes the infinity, which lets the NULL xmin be reached.
  EXPECT_EXIT(cmd_graph_scatter_image("g", "x", "x", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterBounds));
  hash_set_number("info", "xmin", 0);
  // ymin stays at its default 0, so a maximum of -1 turns the y range upside down and the bounds
  // are refused.
  hash_set_number("info", "max", -1);
  EXPECT_EXIT(cmd_graph_scatter_svg("s", "x", "x", "info"), testing::ExitedWithCode(1),
              fatal(kGraphMsgScatterBounds));
}
