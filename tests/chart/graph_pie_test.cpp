// The pie painted in one pass: graph_fill_pie against graph_fill_pie_sector called for each
// slice in turn (the later slice over the earlier), sample for sample, over a table of pies
// from one slice to thousands of slices thinner than a pixel, zero spans, wrapping and
// overlapping arcs, whole turns and NaN angles; the PIE chart against the same slice-by-slice
// painting of its own arithmetic; and pies of a million slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::numbers;

namespace {

using GraphPie = orvtest::RuntimeWorkDirTest;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr GraphColor kBackground{250, 250, 250, 255};

// A colour of its own for every slice number below 251 * 251.
GraphColor slice_colour(size_t k) {
  return {static_cast<uint8_t>(k % 251), static_cast<uint8_t>(k / 251 % 251), 7, static_cast<uint8_t>(255 - k % 3)};
}

// Slices of the given weights one after the other from `start`, as the PIE chart chains
// them: a1 = a0 + w / total * 2 pi, a0 = a1. Zero weights stay as slices of no span.
std::vector<GraphPieSlice> chained(double start, const std::vector<double>& weights) {
  double total = 0;
  for (double w : weights) total += w;
  std::vector<GraphPieSlice> out;
  double a0 = start;
  for (size_t k = 0; k < weights.size(); ++k) {
    double a1 = a0 + weights[k] / total * 2 * M_PI;
    out.push_back({a0, a1, slice_colour(k)});
    a0 = a1;
  }
  return out;
}

std::vector<double> weights(size_t n, uint32_t seed, double low, double high) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> pick(low, high);
  std::vector<double> out(n);
  for (double& w : out) w = pick(rng);
  return out;
}

// Arcs anywhere, of any span, wrapping or not, in any order: later ones overlap earlier ones.
std::vector<GraphPieSlice> scattered(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> start(-20, 20), span(-0.5, 3 * M_PI);
  std::vector<GraphPieSlice> out;
  for (size_t k = 0; k < n; ++k) {
    double a0 = start(rng);
    out.push_back({a0, a0 + span(rng), slice_colour(k)});
  }
  return out;
}

struct PieCase {
  const char* name;
  int32_t W, H, cx, cy, r, ri;
  std::vector<GraphPieSlice> slices;
};

std::vector<PieCase> pie_cases() {
  const double up = -M_PI / 2;
  std::vector<PieCase> cases = {
      {"one slice", 41, 41, 20, 20, 18, 0, chained(up, {5})},
      {"one slice ring", 41, 41, 20, 20, 18, 7, chained(up, {5})},
      {"halves with a zero between", 41, 41, 20, 20, 18, 0, chained(up, {1, 0, 1})},
      {"zero slices around", 41, 41, 20, 20, 18, 3, chained(0.3, {0, 3, 0, 0, 2, 0, 1, 0})},
      {"thirds from the right", 33, 33, 16, 16, 15, 0, chained(0, {1, 1, 1})},
      {"weights that do not sum exactly", 61, 47, 30, 23, 22, 0, chained(up, weights(37, 1, 0.001, 1))},
      {"thousands thinner than a pixel", 81, 81, 40, 40, 38, 0, chained(up, std::vector<double>(4000, 1.0))},
      {"tiny slices beside a large one", 81, 81, 40, 40, 38, 9,
       [] {
         std::vector<double> w(3000, 1e-6);
         w[1500] = 1;
         return chained(1.0, w);
       }()},
      {"start far from zero", 61, 61, 30, 30, 29, 0, chained(1e6 * M_PI / 180, weights(25, 2, 0, 3))},
      {"negative start", 61, 61, 30, 30, 29, 0, chained(-7.3, weights(25, 3, 0, 3))},
      // Angles near 1e15 step by 1/8: spans come out rounded, the last one vanishes.
      {"start where spans are coarse", 41, 41, 20, 20, 18, 0, chained(1e15, {1, 2, 3, 1e-9})},
      {"overlapping arcs", 71, 53, 35, 26, 25, 4, scattered(200, 4)},
      {"whole turns among arcs", 41, 41, 20, 20, 18, 0,
       {{0, 1, slice_colour(0)},
        {2, 2 + 2 * M_PI - 1e-10, slice_colour(1)},
        {3, 3.5, slice_colour(2)},
        {-1, -1 + 2 * M_PI - 2e-9, slice_colour(3)},
        {5, 4, slice_colour(4)}}},
      {"NaN and infinite angles", 41, 41, 20, 20, 18, 0,
       {{0, 2, slice_colour(0)},
        {kNan, 1, slice_colour(1)},
        {1, kNan, slice_colour(2)},
        {-kInf, 1, slice_colour(3)},
        {3, 4, slice_colour(4)},
        {4, kInf, slice_colour(5)},
        {5, 5.5, slice_colour(6)}}},
      {"clipped by the picture", 30, 20, 28, -3, 25, 2, chained(0.2, weights(15, 5, 0, 1))},
      {"no radius", 20, 20, 10, 10, 0, 0, chained(up, {1, 2})},
      {"ring of one radius", 30, 30, 15, 15, 12, 12, chained(up, {1, 1, 1, 1, 1})},
      {"no slices", 20, 20, 10, 10, 8, 0, {}},
  };
  return cases;
}

ArrayDesc* canvas(const char* name, int32_t W, int32_t H) { return graph_create_canvas(name, W, H, kBackground, 255); }

// Every sample of two pictures of the same size equal; how many pixels differ from the
// background, so a case shows it drew.
::testing::AssertionResult same_pictures(const ArrayDesc* a, const ArrayDesc* b, int64_t* inked) {
  if (a->width != b->width || a->height != b->height) return ::testing::AssertionFailure() << "sizes differ";
  *inked = 0;
  const int64_t base = array_option_base();
  for (int64_t p = 0; p < static_cast<int64_t>(a->width) * a->height; ++p) {
    bool background = true;
    for (int64_t k = 0; k < 4; ++k) {
      double x = array_slot_number(a, base + p * 4 + k), y = array_slot_number(b, base + p * 4 + k);
      if (x != y) {
        return ::testing::AssertionFailure() << "pixel " << p % a->width << "," << p / a->width << " sample " << k
                                             << ": " << x << " against " << y;
      }
      const uint8_t bg[4] = {kBackground.r, kBackground.g, kBackground.b, kBackground.a};
      background = background && x == bg[k];
    }
    *inked += background ? 0 : 1;
  }
  return ::testing::AssertionSuccess();
}

void paint_each(ArrayDesc* a, const PieCase& c) {
  for (const GraphPieSlice& s : c.slices) {
    graph_fill_pie_sector(a, c.W, c.H, {c.cx, c.cy, c.r, c.ri, s.a0, s.a1}, s.colour);
  }
}

TEST_F(GraphPie, OnePassPaintsWhatEachSliceInTurnPaints) {
  for (const PieCase& c : pie_cases()) {
    ArrayDesc* plain = canvas("P", c.W, c.H);
    paint_each(plain, c);
    ArrayDesc* one = canvas("Q", c.W, c.H);
    graph_fill_pie(one, c.W, c.H, c.cx, c.cy, c.r, c.ri, c.slices.data(), c.slices.size());
    int64_t inked = 0;
    EXPECT_TRUE(same_pictures(plain, one, &inked)) << c.name;
    const bool blank = c.r == 0 || c.slices.empty();
    EXPECT_EQ(inked == 0, blank) << c.name << ": " << inked << " pixels drawn";
  }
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

TEST_F(GraphPie, ChartPaintsAsSliceBySlice) {
  struct ChartCase {
    std::vector<double> values;
    double inner, start;
    const char* fill;
  };
  std::vector<double> tiny(2500, 0.01);
  tiny[7] = 40;
  tiny[100] = 0;
  std::vector<double> gaps = weights(60, 6, 0, 2);
  for (size_t i = 0; i < gaps.size(); i += 7) gaps[i] = kNan;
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
    int64_t inked = 0;
    EXPECT_TRUE(same_pictures(array_find_or_error("W"), array_find_or_error("G"), &inked)) << "case " << i;
  }
}

// A million slices: the one-pass pie against each slice painted in turn on a disc small
// enough for the slice-by-slice painting, then the chart on its full default picture.
TEST_F(GraphPie, AMillionSlices) {
  const size_t n = 1000000;
  std::vector<GraphPieSlice> many = chained(-M_PI / 2, weights(n, 7, 0, 1));
  const PieCase small{"small disc", 9, 9, 4, 4, 3, 0, many};
  ArrayDesc* plain = canvas("P", small.W, small.H);
  paint_each(plain, small);
  ArrayDesc* one = canvas("Q", small.W, small.H);
  graph_fill_pie(one, small.W, small.H, small.cx, small.cy, small.r, small.ri, many.data(), many.size());
  int64_t inked = 0;
  EXPECT_TRUE(same_pictures(plain, one, &inked));
  EXPECT_EQ(inked, 29);

  std::vector<GraphPieSlice> overlapping = scattered(n, 8);
  ArrayDesc* big = canvas("Q", 400, 300);
  graph_fill_pie(big, 400, 300, 200, 150, 140, 20, overlapping.data(), overlapping.size());

  std::vector<double> values(n, 1.0);
  numbers("d", values);
  hash_clear_by_name("info");
  cmd_graph_image(kGraphKindPie, "G", "d", "info", nullptr, nullptr, nullptr);
  const ArrayDesc* g = array_find_or_error("G");
  EXPECT_EQ(g->width, 800);
  // The centre is painted (no series colour is white), the corner keeps the background.
  auto white = [g](int64_t x, int64_t y) {
    for (int64_t k = 0; k < 3; ++k) {
      if (array_slot_number(g, array_option_base() + (y * g->width + x) * 4 + k) != 255) return false;
    }
    return true;
  };
  EXPECT_FALSE(white(400, 300));
  EXPECT_TRUE(white(0, 0));
}

}  // namespace
