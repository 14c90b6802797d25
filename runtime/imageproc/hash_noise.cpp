// The position hash, its two mappings, the element-copy frame's start, TVNOISE and
// FILMNOISE.
#include "runtime/imageproc/hash_noise.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/filter_halftone.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// Turns a pixel position and a seed into repeatable pseudo-random numbers and uses them to lay TV
// speckles or film wear over an image array. Both effects run the same course:
// filter_element_frame_begin checks the source, the parameters are settled, then
// filter_element_frame_run visits the pixels. No generator state is kept, so rows can be worked
// out in any order; separate draws for one pixel come from shifted coordinates or a seed XORed
// with another constant. filter_rows_result_begin and _store serve the frame by whole rows, in
// that order.
constexpr size_t kNoteBytes = 256;

// r has to stay within 1..31: at 0 the right shift would be by the full 32 bits, which C++ leaves
// undefined.
uint32_t rotl(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }
uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

// Integer division of a pixel coordinate (never negative here) plus an offset, as int32.
int32_t cell(int32_t v, int32_t d, int32_t add) { return v / d + add; }

}  // namespace

uint32_t hash_xy_seed(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed ^ 0x85EBCA6Bu;
  h = (u(x) * 668265261u) ^ h;
  h = rotl(h, 13);
  h = (u(y) * 374761393u) ^ h;
  h *= 0x85EBCA6Bu;
  // Multiplication carries bits upward alone, so these right shifts fold the high bits down into
  // the low 24 that hash_noise01 keeps.
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

double hash_noise01(int32_t x, int32_t y, uint32_t seed) {
  return static_cast<double>(hash_xy_seed(x, y, seed) & 0xFFFFFFu) / 16777215.0;
}

double hash_noise_signed(int32_t x, int32_t y, uint32_t seed) {
  return 2.0 * hash_noise01(x, y, seed) - 1.0;
}

int32_t parse_filmnoise_style(const char* word) {
  if (!text_given(word)) return kFilmClassic;
  if (image_word_is(word, "CLASSIC") || image_word_is(word, "標準")) return kFilmClassic;
  if (image_word_is(word, "SCRATCH") || image_word_is(word, "傷")) return kFilmScratch;
  if (image_word_is(word, "DUST") || image_word_is(word, "ゴミ")) return kFilmDust;
  if (image_word_is(word, "GRAIN") || image_word_is(word, "粒子")) return kFilmGrain;
  return -1;
}

void filter_note_word(const char* format, const char* word) {
  char text[kNoteBytes];
  std::snprintf(text, sizeof text, format, word == nullptr ? "" : word);
  log_note(text);
}

bool filter_element_frame_begin(const char* destination, const char* source, ElementFrame* f) {
  ArrayDesc* src = array_find_or_error(source);
  f->source = src;
  f->width = src->width;
  f->height = src->height;
  f->usable = pix_usable_element_count(src);
  f->value_max = pix_value_max(src);
  if (f->width < 0 || f->height < 0) rt_raise_error(kFilterMsgInvalidMeta);
  if (f->usable <= 0) {
    image_pass_through(destination, source);
    return false;
  }
  // The product is formed in 64 bits: 30000 x 30000 x 4 is 3600000000, past int32. More usable
  // elements than the picture needs are accepted.
  if (f->width == 0 || f->height == 0 ||
      f->usable < static_cast<int64_t>(f->width) * f->height * kImageChannels) {
    rt_raise_error(kFilterMsgNotPixelArray);
  }
  return true;
}

bool filter_rows_result_begin(const char* destination, const ElementFrame& f,
                              FilterRowsResult* out) {
  const int64_t base = image_option_base();
  const int64_t pixels_end = base + static_cast<int64_t>(f.width) * f.height * kImageChannels;
  const int64_t usable_end = base + f.usable;
  // This test comes before the first change to an array, so on false the caller can still take the
  // path through image_same_size_prepare.
  if (array_elem_kind(f.source) == ElemKind::kValue || array_slot_count(f.source) < usable_end) {
    return false;
  }
  // Decided by descriptors, as image_same_size_prepare decides it.
  const bool in_place = image_resolve_destination(destination) == f.source;
  if (in_place) array_make_unique(f.source);
  // In place the block replaces the storage's own, every slot it has; otherwise the
  // destination is DIMmed to the usable count, its slots below OPTION BASE zero.
  const int64_t slots = in_place ? array_storage_capacity(f.source) : usable_end;
  // Around the picture the target keeps the source's elements as numbers: in place every
  // slot of the storage, otherwise the usable elements past the picture.
  double* block = image_result_block_carrying(f.source, slots, in_place ? base : 0, pixels_end,
                                              in_place ? array_slot_count(f.source) : usable_end);
  *out = FilterRowsResult{block, block + base, in_place};
  return true;
}

void filter_rows_result_store(const char* destination, const ElementFrame& f,
                              FilterRowsResult result) {
  ArrayDesc* target = f.source;
  if (result.in_place) {
    // Never refused: the storage is there and packed, and doubles are the widest packed kind.
    array_replace_block(target, ElemKind::kF64, result.block);
  } else {
    const int32_t base = image_option_base();
    target = cmd_dim(destination, static_cast<double>(base) - 1.0);
    array_adopt_storage(target, ElemKind::kF64, result.block, result.values, base + f.usable - 1);
  }
  image_same_size_finish(target, f.source);
}

void filter_tvnoise(const char* destination, const char* source, int32_t in_place,
                    double strength, double seed, double density) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  // NaN compares false both ways, so hold would let it through; as 0 it switches the effect off
  // below.
  if (std::isnan(strength)) strength = 0;
  if (std::isnan(density)) density = 0;
  bool clamped = false;
  auto hold = [&](double& v) {
    if (v < 0 || v > 100) {
      v = v < 0 ? 0 : 100;
      clamped = true;
    }
  };
  hold(strength);
  hold(density);
  if (clamped) {
    log_note(kFilterNoteTvNoiseStrength);
  }
  const uint32_t s = noise_seed_from_number(seed);
  const double st = strength / 100.0, d = density / 100.0, m = f.value_max;
  filter_element_frame_run(destination, f, st <= 0 || d <= 0,
                           [&](int32_t x, int32_t y, const double* in, double* out) {
                             double v = 0;
                             if (hash_noise01(x, y, s) < d) {
                               // A second draw, from shifted coordinates and another seed, sets
                               // the brightness. Reusing the first would tie it to the density
                               // test: at density 20 those draws lie below 0.2, so 2 * draw - 1
                               // would stay under -0.6 and give dark speckles alone. With strength
                               // 50 and valueMax 255 the change is at most 57.375.
                               v = (2.0 * hash_noise01(x + 101, y + 211, s ^ 0x9E3779B9u) - 1.0) *
                                   0.45 * st * m;
                             }
                             for (int c = 0; c < 3; ++c) out[c] = in[c] + v;
                           },
                           true);
}

void filter_filmnoise(const char* destination, const char* source, int32_t in_place,
                      double strength, double seed, const char* mode) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  if (std::isnan(strength)) strength = 60;
  if (strength < 0 || strength > 100) {
    strength = strength < 0 ? 0 : 100;
    log_note(kFilterNoteFilmNoiseStrength);
  }
  int32_t style = parse_filmnoise_style(mode);
  if (style < 0) {
    filter_note_word(
        kFilterNoteFilmNoiseMode,
        mode);
    style = kFilmClassic;
  }
  const uint32_t S = noise_seed_from_number(seed);
  const double s = strength / 100.0, M = f.value_max;
  const double wf = style == kFilmGrain ? 0.35 : style == kFilmDust ? 1.15 : 1.0;
  const bool lines = style == kFilmClassic || style == kFilmScratch;
  const double k = style == kFilmScratch ? 1.3 : 0.8;
  // Strength 0 has to skip the pixels altogether, because the formulas keep floors such as 0.02 *
  // M that would still leave noise.
  filter_element_frame_run(destination, f, s <= 0, [&](int32_t x, int32_t y, const double* in, double* out) {
    // Row values are recomputed per pixel: each pixel stands alone.
    const double flicker = hash_noise_signed(-17, y, S ^ 0x13579BDFu) * (0.07 * s + 0.01);
    // Column -17 is no pixel, so the flicker is a draw of the row alone. At strength 100 it lies
    // within 0.08, a gain of 0.92 to 1.08, or 0.972 to 1.028 for GRAIN.
    const double g = 1 + flicker * wf;
    const bool line = lines && hash_noise01(-91, y, S ^ 0x2468ACE1u) < 0.1 * s * k + 0.02;
    double a = hash_noise_signed(x, y, S ^ 0x31415926u) * (0.18 * s + 0.02) * M;
    // Pixels of a 2 x 2 block share this draw, which makes a coarser grain: (4, 6) and (5, 7) both
    // hash cell (2, 3).
    double b = hash_noise_signed(cell(x, 2, 0), cell(y, 2, 0), S ^ 0x27182818u) * (0.1 * s + 0.01) * M;
    double e = 0;
    if (style == kFilmClassic || style == kFilmDust) {
      const double rate = style == kFilmDust ? 0.055 * s + 0.004 : 0.01 * s + 0.0004;
      if (hash_noise01(x, y, S ^ 0xA55AA55Au) < rate) {
        const double mag = (0.78 * s + 0.2) * M;
        e = hash_noise01(x + 11, y + 17, S ^ 0x10293847u) < 0.72 ? mag : -mag;
      }
    }
    if (style == kFilmDust) {
      // Clumps fill 3 x 3 blocks, but their sign comes from 5 x 5 cells, so one clump can hold
      // both: columns 3 to 5 share block 1, while column 5 starts a new sign cell.
      if (hash_noise01(cell(x, 3, 0), cell(y, 3, 0), S ^ 0x55667788u) < 0.05 * s + 0.006) {
        const double mag = (0.45 * s + 0.1) * M;
        e += hash_noise01(cell(x, 5, 31), cell(y, 5, 47), S ^ 0x88776655u) < 0.7 ? mag : -mag;
      }
      // Hairs: a draw with y fixed at 0 picks column pairs for the whole height, and the second
      // breaks them into 11-row pieces, of which about 55% are drawn.
      if (hash_noise01(cell(x, 2, 7), 0, S ^ 0x1234ABCDu) < 0.04 * s + 0.01 &&
          hash_noise01(cell(x, 2, 19), cell(y, 11, 23), S ^ 0xABCDEF01u) < 0.55) {
        e += (0.22 * s + 0.05) * M;
      }
    }
    if (style == kFilmGrain) a *= 1.8;
    if (style == kFilmScratch) a *= 0.55;
    if (style == kFilmDust) {
      a *= 0.35;
      b *= 1.75;
    }
    if (style == kFilmClassic) b *= 0.35;
    double add = 0;
    if (line) {
      // One draw per row sets the line's strength, bright or dark; CLASSIC varies it along the row
      // between 0.65 and 1 of that, SCRATCH keeps it even.
      const double L = hash_noise_signed(-23, y, S ^ 0xDEADBEEFu) * (0.35 * s + 0.18) * M;
      const double m = style == kFilmClassic ? hash_noise01(x, y + 101, S ^ 0x456789ABu) * 0.35 + 0.65 : 1.0;
      add = L * m;
    }
    for (int c = 0; c < 3; ++c) out[c] = in[c] * g + a + b + e + add;
  }, true);
}
