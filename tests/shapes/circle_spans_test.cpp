// Ring spans of thick circle outlines: the ring's inner and outer edges with their quarter
// pixel of margin, a full disc when the hole vanishes, the pen dot, and clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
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
