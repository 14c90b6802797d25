// Raster axis labels: where an unrotated and a quarter-turned label lands, the category
// labels kept inside the picture, the "tickoverlap" rule, and the checks of tick sizes and
// angles (NULL and infinite angles refused wherever they are read).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_labels.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_output.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;
using charttest::pixels_of;

namespace {

struct Box {
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  int count = 0;
};

// Bounds of the pixels that are not white.
Box ink(const ArrayDesc* a) {
  Box b;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      charttest::Rgba p = charttest::pixel(a, x, y);
      if (p.r == 255 && p.g == 255 && p.b == 255) continue;
      b.x0 = std::min(b.x0, x);
      b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y);
      b.y1 = std::max(b.y1, y);
      ++b.count;
    }
  }
  return b;
}

// Non-white pixels in rows [y0, y1) and columns [x0, x1).
int ink_in(const ArrayDesc* a, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      charttest::Rgba p = charttest::pixel(a, x, y);
      if (!(p.r == 255 && p.g == 255 && p.b == 255)) ++n;
    }
  return n;
}

ArrayDesc* white(int w, int h) { return graph_create_canvas("c", w, h, {255, 255, 255, 255}, 255); }

}  // namespace

using GraphLabels = orvtest::RuntimeWorkDirTest;
using GraphLabelsDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphLabels, UnrotatedLabelHangsCentredBelowItsAnchor) {
  ArrayDesc* c = white(200, 100);
  graph_draw_rotated_label(c, 200, 100, 100, 40, "8888", 12, 0, {0, 0, 0, 255});
  Box b = ink(c);
  ASSERT_GT(b.count, 0);
  // Centred on the anchor column (the box's halves differ by at most one pixel).
  EXPECT_LE(std::abs((b.x0 + b.x1) - 2 * 100), 2) << b.x0 << ".." << b.x1;
  // The ink starts on the anchor row (or the row above, where half the mask's first row
  // falls) and never further up.
  EXPECT_GE(b.y0, 39);
  EXPECT_LE(b.y0, 40);
  EXPECT_LE(b.y1 - b.y0, 12 + 2);
}

TEST_F(GraphLabels, QuarterTurnReadsTopToBottomLeftOfTheAnchor) {
  ArrayDesc* c = white(200, 200);
  // "-" is nearly no ink, "8" much: the light end shows where the text starts.
  graph_draw_rotated_label(c, 200, 200, 100, 100, "-888", 14, 90, {0, 0, 0, 255});
  Box b = ink(c);
  ASSERT_GT(b.count, 0);
  EXPECT_LE(b.x1, 100);  // left of the anchor column
  EXPECT_LE(std::abs((b.y0 + b.y1) - 2 * 100), 3) << b.y0 << ".." << b.y1;
  int h = b.y1 - b.y0 + 1;
  EXPECT_GT(h, b.x1 - b.x0 + 1);  // runs down the picture
  EXPECT_LT(ink_in(c, 0, 200, b.y0, b.y0 + h / 4), ink_in(c, 0, 200, b.y1 + 1 - h / 4, b.y1 + 1));
  // Unrotated, the light end is on the left.
  ArrayDesc* d = white(200, 200);
  graph_draw_rotated_label(d, 200, 200, 100, 100, "-888", 14, 0, {0, 0, 0, 255});
  Box e = ink(d);
  int w = e.x1 - e.x0 + 1;
  EXPECT_LT(ink_in(d, e.x0, e.x0 + w / 4, 0, 200), ink_in(d, e.x1 + 1 - w / 4, e.x1 + 1, 0, 200));
}

TEST_F(GraphLabels, LabelsOffThePictureAreClipped) {
  ArrayDesc* c = white(50, 40);
  const struct {
    int x, y;
    double angle;
  } cases[] = {{INT_MAX, INT_MAX, 0}, {INT_MIN, INT_MIN, 45}, {25, INT_MAX - 3, 1e300},
               {INT_MIN + 1, 20, -90}};
  for (const auto& k : cases) graph_draw_rotated_label(c, 50, 40, k.x, k.y, "88", 12, k.angle, {0, 0, 0, 255});
  EXPECT_EQ(ink(c).count, 0);
  graph_draw_rotated_label(c, 50, 40, 25, 10, "", 12, 0, {0, 0, 0, 255});
  graph_draw_rotated_label(c, 50, 40, 25, 10, nullptr, 12, 0, {0, 0, 0, 255});
  EXPECT_EQ(ink(c).count, 0);
}

TEST_F(GraphLabels, LabelsBlendThroughTheTarget) {
  ArrayDesc* c = white(100, 60);
  c->draw.opacity = 0;  // a fully transparent target changes nothing
  graph_draw_rotated_label(c, 100, 60, 50, 20, "88", 12, 0, {0, 0, 0, 255});
  EXPECT_EQ(ink(c).count, 0);
  c->draw.opacity = 1;
  graph_draw_rotated_label(c, 100, 60, 50, 20, "88", 12, 0, {0, 0, 0, 255});
  EXPECT_GT(ink(c).count, 0);
}

TEST_F(GraphLabels, AutoLabelSitsUnderItsTick) {
  numbers("d", {1, 2, 3, 4, 5, 6});
  hash_set_string("info", "xticklabels", "AUTO");
  hash_set_string("info", "ticklabelcolor", "#00ff00");
  hash_set_number("info", "grid", 0);
  cmd_graph_image(kGraphKindLine, "g", "d", "info", nullptr, nullptr, nullptr);
  ArrayDesc* g = array_find("g");
  // Margins: bottom 12 + 10 = 22 would be below the default 50, so the plot ends at 549.
  const int yb = 549;
  // The label "0" under the first tick (x = 60) starts 8 rows under the bottom edge row,
  // or on the row above where the mask's first row is half drawn. Below the plot there is
  // nothing but labels on the white background.
  int top = INT_MAX, x0 = INT_MAX, x1 = INT_MIN;
  for (int y = yb + 1; y < 600; ++y) {
    for (int x = 0; x <= 80; ++x) {
      charttest::Rgba p = charttest::pixel(g, x, y);
      if (p.r == 255 && p.g == 255 && p.b == 255) continue;
      top = std::min(top, y);
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
    }
  }
  EXPECT_GE(top, yb + 7);
  EXPECT_LE(top, yb + 8);
  EXPECT_LE(std::abs(x0 + x1 - 120), 2);
}

TEST_F(GraphLabels, CategoryLabelsStayInsideThePicture) {
  numbers("d", {1, 2, 3});
  numbers("pos", {0, 2});
  cmd_dim("names", 1);
  array_set_string_at("names", 0, "1");
  array_set_string_at("names", 1, "888888888888");
  hash_set_string("info", "textcolor", "#0000ff");
  hash_set_number("info", "grid", 0);
  cmd_graph_image(kGraphKindBar, "g", "d", "info", "pos", "names", nullptr);
  ArrayDesc* g = array_find("g");
  int right = -1, row = -1;
  for (auto [x, y] : pixels_of(g, 0, 0, 255)) {
    if (x > right) right = x;
    if (row < 0 || y < row) row = y;
  }
  EXPECT_EQ(right, 800 - 2);
  EXPECT_EQ(row, 549 + 8);
}

TEST_F(GraphLabels, TickOverlapModes) {
  numbers("d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  hash_set_string("axis", "x,1", "11");
  hash_set_string("axis", "x,1.2", "77");
  hash_set_string("info", "ticklabelcolor", "#00ff00");
  hash_set_number("info", "grid", 0);
  const struct {
    const char* mode;
    bool both;
  } cases[] = {{nullptr, false}, {"SKIP", false}, {"skip", false}, {"overlap", true}, {"Overlap", true}};
  size_t one = 0;
  for (const auto& c : cases) {
    if (c.mode != nullptr) hash_set_string("info", "tickoverlap", c.mode);
    cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, "axis");
    size_t n = static_cast<size_t>(ink_in(array_find("g"), 0, 800, 550, 600));
    ASSERT_GT(n, 0u);
    if (!c.both && one == 0) one = n;
    if (c.both) {
      EXPECT_GT(n, one) << c.mode;
    } else {
      EXPECT_EQ(n, one) << (c.mode ? c.mode : "default");
    }
  }
  // A word never consulted is never checked.
  hash_clear_by_name("axis");
  hash_set_string("axis", "x,1", "11");
  hash_set_string("axis", "x,5", "77");
  hash_set_string("info", "tickoverlap", "sometimes");
  cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, "axis");
}

TEST_F(GraphLabelsDeath, Messages) {
  numbers("d", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  hash_set_string("axis", "x,1", "11");
  hash_set_string("axis", "x,1.2", "77");
  const struct {
    const char* key;
    double number;
    const char* word;
    const char* axis;  // null: AUTO labels instead of the axis hash
    const char* message;
  } cases[] = {
      {"tickoverlap", 0, "ERROR", "axis", kGraphMsgTickOverlap},
      {"tickoverlap", 0, "error", "axis", kGraphMsgTickOverlap},
      {"tickoverlap", 0, "sometimes", "axis", kGraphMsgTickOverlapMode},
      {"tickfontsize", 0, nullptr, "axis", kGraphMsgTickFontAngle},
      {"tickfontsize", 600, nullptr, nullptr, kGraphMsgRotatedSize},
      {"xtickangle", null(), nullptr, nullptr, kGraphMsgTickFontAngle},
      {"xtickangle", inf(), nullptr, "axis", kGraphMsgTickFontAngle},
      {"ytickangle", null(), nullptr, nullptr, kGraphMsgTickFontAngle},
      {"tickfontsize", null(), nullptr, nullptr, kGraphMsgTickFontAngle},
  };
  for (const auto& c : cases) {
    hash_clear_by_name("info");
    hash_find_or_create("info");
    if (c.word != nullptr) {
      hash_set_string("info", c.key, c.word);
    } else {
      hash_set_number("info", c.key, c.number);
    }
    if (c.axis == nullptr) {
      hash_set_string("info", "yticklabels", "AUTO");
    }
    EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, c.axis),
                testing::ExitedWithCode(1), fatal(c.message)) << c.key;
  }
  // The y labels of the axis hash check their angle too.
  hash_clear_by_name("info");
  hash_set_number("info", "ytickangle", -inf());
  hash_set_string("axis", "y,5", "5");
  EXPECT_EXIT(cmd_graph_image(kGraphKindBar, "g", "d", "info", nullptr, nullptr, "axis"),
              testing::ExitedWithCode(1), fatal(kGraphMsgTickFontAngle));
  ArrayDesc* c = graph_create_canvas("c", 10, 10, {255, 255, 255, 255}, 255);
  EXPECT_EXIT(graph_draw_rotated_label(c, 10, 10, 5, 5, "1", 12, null(), {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgTickFontAngle));
  EXPECT_EXIT(graph_draw_rotated_label(c, 10, 10, 5, 5, "1", 513, 0, {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgRotatedSize));
  EXPECT_EXIT(graph_draw_rotated_label(c, 10, 10, 5, 5, "1", 0, 0, {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgRotatedSize));
}
