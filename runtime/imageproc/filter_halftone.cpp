// Halftone screens, mosaic and the noise pattern over the working frame of filter_region.h;
// the pattern uses the same-size frame (in place decided by descriptors).
#include "runtime/imageproc/filter_halftone.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/filter_region.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"

namespace {

// Limits on the cell side in pixels, applied by halftone_cell_size after flooring; the lower one
// also stands in for a NULL size.
constexpr double kHalftoneMinCell = 2;
constexpr double kHalftoneMaxCell = 64;
constexpr double kDegToRad = 0.017453292519943295;
// Value-noise octaves and their amplitude sum.
constexpr int kFbmOctaves = 5;
// 0.5 + 0.25 + 0.125 + 0.0625 + 0.03125 for five octaves. It has to change together with
// kFbmOctaves, or value_noise_fbm no longer fills the range 0 to 1.
constexpr double kFbmAmplitudeSum = 0.96875;

// A screen angle in radians; NULL is 0.
double screen_angle(double degrees) { return std::isnan(degrees) ? 0.0 : degrees * kDegToRad; }

// floor(v) wrapped into 32 bits (two's complement); 0 for values no 64-bit integer holds.
int32_t floor_wrap32(double v) {
  const double f = std::floor(v);
  // Written as a negated range test so that NaN, which fails both comparisons, also returns 0
  // before the cast, which would be undefined for such values.
  if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) return 0;
  // Going through 64-bit and then unsigned types keeps the low 32 bits: 4294967297.0 becomes 1 and
  // -1.0 stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(f))));
}

// The mosaic's block size: tested > 0 as a double, floored, at most `side` (a larger block
// covers the same pixels); fatal when not positive.
int32_t mosaic_block(double size, int32_t side) {
  // The negated comparison catches NaN as well as zero and negative sizes.
  if (!(size > 0)) rt_raise_error(kFilterMsgMosaicSize);
  const double f = std::floor(size);
  // A size such as 0.5 passes the first test but floors to 0, and a zero step would keep the loops
  // of mosaic_blocks from ever advancing.
  if (f < 1) rt_raise_error(kFilterMsgMosaicSize);
  // Compared as a double before the cast, so a huge or infinite size becomes `side` instead of
  // overflowing the integer.
  return f > side ? side : static_cast<int32_t>(f);
}

// Writes the block means of the rectangle's tiling (from its top-left corner) into dst.
void mosaic_blocks(const FilterWork& work, const FilterRect& r, int32_t bw, int32_t bh,
                   double* dst) {
  if (r.empty()) return;
  // The counters are 64-bit, so adding a block size to a position near the 32-bit limit cannot
  // overflow. Rectangle bounds are inclusive.
  for (int64_t by = r.y1; by <= r.y2; by += bh) {
    // The last row and column of blocks are cut at the rectangle's edge: with x from 0 to 9 and
    // blocks 4 wide, the spans are 0-3, 4-7 and 8-9.
    const int64_t ey = std::min<int64_t>(by + bh - 1, r.y2);
    for (int64_t bx = r.x1; bx <= r.x2; bx += bw) {
      const int64_t ex = std::min<int64_t>(bx + bw - 1, r.x2);
      double sum[3] = {0, 0, 0};
      // Sums come from work.in and results go to dst, so blocks already written never feed into
      // later means. Only the first three channels are touched; the fourth keeps whatever dst
      // held.
      for (int64_t y = by; y <= ey; ++y)
        for (int64_t x = bx; x <= ex; ++x)
          for (int c = 0; c < 3; ++c) sum[c] += work.in[(y * work.width + x) * 4 + c];
      // Counts the pixels of the clipped block, not bw * bh, so cut blocks at the edge are not
      // darkened.
      const double count = static_cast<double>((ey - by + 1) * (ex - bx + 1));
      for (int c = 0; c < 3; ++c) sum[c] /= count;
      for (int64_t y = by; y <= ey; ++y)
        for (int64_t x = bx; x <= ex; ++x)
          for (int c = 0; c < 3; ++c) dst[(y * work.width + x) * 4 + c] = sum[c];
    }
  }
}

// Colour (three angles) or monochrome (one angle, luminance) dots of pixel (x, y).
void halftone_pixel(FilterWork& work, int32_t x, int32_t y, int32_t cell, const double angle[3],
                    bool colour, double out[3]) {
  const double* p = work.pixel_in(x, y);
  if (colour) {
    // Each channel gets its own screen angle, so the three dot grids are rotated against each
    // other.
    for (int c = 0; c < 3; ++c) out[c] = halftone_dot(x, y, p[c], work.value_max, cell, angle[c]);
  } else {
    out[0] = out[1] = out[2] = halftone_dot(x, y, filter_luma(p), work.value_max, cell, angle[0]);
  }
}

// Renders dots straight into the output frame for the pixels of the rectangle; the loop writes
// nothing outside it. Both public rectangle variants end here and differ only in `colour` and the
// angles.
void halftone_plain(const char* destination, const char* source, int32_t in_place, double cell,
                    const double angle_deg[3], bool colour, double x1, double y1, double x2,
                    double y2) {
  FilterWork work;
  filter_work_begin(source, &work);
  const int32_t size = halftone_cell_size(cell);
  const double angle[3] = {screen_angle(angle_deg[0]), screen_angle(angle_deg[1]),
                           screen_angle(angle_deg[2])};
  const FilterRect r = filter_rect_from_bounds(x1, y1, x2, y2, work.width, work.height);
  for (int32_t y = r.y1; y <= r.y2; ++y)
    for (int32_t x = r.x1; x <= r.x2; ++x) halftone_pixel(work, x, y, size, angle, colour, work.pixel_out(x, y));
  filter_work_finish(destination, in_place, &work);
}

// Same rendering as halftone_plain, but each dot value is mixed with the input pixel by the
// region's weight, so the whole frame is walked and the weight decides which pixels change.
void halftone_region(const char* destination, const char* source, int32_t in_place,
                     double cell, const double angle_deg[3], bool colour,
                     const FilterRegion& region) {
  FilterWork work;
  filter_work_begin(source, &work);
  const int32_t size = halftone_cell_size(cell);
  const double angle[3] = {screen_angle(angle_deg[0]), screen_angle(angle_deg[1]),
                           screen_angle(angle_deg[2])};
  for (int32_t y = 0; y < work.height; ++y)
    for (int32_t x = 0; x < work.width; ++x) {
      const double w = region.weight(x, y);
      // Pixels without weight are left as they are in the output frame, which also saves computing
      // their dots.
      if (w <= 0) continue;
      // The dot goes to a temporary because the blend needs it next to the unmodified input pixel.
      double dot[3];
      halftone_pixel(work, x, y, size, angle, colour, dot);
      const double* p = work.pixel_in(x, y);
      double* o = work.pixel_out(x, y);
      for (int c = 0; c < 3; ++c) o[c] = filter_blend(p[c], dot[c], w);
    }
  filter_work_finish(destination, in_place, &work);
}

}  // namespace

// Floors and then clamps before the cast, so infinities are handled too: 2.9 gives 2, 100 gives
// 64, and a negative size gives 2.
int32_t halftone_cell_size(double size) {
  if (std::isnan(size)) return static_cast<int32_t>(kHalftoneMinCell);
  double f = std::floor(size);
  if (f < kHalftoneMinCell) f = kHalftoneMinCell;
  if (f > kHalftoneMaxCell) f = kHalftoneMaxCell;
  return static_cast<int32_t>(f);
}

// Rotates the pixel into the screen's grid, measures its distance to the centre of its cell, and
// lights it if that lies within a radius that grows with the sample. Bright samples thus give
// large dots of value_max on 0.
double halftone_dot(int32_t x, int32_t y, double sample, double value_max, int32_t cell,
                    double angle_rad) {
  const double cs = std::cos(angle_rad), sn = std::sin(angle_rad);
  const double u = x * cs - y * sn;
  const double v = x * sn + y * cs;
  // Offset from the cell centre. With cell 8, u = 13 has its centre at 12 and du = 1. Floor rather
  // than truncation keeps cells equal below zero, where rotation often leads: u = -3 has its
  // centre at -4, again du = 1.
  const double du = u - (std::floor(u / cell) * cell + cell / 2.0);
  const double dv = v - (std::floor(v / cell) * cell + cell / 2.0);
  const double d = std::sqrt(du * du + dv * dv);
  const double level = value_max == 0 ? 0.0 : sample / value_max;
  // Half the cell's diagonal at full level, so the dot reaches the corners: for cell 8 about 5.66,
  // and about 2.83 at half level.
  const double radius = (cell / 2.0) * std::sqrt(2.0) * level;
  // A ramp half a pixel wide softens the dot's rim: with radius 4, distance 3.75 gives 1, 4 gives
  // 0.5 and 4.25 gives 0.
  double coverage = (radius - d) / 0.5 + 0.5;
  if (coverage < 0) coverage = 0;
  if (coverage > 1) coverage = 1;
  return coverage * value_max;
}

void filter_color_halftone(const char* destination, const char* source, int32_t in_place,
                           double cell, double angle_r, double angle_g, double angle_b,
                           double x1, double y1, double x2, double y2) {
  const double angles[3] = {angle_r, angle_g, angle_b};
  halftone_plain(destination, source, in_place, cell, angles, true, x1, y1, x2, y2);
}

void filter_color_halftone_region(const char* destination, const char* source,
                                  int32_t in_place, double cell, double angle_r,
                                  double angle_g, double angle_b, double cx, double cy,
                                  double rx, double ry, double feather, int32_t invert) {
  const double angles[3] = {angle_r, angle_g, angle_b};
  halftone_region(destination, source, in_place, cell, angles, true,
                  FilterRegion{cx, cy, rx, ry, feather, invert});
}

void filter_halftone(const char* destination, const char* source, int32_t in_place,
                     double cell, double angle, double x1, double y1, double x2, double y2) {
  // Monochrome rendering reads only the first angle, but the shared helper converts all three, so
  // each is filled.
  const double angles[3] = {angle, angle, angle};
  halftone_plain(destination, source, in_place, cell, angles, false, x1, y1, x2, y2);
}

void filter_halftone_region(const char* destination, const char* source, int32_t in_place,
                            double cell, double angle, double cx, double cy, double rx,
                            double ry, double feather, int32_t invert) {
  const double angles[3] = {angle, angle, angle};
  halftone_region(destination, source, in_place, cell, angles, false,
                  FilterRegion{cx, cy, rx, ry, feather, invert});
}

void filter_mosaic(const char* destination, const char* source, int32_t in_place,
                   double block_w, double block_h, double x1, double y1, double x2, double y2) {
  const ArrayDesc* src = filter_require_pixel_array(source);
  // Each block side is limited by its own image dimension, and a bad size is raised before the
  // working frame is set up.
  const int32_t bw = mosaic_block(block_w, src->width);
  const int32_t bh = mosaic_block(block_h, src->height);
  FilterWork work;
  filter_work_begin(source, &work);
  const FilterRect r = filter_mosaic_rect(x1, y1, x2, y2, work.width, work.height);
  mosaic_blocks(work, r, bw, bh, work.out.data());
  filter_work_finish(destination, in_place, &work);
}

void filter_mosaic_region(const char* destination, const char* source, int32_t in_place,
                          double block_w, double block_h, double cx, double cy, double rx,
                          double ry, double feather, int32_t invert) {
  const ArrayDesc* src = filter_require_pixel_array(source);
  const int32_t bw = mosaic_block(block_w, src->width);
  const int32_t bh = mosaic_block(block_h, src->height);
  FilterWork work;
  filter_work_begin(source, &work);
  // Starts as a copy of the input so it has the frame's size and layout; the block means then
  // overwrite its colour channels.
  rt::vector<double> blocks(work.in);
  // The tiling covers the whole frame from (0, 0), so the block grid stays put when the ellipse
  // moves, and blocks crossing its rim average pixels on both sides.
  mosaic_blocks(work, {0, 0, work.width - 1, work.height - 1}, bw, bh, blocks.data());
  const FilterRegion region{cx, cy, rx, ry, feather, invert};
  for (int32_t y = 0; y < work.height; ++y)
    for (int32_t x = 0; x < work.width; ++x) {
      const double w = region.weight(x, y);
      if (w <= 0) continue;
      const int64_t e = (static_cast<int64_t>(y) * work.width + x) * 4;
      for (int c = 0; c < 3; ++c) work.out[e + c] = filter_blend(work.in[e + c], blocks[e + c], w);
    }
  filter_work_finish(destination, in_place, &work);
}

// Blends a two-colour noise pattern over the picture. `p` and `q` are percentages that both scale
// the blend, and the colour's own alpha scales it further.
void filter_pattern_overlay(const char* destination, const char* source, int32_t in_place,
                            double r1, double g1, double b1, double a1, double r2, double g2,
                            double b2, double a2, double p, double seed, double scale,
                            double q) {
  (void)in_place;  // the destination alone decides
  ArrayDesc* src = filter_require_pixel_array(source);
  const double vmax = pix_value_max(src);
  // NULL has to be handled before clamp01, which lets NaN through; it counts as 0 and so turns the
  // pattern off.
  const double pp = std::isnan(p) ? 0.0 : clamp01(p / 100.0);
  const double qq = std::isnan(q) ? 0.0 : clamp01(q / 100.0);
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  const uint32_t s = noise_seed_from_number(seed);
  const int32_t width = src->width;
  const int64_t pixels = static_cast<int64_t>(width) * src->height;
  ArrayDesc* target = image_same_size_prepare(destination, src);
  // With either percentage at 0 no pixel would change, so the loop is skipped, while the prepare
  // and finish calls still run as a pair.
  if (pp > 0 && qq > 0) {
    const double c1[4] = {r1, g1, b1, a1}, c2[4] = {r2, g2, b2, a2};
    const int64_t base = array_option_base();
    array_visit_slots_mut(target, ElemKind::kF64, [&](auto span) {
      for (int64_t k = 0; k < pixels; ++k) {
        const int64_t x = k % width, y = k / width;
        // At scale 1 the coarsest noise lattice has one point every 64 pixels; scale 2 brings that
        // down to 32.
        const double n = value_noise_fbm(static_cast<double>(x) / 64.0 * scale,
                                         static_cast<double>(y) / 64.0 * scale, s);
        double col[4];
        for (int c = 0; c < 4; ++c) col[c] = lerp(c1[c], c2[c], n);
        const double alpha = vmax == 0 ? 0.0 : col[3] / vmax;
        // For example, alpha 0.5, `q` 50 and `p` 100 give a mix of 0.25.
        const double mix = clamp01(clamp01(alpha * qq) * pp);
        auto* slots = span.slots + base + k * 4;
        // Each pixel is read from and written to its own target slots, so no result depends on a
        // neighbour already changed. The fourth channel is not written.
        for (int c = 0; c < 3; ++c) {
          const double v = slot_number(slots[c]);
          slot_set_number(slots[c], v + (col[c] - v) * mix);
        }
      }
    });
  }
  image_same_size_finish(target, src);
}

// Mixes the lattice point and seed with wrapping unsigned arithmetic, so the result is the same on
// every run. Changing any constant or shift changes the pattern that existing seeds produce.
uint32_t value_noise_hash(int32_t i, int32_t j, uint32_t seed) {
  uint32_t h = seed ^ 0x9E3779B9u ^ (static_cast<uint32_t>(i) * 0x85EBCA6Bu) ^
               (static_cast<uint32_t>(j) * 0xC2B2AE35u);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double value_noise_lattice(int32_t i, int32_t j, uint32_t seed) {
  // The low 24 bits divided by their largest value, giving 0 to 1 with both ends included.
  return static_cast<double>(value_noise_hash(i, j, seed) & 0xFFFFFFu) / 16777215.0;
}

double smoothstep01(double t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // The slope is zero at both ends, so neighbouring lattice cells join without visible creases; t
  // = 0.25 gives 0.15625.
  return t * t * (3 - 2 * t);
}

double lerp(double a, double b, double t) { return (b - a) * t + a; }

// NaN fails both comparisons and is returned unchanged, so callers must deal with it first.
double clamp01(double x) {
  if (x < 0) return 0;
  if (x > 1) return 1;
  return x;
}

double value_noise_2d(double x, double y, uint32_t seed) {
  const int32_t i = floor_wrap32(x), j = floor_wrap32(y);
  const double fx = smoothstep01(x - std::floor(x)), fy = smoothstep01(y - std::floor(y));
  // The neighbour index is added as unsigned because the wrapped index may be the largest int32_t,
  // where a signed + 1 would be undefined.
  const uint32_t i1 = static_cast<uint32_t>(i) + 1u, j1 = static_cast<uint32_t>(j) + 1u;
  const double a = value_noise_lattice(i, j, seed);
  const double b = value_noise_lattice(static_cast<int32_t>(i1), j, seed);
  const double c = value_noise_lattice(i, static_cast<int32_t>(j1), seed);
  const double d = value_noise_lattice(static_cast<int32_t>(i1), static_cast<int32_t>(j1), seed);
  // Blends along x on the two lattice rows, then along y between them; the result stays within the
  // range of the four corner values.
  return lerp(lerp(a, b, fx), lerp(c, d, fx), fy);
}

double value_noise_fbm(double x, double y, uint32_t seed) {
  double total = 0, freq = 1, amp = 0.5;
  for (int o = 0; o < kFbmOctaves; ++o) {
    // Each octave has twice the frequency and half the weight of the one before, and a shifted
    // seed so that the octaves do not repeat the same lattice values.
    total += value_noise_2d(x * freq, y * freq, seed + static_cast<uint32_t>(o) * 1013u) * amp;
    freq *= 2;
    amp *= 0.5;
  }
  return total / kFbmAmplitudeSum;
}

uint32_t noise_seed_from_number(double seed) {
  if (!std::isfinite(seed)) return 0;
  const double r = std::round(seed);  // halves away from zero
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0;
  // Keeps the low 32 bits, so negative seeds are valid and distinct: -1 becomes 4294967295. Seeds
  // that differ by a multiple of 2^32 give the same pattern.
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r)));
}
