// Levels and tone curves. Both run the same-size frame: the source checks, then their own
// parameter checks (a silent empty), then the private target, the pixel loop over the
// selected channels and the carried metadata.
#include "runtime/imageproc/tone_curves.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// Write-back mask of a parse_rgb_channel code.
uint32_t channel_mask(int32_t code) {
  switch (code) {
    case 2: return kPixelMaskR;
    case 3: return kPixelMaskG;
    case 4: return kPixelMaskB;
    // Code 0, an unknown word, would land here too and select all three channels, so callers must
    // refuse it before the loop runs.
    default: return kPixelMaskRGB;
  }
}

// Applies f to every selected channel value of the prepared target.
template <class F>
void map_channels(ArrayDesc* target, int64_t pixels, int32_t code, F&& f) {
  // The mask serves twice: it is handed to image_map_pixels and it decides which entries of px go
  // through f. The shift by c relies on the R, G and B bits being bits 0, 1 and 2, in the order of
  // px.
  const uint32_t mask = channel_mask(code);
  image_map_pixels(target, pixels, mask, [&](double* px) {
    for (int c = 0; c < 3; ++c) {
      if ((mask >> c) & 1u) px[c] = f(px[c]);
    }
  });
}

}  // namespace

int32_t parse_rgb_channel(const char* word) {
  if (!text_given(word) || image_word_is(word, "RGB")) return 1;
  if (image_word_is(word, "R")) return 2;
  if (image_word_is(word, "G")) return 3;
  if (image_word_is(word, "B")) return 4;
  return 0;
}

int32_t parse_curve_mode(const char* word) {
  if (!text_given(word)) return kCurveSpline;
  if (image_word_is(word, "LINEAR") || image_word_is(word, "LINER") ||
      image_word_is(word, "線形")) {
    return kCurveLinear;
  }
  if (image_word_is(word, "SPLINE") || image_word_is(word, "スプライン")) return kCurveSpline;
  return 0;
}

double clamp_range(double a, double lo, double hi) {
  if (a < lo) return lo;
  if (a > hi) return hi;
  return a;
}

double levels_map_value(double v, double in_black, double in_white, double gamma,
                        double out_black, double out_white) {
  // The tests are negated so that a NaN limit or gamma also returns v unchanged instead of
  // spreading through the division and the power.
  if (!(in_black < in_white) || !(gamma > 0)) return v;
  // Clamping before the power keeps the base non-negative; a negative base with a fractional
  // exponent would give NaN. With input 64..192, gamma 2 and output 0..255, v = 128 gives t = 0.5,
  // then about 0.707, and a result near 180.3.
  double t = clamp_range((v - in_black) / (in_white - in_black), 0.0, 1.0);
  t = std::pow(t, 1.0 / gamma);
  // An out_black above out_white is accepted and gives a falling ramp.
  return out_black + t * (out_white - out_black);
}

void image_levels(const char* destination, const char* source, int32_t /*in_place*/,
                  int32_t has_channel, const char* channel, double in_black, double in_white,
                  int32_t has_gamma, double gamma, int32_t has_out_black, double out_black,
                  int32_t has_out_white, double out_white) {
  int64_t pixels = 0;
  ArrayDesc* src = image_same_size_source(destination, source, &pixels);
  if (src == nullptr) return;
  const double vm = pix_value_max(src);
  // The default must be in place before the check below, which tests gamma > 0 even when no gamma
  // was given.
  if (!has_gamma) gamma = 1.0;
  const int32_t code = parse_rgb_channel(has_channel ? channel : "RGB");
  // Optional values are tested for NULL only when their flag is set, since an omitted one carries
  // no meaning.
  const bool silent = rt_is_null(in_black) || rt_is_null(in_white) ||
                      (has_gamma && rt_is_null(gamma)) ||
                      (has_out_black && rt_is_null(out_black)) ||
                      (has_out_white && rt_is_null(out_white)) || !(in_white > in_black) ||
                      !(gamma > 0) || code == 0;
  if (silent) {
    pix_make_empty(destination);
    return;
  }
  if (!has_out_black) out_black = 0.0;
  if (!has_out_white) out_white = vm;
  ArrayDesc* target = image_same_size_prepare(destination, src);
  map_channels(target, pixels, code, [&](double v) {
    return levels_map_value(v, in_black, in_white, gamma, out_black, out_white);
  });
  image_same_size_finish(target, src);
}

int32_t build_curve_points(const double* list, int32_t count, double vm, double* xs,
                           double* ys, int32_t* n) {
  if (list == nullptr || count < 2 || count % 2 != 0) return 0;
  const int32_t pairs = count / 2;
  // Sorted pairs go into xs/ys from index 1, leaving room for a (0, 0) in front.
  double* px = xs + 1;
  double* py = ys + 1;
  for (int32_t i = 0; i < pairs; ++i) {
    const double x = list[2 * i];
    const double y = list[2 * i + 1];
    if (rt_is_null(x) || rt_is_null(y)) return 0;
    // Stable insertion: a pair moves before its predecessor only while its x is smaller.
    const double cx = clamp_range(x, 0.0, vm);
    int32_t j = i;
    // Equal x values keep their list order, which is what lets the merge below take the y given
    // last.
    while (j > 0 && cx < px[j - 1]) {
      px[j] = px[j - 1];
      py[j] = py[j - 1];
      --j;
    }
    px[j] = cx;
    // Only x is clamped. A y outside 0..vm is kept as a target for the curve, and the evaluators
    // limit the final value.
    py[j] = y;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < pairs; ++i) {
    // Merges in place: kept never passes i, so no unread pair is overwritten. The comparison is
    // with the x of the kept point, which stays while its y is replaced: (100, 50) followed by
    // (100, 80) leaves (100, 80).
    if (kept > 0 && std::fabs(px[i] - px[kept - 1]) <= kCurveEpsilon) {
      py[kept - 1] = py[i];
    } else {
      px[kept] = px[i];
      py[kept] = py[i];
      ++kept;
    }
  }
  int32_t first = 1;
  // When the first point is not at 0, slot 0 is filled with (0, 0) and the pairs already stand
  // correctly from index 1. Otherwise slot 0 is unused and the points move down by one below.
  if (std::fabs(px[0]) > kCurveEpsilon) {
    first = 0;
    xs[0] = 0.0;
    ys[0] = 0.0;
  }
  int32_t total = kept + (first == 0 ? 1 : 0);
  if (first == 1) {
    for (int32_t i = 0; i < kept; ++i) {
      xs[i] = xs[i + 1];
      ys[i] = ys[i + 1];
    }
  }
  // With vm = 255 the single pair (128, 200) becomes (0, 0), (128, 200), (255, 255). That uses all
  // count / 2 + 2 slots, the largest size possible.
  if (std::fabs(xs[total - 1] - vm) > kCurveEpsilon) {
    xs[total] = vm;
    ys[total] = vm;
    ++total;
  }
  *n = total;
  return 1;
}

void monotone_cubic_slopes(const double* xs, const double* ys, int32_t n, double* slopes) {
  if (n <= 0) return;
  auto secant = [&](int32_t k) {
    const double h = xs[k + 1] - xs[k];
    return std::fabs(h) <= kCurveEpsilon ? 0.0 : (ys[k + 1] - ys[k]) / h;
  };
  if (n == 1) {
    slopes[0] = 0.0;
    return;
  }
  // With two points both ends get the same secant, so the cubic is a straight line.
  slopes[0] = secant(0);
  slopes[n - 1] = secant(n - 2);
  for (int32_t k = 1; k < n - 1; ++k) {
    const double h0 = xs[k] - xs[k - 1];
    const double h1 = xs[k + 1] - xs[k];
    const double d0 = secant(k - 1);
    const double d1 = secant(k);
    // A zero slope where the direction turns or a side is flat keeps the cubic from overshooting
    // the point, and keeps zero secants out of the divisions below.
    if (d0 == 0 || d1 == 0 || (d0 > 0) != (d1 > 0)) {
      slopes[k] = 0.0;
      continue;
    }
    // The harmonic mean leans towards the flatter side. For (0, 0), (128, 200), (255, 255) the
    // secants are 1.5625 and about 0.433, the weights 382 and 383, and the middle slope about
    // 0.678, where a plain average would be near 1.
    const double w1 = 2.0 * h1 + h0;
    const double w2 = 2.0 * h0 + h1;
    slopes[k] = (w1 + w2) / (w1 / d0 + w2 / d1);
  }
}

namespace {

// The first segment k with x <= xs[k + 1], for xs[0] < x < xs[n - 1].
int32_t segment_of(double x, const double* xs, int32_t n) {
  // Binary search for the first knot at or above x.
  int32_t lo = 1, hi = n - 1;
  // Starting at 1 keeps the result within 0..n - 2, so k + 1 is a valid index. With knots 0, 128,
  // 255, x = 128 gives segment 0 and x = 200 gives segment 1.
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (x <= xs[mid]) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo - 1;
}

}  // namespace

double eval_cubic_curve(double x, const double* xs, const double* ys, const double* slopes,
                        int32_t n, double vm) {
  double value;
  // Outside the knots the curve stays at the end value; it is not extrapolated.
  if (n == 1 || x <= xs[0]) {
    value = ys[0];
  } else if (x >= xs[n - 1]) {
    value = ys[n - 1];
  } else {
    const int32_t k = segment_of(x, xs, n);
    const double h = xs[k + 1] - xs[k];
    if (std::fabs(h) <= kCurveEpsilon) {
      value = ys[k + 1];
    } else {
      const double t = clamp_range((x - xs[k]) / h, 0.0, 1.0);
      const double t2 = t * t;
      const double t3 = t2 * t;
      // Slopes are per unit of x while t runs over 0..1, hence the factor h. On the three-point
      // curve above, x = 64 gives t = 0.5 and 25 + 100 - 10.8, about 114.2; the linear mode gives
      // 100.
      value = (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * slopes[k] +
              (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * slopes[k + 1];
    }
  }
  return clamp_range(value, 0.0, vm);
}

double eval_linear_curve(double x, const double* xs, const double* ys, int32_t n, double vm) {
  double value;
  if (x <= xs[0]) {
    value = ys[0];
  } else if (x >= xs[n - 1]) {
    value = ys[n - 1];
  } else {
    const int32_t k = segment_of(x, xs, n);
    const double h = xs[k + 1] - xs[k];
    value = h <= kCurveEpsilon ? ys[k + 1] : ys[k] + (x - xs[k]) / h * (ys[k + 1] - ys[k]);
  }
  return clamp_range(value, 0.0, vm);
}

void image_curves(const char* destination, const char* source, int32_t /*in_place*/,
                  int32_t has_channel, const char* channel, int32_t count, const double* points,
                  const char* mode_word) {
  int64_t pixels = 0;
  ArrayDesc* src = image_same_size_source(destination, source, &pixels);
  if (src == nullptr) return;
  const double vm = pix_value_max(src);
  const int32_t code = parse_rgb_channel(has_channel ? channel : "RGB");
  const int32_t mode = parse_curve_mode(mode_word);
  // The count is checked before it sizes the allocation; build_curve_points then has only NULL
  // numbers left to refuse.
  if (code == 0 || mode == 0 || points == nullptr || count < 2 || count % 2 != 0) {
    pix_make_empty(destination);
    return;
  }
  const size_t room = static_cast<size_t>(count / 2) + 2;
  // One block holds xs, ys and slopes in turn, so a single mem_free releases all three.
  double* block = static_cast<double*>(mem_alloc(3 * room * sizeof(double)));
  double* xs = block;
  double* ys = block + room;
  double* slopes = block + 2 * room;
  int32_t n = 0;
  if (!build_curve_points(points, count, vm, xs, ys, &n)) {
    mem_free(block);
    pix_make_empty(destination);
    return;
  }
  // In linear mode the slopes stay uninitialised, and eval_linear_curve does not take them.
  if (mode == kCurveSpline) monotone_cubic_slopes(xs, ys, n, slopes);
  // The target is prepared only once the curve is known to be valid, so the refusals above have no
  // prepared target to deal with.
  ArrayDesc* target = image_same_size_prepare(destination, src);
  if (mode == kCurveSpline) {
    map_channels(target, pixels, code,
                 [&](double v) { return eval_cubic_curve(v, xs, ys, slopes, n, vm); });
  } else {
    map_channels(target, pixels, code,
                 [&](double v) { return eval_linear_curve(v, xs, ys, n, vm); });
  }
  // The block must outlive both pixel loops, whose lambdas read the points through it.
  mem_free(block);
  image_same_size_finish(target, src);
}

void cmd_image_curves(const char* destination, const char* source, int32_t in_place,
                      int32_t has_channel, const char* channel, int32_t count,
                      const double* points, const char* mode) {
  image_curves(destination, source, in_place, has_channel, channel, count, points, mode);
}

void image_curves_array(const char* destination, const char* source, int32_t in_place,
                        int32_t has_channel, const char* channel, const char* points_array,
                        const char* mode) {
  const ArrayDesc* list = array_find_or_error(points_array);
  const int32_t usable = pix_usable_element_count(list);
  // This refusal and the NULL scan below come before image_curves, so they empty the destination
  // without its source checks having run. An odd number of elements is refused later, inside
  // image_curves.
  if (usable <= 0) {
    pix_make_empty(destination);
    return;
  }
  double* values = static_cast<double*>(mem_alloc(static_cast<size_t>(usable) * sizeof(double)));
  array_read_numbers(list, image_option_base(), usable, values);
  for (int32_t i = 0; i < usable; ++i) {
    if (rt_is_null(values[i])) {
      mem_free(values);
      pix_make_empty(destination);
      return;
    }
  }
  // image_curves copies the points into its own block and keeps no pointer to values, so the
  // buffer can be freed right after.
  image_curves(destination, source, in_place, has_channel, channel, usable, values, mode);
  mem_free(values);
}
