// Threshold, weighted greyscale, emboss, Gaussian blur and unsharp mask over the working
// frame of filter_region.h. The blur folds the taps that fall beyond an edge into the edge
// pixel's weight, so a kernel wider than the picture costs what the picture's width costs.
#include "runtime/imageproc/filter_basic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/filter_region.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/platform/system.h"

namespace {

// Radius limits of the region forms and of the plain sharpening.
constexpr double kBlurRegionMaxRadius = 30;
constexpr double kSharpRegionMaxRadius = 5;
constexpr double kSharpPlainRadiusLimit = 1073741824.0;
// A plain blur radius is held here at most: the kernel's byte count ((2R + 2) * 8) then
// still fits 64 bits, so the allocator, not an overflow, answers a radius that is too big.
constexpr double kBlurRadiusHeld = 288230376151711744.0;  // 2^58

// Normalised Gaussian taps k[0..2R] (sigma R / 2) and their running sums cum[0..2R+1]
// (cum[j] = k[0] + ... + k[j-1]), both in one tracked block.
class GaussKernel {
 public:
  explicit GaussKernel(int64_t radius) : radius_(radius) {
    const uint64_t taps = static_cast<uint64_t>(2 * radius + 1);
    block_ = static_cast<double*>(mem_alloc(static_cast<size_t>((2 * taps + 1) * sizeof(double))));
    const double sigma = static_cast<double>(radius) / 2.0;
    double sum = 0;
    for (int64_t i = -radius; i <= radius; ++i) {
      const double d = static_cast<double>(i);
      const double w = std::exp(-(d * d) / (2.0 * sigma * sigma));
      block_[i + radius] = w;
      sum += w;
    }
    double* cum = block_ + taps;
    cum[0] = 0;
    for (uint64_t j = 0; j < taps; ++j) {
      block_[j] /= sum;
      cum[j + 1] = cum[j] + block_[j];
    }
  }
  ~GaussKernel() { mem_free(block_); }
  GaussKernel(const GaussKernel&) = delete;
  GaussKernel& operator=(const GaussKernel&) = delete;

  int64_t radius() const { return radius_; }
  const double& tap(int64_t i) const { return block_[i + radius_]; }
  // Sum of the taps i < lo, and of the taps i > hi.
  double below(int64_t lo) const { return block_[2 * radius_ + 1 + (lo + radius_)]; }
  double above(int64_t hi) const {
    const double* cum = block_ + 2 * radius_ + 1;
    return cum[2 * radius_ + 1] - cum[hi + radius_ + 1];
  }

 private:
  int64_t radius_;
  double* block_ = nullptr;
};

// Blurs R, G, B of buffer `in` (w x h RGBA) inside the rectangle into `dst`, which holds the
// values to keep elsewhere: a horizontal pass into a copy of the source, then a vertical one
// over that copy (rows outside the rectangle give their unblurred values). The plain route,
// pixel by pixel on one thread.
void gaussian_blur_plain(const double* in, int32_t w, int32_t h, const GaussKernel& k,
                   const FilterRect& r, double* dst, int64_t usable) {
  if (r.empty()) return;
  const int64_t R = k.radius();
  rt::vector<double> tmp(in, in + usable);
  for (int32_t y = r.y1; y <= r.y2; ++y) {
    const double* row = in + static_cast<int64_t>(y) * w * 4;
    double* trow = tmp.data() + static_cast<int64_t>(y) * w * 4;
    for (int32_t x = r.x1; x <= r.x2; ++x) {
      const int64_t lo = std::max<int64_t>(-R, -static_cast<int64_t>(x));
      const int64_t hi = std::min<int64_t>(R, static_cast<int64_t>(w) - 1 - x);
      const double left = k.below(lo);
      const double right = k.above(hi);
      for (int c = 0; c < 3; ++c) {
        double s = row[c] * left + row[(static_cast<int64_t>(w) - 1) * 4 + c] * right;
        for (int64_t i = lo; i <= hi; ++i) s += k.tap(i) * row[(x + i) * 4 + c];
        trow[static_cast<int64_t>(x) * 4 + c] = s;
      }
    }
  }
  const int32_t span = r.x2 - r.x1 + 1;
  rt::vector<double> acc(static_cast<size_t>(span) * 3);
  const double* top = tmp.data();
  const double* bottom = tmp.data() + (static_cast<int64_t>(h) - 1) * w * 4;
  for (int32_t y = r.y1; y <= r.y2; ++y) {
    const int64_t lo = std::max<int64_t>(-R, -static_cast<int64_t>(y));
    const int64_t hi = std::min<int64_t>(R, static_cast<int64_t>(h) - 1 - y);
    const double up = k.below(lo);
    const double down = k.above(hi);
    for (int32_t x = 0; x < span; ++x)
      for (int c = 0; c < 3; ++c) {
        const int64_t e = (static_cast<int64_t>(r.x1) + x) * 4 + c;
        acc[x * 3 + c] = top[e] * up + bottom[e] * down;
      }
    for (int64_t i = lo; i <= hi; ++i) {
      const double kw = k.tap(i);
      const double* src = tmp.data() + (y + i) * w * 4 + static_cast<int64_t>(r.x1) * 4;
      for (int32_t x = 0; x < span; ++x)
        for (int c = 0; c < 3; ++c) acc[x * 3 + c] += kw * src[x * 4 + c];
    }
    double* drow = dst + static_cast<int64_t>(y) * w * 4 + static_cast<int64_t>(r.x1) * 4;
    for (int32_t x = 0; x < span; ++x)
      for (int c = 0; c < 3; ++c) drow[x * 4 + c] = acc[x * 3 + c];
  }
}

// The wide passes hold one RGBA pixel in a V4d (the alpha lane is summed along and never
// kept), loaded and stored in place through four().

// Pixels whose running sums a pass keeps in registers at once: enough independent sums to
// hide the adder's latency, few enough to leave registers for the loads.
constexpr int64_t kBlurTile = 8;
// Pixels of one column strip: the strip's window of horizontally blurred rows (2R + 1 of
// them) stays in cache while the strip's output rows are summed from it.
constexpr int64_t kBlurStripPixels = 128;

// The horizontal sums of the pixels xs..xe-1 of one row (w pixels, RGBA) into out, pixel x
// at out + 4 (x - xs): each starts from its edge terms and adds the taps from the lowest
// index up, as gaussian_blur_plain does per channel. Pixels whose taps all fall inside the
// row go a tile at a time, the rest one by one.
PLAT_WIDE_LOOPS
void blur_row_horizontal(const double* row, int64_t w, const GaussKernel& k, int64_t xs, int64_t xe,
                         double* out) {
  const int64_t R = k.radius();
  const V4d first = four(row);
  const V4d last = four(row + (w - 1) * 4);
  const double* taps = &k.tap(0) - R;
  auto one = [&](int64_t x) {
    const int64_t lo = std::max<int64_t>(-R, -x);
    const int64_t hi = std::min<int64_t>(R, w - 1 - x);
    V4d s = first * k.below(lo) + last * k.above(hi);
    const double* src = row + x * 4;
    for (int64_t i = lo; i <= hi; ++i) s += taps[i + R] * four(src + i * 4);
    four(out + (x - xs) * 4) = s;
  };
  // Tiles of pixels in R..w-1-R, whose taps run -R..R.
  const int64_t inner_lo = std::max<int64_t>(xs, R);
  const int64_t inner_hi = std::min<int64_t>(xe, w - R);
  int64_t x = xs;
  for (; x < std::min(xe, inner_lo); ++x) one(x);
  if (inner_hi - x >= kBlurTile) {
    const V4d start = first * k.below(-R) + last * k.above(R);
    for (; x + kBlurTile <= inner_hi; x += kBlurTile) {
      V4d s[kBlurTile];
#pragma GCC unroll 8
      for (int p = 0; p < kBlurTile; ++p) s[p] = start;
      const double* src = row + (x - R) * 4;
      for (int64_t i = 0; i <= 2 * R; ++i, src += 4) {
        const double t = taps[i];
#pragma GCC unroll 8
        for (int p = 0; p < kBlurTile; ++p) s[p] += t * four(src + p * 4);
      }
#pragma GCC unroll 8
      for (int p = 0; p < kBlurTile; ++p) four(out + (x + p - xs) * 4) = s[p];
    }
  }
  for (; x < xe; ++x) one(x);
}

// The vertical sums of n pixels: each starts from top * up + bottom * down and adds
// taps[t] * rows[t] for t = 0..count-1 in order; out receives R, G, B and the alpha of
// alpha_src (all four arrays RGBA, pixel p at 4p).
PLAT_WIDE_LOOPS
void blur_strip_vertical(const double* const* rows, const double* taps, int64_t count, const double* top,
                         const double* bottom, double up, double down, int64_t n, const double* alpha_src,
                         double* out) {
  auto put = [&](int64_t p, const V4d& s) {
    const V4d a = four(alpha_src + p * 4);
    four(out + p * 4) = __builtin_shufflevector(s, a, 0, 1, 2, 7);
  };
  int64_t p0 = 0;
  for (; p0 + kBlurTile <= n; p0 += kBlurTile) {
    V4d s[kBlurTile];
#pragma GCC unroll 8
    for (int p = 0; p < kBlurTile; ++p)
      s[p] = four(top + (p0 + p) * 4) * up + four(bottom + (p0 + p) * 4) * down;
    for (int64_t t = 0; t < count; ++t) {
      const double kw = taps[t];
      const double* src = rows[t] + p0 * 4;
#pragma GCC unroll 8
      for (int p = 0; p < kBlurTile; ++p) s[p] += kw * four(src + p * 4);
    }
#pragma GCC unroll 8
    for (int p = 0; p < kBlurTile; ++p) put(p0 + p, s[p]);
  }
  for (; p0 < n; ++p0) {
    V4d s = four(top + p0 * 4) * up + four(bottom + p0 * 4) * down;
    for (int64_t t = 0; t < count; ++t) s += taps[t] * four(rows[t] + p0 * 4);
    put(p0, s);
  }
}

// R, G, B of n pixels packed three doubles a pixel, the layout the in-place blur's second
// pass sums in, so no alpha is summed.
void blur_pack_rgb(const double* rgba, int64_t n, double* rgb) {
  for (int64_t p = 0; p < n; ++p)
    for (int c = 0; c < 3; ++c) rgb[p * 3 + c] = rgba[p * 4 + c];
}

// Packed doubles of an output tile: kBlurTile pixels of R, G, B.
constexpr int64_t kBlurRgbTile = kBlurTile * 3;

// blur_strip_vertical over packed R, G, B (blur_pack_rgb): the same sums, element by
// element, for the 3n values of n pixels; out (RGBA) receives R, G, B and keeps its alpha.
PLAT_WIDE_LOOPS
void blur_strip_vertical_rgb(const double* const* rows, const double* taps, int64_t count, const double* top,
                             const double* bottom, double up, double down, int64_t n, double* out) {
  const int64_t m = n * 3;
  int64_t d0 = 0;
  for (; d0 + kBlurRgbTile <= m; d0 += kBlurRgbTile) {
    V4d s[kBlurRgbTile / 4];
#pragma GCC unroll 8
    for (int v = 0; v < kBlurRgbTile / 4; ++v)
      s[v] = four(top + d0 + v * 4) * up + four(bottom + d0 + v * 4) * down;
    for (int64_t t = 0; t < count; ++t) {
      const double kw = taps[t];
      const double* src = rows[t] + d0;
#pragma GCC unroll 8
      for (int v = 0; v < kBlurRgbTile / 4; ++v) s[v] += kw * four(src + v * 4);
    }
    double sums[kBlurRgbTile];
    std::memcpy(sums, s, sizeof sums);
    double* o = out + d0 / 3 * 4;
    for (int p = 0; p < kBlurTile; ++p)
      for (int c = 0; c < 3; ++c) o[p * 4 + c] = sums[p * 3 + c];
  }
  for (; d0 < m; ++d0) {
    double s = top[d0] * up + bottom[d0] * down;
    for (int64_t t = 0; t < count; ++t) s += taps[t] * rows[t][d0];
    out[d0 / 3 * 4 + d0 % 3] = s;
  }
}

// gaussian_blur_plain's values, bit for bit, with the same sums in the same order: every
// output channel starts from its edge terms and adds the taps from the lowest index up. The
// rectangle's columns go in strips, spread over the threads; a strip runs down the rows,
// keeping in a ring the horizontally blurred rows the next output row needs (rows outside
// the rectangle give their unblurred values), so no picture-sized intermediate is made.
// The alpha of `in` is written with the blurred R, G, B (the plain route leaves it, and
// every caller's dst starts as a copy of in).
void gaussian_blur(const double* in, int32_t w, int32_t h, const GaussKernel& k,
                   const FilterRect& r, double* dst, int64_t usable) {
  if (r.empty()) return;
  if (filter_plain_route()) {
    gaussian_blur_plain(in, w, h, k, r, dst, usable);
    return;
  }
  const int64_t R = k.radius();
  const int64_t row_len = static_cast<int64_t>(w) * 4;
  const int64_t span = static_cast<int64_t>(r.x2) - r.x1 + 1;
  const int64_t strips = (span + kBlurStripPixels - 1) / kBlurStripPixels;
  const int64_t strip_px = std::min<int64_t>(span, kBlurStripPixels);
  // The rows the vertical sums reach, and the ring that holds the window of them one output
  // row needs (at most 2R + 1, at most all of them).
  const int64_t j_first = std::max<int64_t>(0, r.y1 - R);
  const int64_t j_last = std::min<int64_t>(static_cast<int64_t>(h) - 1, r.y2 + R);
  const int64_t ring_rows = std::min<int64_t>(2 * R + 1, j_last - j_first + 1);
  const int64_t lanes = std::min<int64_t>(plat_par_threads(), strips);
  // Per lane: the ring, the top and bottom rows, and the row pointers of one output row.
  const int64_t strip_doubles = strip_px * 4;
  const int64_t lane_doubles = (ring_rows + 2) * strip_doubles;
  const int64_t lane_bytes = lane_doubles * static_cast<int64_t>(sizeof(double)) +
                             ring_rows * static_cast<int64_t>(sizeof(const double*));
  rt::owned<unsigned char> block(static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(lanes * lane_bytes))));
  std::atomic<int64_t> next_strip{0};
  // A blurred (or, outside the rectangle, copied) row j of a strip into out.
  auto horizontal = [&](int64_t j, int64_t xs, int64_t xe, double* out) {
    const double* row = in + j * row_len;
    if (j < r.y1 || j > r.y2) {
      std::memcpy(out, row + xs * 4, static_cast<size_t>(xe - xs) * 4 * sizeof(double));
      return;
    }
    blur_row_horizontal(row, w, k, xs, xe, out);
  };
  auto run_strip = [&](int64_t strip, unsigned char* lane) {
    double* ring = reinterpret_cast<double*>(lane);
    double* top = ring + ring_rows * strip_doubles;
    double* bottom = top + strip_doubles;
    const double** rows = reinterpret_cast<const double**>(lane + lane_doubles * sizeof(double));
    const int64_t xs = r.x1 + strip * kBlurStripPixels;
    const int64_t xe = std::min<int64_t>(static_cast<int64_t>(r.x2) + 1, xs + kBlurStripPixels);
    horizontal(0, xs, xe, top);
    horizontal(static_cast<int64_t>(h) - 1, xs, xe, bottom);
    int64_t next_j = j_first;
    for (int64_t y = r.y1; y <= r.y2; ++y) {
      const int64_t lo = std::max<int64_t>(-R, -y);
      const int64_t hi = std::min<int64_t>(R, static_cast<int64_t>(h) - 1 - y);
      for (; next_j <= y + hi; ++next_j)
        horizontal(next_j, xs, xe, ring + ((next_j - j_first) % ring_rows) * strip_doubles);
      for (int64_t i = lo; i <= hi; ++i) rows[i - lo] = ring + ((y + i - j_first) % ring_rows) * strip_doubles;
      const int64_t at = y * row_len + xs * 4;
      blur_strip_vertical(rows, &k.tap(lo), hi - lo + 1, top, bottom, k.below(lo), k.above(hi), xe - xs,
                          in + at, dst + at);
    }
  };
  plat_par_rows(lanes, 1, [&](int64_t begin, int64_t end) {
    for (int64_t lane = begin; lane < end; ++lane)
      for (int64_t s = next_strip.fetch_add(1); s < strips; s = next_strip.fetch_add(1))
        run_strip(s, block.get() + lane * lane_bytes);
  });
}

// gaussian_blur's values made in place in buf (w x h RGBA, its alpha kept): first the
// rectangle's rows blurred horizontally, each from a copy of itself, then its columns in
// strips, a strip running down the rows with a ring of the horizontal rows that output rows
// still need (their R, G, B packed), copied before their own output row overwrites them.
// Rows of the first pass, strips of the second, are split across threads.
void gaussian_blur_in_place(double* buf, int32_t w, int32_t h, const GaussKernel& k, const FilterRect& r) {
  if (r.empty()) return;
  const int64_t R = k.radius();
  const int64_t row_len = static_cast<int64_t>(w) * 4;
  const int64_t span = static_cast<int64_t>(r.x2) - r.x1 + 1;
  const int64_t strips = (span + kBlurStripPixels - 1) / kBlurStripPixels;
  const int64_t strip_doubles = std::min<int64_t>(span, kBlurStripPixels) * 3;  // packed R, G, B
  const int64_t j_first = std::max<int64_t>(0, r.y1 - R);
  const int64_t j_last = std::min<int64_t>(static_cast<int64_t>(h) - 1, r.y2 + R);
  const int64_t ring_rows = std::min<int64_t>(2 * R + 1, j_last - j_first + 1);
  const int64_t rect_rows = static_cast<int64_t>(r.y2) - r.y1 + 1;
  const int64_t grain = filter_row_grain(w);
  const int64_t row_ranges = (rect_rows + grain - 1) / grain;
  const int64_t lanes = std::min<int64_t>(plat_par_threads(), std::max(strips, row_ranges));
  // Per lane: a row's copy in the first pass; the ring, the top and bottom rows and the row
  // pointers of one output row in the second.
  const int64_t lane_doubles = std::max(row_len, (ring_rows + 2) * strip_doubles);
  const int64_t lane_bytes = lane_doubles * static_cast<int64_t>(sizeof(double)) +
                             ring_rows * static_cast<int64_t>(sizeof(const double*));
  rt::owned<unsigned char> block(static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(lanes * lane_bytes))));
  std::atomic<int64_t> next{0};
  plat_par_rows(lanes, 1, [&](int64_t begin, int64_t end) {
    for (int64_t lane = begin; lane < end; ++lane) {
      double* copy = reinterpret_cast<double*>(block.get() + lane * lane_bytes);
      for (int64_t g = next.fetch_add(1); g < row_ranges; g = next.fetch_add(1)) {
        const int64_t y_end = std::min<int64_t>(r.y1 + rect_rows, r.y1 + (g + 1) * grain);
        for (int64_t y = r.y1 + g * grain; y < y_end; ++y) {
          double* row = buf + y * row_len;
          std::memcpy(copy, row, static_cast<size_t>(row_len) * sizeof(double));
          blur_row_horizontal(copy, w, k, r.x1, static_cast<int64_t>(r.x2) + 1, row + static_cast<int64_t>(r.x1) * 4);
          for (int64_t e = static_cast<int64_t>(r.x1) * 4 + 3; e < (static_cast<int64_t>(r.x2) + 1) * 4; e += 4)
            row[e] = copy[e];
        }
      }
    }
  });
  next = 0;
  plat_par_rows(lanes, 1, [&](int64_t begin, int64_t end) {
    for (int64_t lane = begin; lane < end; ++lane) {
      unsigned char* at = block.get() + lane * lane_bytes;
      double* ring = reinterpret_cast<double*>(at);
      double* top = ring + ring_rows * strip_doubles;
      double* bottom = top + strip_doubles;
      const double** rows = reinterpret_cast<const double**>(at + lane_doubles * sizeof(double));
      for (int64_t s = next.fetch_add(1); s < strips; s = next.fetch_add(1)) {
        const int64_t xs = r.x1 + s * kBlurStripPixels;
        const int64_t xe = std::min<int64_t>(static_cast<int64_t>(r.x2) + 1, xs + kBlurStripPixels);
        const int64_t n = xe - xs;
        blur_pack_rgb(buf + xs * 4, n, top);
        blur_pack_rgb(buf + (static_cast<int64_t>(h) - 1) * row_len + xs * 4, n, bottom);
        int64_t next_j = j_first;
        for (int64_t y = r.y1; y <= r.y2; ++y) {
          const int64_t lo = std::max<int64_t>(-R, -y);
          const int64_t hi = std::min<int64_t>(R, static_cast<int64_t>(h) - 1 - y);
          for (; next_j <= y + hi; ++next_j)
            blur_pack_rgb(buf + next_j * row_len + xs * 4, n, ring + ((next_j - j_first) % ring_rows) * strip_doubles);
          for (int64_t i = lo; i <= hi; ++i) rows[i - lo] = ring + ((y + i - j_first) % ring_rows) * strip_doubles;
          blur_strip_vertical_rgb(rows, &k.tap(lo), hi - lo + 1, top, bottom, k.below(lo), k.above(hi), n,
                                  buf + y * row_len + xs * 4);
        }
      }
    }
  });
}

FilterRect whole(const FilterWork& w) { return {0, 0, w.width - 1, w.height - 1}; }

// The split route of the plain blur with its own frame: the source's elements read as
// numbers straight into a block of doubles laid out as the target's storage is once widened
// to doubles (the slots around the picture carried as numbers), blurred there in place, and
// the block taken over as the target's storage when the values need doubles, as storing them
// would widen it; values that fit a narrower kind are stored as filter_work_finish stores
// them. The target, its slots, kind and metadata are those of gaussian_blur into a copy of
// the elements followed by filter_work_finish; false (nothing done) for storage this cannot
// lay out (Values, or fewer slots than the usable elements).
bool blur_into_target(const char* destination, int32_t in_place, const FilterWork& work, const GaussKernel& k,
                      const FilterRect& r) {
  ArrayDesc* src = work.source;
  const int64_t base = array_option_base();
  const int64_t usable = work.usable;
  const int64_t usable_end = base + usable;
  if (base < 0 || array_elem_kind(src) == ElemKind::kValue || array_slot_count(src) < usable_end) return false;
  // Decided by descriptors, as filter_select_target decides it.
  const bool same = in_place != 0 || image_resolve_destination(destination) == src;
  if (same) array_make_unique(src);
  // In place the block holds every slot of the storage, as a widened one does; otherwise
  // the destination's usable slots, its slots below OPTION BASE zero.
  const int64_t slots = same ? array_storage_capacity(src) : usable_end;
  double* block = image_result_block_carrying(src, slots, same ? base : 0, usable_end,
                                              same ? array_slot_count(src) : usable_end);
  double* values = block + base;
  array_read_numbers(src, base, usable, values);
  gaussian_blur_in_place(values, work.width, work.height, k, r);
  ArrayDesc* target = src;
  if (elem_kind_for_numbers(values, usable) == ElemKind::kF64) {
    if (same) {
      array_replace_block(src, ElemKind::kF64, block);
    } else {
      const ImageMeta meta = src->image;
      target = cmd_dim(destination, static_cast<double>(base) - 1.0);
      array_adopt_storage(target, ElemKind::kF64, block, values, static_cast<int32_t>(usable_end - 1));
      target->image.resolutionX = meta.resolutionX;
      target->image.resolutionY = meta.resolutionY;
      target->image.resolutionUnit = meta.resolutionUnit;
      target->image.pixelMode = meta.pixelMode;
      target->image.valueMax = meta.valueMax;
    }
  } else {
    target = filter_select_target(destination, src, in_place);
    array_write_numbers(target, base, usable, values);
    mem_free(block);
  }
  filter_finish_target(target, work.usable, work.width, work.height);
  return true;
}

// floor(radius) within [lo, hi]; NULL gives lo.
int64_t radius_in(double radius, double lo, double hi) {
  if (std::isnan(radius)) return static_cast<int64_t>(lo);
  double r = std::floor(radius);
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return static_cast<int64_t>(r);
}

// The thresholded RGB of an RGBA group into out (alpha untouched).
void threshold_pixel(const double* p, double* out, int32_t per_channel, const double t[3],
                     const double lo[3], const double hi[3]) {
  const double y = filter_luma(p);
  for (int c = 0; c < 3; ++c) {
    const double v = per_channel != 0 ? p[c] : y;
    out[c] = v >= t[c] ? hi[c] : lo[c];
  }
}

// Region blend of R, G, B of out towards effect (w x h RGBA each) by weight.
void blend_region(FilterWork& work, const double* effect, const FilterRegion& region) {
  for (int32_t y = 0; y < work.height; ++y)
    for (int32_t x = 0; x < work.width; ++x) {
      const double wgt = region.weight(x, y);
      if (wgt <= 0) continue;
      const int64_t e = (static_cast<int64_t>(y) * work.width + x) * 4;
      for (int c = 0; c < 3; ++c) work.out[e + c] = filter_blend(work.in[e + c], effect[e + c], wgt);
    }
}

// Emboss value of pixel (x, y) from the source buffer.
struct EmbossSetup {
  int32_t n, dx, dy;
  double s, mid, vmax;
};

EmbossSetup emboss_setup(const FilterWork& work, double angle, double distance, double strength) {
  EmbossSetup e;
  // A distance beyond the larger side reaches the same clamped neighbour as that side.
  const double larger = std::max(work.width, work.height);
  e.n = static_cast<int32_t>(radius_in(distance, 1, larger));
  const double theta = angle * 3.141592653589793 / 180.0;
  const double c = std::round(std::cos(theta));
  const double s = std::round(std::sin(theta));
  e.dx = std::isfinite(c) ? static_cast<int32_t>(c) : 0;
  e.dy = std::isfinite(s) ? static_cast<int32_t>(s) : 0;
  e.s = strength / 100.0;
  e.vmax = work.value_max;
  e.mid = work.value_max / 2.0;
  return e;
}

double emboss_value(FilterWork& work, const EmbossSetup& e, int32_t x, int32_t y) {
  const int64_t nx = std::clamp<int64_t>(static_cast<int64_t>(x) + static_cast<int64_t>(e.n) * e.dx, 0, work.width - 1);
  const int64_t ny = std::clamp<int64_t>(static_cast<int64_t>(y) + static_cast<int64_t>(e.n) * e.dy, 0, work.height - 1);
  double diff = 0;
  if (nx != x || ny != y) {
    diff = filter_luma(work.pixel_in(x, y)) -
           filter_luma(work.pixel_in(static_cast<int32_t>(nx), static_cast<int32_t>(ny)));
  }
  double v = diff * e.s + e.mid;
  if (v < 0) v = 0;
  if (v > e.vmax) v = e.vmax;
  return v;
}

// Sharpened R, G, B of the rectangle: source + (source - blurred) * amount / 100.
void sharpen(FilterWork& work, double amount, int64_t radius, const FilterRect& r, double* dst) {
  const GaussKernel k(radius);
  rt::vector<double> blurred(work.in);
  gaussian_blur(work.in.data(), work.width, work.height, k, r, blurred.data(), work.usable);
  if (r.empty()) return;
  for (int32_t y = r.y1; y <= r.y2; ++y)
    for (int32_t x = r.x1; x <= r.x2; ++x) {
      const int64_t e = (static_cast<int64_t>(y) * work.width + x) * 4;
      for (int c = 0; c < 3; ++c)
        dst[e + c] = work.in[e + c] + (work.in[e + c] - blurred[e + c]) * amount / 100.0;
    }
}

}  // namespace

void filter_threshold(const char* destination, const char* source, int32_t in_place,
                      int32_t per_channel, double tr, double tg, double tb, double lr,
                      double lg, double lb, double hr, double hg, double hb) {
  FilterWork work;
  filter_work_begin(source, &work);
  const double t[3] = {tr, tg, tb}, lo[3] = {lr, lg, lb}, hi[3] = {hr, hg, hb};
  const int64_t groups = work.usable / 4;
  for (int64_t p = 0; p < groups; ++p) threshold_pixel(&work.in[p * 4], &work.out[p * 4], per_channel, t, lo, hi);
  // A fresh destination holds only what the groups write: its last incomplete group stays 0.
  if (in_place == 0 && image_resolve_destination(destination) != work.source) {
    for (int64_t i = groups * 4; i < work.usable; ++i) work.out[i] = 0;
  }
  filter_work_finish(destination, in_place, &work);
}

void filter_threshold_region(const char* destination, const char* source, int32_t in_place,
                             int32_t per_channel, double tr, double tg, double tb, double lr,
                             double lg, double lb, double hr, double hg, double hb, double cx,
                             double cy, double rx, double ry, double feather, int32_t invert) {
  FilterWork work;
  filter_work_begin(source, &work);
  const double t[3] = {tr, tg, tb}, lo[3] = {lr, lg, lb}, hi[3] = {hr, hg, hb};
  const FilterRegion region{cx, cy, rx, ry, feather, invert};
  for (int32_t y = 0; y < work.height; ++y)
    for (int32_t x = 0; x < work.width; ++x) {
      const double w = region.weight(x, y);
      if (w <= 0) continue;
      if (w < 1 && !(w > feather_random15() / 32767.0)) continue;
      threshold_pixel(work.pixel_in(x, y), work.pixel_out(x, y), per_channel, t, lo, hi);
    }
  filter_work_finish(destination, in_place, &work);
}

void filter_grayscale(const char* destination, const char* source, int32_t in_place,
                      double wr, double wg, double wb, double alpha_factor, double x1,
                      double y1, double x2, double y2) {
  FilterWork work;
  filter_work_begin(source, &work);
  const FilterRect r = filter_rect_from_bounds(x1, y1, x2, y2, work.width, work.height);
  for (int32_t y = r.y1; y <= r.y2; ++y)
    for (int32_t x = r.x1; x <= r.x2; ++x) {
      const double* p = work.pixel_in(x, y);
      double* o = work.pixel_out(x, y);
      const double g = wr * p[0] + wg * p[1] + wb * p[2];
      o[0] = o[1] = o[2] = g;
      o[3] = p[3] * alpha_factor;
    }
  filter_work_finish(destination, in_place, &work);
}

void filter_grayscale_region(const char* destination, const char* source, int32_t in_place,
                             double wr, double wg, double wb, double alpha_factor, double cx,
                             double cy, double rx, double ry, double feather, int32_t invert) {
  FilterWork work;
  filter_work_begin(source, &work);
  const FilterRegion region{cx, cy, rx, ry, feather, invert};
  if (std::fabs(rx) > 0 && std::fabs(ry) > 0) {
    for (int32_t y = 0; y < work.height; ++y)
      for (int32_t x = 0; x < work.width; ++x) {
        const double w = region.weight(x, y);
        if (w <= 0) continue;
        const double* p = work.pixel_in(x, y);
        double* o = work.pixel_out(x, y);
        const double g = wr * p[0] + wg * p[1] + wb * p[2];
        for (int c = 0; c < 3; ++c) o[c] = p[c] * (1 - w) + g * w;
        o[3] = p[3] * (1 - w) + p[3] * alpha_factor * w;
      }
  }
  filter_work_finish(destination, in_place, &work);
}

void filter_emboss(const char* destination, const char* source, int32_t in_place,
                   double angle, double distance, double strength, double x1, double y1,
                   double x2, double y2) {
  FilterWork work;
  filter_work_begin(source, &work);
  const EmbossSetup e = emboss_setup(work, angle, distance, strength);
  const FilterRect r = filter_rect_from_bounds(x1, y1, x2, y2, work.width, work.height);
  for (int32_t y = r.y1; y <= r.y2; ++y)
    for (int32_t x = r.x1; x <= r.x2; ++x) {
      const double v = emboss_value(work, e, x, y);
      double* o = work.pixel_out(x, y);
      o[0] = o[1] = o[2] = v;
    }
  filter_work_finish(destination, in_place, &work);
}

void filter_emboss_region(const char* destination, const char* source, int32_t in_place,
                          double angle, double distance, double strength, double cx, double cy,
                          double rx, double ry, double feather, int32_t invert) {
  FilterWork work;
  filter_work_begin(source, &work);
  const EmbossSetup e = emboss_setup(work, angle, distance, strength);
  const FilterRegion region{cx, cy, rx, ry, feather, invert};
  for (int32_t y = 0; y < work.height; ++y)
    for (int32_t x = 0; x < work.width; ++x) {
      const double w = region.weight(x, y);
      if (w <= 0) continue;
      const double v = emboss_value(work, e, x, y);
      const double* p = work.pixel_in(x, y);
      double* o = work.pixel_out(x, y);
      for (int c = 0; c < 3; ++c) o[c] = filter_blend(p[c], v, w);
    }
  filter_work_finish(destination, in_place, &work);
}

void filter_blur(const char* destination, const char* source, int32_t in_place, double radius,
                 double x1, double y1, double x2, double y2) {
  FilterWork work;
  filter_work_check(source, &work);
  const GaussKernel k(radius_in(radius, 1, kBlurRadiusHeld));
  const FilterRect r = filter_rect_from_bounds(x1, y1, x2, y2, work.width, work.height);
  if (!filter_plain_route() && blur_into_target(destination, in_place, work, k, r)) return;
  filter_work_begin(source, &work);
  gaussian_blur(work.in.data(), work.width, work.height, k, r, work.out.data(), work.usable);
  filter_work_finish(destination, in_place, &work);
}

void filter_blur_region(const char* destination, const char* source, int32_t in_place,
                        double radius, double cx, double cy, double rx, double ry,
                        double feather, int32_t invert) {
  FilterWork work;
  filter_work_begin(source, &work);
  const GaussKernel k(radius_in(radius, 1, kBlurRegionMaxRadius));
  rt::vector<double> blurred(work.in);
  gaussian_blur(work.in.data(), work.width, work.height, k, whole(work), blurred.data(), work.usable);
  blend_region(work, blurred.data(), FilterRegion{cx, cy, rx, ry, feather, invert});
  filter_work_finish(destination, in_place, &work);
}

void filter_sharp(const char* destination, const char* source, int32_t in_place, double amount,
                  double radius, double x1, double y1, double x2, double y2) {
  filter_require_pixel_array(source);
  if (!std::isfinite(radius) || radius >= kSharpPlainRadiusLimit) rt_raise_error(kFilterMsgSharpRadius);
  FilterWork work;
  filter_work_begin(source, &work);
  const FilterRect r = filter_rect_from_bounds(x1, y1, x2, y2, work.width, work.height);
  sharpen(work, amount, radius_in(radius, 1, kSharpPlainRadiusLimit), r, work.out.data());
  filter_work_finish(destination, in_place, &work);
}

void filter_sharp_region(const char* destination, const char* source, int32_t in_place,
                         double amount, double radius, double cx, double cy, double rx,
                         double ry, double feather, int32_t invert) {
  FilterWork work;
  filter_work_begin(source, &work);
  rt::vector<double> sharp(work.in);
  sharpen(work, amount, radius_in(radius, 1, kSharpRegionMaxRadius), whole(work), sharp.data());
  blend_region(work, sharp.data(), FilterRegion{cx, cy, rx, ry, feather, invert});
  filter_work_finish(destination, in_place, &work);
}
