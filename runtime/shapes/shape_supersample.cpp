// The supersampled pass of the shape outlines (see shape_supersample.h).
#include "runtime/shapes/shape_supersample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/system.h"

namespace {

int64_t wrap(int64_t v, int64_t n) { return ((v % n) + n) % n; }

int64_t clamped_index(double v, double lo, double hi) {
  if (std::isnan(v)) return static_cast<int64_t>(lo);
  return num_trunc_int64_sat(std::clamp(v, lo, hi));
}

int64_t pixel_cell(const ShapeCoverage* c, int64_t x, int64_t y) {
  return 4 * (y * c->width + x);
}

// Whether words w[0 .. n) have every bit set, four words at a time.
PLAT_WIDE_LOOPS
bool words_all_set(const uint64_t* w, int64_t n) {
  V4l all = {-1, -1, -1, -1};
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    V4l x;
    std::memcpy(&x, w + i, sizeof x);
    all &= x;
  }
  int64_t rest = all[0] & all[1] & all[2] & all[3];
  for (; i < n; ++i) rest &= static_cast<int64_t>(w[i]);
  return rest == -1;
}

// Whether the cells of pixels first <= p < end all have their clean bits set: the partial
// words at the ends by their masks, the whole words between at once.
bool all_clean(const ShapeCoverage* c, int64_t first, int64_t end) {
  const int64_t lo = c->base + 4 * first, hi = c->base + 4 * end;
  if (lo >= hi) return true;
  const int64_t w0 = lo >> 6, w1 = (hi - 1) >> 6;
  const uint64_t head = ~uint64_t{0} << (lo & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - ((hi - 1) & 63));
  if (w0 == w1) return (c->clean[w0] & (head & tail)) == (head & tail);
  if ((c->clean[w0] & head) != head || (c->clean[w1] & tail) != tail) return false;
  // A few words between one by one, more four at a time.
  if (w1 - w0 - 1 > 8) return words_all_set(c->clean + w0 + 1, w1 - w0 - 1);
  uint64_t all = ~uint64_t{0};
  for (int64_t w = w0 + 1; w < w1; ++w) all &= c->clean[w];
  return all == ~uint64_t{0};
}

// Pixels xa <= x < xb of row y that no run reached get the mean of their equal samples.
// Once the storage has been averaged in this pass (and so made its own and of its kind),
// a stretch of clean cells is passed over as the averaging would pass it.
void average_untouched(ShapeCoverage* c, int64_t y, int64_t xa, int64_t xb) {
  if (xa >= xb || c->packed) return;
  const int64_t pixels = c->held / 4;
  const int64_t first = y * c->width + xa;
  const int64_t end = std::min(y * c->width + xb, pixels);
  if (c->averaged && all_clean(c, first, end)) return;
  draw_aa_average_equal_cells(c->target, c->factor, first, end, c->clean, c->whole);
  c->averaged = true;
}

// Whether storage of the kind holds only integers 0 .. 65535 (bytes, 16-bit integers): each
// is the mean of any factor's equal samples, without a sum.
bool packed_kind(ElemKind kind) { return kind == ElemKind::kU8 || kind == ElemKind::kU16; }

// A pass that began on packed storage holds no bits and averages nothing while the storage
// stays packed. Once a write has widened it, every cell but those just written still holds
// such an integer, its own mean at every factor: the bits begin all set, clean and whole
// alike, and the pass goes on as on any storage of numbers. False while still packed. Out
// of line, so that the writes of a pass over doubles stay as short as they were.
[[gnu::noinline]] bool leave_packed(ShapeCoverage* c) {
  if (packed_kind(array_elem_kind(c->target))) return false;
  const AaCleanCells cells = draw_aa_all_clean_cells(c->target);
  c->clean = cells.clean;
  c->whole = cells.whole;
  c->packed = false;
  c->averaged = true;
  return true;
}

// The count cells written from slot first lose their bits. Whether a number written is its
// own mean is asked only by a later pass that leaves the cell untouched (the averaging tests
// the cells whose bits are clear and sets them), so a cell drawn over again, or filled, is
// never tested; a clear bit only ever costs that test. A cell's whole bit is set only with
// its clean bit (its own mean at every factor is its own mean at this one), so a word whose
// clean bits are clear already has no whole bits to clear: a cell drawn over pass after pass
// costs no look at its whole bits.
void mark_written(ShapeCoverage* c, int64_t first, int64_t count) {
  if (c->packed && !leave_packed(c)) return;
  const int64_t end = first + count;
  for (int64_t q = first; q < end; q = (q | 63) + 1) {
    const uint64_t span = draw_aa_word_span(q, end);
    uint64_t& clean = c->clean[q >> 6];
    if ((clean & span) == 0) continue;
    clean &= ~span;
    c->whole[q >> 6] &= ~span;
  }
}

// Covered subpixels in a mask (popcount without the library call of a baseline build).
int32_t bits_in(uint32_t m) {
  m = m - ((m >> 1) & 0x55555555u);
  m = (m & 0x33333333u) + ((m >> 2) & 0x33333333u);
  m = (m + (m >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int32_t>((m * 0x01010101u) >> 24);
}

// Covered subpixels in f masks, four masks to a word.
int64_t covered_in(const uint16_t* masks, int32_t f) {
  int64_t covered = 0;
  int32_t j = 0;
  for (; j + 4 <= f; j += 4) {
    uint64_t m = 0;
    std::memcpy(&m, masks + j, sizeof m);
    m = m - ((m >> 1) & 0x5555555555555555ull);
    m = (m & 0x3333333333333333ull) + ((m >> 2) & 0x3333333333333333ull);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    covered += static_cast<int64_t>((m * 0x0101010101010101ull) >> 56);
  }
  for (; j < f; ++j) covered += bits_in(masks[j]);
  return covered;
}

// Whole rows no run reached.
void average_rows(ShapeCoverage* c, int64_t y0, int64_t y1) {
  for (int64_t y = y0; y < y1; ++y) average_untouched(c, y, 0, c->width);
}

void open_scratch(ShapeCoverage* c) {
  if (c->scratch_open) return;
  // A canvas over target pixel (0, 0) has the supersampling state of the whole canvas
  // (pen, dash, blend, opacity, image tile bases of a canvas at the origin) and its paints
  // loaded; its clip is left off, since the target's clip is asked pixel by pixel.
  c->scratch = draw_aa_canvas_begin(c->target, c->width, c->height, c->factor, 0, 0, 1, 1);
  c->scratch.canvas->draw.clipActive = 0;
  c->scratch_open = true;
}

// The four values subpixel (sx, sy) takes when the stroke paint is composited over a pixel
// holding under; (sx, sy) only matters for an image paint.
void composite(ShapeCoverage* c, const double under[4], int64_t sx, int64_t sy,
               double out[4]) {
  open_scratch(c);
  ArrayDesc* s = c->scratch.canvas;
  const int64_t base = array_option_base();
  array_write_numbers(s, base, 4, under);
  PaintRegisters* reg = paint_registers();
  const ArrayDesc* img = reg->stroke.kind == kPaintImage ? reg->stroke.image : nullptr;
  int32_t saved_x = 0, saved_y = 0;
  if (img && img->width > 0 && img->height > 0) {
    // The scratch pixel sits at the origin: the tile base is set so that the origin reads
    // the tile cell of (sx, sy) on the whole canvas (anchored at the shape for LOCAL tiles).
    const bool local = reg->strokeTileMode == kTileLocal;
    saved_x = reg->stroke.baseX;
    saved_y = reg->stroke.baseY;
    const int64_t ix = wrap(sx - (local ? c->anchor_x : 0) - saved_x, img->width);
    const int64_t iy = wrap(sy - (local ? c->anchor_y : 0) - saved_y, img->height);
    reg->stroke.baseX = static_cast<int32_t>(-ix);
    reg->stroke.baseY = static_cast<int32_t>(-iy);
    paint_stroke_pixel(s, c->factor, c->factor, 0, 0, 0, 0);
    reg->stroke.baseX = saved_x;
    reg->stroke.baseY = saved_y;
  } else {
    paint_stroke_pixel(s, c->factor, c->factor, 0, 0, 0, 0);
  }
  array_read_numbers(s, base, 4, out);
}

bool image_paint() {
  const PaintRegisters* reg = paint_registers();
  return reg->stroke.kind == kPaintImage && reg->stroke.image;
}

// Whether the target's clip mask is asked at all (else every pixel is allowed).
bool clip_on(const ShapeCoverage* c) {
  const DrawState& s = c->target->draw;
  return s.clipActive && s.clipMask && s.clipMaskWidth > 0 && s.clipMaskHeight > 0;
}

bool clip_allows(const ShapeCoverage* c, int64_t x, int64_t y) {
  const DrawState& s = c->target->draw;
  if (!clip_on(c)) return true;
  if (x >= s.clipMaskWidth || y >= s.clipMaskHeight) return false;
  return s.clipMask[y * s.clipMaskWidth + x] != 0;
}

// The values covered samples of a solid stroke paint take over the n pixels holding
// unders[0 .. 4n): the colour laid as the one-pixel canvas would lay it.
void overs_of(ShapeCoverage* c, const double* unders, int64_t n, double* overs) {
  if (!c->blend_set) {
    open_scratch(c);
    const ArrayDesc* s = c->scratch.canvas;
    const Paint& p = paint_registers()->stroke;
    c->blend = PixBlendSource{static_cast<double>(p.r), static_cast<double>(p.g),
                              static_cast<double>(p.b), static_cast<double>(p.a),
                              draw_mode_or_default(s, -1), draw_effective_opacity(&s->draw),
                              pix_value_max(s)};
    c->blend_set = true;
  }
  pix_blend_values_run(c->blend, unders, n, overs);
}

// The four means of pixel (x, y) holding under, whose covered subpixels are in masks, with
// an image paint.
void pixel_means(ShapeCoverage* c, int64_t x, int64_t y, const double under[4],
                 const uint16_t* masks, double out[4]) {
  const int32_t f = c->factor;
  const double samples = static_cast<double>(f) * f;
  if (!clip_allows(c, x, y)) {
    for (int k = 0; k < 4; ++k) out[k] = draw_aa_equal_mean(under[k], f);
    return;
  }
  // Every covered subpixel reads its own tile cell.
  double sums[4] = {0, 0, 0, 0};
  for (int32_t j = 0; j < f; ++j) {
    for (int32_t i = 0; i < f; ++i) {
      if (masks[j] >> i & 1) {
        double over[4];
        composite(c, under, x * f + i, y * f + j, over);
        for (int k = 0; k < 4; ++k) sums[k] += over[k];
      } else {
        for (int k = 0; k < 4; ++k) sums[k] += under[k];
      }
    }
  }
  for (int k = 0; k < 4; ++k) out[k] = sums[k] / samples;
}

// The four channels of one pixel side by side, and lane masks of the same width.

constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> r{};
  for (int v = 0; v < 256; ++v) {
    int b = 0;
    for (int i = 0; i < 8; ++i) b |= (v >> i & 1) << (7 - i);
    r[static_cast<size_t>(v)] = static_cast<uint8_t>(b);
  }
  return r;
}();

// Mask m with bit i moved to bit 63 - i: shifted left by i, it has bit i in the sign.
int64_t mask_at_top(uint32_t m) {
  const uint64_t top = uint64_t{kReversedBytes[m & 0xFF]} << 56 |
                       uint64_t{kReversedBytes[(m >> 8) & 0xFF]} << 48;
  return static_cast<int64_t>(top);
}

// The sums of pixels a, b, c, d (indices into the run's arrays) in row order, each channel
// its own chain of additions as in shape_coverage_sums; the four pixels' chains interleave.
PLAT_WIDE_LOOPS
void sums_of_four(const uint16_t* masks, int32_t f, const double* unders, const double* overs,
                  const int64_t idx[4], double* sums) {
  V4d u0, o0, u1, o1, u2, o2, u3, o3;
  std::memcpy(&u0, unders + 4 * idx[0], sizeof u0);
  std::memcpy(&o0, overs + 4 * idx[0], sizeof o0);
  std::memcpy(&u1, unders + 4 * idx[1], sizeof u1);
  std::memcpy(&o1, overs + 4 * idx[1], sizeof o1);
  std::memcpy(&u2, unders + 4 * idx[2], sizeof u2);
  std::memcpy(&o2, overs + 4 * idx[2], sizeof o2);
  std::memcpy(&u3, unders + 4 * idx[3], sizeof u3);
  std::memcpy(&o3, overs + 4 * idx[3], sizeof o3);
  const uint16_t* m0 = masks + idx[0] * f;
  const uint16_t* m1 = masks + idx[1] * f;
  const uint16_t* m2 = masks + idx[2] * f;
  const uint16_t* m3 = masks + idx[3] * f;
  V4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
  for (int32_t j = 0; j < f; ++j) {
    const int64_t t0 = mask_at_top(m0[j]), t1 = mask_at_top(m1[j]);
    const int64_t t2 = mask_at_top(m2[j]), t3 = mask_at_top(m3[j]);
    V4l w0 = {t0, t0, t0, t0}, w1 = {t1, t1, t1, t1};
    V4l w2 = {t2, t2, t2, t2}, w3 = {t3, t3, t3, t3};
    for (int32_t i = 0; i < f; ++i) {
      s0 += w0 < 0 ? o0 : u0;
      s1 += w1 < 0 ? o1 : u1;
      s2 += w2 < 0 ? o2 : u2;
      s3 += w3 < 0 ? o3 : u3;
      // The next subpixel's bit into the sign: a shift, defined for every value, where
      // doubling would overflow once the sign bit is set.
      w0 <<= 1;
      w1 <<= 1;
      w2 <<= 1;
      w3 <<= 1;
    }
  }
  std::memcpy(sums + 4 * idx[0], &s0, sizeof s0);
  std::memcpy(sums + 4 * idx[1], &s1, sizeof s1);
  std::memcpy(sums + 4 * idx[2], &s2, sizeof s2);
  std::memcpy(sums + 4 * idx[3], &s3, sizeof s3);
}

// A finite number as m * 2^e with m odd (m = 0 for zero); false for infinities, NaN and
// numbers of 2^900 and more (whose sums could leave the range).
bool odd_times_power(double v, uint64_t* m, int* e) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  const int biased = static_cast<int>(b >> 52 & 0x7FF);
  if (biased >= 1023 + 900) return false;
  const uint64_t fraction = b & ((uint64_t{1} << 52) - 1);
  *m = biased == 0 ? fraction : fraction | uint64_t{1} << 52;
  *e = biased == 0 ? -1074 : biased - 1075;
  if (*m == 0) return true;
  const int zeros = std::countr_zero(*m);
  *m >>= zeros;
  *e += zeros;
  return true;
}

// Whether the samples of one channel (values u and o, n of them) add exactly in any order:
// with u and o multiples of a common power of two 2^e, every partial sum is an integer
// below 2^53 times 2^e, which a double holds (no sum leaves the range).
bool exact_channel(double u, double o, uint64_t n) {
  uint64_t mu = 0, mo = 0;
  int eu = 0, eo = 0;
  if (!odd_times_power(u, &mu, &eu) || !odd_times_power(o, &mo, &eo)) return false;
  if (mu == 0 || mo == 0) {
    // One value is zero: the other's multiples only.
    return (mu | mo) * n < (uint64_t{1} << 53);
  }
  const int e = std::min(eu, eo);
  const int du = eu - e, dov = eo - e;
  if (du >= 53 || dov >= 53) return false;
  // m < 2^53 and n <= 256 keep m * n below 2^61.
  return (mu * n) >> (53 - du) == 0 && (mo * n) >> (53 - dov) == 0;
}

// Whether every channel's samples add exactly in any order (see exact_channel).
bool exact_pair(const double under[4], const double over[4], double samples) {
  const auto n = static_cast<uint64_t>(samples);
  for (int k = 0; k < 4; ++k) {
    if (!exact_channel(under[k], over[k], n)) return false;
  }
  return true;
}

// A quick test that implies exact_pair, four channels at once: each channel's two values
// whole multiples of 2^-32, samples of either below 2^53 such units. (Their common power of
// two is then at least 2^-32, and exact_channel asks no more.) False says nothing.
PLAT_WIDE_LOOPS
bool exact_pair_quick(const double under[4], const double over[4], double samples) {
  const double unit = 4294967296.0, top = 9007199254740992.0;
  const V4d by = {unit, unit, unit, unit};
  const V4d n = {samples, samples, samples, samples}, limit = {top, top, top, top};
  V4l ok = {-1, -1, -1, -1};
  for (const double* v : {under, over}) {
    const V4d scaled = four(v) * by;
    V4d a;
    V4l whole;
    four_whole_magnitudes(scaled, &a, &whole);
    ok &= (a * n < limit) & whole;
  }
  return (ok[0] & ok[1] & ok[2] & ok[3]) != 0;
}

// Whether all f masks are full, four masks to a word.
bool all_covered(const uint16_t* masks, int32_t f, uint16_t full) {
  const uint64_t four_full = full * 0x0001000100010001ull;
  int32_t j = 0;
  for (; j + 4 <= f; j += 4) {
    uint64_t m = 0;
    std::memcpy(&m, masks + j, sizeof m);
    if (m != four_full) return false;
  }
  for (; j < f; ++j) {
    if (masks[j] != full) return false;
  }
  return true;
}

// The exact sums from the count of covered samples (see shape_coverage_sums).
void counted_sums(int64_t covered, int32_t f, const double under[4], const double over[4],
                  double sums[4]) {
  const double samples = static_cast<double>(f) * f;
  const auto n = static_cast<double>(covered);
  // The four channels side by side, each lane the same operations in the same order.
  const V4d zero = {0, 0, 0, 0}, nv = {n, n, n, n}, rest = {samples - n, samples - n,
                                                          samples - n, samples - n};
  four(sums) = (zero + nv * four(over)) + rest * four(under);
}

// Values v[0 .. n) divided by the f * f samples of factor f, four at a time (each division
// rounds as on its own). When f is a power of two so is f * f, and its reciprocal is exact:
// the product with it rounds the same number as the quotient, the same bits without a
// division.
PLAT_WIDE_LOOPS
void divide_by_samples(double* v, int64_t n, int32_t f) {
  const double d = static_cast<double>(f) * f;
  if ((f & (f - 1)) == 0) {
    const double r = 1 / d;
    const V4d times = {r, r, r, r};
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) four(v + i) = four(v + i) * times;
    for (; i < n; ++i) v[i] = v[i] * r;
    return;
  }
  const V4d by = {d, d, d, d};
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) four(v + i) = four(v + i) / by;
  for (; i < n; ++i) v[i] = v[i] / d;
}

// Whether the run of pixels i0 <= i < i0 + n (indices into the row's arrays) has in every
// column what a run of an earlier row left there, masks and unders bit for bit: then its
// means are the ones kept (the pass lays one solid paint, so equal unders have equal
// covered values).
bool run_repeats_above(const ShapeCoverage* c, int64_t i0, int64_t n) {
  const int32_t f = c->factor;
  for (int64_t i = i0; i < i0 + n; ++i) {
    if (!(c->above_set[i >> 6] >> (i & 63) & 1)) return false;
  }
  const auto values = static_cast<size_t>(4 * n) * sizeof(double);
  return std::memcmp(c->unders + 4 * i0, c->above_unders + 4 * i0, values) == 0 &&
         std::memcmp(c->masks + i0 * f, c->above_masks + i0 * f,
                     static_cast<size_t>(n * f) * sizeof(uint16_t)) == 0;
}

// Keeps the run's masks, unders and means for its columns.
void keep_run(ShapeCoverage* c, int64_t i0, int64_t n) {
  const int32_t f = c->factor;
  const auto values = static_cast<size_t>(4 * n) * sizeof(double);
  std::memcpy(c->above_unders + 4 * i0, c->unders + 4 * i0, values);
  std::memcpy(c->above_results + 4 * i0, c->results + 4 * i0, values);
  std::memcpy(c->above_masks + i0 * f, c->masks + i0 * f,
              static_cast<size_t>(n * f) * sizeof(uint16_t));
  draw_aa_set_bits(c->above_set, i0, i0 + n);
}

// The means of pixels a <= x < b of row y, their values before the pass already read. With
// an image paint pixel by pixel; else the covered samples' values of every pixel come
// first, then the sums of the whole run at once.
void run_means(ShapeCoverage* c, int64_t a, int64_t b, int64_t y) {
  const int32_t f = c->factor;
  if (image_paint()) {
    for (int64_t x = a; x < b; ++x) {
      const int64_t i = x - c->px_lo;
      pixel_means(c, x, y, c->unders + 4 * i, c->masks + i * f, c->results + 4 * i);
    }
    return;
  }
  const int64_t i0 = a - c->px_lo;
  const bool clip = clip_on(c);
  // Without a clip a pixel's means follow from its masks and under alone: a run that
  // repeats one of the rows before (the straight sides of a shape) takes its means.
  const bool repeats = !clip && c->above_on;
  if (repeats) {
    ++c->above_tries;
    if (run_repeats_above(c, i0, b - a)) {
      ++c->above_hits;
      std::memcpy(c->results + 4 * i0, c->above_results + 4 * i0,
                  static_cast<size_t>(4 * (b - a)) * sizeof(double));
      return;
    }
  }
  overs_of(c, c->unders + 4 * i0, b - a, c->overs + 4 * i0);
  if (clip) {
    for (int64_t x = a; x < b; ++x) {
      // Its sums are not used (below).
      const int64_t i = x - c->px_lo;
      if (!clip_allows(c, x, y)) {
        std::memcpy(c->overs + 4 * i, c->unders + 4 * i, 4 * sizeof(double));
      }
    }
  }
  shape_coverage_sums_run(c->masks + i0 * f, f, b - a, c->unders + 4 * i0, c->overs + 4 * i0,
                          c->results + 4 * i0, c->memo);
  const double samples = static_cast<double>(f) * f;
  if (!clip) {
    divide_by_samples(c->results + 4 * i0, 4 * (b - a), f);
    if (repeats) keep_run(c, i0, b - a);
    return;
  }
  for (int64_t x = a; x < b; ++x) {
    const int64_t i = x - c->px_lo;
    double* out = c->results + 4 * i;
    if (!clip_allows(c, x, y)) {
      for (int k = 0; k < 4; ++k) out[k] = draw_aa_equal_mean(c->unders[4 * i + k], f);
    } else {
      for (int k = 0; k < 4; ++k) out[k] = out[k] / samples;
    }
  }
}

// Asks for the storage of pixels a - 2 <= x < b + 2 of the row below y, and for the words
// of their bits, ahead of its pass (an outline's runs move little from row to row); nothing
// is read or written.
void prefetch_below(const ShapeCoverage* c, int64_t a, int64_t b, int64_t y) {
  const ArraySlots v = array_slots_view(c->target);
  if (!v.data) return;
  const int64_t base = c->base;
  const int64_t lo = base + pixel_cell(c, std::max<int64_t>(a - 2, 0), y + 1);
  const int64_t hi = std::min(base + pixel_cell(c, std::min<int64_t>(b + 2, c->width), y + 1),
                              v.count);
  if (lo >= hi) return;
  const size_t size = elem_kind_bytes(v.kind);
  const char* p = static_cast<const char*>(v.data);
  // A cache line at a time, by address (no division by the element size).
  const char* last = p + static_cast<size_t>(hi - 1) * size;
  for (const char* q = p + static_cast<size_t>(lo) * size; q < last; q += 64) {
    __builtin_prefetch(q);
  }
  __builtin_prefetch(last);
  if (!c->clean) return;
  __builtin_prefetch(c->clean + (lo >> 6));
  __builtin_prefetch(c->whole + (lo >> 6));
  __builtin_prefetch(c->clean + ((hi - 1) >> 6));
  __builtin_prefetch(c->whole + ((hi - 1) >> 6));
}

// Runs of at least this many pixels look for pixels equal to their left neighbours.
constexpr int64_t kLongRun = 16;

// Whether pixels p and q of a run have the same masks, unders and overs, bit for bit (and
// so the same sums).
bool same_pixel(const uint16_t* masks, int32_t f, const double* unders, const double* overs,
                int64_t p, int64_t q) {
  // The values as words, all four channels compared before the branch.
  uint64_t a[8], b[8];
  std::memcpy(a, unders + 4 * p, 4 * sizeof(double));
  std::memcpy(a + 4, overs + 4 * p, 4 * sizeof(double));
  std::memcpy(b, unders + 4 * q, 4 * sizeof(double));
  std::memcpy(b + 4, overs + 4 * q, 4 * sizeof(double));
  uint64_t differ = 0;
  for (int k = 0; k < 8; ++k) differ |= a[k] ^ b[k];
  return differ == 0 &&
         std::memcmp(masks + p * f, masks + q * f, static_cast<size_t>(f) * sizeof(uint16_t)) == 0;
}

// The value a channel's chain adds over and over and how many times, when its sum needs
// no more: samples of +0 leave every partial sum as it is (a sum from +0 is never -0), and
// two equal values are one. False for a channel whose sum depends on the masks' order.
bool chain_key(double under, double over, int64_t covered, int64_t samples, double* v,
               int64_t* times) {
  const auto u = std::bit_cast<uint64_t>(under), o = std::bit_cast<uint64_t>(over);
  if (o == 0) {
    *v = under;
    *times = samples - covered;
  } else if (u == 0) {
    *v = over;
    *times = covered;
  } else if (u == o) {
    *v = under;
    *times = samples;
  } else {
    return false;
  }
  return true;
}

// Whether each channel of a pixel of under and over samples adds up to the same sum in any
// order of its samples, whatever their count of each (but none): a one-value chain
// (chain_key) or a sum exact in any order (exact_channel).
bool order_free(const double under[4], const double over[4], int64_t samples) {
  for (int k = 0; k < 4; ++k) {
    double v = 0;
    int64_t times = 0;
    if (!chain_key(under[k], over[k], 1, samples, &v, &times) &&
        !exact_channel(under[k], over[k], static_cast<uint64_t>(samples))) {
      return false;
    }
  }
  return true;
}

// The slot of a value and count: the top bits of their mix.
int32_t memo_slot(double v, int64_t times) {
  static_assert(ShapeChainMemo::kSlots == 512);
  const uint64_t h =
      (std::bit_cast<uint64_t>(v) ^ static_cast<uint64_t>(times) << 53) * 0x9E3779B97F4A7C15ull;
  return static_cast<int32_t>(h >> (64 - 9));
}

// Whether the memo is still worth asking: while it has been asked for few pixels or finds
// the sums of at least a quarter of them.
bool memo_pays(const ShapeChainMemo* memo) {
  return memo->asked < 256 || 4 * memo->found >= memo->asked;
}

// The sums of one pixel of covered samples from the memo and the exact sums, if every
// channel has one.
bool memo_sums(ShapeChainMemo* memo, int64_t covered, int32_t f, const double under[4],
               const double over[4], double sums[4]) {
  const int64_t samples = static_cast<int64_t>(f) * f;
  ++memo->asked;
  double got[4];
  for (int k = 0; k < 4; ++k) {
    double v = 0;
    int64_t times = 0;
    if (chain_key(under[k], over[k], covered, samples, &v, &times)) {
      if (times == 0) {
        got[k] = 0.0;  // nothing added to the +0 the sum starts from
        continue;
      }
      const int32_t slot = memo_slot(v, times);
      if (memo->count[slot] != times || memo->bits[slot] != std::bit_cast<uint64_t>(v)) {
        return false;
      }
      got[k] = memo->sum[slot];
    } else if (exact_channel(under[k], over[k], static_cast<uint64_t>(samples))) {
      // Every partial sum exact: the counted sum, as counted_sums makes it.
      const auto n = static_cast<double>(covered);
      got[k] = (0.0 + n * over[k]) + static_cast<double>(samples - covered) * under[k];
    } else {
      return false;
    }
  }
  std::memcpy(sums, got, sizeof got);
  ++memo->found;
  return true;
}

// Keeps the one-value chains among the sums of pixels group[0 .. 4) (repeats allowed), of
// covered[0 .. 4) covered samples.
void memo_keep(ShapeChainMemo* memo, const int64_t covered[4], int32_t f, const double* unders,
               const double* overs, const double* sums, const int64_t group[4]) {
  const int64_t samples = static_cast<int64_t>(f) * f;
  for (int g = 0; g < 4; ++g) {
    const int64_t p = group[g];
    for (int k = 0; k < 4; ++k) {
      double v = 0;
      int64_t times = 0;
      if (!chain_key(unders[4 * p + k], overs[4 * p + k], covered[g], samples, &v, &times) ||
          times == 0) {
        continue;
      }
      const int32_t slot = memo_slot(v, times);
      memo->bits[slot] = std::bit_cast<uint64_t>(v);
      memo->count[slot] = static_cast<int32_t>(times);
      memo->sum[slot] = sums[4 * p + k];
    }
  }
}

// The slot of a pixel's values and key (see ShapeChainMemo::pixel_key): the top bits of
// their mix. The overs follow from the unders in a pass, so they are compared, not mixed.
int32_t pixel_slot(const double under[4], int32_t key) {
  static_assert(ShapeChainMemo::kPixelSlots == 256);
  uint64_t u[4];
  std::memcpy(u, under, sizeof u);
  const uint64_t h = (u[0] ^ std::rotl(u[1], 16) ^ std::rotl(u[2], 32) ^ std::rotl(u[3], 48) ^
                      static_cast<uint64_t>(key)) *
                     0x9E3779B97F4A7C15ull;
  return static_cast<int32_t>(h >> (64 - 8));
}

// The sums of a pixel of f masks covering covered samples, when one of the same values,
// factor and count was kept (see ShapeChainMemo).
bool pixel_found(ShapeChainMemo* memo, const double under[4], const double over[4], int32_t f,
                 int64_t covered, double sums[4]) {
  const auto key = static_cast<int32_t>(covered * 32 + f);
  const int32_t slot = pixel_slot(under, key);
  ++memo->pixel_asked;
  if (memo->pixel_key[slot] != key) return false;
  uint64_t v[8];
  std::memcpy(v, under, 4 * sizeof(double));
  std::memcpy(v + 4, over, 4 * sizeof(double));
  uint64_t differ = 0;
  for (int k = 0; k < 8; ++k) differ |= v[k] ^ memo->pixel_values[slot][k];
  if (differ != 0) return false;
  std::memcpy(sums, memo->pixel_sums[slot], 4 * sizeof(double));
  ++memo->pixel_found;
  return true;
}

// Keeps the sums of a pixel that follow from its values, factor and count alone.
void pixel_keep(ShapeChainMemo* memo, const double under[4], const double over[4], int32_t f,
                int64_t covered, const double sums[4]) {
  const auto key = static_cast<int32_t>(covered * 32 + f);
  const int32_t slot = pixel_slot(under, key);
  memo->pixel_key[slot] = key;
  std::memcpy(memo->pixel_values[slot], under, 4 * sizeof(double));
  std::memcpy(memo->pixel_values[slot] + 4, over, 4 * sizeof(double));
  std::memcpy(memo->pixel_sums[slot], sums, 4 * sizeof(double));
}

// Whether every channel of a pixel adds one value over and over (see chain_key).
bool chains_only(const double under[4], const double over[4], int64_t covered,
                 int64_t samples) {
  for (int k = 0; k < 4; ++k) {
    double v = 0;
    int64_t times = 0;
    if (!chain_key(under[k], over[k], covered, samples, &v, &times)) return false;
  }
  return true;
}

}  // namespace

void shape_coverage_sums(const uint16_t* masks, int32_t f, const double under[4],
                         const double over[4], double sums[4]) {
  const double samples = static_cast<double>(f) * f;
  if (exact_pair(under, over, samples)) {
    // Every partial sum is exact, so any order gives the same sum; a sum from 0 is never
    // -0, which the leading 0.0 + sees to.
    counted_sums(covered_in(masks, f), f, under, over, sums);
    return;
  }
  // The samples one by one in row order, the four channels' sums side by side (each its
  // own chain of additions, in the order the plain mean makes them).
  const double* pick[2] = {under, over};
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  for (int32_t j = 0; j < f; ++j) {
    const uint32_t m = masks[j];
    for (int32_t i = 0; i < f; ++i) {
      const double* v = pick[m >> i & 1];
      s0 += v[0];
      s1 += v[1];
      s2 += v[2];
      s3 += v[3];
    }
  }
  sums[0] = s0;
  sums[1] = s1;
  sums[2] = s2;
  sums[3] = s3;
}

void shape_coverage_sums_run(const uint16_t* masks, int32_t f, int64_t n, const double* unders,
                             const double* overs, double* sums, ShapeChainMemo* memo) {
  const double samples = static_cast<double>(f) * f;
  // Pixels whose sums need the additions in order, four at a time; the last group is filled
  // up with repeats of its first pixel.
  int64_t group[4], group_covered[4];
  int used = 0;
  // A pixel whose samples are all covered adds its covered value samples times whatever it
  // held: its sums are those of the last such pixel with the same value, bit for bit.
  const auto full = static_cast<uint16_t>((1u << f) - 1);
  double full_over[4], full_sums[4];
  bool full_seen = false;
  // In a long run (a shape's side along the row) a pixel with the masks and values of the
  // one before it takes that one's sums, once they are worked out.
  const bool long_run = n >= kLongRun;
  // With a power of two for factor the means are binary fractions, whose sums the quick test
  // finds exact while they have few digits; with other factors it would seldom find them so.
  ShapeChainMemo* const stats = memo;
  const bool quick = (f & (f - 1)) == 0 && (!stats || stats->quick_tried < 256 ||
                                            2 * stats->quick_found >= stats->quick_tried);
  // Whether the quick test finds pixel p's sums exact in any order (see exact_pair).
  auto quick_exact = [&](int64_t p) {
    if (!quick) return false;
    if (stats) ++stats->quick_tried;
    if (!exact_pair_quick(unders + 4 * p, overs + 4 * p, samples)) return false;
    if (stats) ++stats->quick_found;
    return true;
  };
  // Whole pixels are asked for while that pays, as the chains are.
  ShapeChainMemo* const pixels =
      stats && (stats->pixel_asked < 256 || 4 * stats->pixel_found >= stats->pixel_asked)
          ? stats
          : nullptr;
  if (memo && !memo_pays(memo)) memo = nullptr;
  // Four pixels' chains side by side, kept in the memo (whole pixels of one-value chains
  // too).
  auto chains = [&] {
    sums_of_four(masks, f, unders, overs, group, sums);
    if (memo) memo_keep(memo, group_covered, f, unders, overs, sums, group);
    if (!pixels) return;
    for (int g = 0; g < 4; ++g) {
      const int64_t p = group[g];
      const int64_t covered = group_covered[g];
      if (chains_only(unders + 4 * p, overs + 4 * p, covered, f * f)) {
        pixel_keep(pixels, unders + 4 * p, overs + 4 * p, f, covered, sums + 4 * p);
      }
    }
  };
  for (int64_t p = 0; p < n; ++p) {
    if (long_run && p > 0 && same_pixel(masks, f, unders, overs, p, p - 1)) {
      if (used > 0 && group[used - 1] == p - 1) {
        for (int k = used; k < 4; ++k) {
          group[k] = group[0];
          group_covered[k] = group_covered[0];
        }
        chains();
        used = 0;
      }
      std::memcpy(sums + 4 * p, sums + 4 * (p - 1), 4 * sizeof(double));
      continue;
    }
    if (all_covered(masks + p * f, f, full)) {
      if (!full_seen || std::memcmp(full_over, overs + 4 * p, sizeof full_over) != 0) {
        shape_coverage_sums(masks + p * f, f, unders + 4 * p, overs + 4 * p, full_sums);
        std::memcpy(full_over, overs + 4 * p, sizeof full_over);
        full_seen = true;
      }
      std::memcpy(sums + 4 * p, full_sums, sizeof full_sums);
      continue;
    }
    const double* under = unders + 4 * p;
    const double* over = overs + 4 * p;
    double* out = sums + 4 * p;
    const int64_t covered = covered_in(masks + p * f, f);
    if (quick_exact(p)) {
      counted_sums(covered, f, under, over, out);
      continue;
    }
    if (pixels && pixel_found(pixels, under, over, f, covered, out)) continue;
    if (exact_pair(under, over, samples)) {
      counted_sums(covered, f, under, over, out);
      if (pixels) pixel_keep(pixels, under, over, f, covered, out);
      continue;
    }
    if (memo && memo_sums(memo, covered, f, under, over, out)) {
      if (pixels) pixel_keep(pixels, under, over, f, covered, out);
      continue;
    }
    group_covered[used] = covered;
    group[used++] = p;
    if (used == 4) {
      chains();
      used = 0;
    }
  }
  if (used > 0) {
    for (int k = used; k < 4; ++k) {
      group[k] = group[0];
      group_covered[k] = group_covered[0];
    }
    chains();
  }
}

namespace {

// Empties every slot of the memo and its counts.
void memo_clear(ShapeChainMemo* memo) {
  std::fill(std::begin(memo->count), std::end(memo->count), 0);
  std::fill(std::begin(memo->pixel_key), std::end(memo->pixel_key), 0);
  memo->asked = memo->found = memo->quick_tried = memo->quick_found = 0;
  memo->pixel_asked = memo->pixel_found = 0;
}

}  // namespace

bool shape_coverage_begin(ShapeCoverage* c, ArrayDesc* t, int32_t width, int32_t height,
                          int32_t factor, double sx0, double sy0, double sx1, double sy1,
                          int64_t ax, int64_t ay) {
  if (!t || factor > 16 || !draw_aa_canvas_fits(width, height, factor)) return false;
  c->target = t;
  c->width = width;
  c->height = height;
  c->factor = factor;
  c->inverse = 0xFFFFFFFFull / static_cast<uint32_t>(std::max(factor, 1)) + 1;
  c->anchor_x = ax;
  c->anchor_y = ay;
  c->kind = array_elem_kind(t);
  const int64_t base = array_option_base();
  c->base = base;
  c->held = std::max<int64_t>(
      0, std::min(array_slot_count(t) - base, static_cast<int64_t>(width) * height * 4));
  c->packed = packed_kind(c->kind);
  if (!c->packed) {
    const AaCleanCells cells = draw_aa_take_clean_cells(t, factor);
    c->clean = cells.clean;
    c->whole = cells.whole;
  }
  const double cw = static_cast<double>(width) * factor;
  const double ch = static_cast<double>(height) * factor;
  c->x_lo = clamped_index(std::floor(sx0), 0, cw);
  c->x_hi = clamped_index(std::ceil(sx1), -1, cw - 1);
  c->y_lo = clamped_index(std::floor(sy0), 0, ch);
  c->y_hi = clamped_index(std::ceil(sy1), -1, ch - 1);
  if (c->x_lo > c->x_hi || c->y_lo > c->y_hi) {
    c->row_first = 0;
    c->row_last = -1;
    return true;
  }
  c->row_first = c->y_lo / factor;
  c->row_last = c->y_hi / factor;
  c->px_lo = c->x_lo / factor;
  c->px_hi = c->x_hi / factor;
  const auto n = static_cast<size_t>(c->px_hi - c->px_lo + 1);
  // The masks and the bits start clear. The row's values are written before they are read
  // (the unders as read, the overs and means as worked out), those kept above only where
  // above_set says so, and the memo's entries only where their count or key is set: those
  // blocks are not cleared first.
  c->masks = static_cast<uint16_t*>(mem_calloc(n * static_cast<size_t>(factor), sizeof(uint16_t)));
  c->touched = static_cast<uint64_t*>(mem_calloc((n + 63) / 64, sizeof(uint64_t)));
  c->results = static_cast<double*>(mem_alloc(n * 4 * sizeof(double)));
  c->unders = static_cast<double*>(mem_alloc(n * 4 * sizeof(double)));
  c->overs = static_cast<double*>(mem_alloc(n * 4 * sizeof(double)));
  c->above_masks =
      static_cast<uint16_t*>(mem_alloc(n * static_cast<size_t>(factor) * sizeof(uint16_t)));
  c->above_unders = static_cast<double*>(mem_alloc(n * 4 * sizeof(double)));
  c->above_results = static_cast<double*>(mem_alloc(n * 4 * sizeof(double)));
  c->above_set = static_cast<uint64_t*>(mem_calloc((n + 63) / 64, sizeof(uint64_t)));
  c->memo = static_cast<ShapeChainMemo*>(mem_alloc(sizeof(ShapeChainMemo)));
  memo_clear(c->memo);
  c->touched_lo = c->px_hi + 1;
  c->touched_hi = c->px_lo - 1;
  return true;
}

namespace {

// The target column of subpixel column x, 0 <= x on the canvas: its side (at most
// kAaMaxCanvasSide) is below 2^28, where x * ceil(2^32 / f) / 2^32 is off x / f by less than
// x * f / 2^32 / f < 1 / f, so its floor is the quotient.
int64_t pixel_of(const ShapeCoverage* c, int64_t x) {
  return static_cast<int64_t>(static_cast<uint64_t>(x) * c->inverse >> 32);
}

// Sets the mask bits of subpixels a .. b (a <= b, within the scanned box) of sub-row j.
void set_masks(ShapeCoverage* c, int32_t j, int64_t a, int64_t b) {
  const int32_t f = c->factor;
  const int64_t pa = pixel_of(c, a), pb = pixel_of(c, b);
  const uint32_t lo = static_cast<uint32_t>(a - pa * f), hi = static_cast<uint32_t>(b - pb * f);
  uint16_t* m = c->masks + (pa - c->px_lo) * f + j;
  const uint32_t from_lo = ~((1u << lo) - 1);
  if (pa == pb) {
    *m |= static_cast<uint16_t>(((2u << hi) - 1) & from_lo);
  } else {
    // The first pixel from lo on, the last up to hi, every one between whole.
    const auto full = static_cast<uint16_t>((1u << f) - 1);
    *m |= static_cast<uint16_t>(full & from_lo);
    for (int64_t p = pa + 1; p < pb; ++p) {
      m += f;
      *m = full;
    }
    m += f;
    *m |= static_cast<uint16_t>((2u << hi) - 1);
  }
}

// Sets the touched bits of pixels pa .. pb (within the scanned box), a word at a time.
void set_touched(ShapeCoverage* c, int64_t pa, int64_t pb) {
  draw_aa_set_bits(c->touched, pa - c->px_lo, pb - c->px_lo + 1);
  c->touched_lo = std::min(c->touched_lo, pa);
  c->touched_hi = std::max(c->touched_hi, pb);
}

// The mask bits of a pixel whose columns begin at 0, for eight sub-rows' runs from .. to - 1
// (the columns from the pixel's first on): bits from .. to - 1 of each, held in 0 .. f.
V8u16 eight_masks(const V8i& from, const V8i& to, const V8i& top) {
  const V8i zero{}, one = {1, 1, 1, 1, 1, 1, 1, 1};
  const V8i a = from < zero ? zero : from > top ? top : from;
  const V8i b = to < zero ? zero : to > top ? top : to;
  return __builtin_convertvector(((one << b) - (one << a)) & (b > a), V8u16);
}

// ORs into the masks of the scanned box's pixels qa .. qb (counted from its first) the bits
// of each sub-row j's columns from[j] .. to[j] - 1 (counted from the first column of the
// box's first pixel; none where to[j] <= from[j]), eight sub-rows at a time: from and to
// hold two groups of eight, those from f on without columns.
PLAT_WIDE_LOOPS
void or_masks_across(uint16_t* masks, int32_t f, const V8i from_box[2], const V8i to_box[2],
                     int64_t qa, int64_t qb) {
  if (qa > qb) return;
  const V8i top = {f, f, f, f, f, f, f, f};
  const auto first = static_cast<int32_t>(qa * f);
  const V8i shift = {first, first, first, first, first, first, first, first};
  V8i from[2] = {from_box[0] - shift, from_box[1] - shift};
  V8i to[2] = {to_box[0] - shift, to_box[1] - shift};
  uint16_t* m = masks + qa * f;
  for (int64_t q = qa; q <= qb; ++q, m += f) {
    const V8u16 low = eight_masks(from[0], to[0], top);
    if (f >= 8) {
      V8u16 part;
      std::memcpy(&part, m, sizeof part);
      part |= low;
      std::memcpy(m, &part, sizeof part);
    } else {
      for (int32_t j = 0; j < f; ++j) m[j] |= low[j];
    }
    if (f > 8) {
      const V8u16 high = eight_masks(from[1], to[1], top);
      for (int32_t j = 8; j < f; ++j) m[j] |= high[j - 8];
    }
    for (int k = 0; k < 2; ++k) {
      from[k] -= top;
      to[k] -= top;
    }
  }
}

// ORs the f masks of rows into the masks of each of n pixels from m on: a block of 16
// pixels at a time (16 f masks, in lanes), the pixels past the last block one by one.
PLAT_WIDE_LOOPS
void or_rows_along(uint16_t* m, const uint16_t* rows, int32_t f, int64_t n) {
  int64_t p = 0;
  if (n >= 32) {
    uint16_t block[16 * 16];
    const int32_t size = 16 * f;
    for (int32_t k = 0; k < 16; ++k) std::copy(rows, rows + f, block + k * f);
    for (; p + 16 <= n; p += 16, m += size) {
      for (int32_t i = 0; i < size; ++i) m[i] |= block[i];
    }
  }
  for (; p < n; ++p, m += f) {
    for (int32_t j = 0; j < f; ++j) m[j] |= rows[j];
  }
}

}  // namespace

namespace {

// shape_coverage_add_rows without the kept masks. The pixels each sub-row of the call
// covers wholly or not at all, to which it gives the same masks, go to alike (lo > hi when
// none).
void build_rows(ShapeCoverage* c, const int64_t* a, const int64_t* b,
                ShapeCoverage::Alike* alike) {
  const int32_t f = c->factor;
  int64_t lo[16], hi[16];
  // Sub-rows from f on have no columns.
  for (int32_t j = f; j < 16; ++j) {
    lo[j] = 1;
    hi[j] = 0;
  }
  // The columns any sub-row covers (first .. last) and those every sub-row with a run
  // covers (inner).
  int64_t first = c->x_hi + 1, last = c->x_lo - 1;
  int64_t inner_lo = c->x_lo, inner_hi = c->x_hi;
  bool every = true;
  for (int32_t j = 0; j < f; ++j) {
    lo[j] = std::max(a[j], c->x_lo);
    hi[j] = std::min(b[j], c->x_hi);
    if (lo[j] > hi[j]) {
      every = false;
      continue;
    }
    first = std::min(first, lo[j]);
    last = std::max(last, hi[j]);
    inner_lo = std::max(inner_lo, lo[j]);
    inner_hi = std::min(inner_hi, hi[j]);
  }
  if (alike) *alike = ShapeCoverage::Alike{};
  if (first > last) return;
  // The pixels whose columns all lie within the inner ones: p0 .. p1, their masks whole
  // when every sub-row has a run.
  int64_t p0 = 0, p1 = -1;
  if (inner_lo <= inner_hi) {
    p0 = pixel_of(c, inner_lo);
    if (p0 * f < inner_lo) ++p0;
    p1 = pixel_of(c, inner_hi);
    if (p1 * f + f - 1 > inner_hi) --p1;
  }
  if (alike && p0 <= p1) *alike = ShapeCoverage::Alike{p0, p1};
  const int64_t pa = pixel_of(c, first), pb = pixel_of(c, last);
  // The columns from the first of the box's first pixel on (within the canvas: 32 bits), an
  // empty sub-row's ends held in the box and still in their order.
  const int64_t origin = c->px_lo * f;
  V8i from[2] = {}, to[2] = {};
  for (int32_t j = 0; j < f; ++j) {
    from[j / 8][j % 8] = static_cast<int32_t>(std::min(lo[j], c->x_hi + 1) - origin);
    to[j / 8][j % 8] = static_cast<int32_t>(std::max(hi[j], c->x_lo - 1) - origin + 1);
  }
  const int64_t qa = pa - c->px_lo, qb = pb - c->px_lo;
  if (p0 > p1) {
    or_masks_across(c->masks, f, from, to, qa, qb);
  } else {
    // The pixels left and right of those, then those the call covers alike.
    or_masks_across(c->masks, f, from, to, qa, p0 - 1 - c->px_lo);
    or_masks_across(c->masks, f, from, to, p1 + 1 - c->px_lo, qb);
    const auto full = static_cast<uint16_t>((1u << f) - 1);
    uint16_t* m = c->masks + (p0 - c->px_lo) * f;
    uint16_t* const end = c->masks + (p1 + 1 - c->px_lo) * f;
    if (every) {
      // Full masks four to a word.
      const uint64_t four_full = full * 0x0001000100010001ull;
      for (; m + 4 <= end; m += 4) std::memcpy(m, &four_full, sizeof four_full);
      for (; m < end; ++m) *m = full;
    } else {
      // Whole sub-rows where the call has a run, the others as they are.
      uint16_t rows[16];
      for (int32_t j = 0; j < f; ++j) rows[j] = lo[j] <= hi[j] ? full : 0;
      or_rows_along(m, rows, f, p1 - p0 + 1);
    }
  }
  set_touched(c, pa, pb);
}

// Calls fn(i, j) for each stretch of set touched bits i .. j - 1 (counted from px_lo) within
// a word, those of the words of touched_lo .. touched_hi in order, a word at a time.
template <class Fn>
void touched_stretches(const ShapeCoverage* c, Fn&& fn) {
  if (c->touched_lo > c->touched_hi) return;
  const int64_t w0 = (c->touched_lo - c->px_lo) >> 6, w1 = (c->touched_hi - c->px_lo) >> 6;
  for (int64_t w = w0; w <= w1; ++w) {
    uint64_t word = c->touched[w];
    while (word != 0) {
      // A stretch of set bits: from the lowest up to the first clear bit above it.
      const int start = std::countr_zero(word);
      const int end = start + std::countr_one(word >> start);
      fn(w * 64 + start, w * 64 + end);
      word = end >= 64 ? 0 : word & (~uint64_t{0} << end);
    }
  }
}

// Clears the masks and touched bits of the touched runs: only they hold masks (held or
// not), and only the words of touched_lo .. touched_hi touched bits.
void clear_row_masks(ShapeCoverage* c) {
  const int32_t f = c->factor;
  touched_stretches(c, [&](int64_t i, int64_t j) {
    std::fill(c->masks + i * f, c->masks + j * f, uint16_t{0});
  });
  if (c->touched_lo <= c->touched_hi) {
    std::fill(c->touched + ((c->touched_lo - c->px_lo) >> 6),
              c->touched + ((c->touched_hi - c->px_lo) >> 6) + 1, uint64_t{0});
  }
  c->touched_lo = c->px_hi + 1;
  c->touched_hi = c->px_lo - 1;
}

// The current row stops following the row before: the masks that row left are cleared and
// the calls of this row passed over so far (all of them kept, as while masks are kept a row
// has no more calls than the row before) are set.
void leave_kept_masks(ShapeCoverage* c) {
  const int32_t done = std::min(c->row_calls, ShapeCoverage::kRowCalls);
  clear_row_masks(c);
  c->masks_kept = false;
  for (int32_t k = 0; k < done; ++k) {
    build_rows(c, c->calls_a[0][k], c->calls_b[0][k], &c->alike[0][k]);
  }
}

}  // namespace

void shape_coverage_add(ShapeCoverage* c, int32_t j, int64_t a, int64_t b) {
  if (a > b) std::swap(a, b);
  a = std::max(a, c->x_lo);
  b = std::min(b, c->x_hi);
  if (a > b || j < 0 || j >= c->factor) return;
  // Single sub-rows are not kept: the row neither follows the row before nor is followed.
  if (c->masks_kept) leave_kept_masks(c);
  c->row_calls = ShapeCoverage::kRowCalls + 1;
  set_masks(c, j, a, b);
  set_touched(c, pixel_of(c, a), pixel_of(c, b));
}

void shape_coverage_add_rows(ShapeCoverage* c, const int64_t* a, const int64_t* b) {
  const int32_t k = c->row_calls;
  const int32_t f = c->factor;
  // The masks of the row before hold a call equal to its call of the same place.
  const bool kept = c->masks_kept && k < c->prev_calls &&
                    std::equal(a, a + f, c->calls_a[1][k]) &&
                    std::equal(b, b + f, c->calls_b[1][k]);
  if (!kept && c->masks_kept) leave_kept_masks(c);
  ShapeCoverage::Alike* alike = nullptr;
  if (k < ShapeCoverage::kRowCalls) {
    std::copy(a, a + f, c->calls_a[0][k]);
    std::copy(b, b + f, c->calls_b[0][k]);
    alike = &c->alike[0][k];
    ++c->row_calls;
  } else {
    c->row_calls = ShapeCoverage::kRowCalls + 1;
  }
  if (!kept) {
    build_rows(c, a, b, alike);
  } else if (alike) {
    *alike = c->alike[1][k];
  }
}

namespace {

// Pixels in a row that one call gives alike masks and that hold one value are worked out
// once when there are at least this many of them.
constexpr int64_t kAlikeStretch = 4;

// Stretches lo[k] .. hi[k] of a row's pixels, left to right.
struct AlikeStretches {
  int64_t lo[ShapeCoverage::kRowCalls];
  int64_t hi[ShapeCoverage::kRowCalls];
  int32_t count = 0;
};

// The stretches of the current row's pixels whose masks one call makes alike (see Alike),
// long enough to pay; none when the row has more calls than are kept (or single sub-rows),
// with a clip or with an image paint (whose means depend on more than the masks and the
// held values).
AlikeStretches alike_stretches(const ShapeCoverage* c) {
  AlikeStretches s;
  if (c->row_calls < 1 || c->row_calls > ShapeCoverage::kRowCalls || clip_on(c) ||
      image_paint()) {
    return s;
  }
  for (int32_t k = 0; k < c->row_calls; ++k) {
    const int64_t p0 = c->alike[0][k].lo, p1 = c->alike[0][k].hi;
    if (p1 - p0 + 1 < kAlikeStretch) continue;
    int32_t at = s.count++;
    for (; at > 0 && s.lo[at - 1] > p0; --at) {
      s.lo[at] = s.lo[at - 1];
      s.hi[at] = s.hi[at - 1];
    }
    s.lo[at] = p0;
    s.hi[at] = p1;
  }
  return s;
}

// Whether pixels a <= x < b of the row all have the masks of pixel a (each compared with
// the one before it).
bool masks_alike(const ShapeCoverage* c, int64_t a, int64_t b) {
  const int32_t f = c->factor;
  const uint16_t* m = c->masks + (a - c->px_lo) * f;
  return std::memcmp(m + f, m, static_cast<size_t>((b - a - 1) * f) * sizeof(uint16_t)) == 0;
}

// Pixels *read <= x < end of row y get their values before the pass in the row's unders,
// and *read moves on to end (nothing when it is there already).
void read_unders(ShapeCoverage* c, int64_t y, int64_t* read, int64_t end) {
  const int64_t a = *read;
  if (a >= end) return;
  array_read_numbers(c->target, c->base + pixel_cell(c, a, y), 4 * (end - a),
                     c->unders + 4 * (a - c->px_lo));
  *read = end;
}

// Whether pixels a <= x < b of row y hold the values of pixel a, bit for bit, their unders
// read up to *read (past a): compared where the storage holds them, nothing more read, for
// doubles (as their bits, which a read keeps) and bytes and 16-bit integers (as stored:
// equal so exactly when equal as numbers, each such integer being one double); storage of
// another kind has them read into the unders (*read moved to b) and compared there.
bool values_alike(ShapeCoverage* c, int64_t y, int64_t a, int64_t b, int64_t* read) {
  const ArraySlots v = array_slots_view(c->target);
  if (v.data && (v.kind == ElemKind::kF64 || packed_kind(v.kind))) {
    const size_t size = elem_kind_bytes(v.kind);
    const char* p = static_cast<const char*>(v.data) +
                    static_cast<size_t>(c->base + pixel_cell(c, a, y)) * size;
    return std::memcmp(p + 4 * size, p, static_cast<size_t>(4 * (b - a - 1)) * size) == 0;
  }
  read_unders(c, y, read, b);
  const double* u = c->unders + 4 * (a - c->px_lo);
  return std::memcmp(u + 4, u, static_cast<size_t>(4 * (b - a - 1)) * sizeof(double)) == 0;
}

// The means of pixels a <= x < b found alike (touched_run_means): those of pixel a as
// run_means works them out (without a clip, the paint solid), for every one. When they are
// the values pixel a held (and so every pixel of the stretch), the stretch is noted in
// unchanged for the writes, which storage of numbers then passes over, its means unread.
void stretch_means(ShapeCoverage* c, int64_t a, int64_t b) {
  const int32_t f = c->factor;
  const int64_t i = a - c->px_lo;
  double* out = c->results + 4 * i;
  const uint16_t* masks = c->masks + i * f;
  const double* under = c->unders + 4 * i;
  // Those of the last stretch when its masks and held values were these, bit for bit (the
  // two sides of a wide ring, the rows of a box's side along the rows).
  uint32_t masks_differ = 0;
  for (int32_t j = 0; j < f; ++j) {
    masks_differ |= static_cast<uint32_t>(masks[j] ^ c->stretch_masks[j]);
  }
  if (c->stretch_kept && masks_differ == 0 &&
      std::memcmp(under, c->stretch_under, 4 * sizeof(double)) == 0) {
    std::memcpy(out, c->stretch_means, 4 * sizeof(double));
  } else {
    overs_of(c, under, 1, c->overs + 4 * i);
    shape_coverage_sums(masks, f, under, c->overs + 4 * i, out);
    divide_by_samples(out, 4, f);
    std::copy(masks, masks + f, c->stretch_masks);
    std::memcpy(c->stretch_under, under, 4 * sizeof(double));
    std::memcpy(c->stretch_means, out, 4 * sizeof(double));
    c->stretch_kept = true;
  }
  if (c->unchanged_count < ShapeCoverage::kRowCalls &&
      std::memcmp(out, under, 4 * sizeof(double)) == 0) {
    c->unchanged[c->unchanged_count++] = {a, b - 1};
    if (c->kind != ElemKind::kValue) return;
  }
  for (int64_t p = 1; p < b - a; ++p) std::memcpy(out + 4 * p, out, 4 * sizeof(double));
}

// The means of the touched run a <= x < b of row y: its stretches of pixels alike in masks
// and values before the pass once each, the rest by run_means. The values are read into
// the unders as they are needed: of a stretch found alike where the storage holds it, only
// its first pixel's, which decide its means.
void touched_run_means(ShapeCoverage* c, const AlikeStretches& s, int64_t a, int64_t b,
                       int64_t y) {
  int64_t x = a, read = a;  // pixels from x on have no means yet, from read on no unders
  for (int32_t k = 0; k < s.count; ++k) {
    const int64_t s0 = std::max(s.lo[k], x), s1 = std::min(s.hi[k] + 1, b);
    if (s1 - s0 < kAlikeStretch) continue;
    read_unders(c, y, &read, s0 + 1);
    if (!values_alike(c, y, s0, s1, &read) || !masks_alike(c, s0, s1)) continue;
    if (x < s0) run_means(c, x, s0, y);
    stretch_means(c, s0, s1);
    x = s1;
    read = std::max(read, s1);
  }
  read_unders(c, y, &read, b);
  if (x < b) run_means(c, x, b, y);
}

// Pixels xa <= x < xb of row y get the values from values on, their cells' bits cleared (see
// mark_written).
void write_cells(ShapeCoverage* c, int64_t y, int64_t xa, int64_t xb, const double* values) {
  if (xa >= xb) return;
  const int64_t first = c->base + pixel_cell(c, xa, y);
  array_write_numbers(c->target, first, 4 * (xb - xa), values);
  mark_written(c, first, 4 * (xb - xa));
}

// Pixels a <= x < b of row y get their means (write_cells). Storage of numbers gives back
// the numbers it holds, so there the stretches noted unchanged are passed over: their cells,
// and the bits that hold for those numbers, stay as they are. (A cell of general values may
// hold text, which its mean replaces.)
void write_means(ShapeCoverage* c, int64_t y, int64_t a, int64_t b) {
  auto write = [&](int64_t xa, int64_t xb) {
    write_cells(c, y, xa, xb, c->results + 4 * (xa - c->px_lo));
  };
  int64_t x = a;
  if (c->kind != ElemKind::kValue) {
    for (int32_t k = 0; k < c->unchanged_count; ++k) {
      const ShapeCoverage::Alike& s = c->unchanged[k];
      if (s.hi < x || s.lo >= b) continue;
      write(x, s.lo);
      x = s.hi + 1;
    }
  }
  write(x, b);
}

// Writes row y's runs [a[k], b[k]) (k < runs, left to right) with the values at(k) gives for
// each (asked once a run, in order), asks for the row below's cells ahead, and averages the
// row's pixels between and around the runs.
template <class At>
void write_runs(ShapeCoverage* c, int64_t y, int32_t runs, const int64_t* a, const int64_t* b,
                At&& at) {
  int64_t x = 0;
  for (int32_t k = 0; k < runs; ++k) {
    average_untouched(c, y, x, a[k]);
    write_cells(c, y, a[k], b[k], at(k));
    prefetch_below(c, a[k], b[k], y);
    x = b[k];
  }
  average_untouched(c, y, x, c->width);
}

// Whether the storage holds every cell of row y.
bool row_held_whole(const ShapeCoverage* c, int64_t y) {
  return 4 * (y + 1) * c->width <= c->held;
}

// The row's touched runs, those of the row before (c->repeat_a, c->repeat_b), when the row's
// calls were all that row's, so that its masks are that row's, which were those kept above
// in their columns: when a target of numbers holds in every run the unders kept above, bit
// for bit, the runs take the means kept there (as run_means would) and are written, the
// pixels between averaged. False, nothing written, when a run's values differ (packed
// storage may have had some runs' values read into the row's unders).
bool repeat_row(ShapeCoverage* c, int64_t y) {
  const ArraySlots v = array_slots_view(c->target);
  const bool doubles = v.kind == ElemKind::kF64;
  if (!v.data || !(doubles || packed_kind(v.kind))) return false;
  for (int32_t k = 0; k < c->repeat_runs; ++k) {
    const int64_t a = c->repeat_a[k], n = c->repeat_b[k] - a;
    const int64_t first = c->base + pixel_cell(c, a, y);
    if (first + 4 * n > v.count) return false;
    // Doubles are compared where they lie, packed cells once read as numbers.
    double* under = c->unders + 4 * (a - c->px_lo);
    if (!doubles) array_read_numbers(c->target, first, 4 * n, under);
    const double* held = doubles ? static_cast<const double*>(v.data) + first : under;
    if (std::memcmp(held, c->above_unders + 4 * (a - c->px_lo),
                    static_cast<size_t>(4 * n) * sizeof(double)) != 0) {
      return false;
    }
  }
  write_runs(c, y, c->repeat_runs, c->repeat_a, c->repeat_b,
             [c](int32_t k) { return c->above_results + 4 * (c->repeat_a[k] - c->px_lo); });
  c->above_tries += c->repeat_runs;
  c->above_hits += c->repeat_runs;
  return true;
}

// The runs [a[k], b[k]) of the current row's touched pixels, left to right; -1 when there
// are more than most.
int32_t touched_runs(const ShapeCoverage* c, int64_t* a, int64_t* b, int32_t most) {
  // The stretches of set bits, joined across words.
  int32_t runs = 0;
  touched_stretches(c, [&](int64_t i, int64_t j) {
    const int64_t from = c->px_lo + i, to = c->px_lo + j;
    if (runs > 0 && b[runs - 1] == from) {
      b[runs - 1] = to;
    } else if (runs >= 0 && runs < most) {
      a[runs] = from;
      b[runs++] = to;
    } else {
      runs = -1;
    }
  });
  return runs;
}

// Room for need more doubles in mirror_values, within kMirrorPixels pixels of values.
bool mirror_room(ShapeCoverage* c, int64_t need) {
  constexpr int64_t kMost = 8 * ShapeCoverage::kMirrorPixels;
  const int64_t want = c->mirror_used + need;
  if (want > kMost) return false;
  if (want <= c->mirror_room) return true;
  int64_t room = std::max<int64_t>(2 * c->mirror_room, 8 * 1024);
  while (room < want) room *= 2;
  room = std::min(room, kMost);
  c->mirror_values = static_cast<double*>(
      mem_realloc(c->mirror_values, static_cast<size_t>(room) * sizeof(double)));
  c->mirror_room = room;
  return true;
}

// Before row y's pass: keeps its touched runs and their values in the slot (see
// shape_coverage_keep_row), the values after the pass still to come (keep_after). The slot
// stays empty when the row is not one a mirror may take.
void keep_before(ShapeCoverage* c, int64_t y, int32_t slot) {
  ShapeCoverage::MirrorRow& r = c->mirror_rows[slot];
  r.at = -1;
  const ArraySlots v = array_slots_view(c->target);
  if (!v.data || v.kind != ElemKind::kF64 || clip_on(c) || image_paint() ||
      !row_held_whole(c, y)) {
    return;
  }
  int64_t a[ShapeCoverage::kMirrorRuns], b[ShapeCoverage::kMirrorRuns];
  const int32_t runs = touched_runs(c, a, b, ShapeCoverage::kMirrorRuns);
  int64_t pixels = 0;
  for (int32_t k = 0; k < runs; ++k) pixels += b[k] - a[k];
  if (runs < 1 || !mirror_room(c, 8 * pixels)) return;
  double* const unders = c->mirror_values + c->mirror_used;
  const double* held = static_cast<const double*>(v.data) + c->base;
  const int32_t f = c->factor;
  const int64_t samples = int64_t{f} * f;
  double* u = unders;
  for (int32_t k = 0; k < runs; ++k) {
    const int64_t n = b[k] - a[k];
    std::memcpy(u, held + pixel_cell(c, a[k], y), static_cast<size_t>(4 * n) * sizeof(double));
    // Whether each pixel sums in any order, asked again only where its values differ from
    // those of the pixel before it (which decide its covered values).
    bool free = false;
    for (int64_t p = 0; p < n; ++p, u += 4) {
      if (p == 0 || std::memcmp(u, u - 4, 4 * sizeof(double)) != 0) {
        double over[4];
        overs_of(c, u, 1, over);
        free = order_free(u, over, samples);
      }
      // Else all its samples are to be covered, which sum to one value in any order.
      if (!free && covered_in(c->masks + (a[k] + p - c->px_lo) * f, f) != samples) return;
    }
  }
  r.runs = runs;
  std::copy(a, a + runs, r.a);
  std::copy(b, b + runs, r.b);
  r.at = c->mirror_used;
  c->mirror_used += 8 * pixels;
}

// After row y's pass: the values its touched runs now hold go to the slot keep_before filled.
void keep_after(ShapeCoverage* c, int64_t y, int32_t slot) {
  ShapeCoverage::MirrorRow& r = c->mirror_rows[slot];
  if (r.at < 0) return;
  const ArraySlots v = array_slots_view(c->target);
  if (!v.data || v.kind != ElemKind::kF64) {
    r.at = -1;
    return;
  }
  int64_t pixels = 0;
  for (int32_t k = 0; k < r.runs; ++k) pixels += r.b[k] - r.a[k];
  const double* held = static_cast<const double*>(v.data) + c->base;
  double* means = c->mirror_values + r.at + 4 * pixels;
  for (int32_t k = 0; k < r.runs; ++k) {
    const int64_t n = r.b[k] - r.a[k];
    std::memcpy(means, held + pixel_cell(c, r.a[k], y),
                static_cast<size_t>(4 * n) * sizeof(double));
    means += 4 * n;
  }
}

}  // namespace

void shape_coverage_keep_row(ShapeCoverage* c, int32_t slot) {
  if (slot < 0 || slot >= ShapeCoverage::kMirrorSlots) return;
  if (!c->mirror_rows) {
    c->mirror_rows = static_cast<ShapeCoverage::MirrorRow*>(
        mem_alloc(ShapeCoverage::kMirrorSlots * sizeof(ShapeCoverage::MirrorRow)));
    std::fill(c->mirror_rows, c->mirror_rows + ShapeCoverage::kMirrorSlots,
              ShapeCoverage::MirrorRow{});
  }
  c->keep_slot = slot;
}

bool shape_coverage_mirror_row(ShapeCoverage* c, int64_t y, int32_t slot) {
  if (!c->mirror_rows || slot < 0 || slot >= ShapeCoverage::kMirrorSlots) return false;
  const ShapeCoverage::MirrorRow& r = c->mirror_rows[slot];
  if (r.at < 0 || c->row_calls != 0 || clip_on(c) || image_paint() || !row_held_whole(c, y)) {
    return false;
  }
  const ArraySlots v = array_slots_view(c->target);
  if (!v.data || v.kind != ElemKind::kF64) return false;
  const double* held = static_cast<const double*>(v.data) + c->base;
  const double* kept = c->mirror_values + r.at;
  int64_t pixels = 0;
  for (int32_t k = 0; k < r.runs; ++k) {
    const int64_t n = r.b[k] - r.a[k];
    if (std::memcmp(held + pixel_cell(c, r.a[k], y), kept + 4 * pixels,
                    static_cast<size_t>(4 * n) * sizeof(double)) != 0) {
      return false;
    }
    pixels += n;
  }
  // Nothing of the row before is kept for the next row.
  clear_row_masks(c);
  c->masks_kept = false;
  c->repeat_runs = 0;
  c->unchanged_count = 0;
  const double* means = kept + 4 * pixels;
  write_runs(c, y, r.runs, r.a, r.b, [&](int32_t k) {
    const double* at = means;
    means += 4 * (r.b[k] - r.a[k]);
    return at;
  });
  c->row_done = true;
  return true;
}

void shape_coverage_row(ShapeCoverage* c, int64_t y) {
  if (c->row_done) {
    c->row_done = false;
    return;
  }
  // A row with fewer calls than the row before does not follow it.
  if (c->masks_kept && c->row_calls != c->prev_calls) leave_kept_masks(c);
  const int32_t keep = c->keep_slot;
  c->keep_slot = -1;
  if (keep >= 0) keep_before(c, y, keep);
  const int64_t lo = c->touched_lo, hi = c->touched_hi;
  // Pixels x < row_held of the row lie in the storage; the others are left alone.
  const int64_t row_held = std::clamp<int64_t>(c->held / 4 - y * c->width, 0, c->width);
  const int64_t last = std::min(hi, row_held - 1);
  // The first pixel from x on up to bound (bound + 1 when none) whose touched bit is set
  // (or clear, for run_end), a word of bits at a time.
  auto next_with = [&](int64_t x, int64_t bound, bool set) {
    if (x > bound) return bound + 1;
    const int64_t i = x - c->px_lo, top = bound - c->px_lo;
    int64_t w = i >> 6;
    uint64_t word = (set ? c->touched[w] : ~c->touched[w]) & (~uint64_t{0} << (i & 63));
    while (word == 0) {
      if (++w > top >> 6) return bound + 1;
      word = set ? c->touched[w] : ~c->touched[w];
    }
    return std::min(c->px_lo + w * 64 + std::countr_zero(word), bound + 1);
  };
  auto find = [&](int64_t x, int64_t bound) { return next_with(std::max(x, lo), bound, true); };
  // The end of the run of touched pixels from x (at most bound + 1).
  auto run_end = [&](int64_t x, int64_t bound) { return next_with(x, bound, false); };
  // The first touched pixel the storage holds from x on (row_held when none).
  auto next_touched = [&](int64_t x) {
    const int64_t a = find(x, last);
    return a > last ? row_held : a;
  };
  c->unchanged_count = 0;
  // A row whose calls were all those of a row whose runs all repeated the ones above.
  const bool same_calls = c->masks_kept && c->row_calls == c->prev_calls;
  const bool plain = row_held == c->width && !clip_on(c) && !image_paint();
  if (!(same_calls && plain && c->repeat_runs > 0 && repeat_row(c, y))) {
    // The means are worked out from the pixels as they were before anything of the row is
    // written.
    const AlikeStretches stretches = alike_stretches(c);
    // Whether every run takes the means kept above whole (run_means once a run, a hit each).
    bool repeats = plain && stretches.count == 0;
    int32_t runs = 0;
    for (int64_t a = next_touched(lo); a <= last; a = next_touched(a)) {
      const int64_t b = run_end(a, last);
      const int64_t hits = c->above_hits;
      touched_run_means(c, stretches, a, b, y);
      if (repeats && c->above_hits == hits + 1 && runs < ShapeCoverage::kRepeatRuns) {
        c->repeat_a[runs] = a;
        c->repeat_b[runs] = b;
        ++runs;
      } else {
        repeats = false;
      }
      prefetch_below(c, a, b, y);
      a = b;
    }
    c->repeat_runs = repeats ? runs : 0;
    int64_t x = 0;
    while (x < row_held) {
      const int64_t a = next_touched(x);
      average_untouched(c, y, x, a);
      if (a >= row_held) break;
      const int64_t b = run_end(a, last);
      write_means(c, y, a, b);
      x = b;
    }
  }
  if (keep >= 0) keep_after(c, y, keep);
  // The masks stay for the next row while its calls may repeat this row's.
  if (c->row_calls > 0 && c->row_calls <= ShapeCoverage::kRowCalls) {
    // Masks still kept here: this row's calls are those of the row before.
    if (!c->masks_kept) {
      for (int32_t k = 0; k < c->row_calls; ++k) {
        std::copy(c->calls_a[0][k], c->calls_a[0][k] + c->factor, c->calls_a[1][k]);
        std::copy(c->calls_b[0][k], c->calls_b[0][k] + c->factor, c->calls_b[1][k]);
        c->alike[1][k] = c->alike[0][k];
      }
    }
    c->prev_calls = c->row_calls;
    c->masks_kept = true;
  } else {
    clear_row_masks(c);
    c->masks_kept = false;
  }
  c->row_calls = 0;
  // The next row looks for repeats while they pay, and probes for them now and then.
  c->above_on =
      (c->above_tries > 0 && 2 * c->above_hits >= c->above_tries) || (y + 1) % 16 >= 14;
  c->above_tries = 0;
  c->above_hits = 0;
}

namespace {

// shape_coverage_repeat_rows where the cells lie, every row's cells held: the runs' values
// kept above and their means in the storage's own kind, compared and copied in place. That
// is repeat_row when the means are of the kind (a write of them widens nothing) and, on
// doubles, every untouched cell of the row is known to be its own mean after the pass's
// first averaging (so averaging leaves it as it is); the written cells lose their bits, and
// packed storage holds none. Stops at the first row that is not so.
template <class T>
void repeat_rows_in_place(ShapeCoverage* c, SlotSpan<T> span, int64_t* y, int64_t last) {
  constexpr bool doubles = std::is_same_v<T, double>;
  if (doubles && !(c->averaged && c->clean)) return;
  int64_t cells = 0;
  for (int32_t k = 0; k < c->repeat_runs; ++k) cells += 4 * (c->repeat_b[k] - c->repeat_a[k]);
  T* kept = static_cast<T*>(mem_alloc(static_cast<size_t>(2 * cells) * sizeof(T)));
  T* unders = kept;
  T* means = kept + cells;
  bool fit = true;
  int64_t at = 0;
  for (int32_t k = 0; k < c->repeat_runs && fit; ++k) {
    const int64_t i = 4 * (c->repeat_a[k] - c->px_lo);
    const int64_t n = 4 * (c->repeat_b[k] - c->repeat_a[k]);
    const double* u = c->above_unders + i;
    const double* m = c->above_results + i;
    fit = doubles || (elem_kind_for_numbers(u, n) <= kElemKindOf<T> &&
                      elem_kind_for_numbers(m, n) <= kElemKindOf<T>);
    for (int64_t q = 0; q < n && fit; ++q) {
      slot_init_number(unders[at + q], u[q]);
      slot_init_number(means[at + q], m[q]);
    }
    at += n;
  }
  const int64_t pixels = c->held / 4;
  for (; fit && *y <= last; ++*y) {
    const int64_t row = *y * c->width;
    const T* u = unders;
    bool same = true;
    int64_t x = 0;
    for (int32_t k = 0; k < c->repeat_runs && same; ++k) {
      const int64_t a = c->repeat_a[k], n = 4 * (c->repeat_b[k] - a);
      same = std::memcmp(span.slots + c->base + 4 * (row + a), u,
                         static_cast<size_t>(n) * sizeof(T)) == 0;
      if constexpr (doubles) same = same && all_clean(c, row + x, row + a);
      u += n;
      x = c->repeat_b[k];
    }
    if constexpr (doubles) same = same && all_clean(c, row + x, std::min(row + c->width, pixels));
    if (!same) break;
    const T* m = means;
    for (int32_t k = 0; k < c->repeat_runs; ++k) {
      const int64_t a = c->repeat_a[k], n = 4 * (c->repeat_b[k] - a);
      const int64_t first = c->base + 4 * (row + a);
      std::memcpy(span.slots + first, m, static_cast<size_t>(n) * sizeof(T));
      if constexpr (doubles) mark_written(c, first, n);
      m += n;
    }
  }
  mem_free(kept);
}

}  // namespace

void shape_coverage_same_rows(ShapeCoverage* c, int64_t last) {
  // Only rows whose every sub-row is scanned have all the calls.
  c->same_until = std::min(last, (c->y_hi + 1) / c->factor - 1);
}

int64_t shape_coverage_repeat_rows(ShapeCoverage* c, int64_t y, int64_t last) {
  // The row before took the means kept above in every run, its calls kept whole; the rows
  // from y on are the same calls over the same columns, so each that holds the values kept
  // above is that row again (shape_coverage_row with the same calls tries repeat_row
  // first, and then finds its state as it was).
  if (!c->masks_kept || c->row_calls != 0 || c->prev_calls < 1 ||
      c->prev_calls > ShapeCoverage::kRowCalls || c->repeat_runs == 0 || clip_on(c) ||
      image_paint() || c->width < 1) {
    return y;
  }
  // Rows the storage holds whole.
  last = std::min(last, c->held / 4 / c->width - 1);
  const int64_t first = y;
  // In place while that holds, a row through repeat_row where it does not (one whose
  // untouched cells are to be averaged); once in place does no row, repeat_row alone.
  bool in_place = true;
  while (y <= last) {
    const ElemKind kind = array_elem_kind(c->target);
    if (in_place && (kind == ElemKind::kF64 || (c->packed && packed_kind(kind)))) {
      const int64_t from = y;
      array_visit_slots_mut(c->target, c->kind, [&](auto span) {
        using T = std::remove_cvref_t<decltype(span.slots[0])>;
        if constexpr (!std::is_same_v<T, Value>) repeat_rows_in_place(c, span, &y, last);
      });
      in_place = y > from;
    }
    if (y > last || !repeat_row(c, y)) break;
    ++y;
  }
  if (y > first) {
    c->above_on = true;
    c->above_tries = 0;
    c->above_hits = 0;
  }
  return y;
}

void shape_coverage_end(ShapeCoverage* c) {
  if (c->row_first <= c->row_last) {
    average_rows(c, 0, c->row_first);
    average_rows(c, c->row_last + 1, c->height);
  } else {
    average_rows(c, 0, c->height);
  }
  if (c->scratch_open) draw_aa_canvas_discard(&c->scratch);
  c->scratch_open = false;
  // Every held cell has been averaged or written, its bit saying whether it is now its own
  // mean; the bits stay with the storage until something writes it.
  AaCleanCells cells{c->clean, c->whole};
  draw_aa_keep_clean_cells(c->target, c->factor, &cells);
  c->clean = nullptr;
  c->whole = nullptr;
  mem_free(c->masks);
  mem_free(c->touched);
  mem_free(c->results);
  mem_free(c->unders);
  mem_free(c->overs);
  mem_free(c->above_masks);
  mem_free(c->above_unders);
  mem_free(c->above_results);
  mem_free(c->above_set);
  mem_free(c->memo);
  mem_free(c->mirror_rows);
  mem_free(c->mirror_values);
  c->memo = nullptr;
  c->mirror_rows = nullptr;
  c->mirror_values = nullptr;
  c->unders = nullptr;
  c->overs = nullptr;
  c->above_masks = nullptr;
  c->above_unders = nullptr;
  c->above_results = nullptr;
  c->above_set = nullptr;
  c->masks = nullptr;
  c->touched = nullptr;
  c->results = nullptr;
}
