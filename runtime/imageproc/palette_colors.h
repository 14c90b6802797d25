// Palette colours and the two small quantiser helpers shared by palette extraction, colour
// reduction and the indexed-colour writers: the k-means sample count, the nearest entry and
// the k-means rounds over gathered samples.
#pragma once

#include <cstdint>

// One palette entry, channel values on the image's own scale.
struct PaletteColor {
  double r;
  double g;
  double b;
};

// Largest number of pixels a k-means run samples.
inline constexpr int32_t kColorMaxSamples = 4096;
// The 4 x 4 ordered-dither (Bayer) matrix of every ordered mapping, rows by y mod 4.
inline constexpr int kBayer4x4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Fixed number of k-means rounds; there is no convergence test.
inline constexpr int32_t kKmeansRounds = 6;

// Number of k-means samples for pixel_count pixels and colour_count centres:
// min(pixel_count, 4096), raised to colour_count when that is larger, and at least 1.
int32_t color_sample_count(int64_t pixel_count, int32_t colour_count);

// Index of the entry with the smallest squared RGB distance to (r, g, b); the lowest index
// wins a tie. 0 for a null palette or a count of 0 or less.
int32_t color_nearest_index(const PaletteColor* palette, int32_t count, double r, double g,
                            double b);

// k-means over the samples: n initial centres at samples floor(j*m/n), exactly six rounds of
// nearest assignment (lowest index wins ties) and mean update (an empty cluster keeps its
// centre). n is lowered to m. Returns the number of centres written.
int32_t kmeans_palette_from_samples(const PaletteColor* samples, int32_t m, int32_t n,
                                    PaletteColor* centres);
