// Raster canvas: pixel stores scaled to valueMax, lines, runs, sectors, new images and the
// preparation of new-image and canvas targets; the pie painted in one pass against its
// slices painted one by one (graph_fill_pie_sector in turn), over a table of pies from one
// slice to a million, zero spans, wrapping and overlapping arcs, whole turns and NaN angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::fatal;

namespace {

double px(ArrayDesc* a, int32_t x, int32_t y, int c) {
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

// The pixels of a W x H canvas whose alpha is not 0.
std::set<std::pair<int, int>> inked(ArrayDesc* a) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (px(a, x, y, 3) != 0) out.insert({x, y});
  return out;
}

ArrayDesc* blank(int32_t w, int32_t h) { return graph_create_canvas("C", w, h, {0, 0, 0, 0}, 255); }

}  // namespace

using GraphCanvas = orvtest::RuntimeWorkDirTest;
// Its long tests (seconds in the optimised build) run in the release half only.
using GraphCanvasSlow = GraphCanvas;
using GraphCanvasDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphCanvas, NewImage) {
  for (int base : {0, 1}) {
    opt_set_base(base);
    ArrayDesc* a = graph_create_canvas("N", 800, 600, {1, 2, 3, 4}, 255);
    EXPECT_EQ(a->upper_index, base + 800 * 600 * 4 - 1);
    EXPECT_EQ(a->used_count, 800 * 600 * 4);
    EXPECT_EQ(a->width, 800);
    EXPECT_EQ(a->height, 600);
    EXPECT_EQ(pix_value_max(a), 255);
    EXPECT_EQ(px(a, 799, 599, 0), 1);
    EXPECT_EQ(px(a, 0, 0, 3), 4);
  }
}

TEST_F(GraphCanvas, ChannelScaling) {
  const struct {
    double max;
    double r, g, b, a;
  } cases[] = {{65535, 64 * 257.0, 128 * 257.0, 65535, 65535},
               {1, 64 / 255.0, 128 / 255.0, 1, 1},
               {255, 64, 128, 255, 255}};
  for (const auto& c : cases) {
    ArrayDesc* a = graph_create_canvas("C", 2, 2, {0, 0, 0, 0}, c.max);
    graph_put_pixel(a, 2, 2, 1, 1, {0x40, 0x80, 0xff, 0xff});
    EXPECT_DOUBLE_EQ(px(a, 1, 1, 0), c.r);
    EXPECT_DOUBLE_EQ(px(a, 1, 1, 1), c.g);
    EXPECT_DOUBLE_EQ(px(a, 1, 1, 2), c.b);
    EXPECT_DOUBLE_EQ(px(a, 1, 1, 3), c.a);
  }
}

TEST_F(GraphCanvas, PutPixelBounds) {
  ArrayDesc* a = blank(3, 3);
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, -1}, {0, 3}}) {
    graph_put_pixel(a, 3, 3, x, y, {9, 9, 9, 9});
  }
  graph_put_pixel(nullptr, 3, 3, 0, 0, {9, 9, 9, 9});
  EXPECT_TRUE(inked(a).empty());
  // A W x H larger than the storage: pixels beyond it are dropped, not written.
  graph_put_pixel(a, 100, 100, 50, 50, {9, 9, 9, 9});
  EXPECT_EQ(array_slot_count(a), 3 * 3 * 4);
  graph_fill_canvas(a, 100, 100, {1, 1, 1, 1});
  EXPECT_EQ(inked(a).size(), 9u);
}

TEST_F(GraphCanvas, Lines) {
  const struct {
    int x0, y0, x1, y1;
    std::set<std::pair<int, int>> want;
  } cases[] = {
      {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {5, 5, 5, 5, {{5, 5}}},
      {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {-2, 2, 1, 2, {{0, 2}, {1, 2}}},
      {-2000000000, -1, 2000000000, -1, {}},
      {-2000000000, 9, 2000000000, 8, {}},
  };
  for (const auto& c : cases) {
    ArrayDesc* a = blank(8, 8);
    graph_draw_line(a, 8, 8, c.x0, c.y0, c.x1, c.y1, {255, 0, 0, 255});
    EXPECT_EQ(inked(a), c.want) << c.x0 << "," << c.y0;
  }
  ArrayDesc* a = blank(4, 4);
  graph_draw_vline(a, 4, 4, 1, 5, -3, {1, 1, 1, 1});
  graph_draw_hline(a, 4, 4, 3, 2, 0, {1, 1, 1, 1});
  std::set<std::pair<int, int>> want{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {3, 0}};
  EXPECT_EQ(inked(a), want);
}

TEST_F(GraphCanvas, Sectors) {
  const int r = 10, c = 12;
  // The whole ring, the right half, a zero span and a ring of one radius.
  ArrayDesc* a = blank(25, 25);
  graph_fill_pie_sector(a, 25, 25, {c, c, r, 0, -M_PI / 2, -M_PI / 2 + 2 * M_PI}, {1, 1, 1, 255});
  size_t disc = 0;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) disc += (x - c) * (x - c) + (y - c) * (y - c) <= r * r;
  EXPECT_EQ(inked(a).size(), disc);

  a = blank(25, 25);
  graph_fill_pie_sector(a, 25, 25, {c, c, r, 0, 1.5 * M_PI, 2.5 * M_PI}, {1, 1, 1, 255});
  for (auto [x, y] : inked(a)) EXPECT_GE(x, c) << x << "," << y;
  EXPECT_EQ(px(a, c + r, c, 3), 255);
  EXPECT_EQ(px(a, c, c - r, 3), 255);  // straight up: angle 3/2 pi is in
  EXPECT_EQ(px(a, c, c + r, 3), 0);    // straight down: pi/2 is the open end
  EXPECT_EQ(px(a, c - r, c, 3), 0);

  a = blank(25, 25);
  graph_fill_pie_sector(a, 25, 25, {c, c, r, 0, 1, 1}, {1, 1, 1, 255});
  graph_fill_pie_sector(a, 25, 25, {c, c, 0, 0, 0, 7}, {1, 1, 1, 255});
  EXPECT_TRUE(inked(a).empty());

  a = blank(25, 25);
  graph_fill_pie_sector(a, 25, 25, {c, c, 5, 5, 0, 2 * M_PI}, {1, 1, 1, 255});
  for (auto [x, y] : inked(a)) EXPECT_EQ((x - c) * (x - c) + (y - c) * (y - c), 25);
  EXPECT_EQ(inked(a).size(), 12u);  // the lattice points at distance 5
}

TEST_F(GraphCanvas, PrepareNewImage) {
  hash_set_string("I", "width", "");
  hash_set_number("I", "height", 0.4);
  GraphRasterTarget t = graph_raster_begin("P", "I", false);
  EXPECT_EQ(t.width, 800);
  EXPECT_EQ(t.height, 600);
  EXPECT_EQ(t.max_value, 255);
  hash_set_number("I", "width", 3);
  hash_set_number("I", "height", 2);
  hash_set_number("I", "maxvalue", 1000);
  t = graph_raster_begin("P", "I", false);
  graph_raster_finish(&t, GraphColor{255, 0, 0, 255});
  EXPECT_EQ(t.array->width, 3);
  EXPECT_EQ(t.array->image.valueMax, 1000);
  EXPECT_EQ(t.array->image.pixelMode, pix_mode_from_value_max(1000));
  EXPECT_EQ(px(t.array, 2, 1, 0), 1000);
}

TEST_F(GraphCanvas, PrepareCanvasKeepsSharersAndClears) {
  cmd_screen("S", 100, 50, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  ArrayDesc* s = array_find_or_error("S");
  array_slot_set_number(s, array_option_base(), 77);
  array_share_storage(array_find_or_create("COPY"), s);
  hash_set_string("I", "bgcolor", "#00000000");
  GraphRasterTarget t = graph_raster_begin("S", "I", true);
  EXPECT_EQ(t.width, 100);
  EXPECT_EQ(t.height, 50);
  graph_raster_finish(&t, graph_option_color("I", "bgcolor"));
  EXPECT_TRUE(inked(s).empty());
  EXPECT_EQ(px(s, 0, 0, 0), 0);
  EXPECT_EQ(array_get_number_at("COPY", 0), 77);
}

TEST_F(GraphCanvasDeath, PreparationRefused) {
  cmd_dim("PLAIN", 10);
  EXPECT_EXIT(graph_raster_begin("PLAIN", "I", true), testing::ExitedWithCode(1), fatal(kGraphMsgCanvas));
  for (double v : {0.0, -1.0, null(), inf()}) {
    hash_set_number("M", "maxvalue", v);
    EXPECT_EXIT(graph_raster_begin("P", "M", false), testing::ExitedWithCode(1), fatal(kGraphMsgMaxValue));
  }
  EXPECT_EXIT(graph_create_canvas("P", 40000, 40000, {0, 0, 0, 0}, 255), testing::ExitedWithCode(1),
              charttest::fatal("DIM size exceeds the supported range"));
}

namespace {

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

// Pixels that differ from the background.
int64_t inked_pixels(const ArrayDesc* a) {
  int64_t n = 0;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      n += charttest::pixel(a, x, y) == charttest::Rgba{kBackground.r, kBackground.g, kBackground.b, kBackground.a} ? 0 : 1;
    }
  }
  return n;
}

void paint_each(ArrayDesc* a, const PieCase& c) {
  for (const GraphPieSlice& s : c.slices) {
    graph_fill_pie_sector(a, c.W, c.H, {c.cx, c.cy, c.r, c.ri, s.a0, s.a1}, s.colour);
  }
}

}  // namespace

TEST_F(GraphCanvas, OnePassPiePaintsWhatEachSliceInTurnPaints) {
  for (const PieCase& c : pie_cases()) {
    ArrayDesc* plain = canvas("P", c.W, c.H);
    paint_each(plain, c);
    ArrayDesc* one = canvas("Q", c.W, c.H);
    graph_fill_pie(one, c.W, c.H, c.cx, c.cy, c.r, c.ri, c.slices.data(), c.slices.size());
    EXPECT_EQ(charttest::picture_difference(plain, one), "") << c.name;
    const int64_t inked = inked_pixels(one);
    EXPECT_EQ(inked == 0, c.r == 0 || c.slices.empty()) << c.name << ": " << inked << " pixels drawn";
  }
}

// A million slices: the one-pass pie against each slice painted in turn on a disc small
// enough for the slice-by-slice painting, then a million overlapping arcs on a large disc.
TEST_F(GraphCanvasSlow, PieOfAMillionSlices) {
  const size_t n = 1000000;
  std::vector<GraphPieSlice> many = chained(-M_PI / 2, weights(n, 7, 0, 1));
  const PieCase small{"small disc", 9, 9, 4, 4, 3, 0, many};
  ArrayDesc* plain = canvas("P", small.W, small.H);
  paint_each(plain, small);
  ArrayDesc* one = canvas("Q", small.W, small.H);
  graph_fill_pie(one, small.W, small.H, small.cx, small.cy, small.r, small.ri, many.data(), many.size());
  EXPECT_EQ(charttest::picture_difference(plain, one), "");
  EXPECT_EQ(inked_pixels(one), 29);  // the lattice points within 3 of the centre

  std::vector<GraphPieSlice> overlapping = scattered(n, 8);
  ArrayDesc* big = canvas("Q", 400, 300);
  graph_fill_pie(big, 400, 300, 200, 150, 140, 20, overlapping.data(), overlapping.size());
  EXPECT_GT(inked_pixels(big), 0);
}
