// The radix-2 FFT against a direct evaluation of the discrete Fourier sum.
#include "runtime/numeric/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"

namespace {

using Fft = orvtest::RuntimeWorkDirTest;

// Works on interleaved pairs, x[2t] real and x[2t + 1] imaginary, so n is half the vector's size.
// The inverse only flips the sign of the angle and is not divided by n, which holds fft_in_place
// to the same unscaled result.
std::vector<double> direct_dft(const std::vector<double>& x, bool inverse) {
  const size_t n = x.size() / 2;
  std::vector<double> out(x.size());
  const double sign = inverse ? 1 : -1;
  for (size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (size_t t = 0; t < n; ++t) {
      // Reducing k * t modulo n drops whole turns, which keeps the angle small and precise: for n
      // = 8, k = 3, t = 5 the product 15 becomes 7.
      const long double a = sign * 2 * std::numbers::pi_v<long double> * static_cast<long double>((k * t) % n) / n;
      re += x[2 * t] * std::cos(a) - x[2 * t + 1] * std::sin(a);
      im += x[2 * t] * std::sin(a) + x[2 * t + 1] * std::cos(a);
    }
    out[2 * k] = static_cast<double>(re);
    out[2 * k + 1] = static_cast<double>(im);
  }
  return out;
}

TEST_F(Fft, SizesArePowersOfTwo) {
  // Sizes round up to a power of two between 1 and 2^30, so a request above the ceiling gets back
  // less than it asked for.
  const struct {
    int32_t n, expected;
  } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048},
               {1 << 30, 1 << 30}, {(1 << 30) + 1, 1 << 30}, {INT32_MAX, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(fft_size_pow2(c.n), c.expected) << c.n;
}

TEST_F(Fft, MatchesTheDirectSum) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int64_t n : {1, 2, 4, 8, 64, 512}) {
    for (bool inverse : {false, true}) {
      std::vector<double> x(2 * n);
      for (double& v : x) v = d(rng);
      const std::vector<double> expected = direct_dft(x, inverse);
      fft_in_place(x.data(), n, inverse);
      // The tolerance grows with n because rounding errors add up over the terms.
      for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], expected[i], 1e-11 * n) << n << " " << i;
    }
  }
}

TEST_F(Fft, TwoDimensionsAndBack) {
  const int32_t w = 8, h = 4;
  std::vector<double> x(2 * w * h), original;
  for (size_t i = 0; i < x.size(); i += 2) x[i] = static_cast<double>(i % 7);
  original = x;
  fft_2d(x.data(), w, h, false, "unused");
  double sum = 0;
  for (size_t i = 0; i < original.size(); i += 2) sum += original[i];
  EXPECT_NEAR(x[0], sum, 1e-12);  // the DC cell
  fft_2d(x.data(), w, h, true, "unused");
  // Neither direction scales, so the round trip multiplies each cell by w * h = 32, divided out
  // here.
  for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i] / (w * h), original[i], 1e-12);
}

TEST_F(Fft, AllocationBeyondTheLimitGivesTheCallersMessage) {
  // EXPECT_EXIT runs the statement in a child process, so the lowered limit does not reach the
  // parent.
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(static_cast<double>(mem_used_bytes() >> 20) + 1);
        fft_alloc_doubles(1u << 20, "FFT failed: out of memory");
      },
      ::testing::ExitedWithCode(1), "FFT failed: out of memory");
  // This many doubles need more bytes than 64 bits can count, and the caller's message must still
  // come out.
  EXPECT_EXIT(fft_alloc_doubles(UINT64_MAX / 4, "FFT failed: out of memory"), ::testing::ExitedWithCode(1),
              "FFT failed: out of memory");
}

}  // namespace
