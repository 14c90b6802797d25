// Radix-2 decimation-in-time FFT over interleaved complex doubles.
#include "runtime/numeric/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"

// Computes Fourier transforms in place: fft_2d runs fft_in_place over the rows, then copies out,
// transforms and writes back one column at a time. Lengths must be powers of two, which
// fft_size_pow2 finds by doubling, so 5 becomes 8; its cap stops the shift before int32_t
// overflows, so a larger n gets back 2^30. Nothing is scaled, so a forward and an inverse pass
// together multiply the data by the cell count.
int32_t fft_size_pow2(int32_t n) {
  int32_t p = 1;
  while (p < n && p < kFftMaxSide) p <<= 1;
  return p;
}

void fft_in_place(double* p, int64_t n, bool inverse) {
  if (n <= 1) return;
  // Bit-reversal permutation: j counts i with its bits reversed.
  for (int64_t i = 1, j = 0; i < n; ++i) {
    int64_t bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
    // A pair comes up twice, for n = 8 as (1,4) and later (4,1); swapping at one of the two keeps
    // the second from undoing the first.
    if (i < j) {
      std::swap(p[2 * i], p[2 * j]);
      std::swap(p[2 * i + 1], p[2 * j + 1]);
    }
  }
  const double sign = inverse ? 2.0 : -2.0;
  for (int64_t b = 2; b <= n; b <<= 1) {
    const double theta = sign * std::numbers::pi / static_cast<double>(b);
    const double step_re = std::cos(theta);
    const double step_im = std::sin(theta);
    const int64_t half = b / 2;
    for (int64_t s = 0; s < n; s += b) {
      double w_re = 1;
      double w_im = 0;
      for (int64_t i = 0; i < half; ++i) {
        double* u = p + 2 * (s + i);
        double* v = p + 2 * (s + i + half);
        const double v_re = v[0] * w_re - v[1] * w_im;
        const double v_im = v[0] * w_im + v[1] * w_re;
        // v is written first because u must still supply its old value to both results.
        v[0] = u[0] - v_re;
        v[1] = u[1] - v_im;
        u[0] += v_re;
        u[1] += v_im;
        // The next line still needs the old w_re, hence the temporary.
        const double next_re = w_re * step_re - w_im * step_im;
        w_im = w_re * step_im + w_im * step_re;
        w_re = next_re;
      }
    }
  }
}

double* fft_alloc_doubles(uint64_t count, const char* on_refused) {
  uint64_t bytes = 0;
  if (mem_mul_overflows(count, sizeof(double), &bytes) || bytes > SIZE_MAX) rt_raise_error(on_refused);
  if (mem_limit_is_active()) {
    uint64_t total = 0;
    if (mem_add_overflows(mem_used_bytes(), bytes, &total) || total > mem_limit_bytes()) {
      rt_raise_error(on_refused);
    }
  }
  return static_cast<double*>(mem_calloc(static_cast<size_t>(count), sizeof(double)));
}

void fft_2d(double* buffer, int32_t w, int32_t h, bool inverse, const char* on_refused) {
  for (int64_t y = 0; y < h; ++y) fft_in_place(buffer + 2 * y * w, w, inverse);
  // A single row needs no column pass, so no temporary is allocated.
  if (h <= 1) return;
  double* column = fft_alloc_doubles(2 * static_cast<uint64_t>(h), on_refused);
  for (int64_t x = 0; x < w; ++x) {
    for (int64_t y = 0; y < h; ++y) {
      column[2 * y] = buffer[2 * (y * w + x)];
      column[2 * y + 1] = buffer[2 * (y * w + x) + 1];
    }
    fft_in_place(column, h, inverse);
    for (int64_t y = 0; y < h; ++y) {
      buffer[2 * (y * w + x)] = column[2 * y];
      buffer[2 * (y * w + x) + 1] = column[2 * y + 1];
    }
  }
  mem_free(column);
}
