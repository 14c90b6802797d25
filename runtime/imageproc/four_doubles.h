// Four doubles as one value for the hot loops of the effects (GCC vector extensions): each
// operation works lane by lane and rounds as the same operation on one double does, so a
// loop over groups of four gives the bits of the loop over single values.
#pragma once

typedef double v4d __attribute__((vector_size(32)));
// Four doubles anywhere in a column of doubles: loads and stores through it need no alignment.
typedef double v4d_at __attribute__((vector_size(32), aligned(8), may_alias));

// The four doubles from p on, to read or to assign.
inline const v4d_at& four(const double* p) { return *reinterpret_cast<const v4d_at*>(p); }
inline v4d_at& four(double* p) { return *reinterpret_cast<v4d_at*>(p); }

// v held in 0..1 lane by lane as color_clamp01 holds a double (below 0 is 0, above 1 is 1,
// anything else, a NaN too, stays).
inline void four_clamp01(v4d& v) {
  const v4d zero{}, one = {1, 1, 1, 1};
  v = v < zero ? zero : v > one ? one : v;
}
