// The private 64-bit generator: seeding from the bit pattern, the step, the unit and the
// jitter, against values Python's integers computed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/generate/lcg64.h"

// Pins the generator bit for bit, so a seed keeps giving the same sequence, and ties jitter to the
// single unit draw it is built on.
TEST(Lcg64, SeedsAndSteps) {
  struct Case {
    double seed;
    // The start is the bit pattern with its upper half XORed into the lower: 1.0 is
    // 0x3ff0000000000000 and gives 0x3ff000003ff00000. 0.0 would fold to 0 and has a fixed nonzero
    // start instead; -0.0 keeps its sign bit, so its sequence differs.
    uint64_t start, steps[3];
    double unit;  // the fourth draw as a unit value
  } cases[] = {
      {1.0, 0x3ff000003ff00000ull, {0x5d8096734d300001ull, 0xb005c6acae057f2eull, 0x967bb4b9fed52d17ull},
       0.3790511262188627},
      {0.0, 0x9e3779b97f4a7c15ull, {0x18e572a2c7df3ab2ull, 0xe8c97b68e1f59f4bull, 0xd97fa4f78cda3530ull},
       0.1305185927118876},
      {-0.0, 0x8000000080000000ull, {0x264abf9680000001ull, 0xd919cb21cc957f2eull, 0xb9c42149ce252d17ull},
       0.08177693531642061},
      {123.456, 0x405edd2f5ac16358ull, {0x216ef1ddd67f1e79ull, 0xa5f5d5b56ce36246ull, 0x65f071bbec77004full},
       0.4315418948499897},
  };
  for (const Case& c : cases) {
    Lcg64State s = gen_lcg64_seed(c.seed);
    EXPECT_EQ(s.state, c.start) << c.seed;
    for (uint64_t want : c.steps) EXPECT_EQ(gen_lcg64_next(&s), want) << c.seed;
    EXPECT_EQ(gen_lcg64_unit(&s), c.unit) << c.seed;
  }
}

TEST(Lcg64, JitterDrawsOnlyForAPositiveFiniteWidth) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {0.0, -1.0, kInf, -kInf, kNan}) {
    Lcg64State s = gen_lcg64_seed(5);
    EXPECT_EQ(gen_lcg64_jitter(&s, x), 0) << x;
    // A rejected width must not consume a draw, or later values would shift.
    EXPECT_EQ(s.state, gen_lcg64_seed(5).state) << x;
  }
  Lcg64State s = gen_lcg64_seed(1.0);
  // The copy takes the one draw that jitter should take, so equal states afterwards show exactly
  // one step.
  Lcg64State t = s;
  double u = gen_lcg64_unit(&t);
  double j = gen_lcg64_jitter(&s, 3);
  EXPECT_EQ(j, (2 * u - 1) * 3);
  EXPECT_EQ(s.state, t.state);
  for (int i = 0; i < 1000; ++i) {
    double v = gen_lcg64_jitter(&s, 0.5);
    ASSERT_GE(v, -0.5);
    ASSERT_LT(v, 0.5);
  }
}
