// Pixel samplers over a working buffer (w*h*4 doubles, index (y*w + x)*4 + c). The resize
// sampler clamps taps to the nearest edge pixel; the rotation and transform samplers give a
// caller's fill value outside the image. None clamps its result to the channel range.
#pragma once

#include <cstdint>

// Interpolation codes of parse_interpolation.
enum ImageInterpolation : int32_t {
  kInterpNearest = 0,
  kInterpBilinear = 1,
  kInterpBicubic = 2,
  kInterpPixelArt = 3,
};

// Channel c of pixel (x, y) when the buffer exists, the pixel lies inside and 0 <= c < 4;
// otherwise fill.
double fetch_pixel_or_fill(const double* buffer, int32_t w, int32_t h, int32_t x, int32_t y,
                           int32_t channel, double fill);
// Channel c at (clamp(x, 0, w-1), clamp(y, 0, h-1)); 0 for a missing buffer, w < 1, h < 1 or
// a channel outside 0..3.
double fetch_pixel_clamped(const double* buffer, int32_t w, int32_t h, int32_t x, int32_t y,
                           int32_t channel);
// Keys cubic convolution weight with a = -0.5 (1 at 0, 0 at 1 and at 2 and beyond).
double bicubic_weight(double t);
// Value at the real position (x, y) by the interpolation code, every tap edge-clamped.
double sample_resize(const double* buffer, int32_t w, int32_t h, double x, double y,
                     int32_t channel, int32_t interpolation);
// Nearest (mode 0) or bilinear (other modes) value; fill for positions more than 2 pixels
// outside, and fill as the value of every tap outside the image.
double sample_rotate(const double* buffer, int32_t w, int32_t h, double x, double y,
                     int32_t channel, int32_t mode, double fill);
// Bicubic value with fill outside, as sample_rotate.
double sample_bicubic(const double* buffer, int32_t w, int32_t h, double x, double y,
                      int32_t channel, double fill);
// Bicubic value in which every tap outside the image takes the nearest edge pixel (no range
// test, no fill); 0 for a missing buffer, w < 1, h < 1 or a channel outside 0..3.
double sample_bicubic_clamped(const double* buffer, int32_t w, int32_t h, double x, double y,
                              int32_t channel);
