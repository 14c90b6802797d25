// The radix-2 complex FFT the image spectrum operations run on: interleaved real and
// imaginary doubles, transformed in place, unnormalised in both directions.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest padded side.
constexpr int32_t kFftMaxSide = int32_t{1} << 30;

// The smallest power of two >= n, starting at 1, at most 2^30.
int32_t fft_size_pow2(int32_t n);
// One-dimensional transform of n complex values (n a power of two) in place: bit-reversal
// permutation, then butterflies whose twiddle advances by one complex multiplication per
// step. Forward uses exp(-2*pi*i*k*t/n), inverse exp(+...); neither scales.
void fft_in_place(double* p, int64_t n, bool inverse);
// Transforms every one of the h rows of w cells, then every column (through one column
// temporary of h cells). on_refused: the fatal message when the temporary would pass the
// memory limit.
void fft_2d(double* buffer, int32_t w, int32_t h, bool inverse, const char* on_refused);
// A zeroed tracked block of count doubles, or the fatal message when the block would pass
// the active memory limit (the allocator's own fatal error for any other refusal).
double* fft_alloc_doubles(uint64_t count, const char* on_refused);
