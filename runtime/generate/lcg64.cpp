// The private 64-bit generator (see lcg64.h).
#include "runtime/generate/lcg64.h"

#include <cmath>
#include <cstring>

// Seeds and steps a 64-bit linear congruential generator whose successive states supply unit
// fractions and symmetric jitter; each draw moves the caller's state on by one step.
Lcg64State gen_lcg64_seed(double seed) {
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  uint64_t s = bits ^ (bits >> 32);
  return Lcg64State{s == 0 ? kLcg64ZeroSeed : s};
}

uint64_t gen_lcg64_next(Lcg64State* state) {
  state->state = state->state * kLcg64Multiplier + 1;
  return state->state;
}

double gen_lcg64_unit(Lcg64State* state) {
  // The shift leaves 53 bits, which a double holds exactly.
  return static_cast<double>(gen_lcg64_next(state) >> 11) / 9007199254740992.0;
}

double gen_lcg64_jitter(Lcg64State* state, double x) {
  if (!(x > 0) || std::isinf(x)) return 0;
  double u = gen_lcg64_unit(state);
  return (2 * u - 1) * x;
}
