// The lane helpers give, lane by lane, the bits the same operation on one double gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "runtime/core/lanes.h"

namespace {

// Every value four_floor leaves as std::floor would, bit for bit (the sign of a zero too).
void expect_floor_of(const std::vector<double>& values) {
  for (size_t i = 0; i < values.size(); i += 4) {
    V4d v{};
    for (size_t k = 0; k < 4; ++k) v[k] = values[(i + k) % values.size()];
    V4d f = v;
    four_floor(&f);
    for (size_t k = 0; k < 4; ++k) {
      const double want = std::floor(v[k]);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(f[k])) << v[k];
      } else {
        EXPECT_EQ(std::bit_cast<uint64_t>(f[k]), std::bit_cast<uint64_t>(want))
            << v[k] << " gave " << f[k];
      }
    }
  }
}

TEST(Lanes, FloorIsTheLibraryFloor) {
  const double two52 = 4503599627370496.0, inf = std::numeric_limits<double>::infinity();
  // Halves round to even on the way, so both parities of each; the edges of 2^52; zeros,
  // the smallest numbers, the infinities and a NaN.
  expect_floor_of({0.0, -0.0, 0.3, -0.3, 0.5, -0.5, 0.7, -0.7, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5,
                   3.5, -3.5, 1e-300, -1e-300, 4.9e-324, -4.9e-324, two52 - 0.5, -(two52 - 0.5),
                   two52, -two52, two52 + 1, -(two52 + 1), 2 * two52 + 2, 1e300, -1e300, inf,
                   -inf, std::numeric_limits<double>::quiet_NaN(), 12345.999999999998,
                   -12345.000000000002});
  // Random bits: every magnitude and fraction.
  std::mt19937_64 rng(7);
  std::vector<double> random;
  for (int i = 0; i < 4000; ++i) {
    const double v = std::bit_cast<double>(rng());
    if (!std::isnan(v)) random.push_back(v);
    // Near the whole numbers of everyday sizes too.
    random.push_back(std::ldexp(static_cast<double>(rng() >> 11), -(static_cast<int>(rng() % 60))) *
                     (rng() & 1 ? 1 : -1));
  }
  expect_floor_of(random);
}

}  // namespace
