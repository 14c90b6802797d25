// Halftone dots, cell sizes, mosaic blocks and rectangles, the pattern overlay and the
// value-noise functions.
#include "runtime/imageproc/filter_halftone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "imageproc_testing.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/filter_region.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN passes NULL. What it leads to depends on the parameter: the smallest cell size, an overlay
// without effect, scale 1, seed 0, or the fatal mosaic message.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using FilterHalftone = orvtest::RuntimeWorkDirTest;
using FilterHalftoneDeath = orvtest::RuntimeWorkDirTest;

// Alpha rises by one per column, so a filter that averaged or shifted alpha along a row would be
// caught by the exact alpha checks.
double pattern(int x, int y, int c) { return c == 3 ? 100 + x : (x * 37 + y * 53 + c * 71) % 256; }

// With cell size 4 and angle 0, one pixel in each 4x4 cell comes out at half tone, 127.5. On white
// it is where x and y are both multiples of 4. On black it is at offset (2, 2), the point farthest
// from those. A 12x8 picture has six such pixels per level.
TEST_F(FilterHalftone, MonochromeDotsOnBlackAndWhite) {
  for (double level : {0.0, 255.0}) {
    make_image("img", 12, 8, [&](int, int, int c) { return c == 3 ? 77.0 : level; });
    filter_halftone("out", "img", 0, 4, 0, -1, -1, -1, -1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool mark = level == 0 ? (x % 4 == 2 && y % 4 == 2) : (x % 4 == 0 && y % 4 == 0);
        const double expect = mark ? 127.5 : level;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px("out", x, y, c), expect, 1e-9) << x << "," << y;
        EXPECT_EQ(px("out", x, y, 3), 77);
      }
  }
}

// The size is cut to a whole number and held within 2 to 64: 4.9 gives 4 and 64.5 gives 64. The
// huge and infinite inputs matter because converting a double beyond the int32_t range is
// undefined in C++, so the limit has to apply before the conversion.
TEST_F(FilterHalftone, CellSizes) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0, 2}, {1, 2}, {kNull, 2}, {100, 64}, {4.9, 4}, {-1e300, 2}, {1e300, 64},
               {std::numeric_limits<double>::infinity(), 64}, {64.5, 64}, {2, 2}};
  for (const auto& c : cases) EXPECT_EQ(halftone_cell_size(c.in), c.out) << c.in;
}

// The colour form makes each channel's dots from that channel's own value. The region form makes
// one dot value from the luminance and blends it into the three colours. At (1, 0) the channels
// are 37, 108 and 179, so luma is about 94.9.
TEST_F(FilterHalftone, ColourDotsPerChannelAndRegionBlend) {
  make_image("img", 8, 8, pattern);
  filter_color_halftone("out", "img", 0, 6, 15, 15, 15, -1, -1, -1, -1);
  filter_halftone_region("reg", "img", 0, 6, 15, 4, 4, 3, 3, 2, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The filters take the angle in degrees, but halftone_dot takes radians: 15 degrees is about
      // 0.2618.
      const double a = 15 * 0.017453292519943295;
      for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(px("out", x, y, c), halftone_dot(x, y, pattern(x, y, c), 255, 6, a));
      const double luma = 0.299 * pattern(x, y, 0) + 0.587 * pattern(x, y, 1) + 0.114 * pattern(x, y, 2);
      const double w = filter_region_weight(x, y, 4, 4, 3, 3, 2, 0);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(px("reg", x, y, c), filter_blend(pattern(x, y, c), halftone_dot(x, y, luma, 255, 6, a), w), 1e-12);
      EXPECT_EQ(px("reg", x, y, 3), pattern(x, y, 3));
    }
}

TEST_F(FilterHalftone, MosaicBlocksAndRectangles) {
  make_image("img", 7, 5, pattern);
  // Both bounds are inclusive, hence the + 1 in the divisor: columns 0 to 2 and rows 0 to 1
  // average 6 pixels.
  auto mean = [](int x0, int x1, int y0, int y1, int c) {
    double s = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) s += pattern(x, y, c);
    return s / ((x1 - x0 + 1) * (y1 - y0 + 1));
  };
  // A 7x5 picture in 3x2 blocks leaves a last column and a last row only one pixel wide. These cut
  // blocks are averaged over the pixels they have, so (6, 4) is a block of its own.
  const int cols[][2] = {{0, 2}, {3, 5}, {6, 6}};
  const int rows[][2] = {{0, 1}, {2, 3}, {4, 4}};
  for (const auto* rect : {"whole", "negative"}) {
    if (std::string(rect) == "whole") {
      filter_mosaic("out", "img", 0, 3, 2, -1, -1, -1, -1);
    } else {
      // A negative left edge selects the whole picture even with other bounds given, and sizes 3.7
      // and 2.2 are cut to 3 and 2. The result must therefore match the plain call.
      filter_mosaic("out", "img", 0, 3.7, 2.2, -1, 0, 10, 10);
    }
    for (const auto& r : rows)
      for (const auto& c : cols)
        for (int y = r[0]; y <= r[1]; ++y)
          for (int x = c[0]; x <= c[1]; ++x) {
            for (int ch = 0; ch < 3; ++ch)
              EXPECT_DOUBLE_EQ(px("out", x, y, ch), mean(c[0], c[1], r[0], r[1], ch)) << x << "," << y;
            EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
          }
  }
  // (2, 2, 5, 5) tiles from (2, 2); the square ends at the picture's last row.
  filter_mosaic("out", "img", 0, 3, 2, 2, 2, 5, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // The rectangle's right edge is inclusive: 5 is the last column treated, and column 6 keeps
      // its pixels.
      const bool in = x >= 2 && x <= 5 && y >= 2;
      if (!in) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", x, y, c), pattern(x, y, c));
        continue;
      }
      // Blocks are counted from the rectangle's corner and cut at its edges. Columns split into 2
      // to 4 and 5 alone, rows into 2 to 3 and 4 alone, and column 6 must not enter the mean for
      // column 5.
      const int bx = x <= 4 ? 2 : 5, ex = x <= 4 ? 4 : 5, by = y <= 3 ? 2 : 4, ey = y <= 3 ? 3 : 4;
      EXPECT_DOUBLE_EQ(px("out", x, y, 1), mean(bx, ex, by, ey, 1));
    }
  // Region form: blocks from (0, 0) over the whole picture, blended by weight.
  filter_mosaic("full", "img", 0, 3, 2, -1, -1, -1, -1);
  // The expected value reuses "full", so this shows that the region form differs from the plain
  // mosaic only by the blend with the source.
  filter_mosaic_region("reg", "img", 0, 3, 2, 3, 2, 3, 3, -60, 0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const double w = filter_region_weight(x, y, 3, 2, 3, 3, -60, 0);
      EXPECT_NEAR(px("reg", x, y, 0), filter_blend(pattern(x, y, 0), px("full", x, y, 0), w), 1e-12);
    }
  // A block larger than the picture is one block.
  filter_mosaic("big", "img", 0, 1e300, 1e300, -1, -1, -1, -1);
  EXPECT_DOUBLE_EQ(px("big", 6, 4, 2), mean(0, 6, 0, 4, 2));
}

// 0.5 is above zero but fails too, in line with sizes being cut to whole numbers. The bad value is
// passed once as width and once as height, so both are checked.
TEST_F(FilterHalftoneDeath, MosaicSizeMustBePositive) {
  make_image("img", 7, 5, pattern);
  const std::string msg = orvtest::exact(kFilterMsgMosaicSize);
  for (double bad : {0.5, 0.0, -3.0, kNull}) {
    EXPECT_EXIT(filter_mosaic("o", "img", 0, bad, 2, -1, -1, -1, -1), ::testing::ExitedWithCode(1), msg) << bad;
    EXPECT_EXIT(filter_mosaic_region("o", "img", 0, 2, bad, 1, 1, 1, 1, 0, 0), ::testing::ExitedWithCode(1), msg);
  }
}

// The last four arguments are P, the seed, the scale and Q, after two colours with an alpha each.
TEST_F(FilterHalftone, PatternOverlay) {
  make_image("img", 9, 6, pattern);
  // Nothing changes with P or Q 0 (or NULL), or with both colour alphas 0.
  const double pq[][2] = {{0, 100}, {100, 0}, {kNull, 100}, {100, kNull}};
  for (const auto& v : pq) {
    filter_pattern_overlay("out", "img", 0, 255, 0, 0, 255, 0, 255, 0, 255, v[0], 3, 1, v[1]);
    EXPECT_EQ(values("out"), values("img"));
  }
  filter_pattern_overlay("out", "img", 0, 255, 0, 0, 0, 0, 255, 0, 0, 100, 3, 1, 100);
  EXPECT_EQ(values("out"), values("img"));
  // Full strength, opaque colours: each pixel takes its pattern colour.
  filter_pattern_overlay("out", "img", 0, 200, 0, 10, 255, 0, 100, 10, 255, 100, 3, 2, 100);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      // Noise is read at x / 64 * scale, so scale 2 puts column 8 at 0.25. The noise value then
      // mixes the two colours: n = 0.25 would give red 150 and green 25. Blue is 10 in both, so it
      // stays 10 for any n.
      const double n = value_noise_fbm(x / 64.0 * 2, y / 64.0 * 2, 3);
      EXPECT_NEAR(px("out", x, y, 0), lerp(200, 0, n), 1e-9);
      EXPECT_NEAR(px("out", x, y, 1), lerp(0, 100, n), 1e-9);
      EXPECT_NEAR(px("out", x, y, 2), 10, 1e-9);
      EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
    }
  // Seeds 2.5 and 3 are one seed; a bad scale counts as 1.
  filter_pattern_overlay("a", "img", 0, 200, 0, 10, 255, 0, 100, 10, 128, 40, 2.5, kNull, 70);
  filter_pattern_overlay("b", "img", 0, 200, 0, 10, 255, 0, 100, 10, 128, 40, 3, -4, 70);
  EXPECT_EQ(values("a"), values("b"));
  // In place by descriptor, with the flag clear.
  filter_pattern_overlay("img", "img", 0, 200, 0, 10, 255, 0, 100, 10, 128, 40, 3, 1, 70);
  // This run passes scale 1 outright, so matching "b" also confirms that the scale of -4 there was
  // taken as 1.
  EXPECT_EQ(values("img"), values("b"));
}

// Pins the noise from the hash up to the summed octaves, since a change at any of these steps
// would alter the texture drawn for a given seed.
TEST_F(FilterHalftone, ValueNoise) {
  EXPECT_EQ(value_noise_hash(0, 0, 0), 0x01FCE552u);
  // The low 24 bits of the hash divided by the largest 24-bit number give a value from 0 to 1,
  // both ends included.
  EXPECT_DOUBLE_EQ(value_noise_lattice(0, 0, 0), (0x01FCE552u & 0xFFFFFFu) / 16777215.0);
  // At whole coordinates, negative ones included, no neighbour may have any weight, so the noise
  // must equal the lattice value exactly.
  for (int i = -3; i <= 3; ++i)
    for (int j = -2; j <= 2; ++j) EXPECT_EQ(value_noise_2d(i, j, 77), value_noise_lattice(i, j, 77));
  EXPECT_EQ(smoothstep01(-1), 0);
  EXPECT_EQ(smoothstep01(2), 1);
  EXPECT_EQ(smoothstep01(0.5), 0.5);
  EXPECT_EQ(clamp01(-0.1), 0);
  EXPECT_EQ(clamp01(1.5), 1);
  EXPECT_EQ(lerp(2, 6, 0.25), 3);
  // Midway: the smooth weights are 0.5.
  const double mid = value_noise_2d(0.5, 0.5, 9);
  EXPECT_NEAR(mid, (value_noise_lattice(0, 0, 9) + value_noise_lattice(1, 0, 9) +
                    value_noise_lattice(0, 1, 9) + value_noise_lattice(1, 1, 9)) / 4, 1e-15);
  double total = 0;
  // Five octaves, each doubling the frequency, halving the weight and moving the seed by 1013. The
  // weights 0.5 to 0.03125 add up to 0.96875, and dividing by that sum keeps the result within 0
  // to 1.
  for (int o = 0; o < 5; ++o) total += value_noise_2d(1.3 * (1 << o), 2.7 * (1 << o), 5u + o * 1013u) * std::pow(0.5, o + 1);
  EXPECT_DOUBLE_EQ(value_noise_fbm(1.3, 2.7, 5), total / 0.96875);
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, which wraps to 4294967293.
  // Larger values wrap modulo 2^32, so 4294967297 gives 1, while NULL and 1e300 give 0.
  EXPECT_EQ(noise_seed_from_number(2.5), 3u);
  EXPECT_EQ(noise_seed_from_number(-2.5), static_cast<uint32_t>(-3));
  EXPECT_EQ(noise_seed_from_number(kNull), 0u);
  EXPECT_EQ(noise_seed_from_number(1e300), 0u);
  EXPECT_EQ(noise_seed_from_number(4294967297.0), 1u);
}

}  // namespace
