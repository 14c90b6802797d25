// Raster canvas: pixel stores scaled to valueMax, lines, runs, sectors, new images and the
// preparation of new-image and canvas targets.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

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
