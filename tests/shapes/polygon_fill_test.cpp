// The polygon fill: pixel-centre scanlines with both edge ends included, even-odd pairing
// whatever the fill rule, spans taken in either order, clipping, and the LOCAL tile anchor.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/polygon_fill.h"
#include "support/runtime_fixture.h"

namespace {

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// Differs from the four fill channels, so a painted pixel can be told from an untouched one.
constexpr double kBackground = 7;

// A w x h array with every channel 7 and the fill paint (200, 100, 50, 255) loaded.
ArrayDesc* canvas(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  array_fill_number(name, kBackground);
  cmd_draw_fillset(name, 200, 100, 50, 255);
  // Selecting the target comes after setting its fill, so that the registers hold the new paint
  // when the polygon is filled.
  draw_select_target(name);
  return a;
}

double channel(const ArrayDesc* a, int32_t x, int32_t y, int32_t c) {
  // Four channels per pixel, row by row: at width 10, pixel (2, 2) starts at slot (2 * 10 + 2) * 4
  // = 88 past the base. The row product is taken in 64 bits.
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

PixelSet filled(const ArrayDesc* a) {
  PixelSet out;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      if (channel(a, x, y, 3) != kBackground) out.insert({x, y});
    }
  }
  return out;
}

// Both corners are included, so box(0, 0, 3, 3) has 16 pixels.
PixelSet box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  PixelSet out;
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) out.insert({x, y});
  }
  return out;
}

// The vertices lie flat as x, y pairs, so the count is half the vector's length.
void fill(ArrayDesc* a, const std::vector<double>& xy) {
  paint_fill_polygon(a, a->width, a->height, xy.data(), static_cast<int32_t>(xy.size() / 2));
}

}  // namespace

using PolygonFill = orvtest::RuntimeTest;

TEST_F(PolygonFill, Cases) {
  // A span from x0 to x1 covers ceil(x0 - 0.5) to floor(x1 - 0.5): 0 to 4 gives pixels 0 to 3.
  // Crossings at 3.2 and 3.4 give 3 and 2, and as the ends are taken in either order, both pixels
  // are painted.
  struct Case {
    const char* what;
    std::vector<double> xy;
    PixelSet want;
  } cases[] = {
      {"square", {0, 0, 4, 0, 4, 4, 0, 4}, box(0, 0, 3, 3)},
      {"triangle with a horizontal base", {4, 0, 8, 4, 0, 4},
       {{3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
        {6, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}}},
      {"crossings that enclose no centre", {3.2, 0, 3.4, 0, 3.4, 1, 3.2, 1}, {{2, 0}, {3, 0}}},
      {"entirely above", {0, -9, 5, -9, 5, -1, 0, -1}, {}},
      {"entirely below", {0, 20, 5, 20, 5, 30, 0, 30}, {}},
      {"partly left", {-5, 1, 2, 1, 2, 3, -5, 3}, box(0, 1, 1, 2)},
      {"two points", {0, 0, 5, 5}, {}},
      {"all points equal", {2, 2, 2, 2, 2, 2}, {}},
  };
  for (const Case& c : cases) {
    // A fresh canvas for each case keeps pixels of the previous one out of the comparison.
    ArrayDesc* a = canvas("T", 10, 10);
    fill(a, c.xy);
    EXPECT_EQ(filled(a), c.want) << c.what;
  }
  ArrayDesc* a = canvas("T", 10, 10);
  fill(a, {0, 0, 4, 0, 4, 4, 0, 4});
  EXPECT_EQ(channel(a, 2, 2, 0), 200);
  EXPECT_EQ(channel(a, 2, 2, 1), 100);
  EXPECT_EQ(channel(a, 2, 2, 2), 50);
  // A null target or null vertices must return quietly, even with a count of 4.
  paint_fill_polygon(nullptr, 10, 10, nullptr, 4);
  paint_fill_polygon(a, 10, 10, nullptr, 4);
}

TEST_F(PolygonFill, EvenOddWhateverTheFillRule) {
  // A five-pointed star: its centre pentagon is crossed twice and stays empty.
  const std::vector<double> star = {10, 0, 16, 19, 0, 7, 20, 7, 4, 19};
  ArrayDesc* a = canvas("T", 21, 21);
  a->draw.fillRule = 1;  // non-zero
  fill(a, star);
  // At y = 10.5 the edges cross near 4.7, 6.7, 13.3 and 15.3. Pairing them in order fills the two
  // outer spans and leaves x = 10 in the gap, although the rule is set to non-zero.
  EXPECT_EQ(channel(a, 10, 10, 3), kBackground);
  EXPECT_EQ(channel(a, 10, 3, 0), 200);
  EXPECT_EQ(channel(a, 3, 7, 0), 200);
}

TEST_F(PolygonFill, LocalImageFillIsAnchoredAtTheSmallestCorner) {
  // A 2 x 2 image whose top-left texel is (1, 2, 3, 255).
  ArrayDesc* img = cmd_screen("IMG", 2, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // Texels run row by row: reds 1 and 4 on top, 7 and 10 below.
  const double texels[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  array_write_numbers(img, array_option_base(), 16, texels);
  ArrayDesc* a = canvas("T", 12, 12);
  cmd_draw_fillset_image("T", "IMG", "LOCAL");
  draw_select_target("T");
  fill(a, {3.4, 5.2, 9, 5.2, 9, 10, 3.4, 10});
  // Anchor (3, 5): pixel (4, 6) takes texel (1, 1), pixel (5, 6) texel (0, 1).
  EXPECT_EQ(channel(a, 4, 6, 0), 10);
  EXPECT_EQ(channel(a, 5, 6, 0), 7);
  // Relative to the anchor this is (1, 2), which wraps to texel (1, 0) in the 2 x 2 tile.
  EXPECT_EQ(channel(a, 4, 7, 0), 4);
}
