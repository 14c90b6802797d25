// The runtime's one random generator: the Park-Miller minimal standard sequence
// (multiplier 16807, modulus 2^31 - 1). RND, CHOICE, SHUFFLE, the text SHUFFLE and
// UNSHUFFLE and the Buddhabrot generator all draw from the same state.
#pragma once

#include <cstdint>

constexpr uint64_t kRngModulus = 2147483647u;
constexpr uint64_t kRngMultiplier = 16807u;

// One step; returns the new state (1..2147483646). A state of 0 behaves as 1.
uint64_t rng_next();
// One step, mapped to [0, 1): (state - 1) / 2147483646.
double rng_uniform();
// n > 1: one step, state mod n; n <= 1: 0 without a step.
int32_t rng_random_below(int32_t n);
// Folds the seed's bit pattern into a state 1..2147483646 (pure).
uint64_t seed_from_double(double seed);
// SRAND: fatal "SRAND requires a finite non-NULL seed" for NULL or infinities; -0 is
// stored as +0.
void cmd_srand(double seed);
// RANDOMIZE and start-up: seeds from the current time in whole seconds since 1970.
void rng_seed_from_clock();
// The last seed (what "__RANDSEED" reports).
double rng_current_seed();
// The raw state, for tests and diagnostics.
uint64_t rng_current_state();

// RND(x): NULL for NULL; 0 without a step for x <= 0; uniform in [0, x).
double num_rnd(double x);
// CHOICE over listed numbers: count <= 0 gives 0 without a step; otherwise one of the
// count values (returned as passed, NULL included).
double num_random_pick(int32_t count, const double* values);
// CHOICE over an array: any slot from OPTION BASE to the upper index, as a number;
// NULL without a step for an array with no slots; fatal "Array not found".
double num_random_element(const char* name);
