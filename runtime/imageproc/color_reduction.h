// FILTER("減色"): every pixel's colour becomes the nearest colour of a palette image, directly,
// with a 4 x 4 ordered dither or with Floyd-Steinberg error diffusion; alpha stays.
#pragma once

#include <cstdint>

#include "runtime/imageproc/palette_colors.h"

inline constexpr int32_t kReducePaletteCapacity = 4096;

enum ReductionMode : int32_t { kReduceNone = 0, kReduceOrdered = 1, kReduceFs = 2 };

// Mode code of a word (an empty word is NONE); -1 for an unknown word.
int32_t parse_reduction_mode(const char* word);

// The distinct visible colours of a pixel array in row-major order of first occurrence
// (alpha within 1e-12 of 0 is invisible; colours within 1e-12 per channel are one), at most
// capacity of them. Fatal "Array not found" or "palette image required".
int32_t palette_from_image(const char* palette_name, PaletteColor* entries, int32_t capacity);

// Kernels over a working buffer of RGBA doubles; only R, G, B change.
// NONE: every complete group of four among the first `elements` values.
void reduce_nearest(double* rgba, int64_t elements, const PaletteColor* palette, int32_t count);
// ORDERED: the width x height pixels with the Bayer offset ((M + 0.5)/16 - 0.5) * spread.
void reduce_ordered(double* rgba, int32_t width, int32_t height, const PaletteColor* palette,
                    int32_t count, double spread);
// FS: left-to-right error diffusion on every row (7, 3, 5, 1 sixteenths), unclamped.
void reduce_floyd_steinberg(double* rgba, int32_t width, int32_t height,
                            const PaletteColor* palette, int32_t count);

// Maps the source (or, with in_place 0, a copy in the destination) to the palette.
void filter_reduce_colours(const char* destination, const char* source, int32_t in_place,
                           const PaletteColor* entries, int32_t count, const char* mode);
// Builds the palette from the palette image, then filter_reduce_colours.
void cmd_filter_color_reduction(const char* destination, const char* source, int32_t in_place,
                                const char* palette_name, const char* mode);
