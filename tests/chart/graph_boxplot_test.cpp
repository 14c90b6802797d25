// BOX PLOT: the figures of a series (checked against numpy on random series), the series
// list, the autoscaled range, the raster layout in both orientations, and every fatal text
// with the order of the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_boxplot.h"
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

// Puts the values into the array "V" and computes their figures from it. Each call refills "V", so
// a test that needs two sets of figures keeps the returned structs, as Range does with s[0] and
// s[1].
BoxPlotStats stats_of(const std::vector<double>& v, double whisker) {
  numbers("V", v);
  BoxPlotStats s;
  graph_boxplot_stats(array_find("V"), &s, whisker);
  return s;
}

// Colours the tests pick apart.
const char* const kColours[][2] = {
    {"boxcolor", "#00ff00c0"},  {"linecolor", "#0000ff"},    {"mediancolor", "#ff0000"},
    {"outliercolor", "#ff00ff"}, {"gridcolor", "#00ffff"}, {"axiscolor", "#000000"},
    {"textcolor", "#808000"},
};

// Gives the parts of the plot different colours, so one pixel test tells which part was painted
// last at a spot. The box outline, whiskers and caps share the blue of "linecolor", so the tests
// tell those apart by position.
void set_colours(const char* info) {
  for (auto& c : kColours) hash_set_string(info, c[0], c[1]);
}

}  // namespace

using GraphBoxPlot = orvtest::RuntimeWorkDirTest;
using GraphBoxPlotDeath = orvtest::RuntimeWorkDirTest;

// The quartiles are the medians of the lower and upper halves of the sorted values, with the
// middle value left out when the count is odd. For 1 .. 8 and 100 the halves 1 2 3 4 and 6 7 8 100
// give 2.5 and 7.5. With whisker 1.5 the fences are 2.5 - 7.5 = -5 and 7.5 + 7.5 = 15, so 100 is
// an outlier and the upper whisker stops at 8, the last value inside.
TEST_F(GraphBoxPlot, Figures) {
  const struct {
    std::vector<double> values;
    // The multiple of q3 - q1 that sets the fences. 0 turns them off: the whiskers then reach the
    // smallest and largest values and nothing counts as an outlier.
    double whisker;
    double low, q1, median, q3, high;
    // In ascending order, whatever the input order: -50 comes before 50 in the case with outliers
    // on both sides.
    std::vector<double> outliers;
  } cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 100}, 1.5, 1, 2.5, 5, 7.5, 8, {100}},
      {{100, 8, 7, 6, 5, 4, 3, 2, 1}, 1.5, 1, 2.5, 5, 7.5, 8, {100}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 100}, 0, 1, 2.5, 5, 7.5, 100, {}},
      {{3, 1}, 1.5, 1, 1, 2, 3, 3, {}},
      {{1, 2, 3, 4}, 1.5, 1, 1.5, 2.5, 3.5, 4, {}},
      {{-50, 0, 1, 2, 3, 50}, 1, 0, 0, 1.5, 3, 3, {-50, 50}},
      {{5, 5, 5}, 1.5, 5, 5, 5, 5, 5, {}},
  };
  for (const auto& c : cases) {
    BoxPlotStats s = stats_of(c.values, c.whisker);
    EXPECT_EQ(s.whiskerLow, c.low);
    EXPECT_EQ(s.q1, c.q1);
    EXPECT_EQ(s.median, c.median);
    EXPECT_EQ(s.q3, c.q3);
    EXPECT_EQ(s.whiskerHigh, c.high);
    EXPECT_EQ(std::vector<double>(s.outliers.begin(), s.outliers.end()), c.outliers);
    EXPECT_EQ(s.outlierCount, static_cast<int32_t>(c.outliers.size()));
    // Freeing must also reset the struct, list and count together, so that it reads as having no
    // outliers afterwards. The call after the loop shows that a null pointer is accepted.
    graph_free_box_values(&s);
    EXPECT_TRUE(s.outliers.empty());
    EXPECT_EQ(s.outlierCount, 0);
  }
  graph_free_box_values(nullptr);
  // NULL elements are skipped.
  BoxPlotStats s = stats_of({null(), 4, null(), 2}, 1.5);
  // The two values left, 4 and 2, are sorted before the median is taken: (2 + 4) / 2 = 3.
  EXPECT_EQ(s.median, 3);
  const double v[] = {1, 2, 3, 4};
  // The range is half open, from the first index up to but not including the second, over values
  // already sorted. Indexes 1 to 4 cover 2, 3, 4 and give 3; 1 to 3 cover 2, 3 and give 2.5; an
  // empty range gives 0.
  EXPECT_EQ(graph_median_of_range(v, 0, 0), 0);
  EXPECT_EQ(graph_median_of_range(v, 1, 4), 3);
  EXPECT_EQ(graph_median_of_range(v, 1, 3), 2.5);
  EXPECT_EQ(graph_compare_doubles(1, 2), -1);
  EXPECT_EQ(graph_compare_doubles(2, 1), 1);
  EXPECT_EQ(graph_compare_doubles(2, 2), 0);
}

// The figures of random series against numpy's medians of the two halves.
TEST_F(GraphBoxPlot, FiguresAgreeWithNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  // The fixed seed repeats the same series on every run, so a mismatch can be reproduced.
  std::mt19937 rng(42);
  std::ostringstream input, ours;
  // 17 significant digits let a double survive the trip through text unchanged; with fewer, the
  // two sides would work on slightly different numbers.
  input.precision(17);
  ours.precision(17);
  for (int series = 0; series < 40; ++series) {
    // At least two values, the fewest a box plot accepts; the count varies, so odd and even
    // lengths both occur.
    std::vector<double> v(2 + rng() % 60);
    std::normal_distribution<double> normal(rng() % 100, 1 + rng() % 20);
    // About a quarter of the values are rounded to whole numbers, which makes ties likely.
    for (double& x : v) x = (rng() % 4 == 0) ? std::round(normal(rng)) : normal(rng);
    if (series % 5 == 0) v.push_back(1e4);  // an outlier
    // Cycles through 0, 0.75 and 1.5, so the mode without fences is compared too.
    double k = (series % 3) * 0.75;
    for (double x : v) input << x << ' ';
    // Two lines per series, the values and then the whisker factor; the script steps through the
    // file in pairs and relies on this.
    input << '\n' << k << '\n';
    BoxPlotStats s = stats_of(v, k);
    // The five figures and then the outliers in ascending order, the same field order as the
    // script prints, because the comparison goes field by field.
    ours << s.whiskerLow << ' ' << s.q1 << ' ' << s.median << ' ' << s.q3 << ' ' << s.whiskerHigh;
    for (double o : s.outliers) ours << ' ' << o;
    ours << '\n';
  }
  orvtest::write_file("series.txt", input.str());
  // The slices v[:m // 2] and v[(m + 1) // 2:] drop the middle value of an odd count, matching the
  // rule under test. The final newline leaves an empty last element after the split, hence
  // len(lines) - 1.
  orvtest::write_file("peer.py",
                      "import numpy as np\n"
                      "lines = open('series.txt').read().split('\\n')\n"
                      "for i in range(0, len(lines) - 1, 2):\n"
                      "    v = np.sort(np.array([float(x) for x in lines[i].split()]))\n"
                      "    k = float(lines[i + 1]); m = len(v)\n"
                      "    q1 = np.median(v[:m // 2]); q3 = np.median(v[(m + 1) // 2:])\n"
                      "    lo, hi = q1 - k * (q3 - q1), q3 + k * (q3 - q1)\n"
                      "    inside = v[(v >= lo) & (v <= hi)] if k > 0 else v\n"
                      "    out = v[(v < lo) | (v > hi)] if k > 0 else []\n"
                      "    print(' '.join(repr(float(x)) for x in [inside[0], q1, np.median(v), q3, inside[-1]] + list(out)))\n");
  std::string peer;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &peer), 0);
  std::istringstream a(ours.str()), b(peer);
  std::string la, lb;
  int lines = 0;
  while (std::getline(a, la)) {
    ASSERT_TRUE(static_cast<bool>(std::getline(b, lb)));
    std::istringstream xa(la), xb(lb);
    double p = 0, q = 0;
    int fields = 0;
    while (xa >> p) {
      ASSERT_TRUE(static_cast<bool>(xb >> q)) << la << " | " << lb;
      EXPECT_DOUBLE_EQ(p, q) << la << " | " << lb;
      ++fields;
    }
    // The peer must have no fields left over, otherwise an outlier missing on our side would go
    // unnoticed.
    EXPECT_FALSE(static_cast<bool>(xb >> q)) << la << " | " << lb;
    // Without this minimum, a blank line on both sides would pass as agreement.
    EXPECT_GE(fields, 5);
    ++lines;
  }
  EXPECT_EQ(lines, 40);
}

// The range spans outliers as well as whiskers: 100 sets the top although the whisker ends at 8.
// The second series then lowers the bottom to -7. When every value is equal the range would have
// no height, so it is widened by 1 each way, 5 becoming 4 .. 6.
TEST_F(GraphBoxPlot, Range) {
  BoxPlotStats s[2];
  s[0] = stats_of({1, 2, 3, 4, 5, 6, 7, 8, 100}, 1.5);
  double lo = 0, hi = 0;
  graph_boxplot_range(s, 1, &lo, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 100);
  s[1] = stats_of({-7, -6, -5}, 1.5);
  graph_boxplot_range(s, 2, &lo, &hi);
  EXPECT_EQ(lo, -7);
  EXPECT_EQ(hi, 100);
  s[0] = stats_of({5, 5, 5, 5}, 1.5);
  graph_boxplot_range(s, 1, &lo, &hi);
  EXPECT_EQ(lo, 4);
  EXPECT_EQ(hi, 6);
}

// One trailing bar adds no series, while an empty name at the front or in the middle is refused
// (see Messages). A name may repeat, and exactly eight entries still fit.
TEST_F(GraphBoxPlot, SeriesList) {
  numbers("a", {1, 2, 3});
  numbers("b", {4, 5, 6, 7});
  ArrayDesc* arrays[8] = {};
  BoxPlotStats stats[8];
  EXPECT_EQ(graph_parse_boxplot_series("a|b|", arrays, stats, 8, 1.5, nullptr), 2);
  EXPECT_EQ(arrays[1], array_find("b"));
  EXPECT_EQ(stats[1].median, 5.5);
  EXPECT_EQ(graph_parse_boxplot_series("b", arrays, stats, 8, 1.5, nullptr), 1);
  EXPECT_EQ(graph_parse_boxplot_series("a|a|a|a|a|a|a|a", arrays, stats, 8, 1.5, nullptr), 8);
}

// Three series share the 720 columns from 60 in slots of 240, which puts the centres at 179, 419
// and 659. The last series is the one with an outlier.
TEST_F(GraphBoxPlot, VerticalLayout) {
  numbers("a", {10, 20, 30, 40, 50});
  numbers("b", {0, 25, 50, 75, 100});
  numbers("c", {40, 45, 50, 55, 60, 95});
  set_colours("I");
  cmd_graph_boxplot_image("P", "a|b|c", "I", nullptr);
  ArrayDesc* a = array_find("P");
  ASSERT_EQ(a->width, 800);
  EXPECT_EQ(pix_value_max(a), 255);
  // Range 0 .. 100 over the 510 rows from 40: p(v) = 40 + round((1 - v / 100) * 509).
  auto p = [](double v) { return 40 + static_cast<int>(std::lround((1 - v / 100) * 509)); };
  // Grid rows at the ends and quarter points; the bottom one lies under the axis.
  for (int y : {40, 167, 294, 421}) EXPECT_TRUE(charttest::is_rgb(a, 70, y, 0, 255, 255)) << y;
  EXPECT_TRUE(charttest::is_rgb(a, 70, 549, 0, 0, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 60, 300, 0, 0, 0));
  // The first box: columns 107 .. 251 between its quartiles 20 and 40, outlined.
  int mid = p(30) + 3;
  // This row lies three below the median line, whose red would otherwise cover the outline and the
  // fill.
  EXPECT_TRUE(charttest::is_rgb(a, 107, mid, 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 251, mid, 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 108, mid, 0, 255, 0));
  EXPECT_FALSE(charttest::is_rgb(a, 106, mid, 0, 255, 0));
  EXPECT_FALSE(charttest::is_rgb(a, 252, mid, 0, 255, 0));
  EXPECT_EQ(pixel(a, 108, mid).a, 0xc0);  // the canvas stores the colour's alpha as given
  // Quartiles 15 and 45 (medians of 10, 20 and of 40, 50).
  EXPECT_TRUE(charttest::is_rgb(a, 150, p(45), 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 150, p(15), 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 150, p(45) + 1, 0, 255, 0));
  // Median across the whole box, caps 131 .. 227 at the whisker ends 10 and 50, whiskers
  // on the centre column 179.
  EXPECT_TRUE(charttest::is_rgb(a, 107, p(30), 255, 0, 0));
  // The median is drawn over the outline, so even the edge columns 107 and 251 are red on this
  // row.
  EXPECT_TRUE(charttest::is_rgb(a, 251, p(30), 255, 0, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 131, p(10), 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 227, p(10), 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 130, p(10), 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 228, p(10), 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 131, p(50), 0, 0, 255));
  // The value 48 lies between q3 = 45 and the whisker end 50, and 12 between 10 and q1 = 15, so
  // both rows cross the whisker alone, clear of box and caps.
  EXPECT_TRUE(charttest::is_rgb(a, 179, p(48), 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 179, p(12), 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 180, p(12), 0, 0, 255));
  // The third series: 95 lies beyond q3 + 1.5 IQR (55 + 22.5): a plus sign at (659, p(95)).
  int q = p(95);
  // The halves 40 45 50 and 55 60 95 give quartiles 45 and 60, so the upper fence is 60 + 1.5 * 15
  // = 82.5 and 95 lies outside it. The mark's arms reach two pixels from its centre.
  for (auto [x, y] : {std::pair{659, q}, {657, q}, {661, q}, {659, q - 2}, {659, q + 2}}) {
    EXPECT_TRUE(charttest::is_rgb(a, x, y, 255, 0, 255)) << x << "," << y;
  }
  EXPECT_FALSE(charttest::is_rgb(a, 656, q, 255, 0, 255));
  // A pixel diagonal to the centre stays clear, which tells a plus from a filled square.
  EXPECT_FALSE(charttest::is_rgb(a, 658, q - 1, 255, 0, 255));

  // "outliers" 0 leaves the marks out; the range still reaches the outlier.
  hash_set_number("I", "outliers", 0);
  numbers("c", {40, 45, 50, 55, 60, 200});
  cmd_graph_boxplot_image("P", "a|b|c", "I", nullptr);
  a = array_find("P");
  auto p2 = [](double v) { return 40 + static_cast<int>(std::lround((1 - v / 200) * 509)); };
  // The cap of the value 10 has moved to its row on a 0 .. 200 scale, which proves that the hidden
  // outlier still stretched the range.
  EXPECT_TRUE(charttest::is_rgb(a, 131, p2(10), 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 659, p2(200), 255, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 659, p2(200), 0, 255, 255));  // the top grid row
}

TEST_F(GraphBoxPlot, HorizontalAndLabels) {
  numbers("a", {10, 20, 30, 40, 50});
  numbers("b", {0, 25, 50, 75, 100});
  numbers("LB", {56, 56});  // the byte "8"
  set_colours("I");
  hash_set_string("I", "orientation", "horizontal");
  cmd_graph_boxplot_image("P", "a|b", "I", "LB");
  ArrayDesc* a = array_find("P");
  // Vertical grid columns; slots of 255 rows from 40; centres 167 and 422.
  for (int x : {239, 419, 599, 779}) EXPECT_TRUE(charttest::is_rgb(a, x, 45, 0, 255, 255)) << x;
  // Values now run left to right, 0 at column 60 and 100 at column 779, without the flip that the
  // rows of the vertical form need.
  auto p = [](double v) { return 60 + static_cast<int>(std::lround(v / 100 * 719)); };
  EXPECT_TRUE(charttest::is_rgb(a, p(10), 167, 0, 0, 255));                    // whisker end on the centre row
  EXPECT_TRUE(charttest::is_rgb(a, p(30), 167 - 76, 255, 0, 0));               // median across the box
  // Column 200 lies between q1 = 15 at column 168 and q3 = 45 at column 384, so this pixel belongs
  // to the long edge of the box.
  EXPECT_TRUE(charttest::is_rgb(a, 200, 167 - 76, 0, 0, 255));                 // box edge m - t / 2
  EXPECT_TRUE(charttest::is_rgb(a, 4, 164, 128, 128, 0));                      // label at (4, m - 3)
  EXPECT_TRUE(charttest::is_rgb(a, 4, 419, 128, 128, 0));
  // Any other orientation word is vertical.
  for (const char* word : {"H", "horz", "VERTICAL"}) {
    hash_set_string("I", "orientation", word);
    cmd_graph_boxplot_image("P", "a|b", "I", "LB");
    a = array_find("P");
    // Grid columns would mean horizontal and grid rows mean vertical, so this check and the next
    // settle the orientation together.
    EXPECT_FALSE(charttest::is_rgb(a, 239, 45, 0, 255, 255)) << word;
    EXPECT_TRUE(charttest::is_rgb(a, 70, 167, 0, 255, 255)) << word;
    // Vertical labels at (m - width / 2, baseY + 8): centres 239 and 599.
    EXPECT_TRUE(charttest::is_rgb(a, 238, 557, 128, 128, 0)) << word;
    EXPECT_TRUE(charttest::is_rgb(a, 598, 557, 128, 128, 0)) << word;
  }
}

TEST_F(GraphBoxPlot, CanvasFormAndOptions) {
  numbers("a", {1, 2, 3, 4});
  graph_create_canvas("C", 200, 150, {9, 9, 9, 9}, 255);
  // The canvas form ignores "maxvalue": the canvas keeps the 255 it was created with.
  hash_set_number("I", "maxvalue", 1);
  hash_set_string("I", "bgcolor", "#102030");
  cmd_graph_boxplot_canvas("C", "a", "I", nullptr);
  ArrayDesc* c = array_find("C");
  EXPECT_EQ(c->width, 200);
  EXPECT_EQ(pix_value_max(c), 255);
  EXPECT_DOUBLE_EQ(pixel(c, 0, 0).r, 0x10);
  EXPECT_EQ(pixel(c, 0, 0).a, 255);
  // A new image takes "maxvalue"; "autoscale" 0 takes "min" and "max".
  hash_set_number("I", "maxvalue", 65535);
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 0);
  hash_set_number("I", "max", 8);
  hash_set_number("I", "grid", 0);
  // A width of 0 falls back to the default of 800.
  hash_set_number("I", "width", 0);
  cmd_graph_boxplot_image("P", "a", "I", nullptr);
  ArrayDesc* a = array_find("P");
  EXPECT_EQ(a->width, 800);
  EXPECT_EQ(pix_value_max(a), 65535);
  // Median 2.5 of 0 .. 8; no grid row at the top.
  int y = 40 + static_cast<int>(std::lround((1 - 2.5 / 8) * 509));
  // Colour channels are scaled from 0 .. 255 to the image's maximum, so the median colour's green
  // of 64 is stored as 64 / 255 * 65535 = 16448. The single slot has its centre at column 419.
  EXPECT_DOUBLE_EQ(pixel(a, 419, y).r, 65535);
  EXPECT_DOUBLE_EQ(pixel(a, 419, y).g, 64 / 255.0 * 65535);
  EXPECT_DOUBLE_EQ(pixel(a, 70, 40).g, 0x20 / 255.0 * 65535);  // the background
}

TEST_F(GraphBoxPlot, DrawBox) {
  ArrayDesc* a = graph_create_canvas("C", 10, 10, {0, 0, 0, 0}, 255);
  GraphTarget t = graph_target_raster(a, 10, 10);
  // The corners come in reverse order and both are part of the box: columns 2 .. 7 and rows 3 ..
  // 8, with a border one pixel wide around the fill.
  graph_draw_box(&t, 7, 8, 2, 3, {0, 255, 0, 255}, {0, 0, 255, 255});
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      bool edge = (x == 2 || x == 7 || y == 3 || y == 8) && x >= 2 && x <= 7 && y >= 3 && y <= 8;
      bool inside = x > 2 && x < 7 && y > 3 && y < 8;
      EXPECT_EQ(charttest::is_rgb(a, x, y, 0, 0, 255) && pixel(a, x, y).a == 255, edge) << x << "," << y;
      EXPECT_EQ(charttest::is_rgb(a, x, y, 0, 255, 0), inside) << x << "," << y;
    }
  }
  // These rows are 4000000000 apart, more than a 32-bit int holds, so the box has to be clipped to
  // the canvas without computing that height in 32 bits.
  graph_draw_box(&t, -5, -2000000000, 20, 2000000000, {1, 1, 1, 255}, {1, 1, 1, 255});
  EXPECT_TRUE(charttest::is_rgb(a, 5, 5, 1, 1, 1));
}

// Each EXPECT_EXIT runs its command in a child process, which sees the arrays and hashes set up
// here but leaves the parent's unchanged. Inputs with two faults show which check comes first.
TEST_F(GraphBoxPlotDeath, Messages) {
  numbers("a", {1, 2, 3});
  numbers("L2", {1, 2});
  numbers("PLAIN", {1, 2, 3});
  numbers("ONE", {null(), 4, null()});
  numbers("INF", {1, inf(), 3});
  cmd_dim("TXT", 2);
  array_set_string_at("TXT", 2, "x");
  const struct {
    const char* list;
    const char* labels;
    const char* message;
  } lists[] = {
      {"a||a", nullptr, "Array not found"},
      {"|a", nullptr, "Array not found"},
      {"a|none", nullptr, "Array not found"},
      {"a|a|a|a|a|a|a|a|none", nullptr, kGraphMsgBoxPlotTooMany},
      {"", nullptr, kGraphMsgBoxPlotSeries},
      {nullptr, nullptr, kGraphMsgBoxPlotSeries},
      {"a", "L2", kGraphMsgBoxPlotLabels},
      {"a", "none", "Array not found"},
      {"ONE", nullptr, kGraphMsgBoxPlotTwoValues},
      {"TXT", nullptr, kGraphMsgBoxPlotValues},
      {"a|INF", nullptr, kGraphMsgBoxPlotValues},
  };
  // The list of nine ends in an unknown name and still reports too many series, so the limit
  // applies before the ninth name is looked up.
  for (const auto& c : lists) {
    EXPECT_EXIT(cmd_graph_boxplot_image("P", c.list, nullptr, c.labels), testing::ExitedWithCode(1),
                fatal(c.message))
        << (c.list ? c.list : "(null)");
  }
  // A list this long gets the series message rather than "Array not found", so its length is
  // refused before the name is looked up.
  std::string longest(4096, 'a');
  EXPECT_EXIT(cmd_graph_boxplot_image("P", longest.c_str(), nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgBoxPlotSeries));
  for (double v : {-0.5, null(), inf()}) {
    hash_set_number("W", "whisker", v);
    // The whisker is checked before the series list.
    EXPECT_EXIT(cmd_graph_boxplot_image("P", "none", "W", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgBoxPlotWhisker));
  }
  for (double v : {0.05, 0.95, null(), inf()}) {
    // "PLAIN" is no canvas and would be refused as well, so this message shows that "boxwidth" is
    // checked before the canvas.
    hash_set_number("BW", "boxwidth", v);
    EXPECT_EXIT(cmd_graph_boxplot_canvas("PLAIN", "a", "BW", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgBoxPlotBoxWidth));
  }
  EXPECT_EXIT(cmd_graph_boxplot_canvas("PLAIN", "a", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgPlainCanvas));
  EXPECT_EXIT(cmd_graph_boxplot_canvas("none", "a", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal("Array not found"));
  hash_set_number("MV", "maxvalue", -1);
  hash_set_number("MV", "autoscale", 0);
  hash_set_number("MV", "min", 5);
  hash_set_number("MV", "max", 5);
  // The new image (and its valueMax check) comes before the range check.
  EXPECT_EXIT(cmd_graph_boxplot_image("P", "a", "MV", nullptr), testing::ExitedWithCode(1),
              fatal("MAXVALUE"));
  // With "maxvalue" valid again, the empty range 5 .. 5 is the fault that remains.
  hash_set_number("MV", "maxvalue", 255);
  EXPECT_EXIT(cmd_graph_boxplot_image("P", "a", "MV", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgBoxPlotRange));
  // This form and the file form below stop with their own message before looking at their
  // arguments, which here are null or name nothing that exists.
  EXPECT_EXIT(cmd_graph_boxplot_svg(nullptr, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgBoxPlotSvg));
  EXPECT_EXIT(cmd_graph_boxplot_file(-99, "none||", "none", "none", 0), testing::ExitedWithCode(1),
              fatal(kGraphMsgBoxPlotFile));
}

// A refused range leaves the canvas already cleared to the background.
TEST_F(GraphBoxPlot, RefusedRangeAfterClearing) {
  numbers("a", {1, 2, 3});
  graph_create_canvas("C", 50, 50, {9, 9, 9, 9}, 255);
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 5);
  hash_set_number("I", "max", 5);
  // The canvas changes in the child process, out of the parent's reach, so an exit handler there
  // prints the first channel to stderr, where the test matches it. It must be registered before
  // the command, which does not return. 9 would mean the canvas was untouched; 255 is the default
  // background.
  EXPECT_EXIT(
      {
        // Runs as the fatal stop exits: the canvas holds the background by then.
        std::atexit([] { std::fprintf(stderr, "pixel %g\n", array_slot_number(array_find("C"), 0)); });
        cmd_graph_boxplot_canvas("C", "a", "I", nullptr);
      },
      testing::ExitedWithCode(1), "pixel 255");
}
