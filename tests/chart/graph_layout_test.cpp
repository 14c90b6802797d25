// Plot layout: value ranges, axis-hash key counts, default and option margins, and the
// maps from values and categories to pixels.
#include <gtest/gtest.h>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;

using GraphLayout = orvtest::RuntimeWorkDirTest;
using GraphLayoutDeath = orvtest::RuntimeWorkDirTest;

// Null and text elements are skipped, so {null, 2} counts one value. Autoscale widens a range of
// no width by 1 on both sides: {5, 5, 5} gives 4 to 6, while without it the range stays 5 to 5.
// Minus infinity counts as a value and becomes the minimum.
TEST_F(GraphLayout, ValueRanges) {
  const struct {
    std::vector<double> values;
    bool autoscale;
    double min, max;
    int32_t count;
  } cases[] = {
      {{5, 5, 5}, true, 4, 6, 3},     {{5, 5, 5}, false, 5, 5, 3},
      {{3, -2, 7, 1}, true, -2, 7, 4}, {{null(), 2}, true, 1, 3, 1},
      {{-inf(), 1}, true, -inf(), 1, 2},
  };
  for (const auto& c : cases) {
    numbers("D", c.values);
    double lo = 0, hi = 0;
    int32_t n = 0;
    EXPECT_EQ(graph_value_range("D", c.autoscale, &lo, &hi, &n), c.count);
    EXPECT_EQ(lo, c.min);
    EXPECT_EQ(hi, c.max);
    EXPECT_EQ(n, c.count);
  }
  // An upper index of 2 gives three elements, none of them numeric: even the string "9" is not
  // read as a number. The range then falls back to 0..1, overwriting the -1 markers, and the null
  // count pointer is accepted. graph_array_count counts elements rather than values, hence 3.
  cmd_dim("T", 2);
  array_set_string_at("T", 0, "text");
  array_set_number_at("T", 1, null());
  array_set_string_at("T", 2, "9");
  double lo = -1, hi = -1;
  EXPECT_EQ(graph_value_range("T", true, &lo, &hi, nullptr), 0);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  EXPECT_EQ(graph_array_count("T"), 3);
}

TEST_F(GraphLayoutDeath, MissingArray) {
  EXPECT_EXIT(graph_array_count("NOPE"), testing::ExitedWithCode(1), charttest::fatal("Array not found"));
}

// A key counts when the axis letter, in either case, is followed by a comma, so "X,2" counts for
// 'x' and "xy" does not. A missing hash or a null name counts as 0.
TEST_F(GraphLayout, AxisHashCounts) {
  hash_set_string("AX", "x,1", "a");
  hash_set_string("AX", "X,2", "b");
  hash_set_string("AX", "xy", "c");
  hash_set_string("AX", "y,0", "d");
  EXPECT_EQ(graph_axis_hash_count("AX", 'x'), 2);
  EXPECT_EQ(graph_axis_hash_count("AX", 'y'), 1);
  EXPECT_EQ(graph_axis_hash_count("NONE", 'x'), 0);
  EXPECT_EQ(graph_axis_hash_count(nullptr, 'x'), 0);
}

// Margins shrink with the picture so that a plot area remains: at 10 by 10, margins of 2 leave 6
// pixels each way.
TEST_F(GraphLayout, DefaultMargins) {
  const struct {
    int32_t w, h, l, r, t, b;
  } cases[] = {{800, 600, 60, 20, 40, 50}, {100, 100, 25, 20, 25, 25}, {40, 40, 8, 6, 8, 8},
               {10, 10, 2, 2, 2, 2}};
  for (const auto& c : cases) {
    int32_t l, r, t, b;
    graph_default_margins(c.w, c.h, &l, &r, &t, &b);
    EXPECT_EQ(l, c.l) << c.w;
    EXPECT_EQ(r, c.r) << c.w;
    EXPECT_EQ(t, c.t) << c.h;
    EXPECT_EQ(b, c.b) << c.h;
  }
}

TEST_F(GraphLayout, ComputedMargins) {
  const struct {
    TickLabelMode x, y;
    double angle;
    int32_t l, b;
  } cases[] = {{kTickOff, kTickOff, 0, 60, 50},   {kTickOff, kTickAuto, 0, 72, 50},
               {kTickCustom, kTickOff, 0, 60, 50}, {kTickAuto, kTickOff, 90, 60, 102},
               {kTickAuto, kTickOff, -90, 60, 102}, {kTickAuto, kTickOff, 1e300, 60, 50}};
  for (const auto& c : cases) {
    int32_t l, r, t, b;
    graph_compute_margins("I", 800, 600, c.x, c.y, c.angle, 12, &l, &r, &t, &b);
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(r, 20);
    EXPECT_EQ(t, 40);
    EXPECT_GE(b, 22);
    // For an angle of 1e300 only the lower bound of 22 is checked, and the 50 in its table row is
    // not compared.
    if (c.angle != 1e300) {
      EXPECT_EQ(b, c.b) << c.angle;
    }
  }
  EXPECT_EQ(graph_plot_width(800, 72, 20), 708);
  EXPECT_EQ(graph_plot_height(600, 40, 50), 510);
  // 10 - 8 - 6 is -4, and the width is held at 1.
  EXPECT_EQ(graph_plot_width(10, 8, 6), 1);
  // User margins win over the minimums.
  hash_set_number("M", "marginleft", 10.5);
  hash_set_number("M", "marginbottom", 0);
  int32_t l, b;
  // 10.5 rounds up to 11, and a bottom margin of 0 stands even though the quarter-turned labels
  // ask for more. Null pointers skip margins the caller does not want.
  graph_compute_margins("M", 800, 600, kTickAuto, kTickAuto, 90, 12, &l, nullptr, nullptr, &b);
  EXPECT_EQ(l, 11);
  EXPECT_EQ(b, 0);
}

TEST_F(GraphLayoutDeath, MarginsRefused) {
  const double bad[] = {-1, null(), inf()};
  for (double v : bad) {
    hash_set_number("M", "marginleft", v);
    EXPECT_EXIT(graph_compute_margins("M", 800, 600, kTickOff, kTickOff, 0, 12, nullptr, nullptr,
                                      nullptr, nullptr),
                testing::ExitedWithCode(1), fatal(kGraphMsgMarginValue));
  }
  // 790 on the left plus the default 20 on the right exceeds the 800 columns.
  hash_set_number("M", "marginleft", 790);
  EXPECT_EXIT(graph_compute_margins("M", 800, 600, kTickOff, kTickOff, 0, 12, nullptr, nullptr,
                                    nullptr, nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgMarginArea));
  EXPECT_EXIT(graph_compute_margins("I", 800, 600, kTickAuto, kTickOff, null(), 12, nullptr,
                                    nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), fatal(kGraphMsgTickFontAngle));
}

// The last pixel lies at start + size - 1, so 5 in 0..10 maps to 60 + 0.5 * 100 = 110. Values
// outside the range are clamped to its ends.
TEST_F(GraphLayout, ValueMaps) {
  const struct {
    double v;
    int32_t x;
  } xs[] = {{5, 110}, {-3, 60}, {12, 160}, {0, 60}, {10, 160}, {null(), 60}};
  for (const auto& c : xs) EXPECT_EQ(graph_map_x(c.v, 0, 10, 60, 101), c.x) << c.v;
  EXPECT_EQ(graph_map_y(0, 0, 10, 40, 510), 549);
  EXPECT_EQ(graph_map_y(10, 0, 10, 40, 510), 40);
  // NULL takes the first pixel on both axes, which for y is the top row, where the maximum lies.
  EXPECT_EQ(graph_map_y(null(), 0, 10, 40, 510), 40);
  // A range of no width maps to the minimum's end: the left column or the bottom row.
  EXPECT_EQ(graph_map_x(3, 5, 5, 60, 101), 60);
  EXPECT_EQ(graph_map_y(3, 5, 5, 40, 510), 549);
  // A single tick is centred, 60 + 360 = 420. Several ticks run from the first pixel to the last,
  // 60 + 719 = 779.
  EXPECT_EQ(graph_tick_position(0, 1, 60, 720), 420);
  EXPECT_EQ(graph_tick_position(3, 4, 60, 720), 779);
  EXPECT_EQ(graph_tick_position(0, 4, 60, 720), 60);
}
