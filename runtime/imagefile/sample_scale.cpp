// The sample scaling every image output shares (see sample_scale.h).
#include "runtime/imagefile/sample_scale.h"

#include <cmath>

#include "runtime/core/arrays.h"

// Chooses the maximum that a picture's samples are divided by, and converts single samples to 16
// bits against such a maximum.
double imgfile_value_max(const ArrayDesc* array, int32_t pixel_mode, bool unit_range) {
  if (pixel_mode == 0 && unit_range) return 1.0;
  if (array && array->image.valueMax > 0 && std::isfinite(array->image.valueMax)) return array->image.valueMax;
  if (pixel_mode == 2) return 65535.0;
  if (pixel_mode == 0) return 1.0;
  return 255.0;
}

uint16_t scale_sample_to_u16(double value, double max) {
  // NaN passes both limit tests below, so it must be replaced first. For scale, 128 of 255 becomes
  // 32896.
  if (std::isnan(value)) value = 0.0;
  if (!(max > 0) || !std::isfinite(max)) max = 65535.0;
  double x = value / max * 65535.0;
  if (x < 0) x = 0;
  if (x > 65535) x = 65535;
  return static_cast<uint16_t>(std::floor(x + 0.5));
}
