// Grid lines and AUTO tick labels at every count: the runs of grid indices that share a pixel
// against a plain walk, every chart kind's picture and SVG elements for ordinary counts
// against digests taken before the grid drew each position once, counts of two billion that
// finish with the picture of a count with one line per pixel, SVG grids beyond the plot side
// that write one line per pixel with a note, AUTO labels against the plain label loop, and
// SVG AUTO labels beyond the plot side that write one label per anchor with a note.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "chart/chart_elements.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_histogram.h"
#include "runtime/chart/graph_labels.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_scatter.h"
#include "runtime/chart/graph_stacked.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"

using charttest::elements;
using charttest::numbers;

namespace {

constexpr int32_t kHuge = 2000000000;

// FNV-1a over bytes.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void add(const void* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      h ^= static_cast<const unsigned char*>(bytes)[i];
      h *= 1099511628211ull;
    }
  }
  void add(const std::string& s) { add(s.data(), s.size() + 1); }
  std::string hex() const {
    char s[17];
    std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
    return s;
  }
};

// Size and every sample of a pixel array.
std::string picture_digest(const char* name) {
  const ArrayDesc* a = array_find_or_error(name);
  Digest d;
  int32_t size[2] = {a->width, a->height};
  d.add(size, sizeof size);
  int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(a->width) * a->height * 4; ++i) {
    double v = array_slot_number(a, base + i);
    d.add(&v, sizeof v);
  }
  return d.hex();
}

// The picture size and every element, in key order.
std::string svg_digest(const char* name) {
  Digest d;
  d.add(hash_get_text(name, "__svgmeta.width"));
  d.add(hash_get_text(name, "__svgmeta.height"));
  for (const std::string& e : elements(name)) d.add(e);
  return d.hex();
}

enum class Kind { kLine, kBar, kHbar, kStacked, kScatter, kHistogram };

void chart_data() {
  numbers("d", {3, 1, 4, 1, 5, 9, 2, 6});
  numbers("a", {1, 2, 3});
  numbers("b", {2, 1, 2});
  numbers("x", {0, 1, 2, 3, 4});
  numbers("y", {4, 1, 0, 1, 4});
}

void raster(Kind k, const char* target) {
  switch (k) {
    case Kind::kLine: cmd_graph_image(kGraphKindLine, target, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kBar: cmd_graph_image(kGraphKindBar, target, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kHbar: cmd_graph_image(kGraphKindHbar, target, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kStacked: cmd_graph_stacked_image("STACKEDBAR", target, "a|b", "I", nullptr, nullptr); break;
    case Kind::kScatter: cmd_graph_scatter_image(target, "x", "y", "I"); break;
    case Kind::kHistogram: cmd_graph_histogram_image(target, "d", "I"); break;
  }
}

void svg(Kind k, const char* hash) {
  switch (k) {
    case Kind::kLine: cmd_graph_svg(kGraphKindLine, hash, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kBar: cmd_graph_svg(kGraphKindBar, hash, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kHbar: cmd_graph_svg(kGraphKindHbar, hash, "d", "I", nullptr, nullptr, nullptr); break;
    case Kind::kStacked: cmd_graph_stacked_svg("STACKEDBAR", hash, "a|b", "I", nullptr, nullptr); break;
    case Kind::kScatter: cmd_graph_scatter_svg(hash, "x", "y", "I"); break;
    case Kind::kHistogram: cmd_graph_histogram_svg(hash, "d", "I"); break;
  }
}

const Kind kKinds[] = {Kind::kLine, Kind::kBar, Kind::kHbar, Kind::kStacked, Kind::kScatter, Kind::kHistogram};

// The info hash "I": picture size (0: default), grid counts (-1: absent), the grid colour.
void set_info(int32_t width, int32_t height, int32_t ycount, int32_t xcount, const char* colour) {
  hash_clear_by_name("I");
  hash_find_or_create("I");
  if (width > 0) hash_set_number("I", "width", width);
  if (height > 0) hash_set_number("I", "height", height);
  if (ycount >= 0) hash_set_number("I", "ygridcount", ycount);
  if (xcount >= 0) hash_set_number("I", "xgridcount", xcount);
  if (colour != nullptr) hash_set_string("I", "gridcolor", colour);
}

struct GridCase {
  int32_t width, height, ycount, xcount;
  const char* colour;
};

// Ordinary and large counts on the default picture and on a small one whose plot is
// narrower than the counts; a translucent grid colour (stored like any other).
const GridCase kGridCases[] = {
    {0, 0, -1, -1, nullptr},       {0, 0, 0, 0, nullptr},        {0, 0, 1, 1, nullptr},
    {0, 0, 2, 2, nullptr},         {0, 0, 7, 3, "#10203080"},    {0, 0, 100, 40, nullptr},
    {0, 0, 509, 719, nullptr},     {0, 0, 510, 720, nullptr},    {0, 0, 511, 721, nullptr},
    {0, 0, 5000, 5000, "#ff000040"}, {90, 70, 1000, 333, nullptr}, {30, 20, 64, 3, nullptr},
};

// Digests of the picture and of the SVG elements per case of kGridCases and kind (kKinds
// order), taken with the grid loop that drew every index; the SVG digests of cases 9 to 11,
// whose counts exceed their plot sides, since with one line element per pixel row or column
// (SvgCountsBeyondThePlotSideWriteOneLinePerPixel ties them to counts of exactly the side).
// Case 8 has no row of its own: see golden_digest.
const char* const kGoldenDigests[][6][2] = {
    {
        {"ea10255e6890965d", "3ef6803ed9757d01"},
        {"b6c7bc6b75460faa", "8a0ad258378b42f4"},
        {"f27231dd26cf8097", "22426311ed36f5c3"},
        {"436161407246e9ea", "37e31e9ae93d2c3f"},
        {"cf1cbd665e10247d", "6f208ae460871a64"},
        {"95eafe8cf60856b0", "72ed3b7e12d0ae73"},
    },
    {
        {"3223b3bae94fbeb0", "69c4c8068b991ff5"},
        {"9ca7f0070383f797", "fab17e75be4245d8"},
        {"002eee50fc238a17", "56d8e75322c5e1ef"},
        {"0c685f8a6cb34297", "38657546d6432543"},
        {"b8a088dfb724f090", "601bcbe432279590"},
        {"e8006002560f88b0", "3423a805a75d756f"},
    },
    {
        {"3223b3bae94fbeb0", "69c4c8068b991ff5"},
        {"9ca7f0070383f797", "fab17e75be4245d8"},
        {"002eee50fc238a17", "56d8e75322c5e1ef"},
        {"0c685f8a6cb34297", "38657546d6432543"},
        {"b8a088dfb724f090", "601bcbe432279590"},
        {"e8006002560f88b0", "3423a805a75d756f"},
    },
    {
        {"4e578ad85c622430", "9c4e65c6115b658b"},
        {"14e0468f8b554caa", "2fd3402fac689dfe"},
        {"7d0e3e0095a78557", "025fee26eecd3d8d"},
        {"b01519891cfd65aa", "37129fe5b92067b1"},
        {"9abb5c52d104977d", "e7090a20b859d156"},
        {"40662e75a67221dd", "63e03aa4441b24a5"},
    },
    {
        {"1005636611190530", "18ab2895b158e57a"},
        {"481ca1967a88ee17", "04926efe45daf7ab"},
        {"2aa83dbe16f84757", "31ad8b7f16dff708"},
        {"f477e5e0be081a17", "95a8b4cc6b00c358"},
        {"cff6502de87f8d48", "0939899382894ac5"},
        {"b7cb365c155747b0", "3e3b2b87f262dcca"},
    },
    {
        {"47a723052b19965d", "8f82250fc508f0dd"},
        {"b320ec056a5ca42a", "ae82cb21454f32b0"},
        {"2946818de1872fd7", "625f65999d38b237"},
        {"56be3592bc40546a", "d4e3e83128f1a02b"},
        {"9a6ed3b35c8df43d", "bed6873edcff4488"},
        {"f1ef7f2893af725d", "6b1f430258eb1997"},
    },
    {
        {"cab960f3cb47045d", "a1f67e7be0943078"},
        {"8b8c5d1e320e19d7", "194b314f8f7714f9"},
        {"bb03b18581806e17", "2311f7729c708256"},
        {"771016462933292a", "a5d688663860a466"},
        {"328482e21e01e5fd", "a35fa9690f23c713"},
        {"bca29c0bded19cb0", "8d74e18b2e06b740"},
    },
    {
        {"310029896aec35b0", "6a1c96e31fd8d805"},
        {"eb936b91c26fca2a", "2ee498839a537908"},
        {"f2aeae52229f4e2a", "ae50f33eceb8745f"},
        {"771016462933292a", "3c6326e1155d1fd3"},
        {"85d92dcb63900a90", "211ba4be98d41fc0"},
        {"bca29c0bded19cb0", "fd27a1cd1910211f"},
    },
    {
        {"806b24b253981670", "02bc11fbcb3498a5"},
        {"1f60083528ad71c0", "a6ea6c6d7a8f50e8"},
        {"08c2ddb85d280200", "0c9d04399bafe03f"},
        {"cf7fe9db80f7ebc0", "00feecb552ae7f73"},
        {"80c8de0519a49890", "c33d4bd9f5220b60"},
        {"4ea78b19f016d0b0", "9b85af4e5452b43f"},
    },
    {
        {"7037b818adabc35f", "0922940c099039a0"},
        {"ba470e9afaa04d1f", "45cba0262f6ccd39"},
        {"0c6ecba8deab46d8", "0284f3139a9160f2"},
        {"ef629ae5bf16aab5", "addf185bd601b427"},
        {"796636489bf4caff", "d3466f80b9c47026"},
        {"3589f218eb681a9f", "2a1427cac675c294"},
    },
    {
        {"28392c2e60c74184", "cb0e93c59f7e522f"},
        {"46b76c36f6cdac34", "b02268915dde2c31"},
        {"3940253ff63f0c83", "8ac696820d93ce1d"},
        {"3ed586939556a883", "68789ee96d1a6a46"},
        {"de34df8981ab8043", "7ce618bb1237f677"},
        {"ec02c0e31a3da9b4", "9e0221bd9462ad78"},
    },
};

// Case 8 has one line more than case 7 on each axis, on plots of 720 x 510 pixels: beyond
// every side, so it draws case 7's picture and, one line per pixel, case 7's SVG.
const char* golden_digest(size_t c, size_t kind, size_t form) {
  return kGoldenDigests[c < 8 ? c : c - 1][kind][form];
}

// The first index of every run of equal positions, by a plain walk over all n.
template <typename Position>
std::vector<int64_t> walked_runs(int64_t n, Position position) {
  std::vector<int64_t> out;
  for (int64_t k = 0; k < n; ++k)
    if (k == 0 || position(k) != position(k - 1)) out.push_back(k);
  return out;
}

template <typename Position>
std::vector<int64_t> searched_runs(int64_t n, Position position) {
  std::vector<int64_t> out;
  for (int64_t k = 0; k < n; k = graph_next_position_run(k, n, position)) out.push_back(k);
  return out;
}

// The offsets handed out for one axis (rows only: columns 0).
std::vector<int64_t> grid_rows(int32_t n, int32_t length, GraphGridLines which) {
  std::vector<int64_t> out;
  GraphGridCounts counts;
  counts.rows = n;
  graph_each_grid_line(counts, {0, 0, 1, length, 0, 0}, which,
                       [&](int32_t, int32_t y0, int32_t, int32_t) { out.push_back(y0); });
  return out;
}

std::string tick_text(double v) {
  char text[kGraphTickTextBytes];
  graph_check_tick_format(text, sizeof text, v, "%.15g");
  return text;
}

// The AUTO labels of one axis as the plain loop draws them, for the given tick indices.
struct LabelAxis {
  int32_t left = 40, top = 20, pw = 200, ph = 100, count = 3;
  double min = 0, max = 10;
};
void draw_x_labels(ArrayDesc* a, const LabelAxis& p, int32_t n, const std::vector<int64_t>& ticks) {
  for (int64_t i : ticks) {
    double v = static_cast<double>(i) * (p.count - 1) / (static_cast<double>(n) - 1);
    int32_t x = graph_tick_position(static_cast<int32_t>(graph_round_int64(v)), p.count, p.left, p.pw);
    graph_draw_rotated_label(a, a->width, a->height, x, p.top + p.ph + 7, tick_text(v).c_str(), 12, 0, {0, 0, 0, 255});
  }
}
void draw_y_labels(ArrayDesc* a, const LabelAxis& p, int32_t n, const std::vector<int64_t>& ticks) {
  for (int64_t i : ticks) {
    double v = p.max - (p.max - p.min) * static_cast<double>(i) / (n - 1);
    int64_t row = p.top + (i * (p.ph - 1)) / (n - 1);
    std::string text = tick_text(v);
    int64_t w = graph_measure_text(text.c_str(), 12);
    graph_draw_rotated_label(a, a->width, a->height, static_cast<int32_t>(p.left - 8 - w / 2), static_cast<int32_t>(row - 6), text.c_str(), 12, 0, {0, 0, 0, 255});
  }
}

std::vector<int64_t> all_ticks(int32_t n) {
  std::vector<int64_t> out;
  for (int64_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

// With more ticks than pixels: the first tick of each run sharing an anchor, the last run by
// its last tick.
template <typename Anchor>
std::vector<int64_t> run_ticks(int32_t n, Anchor anchor) {
  std::vector<int64_t> out = walked_runs(n, anchor);
  out.back() = n - 1;
  return out;
}

}  // namespace

TEST(GraphGridRuns, SearchFindsTheRunsAWalkFinds) {
  // Fewer lines than pixels, as many, a few more, many more; sides of one and two pixels.
  const struct {
    int32_t n, length;
  } cases[] = {{2, 1}, {2, 2}, {3, 2}, {5, 510}, {509, 510}, {510, 510}, {511, 510}, {1021, 510},
               {5000, 720}, {65537, 3}, {100000, 1}, {2, 2147483647}};
  for (const auto& c : cases) {
    auto offset = [&](int64_t k) { return graph_grid_offset(k, c.n, c.length); };
    EXPECT_EQ(searched_runs(c.n, offset), walked_runs(c.n, offset)) << c.n << " " << c.length;
  }
  // Random counts and sides, and positions with long equal stretches of uneven length.
  std::mt19937 random(20261214);
  for (int t = 0; t < 300; ++t) {
    int32_t n = std::uniform_int_distribution<int32_t>(2, 4000)(random);
    int32_t length = std::uniform_int_distribution<int32_t>(1, 900)(random);
    auto offset = [&](int64_t k) { return graph_grid_offset(k, n, length); };
    ASSERT_EQ(searched_runs(n, offset), walked_runs(n, offset)) << n << " " << length;
    int64_t divisor = std::uniform_int_distribution<int64_t>(1, 5000)(random);
    auto stair = [&](int64_t k) { return (k * k) / divisor; };
    ASSERT_EQ(searched_runs(n, stair), walked_runs(n, stair)) << n << " " << divisor;
  }
}

TEST(GraphGridRuns, EveryLineOrEachPosition) {
  // Every line: all n offsets, repeats included.
  EXPECT_EQ(grid_rows(5, 3, GraphGridLines::kEveryLine), (std::vector<int64_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(grid_rows(5, 3, GraphGridLines::kEachPosition), (std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(grid_rows(6, 510, GraphGridLines::kEachPosition), (std::vector<int64_t>{0, 102, 204, 305, 407, 509}));
  // Two billion lines over a side: each pixel row once, as a count of one line per row gives.
  for (int32_t length : {1, 2, 3, 100, 510, 4096}) {
    std::vector<int64_t> rows = grid_rows(kHuge, length, GraphGridLines::kEachPosition);
    EXPECT_EQ(rows, all_ticks(length)) << length;
    if (length >= 2) {
      EXPECT_EQ(rows, grid_rows(length, length, GraphGridLines::kEveryLine)) << length;
    }
  }
}

TEST(GraphGridRuns, TickLabelsEveryTickUpToOnePerPixel) {
  auto picked = [](int32_t n, int32_t extent, auto anchor) {
    std::vector<int64_t> out;
    graph_each_tick_label(n, extent, anchor, [&](int32_t i) { out.push_back(i); });
    return out;
  };
  for (int32_t n : {2, 6, 37}) {
    auto anchor = [n](int64_t i) { return (i * 36) / (n - 1); };
    EXPECT_EQ(picked(n, 37, anchor), all_ticks(n)) << n;
  }
  for (int32_t n : {38, 1000, 4099}) {
    auto anchor = [n](int64_t i) { return (i * 36) / (n - 1); };
    EXPECT_EQ(picked(n, 37, anchor), run_ticks(n, anchor)) << n;
  }
  auto flat = [](int64_t) { return 7; };
  EXPECT_EQ(picked(kHuge, 10, flat), (std::vector<int64_t>{kHuge - 1}));
}

using GraphGrid = orvtest::RuntimeWorkDirTest;
// Its long tests (seconds in the optimised build) run in the release half only.
using GraphGridSlow = GraphGrid;
using GraphGridDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphGridSlow, OrdinaryCountsDrawAsBefore) {
  chart_data();
  for (size_t c = 0; c < std::size(kGridCases); ++c) {
    const GridCase& g = kGridCases[c];
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      set_info(g.width, g.height, g.ycount, g.xcount, g.colour);
      raster(kKinds[k], "P");
      EXPECT_EQ(picture_digest("P"), golden_digest(c, k, 0)) << "case " << c << " kind " << k;
      set_info(g.width, g.height, g.ycount, g.xcount, g.colour);
      svg(kKinds[k], "S");
      EXPECT_EQ(svg_digest("S"), golden_digest(c, k, 1)) << "case " << c << " kind " << k;
    }
  }
}

TEST_F(GraphGrid, HugeCountsGiveThePictureOfOneLinePerPixel) {
  chart_data();
  // Cases 9 and 10 have at least as many lines as their plots have pixel rows and columns,
  // so every row and column of the plot already carries a line.
  for (size_t c : {size_t{9}, size_t{10}}) {
    const GridCase& g = kGridCases[c];
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      set_info(g.width, g.height, kHuge, kHuge, g.colour);
      raster(kKinds[k], "P");
      EXPECT_EQ(picture_digest("P"), golden_digest(c, k, 0)) << "case " << c << " kind " << k;
    }
  }
  // The LINE, BAR, HBAR and SCATTER plots of 800 x 600 are 720 x 510 pixels: case 7.
  for (size_t k : {0, 1, 2, 4}) {
    set_info(0, 0, kHuge, kHuge, nullptr);
    raster(kKinds[k], "P");
    EXPECT_EQ(picture_digest("P"), golden_digest(7, k, 0)) << "kind " << k;
  }
  // The canvas form goes the same way.
  set_info(0, 0, kHuge, kHuge, nullptr);
  cmd_graph_canvas(kGraphKindLine, "P", "d", "I", nullptr, nullptr, nullptr);
  EXPECT_EQ(picture_digest("P"), golden_digest(7, 0, 0));
}

TEST_F(GraphGrid, AutoTickLabelsAsThePlainLoopDrawsThem) {
  hash_find_or_create("I");
  const LabelAxis p;
  // Up to one tick per pixel every tick is labelled; beyond that one label per anchor.
  for (int32_t n : {2, 6, 100, 200, 201, 1000}) {
    hash_set_number("I", "xgridcount", n);
    ArrayDesc* a = graph_create_canvas("P", 300, 150, {255, 255, 255, 255}, 255);
    graph_draw_tick_labels(a, 300, 150, {p.left, p.top, p.pw, p.ph, p.top + p.ph - 1, p.count, p.min, p.max}, "I", kTickAuto, kTickOff, {0, 0, 0, 255});
    ArrayDesc* q = graph_create_canvas("Q", 300, 150, {255, 255, 255, 255}, 255);
    auto anchor = [&](int64_t i) {
      double v = static_cast<double>(i) * (p.count - 1) / (static_cast<double>(n) - 1);
      return graph_tick_position(static_cast<int32_t>(graph_round_int64(v)), p.count, p.left, p.pw);
    };
    draw_x_labels(q, p, n, n <= p.pw ? all_ticks(n) : run_ticks(n, anchor));
    EXPECT_EQ(picture_digest("P"), picture_digest("Q")) << "x " << n;
  }
  for (int32_t n : {2, 5, 100, 101, 1000}) {
    hash_set_number("I", "ygridcount", n);
    ArrayDesc* a = graph_create_canvas("P", 300, 150, {255, 255, 255, 255}, 255);
    graph_draw_tick_labels(a, 300, 150, {p.left, p.top, p.pw, p.ph, p.top + p.ph - 1, p.count, p.min, p.max}, "I", kTickOff, kTickAuto, {0, 0, 0, 255});
    ArrayDesc* q = graph_create_canvas("Q", 300, 150, {255, 255, 255, 255}, 255);
    auto row = [&](int64_t i) { return (i * (p.ph - 1)) / (n - 1); };
    draw_y_labels(q, p, n, n <= p.ph ? all_ticks(n) : run_ticks(n, row));
    EXPECT_EQ(picture_digest("P"), picture_digest("Q")) << "y " << n;
  }
}

TEST_F(GraphGrid, AutoTickLabelsOfTwoBillionTicks) {
  const LabelAxis p;
  const int32_t n = 2000000001;  // n - 1 = 2e9 steps
  hash_set_number("I", "xgridcount", n);
  hash_set_number("I", "ygridcount", n);
  ArrayDesc* a = graph_create_canvas("P", 300, 150, {255, 255, 255, 255}, 255);
  graph_draw_tick_labels(a, 300, 150, {p.left, p.top, p.pw, p.ph, p.top + p.ph - 1, p.count, p.min, p.max}, "I", kTickAuto, kTickAuto, {0, 0, 0, 255});
  // x: categories 0, 1, 2 first reached at v = 0, 0.5 (i = 5e8) and 1.5, the last run
  // labelled by its last tick, v = 2.
  ArrayDesc* q = graph_create_canvas("Q", 300, 150, {255, 255, 255, 255}, 255);
  draw_x_labels(q, p, n, {0, 500000000, 2000000000});
  // y: row r first reached at i = ceil(r * 2e9 / 99); the bottom row only by the last tick.
  std::vector<int64_t> ticks;
  for (int64_t r = 0; r < p.ph - 1; ++r) ticks.push_back((r * 2000000000 + 98) / 99);
  ticks.push_back(2000000000);
  draw_y_labels(q, p, n, ticks);
  EXPECT_EQ(picture_digest("P"), picture_digest("Q"));
}

// The SVG AUTO labels of one axis as the plain loop writes them, for the given tick indices,
// into the SVG hash `name` (a fresh counter).
void svg_x_labels(const char* name, const LabelAxis& p, int32_t n, const std::vector<int64_t>& ticks) {
  GraphTarget t{nullptr, hash_find_or_create(name), name, 300, 150, 1};
  for (int64_t i : ticks) {
    double v = static_cast<double>(i) * (p.count - 1) / (static_cast<double>(n) - 1);
    int32_t x = graph_tick_position(static_cast<int32_t>(graph_round_int64(v)), p.count, p.left, p.pw);
    graph_svg_rotated_text(&t, x, p.top + p.ph + 12 + 3, 12, 0, {0, 0, 0, 255}, tick_text(v).c_str(), "middle");
  }
}
void svg_y_labels(const char* name, const LabelAxis& p, int32_t n, const std::vector<int64_t>& ticks) {
  GraphTarget t{nullptr, hash_find_or_create(name), name, 300, 150, 1};
  for (int64_t i : ticks) {
    double v = p.max - (p.max - p.min) * static_cast<double>(i) / (n - 1);
    int64_t row = p.top + (i * (p.ph - 1)) / (n - 1) + 12 / 3;
    graph_svg_rotated_text(&t, p.left - 8, static_cast<int32_t>(row), 12, 0, {0, 0, 0, 255}, tick_text(v).c_str(), "end");
  }
}

// graph_svg_tick_labels for one axis into the SVG hash "S"; the notes it logged.
std::string svg_tick_labels(const LabelAxis& p, TickLabelMode x, TickLabelMode y) {
  log_reset_all();
  std::remove(kLogBasicNote);
  hash_clear_by_name("S");
  GraphTarget t{nullptr, hash_find_or_create("S"), "S", 300, 150, 1};
  graph_svg_tick_labels(&t, {p.left, p.top, p.pw, p.ph, p.top + p.ph - 1, p.count, p.min, p.max}, "I", x, y,
                        {0, 0, 0, 255});
  return orvtest::read_file(kLogBasicNote);
}

std::string tick_note(const char* option, int32_t side, int64_t written) {
  char want[kGraphNoteBytes];
  std::snprintf(want, sizeof want, kGraphNoteSvgTickLabelCount, option, side, static_cast<long long>(written));
  return std::string(want) + "\n";
}

// Up to one tick per pixel of the plot side every tick is an element, as the plain loop
// writes them (no note); beyond it the ticks the raster labels keep, one per anchor, and a
// note naming the option, the side and the labels written.
TEST_F(GraphGrid, SvgAutoTickLabelsAsThePlainLoopWritesThem) {
  hash_find_or_create("I");
  const LabelAxis p;
  for (int32_t n : {2, 6, 100, 200, 201, 1000, 65537}) {
    hash_set_number("I", "xgridcount", n);
    const std::string notes = svg_tick_labels(p, kTickAuto, kTickOff);
    auto anchor = [&](int64_t i) {
      double v = static_cast<double>(i) * (p.count - 1) / (static_cast<double>(n) - 1);
      return graph_tick_position(static_cast<int32_t>(graph_round_int64(v)), p.count, p.left, p.pw);
    };
    const std::vector<int64_t> ticks = n <= p.pw ? all_ticks(n) : run_ticks(n, anchor);
    hash_clear_by_name("R");
    svg_x_labels("R", p, n, ticks);
    EXPECT_EQ(elements("S"), elements("R")) << "x " << n;
    EXPECT_EQ(notes, n <= p.pw ? "" : tick_note("xgridcount", p.pw, static_cast<int64_t>(ticks.size()))) << n;
  }
  for (int32_t n : {2, 5, 100, 101, 1000, 65537}) {
    hash_set_number("I", "ygridcount", n);
    const std::string notes = svg_tick_labels(p, kTickOff, kTickAuto);
    auto row = [&](int64_t i) { return (i * (p.ph - 1)) / (n - 1); };
    const std::vector<int64_t> ticks = n <= p.ph ? all_ticks(n) : run_ticks(n, row);
    hash_clear_by_name("R");
    svg_y_labels("R", p, n, ticks);
    EXPECT_EQ(elements("S"), elements("R")) << "y " << n;
    EXPECT_EQ(notes, n <= p.ph ? "" : tick_note("ygridcount", p.ph, static_cast<int64_t>(ticks.size()))) << n;
  }
}

// Two billion AUTO ticks on each axis under a 64 MiB limit: the plain loop asked for hundreds
// of gigabytes at once and stopped; now each axis writes at most one label per pixel of its
// side and notes it.
TEST_F(GraphGrid, SvgAutoTickLabelsOfTwoBillionTicks) {
  const LabelAxis p;
  const int32_t n = 2000000001;  // n - 1 = 2e9 steps
  hash_find_or_create("I");
  hash_set_number("I", "xgridcount", n);
  hash_set_number("I", "ygridcount", n);
  cmd_option_memorylimit(64);
  const std::string notes = svg_tick_labels(p, kTickAuto, kTickAuto);
  // The x ticks as the raster labels keep them, then the y ticks (see the raster test).
  std::vector<int64_t> rows;
  for (int64_t r = 0; r < p.ph - 1; ++r) rows.push_back((r * 2000000000 + 98) / 99);
  rows.push_back(2000000000);
  hash_clear_by_name("R");
  hash_clear_by_name("Q");
  svg_x_labels("R", p, n, {0, 500000000, 2000000000});
  svg_y_labels("Q", p, n, rows);
  std::vector<std::string> want = elements("R");
  for (const std::string& e : elements("Q")) want.push_back(e);
  EXPECT_EQ(elements("S"), want);
  EXPECT_EQ(notes, tick_note("xgridcount", p.pw, 3) + tick_note("ygridcount", p.ph, p.ph));
  // The whole chart goes the same way: every kind's SVG with AUTO labels asked on both axes
  // (LINE, BAR and HBAR draw them).
  const std::string format = kGraphNoteSvgTickLabelCount;
  const size_t after_side = format.find("%d") + 2;
  const std::string tick_part = format.substr(after_side, format.find("%lld") - after_side);
  chart_data();
  for (Kind k : kKinds) {
    set_info(0, 0, kHuge, kHuge, nullptr);
    hash_set_string("I", "xticklabels", "AUTO");
    hash_set_string("I", "yticklabels", "AUTO");
    log_reset_all();
    std::remove(kLogBasicNote);
    svg(k, "S");
    const std::string chart_notes = orvtest::read_file(kLogBasicNote);
    const bool labelled = k == Kind::kLine || k == Kind::kBar || k == Kind::kHbar;
    EXPECT_EQ(chart_notes.find(tick_part) != std::string::npos, labelled) << static_cast<int>(k) << chart_notes;
    EXPECT_LT(elements("S").size(), 4000u) << static_cast<int>(k);
  }
}

// The number in the SVG grid's note after the option's name: the plot side in pixels.
int32_t noted_side(const std::string& notes, const char* option) {
  size_t at = notes.rfind(option);
  if (at == std::string::npos) return -1;
  at = notes.find_first_of("0123456789", at);
  return at == std::string::npos ? -1 : std::stoi(notes.substr(at));
}

// Every kind's SVG grid with counts up to two billion, on pictures from tiny to a hundred
// thousand pixels wide: each axis beyond its plot side writes what a count of exactly the
// side writes (one line per pixel row or column, the elements of the line-per-index loop),
// and notes the option, the side and the lines written.
TEST_F(GraphGridSlow, SvgCountsBeyondThePlotSideWriteOneLinePerPixel) {
  chart_data();
  struct Hostile {
    int32_t width, height, ycount, xcount;
  };
  const Hostile cases[] = {{0, 0, kHuge, kHuge},      {0, 0, INT32_MAX, 3},     {0, 0, 2, INT32_MAX},
                           {30, 20, kHuge, kHuge},    {100000, 200, 7, kHuge},   {90, 70, 1000, 333}};
  for (const Hostile& h : cases) {
    for (Kind k : kKinds) {
      log_reset_all();
      std::remove(kLogBasicNote);
      set_info(h.width, h.height, h.ycount, h.xcount, nullptr);
      svg(k, "S");
      const std::string beyond = svg_digest("S");
      const std::string notes = orvtest::read_file(kLogBasicNote);
      // The same chart with each over-long axis cut to its side.
      int32_t rows = noted_side(notes, "ygridcount"), columns = noted_side(notes, "xgridcount");
      // Each count here is either at most 7 or beyond its plot side.
      EXPECT_EQ(rows > 0, h.ycount >= 333) << h.width << " kind " << static_cast<int>(k);
      EXPECT_EQ(columns > 0, h.xcount >= 333) << h.width << " kind " << static_cast<int>(k);
      set_info(h.width, h.height, rows > 0 ? rows : h.ycount, columns > 0 ? columns : h.xcount, nullptr);
      log_reset_all();
      std::remove(kLogBasicNote);
      svg(k, "S");
      EXPECT_EQ(svg_digest("S"), beyond) << h.width << " kind " << static_cast<int>(k);
      EXPECT_EQ(orvtest::read_file(kLogBasicNote), "") << "a count of exactly the side writes no note";
      // The note: "[NOTE] ... <option> ... <side> ... <side> ..." for each axis cut.
      for (auto [option, side] : {std::pair{"ygridcount", rows}, std::pair{"xgridcount", columns}}) {
        if (side <= 0) continue;
        char want[kGraphNoteBytes];
        std::snprintf(want, sizeof want, kGraphNoteSvgGridCount, option, side, static_cast<long long>(side));
        EXPECT_NE(notes.find(std::string(want) + "\n"), std::string::npos) << notes;
      }
    }
  }
  // On the default picture the LINE, BAR, HBAR and SCATTER plots are 720 x 510 pixels: the
  // elements pinned for case 7 before the limit existed.
  for (size_t k : {0, 1, 2, 4}) {
    set_info(0, 0, kHuge, kHuge, nullptr);
    svg(kKinds[k], "S");
    EXPECT_EQ(svg_digest("S"), golden_digest(7, k, 1)) << "kind " << k;
  }
}

TEST_F(GraphGridDeath, SvgReserveNeverRefusesWhatFits) {
  // The shortest grid line element, n times: what it really takes is the most the check may
  // ask for, and twice that is refused.
  const int32_t n = 100000;
  GraphTarget t{nullptr, hash_find_or_create("S"), "S", 0, 0, 1};
  uint64_t before = mem_used_bytes();
  for (int32_t i = 0; i < n; ++i) graph_svg_line(&t, 0, 0, 0, 0, {0, 0, 0, 0}, 1);
  const uint64_t taken = mem_used_bytes() - before;
  const size_t bytes = std::string(hash_get_text("S", "000000000001")).size();
  hash_clear_by_name("S");
  cmd_option_memorylimit(static_cast<double>(mem_used_bytes() + taken) / 1048576.0);
  graph_svg_reserve(1, n, bytes);
  GraphGridCounts counts;
  counts.rows = n / 2;
  counts.columns = n - counts.rows;
  graph_svg_reserve_grid(1, counts);
  EXPECT_EXIT(graph_svg_reserve(1, 2 * static_cast<int64_t>(n), bytes), testing::ExitedWithCode(1),
              "Memory allocation was stopped before the ORVALINDE memory limit was exceeded");
  // Keys: the counter must still move on past the last one.
  mem_limit_disable();
  graph_svg_reserve(INT32_MAX - 10, 10, bytes);
  EXPECT_EXIT(graph_svg_reserve(INT32_MAX - 10, 11, bytes), testing::ExitedWithCode(1),
              "Memory allocation size overflow");
}
