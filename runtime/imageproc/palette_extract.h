// IMAGE("パレット抽出"): a palette image of N colours taken from a pixel array, by k-means
// over at most 4096 sampled pixels (2..4096 colours) or as a fixed RGB grid (32768, 65536).
#pragma once

#include <cstdint>

#include "runtime/imageproc/palette_colors.h"

struct ArrayDesc;

inline constexpr int32_t kPaletteMaxKmeans = 4096;
inline constexpr int32_t kPaletteGrid15 = 32768;  // 32 x 32 x 32
inline constexpr int32_t kPaletteGrid16 = 65536;  // 32 x 64 x 32

// Samples the source's pixels (every step-th pixel, alpha ignored) and runs the k-means.
// Returns the number of centres produced (0 for n <= 0 or no pixels).
int32_t kmeans_palette_from_pixels(const ArrayDesc* source, int32_t n, PaletteColor* centres,
                                   int32_t capacity);
// Fills the regular grid of 32768 or 65536 colours (red outermost, blue innermost).
void palette_fill_grid(int32_t count, double value_max, PaletteColor* entries);
// Writes the palette image (count x 1, alpha valueMax) into the named array; a count of 0
// or less writes one entry. Returns the entries written.
int32_t store_palette_array(const char* name, const PaletteColor* entries, int32_t count,
                            double value_max);
// Width, height, zeroed FFT block, valueMax, pixelMode from valueMax and the used count.
void palette_image_set_metadata(ArrayDesc* array, int32_t width, int32_t height,
                                double value_max);
// pixelMode that goes with a valueMax: 0 for (0, 1], 1 for (1, 255] and for a valueMax that
// is not finite or not positive, 2 above 255.
int32_t palette_pixel_mode_for(double value_max);

// IMAGE("パレット抽出"): colour_count is rounded to the nearest integer; anything but
// 2..4096, 32768 and 65536 is fatal. The palette goes to the destination, or replaces the
// source itself when to_source is not 0.
void cmd_image_palette_extraction(const char* destination, const char* source,
                                  int32_t to_source, double colour_count);
