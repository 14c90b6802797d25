// Number checks of the image frame: rounding, coordinates, the size limit and the checked
// conversions of user numbers.
#include "runtime/core/ascii.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imageproc_testing.h"
#include "support/runtime_fixture.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

using ImageNumbers = orvtest::RuntimeTest;
using ImageNumbersDeath = orvtest::RuntimeTest;

TEST_F(ImageNumbers, RoundHalfAwayFromZero) {
  // Ties move away from zero on both sides, so -0.5 gives -1 and not 0. The last rows reach both
  // ends of int32, where 2147483646.5 still rounds to a value that fits.
  const struct {
    double in;
    int32_t out;
  } cases[] = {{2.5, 3},   {-2.5, -3}, {2.4999, 2}, {-0.5, -1}, {0.5, 1},
               {0.0, 0},   {-0.0, 0},  {1e9, 1000000000}, {2147483647.0, 2147483647},
               {-2147483648.0, INT32_MIN}, {2147483646.5, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(image_round_to_int(c.in), c.out) << c.in;
}

TEST_F(ImageNumbers, TruncAndCeil) {
  EXPECT_EQ(image_coord_trunc(2147483647.0), 2147483647);
  // Truncation moves towards zero, unlike floor, which would give -4.
  EXPECT_EQ(image_coord_trunc(-3.9), -3);
  EXPECT_EQ(image_coord_trunc(3.9), 3);
  EXPECT_EQ(image_ceil_to_int(3.1), 4);
  EXPECT_EQ(image_ceil_to_int(-3.1), -3);
  EXPECT_EQ(check_image_coordinate(-2147483648.0), -2147483648.0);
}

TEST_F(ImageNumbersDeath, CoordinateOutOfRange) {
  const std::string msg = orvtest::exact(kImageMsgCoordinate);
  // 2147483647.5 would fit once truncated, but image_coord_trunc tests the number before dropping
  // the fraction and so refuses it. image_checked_int32 works the other way round.
  for (double bad : {2147483647.5, -2147483649.0, kInf, -kInf, kNan}) {
    EXPECT_EXIT(image_coord_trunc(bad), ::testing::ExitedWithCode(1), msg) << bad;
  }
  // 2147483646.5 rounds to 2147483647 (fits); 2147483647.5 rounds beyond.
  EXPECT_EXIT(image_round_to_int(2147483647.5), ::testing::ExitedWithCode(1), msg);
}

TEST_F(ImageNumbersDeath, NonFiniteParameter) {
  check_finite_parameter(1e308);  // finite: nothing happens
  const std::string msg = orvtest::exact(kImageMsgNonFinite);
  EXPECT_EXIT(check_finite_parameter(kInf), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(check_finite_parameter(-kInf), ::testing::ExitedWithCode(1), msg);
}

TEST_F(ImageNumbers, SizeLimitAtTheEdge) {
  // floor((2147483647 - 0) / 4) = 536870911 elements of four channels.
  EXPECT_TRUE(image_size_fits(536870911, 1, 0));
  // 536870912 * 4 = 2^31, one more than int32 can hold.
  EXPECT_FALSE(image_size_fits(536870912, 1, 0));
  EXPECT_TRUE(image_size_fits(23170, 23170, 0));
  // OPTION BASE 1: floor(2147483646 / 4) = 536870911 still; the 4-divisible edge moves.
  EXPECT_TRUE(image_size_fits(1, 536870911, 1));
  // Zero and negative sides do not fit either, so a true result also guarantees a non-empty
  // picture.
  EXPECT_FALSE(image_size_fits(0, 5, 0));
  EXPECT_FALSE(image_size_fits(5, -1, 0));
  EXPECT_EQ(image_buffer_size_checked_base(3, 2, 0), 24);
  // 536870911 * 4 = 2147483644, the largest buffer size that base 0 allows.
  EXPECT_EQ(image_buffer_size_checked_base(536870911, 1, 0), 2147483644);
}

TEST_F(ImageNumbers, SizeLimitWithOptionBaseFour) {
  // (2147483647 - 4) / 4 = 536870910: one pixel less than with base 0.
  EXPECT_TRUE(image_size_fits(536870910, 1, 4));
  EXPECT_FALSE(image_size_fits(536870911, 1, 4));
}

TEST_F(ImageNumbersDeath, SizeOutOfRange) {
  const std::string msg = orvtest::exact(kImageMsgSizeRange);
  EXPECT_EXIT(image_buffer_size_checked_base(0, 10, 0), ::testing::ExitedWithCode(1), msg);
  EXPECT_EXIT(image_buffer_size_checked_base(10, -1, 0), ::testing::ExitedWithCode(1), msg);
  // 65536 * 65536 = 2^32 would wrap to 0 in 32 bits, so the product has to be judged in wider
  // arithmetic.
  EXPECT_EXIT(image_buffer_size_checked_base(65536, 65536, 0), ::testing::ExitedWithCode(1), msg);
}

TEST_F(ImageNumbers, CheckedConversions) {
  int32_t v = 77;
  EXPECT_TRUE(image_checked_int32(7.5, ImageRounding::kHalfAwayFromZero, &v));
  EXPECT_EQ(v, 8);
  EXPECT_TRUE(image_checked_int32(-7.5, ImageRounding::kFloor, &v));
  EXPECT_EQ(v, -8);
  // The fraction is dropped first and the result tested afterwards, so 2147483647.9 is accepted as
  // 2147483647.
  EXPECT_TRUE(image_checked_int32(2147483647.9, ImageRounding::kTrunc, &v));
  EXPECT_EQ(v, 2147483647);
  // A marker value: a failed conversion returns false and must leave the output as it was.
  v = 77;
  for (double bad : {2147483648.0, -2147483649.0, kInf, -kInf, kNan, 1e300}) {
    EXPECT_FALSE(image_checked_int32(bad, ImageRounding::kTrunc, &v)) << bad;
    EXPECT_EQ(v, 77);
  }
  // The rounding mode decides: ceil lifts this number to 2147483648, which is out of range, though
  // kTrunc would accept it.
  EXPECT_FALSE(image_checked_int32(2147483647.5, ImageRounding::kCeil, &v));
  int64_t s = 0;
  EXPECT_TRUE(image_checked_int64(6e9, ImageRounding::kTrunc, 0, INT64_MAX, &s));
  EXPECT_EQ(s, 6000000000LL);
  // The bounds are the caller's own; -1 fits int64 but lies below the minimum of 0.
  EXPECT_FALSE(image_checked_int64(-1, ImageRounding::kTrunc, 0, INT64_MAX, &s));
  EXPECT_FALSE(image_checked_int64(9.3e18, ImageRounding::kTrunc, 0, INT64_MAX, &s));
  // This literal has no exact double and becomes 2^63, one past INT64_MAX. INT64_MAX converted to
  // double is also 2^63, so a plain "greater than" test would let it through.
  EXPECT_FALSE(image_checked_int64(9223372036854775807.0, ImageRounding::kTrunc, 0, INT64_MAX, &s));
}

TEST_F(ImageNumbers, SizesHeldNotWrapped) {
  // 2^53 is the bound up to which a double holds each whole number exactly. Larger or infinite
  // sizes stop there with their sign kept, so they stay recognisably too large for a later limit
  // check.
  const int64_t hold = int64_t{1} << 53;
  const struct {
    double value;
    int64_t expected;
  } cases[] = {{2.5, 3},          {-2.5, -3},         {0.49, 0},
               {32767.5, 32768},  {1e300, hold},      {-1e300, -hold},
               {INFINITY, hold},  {-INFINITY, -hold}, {9007199254740992.0, hold}};
  for (const auto& c : cases) EXPECT_EQ(image_size_held(c.value), c.expected) << c.value;
}

TEST_F(ImageNumbers, WordsFoldOnlyAsciiCase) {
  EXPECT_TRUE(image_word_is("bilinear", "BILINEAR"));
  EXPECT_TRUE(image_word_is("Long", "LONG"));
  EXPECT_TRUE(image_word_is("長辺", "長辺"));
  // The whole word has to match: neither a shorter word nor a longer one such as LONGER is
  // accepted.
  EXPECT_FALSE(image_word_is("長", "長辺"));
  EXPECT_FALSE(image_word_is("LONGER", "LONG"));
  EXPECT_FALSE(image_word_is(nullptr, "LONG"));
  EXPECT_FALSE(text_given(nullptr));
  EXPECT_FALSE(text_given(""));
  // A lone space counts as given; null and the empty string do not.
  EXPECT_TRUE(text_given(" "));
}

}  // namespace
