// BUTTERFLY: the data checks, the raster layout (rows, grid, bars on both sides with
// "gap", the centre axis over the labels), bars far beyond the canvas, and every fatal
// text with the order of the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_butterfly.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_plain_target.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;
using charttest::pixel;

namespace {

// The columns of row y in the colour, as first..last runs.
std::vector<std::pair<int, int>> runs(ArrayDesc* a, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<std::pair<int, int>> out;
  for (int x = 0; x < a->width; ++x) {
    if (!charttest::is_rgb(a, x, y, r, g, b)) continue;
    if (!out.empty() && out.back().second == x - 1) {
      out.back().second = x;
    } else {
      out.push_back({x, x});
    }
  }
  return out;
}

// The rows of column x in the colour, as first..last runs.
std::vector<std::pair<int, int>> column_runs(ArrayDesc* a, int32_t x, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y) {
    if (!charttest::is_rgb(a, x, y, r, g, b)) continue;
    if (!out.empty() && out.back().second == y - 1) {
      out.back().second = y;
    } else {
      out.push_back({y, y});
    }
  }
  return out;
}

using Runs = std::vector<std::pair<int, int>>;

// Left bars blue, right bars red, grid cyan, axis black.
void set_colours(const char* info) {
  hash_set_string(info, "leftcolor", "#0000ff");
  hash_set_string(info, "rightcolor", "#ff0000");
  hash_set_string(info, "gridcolor", "#00ffff");
  hash_set_string(info, "textcolor", "#808000");
}

}  // namespace

using GraphButterfly = orvtest::RuntimeWorkDirTest;
using GraphButterflyDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphButterfly, Data) {
  numbers("L", {1, null(), 7});
  numbers("R", {9, 2, null()});
  int32_t n = 0;
  double max = 0;
  graph_check_butterfly_data("L", "R", nullptr, &n, &max);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(max, 9);
  numbers("Z", {0, null(), 0});
  graph_check_butterfly_data("Z", "Z", nullptr, &n, &max);
  EXPECT_EQ(max, 1);
  numbers("LB", {1, 2, 3});
  graph_check_butterfly_data("L", "R", "LB", nullptr, nullptr);
}

TEST_F(GraphButterfly, Layout) {
  numbers("L", {50, 0, null()});
  numbers("R", {100, 0, null()});
  set_colours("I");
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "max", 100);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  ArrayDesc* a = array_find("P");
  ASSERT_EQ(a->width, 800);
  EXPECT_EQ(pix_value_max(a), 255);
  // Grid columns over the plot rows 40 .. 549; the centre axis on column 420.
  EXPECT_EQ(column_runs(a, 60, 0, 255, 255), (Runs{{40, 549}}));
  EXPECT_EQ(column_runs(a, 420, 0, 0, 0), (Runs{{40, 549}}));
  EXPECT_EQ(runs(a, 45, 0, 255, 255), (Runs{{60, 60}, {239, 239}, {419, 419}, {599, 599}, {779, 779}}));
  // Row 0: bar rows 56 .. 192; left 50 covers 240 .. 419, right 100 covers 421 .. 779 (the
  // grid columns inside the bars are covered).
  EXPECT_EQ(column_runs(a, 300, 0, 0, 255), (Runs{{56, 192}}));
  EXPECT_EQ(runs(a, 124, 0, 0, 255), (Runs{{240, 419}}));
  EXPECT_EQ(runs(a, 124, 255, 0, 0), (Runs{{421, 779}}));
  // Rows 1 and 2 (values 0 and NULL): the left bar keeps one column, under the axis.
  for (int y : {294, 464}) {
    EXPECT_TRUE(runs(a, y, 0, 0, 255).empty()) << y;
    EXPECT_TRUE(runs(a, y, 255, 0, 0).empty()) << y;
  }
  EXPECT_EQ(column_runs(a, 599, 255, 0, 0), (Runs{{56, 192}}));

  // With a gap of 10: the left bar from 235 to 409, the right from 431; the one column of
  // a zero or NULL left value stands at cx - gap.
  hash_set_number("I", "gap", 10);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  a = array_find("P");
  EXPECT_EQ(runs(a, 124, 0, 0, 255), (Runs{{235, 409}}));
  EXPECT_EQ(runs(a, 124, 255, 0, 0), (Runs{{431, 779}}));
  EXPECT_EQ(runs(a, 294, 0, 0, 255), (Runs{{410, 410}}));
  EXPECT_EQ(runs(a, 464, 0, 0, 255), (Runs{{410, 410}}));
  EXPECT_TRUE(runs(a, 294, 255, 0, 0).empty());
  // A negative gap lets the bars cross the axis.
  hash_set_number("I", "gap", -10);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  a = array_find("P");
  EXPECT_EQ(runs(a, 294, 0, 0, 255), (Runs{{430, 430}}));
}

TEST_F(GraphButterfly, BarWidthAndLabels) {
  numbers("L", {1, 1, 1});
  numbers("R", {1, 1, 1});
  numbers("LB", {56, 56, 56});  // the byte "8"
  set_colours("I");
  hash_set_number("I", "barwidth", 1.0);
  hash_set_number("I", "grid", 0);
  cmd_graph_butterfly_image("P", "L", "R", "I", "LB");
  ArrayDesc* a = array_find("P");
  // h = 170: the first bar reaches one row above its own row.
  EXPECT_EQ(column_runs(a, 300, 0, 0, 255), (Runs{{39, 549}}));
  EXPECT_TRUE(runs(a, 45, 0, 255, 255).empty());
  // The label's glyph from (419, 121); the axis drawn afterwards covers its middle column.
  EXPECT_TRUE(charttest::is_rgb(a, 419, 121, 128, 128, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 421, 125, 128, 128, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 420, 121, 0, 0, 0));
  EXPECT_FALSE(charttest::is_rgb(a, 418, 121, 128, 128, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 419, 291, 128, 128, 0));
  // A NULL "barwidth" gives bars one pixel high.
  hash_set_number("I", "barwidth", null());
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  a = array_find("P");
  EXPECT_EQ(column_runs(a, 300, 0, 0, 255), (Runs{{124, 124}, {294, 294}, {464, 464}}));
}

// Values far above "max": the bars run to the canvas edges, in work bounded by the canvas.
TEST_F(GraphButterfly, BarsBeyondTheCanvas) {
  numbers("L", {1e300, 100, 1e308});
  numbers("R", {1e300, 1e308, 0});
  set_colours("I");
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "max", 50);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  ArrayDesc* a = array_find("P");
  EXPECT_EQ(runs(a, 124, 0, 0, 255), (Runs{{0, 419}}));
  EXPECT_EQ(runs(a, 124, 255, 0, 0), (Runs{{421, 799}}));
  // 100 against 50: twice the reach of 360 from column 420 is off the left edge.
  EXPECT_EQ(runs(a, 294, 0, 0, 255), (Runs{{0, 419}}));
  EXPECT_EQ(runs(a, 294, 255, 0, 0), (Runs{{421, 799}}));
  EXPECT_EQ(runs(a, 464, 0, 0, 255), (Runs{{0, 419}}));
  EXPECT_TRUE(runs(a, 464, 255, 0, 0).empty());
  // A tiny "max" turns every product into an infinity; gaps beyond the canvas.
  hash_set_number("I", "max", 1e-300);
  hash_set_number("I", "gap", 3e9);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  a = array_find("P");
  // Both inner edges lie far off the canvas and the bars point away from it.
  EXPECT_TRUE(runs(a, 124, 255, 0, 0).empty());
  EXPECT_TRUE(runs(a, 124, 0, 0, 255).empty());
  hash_set_number("I", "gap", -3e9);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  a = array_find("P");
  EXPECT_EQ(runs(a, 124, 255, 0, 0), (Runs{{0, 419}, {421, 799}}));
}

TEST_F(GraphButterfly, CanvasForm) {
  numbers("L", {1});
  numbers("R", {2});
  graph_create_canvas("C", 100, 80, {1, 2, 3, 4}, 65535);
  hash_set_string("I", "bgcolor", "#102030");
  cmd_graph_butterfly_canvas("C", "L", "R", "I", nullptr);
  ArrayDesc* c = array_find("C");
  EXPECT_EQ(c->width, 100);
  EXPECT_EQ(pix_value_max(c), 65535);
  EXPECT_DOUBLE_EQ(pixel(c, 0, 0).r, 0x10 / 255.0 * 65535);
  EXPECT_DOUBLE_EQ(pixel(c, 0, 0).b, 0x30 / 255.0 * 65535);
  EXPECT_DOUBLE_EQ(pixel(c, 0, 0).a, 65535);
  // Small pictures keep a plot area of at least one pixel.
  hash_set_number("I", "width", 3);
  hash_set_number("I", "height", 2);
  cmd_graph_butterfly_image("P", "L", "R", "I", nullptr);
  EXPECT_EQ(array_find("P")->width, 3);
}

TEST_F(GraphButterflyDeath, Messages) {
  numbers("L3", {1, 2, 3});
  numbers("L5", {1, 2, 3, 4, 5});
  numbers("L6", {1, 2, 3, 4, 5, 6});
  numbers("NEG", {1, -1, 3});
  numbers("INF", {1, 2, inf()});
  numbers("PLAIN", {1, 2, 3});
  cmd_dim("TXT", 2);
  array_set_string_at("TXT", 2, "x");
  array_find_or_create("EMPTY");
  const struct {
    const char* left;
    const char* right;
    const char* labels;
    const char* message;
  } cases[] = {
      {"L5", "L6", "L3", kGraphMsgButterflyLength},
      {"L3", "L3", "L5", kGraphMsgButterflyLabels},
      {"EMPTY", "EMPTY", nullptr, kGraphMsgButterflyEmpty},
      {"L3", "NEG", nullptr, kGraphMsgButterflyValues},
      {"INF", "L3", nullptr, kGraphMsgButterflyValues},
      {"L3", "TXT", nullptr, kGraphMsgButterflyValues},
      {"none", "L3", nullptr, "Array not found"},
      {"L3", "none", nullptr, "Array not found"},
      {"L3", "L3", "none", "Array not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(cmd_graph_butterfly_image("P", c.left, c.right, nullptr, c.labels),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.left << " " << c.right;
  }
  for (double v : {0.0, -1.0, null(), inf()}) {
    hash_set_number("MX", "autoscale", 0);
    hash_set_number("MX", "max", v);
    // The scale is checked before the canvas.
    EXPECT_EXIT(cmd_graph_butterfly_canvas("PLAIN", "L3", "L3", "MX", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgButterflyMax));
  }
  hash_set_number("AS", "autoscale", 0);
  EXPECT_EXIT(cmd_graph_butterfly_image("P", "L3", "L3", "AS", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgButterflyMax));
  for (double v : {0.05, 1.5, inf()}) {
    hash_set_number("BW", "barwidth", v);
    EXPECT_EXIT(cmd_graph_butterfly_image("P", "L3", "L3", "BW", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgButterflyBarWidth));
  }
  // The canvas comes before "barwidth".
  EXPECT_EXIT(cmd_graph_butterfly_canvas("PLAIN", "L3", "L3", "BW", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgPlainCanvas));
  EXPECT_EXIT(cmd_graph_butterfly_svg(nullptr, nullptr, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgButterflySvg));
  EXPECT_EXIT(cmd_graph_butterfly_file(-50, "none", "", nullptr, "none", 0), testing::ExitedWithCode(1),
              fatal(kGraphMsgButterflyFile));
}

// A refused "barwidth" leaves the new image already made.
TEST_F(GraphButterfly, RefusedBarWidthAfterTheCanvas) {
  numbers("L", {1});
  hash_set_number("I", "barwidth", 0.05);
  hash_set_number("I", "width", 30);
  hash_set_number("I", "height", 20);
  EXPECT_EXIT(
      {
        // Runs as the fatal stop exits.
        std::atexit([] { std::fprintf(stderr, "width %d\n", array_find("P")->width); });
        cmd_graph_butterfly_image("P", "L", "L", "I", nullptr);
      },
      testing::ExitedWithCode(1), "width 30");
}
