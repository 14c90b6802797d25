// Lanes of numbers as one value, for the hot loops cloned by PLAT_WIDE_LOOPS (GCC and clang
// vector extensions). Each operation works lane by lane and rounds as the same operation on
// one number does, so a loop over groups of lanes gives the bits of the loop over single
// values. Pass them through pointers or references between functions: a vector passed by
// value would change the calling convention between the clones.
#pragma once

#include <cstdint>

typedef double V4d __attribute__((vector_size(32)));
typedef int64_t V4l __attribute__((vector_size(32)));
typedef int32_t V4i __attribute__((vector_size(16)));
typedef int64_t V2l __attribute__((vector_size(16)));
typedef int32_t V8i __attribute__((vector_size(32)));
typedef uint16_t V8u16 __attribute__((vector_size(16)));
typedef uint8_t V16u8 __attribute__((vector_size(16)));
// Four doubles at any double's address: loads and stores through it need no alignment.
typedef double V4dAt __attribute__((vector_size(32), aligned(8), may_alias));

// The four doubles from p on, to read or to assign.
inline const V4dAt& four(const double* p) { return *reinterpret_cast<const V4dAt*>(p); }
inline V4dAt& four(double* p) { return *reinterpret_cast<V4dAt*>(p); }

// v held in 0..1 lane by lane as a double is clamped there (below 0 is 0, above 1 is 1,
// anything else, a NaN too, stays).
inline void four_clamp01(V4d& v) {
  const V4d zero{}, one = {1, 1, 1, 1};
  v = v < zero ? zero : v > one ? one : v;
}

// The magnitudes of v lane by lane, as std::fabs gives them (the sign bit cleared: a NaN
// stays a NaN).
inline void four_fabs(const V4d& v, V4d* a) {
  const V4l magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  *a = reinterpret_cast<V4d>(reinterpret_cast<V4l>(v) & magnitude);
}

// The magnitudes of v lane by lane in *a (as four_fabs gives them), and all
// ones in the lanes of *whole where they are whole numbers, zeros elsewhere. From 2^52 on
// every double is one (the infinity too: callers bound it away); below, adding and taking
// away 2^52 leaves exactly the whole numbers as they were. A NaN is none.
inline void four_whole_magnitudes(const V4d& v, V4d* a, V4l* whole) {
  const V4d two52 = {4503599627370496.0, 4503599627370496.0, 4503599627370496.0,
                     4503599627370496.0};
  four_fabs(v, a);
  *whole = (*a >= two52) | ((*a + two52) - two52 == *a);
}

// The largest whole numbers not above v lane by lane, as std::floor gives them (a NaN, -0
// and the infinities stay). Below 2^52 in magnitude, adding and taking away 2^52 rounds the
// magnitude to a whole number, which with v's sign is one too large where it went above v;
// from 2^52 on every double is whole.
inline void four_floor(V4d* v) {
  const V4l sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  const V4d two52 = {4503599627370496.0, 4503599627370496.0, 4503599627370496.0,
                     4503599627370496.0};
  const V4d one = {1, 1, 1, 1};
  V4d a;
  four_fabs(*v, &a);
  const V4d near = reinterpret_cast<V4d>(reinterpret_cast<V4l>((a + two52) - two52) |
                                         (reinterpret_cast<V4l>(*v) & sign));
  const V4d whole = near > *v ? near - one : near;
  *v = a < two52 ? whole : *v;
}

// All ones in the lanes of *zero where v holds -0, zeros elsewhere.
inline void four_negative_zero(const V4d& v, V4l* zero) {
  const V4l sign = {INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN};
  *zero = reinterpret_cast<V4l>(v) == sign;
}
