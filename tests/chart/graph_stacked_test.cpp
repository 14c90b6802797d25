// The stacked bar charts: bands and thickness, segments on both sides of the zero line,
// the 100 % kinds, kind words, the SVG keys and the info hash as target, labels (numeric
// control bytes included), the canvas form and the file form through #n, whose SVG and
// PDF files are checked by xmllint, rsvg-convert and pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "chart/chart_elements.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_series.h"
#include "runtime/chart/graph_stacked.h"
#include "runtime/chart/graph_stackedline.h"
#include "runtime/chart/graph_target.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::elements;
using charttest::fatal;
using charttest::numbers;
using charttest::sample;

namespace {

// Takes one element by its key, so a test can pin the drawing order as well as the text.
std::string at(const char* hash, int n) { return charttest::element_at(hash, n); }

// One bar segment or legend swatch as written in the SVG. x and y are the top left corner, and w
// and h count whole pixels, so the last row is y + h - 1.
struct Rect {
  int x, y, w, h;
  std::string fill;
};

// Keeps the order of the elements, which the tests rely on when they index segments first and
// swatches last. The pattern has to match the whole element, so lines, texts and rectangles with
// further attributes or fractional numbers are skipped without an error. x and y may be negative,
// w and h may not.
std::vector<Rect> rects(const std::vector<std::string>& all) {
  std::vector<Rect> out;
  std::regex re("<rect x=\"(-?\\d+)\" y=\"(-?\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\" fill=\"([^\"]*)\" />");
  for (const std::string& e : all) {
    std::smatch m;
    if (std::regex_match(e, m, re)) out.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), m[5]});
  }
  return out;
}

// The smallest drawing callback for graph_output_to_index: it starts an SVG hash and draws
// nothing, so the call only serves to move the counter.
void basic_stub_svg(const char* hashName, const void*) { graph_svg_start(hashName, 10, 10); }

}  // namespace

using GraphStacked = orvtest::RuntimeWorkDirTest;
using GraphStackedDeath = orvtest::RuntimeWorkDirTest;

// Three categories share the 720 plot columns, so a band is 240 wide and the default bar takes 80
// % of it, 192. Both expected starts fit a centre column of 179: 179 - 96 = 83 here, and 179 - 120
// = 59 for the full band below.
TEST_F(GraphStacked, BandsAndThickness) {
  numbers("a", {1, 1, 1});
  numbers("b", {1, 1, 1});
  hash_set_number("I", "grid", 0);
  cmd_graph_stacked_image("STACKEDBAR", "P", "a|b", "I", nullptr, nullptr);
  ArrayDesc* p = array_find_or_error("P");
  ASSERT_EQ(p->width, 800);
  ASSERT_EQ(p->height, 600);
  // Category 0: band 60 .. 299, thickness 192, columns 83 .. 274. Row 300 is inside both
  // segments' heights (range 0 .. 2 on rows 40 .. 549).
  for (int x = 80; x <= 278; ++x) {
    bool bar = x >= 83 && x <= 274;
    // Row 400 lies below the boundary at value 1 (about row 295), so the red channel is that of
    // series 0, #4080ff. The scan begins and ends outside the bar to catch an edge that is off by
    // one column.
    EXPECT_EQ(sample(p, x, 400, 0), bar ? 0x40 : 255) << x;
  }
  EXPECT_EQ(sample(p, 150, 100, 0), 0xff);  // series 1 above: palette entry 1 (#ff7060)
  EXPECT_EQ(sample(p, 150, 100, 1), 0x70);

  hash_set_number("I", "barwidth", 400);
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
  auto r = rects(elements("G"));
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].x, 59);  // capped at the band's 240, reaching one column into the margin
  EXPECT_EQ(r[0].w, 240);
  hash_set_number("I", "barwidth", 3e10);  // saturates, then capped at the band
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
  EXPECT_EQ(rects(elements("G"))[0].w, 240);
  // A negative width is not capped but gives the default again: 240 * 0.8 = 192. The magnitude
  // lies outside the 32-bit range on purpose.
  hash_set_number("I", "barwidth", -3e10);
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
  EXPECT_EQ(rects(elements("G"))[0].w, 192);
}

// Positive and negative values stack apart, each from zero. In category 1 the 4 of series b
// therefore runs from 0 to 4 and not from -2 to 2, and the automatic range becomes -2 .. 4.
TEST_F(GraphStacked, SegmentsOnBothSidesOfZero) {
  numbers("a", {3, -2});
  numbers("b", {1, 4});
  hash_set_number("I", "grid", 0);
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
  auto all = elements("G");
  auto r = rects(all);
  ASSERT_EQ(r.size(), 4u + 2u);  // four segments, two legend swatches
  // Uses the renderer's own mapping, so the expected rows round the same way. 40 is the first plot
  // row and 510 the number of rows.
  auto row = [](double v) { return graph_map_y(v, -2, 4, 40, 510); };
  // Listed in drawing order: both series of category 0, then both of category 1.
  const struct {
    double from, to;
  } want[] = {{0, 3}, {3, 4}, {0, -2}, {0, 4}};
  for (int k = 0; k < 4; ++k) {
    // A negative segment hangs below the zero line, so its top edge is the row of its start value.
    // Hence the minimum of the two rows.
    EXPECT_EQ(r[k].y, std::min(row(want[k].from), row(want[k].to))) << k;
    // Both end rows belong to the segment, which gives the + 1. Neighbours such as 0 .. 3 and 3 ..
    // 4 thus share the row of value 3.
    EXPECT_EQ(r[k].h, std::abs(row(want[k].to) - row(want[k].from)) + 1) << k;
  }
  // The zero line, the left axis and the bottom axis take keys 1, 2, 3.
  EXPECT_EQ(at("G", 1), "<line x1=\"60\" y1=\"" + std::to_string(row(0)) + "\" x2=\"779\" y2=\"" +
                            std::to_string(row(0)) + "\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(at("G", 2), "<line x1=\"60\" y1=\"40\" x2=\"60\" y2=\"549\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(at("G", 3), "<line x1=\"60\" y1=\"549\" x2=\"779\" y2=\"549\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");

  // Horizontal: the zero line is vertical, the bars are rows; category 0 is at the top.
  cmd_graph_stacked_svg("STACKEDHBAR", "G", "a|b", "I", nullptr, nullptr);
  r = rects(elements("G"));
  int x0 = graph_map_x(0, -2, 4, 60, 720);
  EXPECT_EQ(at("G", 1), "<line x1=\"" + std::to_string(x0) + "\" y1=\"40\" x2=\"" + std::to_string(x0) +
                            "\" y2=\"549\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(r[0].x, x0);
  EXPECT_EQ(r[0].w, graph_map_x(3, -2, 4, 60, 720) - x0 + 1);
  EXPECT_LT(r[0].y, r[2].y);
  // A negative horizontal segment starts at its far end, since x is the left edge.
  EXPECT_EQ(r[2].x, graph_map_x(-2, -2, 4, 60, 720));
}

// Each value becomes its share of the category total: 1 of 1 + 3 gives 25 %. A category with total
// 0 must be left out rather than divided by zero. The second pass sets a manual range of 10 .. 20
// and expects the same rows, because the percent kinds keep 0 .. 100.
TEST_F(GraphStacked, PercentKinds) {
  numbers("a", {1, 0, 5});
  numbers("b", {3, 0, 0});
  for (const char* settings : {"", "scaled"}) {
    // Both passes use the same hash, so each has to start without the other's options.
    hash_clear_by_name("I");
    hash_set_number("I", "grid", 0);
    if (settings[0] != '\0') {
      hash_set_number("I", "autoscale", 0);
      hash_set_number("I", "min", 10);
      hash_set_number("I", "max", 20);
    }
    cmd_graph_stacked_svg("STACKEDBAR100", "G", "a|b", "I", nullptr, nullptr);
    auto r = rects(elements("G"));
    // Category 0: 0 .. 25 and 25 .. 100; category 1 (0, 0) draws nothing; category 2: 0 .. 100.
    ASSERT_EQ(r.size(), 3u + 2u) << settings;
    auto row = [](double v) { return graph_map_y(v, 0, 100, 40, 510); };
    EXPECT_EQ(r[0].y, row(25));
    EXPECT_EQ(r[0].h, row(0) - row(25) + 1);
    EXPECT_EQ(r[1].y, row(100));
    EXPECT_EQ(r[1].h, row(25) - row(100) + 1);
    // Series a holds the whole total here, 5 of 5. The zero share of series b adds no rectangle,
    // not even one of a single row.
    EXPECT_EQ(r[2].y, row(100));
  }
}

// The totals 4 and 5 both lie below the manual range 10 .. 20, so both ends of each segment are
// held at the bottom row and a bar one pixel high remains.
TEST_F(GraphStacked, ClampedRangeAndHiddenZeroLine) {
  numbers("a", {1, 2});
  numbers("b", {3, 3});
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 10);
  hash_set_number("I", "max", 20);
  hash_set_number("I", "grid", 0);
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
  for (const Rect& r : rects(elements("G"))) {
    // The swatches are told apart by their width of 8; a bar is far wider.
    if (r.w == 8) continue;  // legend
    EXPECT_EQ(r.y, 549);
    EXPECT_EQ(r.h, 1);
  }
  // Value 0 is below the range, yet key 1 starts on row 549: the zero line is still written, held
  // at the bottom row where the bottom axis also runs. The left axis would have y1 at 40.
  EXPECT_NE(at("G", 1).find("y1=\"549\""), std::string::npos);
}

TEST_F(GraphStacked, GridCounts) {
  numbers("a", {1, 2});
  numbers("b", {3, 3});
  const struct {
    double count;
    size_t lines;  // grid lines of one direction
  } cases[] = {{-3e10, 0}, {1, 0}, {2, 2}, {3.5, 4}, {std::nan(""), 0}};
  // Counts below 2 and NaN give no grid lines, and a fraction is rounded, so 3.5 gives 4.
  for (const auto& c : cases) {
    hash_clear_by_name("I");
    hash_set_number("I", "xgridcount", c.count);
    hash_set_number("I", "ygrid", 0);
    cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr);
    size_t vertical = 0;
    // Adds 1 for each element in the grid grey. The black axes don't match, and "ygrid" 0 keeps
    // the other direction out of the count.
    for (const auto& e : elements("G")) vertical += e.find("stroke=\"rgba(208,208,208,1)\"") != std::string::npos;
    EXPECT_EQ(vertical, c.lines) << c.count;
  }
}

TEST_F(GraphStacked, InfoHashAsSvgTarget) {
  numbers("a", {1, 2});
  numbers("b", {3, 3});
  hash_set_number("I", "grid", 0);
  hash_set_string("I", "title", "gone");
  hash_set_string("I", "fillcolor", "#102030");
  hash_set_number("I", "barwidth", 4);
  // Target and options are the same hash, so starting the SVG wipes the options before most of
  // them are used.
  cmd_graph_stacked_svg("STACKEDBAR", "I", "a|b", "I", nullptr, nullptr);
  auto all = elements("I");
  // The options were emptied: grid lines (5 + 6) come first, no title, the 80 % bar width
  // and palette colours instead of the "fillcolor" shades (whose alpha was read before).
  EXPECT_EQ(all.size(), 11u + 3u + 4u + 2u);
  for (const auto& e : all) EXPECT_EQ(e.find("gone"), std::string::npos);
  auto r = rects(all);
  // Two categories give bands of 360 columns, and 80 % of that is 288; the "barwidth" of 4 no
  // longer counts.
  EXPECT_EQ(r[0].w, 288);
  EXPECT_EQ(r[0].fill, "rgba(64,128,255,1)");
  EXPECT_EQ(r[1].fill, "rgba(255,112,96,1)");
}

TEST_F(GraphStacked, LabelsAndLegends) {
  numbers("a", {1, 2});
  numbers("b", {3, 3});
  // Numeric labels are taken as character codes: 65 becomes "A" and 0 ends the text at once.
  numbers("cat", {65, 0});
  cmd_dim("names", 1);
  array_set_string_at("names", 0, "x<y");
  array_set_string_at("names", 1, "second");
  hash_set_number("I", "grid", 0);
  cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", "cat", "names");
  auto all = elements("G");
  std::vector<std::string> texts;
  for (const auto& e : all)
    if (e.compare(0, 5, "<text") == 0) texts.push_back(e);
  ASSERT_EQ(texts.size(), 3u);  // "A", then the two series names; 0 gives an empty label
  // The label is centred under the first band, columns 60 .. 419, so it starts a little left of
  // the middle.
  EXPECT_EQ(texts[0], "<text x=\"236\" y=\"592\" font-size=\"11\" fill=\"rgba(0,0,0,1)\">A</text>");
  EXPECT_EQ(texts[1], "<text x=\"712\" y=\"15\" font-size=\"11\" fill=\"rgba(0,0,0,1)\">x&lt;y</text>");
  auto r = rects(all);
  // The swatches are drawn last, one per series, so they are found from the end of the list.
  EXPECT_EQ(r[r.size() - 2].x, 700);
  EXPECT_EQ(r[r.size() - 1].y, 20);

  // Raster: the legend swatch row and the category label below the plot.
  cmd_graph_stacked_image("STACKEDBAR", "P", "a|b", "I", "cat", "names");
  ArrayDesc* p = array_find_or_error("P");
  // The raster legend has its own layout: a swatch ten columns wide from 730, against x 700 in the
  // SVG.
  for (int x = 730; x <= 739; ++x) EXPECT_EQ(sample(p, x, 8, 0), 0x40) << x;  // #4080ff
  EXPECT_EQ(sample(p, 729, 8, 0), 255);
  EXPECT_EQ(sample(p, 740, 8, 0), 255);
}

// Of the codes below 32, XML 1.0 allows only tab, line feed and carriage return, so the others
// must not reach the text. All 31 codes serve as category labels, and tab and form feed as series
// names.
TEST_F(GraphStacked, ControlByteLabelsStayWellFormed) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  std::vector<double> codes;
  for (int c = 1; c < 32; ++c) codes.push_back(c);
  numbers("cat", codes);
  numbers("a", std::vector<double>(31, 1));
  numbers("b", std::vector<double>(31, 2));
  numbers("names", {9, 12});
  cmd_graph_stacked_svg("STACKEDHBAR", "G", "a|b", "I", "cat", "names");
  // The hash holds bare elements, so the parser needs a root element around them.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\">\n";
  for (const std::string& e : elements("G")) {
    // The cast keeps bytes from 128 up from counting as negative where char is signed.
    for (char ch : e) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 || ch == '\t' || ch == '\n' || ch == '\r') << e;
    svg += e + "\n";
  }
  svg += "</svg>\n";
  orvtest::write_file("g.svg", svg);
  EXPECT_EQ(orvtest::run_command("/usr/bin/xmllint --noout g.svg"), 0);
  EXPECT_EQ(orvtest::run_command("/usr/bin/rsvg-convert g.svg -o g.png"), 0);
}

TEST_F(GraphStacked, CanvasFormAndStackedLineHandOver) {
  numbers("a", {1, 2});
  numbers("b", {3, 3});
  cmd_screen("CV", 100, 50, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // Index 3 is the alpha of the first pixel. Finding 0 there afterwards shows that the transparent
  // background replaced the old picture instead of being blended over it.
  array_set_number_at("CV", 3, 200);
  hash_set_string("I", "bgcolor", "#00000000");
  hash_set_number("I", "grid", 0);
  cmd_graph_stacked_canvas("STACKEDHBAR100", "CV", "a|b", "I", nullptr, nullptr);
  ArrayDesc* cv = array_find_or_error("CV");
  // The canvas keeps its own size; the default 800 by 600 applies to new pictures.
  EXPECT_EQ(cv->width, 100);
  EXPECT_EQ(sample(cv, 0, 0, 3), 0);

  cmd_graph_stacked_svg("STACKEDLINE", "G", "a|b", "I", nullptr, nullptr);
  EXPECT_EQ(elements("G", 0)[0].substr(0, 14), "<rect x=\"0\" y=");  // the background under key 0
  cmd_graph_stacked_image("STACKEDLINE", "P", "a|b", "I", nullptr, nullptr);
  EXPECT_EQ(array_find_or_error("P")->width, 800);
}

TEST_F(GraphStacked, FileFormCountsItsOwnHashes) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/pdftoppm"), "poppler-utils");
  numbers("a", {1, -2, 3});
  numbers("b", {2, 2, 2});
  numbers("cat", {65, 66, 67});
  numbers("names", {88, 89});
  // The ampersand and angle brackets must come out escaped, or xmllint rejects the file.
  hash_set_string("I", "title", "Stacked & <bars>");
  hash_set_number("J", "grid", 0);
  orvtest::set_arguments({"prog", "one.svg", "two.PDF", "line.svg", "pct.pdf"});
  // The basic charts' counter moves on its own.
  graph_output_to_index(GraphOutputFamily::kBasic, 1, 10, basic_stub_svg, nullptr, nullptr);
  cmd_graph_stacked_file("STACKEDBAR", 1, "a|b", "I", "cat", "names", 10);
  // The PDF forms are drawn without texts: vector pages.
  cmd_graph_stacked_file("STACKEDHBAR", 2, "a|b", "J", nullptr, nullptr, 11);
  // Uses b twice because a holds -2, which both the stacked line and the percent kinds refuse.
  cmd_graph_stacked_file("STACKEDLINE", 3, "b|b", "I", "cat", "names", 12);
  // Index -1 counts from the end of the arguments and picks pct.pdf.
  cmd_graph_stacked_file("STACKEDBAR100", -1, "b|b", "J", nullptr, nullptr, 13);
  for (const char* h : {"__stacked_graph_output_1", "__stacked_graph_output_2", "__stacked_graph_output_3",
                        "__stacked_graph_output_4"}) {
    EXPECT_NE(frame_find_hash(frame_find_hash_owner(h), h), nullptr) << h;
  }
  // Four stacked calls give 4; the basic call made before them must not be included.
  EXPECT_EQ(graph_output_counter(GraphOutputFamily::kStacked), 4);
  for (const char* f : {"one.svg", "line.svg"}) {
    EXPECT_EQ(orvtest::run_command(std::string("/usr/bin/xmllint --noout ") + f), 0) << f;
    EXPECT_EQ(orvtest::run_command(std::string("/usr/bin/rsvg-convert ") + f + " -o out.png"), 0) << f;
  }
  for (const char* f : {"two.PDF", "pct.pdf"}) {
    EXPECT_EQ(orvtest::run_command(std::string("/usr/bin/pdftoppm -r 20 -png ") + f + " page"), 0) << f;
  }
}

// EXPECT_EXIT runs its statement in a child process, so a refused call leaves the hashes and
// arrays of this process as they were and the cases cannot disturb each other.
TEST_F(GraphStackedDeath, Refusals) {
  numbers("a", {1, -2});
  numbers("b", {1, 1});
  numbers("c", {1, 2});
  cmd_dim("plain", 4);
  const struct {
    const char* kind;
    const char* list;
    const char* target;
    int form;  // 0 image, 1 canvas, 2 SVG
    const char* message;
  } cases[] = {
      {"stackedbar", "a|b", "P", 0, kGraphMsgStackedUnsupported},
      {"BAR", "a|b", "G", 2, kGraphMsgStackedUnsupported},
      {nullptr, "a|b", "G", 2, kGraphMsgStackedUnsupported},
      // The series are read before the kind is judged.
      {"BAR", "a", "P", 0, kGraphMsgSeriesTooFew},
      {"STACKEDBAR", "a|b", "plain", 1, kGraphMsgCanvas},
      // The percent kinds stop at the first negative value, while drawing.
      {"STACKEDBAR100", "c|a", "P", 0, kGraphMsgPercentNegative},
      {"STACKEDHBAR100", "c|a", "G", 2, kGraphMsgPercentNegative},
  };
  for (const auto& c : cases) {
    // The SVG form goes through its command, while forms 0 and 1 call the renderer directly with
    // the form number.
    auto run = [&] {
      if (c.form == 2) {
        cmd_graph_stacked_svg(c.kind, c.target, c.list, "I", nullptr, nullptr);
      } else {
        graph_render_stacked(c.kind, c.target, c.list, "I", nullptr, nullptr, c.form);
      }
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), fatal(c.message)) << (c.kind ? c.kind : "null");
  }
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "min", 10);
  hash_set_number("I", "max", 10);
  EXPECT_EXIT(cmd_graph_stacked_image("STACKEDBAR", "P", "a|b", "I", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgAutoscaleRange));
  hash_set_number("I", "max", std::nan(""));
  EXPECT_EXIT(cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgAutoscaleRange));
  // Removes the manual range, which would otherwise be a second reason to refuse.
  hash_clear_by_name("I");
  hash_set_number("I", "maxvalue", -1);
  EXPECT_EXIT(cmd_graph_stacked_image("STACKEDBAR", "P", "a|b", "I", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgMaxValue));
  hash_clear_by_name("I");
  // Three labels for two categories: the counts have to agree.
  numbers("cat3", {1, 2, 3});
  EXPECT_EXIT(cmd_graph_stacked_svg("STACKEDBAR", "G", "a|b", "I", "cat3", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgCategoryLabels));
  orvtest::set_arguments({"prog", "out.png", "noext"});
  // Argument 1 has an extension other than SVG or PDF and argument 2 has none; both are refused
  // with the same message.
  for (int n : {1, 2}) {
    EXPECT_EXIT(cmd_graph_stacked_file("STACKEDBAR", n, "b|c", "I", nullptr, nullptr, 5), testing::ExitedWithCode(1),
                fatal(kGraphMsgFileTarget));
  }
  // Index 9 is past the last argument, which is a different error from a bad extension.
  EXPECT_EXIT(cmd_graph_stacked_file("STACKEDBAR", 9, "b|c", "I", nullptr, nullptr, 5), testing::ExitedWithCode(1),
              fatal(kGraphMsgFileIndex));
}
