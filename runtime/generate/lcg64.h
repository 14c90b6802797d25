// The private 64-bit generator of the tree, fern and Sierpinski commands: a state seeded
// per call from a number's bit pattern, independent of RND and SRAND, so the same seed draws
// the same picture whatever the program did with RND.
#pragma once

#include <cstdint>

// The state a zero seed pattern is replaced by, and where the carpet's chaos game starts.
inline constexpr uint64_t kLcg64ZeroSeed = 0x9e3779b97f4a7c15ull;
inline constexpr uint64_t kLcg64Multiplier = 0x5851f42d4c957f2dull;

struct Lcg64State {
  uint64_t state;
};

// The state of seed s: its IEEE-754 bits b as b XOR (b >> 32), kLcg64ZeroSeed when that is
// 0 (so 0.0 and -0.0 start apart). The commands replace a NULL or infinite seed by 1.0
// before calling this.
Lcg64State gen_lcg64_seed(double seed);
// state := state * kLcg64Multiplier + 1 (mod 2^64); returns the new state.
uint64_t gen_lcg64_next(Lcg64State* state);
// (gen_lcg64_next >> 11) / 2^53: a double in [0, 1).
double gen_lcg64_unit(Lcg64State* state);
// 0 without touching the state when x is not above 0 or is infinite (NaN included);
// otherwise (2u - 1) * x for u = gen_lcg64_unit, a value in [-x, x).
double gen_lcg64_jitter(Lcg64State* state, double x);
