// The samplers: edge clamping, fill values, the cubic weight and the documented edges.
#include "runtime/imageproc/sampling.h"
#include "support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A w x h buffer with channel c of pixel (x, y) = 100*c + 10*y + x.
std::vector<double> ramp(int w, int h) {
  std::vector<double> b(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) b[(y * w + x) * 4 + c] = 100 * c + 10 * y + x;
  return b;
}

using Sampling = orvtest::RuntimeTest;

TEST_F(Sampling, CubicWeight) {
  EXPECT_DOUBLE_EQ(bicubic_weight(0), 1.0);
  EXPECT_DOUBLE_EQ(bicubic_weight(1), 0.0);
  EXPECT_DOUBLE_EQ(bicubic_weight(-1), 0.0);
  EXPECT_DOUBLE_EQ(bicubic_weight(2), 0.0);
  EXPECT_DOUBLE_EQ(bicubic_weight(3), 0.0);
  EXPECT_DOUBLE_EQ(bicubic_weight(0.5), 0.5625);
  EXPECT_DOUBLE_EQ(bicubic_weight(-1.5), -0.0625);
  // The four weights at any fractional offset sum to 1.
  for (double f : {0.1, 0.25, 0.7}) {
    EXPECT_NEAR(bicubic_weight(1 + f) + bicubic_weight(f) + bicubic_weight(1 - f) +
                    bicubic_weight(2 - f), 1.0, 1e-15);
  }
}

TEST_F(Sampling, Fetches) {
  const auto b = ramp(3, 2);
  EXPECT_EQ(fetch_pixel_clamped(b.data(), 3, 2, -5, 9, 1), 100 + 10 + 0);
  EXPECT_EQ(fetch_pixel_clamped(b.data(), 3, 2, 7, -1, 2), 200 + 2);
  EXPECT_EQ(fetch_pixel_clamped(b.data(), 3, 2, 1, 1, 4), 0);
  EXPECT_EQ(fetch_pixel_clamped(nullptr, 3, 2, 1, 1, 0), 0);
  EXPECT_EQ(fetch_pixel_clamped(b.data(), 0, 2, 1, 1, 0), 0);
  EXPECT_EQ(fetch_pixel_or_fill(b.data(), 3, 2, 2, 1, 3, -7), 312);
  EXPECT_EQ(fetch_pixel_or_fill(b.data(), 3, 2, 3, 1, 3, -7), -7);
  EXPECT_EQ(fetch_pixel_or_fill(b.data(), 3, 2, 1, 1, 4, -7), -7);
  EXPECT_EQ(fetch_pixel_or_fill(nullptr, 3, 2, 0, 0, 0, -7), -7);
}

TEST_F(Sampling, ResizeSamplerEdges) {
  const int w = 4, h = 3;
  const auto b = ramp(w, h);
  // NEAREST at x = -0.5 takes column 0; at x = w - 0.5 column w, clamped to w - 1.
  EXPECT_EQ(sample_resize(b.data(), w, h, -0.5, 0, 0, kInterpNearest), 0);
  EXPECT_EQ(sample_resize(b.data(), w, h, w - 0.5, 0, 0, kInterpNearest), 3);
  EXPECT_EQ(sample_resize(b.data(), w, h, 1.49, 0, 0, kInterpNearest), 1);
  EXPECT_EQ(sample_resize(b.data(), w, h, 1.5, 0, 0, kInterpNearest), 2);
  EXPECT_EQ(sample_resize(b.data(), w, h, 1.99, 1.99, 0, kInterpPixelArt), 11);
  // Integer positions give the pixel itself for every interpolation.
  for (int code : {0, 1, 2, 3}) {
    EXPECT_DOUBLE_EQ(sample_resize(b.data(), w, h, 2, 1, 2, code), 212) << code;
  }
  // Bilinear between columns and rows of a linear ramp is exact; outside it clamps.
  EXPECT_DOUBLE_EQ(sample_resize(b.data(), w, h, 1.25, 0.5, 0, kInterpBilinear), 6.25);
  EXPECT_DOUBLE_EQ(sample_resize(b.data(), w, h, -0.5, -0.5, 0, kInterpBilinear), 0);
  EXPECT_DOUBLE_EQ(sample_resize(b.data(), w, h, 3.5, 2.5, 0, kInterpBilinear), 23);
}

TEST_F(Sampling, BicubicOvershootIsKept) {
  // A hard edge 0 | 255 along x.
  std::vector<double> b(8 * 1 * 4);
  for (int x = 0; x < 8; ++x)
    for (int c = 0; c < 4; ++c) b[x * 4 + c] = x < 4 ? 0 : 255;
  const double below = sample_resize(b.data(), 8, 1, 2.5, 0, 3, kInterpBicubic);
  const double above = sample_resize(b.data(), 8, 1, 4.5, 0, 3, kInterpBicubic);
  EXPECT_LT(below, 0.0);
  EXPECT_GT(above, 255.0);
  EXPECT_DOUBLE_EQ(below, -255 * 0.0625);
}

TEST_F(Sampling, RotateSamplerFillBlend) {
  const int w = 3, h = 3;
  const auto b = ramp(w, h);
  const double fill = 1000;
  // x = -1.5: taps -2 and -1 are both fill.
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, -1.5, 0, 0, 1, fill), fill);
  // x = -0.5: half fill, half column 0.
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, -0.5, 0, 0, 1, fill), (fill + 0) / 2);
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, w + 2.0001, 0, 0, 1, fill), fill);
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, 1, 1, 1, 0, fill), 111);
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, 3.4, 0, 0, 0, fill), fill);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DOUBLE_EQ(sample_rotate(b.data(), w, h, nan, 0, 0, 1, fill), fill);
}

TEST_F(Sampling, BicubicSamplerFill) {
  const int w = 3, h = 3;
  const auto b = ramp(w, h);
  EXPECT_DOUBLE_EQ(sample_bicubic(b.data(), w, h, 1, 1, 0, 5), 11);
  EXPECT_DOUBLE_EQ(sample_bicubic(b.data(), w, h, w + 2.0001, 1, 0, 5), 5);
  // At x = w + 2 the sampler still computes: every tap is outside, so the sum is the fill.
  EXPECT_DOUBLE_EQ(sample_bicubic(b.data(), w, h, w + 2, 1, 0, 5), 5);
  EXPECT_DOUBLE_EQ(sample_bicubic(b.data(), w, h, -3, 1, 0, 5), 5);
}

TEST_F(Sampling, BicubicClampedTakesTheNearestEdge) {
  const int w = 4, h = 3;
  const auto b = ramp(w, h);
  // Whole positions give the pixel itself, also on the edges.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_DOUBLE_EQ(sample_bicubic_clamped(b.data(), w, h, x, y, 2), 200 + 10 * y + x);
  // Beyond the picture every tap is clamped: far outside gives the corner pixel.
  EXPECT_DOUBLE_EQ(sample_bicubic_clamped(b.data(), w, h, -50, -50, 0), 0);
  EXPECT_DOUBLE_EQ(sample_bicubic_clamped(b.data(), w, h, 60, 1, 1), 100 + 10 + 3);
  // Against a direct sum of the sixteen clamped taps.
  const double x = 2.3, y = 0.6;
  double total = 0, sum = 0;
  for (int i = -1; i <= 2; ++i)
    for (int j = -1; j <= 2; ++j) {
      const double wgt = bicubic_weight(2 + j - x) * bicubic_weight(0 + i - y);
      const int tx = std::min(std::max(2 + j, 0), w - 1), ty = std::min(std::max(0 + i, 0), h - 1);
      total += wgt * b[(ty * w + tx) * 4 + 3];
      sum += wgt;
    }
  EXPECT_NEAR(sample_bicubic_clamped(b.data(), w, h, x, y, 3), total / sum, 1e-12);
  EXPECT_EQ(sample_bicubic_clamped(nullptr, w, h, 1, 1, 0), 0);
  EXPECT_EQ(sample_bicubic_clamped(b.data(), 0, h, 1, 1, 0), 0);
  EXPECT_EQ(sample_bicubic_clamped(b.data(), w, h, 1, 1, 4), 0);
}

}  // namespace
