// Sample count, nearest-colour search and the k-means rounds of the colour quantiser.
#include "runtime/imageproc/palette_colors.h"

#include <algorithm>

#include "runtime/core/memory.h"

// Reduces a set of colours to a few representative ones. The sample count bounds the work, evenly
// spaced samples become the first centres, and each round assigns the samples through the
// nearest-colour search before moving the centres to their means. Nothing here is random, so equal
// input gives equal centres.
int32_t color_sample_count(int64_t pixel_count, int32_t colour_count) {
  int64_t samples = pixel_count < kColorMaxSamples ? pixel_count : kColorMaxSamples;
  if (samples < colour_count) samples = colour_count;
  if (samples < 1) samples = 1;
  return static_cast<int32_t>(samples);
}

int32_t color_nearest_index(const PaletteColor* palette, int32_t count, double r, double g,
                            double b) {
  if (palette == nullptr || count <= 0) return 0;
  int32_t best = 0;
  double best_distance = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double dr = r - palette[i].r;
    const double dg = g - palette[i].g;
    const double db = b - palette[i].b;
    const double distance = dr * dr + dg * dg + db * db;
    // Strictly smaller: the first of equal distances keeps the place.
    if (i == 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

int32_t kmeans_palette_from_samples(const PaletteColor* samples, int32_t m, int32_t n,
                                    PaletteColor* centres) {
  if (samples == nullptr || centres == nullptr || m <= 0 || n <= 0) return 0;
  if (n > m) n = m;
  for (int32_t j = 0; j < n; ++j) {
    // For m = 10 and n = 4 this picks samples 0, 2, 5 and 7. The 64-bit product cannot overflow,
    // and n <= m keeps the indices distinct and below m.
    centres[j] = samples[static_cast<int64_t>(j) * m / n];
  }
  rt::vector<double> sums(static_cast<size_t>(n) * 3);
  rt::vector<int32_t> members(static_cast<size_t>(n));
  for (int32_t round = 0; round < kKmeansRounds; ++round) {
    std::fill(sums.begin(), sums.end(), 0.0);
    std::fill(members.begin(), members.end(), 0);
    for (int32_t i = 0; i < m; ++i) {
      const PaletteColor& s = samples[i];
      // The centres stay fixed while samples are assigned; they move only in the loop after this
      // one, so sample order does not affect the assignment.
      const int32_t k = color_nearest_index(centres, n, s.r, s.g, s.b);
      sums[k * 3 + 0] += s.r;
      sums[k * 3 + 1] += s.g;
      sums[k * 3 + 2] += s.b;
      ++members[k];
    }
    for (int32_t k = 0; k < n; ++k) {
      // Dividing by zero members would make the centre NaN, and a NaN distance at index 0 would
      // then win every later search.
      if (members[k] == 0) continue;
      centres[k].r = sums[k * 3 + 0] / members[k];
      centres[k].g = sums[k * 3 + 1] / members[k];
      centres[k].b = sums[k * 3 + 2] / members[k];
    }
  }
  return n;
}
