// The shared Park-Miller generator: fixed sequences after SRAND, the seed folding, RND and
// CHOICE over listed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

const double N = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

using Random = orvtest::RuntimeTest;
using RandomDeath = orvtest::RuntimeTest;

// The generator steps state = state * 16807 mod 2147483647, and rng_uniform returns (new state -
// 1) / 2147483646. From state 1 the states run 16807, 282475249, 1622650073, so each numerator
// here is one less than its state.
TEST_F(Random, SrandZeroGivesTheMinimalStandardSequence) {
  cmd_srand(0);
  EXPECT_EQ(rng_current_state(), 1u);
  const double expected[] = {16806, 282475248, 1622650072};
  for (double e : expected) EXPECT_EQ(rng_uniform(), e / 2147483646.0);
  EXPECT_EQ(rng_current_state(), 1622650073u);
}

TEST_F(Random, SrandOneThenDieRoll) {
  cmd_srand(1);
  EXPECT_EQ(rng_current_state(), 1070596097u);
  // The roll is the stepped state modulo the bound: 1890607713 mod 6 = 3.
  EXPECT_EQ(rng_random_below(6), 3);
  EXPECT_EQ(rng_current_state(), 1890607713u);
}

TEST_F(Random, SeedFoldingAndNegativeZero) {
  EXPECT_EQ(seed_from_double(-1.0), 1070596100u);
  EXPECT_EQ(seed_from_double(0.0), 1u);
  cmd_srand(-0.0);
  EXPECT_EQ(rng_current_state(), 1u);
  EXPECT_EQ(rng_current_seed(), 0.0);
  // EXPECT_EQ takes -0.0 and 0.0 as equal, so signbit is needed to show that the stored seed has
  // lost its sign.
  EXPECT_FALSE(std::signbit(rng_current_seed()));
  cmd_srand(-1);
  EXPECT_EQ(rng_current_state(), 1070596100u);
  EXPECT_EQ(rng_current_seed(), -1);
}

TEST_F(Random, StateZeroBehavesAsOne) {
  // A freshly started process has state 0, which steps as 1 would. The threadsafe style
  // re-runs the test binary, so the check sees a generator nothing has touched yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The checks run in the child process and reach the parent only through the exit code. The state
  // must be read before rng_next, which replaces it.
  EXPECT_EXIT(
      {
        bool fresh = rng_current_state() == 0u;
        bool steps_as_one = rng_next() == 16807u;
        std::exit(fresh && steps_as_one ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Random, ClockSeedIsTheCurrentSecond) {
  double before = static_cast<double>(std::time(nullptr));
  rng_seed_from_clock();
  double after = static_cast<double>(std::time(nullptr));
  // The second may change between the two clock reads, so the seed is bounded on both sides,
  // limits included.
  EXPECT_GE(rng_current_seed(), before);
  EXPECT_LE(rng_current_seed(), after);
  EXPECT_EQ(rng_current_state(), seed_from_double(rng_current_seed()));
}

TEST_F(Random, RndRules) {
  cmd_srand(0);
  EXPECT_EQ(num_rnd(0), 0);
  EXPECT_EQ(num_rnd(-5), 0);
  EXPECT_TRUE(std::isnan(num_rnd(N)));
  EXPECT_EQ(rng_current_state(), 1u);  // none of those stepped
  // RND scales the uniform draw: 16806 / 2147483646 * 2147483646 gives 16806 back.
  EXPECT_EQ(num_rnd(2147483646.0), 16806.0);
  double big = num_rnd(INF);
  EXPECT_TRUE(std::isfinite(big));
  for (int i = 0; i < 1000; ++i) {
    double r = num_rnd(10);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10);
  }
}

TEST_F(Random, RandomBelowBounds) {
  cmd_srand(42);
  uint64_t s = rng_current_state();
  EXPECT_EQ(rng_random_below(1), 0);
  EXPECT_EQ(rng_random_below(-4), 0);
  // Bounds of 1 or less answer 0 without using up a draw, so the sequence that follows is
  // unchanged.
  EXPECT_EQ(rng_current_state(), s);
  for (int i = 0; i < 1000; ++i) {
    int32_t k = rng_random_below(7);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 7);
  }
}

TEST_F(Random, ChoiceOfListedNumbers) {
  cmd_srand(0);
  const double one[] = {42};
  EXPECT_EQ(num_random_pick(1, one), 42);
  // A single number leaves nothing to choose, so no step is taken. The three-number pick below
  // relies on the state still being 1.
  EXPECT_EQ(rng_current_state(), 1u);
  EXPECT_EQ(num_random_pick(0, nullptr), 0);
  const double three[] = {10, N, 30};
  // state 1 -> 16807; 16807 mod 3 = 1 picks the NULL.
  EXPECT_TRUE(std::isnan(num_random_pick(3, three)));
}

TEST_F(RandomDeath, SrandNeedsAFiniteSeed) {
  EXPECT_EXIT(cmd_srand(N), ::testing::ExitedWithCode(1), "SRAND requires a finite non-NULL seed");
  EXPECT_EXIT(cmd_srand(-INF), ::testing::ExitedWithCode(1), "SRAND requires a finite non-NULL seed");
}

}  // namespace
