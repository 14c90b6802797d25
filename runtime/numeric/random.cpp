// The Park-Miller generator and its seeding. The state and the last seed are plain
// process-wide values used only from the statement loop.
#include "runtime/numeric/random.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "runtime/core/errors.h"
#include "runtime/core/values.h"
#include "runtime/numeric/numeric_messages.h"

namespace {

// Zero means nothing has been seeded yet; rng_next turns it into 1, so the first draw without a
// seed returns 16807.
uint64_t g_rng_state = 0;
double g_rng_seed = 0;

// One less than the modulus, which makes it the largest state: state 1 maps to 0 and state
// 2147483646 to 2147483645/2147483646, just under 1.
constexpr double kRngUniformDivisor = 2147483646.0;
constexpr double kDoubleMax = 1.7976931348623157e308;

}  // namespace

uint64_t rng_next() {
  uint64_t s = g_rng_state % kRngModulus;
  if (s == 0) s = 1;
  // s < 2^31 and the multiplier < 2^15, so the product fits 64 bits easily.
  g_rng_state = (s * kRngMultiplier) % kRngModulus;
  return g_rng_state;
}

double rng_uniform() { return (static_cast<double>(rng_next()) - 1.0) / kRngUniformDivisor; }

int32_t rng_random_below(int32_t n) {
  if (n <= 1) return 0;
  return static_cast<int32_t>(rng_next() % static_cast<uint64_t>(n));
}

uint64_t seed_from_double(double seed) {
  uint64_t u = 0;
  std::memcpy(&u, &seed, sizeof u);
  u ^= u >> 32;
  uint64_t r = u % kRngModulus;
  return r == 0 ? 1 : r;
}

void cmd_srand(double seed) {
  if (!std::isfinite(seed)) rt_raise_error(kMathMsgSrandSeed);
  // The sign bit alone would change the folded pattern: -0 would start from state 3, +0 starts
  // from state 1.
  if (seed == 0) seed = 0.0;  // -0 seeds exactly as +0
  g_rng_seed = seed;
  g_rng_state = seed_from_double(seed);
}

void rng_seed_from_clock() {
  double seed = static_cast<double>(std::time(nullptr));
  g_rng_seed = seed;
  g_rng_state = seed_from_double(seed);
}

double rng_current_seed() { return g_rng_seed; }
uint64_t rng_current_state() { return g_rng_state; }

double num_rnd(double x) {
  if (rt_is_null(x)) return rt_null_value();
  if (x <= 0) return 0.0;
  // Scaling by infinity would give infinity, or NaN for a draw of 0, so the largest finite double
  // stands in for x.
  if (std::isinf(x)) return rng_uniform() * kDoubleMax;
  return rng_uniform() * x;
}

double num_random_pick(int32_t count, const double* values) {
  if (count <= 0) return 0.0;
  // Drawn before the null check, so a null list still uses up a step when count is above 1.
  int32_t k = rng_random_below(count);
  if (!values) return rt_null_value();
  double v = values[k];
  return rt_is_null(v) ? rt_null_value() : v;
}
