// Sample count and nearest-colour search of the colour quantiser.
#include "runtime/imagefile/palette_colors.h"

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
