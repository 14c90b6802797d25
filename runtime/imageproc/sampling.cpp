// The per-channel samplers of the geometry operations: the plain form of each rule, which
// the four-channel samplers of sample_rows.h match value for value. They allocate nothing.
#include "runtime/imageproc/sampling.h"

#include <algorithm>
#include <cmath>

#include "runtime/imageproc/sample_rows.h"

namespace {

using sample_rows::add_offset;
using sample_rows::floor_to_int;
using sample_rows::outside_margin;

}  // namespace

double fetch_pixel_or_fill(const double* buffer, int32_t w, int32_t h, int32_t x, int32_t y,
                           int32_t channel, double fill) {
  if (buffer == nullptr || x < 0 || y < 0 || x >= w || y >= h || channel < 0 || channel > 3) {
    return fill;
  }
  // y is widened before the product because y * w can exceed 32 bits. For w = 5, pixel (2, 1) and
  // channel 3 the index is (1 * 5 + 2) * 4 + 3 = 31.
  return buffer[(static_cast<int64_t>(y) * w + x) * 4 + channel];
}

double fetch_pixel_clamped(const double* buffer, int32_t w, int32_t h, int32_t x, int32_t y,
                           int32_t channel) {
  // The size test has to come before the clamps: with w = 0 they would leave x at -1 and the index
  // would fall before the buffer.
  if (buffer == nullptr || w < 1 || h < 1 || channel < 0 || channel > 3) return 0.0;
  if (x < 0) x = 0;
  if (x > w - 1) x = w - 1;
  if (y < 0) y = 0;
  if (y > h - 1) y = h - 1;
  return buffer[(static_cast<int64_t>(y) * w + x) * 4 + channel];
}

double bicubic_weight(double t) { return sample_rows::cubic_weight(t); }

double sample_resize(const double* buffer, int32_t w, int32_t h, double x, double y,
                     int32_t channel, int32_t interpolation) {
  // The two single-tap rules differ in rounding: x = 2.7 reads column 2 here and column 3 under
  // kInterpNearest, whose added 0.5 sends halves upward.
  if (interpolation == kInterpPixelArt) {
    return fetch_pixel_clamped(buffer, w, h, floor_to_int(x), floor_to_int(y), channel);
  }
  if (interpolation == kInterpNearest) {
    return fetch_pixel_clamped(buffer, w, h, floor_to_int(x + 0.5), floor_to_int(y + 0.5),
                               channel);
  }
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  if (interpolation == kInterpBicubic) {
    double total = 0.0;
    double weight_sum = 0.0;
    for (int32_t i = -1; i <= 2; ++i) {
      const int32_t ty = add_offset(y0, i);
      // The weight is measured from the same ty that is fetched, so position and weight stay in
      // step. Halfway between two pixels the four weights along an axis are -0.0625, 0.5625,
      // 0.5625 and -0.0625; taps 0, 255, 255, 0 then give 286.875, above the input range.
      const double wy = bicubic_weight(static_cast<double>(ty) - y);
      for (int32_t j = -1; j <= 2; ++j) {
        const int32_t tx = add_offset(x0, j);
        const double weight = bicubic_weight(static_cast<double>(tx) - x) * wy;
        weight_sum += weight;
        total += weight * fetch_pixel_clamped(buffer, w, h, tx, ty, channel);
      }
    }
    // Dividing by the sum makes the weights add up to 1; a sum near zero cannot serve as divisor,
    // so the floor pixel stands in.
    if (std::fabs(weight_sum) < 1e-12) return fetch_pixel_clamped(buffer, w, h, x0, y0, channel);
    return total / weight_sum;
  }
  const double fx = x - x0;
  const double fy = y - y0;
  const int32_t x1 = add_offset(x0, 1);
  const int32_t y1 = add_offset(y0, 1);
  const double a = fetch_pixel_clamped(buffer, w, h, x0, y0, channel);
  const double b = fetch_pixel_clamped(buffer, w, h, x1, y0, channel);
  const double c = fetch_pixel_clamped(buffer, w, h, x0, y1, channel);
  const double d = fetch_pixel_clamped(buffer, w, h, x1, y1, channel);
  // Rows are blended first, then the two results: a = 10, b = 20 and fx = 0.25 give a top of 12.5.
  const double top = a + (b - a) * fx;
  const double bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

double sample_rotate(const double* buffer, int32_t w, int32_t h, double x, double y,
                     int32_t channel, int32_t mode, double fill) {
  if (outside_margin(w, h, x, y)) return fill;
  if (mode == 0) {
    return fetch_pixel_or_fill(buffer, w, h, floor_to_int(x + 0.5), floor_to_int(y + 0.5),
                               channel, fill);
  }
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  const double fx = x - x0;
  const double fy = y - y0;
  // Taps outside count as fill, so an edge fades into it: at x = -0.5 with fill 0 and a first
  // pixel of 200, a is 0, b is 200 and top is 100.
  const double a = fetch_pixel_or_fill(buffer, w, h, x0, y0, channel, fill);
  const double b = fetch_pixel_or_fill(buffer, w, h, x0 + 1, y0, channel, fill);
  const double c = fetch_pixel_or_fill(buffer, w, h, x0, y0 + 1, channel, fill);
  const double d = fetch_pixel_or_fill(buffer, w, h, x0 + 1, y0 + 1, channel, fill);
  const double top = a + (b - a) * fx;
  const double bottom = c + (d - c) * fx;
  return top + (bottom - top) * fy;
}

double sample_bicubic(const double* buffer, int32_t w, int32_t h, double x, double y,
                      int32_t channel, double fill) {
  if (outside_margin(w, h, x, y)) return fill;
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  double total = 0.0;
  double weight_sum = 0.0;
  for (int32_t i = -1; i <= 2; ++i) {
    const double wy = bicubic_weight(static_cast<double>(y0 + i) - y);
    for (int32_t j = -1; j <= 2; ++j) {
      const double weight = bicubic_weight(static_cast<double>(x0 + j) - x) * wy;
      // Fill taps add their weight too, so near the border the fill takes its share of the
      // average.
      weight_sum += weight;
      total += weight * fetch_pixel_or_fill(buffer, w, h, x0 + j, y0 + i, channel, fill);
    }
  }
  if (std::fabs(weight_sum) < 1e-12) {
    return fetch_pixel_or_fill(buffer, w, h, x0, y0, channel, fill);
  }
  return total / weight_sum;
}

double sample_bicubic_clamped(const double* buffer, int32_t w, int32_t h, double x, double y,
                              int32_t channel) {
  if (buffer == nullptr || w < 1 || h < 1 || channel < 0 || channel > 3) return 0.0;
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  double total = 0.0;
  double weight_sum = 0.0;
  for (int32_t i = -1; i <= 2; ++i) {
    // The weight uses the unclamped tap position; the clamp below changes only which pixel is
    // read. With w = 4 and x = 3.5 the taps 2, 3, 4, 5 keep distances -1.5 to 1.5 but read columns
    // 2, 3, 3, 3.
    const double wy = bicubic_weight(static_cast<double>(y0) + i - y);
    // The sum is formed in 64 bits so that y0 + i cannot overflow before it is clamped.
    const int32_t ty = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(y0) + i, 0, h - 1));
    for (int32_t j = -1; j <= 2; ++j) {
      const double weight = bicubic_weight(static_cast<double>(x0) + j - x) * wy;
      const int32_t tx = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(x0) + j, 0, w - 1));
      weight_sum += weight;
      total += weight * buffer[(static_cast<int64_t>(ty) * w + tx) * 4 + channel];
    }
  }
  if (std::fabs(weight_sum) < 1e-12) return fetch_pixel_clamped(buffer, w, h, x0, y0, channel);
  return total / weight_sum;
}
