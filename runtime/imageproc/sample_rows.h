// The geometry operations' samplers for all four channels of a pixel at once, over either
// the working buffer of doubles or an array's typed slots: the taps and weights of a pixel
// are found once, not once per channel. Each value is bit for bit what the per-channel
// sampler of sampling.h gives for the same buffer (same operations in the same order).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/arrays.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/sampling.h"

namespace sample_rows {

// Channel value of a working-buffer double or of an array slot of any element kind (a text
// element counts as elem_to_number gives it, as in image_read_buffer).
inline double channel_value(const double& v) { return v; }
template <class Slot>
inline double channel_value(const Slot& v) {
  return slot_number(v);
}

// floor() of a position as int32, saturating far outside (as the per-channel samplers do).
inline int32_t floor_to_int(double v) {
  const double f = std::floor(v);
  if (!(f >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (f > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

// base + offset without int32 overflow at the saturated ends.
inline int32_t add_offset(int32_t base, int32_t offset) {
  const int64_t v = static_cast<int64_t>(base) + offset;
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Keys cubic convolution weight with a = -0.5, inline for the per-pixel loops; bicubic_weight
// of sampling.h is this function.
inline double cubic_weight(double t) {
  const double u = std::fabs(t);
  if (u <= 1.0) return (1.5 * u - 2.5) * u * u + 1.0;
  if (u < 2.0) return ((-0.5 * u + 2.5) * u - 4.0) * u + 2.0;
  return 0.0;
}

// True for positions the fill-value samplers answer with the fill value at once.
inline bool outside_margin(int32_t w, int32_t h, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  return x < -2.0 || y < -2.0 || x > static_cast<double>(w) + 2.0 ||
         y > static_cast<double>(h) + 2.0;
}

// A picture of w x h pixels, four channels each, pixel (x, y) at px[(y * w + x) * 4].
template <class Src>
struct Picture {
  const Src* px;
  int32_t w;
  int32_t h;

  const Src* at(int32_t x, int32_t y) const { return px + (static_cast<int64_t>(y) * w + x) * 4; }
  bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// Picture{slots, w, h} for compilers without deduction for aggregates.
template <class Src>
Picture(const Src*, int32_t, int32_t) -> Picture<Src>;

// Calls rows(picture) with the checked source's pixels: its own typed slots where the
// storage holds every sample, else the working buffer of doubles, which gives the same
// values. Nothing may be written to the destination while rows runs.
template <class Rows>
void visit_source(const ImageSource& src, Rows&& rows) {
  const int64_t base = image_option_base();
  const bool direct = array_visit_slots(src.array, [&](auto span) {
    if (base < 0 || span.count - base < src.sample_count) return false;
    rows(Picture{span.slots + base, src.width, src.height});
    return true;
  });
  if (direct) return;
  double* buffer = image_read_buffer(src);
  rows(Picture<double>{buffer, src.width, src.height});
  mem_free(buffer);
}

// The checked source's own slots from OPTION BASE where its storage holds every sample as a
// byte, else none.
inline const uint8_t* byte_slots(const ImageSource& src) {
  const int64_t base = image_option_base();
  const uint8_t* slots = nullptr;
  array_visit_slots(src.array, [&](auto span) {
    using Slot = std::remove_const_t<std::remove_pointer_t<decltype(span.slots)>>;
    if constexpr (std::is_same_v<Slot, uint8_t>) {
      if (base >= 0 && span.count - base >= src.sample_count) slots = span.slots + base;
    }
  });
  return slots;
}

// Channel c of (x, y), or fill[c] outside the picture.
template <class Src>
inline double value_or_fill(const Picture<Src>& p, int32_t x, int32_t y, int c, const double* fill) {
  return p.inside(x, y) ? channel_value(p.at(x, y)[c]) : fill[c];
}

// The bilinear value of the four channels where all four taps, (x0, y0) to (x0 + 1, y0 + 1),
// lie inside the picture; fx and fy are the position's fractions.
template <class Src>
inline void bilinear_inside(const Picture<Src>& p, int32_t x0, int32_t y0, double fx, double fy,
                            double* out) {
  const Src* s0 = p.at(x0, y0);
  const Src* s1 = s0 + static_cast<int64_t>(p.w) * 4;
  for (int c = 0; c < 4; ++c) {
    const double a = channel_value(s0[c]);
    const double b = channel_value(s0[4 + c]);
    const double cc = channel_value(s1[c]);
    const double d = channel_value(s1[4 + c]);
    const double top = a + (b - a) * fx;
    const double bottom = cc + (d - cc) * fx;
    out[c] = top + (bottom - top) * fy;
  }
}

// sample_rotate for the four channels: nearest (mode 0) or bilinear, fill outside.
template <class Src>
inline void rotate_pixel(const Picture<Src>& p, double x, double y, int32_t mode,
                         const double* fill, double* out) {
  if (outside_margin(p.w, p.h, x, y)) {
    for (int c = 0; c < 4; ++c) out[c] = fill[c];
    return;
  }
  if (mode == kInterpNearest) {
    const int32_t xi = floor_to_int(x + 0.5);
    const int32_t yi = floor_to_int(y + 0.5);
    if (p.inside(xi, yi)) {
      const Src* s = p.at(xi, yi);
      for (int c = 0; c < 4; ++c) out[c] = channel_value(s[c]);
    } else {
      for (int c = 0; c < 4; ++c) out[c] = fill[c];
    }
    return;
  }
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  const double fx = x - x0;
  const double fy = y - y0;
  if (x0 >= 0 && y0 >= 0 && x0 + 1 < p.w && y0 + 1 < p.h) {
    bilinear_inside(p, x0, y0, fx, fy, out);
    return;
  }
  for (int c = 0; c < 4; ++c) {
    const double a = value_or_fill(p, x0, y0, c, fill);
    const double b = value_or_fill(p, x0 + 1, y0, c, fill);
    const double cc = value_or_fill(p, x0, y0 + 1, c, fill);
    const double d = value_or_fill(p, x0 + 1, y0 + 1, c, fill);
    const double top = a + (b - a) * fx;
    const double bottom = cc + (d - cc) * fx;
    out[c] = top + (bottom - top) * fy;
  }
}

// The rest of bicubic_pixel once x0 and y0, the floors of x and y, are found.
template <class Src>
inline void bicubic_from(const Picture<Src>& p, int32_t x0, int32_t y0, double x, double y,
                         const double* fill, double* out) {
  double wx[4];
  double wy[4];
  for (int k = 0; k < 4; ++k) {
    wx[k] = cubic_weight(static_cast<double>(x0 + k - 1) - x);
    wy[k] = cubic_weight(static_cast<double>(y0 + k - 1) - y);
  }
  double total[4] = {0.0, 0.0, 0.0, 0.0};
  double weight_sum = 0.0;
  if (x0 >= 1 && y0 >= 1 && x0 + 2 < p.w && y0 + 2 < p.h) {
    // Every tap inside: the sums in named locals, which stay in registers.
    double t0 = 0.0, t1 = 0.0, t2 = 0.0, t3 = 0.0;
    for (int i = 0; i < 4; ++i) {
      const Src* s = p.at(x0 - 1, y0 + i - 1);
      for (int j = 0; j < 4; ++j, s += 4) {
        const double weight = wx[j] * wy[i];
        weight_sum += weight;
        t0 += weight * channel_value(s[0]);
        t1 += weight * channel_value(s[1]);
        t2 += weight * channel_value(s[2]);
        t3 += weight * channel_value(s[3]);
      }
    }
    total[0] = t0, total[1] = t1, total[2] = t2, total[3] = t3;
  } else {
    for (int i = 0; i < 4; ++i) {
      const int32_t ty = y0 + i - 1;
      for (int j = 0; j < 4; ++j) {
        const int32_t tx = x0 + j - 1;
        const double weight = wx[j] * wy[i];
        weight_sum += weight;
        for (int c = 0; c < 4; ++c) total[c] += weight * value_or_fill(p, tx, ty, c, fill);
      }
    }
  }
  if (std::fabs(weight_sum) < 1e-12) {
    for (int c = 0; c < 4; ++c) out[c] = value_or_fill(p, x0, y0, c, fill);
    return;
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c] / weight_sum;
}

// sample_bicubic for the four channels: the sixteen weights once, fill outside.
template <class Src>
inline void bicubic_pixel(const Picture<Src>& p, double x, double y, const double* fill,
                          double* out) {
  if (outside_margin(p.w, p.h, x, y)) {
    for (int c = 0; c < 4; ++c) out[c] = fill[c];
    return;
  }
  bicubic_from(p, floor_to_int(x), floor_to_int(y), x, y, fill, out);
}

// sample_bicubic_clamped for the four channels: every tap edge-clamped, the sixteen weights
// once, at any position (a far or NaN one saturates its floor as the per-channel sampler does).
template <class Src>
inline void bicubic_clamped_pixel(const Picture<Src>& p, double x, double y, double* out) {
  const int32_t x0 = floor_to_int(x);
  const int32_t y0 = floor_to_int(y);
  auto clamp_tap = [](int32_t origin, int32_t k, int32_t size) {
    const int64_t v = static_cast<int64_t>(origin) + k;
    return static_cast<int32_t>(v < 0 ? 0 : (v > size - 1 ? size - 1 : v));
  };
  double total[4] = {0.0, 0.0, 0.0, 0.0};
  double weight_sum = 0.0;
  for (int32_t i = -1; i <= 2; ++i) {
    const double wy = cubic_weight(static_cast<double>(y0) + i - y);
    const int32_t ty = clamp_tap(y0, i, p.h);
    for (int32_t j = -1; j <= 2; ++j) {
      const double weight = cubic_weight(static_cast<double>(x0) + j - x) * wy;
      weight_sum += weight;
      const Src* s = p.at(clamp_tap(x0, j, p.w), ty);
      for (int c = 0; c < 4; ++c) total[c] += weight * channel_value(s[c]);
    }
  }
  if (std::fabs(weight_sum) < 1e-12) {
    const Src* s = p.at(clamp_tap(x0, 0, p.w), clamp_tap(y0, 0, p.h));
    for (int c = 0; c < 4; ++c) out[c] = channel_value(s[c]);
    return;
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c] / weight_sum;
}

// rotate_pixel's bilinear (any mode but nearest) with a shorter way for positions whose four
// taps are surely inside: there x and y are not negative, so their floors are their
// truncations, and none of the margin or saturation tests can decide otherwise.
template <class Src>
inline void rotate_bilinear_pixel(const Picture<Src>& p, double x, double y, const double* fill,
                                  double* out) {
  if (x >= 0.0 && y >= 0.0 && x < p.w - 1 && y < p.h - 1) {
    const auto x0 = static_cast<int32_t>(x);
    const auto y0 = static_cast<int32_t>(y);
    bilinear_inside(p, x0, y0, x - x0, y - y0, out);
    return;
  }
  rotate_pixel(p, x, y, kInterpBilinear, fill, out);
}

// bicubic_pixel with the same shorter way for positions whose sixteen taps are surely inside.
template <class Src>
inline void bicubic_pixel_fast(const Picture<Src>& p, double x, double y, const double* fill,
                               double* out) {
  if (x >= 1.0 && y >= 1.0 && x < p.w - 2 && y < p.h - 2) {
    bicubic_from(p, static_cast<int32_t>(x), static_cast<int32_t>(y), x, y, fill, out);
    return;
  }
  bicubic_pixel(p, x, y, fill, out);
}

// The four edge-clamped taps of one destination column (or row) of the bicubic resize, with
// their weights, as sample_resize finds them for the position pos.
struct CubicTaps {
  int32_t index[4];  // clamped source indexes
  double weight[4];  // cubic_weight(unclamped tap - pos)
  int32_t origin;    // clamped floor(pos): the fallback tap
};

inline int32_t clamp_index(int64_t v, int32_t size) {
  return static_cast<int32_t>(v < 0 ? 0 : (v > size - 1 ? size - 1 : v));
}

inline CubicTaps cubic_taps(double pos, int32_t size) {
  CubicTaps t{};
  const int32_t p0 = floor_to_int(pos);
  for (int k = 0; k < 4; ++k) {
    const int32_t tap = add_offset(p0, k - 1);
    t.weight[k] = cubic_weight(static_cast<double>(tap) - pos);
    t.index[k] = clamp_index(tap, size);
  }
  t.origin = clamp_index(p0, size);
  return t;
}

// sample_resize's BICUBIC for the four channels from the column and row taps.
template <class Src>
inline void resize_bicubic_pixel(const Picture<Src>& p, const CubicTaps& col, const CubicTaps& row,
                                 double* out) {
  double total[4] = {0.0, 0.0, 0.0, 0.0};
  double weight_sum = 0.0;
  for (int i = 0; i < 4; ++i) {
    const Src* line = p.at(0, row.index[i]);
    for (int j = 0; j < 4; ++j) {
      const double weight = col.weight[j] * row.weight[i];
      weight_sum += weight;
      const Src* s = line + static_cast<int64_t>(col.index[j]) * 4;
      for (int c = 0; c < 4; ++c) total[c] += weight * channel_value(s[c]);
    }
  }
  if (std::fabs(weight_sum) < 1e-12) {
    const Src* s = p.at(col.origin, row.origin);
    for (int c = 0; c < 4; ++c) out[c] = channel_value(s[c]);
    return;
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c] / weight_sum;
}


// The wide routes keep one pixel's four channels, or one value of four pixels, in a V4d
// (two registers on the baseline processor). Every lane rounds as the scalar operation it
// stands for, so a wide route gives the same bits as the plain one.

// The four channels at s as channel_value gives them. Results go through a pointer: a
// vector passed by value would change the calling convention between the clones.
// A whole number v below 2^52 put in the low bits of 2^52 is the double 2^52 + v; taking
// 2^52 away again leaves v exactly, the double the conversion gives (+0 for 0). One widening
// load, an or and an addition, where the conversion of four integers costs more.
[[gnu::always_inline]] inline void whole_to_double(const V4l& v, V4d* out) {
  constexpr double kTwo52 = 4503599627370496.0;
  const V4l magic = reinterpret_cast<V4l>(V4d{kTwo52, kTwo52, kTwo52, kTwo52});
  *out = reinterpret_cast<V4d>(v | magic) - kTwo52;
}
[[gnu::always_inline]] inline void load_channels(const uint8_t* s, V4d* out) {
  whole_to_double(V4l{s[0], s[1], s[2], s[3]}, out);
}
[[gnu::always_inline]] inline void load_channels(const uint16_t* s, V4d* out) {
  whole_to_double(V4l{s[0], s[1], s[2], s[3]}, out);
}
[[gnu::always_inline]] inline void load_channels(const double* s, V4d* out) {
  std::memcpy(out, s, sizeof *out);
}

// Writes a pixel's four values to out (a result no one reads before the rows are done)
// without first fetching its memory into the cache: on processors with SSE2, and where out
// lies on 16 bytes, as streaming stores, which stream_stores_done must order before the
// rows are handed back; elsewhere as plain stores. The values are the same either way.
[[gnu::always_inline]] inline void store_pixel_streaming(double* out, const V4d& v) {
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
    _mm_stream_pd(out, __builtin_shufflevector(v, v, 0, 1));
    _mm_stream_pd(out + 2, __builtin_shufflevector(v, v, 2, 3));
    return;
  }
#endif
  std::memcpy(out, &v, sizeof v);
}

// Orders this thread's streaming stores before its later stores (the end of its rows).
[[gnu::always_inline]] inline void stream_stores_done() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// cubic_weight of each lane of t.
[[gnu::always_inline]] inline void cubic_weights(const V4d& t, V4d* out) {
  const V4l magnitude = reinterpret_cast<V4l>(t) & std::numeric_limits<int64_t>::max();
  const V4d u = reinterpret_cast<V4d>(magnitude);
  const V4d near = (1.5 * u - 2.5) * u * u + 1.0;
  const V4d far = ((-0.5 * u + 2.5) * u - 4.0) * u + 2.0;
  const V4d zero = {};
  *out = u <= 1.0 ? near : (u < 2.0 ? far : zero);
}

// The bicubic sums of four pixels at once: wx[j] and wy[i] hold the column and row weights
// of the four pixels (lane q for pixel q), tap(q, i, j) is pixel q's tap of row i and column
// j, origin(q) its fallback tap. Each pixel's sixteen weights wx[j] * wy[i], their sum, the
// weighted sums of its channels and the fallback for a vanishing sum are bicubic_from's, in
// its order; out receives the four pixels one after another, by store_pixel_streaming.
// The weights and their sums are made for the four pixels side by side; then each pixel's
// four channels are summed side by side, one tap after another, its weight taken from the
// table, two pixels a pass, whose sums stay in registers.
template <class Tap, class Origin>
[[gnu::always_inline]] inline void bicubic_sum4(const V4d wx[4], const V4d wy[4], Tap&& tap,
                                                Origin&& origin, double* out) {
  V4d weight[16];
  V4d weight_sum = {};
  #pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      weight[i * 4 + j] = wx[j] * wy[i];
      weight_sum += weight[i * 4 + j];
    }
  }
  // Two pixels a pass: two chains of sums side by side.
  #pragma GCC unroll 1
  for (int q = 0; q < 4; q += 2) {
    V4d total[2] = {};
    #pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      #pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        #pragma GCC unroll 2
        for (int p = 0; p < 2; ++p) {
          const double w = weight[i * 4 + j][q + p];
          V4d value;
          load_channels(tap(q + p, i, j), &value);
          total[p] += V4d{w, w, w, w} * value;
        }
      }
    }
    #pragma GCC unroll 2
    for (int p = 0; p < 2; ++p) {
      // Both outcomes made and one kept: straight code the compiler keeps in registers.
      V4d fallback;
      load_channels(origin(q + p), &fallback);
      const double sum = weight_sum[q + p];
      const V4d quotient = total[p] / sum;
      const bool vanishing = std::fabs(sum) < 1e-12;
      store_pixel_streaming(out + (q + p) * 4, vanishing ? fallback : quotient);
    }
  }
}

// bicubic_from for four pixels at once whose sixteen taps all lie inside the picture: x0
// and y0 hold the floors of x and y.
template <class Src>
[[gnu::always_inline]] inline void bicubic_inside4(const Picture<Src>& p, const V4i& x0,
                                                   const V4i& y0, const V4d& x, const V4d& y,
                                                   double* out) {
  V4d wx[4];
  V4d wy[4];
  for (int k = 0; k < 4; ++k) {
    const V4d tx = __builtin_convertvector(x0 + (k - 1), V4d) - x;
    const V4d ty = __builtin_convertvector(y0 + (k - 1), V4d) - y;
    cubic_weights(tx, &wx[k]);
    cubic_weights(ty, &wy[k]);
  }
  const int64_t stride = static_cast<int64_t>(p.w) * 4;
  const Src* first[4];
  for (int q = 0; q < 4; ++q) first[q] = p.at(x0[q] - 1, y0[q] - 1);
  bicubic_sum4(
      wx, wy, [&](int q, int i, int j) { return first[q] + i * stride + j * 4; },
      [&](int q) { return p.at(x0[q], y0[q]); }, out);
}

// resize_bicubic_pixel for the four destination pixels of columns[0..3] on one row.
template <class Src>
[[gnu::always_inline]] inline void resize_bicubic4(const Picture<Src>& p, const CubicTaps* columns,
                                                   const CubicTaps& row, double* out) {
  V4d wx[4];
  V4d wy[4];
  for (int k = 0; k < 4; ++k) {
    wx[k] = V4d{columns[0].weight[k], columns[1].weight[k], columns[2].weight[k],
                columns[3].weight[k]};
    wy[k] = V4d{row.weight[k], row.weight[k], row.weight[k], row.weight[k]};
  }
  const Src* lines[4];
  for (int i = 0; i < 4; ++i) lines[i] = p.at(0, row.index[i]);
  bicubic_sum4(
      wx, wy,
      [&](int q, int i, int j) { return lines[i] + static_cast<int64_t>(columns[q].index[j]) * 4; },
      [&](int q) { return p.at(columns[q].origin, row.origin); }, out);
}

// The bilinear value of the four channels from the taps a, b (upper row) and c, d (lower
// row) with the fractions fx and fy, as the resize's BILINEAR finds it, stored to out by
// store_pixel_streaming.
template <class Src>
[[gnu::always_inline]] inline void bilinear4(const Src* a, const Src* b, const Src* c,
                                             const Src* d, double fx, double fy, double* out) {
  V4d va, vb, vc, vd;
  load_channels(a, &va);
  load_channels(b, &vb);
  load_channels(c, &vc);
  load_channels(d, &vd);
  const V4d top = va + (vb - va) * fx;
  const V4d bottom = vc + (vd - vc) * fx;
  store_pixel_streaming(out, top + (bottom - top) * fy);
}

}  // namespace sample_rows
