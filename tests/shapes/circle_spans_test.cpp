// Ring spans of thick circle outlines: the ring's inner and outer edges with their quarter
// pixel of margin, a full disc when the hole vanishes, the pen dot, and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>
#include <utility>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/circle_spans.h"
#include "support/runtime_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

constexpr double kBackground = 7;

ArrayDesc* canvas(const char* name, int32_t w, int32_t h, double pen_width) {
  ArrayDesc* a = cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number(name, kBackground);
  cmd_draw_penset(name, 9, 8, 7, 255);
  cmd_draw_width(name, pen_width);
  draw_select_target(name);
  return a;
}

PixelSet painted(const ArrayDesc* a) {
  PixelSet out;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      int64_t slot = array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4;
      if (array_slot_number(a, slot + 3) != kBackground) out.insert({x, y});
    }
  }
  return out;
}

// The pixels whose centres lie within the ring, by the rule written out directly.
PixelSet ring(int32_t w, int32_t h, double cx, double cy, double r, int32_t pw) {
  double half = (pw - 1) / 2.0;
  double outer = (r + half + 0.25) * (r + half + 0.25);
  double inner = r - half > 0 ? (r - half - 0.25) * (r - half - 0.25) : -1;
  PixelSet out;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      double d = dx * dx + dy * dy;
      double rowd = dy * dy;
      if (rowd > outer || d > outer) continue;
      if (inner > 0 && rowd < inner && d <= inner) continue;  // the hole includes its edge
      out.insert({x, y});
    }
  }
  return out;
}

}  // namespace

using CircleSpans = orvtest::RuntimeTest;

TEST_F(CircleSpans, RingsMatchTheDistanceRule) {
  struct Case {
    double cx, cy, r;
    int32_t pw;
  } cases[] = {
      {15, 15, 6, 3}, {15.5, 14.5, 8, 4}, {10, 12, 2, 5}, {15, 15, 0, 3}, {3, 3, 9, 2},
      {28, 2, 5, 3},
      // Rows at the top and bottom whose outer edge encloses no pixel centre: they stay
      // empty rather than painting the span's two ends swapped.
      {2, 9, 1.25, 3}, {15, 1.5, 5.25, 2}, {3.75, 11.75, 6.5, 3},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = canvas("T", 30, 30, c.pw);
    shape_thick_circle_spans(a, 30, 30, c.cx, c.cy, c.r, 0, 0);
    EXPECT_EQ(painted(a), ring(30, 30, c.cx, c.cy, c.r, c.pw)) << c.cx << "," << c.cy << " r " << c.r;
  }
}

TEST_F(CircleSpans, ThinPenPlotsOneDot) {
  ArrayDesc* a = canvas("T", 10, 10, 1);
  shape_thick_circle_spans(a, 10, 10, 4.5, 3.4, 3, 0, 0);
  EXPECT_EQ(painted(a), (PixelSet{{5, 3}}));
  ArrayDesc* b = canvas("U", 10, 10, 3);
  shape_thick_circle_spans(b, 10, 10, 4, 4, -1, 0, 0);
  shape_thick_circle_spans(nullptr, 10, 10, 4, 4, 2, 0, 0);
  EXPECT_TRUE(painted(b).empty());
}

// The two runs of a ring row are the spans the row gives, in order, whatever the ring: tiny
// and huge radii, pens from 1 to 20 times the factor, holes that vanish or just reach the
// outer edge, centres anywhere on or off the row and rows far outside.
TEST_F(CircleSpans, RingRunsAreTheRowSpans) {
  std::mt19937_64 rng(8086);
  std::uniform_real_distribution<double> unit(0, 1);
  const double radii[] = {0, 0.25, 1, 3.5, 8, 100, 4096, 1e6, 1.7e10};
  for (int trial = 0; trial < 4000; ++trial) {
    const double r = radii[trial % std::size(radii)] * (trial % 3 == 0 ? 1 : 1 + unit(rng));
    const double cx = std::floor((unit(rng) - 0.5) * 400) + 3.5;
    const double cy = std::floor((unit(rng) - 0.5) * 400) + (trial % 2 ? 3.5 : 0.25 * (trial % 4));
    const double half = (8.0 * (1 + static_cast<int>(rng() % 20)) - 1) / 2;
    const ShapeCircleRing g = shape_circle_ring(cx, cy, r, half);
    const double reach = std::min(g.outerR, 300.0) + 3;
    for (int k = 0; k < 24; ++k) {
      // Rows across the ring, near its top and bottom, and its extreme rows.
      const double at = k < 16 ? cy + (unit(rng) * 2 - 1) * reach
                               : cy + (k % 2 ? 1 : -1) * (g.outerR - 8 * unit(rng));
      const auto y = static_cast<int64_t>(std::floor(std::clamp(at, -1e15, 1e15)));
      std::vector<std::pair<int64_t, int64_t>> want, got;
      shape_circle_ring_row(g, y, [&](int64_t x0, int64_t x1) { want.emplace_back(x0, x1); });
      int64_t a[2], b[2];
      shape_circle_ring_runs(g, y, a, b);
      for (int i = 0; i < 2; ++i) {
        if (a[i] <= b[i]) got.emplace_back(a[i], b[i]);
      }
      ASSERT_EQ(got, want) << "centre " << cx << "," << cy << " r " << r << " half " << half
                           << " row " << y;
    }
  }
}
