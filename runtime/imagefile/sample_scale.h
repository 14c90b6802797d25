// Pixel-array samples to file samples, one rule for every output: the maximum a picture's
// samples are read against, and a sample as an 8- or 16-bit value. SAVEIMAGE and its
// writers (PSD included), the PDF images, the movie frames and the barcode reader share it.
#pragma once

#include <cstdint>
#include <limits>

struct ArrayDesc;

// The scale of a picture's samples: 1 for pixel mode 0 when every sample lies in 0..1
// (unit_range); else the array's valueMax when positive and finite; else 65535 for mode
// 2, 1 for mode 0 and 255 otherwise.
double imgfile_value_max(const ArrayDesc* array, int32_t pixel_mode, bool unit_range);
// A sample as a byte: NULL counts as 0, a maximum that is not positive and finite as 255;
// value / max x 255 limited to 0..255, rounded half up. Inline: the movie writer calls it
// for every sample of every frame.
inline unsigned char imgfile_scale_to_u8(double value, double max) {
  if (value != value) value = 0.0;
  if (!(max > 0) || !(max < std::numeric_limits<double>::infinity())) max = 255.0;
  double x = value / max * 255.0;
  if (x < 0) x = 0;
  if (x > 255) x = 255;
  return static_cast<unsigned char>(x + 0.5);  // x >= 0: truncation is floor
}
// The same as a 16-bit sample: NULL counts as 0, a maximum that is not positive and finite
// as 65535; value / max x 65535 limited to 0..65535, rounded half up.
uint16_t scale_sample_to_u16(double value, double max);
