// The Buddhabrot of CREATEIMAGE: the density of escaping Mandelbrot orbits of random points
// drawn from the program's own RND generator (seeded with SRAND, so the picture is
// reproducible and RND moves on by two draws per sample), scaled logarithmically, through a
// gamma and a colour ramp, written as 0..255 values.
#pragma once

#include <cstdint>

enum : int32_t {
  kGenBuddhaGray = 0,
  kGenBuddhaClassic = 1,
  kGenBuddhaFire = 2,
  kGenBuddhaOcean = 3,
};

// Checks viewWidth (finite, above 0), maxIter and samples (finite, rounded, at least 1)
// before the target is touched; then the colour and gamma notes, then SRAND(seed) (a NULL or
// infinite seed is its fatal error, pixels unchanged), then samples points and draws.
void cmd_createimage_buddhabrot(const char* name, double cx, double cy, double viewWidth,
                                double maxIter, double samples, const char* colorMode,
                                double gammaValue, double seed);
// GRAY (default), CLASSIC, FIRE or OCEAN; an unknown word gives GRAY with one note. The
// canonical word of the result goes to *canonical when given.
int32_t gen_parse_buddhabrot_color_mode(const char* word, const char** canonical);
// The gamma used: the value when finite and above 0, else 1.0 with one note.
double gen_parse_buddhabrot_gamma(double gammaValue);
// The ramp of colorMode at v (NaN or infinite taken as 0, clamped to 0..1).
void gen_buddhabrot_color(int32_t colorMode, double v, double* r, double* g, double* b);
