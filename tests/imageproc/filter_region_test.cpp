// The region weight, the exact invert word, the rectangle rules, the blend and the
// feathering generator's sequence.
#include "runtime/imageproc/filter_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/runtime_fixture.h"

namespace {

using FilterRegionTest = orvtest::RuntimeTest;

const double kNull = std::numeric_limits<double>::quiet_NaN();

TEST_F(FilterRegionTest, FeatherGeneratorSequence) {
  const uint32_t saved = feather_random15_state();
  feather_random15_set_state(1);
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int32_t e : expected) EXPECT_EQ(feather_random15(), e);
  feather_random15_set_state(saved);
}

TEST_F(FilterRegionTest, RegionWeightTable) {
  struct Case {
    int32_t x, y;
    double cx, cy, rx, ry, feather;
    int32_t invert;
    double weight;
  } cases[] = {
      // feather 0: a hard edge at t = 1 (distance 9.9 is inside, 10 is not)
      {0, 0, 9.9, 0, 10, 10, 0, 0, 1.0},
      {0, 0, 10, 0, 10, 10, 0, 0, 0.0},
      {0, 0, 11, 0, 10, 10, 0, 0, 0.0},
      {0, 0, 9.9, 0, 10, 10, kNull, 0, 1.0},
      // feather 5 px or 50 %: inner 0.5
      {0, 0, 7.5, 0, 10, 10, 5, 0, 0.5},
      {0, 0, 5, 0, 10, 10, 5, 0, 1.0},
      {0, 0, 7.5, 0, 10, 10, -50, 0, 0.5},
      {0, 0, 5, 0, 10, 10, -50, 0, 1.0},
      {0, 0, 9, 0, 10, 10, -50, 0, 0.2},
      // percentages beyond 100 count as 100: inner 0, a linear fall from the centre
      {0, 0, 5, 0, 10, 10, -300, 0, 0.5},
      // a feather wider than the radius: inner 0
      {0, 0, 5, 0, 10, 10, 40, 0, 0.5},
      // invert swaps; radius 0 is 0 even inverted; negative radii count as their size
      {0, 0, 5, 0, 10, 10, 5, 1, 0.0},
      {0, 0, 7.5, 0, 10, 10, 5, 1, 0.5},
      {0, 0, 20, 0, 10, 10, 5, 1, 1.0},
      {0, 0, 0, 0, 0, 10, 0, 1, 0.0},
      {0, 0, 0, 0, 10, 0, 0, 0, 0.0},
      {0, 0, 5, 0, -10, -10, 5, 0, 1.0},
      // a radius of 1 at (0, 0) covers only that pixel at full weight
      {0, 0, 0, 0, 1, 1, 0, 0, 1.0},
      {1, 0, 0, 0, 1, 1, 0, 0, 0.0},
      // elliptical: x measured against rx, y against ry
      {0, 3, 0, 0, 2, 4, 0, 0, 1.0},
      {3, 0, 0, 0, 2, 4, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(filter_region_weight(c.x, c.y, c.cx, c.cy, c.rx, c.ry, c.feather, c.invert),
                c.weight, 1e-12)
        << c.cx << " " << c.rx << " " << c.feather << " " << c.invert;
  }
}

TEST_F(FilterRegionTest, InvertWordIsExact) {
  EXPECT_EQ(is_invert_keyword("INVERT"), 1);
  EXPECT_EQ(is_invert_keyword("反転"), 1);
  EXPECT_EQ(is_invert_keyword("invert"), 0);
  EXPECT_EQ(is_invert_keyword("Invert"), 0);
  EXPECT_EQ(is_invert_keyword("INVERT "), 0);
  EXPECT_EQ(is_invert_keyword(""), 0);
  EXPECT_EQ(is_invert_keyword(nullptr), 0);
}

TEST_F(FilterRegionTest, Blend) {
  EXPECT_EQ(filter_blend(10, 20, 0), 10);
  EXPECT_EQ(filter_blend(10, 20, -1), 10);
  EXPECT_EQ(filter_blend(10, 20, 1), 20);
  EXPECT_EQ(filter_blend(10, 20, 2), 20);
  EXPECT_DOUBLE_EQ(filter_blend(10, 20, 0.25), 12.5);
}

TEST_F(FilterRegionTest, RectangleRules) {
  struct Case {
    double x1, y1, x2, y2;
    FilterRect plain, mosaic;
  } cases[] = {
      {-1, -1, -1, -1, {0, 0, 9, 7}, {0, 0, 9, 7}},
      {-1, 0, -1, 0, {0, 0, 0, 0}, {0, 0, 9, 7}},
      {2.7, 1.2, 5.9, 4.1, {2, 1, 5, 4}, {2, 1, 5, 4}},
      {-1, 0, 10, 10, {0, 0, 9, 7}, {0, 0, 9, 7}},
      {0, 0, 1e300, 1e300, {0, 0, 9, 7}, {0, 0, 9, 7}},
      // starting beyond the picture: empty
      {20, 0, 30, 5, {10, 0, 9, 5}, {10, 0, 9, 5}},
      {5e12, 0, 6e12, 5, {10, 0, 9, 5}, {10, 0, 9, 5}},
      // NULL is not negative, then converts as a bound below 0
      {kNull, kNull, 3, 3, {0, 0, 3, 3}, {0, 0, 3, 3}},
      {kNull, kNull, kNull, kNull, {0, 0, 0, 0}, {0, 0, -1, -1}},
      {-1e300, 2, 3, 3, {0, 2, 3, 3}, {0, 0, 9, 7}},
  };
  for (const Case& c : cases) {
    const FilterRect p = filter_rect_from_bounds(c.x1, c.y1, c.x2, c.y2, 10, 8);
    const FilterRect m = filter_mosaic_rect(c.x1, c.y1, c.x2, c.y2, 10, 8);
    EXPECT_EQ(p.x1, c.plain.x1) << c.x1;
    EXPECT_EQ(p.y1, c.plain.y1) << c.y1;
    EXPECT_EQ(p.x2, c.plain.x2) << c.x2;
    EXPECT_EQ(p.y2, c.plain.y2) << c.y2;
    EXPECT_EQ(p.empty(), c.plain.empty());
    EXPECT_EQ(m.empty(), c.mosaic.empty()) << c.x1 << " " << c.x2;
    if (!c.mosaic.empty()) {
      EXPECT_EQ(m.x1, c.mosaic.x1);
      EXPECT_EQ(m.y1, c.mosaic.y1);
      EXPECT_EQ(m.x2, c.mosaic.x2);
      EXPECT_EQ(m.y2, c.mosaic.y2);
    }
  }
}

}  // namespace
