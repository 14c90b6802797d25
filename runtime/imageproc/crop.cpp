// IMAGE crop. Rectangle modes produce a smaller image; CIRCLE and ELLIPSE keep the size and
// multiply alpha by a mask sampled at pixel centres.
#include "runtime/imageproc/crop.h"

#include <cmath>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/draw/pixels.h"

namespace {

struct WordCode {
  const char* word;
  int32_t code;
};

// Several words may share a code. The list is searched from the top and the first match decides.
constexpr WordCode kCropWords[] = {
    {"RECT", kCropRect},     {"割合", kCropPercent},   {"PERCENT", kCropPercent},
    {"%", kCropPercent},     {"サイズ", kCropSize},     {"SIZE", kCropSize},
    {"中央", kCropCenter},     {"CENTER", kCropCenter}, {"比率", kCropAspect},
    {"ASPECT", kCropAspect}, {"円形", kCropCircle},     {"円", kCropCircle},
    {"CIRCLE", kCropCircle}, {"楕円", kCropEllipse},    {"ELLIPSE", kCropEllipse},
};

// Below this difference an image already has the requested aspect ratio.
constexpr double kAspectTolerance = 1e-12;

bool all_given(double a, double b) { return !rt_is_null(a) && !rt_is_null(b); }

// Feather width from an optional argument: NULL or negative count as none.
double feather_of(double value) { return (rt_is_null(value) || value < 0.0) ? 0.0 : value; }

}  // namespace

// An absent or empty word is as unknown as a misspelt one: there is no default mode, and
// cmd_image_crop answers -1 with an empty destination.
int32_t parse_crop_mode(const char* word) {
  if (!text_given(word)) return -1;
  for (const WordCode& entry : kCropWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

// Computes the edges as doubles, clamps them to the image and floors them to a rectangle whose
// right and bottom edges are exclusive. False means a wrong argument count, a NULL, a size that is
// not positive or an empty result; *out is then left alone.
bool crop_compute_rect(int32_t mode, int32_t count, double a, double b, double c, double d,
                       int32_t w, int32_t h, CropRect* out) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  switch (mode) {
    case kCropRect:
      if (count != 4 || !all_given(a, b) || !all_given(c, d)) return false;
      x1 = a, y1 = b, x2 = c, y2 = d;
      break;
    case kCropPercent:
      if (count != 4 || !all_given(a, b) || !all_given(c, d)) return false;
      // The last two percentages are margins from the right and bottom, not positions: on a width
      // of 200, a = 10 and c = 25 keep columns 20 to 149.
      x1 = w * a / 100.0;
      y1 = h * b / 100.0;
      x2 = w - w * c / 100.0;
      y2 = h - h * d / 100.0;
      break;
    case kCropSize:
      // Written as !(c > 0) so that a NaN is refused too.
      if (count != 4 || !all_given(a, b) || !all_given(c, d) || !(c > 0) || !(d > 0)) return false;
      x1 = a, y1 = b, x2 = a + c, y2 = b + d;
      break;
    case kCropCenter:
      if (count != 2 || !all_given(a, b) || !(a > 0) || !(b > 0)) return false;
      // A size larger than the image gives edges outside it, which the clamping trims: 150 on a
      // width of 100 runs from -25 to 125 and ends as the full width.
      x1 = (w - a) / 2.0;
      y1 = (h - b) / 2.0;
      x2 = x1 + a;
      y2 = y1 + b;
      break;
    case kCropAspect: {
      if (count != 2 || !all_given(a, b) || !(a > 0) || !(b > 0)) return false;
      const double r = a / b;
      const double image_ratio = static_cast<double>(w) / h;
      // An image that already fits is taken whole; otherwise rounding in h * r could land just
      // below w and the floor would lose a column.
      if (std::fabs(image_ratio - r) < kAspectTolerance) {
        x1 = 0, y1 = 0, x2 = w, y2 = h;
      } else if (image_ratio > r) {
        // Too wide, so the sides are cut equally: 400 x 300 at 1:1 keeps columns 50 to 349.
        x1 = (w - h * r) / 2.0;
        x2 = x1 + h * r;
        y1 = 0, y2 = h;
      } else {
        // Too tall, so top and bottom are cut equally at full width.
        x1 = 0, x2 = w;
        y1 = (h - w / r) / 2.0;
        y2 = y1 + w / r;
      }
      break;
    }
    default:
      return false;
  }
  // Finite arguments can still overflow in the sums and products above. The test has to come
  // before the clamping, which would turn an infinity into an ordinary border.
  check_finite_parameter(x1);
  check_finite_parameter(y1);
  check_finite_parameter(x2);
  check_finite_parameter(y2);
  x1 = std::fmin(x1, w);
  y1 = std::fmin(y1, h);
  x2 = std::fmax(x2, 0.0);
  y2 = std::fmax(y2, 0.0);
  x1 = std::fmax(x1, 0.0);
  y1 = std::fmax(y1, 0.0);
  x2 = std::fmin(x2, w);
  y2 = std::fmin(y2, h);
  // All four now lie in [0, w] or [0, h], so the conversions are exact and defined.
  const int32_t ix1 = static_cast<int32_t>(std::floor(x1));
  const int32_t iy1 = static_cast<int32_t>(std::floor(y1));
  const int32_t ix2 = static_cast<int32_t>(std::floor(x2));
  const int32_t iy2 = static_cast<int32_t>(std::floor(y2));
  // Also catches reversed edges, rectangles wholly outside the image (both edges clamp to the same
  // border) and ones thinner than the floor can show, such as 10.2 to 10.9.
  if (ix2 <= ix1 || iy2 <= iy1) return false;
  *out = CropRect{ix1, iy1, ix2, iy2};
  return true;
}

// For a circle, a and b are the centre, c the radius and d the optional feather; an ellipse has
// two radii, c and d, and its feather in e. Centre and radii are percentages, the feather is in
// pixels.
bool crop_mask_setup(int32_t mode, int32_t count, double a, double b, double c, double d,
                     double e, int32_t w, int32_t h, CropMask* out) {
  CropMask mask{};
  if (mode == kCropCircle) {
    if (count != 3 && count != 4) return false;
    if (!all_given(a, b) || rt_is_null(c)) return false;
    mask.feather = count == 4 ? feather_of(d) : 0.0;
    // The shorter side is the measure: c = 50 on a 200 x 100 image gives a radius of 50.
    mask.radius = std::fmin(w, h) * c / 100.0;
    if (!(mask.radius > 0)) return false;
  } else if (mode == kCropEllipse) {
    if (count != 4 && count != 5) return false;
    if (!all_given(a, b) || !all_given(c, d)) return false;
    mask.ellipse = true;
    mask.feather = count == 5 ? feather_of(e) : 0.0;
    mask.rx = w * c / 100.0;
    mask.ry = h * d / 100.0;
    if (!(mask.rx > 0) || !(mask.ry > 0)) return false;
  } else {
    return false;
  }
  mask.cx = w * a / 100.0;
  mask.cy = h * b / 100.0;
  *out = mask;
  return true;
}

double crop_mask_at(const CropMask& mask, int32_t x, int32_t y) {
  const double px = x + 0.5;
  const double py = y + 0.5;
  const double f = mask.feather;
  if (!mask.ellipse) {
    const double t = std::sqrt((px - mask.cx) * (px - mask.cx) + (py - mask.cy) * (py - mask.cy));
    // Without a feather the edge is hard and belongs to the inside; this also avoids dividing by
    // zero below.
    if (f <= 0) return t <= mask.radius ? 1.0 : 0.0;
    if (t <= mask.radius - f) return 1.0;
    if (t >= mask.radius) return 0.0;
    // The feather lies inside the radius: with radius 50 and feather 10 alpha is full up to
    // distance 40, half at 45 and zero from 50. A feather wider than the radius leaves even the
    // centre below 1.
    return (mask.radius - t) / f;
  }
  // Distances are scaled by the radii, so t = 1 is the edge in each direction.
  const double dx = (px - mask.cx) / mask.rx;
  const double dy = (py - mask.cy) / mask.ry;
  const double t = std::sqrt(dx * dx + dy * dy);
  if (f <= 0) return t <= 1.0 ? 1.0 : 0.0;
  // The feather in pixels becomes a fraction of the mean radius: radii 60 and 40 with feather 10
  // give g = 0.2, so t = 0.9 yields 0.5.
  const double m = (mask.rx + mask.ry) / 2.0;
  if (m <= 0) return 0.0;
  double g = f / m;
  if (g < 0) g = 0;
  if (t <= 1.0 - g) return 1.0;
  if (t >= 1.0) return 0.0;
  return (1.0 - t) / g;
}

void cmd_image_crop(const char* destination, const char* source, int32_t /*in_place*/,
                    const char* mode_word, int32_t count, double a, double b, double c, double d,
                    double e) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, true, &src)) return;
  const int32_t mode = parse_crop_mode(mode_word);
  // Runs before the mode is judged, so the given values are checked even for an unknown mode or
  // when the mode does not use them.
  for (double value : {a, b, c, d, e}) {
    if (!rt_is_null(value)) check_finite_parameter(value);
  }
  if (mode < 0) {
    pix_make_empty(destination);
    return;
  }
  const int32_t w = src.width;
  const int32_t h = src.height;
  if (mode == kCropCircle || mode == kCropEllipse) {
    CropMask mask{};
    // Unsuitable arguments are no error: the destination simply becomes empty, as for a rectangle
    // that cannot be formed.
    if (!crop_mask_setup(mode, count, a, b, c, d, e, w, h, &mask)) {
      pix_make_empty(destination);
      return;
    }
    double* buffer = image_read_buffer(src);
    double* px = buffer;
    for (int32_t y = 0; y < h; ++y) {
      // The mask multiplies the existing alpha, so transparent pixels stay transparent; the
      // colours are untouched even where alpha drops to 0.
      for (int32_t x = 0; x < w; ++x, px += 4) px[3] *= crop_mask_at(mask, x, y);
    }
    image_store_result(destination, buffer, w, h, src, src.valueMax);
    mem_free(buffer);
    return;
  }
  CropRect rect{};
  if (!crop_compute_rect(mode, count, a, b, c, d, w, h, &rect)) {
    pix_make_empty(destination);
    return;
  }
  double* buffer = image_read_buffer(src);
  const int32_t out_w = rect.x2 - rect.x1;
  const int32_t out_h = rect.y2 - rect.y1;
  double* output = image_alloc_buffer(out_w, out_h);
  double* out = output;
  for (int32_t y = rect.y1; y < rect.y2; ++y) {
    // Rows are found with the full source width as stride, in 64 bits, then out_w pixels are
    // copied from the left edge of the rectangle.
    const double* row = buffer + (static_cast<int64_t>(y) * w + rect.x1) * 4;
    for (int64_t i = 0; i < static_cast<int64_t>(out_w) * 4; ++i) *out++ = row[i];
  }
  mem_free(buffer);
  image_store_result(destination, output, out_w, out_h, src, src.valueMax);
  mem_free(output);
}
