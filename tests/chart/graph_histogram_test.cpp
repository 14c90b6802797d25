// The histogram: binning (range, default and given bin counts, edges, values outside the
// range) checked against numpy.histogram, the "%.5g" labels, the raster bars with the
// empty-bin stub, the SVG rects, the canvas form, the file form and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart/chart_elements.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_histogram.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_output.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::elements;
using charttest::fatal;
using charttest::numbers;
using charttest::sample;
using charttest::with_prefix;

namespace {

// Bins the data and hands back the counts as a vector. The counts are copied out before
// graph_free_histogram releases them, so the caller can compare them freely and still read the
// plain fields of b, such as lower, upper and bin_count, which the release leaves in place.
std::vector<int32_t> bin_counts(const char* data, const char* info, HistogramBins* b) {
  graph_histogram_bins(data, info, b);
  std::vector<int32_t> out(b->counts, b->counts + b->bin_count);
  graph_free_histogram(b);
  return out;
}

std::string g5(double v) {
  char buffer[64];
  graph_format_g5(v, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

using GraphHistogram = orvtest::RuntimeWorkDirTest;
using GraphHistogramDeath = orvtest::RuntimeWorkDirTest;

// The expected defaults fit the rounded-up square root of the number of values, capped at 50: 5
// values give 3 bins, 10 give 4, and 3000 give 50 rather than 55.
TEST_F(GraphHistogram, Binning) {
  // A lone value has no width of its own, so 5 is expected to get the range 4 to 6. Bins include
  // their lower edge and the last one also its upper edge: 1, 2, 3, 4 in three bins has the edges
  // 1, 2, 3, 4, so both 3 and 4 land in the last bin. A bin count within rounding error of a whole
  // number, 7.0000000001, is taken as 7.
  const struct {
    std::vector<double> values;
    double bins;  // 0: absent
    bool autoscale;
    std::vector<int32_t> counts;
    double lower, upper;
    int32_t value_count, largest;
  } cases[] = {
      {{5}, 0, true, {1}, 4, 6, 1, 1},
      {{1, 2, 3, 4}, 0, true, {2, 2}, 1, 4, 4, 2},
      {{1, 2, 3, 4}, 3, true, {1, 1, 2}, 1, 4, 4, 2},
      // Outside the range: counted as values, in no bin, yet raising the default bin count.
      {{-1, 11, 0, 10, 5}, 0, false, {1, 1, 1}, 0, 10, 5, 1},
      {{0, 1, 9, 10}, 7.0000000001, true, {2, 0, 0, 0, 0, 0, 2}, 0, 10, 4, 2},
      {{-1, 11}, 2, false, {0, 0}, 0, 10, 2, 1},
  };
  // The options hash is emptied for each case; otherwise a bin count or fixed range from the
  // previous case would still apply where this one leaves it out.
  for (const auto& c : cases) {
    hash_clear_by_name("I");
    numbers("d", c.values);
    if (c.bins != 0) hash_set_number("I", "bins", c.bins);
    if (!c.autoscale) {
      hash_set_number("I", "autoscale", 0);
      hash_set_number("I", "min", 0);
      hash_set_number("I", "max", 10);
    }
    HistogramBins b{};
    EXPECT_EQ(bin_counts("d", "I", &b), c.counts);
    // The release must reset the pointer, while the scalar fields checked below keep their values.
    EXPECT_EQ(b.counts, nullptr);
    EXPECT_EQ(b.lower, c.lower);
    EXPECT_EQ(b.upper, c.upper);
    EXPECT_EQ(b.value_count, c.value_count);
    EXPECT_EQ(b.largest_count, c.largest);
  }
  // NULL elements are skipped; the default bin count follows the number of values.
  for (auto [n, want] : std::initializer_list<std::pair<int, int>>{{2500, 50}, {3000, 50}, {10, 4}, {49, 7}}) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    // The added element must not count as a value. With n = 49 this shows: 49 values give 7 bins,
    // while 50 would give 8.
    v.push_back(std::nan(""));
    numbers("d", v);
    HistogramBins b{};
    EXPECT_EQ(bin_counts("d", nullptr, &b).size(), static_cast<size_t>(want)) << n;
  }
  // Releasing a zeroed struct or a null pointer must do nothing harmful.
  HistogramBins none{};
  graph_free_histogram(&none);
  graph_free_histogram(nullptr);
}

// Compares the counts with numpy over three rounds: default bins and range, then 997 bins, then a
// fixed range from -5 to 12.5 that leaves some values outside. The seed is fixed, so a failing
// round can be repeated.
TEST_F(GraphHistogram, CountsMatchNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  std::mt19937 rng(41);
  std::normal_distribution<double> normal(3, 7);
  for (int round = 0; round < 3; ++round) {
    std::vector<double> v(2000 + round * 777);
    for (double& x : v) x = normal(rng);
    numbers("d", v);
    hash_clear_by_name("I");
    if (round == 1) hash_set_number("I", "bins", 997);
    if (round == 2) {
      hash_set_number("I", "autoscale", 0);
      hash_set_number("I", "min", -5);
      hash_set_number("I", "max", 12.5);
    }
    HistogramBins b{};
    std::vector<int32_t> ours = bin_counts("d", "I", &b);
    std::ostringstream data;
    // 17 significant digits bring every double back unchanged. With fewer, a value close to an
    // edge could move to the neighbouring bin in numpy only.
    data.precision(17);
    for (double x : v) data << x << "\n";
    orvtest::write_file("values.txt", data.str());
    char script[512];
    // numpy is given the bin count and range that our side settled on, so only the sorting into
    // bins is compared, not the choice of defaults. The script uses double quotes inside because
    // the shell command wraps it in single quotes.
    std::snprintf(script, sizeof script,
                  "import numpy; v = numpy.loadtxt(\"values.txt\"); "
                  "c, _ = numpy.histogram(v, bins=%d, range=(%.17g, %.17g)); print(\" \".join(map(str, c)))",
                  b.bin_count, b.lower, b.upper);
    std::string out;
    ASSERT_EQ(orvtest::run_command(std::string("/usr/bin/python3 -c '") + script + "'", &out), 0);
    std::istringstream in(out);
    std::vector<int32_t> theirs;
    for (int32_t c = 0; in >> c;) theirs.push_back(c);
    EXPECT_EQ(ours, theirs) << round;
  }
}

// Five significant digits, with an exponent once the decimal exponent reaches 5 or drops below -4.
// A size of 0 or a null buffer writes nothing, and a short buffer gets a cut but terminated text:
// three bytes hold "12" of 12345.
TEST_F(GraphHistogram, LabelFormat) {
  EXPECT_EQ(g5(100000), "1e+05");
  EXPECT_EQ(g5(1.0 / 3), "0.33333");
  EXPECT_EQ(g5(0.00001), "1e-05");
  EXPECT_EQ(g5(-4), "-4");
  char small[3] = {'x', 'y', 'z'};
  graph_format_g5(123, small, 0);
  EXPECT_EQ(small[0], 'x');
  graph_format_g5(123, nullptr, 8);
  graph_format_g5(12345, small, sizeof small);
  EXPECT_STREQ(small, "12");
}

// One value of 5 makes a single bin over 4 to 6, which covers the whole plot: x from 60, 720 wide,
// y from 40, 509 high. The element order is fixed, so the captions are at 13 to 15, the bin at 16
// and the labels at 17 and 18.
TEST_F(GraphHistogram, SvgForm) {
  numbers("d", {5});
  hash_set_string("I", "title", "T");
  hash_set_string("I", "xlabel", "X");
  hash_set_string("I", "ylabel", "Y");
  hash_set_string("I", "fillcolor", "#ff0000");
  cmd_graph_histogram_svg("G", "d", "I");
  auto all = elements("G");
  EXPECT_EQ(std::string(hash_get_text("G", "__svgmeta.width")), "800");
  EXPECT_EQ(hash_get_key("G", "__svgmeta.canvas")[0], '\0');
  // Grid (5 + 6), axes, three captions, one bin, two labels.
  ASSERT_EQ(all.size(), 11u + 2u + 3u + 1u + 2u);
  EXPECT_EQ(all[13], "<text x=\"360\" y=\"20\" font-size=\"16\" fill=\"rgba(0,0,0,1)\">T</text>");
  EXPECT_EQ(all[14], "<text x=\"370\" y=\"592\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">X</text>");
  EXPECT_EQ(all[15], "<text x=\"4\" y=\"14\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">Y</text>");
  EXPECT_EQ(all[16], "<rect x=\"60\" y=\"40\" width=\"720\" height=\"509\" fill=\"rgba(255,0,0,1)\" />");
  EXPECT_EQ(all[17], "<text x=\"57\" y=\"565\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">4</text>");
  EXPECT_EQ(all[18], "<text x=\"776\" y=\"565\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">6</text>");

  // An empty bin keeps a rect of height 0; "barcolor" wins over "fillcolor".
  numbers("d", {0, 0, 10});
  // Three bins of 720 / 3 = 240 columns hold the counts 2, 0 and 1. The alpha 80 in the colour is
  // 128 / 255 = 0.501961.
  hash_set_number("I", "bins", 3);
  hash_set_string("I", "barcolor", "#00ff0080");
  cmd_graph_histogram_svg("G", "d", "I");
  auto r = with_prefix(elements("G"), "<rect");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "<rect x=\"60\" y=\"40\" width=\"240\" height=\"509\" fill=\"rgba(0,255,0,0.501961)\" />");
  EXPECT_EQ(r[1], "<rect x=\"300\" y=\"549\" width=\"240\" height=\"0\" fill=\"rgba(0,255,0,0.501961)\" />");
  EXPECT_NE(r[2].find("height=\"254\""), std::string::npos) << r[2];  // one of two: half the plot

  // 1000 bins on a plot 720 wide: every rect at least one column wide.
  std::vector<double> many(1000);
  for (int i = 0; i < 1000; ++i) many[i] = i;
  numbers("d", many);
  // 1000 is the largest bin count accepted, as Refusals shows 1001 failing. Each bin has only 0.72
  // of a column, so plain rounding could leave some rects with no width.
  hash_set_number("I", "bins", 1000);
  cmd_graph_histogram_svg("G", "d", "I");
  r = with_prefix(elements("G"), "<rect");
  ASSERT_EQ(r.size(), 1000u);
  for (const auto& e : r) EXPECT_EQ(e.find("width=\"0\""), std::string::npos) << e;
}

TEST_F(GraphHistogram, RasterForms) {
  numbers("d", {0, 0, 10});
  hash_set_number("I", "bins", 3);
  // Without grid lines, the pixels beside the bars keep the plain background value 255 that the
  // checks below rely on.
  hash_set_number("I", "grid", 0);
  cmd_graph_histogram_image("P", "d", "I");
  ArrayDesc* p = array_find_or_error("P");
  ASSERT_EQ(p->width, 800);
  // The bottom row of the plot. Rows 40 to 549 make the 510 rows passed to graph_map_y below.
  const int32_t yB = 549;
  // Bin 0 (count 2) fills columns 60 .. 299 from row 40 to yB - 1; bin 1 is empty and
  // paints the two-pixel stub yB - 1 .. yB over the axis; bin 2 rises half way.
  EXPECT_EQ(sample(p, 100, 40, 0), 0x40);
  EXPECT_EQ(sample(p, 100, 39, 0), 255);
  EXPECT_EQ(sample(p, 60, 300, 0), 0x40);  // over the y axis
  for (int32_t x = 300; x <= 539; ++x) {
    EXPECT_EQ(sample(p, x, yB - 1, 0), 0x40) << x;
    EXPECT_EQ(sample(p, x, yB, 0), 0x40) << x;
    EXPECT_EQ(sample(p, x, yB - 2, 0), 255) << x;
  }
  // The bar for a count of 1 on a scale of 0 to 2 must start exactly at its mapped row, with
  // background in the row above.
  EXPECT_EQ(sample(p, 600, graph_map_y(1, 0, 2, 40, 510), 0), 0x40);
  EXPECT_EQ(sample(p, 600, graph_map_y(1, 0, 2, 40, 510) - 1, 0), 255);
  // The labels 0, 3.3333, 6.6667, 10 stand below the axis in the chart's digits.
  int ink = 0;
  // Counts black pixels in the five rows 557 to 561, which the label text crosses. The threshold
  // only proves that text was drawn, not which digits.
  for (int y = yB + 8; y < yB + 13; ++y)
    for (int x = 0; x < 800; ++x) ink += sample(p, x, y, 0) == 0;
  EXPECT_GT(ink, 40);

  // The canvas form keeps the canvas's size and valueMax and replaces its picture.
  cmd_screen("CV", 120, 90, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 1, 0);
  // Leaves a mark in the old picture. With the fully transparent background set next, blending
  // over the canvas would keep this 0.5, so reading 0 at the corner proves that the picture was
  // replaced.
  array_set_number_at("CV", 0, 0.5);
  hash_set_string("I", "bgcolor", "#00000000");
  cmd_graph_histogram_canvas("CV", "d", "I");
  ArrayDesc* cv = array_find_or_error("CV");
  EXPECT_EQ(cv->width, 120);
  EXPECT_EQ(pix_value_max(cv), 1);
  EXPECT_EQ(sample(cv, 0, 0, 0), 0);
  EXPECT_EQ(sample(cv, 0, 0, 3), 0);
}

TEST_F(GraphHistogram, FileForm) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  numbers("d", {1, 2, 2, 3, 3, 3, 100000});
  // The markup characters in the title must be escaped, or xmllint would reject the file.
  hash_set_string("I", "title", "Histogram <&>");
  // The commands pick their target by argument index, 1 for h.svg and 2 for h2.SVG. The second
  // name shows that the extension may be in capitals.
  orvtest::set_arguments({"prog", "h.svg", "h2.SVG"});
  cmd_graph_histogram_file(1, "d", "I", 20);
  cmd_graph_histogram_file(2, "d", "I", 21);
  EXPECT_NE(frame_find_hash(frame_find_hash_owner("__histogram_graph_output_1"), "__histogram_graph_output_1"), nullptr);
  EXPECT_NE(frame_find_hash(frame_find_hash_owner("__histogram_graph_output_2"), "__histogram_graph_output_2"), nullptr);
  EXPECT_EQ(orvtest::run_command("/usr/bin/xmllint --noout h.svg"), 0);
  EXPECT_EQ(orvtest::run_command("/usr/bin/rsvg-convert h.svg -o h.png"), 0);
  EXPECT_EQ(orvtest::run_command("/usr/bin/xmllint --noout h2.SVG"), 0);
  // The largest value, 100000, is the upper end of the range, so its label must appear in the
  // exponent form.
  EXPECT_NE(orvtest::read_file("h.svg").find(">1e+05</text>"), std::string::npos);
}

// EXPECT_EXIT runs each command in a child process, so the exit with code 1 leaves the arrays and
// options set up here intact for the next check.
TEST_F(GraphHistogramDeath, Refusals) {
  numbers("d", {1, 2, 3});
  numbers("inf", {1, std::numeric_limits<double>::infinity()});
  numbers("nulls", {std::nan(""), std::nan("")});
  numbers("empty", {});
  cmd_dim("text", 1);
  array_set_string_at("text", 1, "x");
  // A null key means no option is set. Unlike in the Binning table, a number of 0 here is really
  // stored and must be refused, as must a fraction, a NULL or an empty text.
  const struct {
    const char* data;
    const char* key;
    double number;
    const char* text;  // the key's value as a text instead
    const char* message;
  } cases[] = {
      {"missing", nullptr, 0, nullptr, "Array not found"},
      {"inf", nullptr, 0, nullptr, kGraphMsgHistogramValue},
      {"text", nullptr, 0, nullptr, kGraphMsgHistogramValue},
      {"nulls", nullptr, 0, nullptr, kGraphMsgHistogramEmpty},
      {"empty", nullptr, 0, nullptr, kGraphMsgHistogramEmpty},
      {"d", "bins", 2.5, nullptr, kGraphMsgHistogramBins},
      {"d", "bins", 1001, nullptr, kGraphMsgHistogramBins},
      {"d", "bins", 0, nullptr, kGraphMsgHistogramBins},
      {"d", "bins", std::nan(""), nullptr, kGraphMsgHistogramBins},
      {"d", "bins", 0, "", kGraphMsgHistogramBins},
      {"d", "maxvalue", 0, nullptr, kGraphMsgHistogramMaxValue},
      {"d", "maxvalue", std::nan(""), nullptr, kGraphMsgHistogramMaxValue},
  };
  for (const auto& c : cases) {
    hash_clear_by_name("I");
    if (c.text != nullptr) {
      hash_set_string("I", c.key, c.text);
    } else if (c.key != nullptr) {
      hash_set_number("I", c.key, c.number);
    }
    EXPECT_EXIT(cmd_graph_histogram_image("P", c.data, "I"), testing::ExitedWithCode(1), fatal(c.message)) << c.data;
  }
  hash_clear_by_name("I");
  hash_set_number("I", "autoscale", 0);
  // A fixed range needs min below max and both finite. Equal bounds are refused here, whereas
  // automatic scaling widens a range of no width.
  hash_set_number("I", "min", 5);
  hash_set_number("I", "max", 5);
  EXPECT_EXIT(cmd_graph_histogram_svg("G", "d", "I"), testing::ExitedWithCode(1), fatal(kGraphMsgHistogramBounds));
  hash_set_number("I", "max", std::numeric_limits<double>::infinity());
  EXPECT_EXIT(cmd_graph_histogram_svg("G", "d", "I"), testing::ExitedWithCode(1), fatal(kGraphMsgHistogramBounds));
  // The bad bounds must go first, or their message could come up in place of the canvas one. The
  // array "plain" has three elements and is no canvas.
  hash_clear_by_name("I");
  cmd_dim("plain", 3);
  EXPECT_EXIT(cmd_graph_histogram_canvas("plain", "d", "I"), testing::ExitedWithCode(1), fatal(kGraphMsgCanvas));
  // The data is judged before the canvas.
  EXPECT_EXIT(cmd_graph_histogram_canvas("plain", "inf", "I"), testing::ExitedWithCode(1), fatal(kGraphMsgHistogramValue));
  // The name out.txt lacks a usable extension, and index 5 lies beyond the arguments given; each
  // has its own message.
  orvtest::set_arguments({"prog", "out.txt"});
  EXPECT_EXIT(cmd_graph_histogram_file(1, "d", "I", 3), testing::ExitedWithCode(1), fatal(kGraphMsgFileTarget));
  EXPECT_EXIT(cmd_graph_histogram_file(5, "d", "I", 3), testing::ExitedWithCode(1), fatal(kGraphMsgFileIndex));
}
