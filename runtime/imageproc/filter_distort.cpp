// SPHERIZE and TWIRL over one frame: checks, notes, background, target selected by
// descriptors, one pass of bicubic samples (split by rows from the source's own slots, or
// pixel by pixel from a working copy).
#include "runtime/imageproc/filter_distort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/hash_noise.h"
#include "runtime/imageproc/pixel_loop.h"
#include "runtime/imageproc/sample_rows.h"
#include "runtime/imageproc/sampling.h"
#include "runtime/platform/system.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Below this magnitude a strength or angle moves nothing.
constexpr double kNoEffect = 1e-12;

// The checked source of a distortion; null when it had no usable elements (copied through).
struct DistortSource {
  ArrayDesc* array;
  int32_t w, h, n;
  double vmax;
};

bool distort_source(const char* destination, const char* source, DistortSource* out) {
  ArrayDesc* src = array_find_or_error(source);
  out->array = src;
  out->w = src->width;
  out->h = src->height;
  out->n = pix_usable_element_count(src);
  out->vmax = pix_value_max(src);
  if (out->w < 0 || out->h < 0) rt_raise_error(kFilterMsgInvalidMeta);
  if (out->n <= 0) {
    image_pass_through(destination, source);
    return false;
  }
  if (out->w == 0 || out->h == 0 ||
      out->n < static_cast<int64_t>(out->w) * out->h * kImageChannels) {
    rt_raise_error(kFilterMsgNotPixelArray);
  }
  return true;
}

void background_colour(int32_t code, double vmax, double r, double g, double b, double a,
                       double out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (code == kBgWhite) out[0] = out[1] = out[2] = out[3] = vmax;
  if (code == kBgBlack) out[3] = vmax;
  if (code == kBgColor) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
  }
}

// The array to write: the source made private when the destination resolves to it, else the
// destination as a copy-through of the source, made private unless `defer_copy` (then the
// caller copies on write itself).
ArrayDesc* distort_target(const char* destination, const char* source, ArrayDesc* src,
                          bool defer_copy) {
  if (image_resolve_destination(destination) == src) {
    array_make_unique(src);
    return src;
  }
  img_copy_array(destination, source);
  ArrayDesc* target = image_resolve_destination(destination);
  if (!defer_copy) array_make_unique(target);
  return target;
}

// One bicubic sample of all four channels at (x, y) of a picture of doubles or of slots of
// any kind, the tap weights computed once for them: bit for bit sample_bicubic (fill
// outside, per channel) or, with `clamped`, sample_bicubic_clamped, since each channel sums
// the same products in the same order. A clamped position beyond kBicubicReach (or not
// finite) is left to the general sampler's four-channel form, which saturates its floor;
// nearer ones floor safely into int32.
constexpr double kBicubicReach = 1073741824.0;

template <bool kClamped, class Src>
void bicubic4(const Src* buf, int32_t w, int32_t h, double x, double y, const double fill[4],
              double out[4]) {
  using sample_rows::channel_value;
  if (!kClamped && (!std::isfinite(x) || !std::isfinite(y) || x < -2.0 || y < -2.0 ||
                    x > static_cast<double>(w) + 2.0 || y > static_cast<double>(h) + 2.0)) {
    for (int c = 0; c < 4; ++c) out[c] = fill[c];
    return;
  }
  if (kClamped && !(std::fabs(x) < kBicubicReach && std::fabs(y) < kBicubicReach)) {
    sample_rows::bicubic_clamped_pixel(sample_rows::Picture<Src>{buf, w, h}, x, y, out);
    return;
  }
  const int32_t x0 = static_cast<int32_t>(std::floor(x));
  const int32_t y0 = static_cast<int32_t>(std::floor(y));
  double wx[4], wy[4];
  for (int32_t j = 0; j < 4; ++j) wx[j] = bicubic_weight(static_cast<double>(x0) + (j - 1) - x);
  for (int32_t i = 0; i < 4; ++i) wy[i] = bicubic_weight(static_cast<double>(y0) + (i - 1) - y);
  const bool interior = x0 >= 1 && y0 >= 1 && x0 + 2 < w && y0 + 2 < h;
  double total[4] = {0, 0, 0, 0};
  double weight_sum = 0;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t ty = y0 + i - 1;
    if (kClamped) ty = std::clamp(ty, 0, h - 1);
    for (int32_t j = 0; j < 4; ++j) {
      const double weight = wx[j] * wy[i];
      weight_sum += weight;
      int32_t tx = x0 + j - 1;
      if (kClamped) tx = std::clamp(tx, 0, w - 1);
      if (interior || kClamped || (tx >= 0 && ty >= 0 && tx < w && ty < h)) {
        const Src* p = buf + (static_cast<int64_t>(ty) * w + tx) * 4;
        for (int c = 0; c < 4; ++c) total[c] += weight * channel_value(p[c]);
      } else {
        for (int c = 0; c < 4; ++c) total[c] += weight * fill[c];
      }
    }
  }
  if (std::fabs(weight_sum) < 1e-12) {
    const bool in = kClamped || (x0 >= 0 && y0 >= 0 && x0 < w && y0 < h);
    const int32_t tx = std::clamp(x0, 0, w - 1), ty = std::clamp(y0, 0, h - 1);
    for (int c = 0; c < 4; ++c)
      out[c] = in ? channel_value(buf[(static_cast<int64_t>(ty) * w + tx) * 4 + c]) : fill[c];
    return;
  }
  for (int c = 0; c < 4; ++c) out[c] = total[c] / weight_sum;
}

// The four channels of a pixel as one vector of doubles (same values as channel_value).

// (Through a reference: a vector return value would change the baseline clone's calling
// convention.)
template <class Src>
[[gnu::always_inline]] inline void load_channels(const Src* p, V4d& v) {
  if constexpr (std::is_same_v<Src, double>) {
    std::memcpy(&v, p, sizeof v);
  } else {
    // Whole numbers below 65536: exact as int32 and as double.
    const V4i whole = {p[0], p[1], p[2], p[3]};
    v = __builtin_convertvector(whole, V4d);
  }
}

// bicubic4 (either form) where all sixteen taps lie inside: 1 <= x < w - 2 and
// 1 <= y < h - 2, so the floors are the truncations. Each channel takes its own lane, so it
// sums the same products in the same order.
// Of kPixels pixels side by side at (x[p], y[p]), four doubles each into out: each pixel's
// operations are the single pixel's, in its order, the pixels interleaved so that none
// waits on another's sums.
template <int kPixels, class Src>
[[gnu::always_inline]] inline void bicubic4_inside(const Src* buf, int32_t w, const double* x,
                                                   const double* y, double* out) {
  using sample_rows::cubic_weight;
  double wx[kPixels][4], wy[kPixels][4];
  const Src* row[kPixels];
  V4d total[kPixels];
  double weight_sum[kPixels];
#pragma GCC unroll 4
  for (int p = 0; p < kPixels; ++p) {
    const auto x0 = static_cast<int32_t>(x[p]), y0 = static_cast<int32_t>(y[p]);
    for (int32_t j = 0; j < 4; ++j) wx[p][j] = cubic_weight(static_cast<double>(x0) + (j - 1) - x[p]);
    for (int32_t i = 0; i < 4; ++i) wy[p][i] = cubic_weight(static_cast<double>(y0) + (i - 1) - y[p]);
    row[p] = buf + (static_cast<int64_t>(y0 - 1) * w + (x0 - 1)) * 4;
    total[p] = V4d{0, 0, 0, 0};
    weight_sum[p] = 0;
  }
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
#pragma GCC unroll 4
      for (int p = 0; p < kPixels; ++p) {
        const double weight = wx[p][j] * wy[p][i];
        weight_sum[p] += weight;
        V4d v;
        load_channels(row[p] + j * 4, v);
        total[p] += weight * v;
      }
    }
#pragma GCC unroll 4
    for (int p = 0; p < kPixels; ++p) row[p] += static_cast<int64_t>(w) * 4;
  }
#pragma GCC unroll 4
  for (int p = 0; p < kPixels; ++p) {
    double* px = out + p * 4;
    if (std::fabs(weight_sum[p]) < 1e-12) {
      const auto x0 = static_cast<int32_t>(x[p]), y0 = static_cast<int32_t>(y[p]);
      const Src* at = buf + (static_cast<int64_t>(y0) * w + x0) * 4;
      for (int c = 0; c < 4; ++c) px[c] = sample_rows::channel_value(at[c]);
    } else {
      const V4d v = total[p] / weight_sum[p];
      std::memcpy(px, &v, sizeof v);
    }
  }
}

// What a pixel of a row takes: the background, a sample at its position, or (a position
// on the pixel itself, all its taps inside, a source of whole numbers) its own channels,
// which a sample there gives exactly: the weights are 0 and 1, the products of the others
// +0 or -0, and no partial sum is -0.
enum RowTake : uint8_t { kTakeFill, kTakeSample, kTakeOwn };

// The pixels of one row piece: count positions and takes into out (four doubles each).
struct RowPiece {
  const double* sx;
  const double* sy;
  const uint8_t* take;
  int32_t count;
};

// The pixels of a row piece as bicubic4 gives them (the plain form for positions near the
// border or outside), the taps of positions well inside read a pixel's four channels at
// once, and four such samples side by side summed together (sample_rows::bicubic_inside4,
// the same operations in the same order for each). Every pixel goes to out by
// sample_rows::store_pixel_streaming.
template <class Src>
[[gnu::always_inline]] inline void sample_piece(const Src* in, int32_t w, int32_t h, bool clamped,
                                                const double fill[4], const RowPiece& piece,
                                                double* out) {
  using sample_rows::store_pixel_streaming;
  const double x_inside = w - 2, y_inside = h - 2;
  auto well_inside = [&](int32_t k) {
    return piece.sx[k] >= 1.0 && piece.sy[k] >= 1.0 && piece.sx[k] < x_inside &&
           piece.sy[k] < y_inside;
  };
  auto sample_inside = [&](int32_t k) { return piece.take[k] == kTakeSample && well_inside(k); };
  const V4d fill_value = {fill[0], fill[1], fill[2], fill[3]};
  const sample_rows::Picture<Src> picture{in, w, h};
  for (int32_t k = 0; k < piece.count; ++k, out += 4) {
    const double x = piece.sx[k], y = piece.sy[k];
    V4d value;
    if (piece.take[k] == kTakeFill) {
      value = fill_value;
    } else if (well_inside(k)) {
      if (piece.take[k] == kTakeOwn) {
        const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
        load_channels(in + (static_cast<int64_t>(y0) * w + x0) * 4, value);
      } else if (k + 3 < piece.count && sample_inside(k + 1) && sample_inside(k + 2) &&
                 sample_inside(k + 3)) {
        const V4d xs = four(piece.sx + k), ys = four(piece.sy + k);
        sample_rows::bicubic_inside4(picture, __builtin_convertvector(xs, V4i),
                                     __builtin_convertvector(ys, V4i), xs, ys, out);
        k += 3;
        out += 12;
        continue;
      } else {
        double one[4];
        bicubic4_inside<1>(in, w, piece.sx + k, piece.sy + k, one);
        std::memcpy(&value, one, sizeof value);
      }
    } else {
      double one[4];
      if (clamped) {
        bicubic4<true>(in, w, h, x, y, fill, one);
      } else {
        bicubic4<false>(in, w, h, x, y, fill, one);
      }
      std::memcpy(&value, one, sizeof value);
    }
    store_pixel_streaming(out, value);
  }
}

// sample_piece for each packed kind, compiled for AVX2 and the baseline processor.
PLAT_WIDE_LOOPS void sample_piece_wide(const uint8_t* in, int32_t w, int32_t h, bool clamped,
                                       const double fill[4], const RowPiece& piece, double* out) {
  sample_piece(in, w, h, clamped, fill, piece, out);
}
PLAT_WIDE_LOOPS void sample_piece_wide(const uint16_t* in, int32_t w, int32_t h, bool clamped,
                                       const double fill[4], const RowPiece& piece, double* out) {
  sample_piece(in, w, h, clamped, fill, piece, out);
}
PLAT_WIDE_LOOPS void sample_piece_wide(const double* in, int32_t w, int32_t h, bool clamped,
                                       const double fill[4], const RowPiece& piece, double* out) {
  sample_piece(in, w, h, clamped, fill, piece, out);
}

// The samples of rows y_begin..y_end of the picture in (slots of a packed kind, or doubles)
// into out, the result's element at OPTION BASE: each row's positions are mapped a piece at
// a time, then sampled.
template <class Src, class Map>
void distort_rows(const Src* in, const DistortSource& s, int32_t bg, const double bg_colour[4],
                  Map& map, double* out, int64_t y_begin, int64_t y_end) {
  constexpr int32_t kPiece = 256;
  constexpr bool kWholeNumbers = !std::is_same_v<Src, double>;
  double sx[kPiece], sy[kPiece];
  uint8_t take[kPiece];
  for (int32_t y = static_cast<int32_t>(y_begin); y < y_end; ++y)
    for (int32_t x_begin = 0; x_begin < s.w; x_begin += kPiece) {
      const int32_t count = std::min(kPiece, s.w - x_begin);
      for (int32_t k = 0; k < count; ++k) {
        const int32_t x = x_begin + k;
        double px = x, py = y;
        const bool inside = map(x, y, &px, &py);
        sx[k] = px;
        sy[k] = py;
        take[k] = bg != kBgEdge && !inside ? kTakeFill
                  : kWholeNumbers && px == x && py == y ? kTakeOwn
                                                        : kTakeSample;
      }
      sample_piece_wide(in, s.w, s.h, bg == kBgEdge, bg_colour, RowPiece{sx, sy, take, count},
                        out + (static_cast<int64_t>(y) * s.w + x_begin) * 4);
    }
  // The rows' streaming stores come before they are handed back.
  sample_rows::stream_stores_done();
}

// The split route over a private target of packed storage (bytes, words or doubles), which
// holds the source's elements: the samples are taken from its own slots into a new block of
// doubles with every other slot carried over as a number, split by rows across threads, and
// the block replaces the target's storage, as widening it and writing the samples would
// leave it. False, nothing done, for storage of Values.
template <class Map>
bool distort_rows_replacing(ArrayDesc* target, const DistortSource& s, int32_t bg,
                            const double bg_colour[4], Map& map) {
  const int64_t base = array_option_base();
  const int64_t pixels_end = base + static_cast<int64_t>(s.w) * s.h * 4;
  if (array_elem_kind(target) == ElemKind::kValue || array_slot_count(target) < pixels_end) {
    return false;
  }
  double* block = image_result_block_carrying(target, array_storage_capacity(target), base,
                                              pixels_end, array_slot_count(target));
  array_visit_slots(target, [&](auto span) {
    using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
    if constexpr (!std::is_same_v<Slot, Value>) {
      const Slot* in = span.slots + base;
      plat_par_rows(s.h, filter_row_grain(s.w), [&](int64_t y_begin, int64_t y_end) {
        distort_rows(in, s, bg, bg_colour, map, block + base, y_begin, y_end);
      });
    }
  });
  // Never refused: the storage is there and packed, and doubles are the widest packed kind.
  array_replace_block(target, ElemKind::kF64, block);
  return true;
}

// The split route for another array that still shares the source's packed storage (its copy
// on write pending): the samples are taken from the shared slots into a new block of
// doubles carrying the other slots, and the block becomes the target's own storage, as
// copying the storage and then replacing its block would leave it (capacity upper index + 1,
// slots the source lacks 0). False, nothing done, when the target is not such an array.
template <class Map>
bool distort_rows_to_sharer(ArrayDesc* target, const DistortSource& s, int32_t bg,
                            const double bg_colour[4], Map& map) {
  const ArrayDesc* src = s.array;
  const int64_t base = array_option_base();
  const int64_t pixels_end = base + static_cast<int64_t>(s.w) * s.h * 4;
  if (target == src || target->store != src->store || target->by_reference ||
      array_storage_holders(target) <= 1 || array_has_alias(target) ||
      array_value_storage_only() || array_elem_kind(src) == ElemKind::kValue ||
      array_slot_count(src) < pixels_end || target->upper_index < base || base > 1) {
    return false;
  }
  const int64_t slots = static_cast<int64_t>(target->upper_index) + 1;
  double* block = image_result_block_carrying(src, slots, base, pixels_end, array_slot_count(src));
  array_visit_slots(src, [&](auto span) {
    using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
    if constexpr (!std::is_same_v<Slot, Value>) {
      const Slot* in = span.slots + base;
      plat_par_rows(s.h, filter_row_grain(s.w), [&](int64_t y_begin, int64_t y_end) {
        distort_rows(in, s, bg, bg_colour, map, block + base, y_begin, y_end);
      });
    }
  });
  // The storage takes the block with the slot below OPTION BASE 1 zeroed: it is put back.
  const double lead = block[0];
  if (!array_adopt_storage(target, ElemKind::kF64, block, block + base, target->upper_index)) {
    mem_free(block);
    return false;
  }
  if (base == 1) array_slot_set_number(target, 0, lead);
  return true;
}

// Runs map(x, y, &sx, &sy) -> inside? for every pixel and writes the samples; then the
// metadata. `skip` leaves the copy as it is. The split route reads packed storage in place:
// the source's, shared by another array still (distort_rows_to_sharer), or the target's own
// (distort_rows_replacing); storage of Values is read into a working buffer of doubles and a
// target of doubles written by rows split across threads; any other storage (and the plain
// route) goes pixel by pixel and channel by channel through the general samplers, which give
// the same values.
template <class Map>
void distort_run(const char* destination, const char* source, const DistortSource& s,
                 int32_t bg, const double bg_colour[4], bool skip, Map&& map) {
  const bool split = !skip && !filter_plain_route();
  ArrayDesc* target = distort_target(destination, source, s.array, split);
  if (split && !distort_rows_to_sharer(target, s, bg, bg_colour, map)) {
    array_make_unique(target);
    if (distort_rows_replacing(target, s, bg, bg_colour, map)) skip = true;
  } else if (split) {
    skip = true;
  }
  if (!skip) {
    rt::vector<double> buf(static_cast<size_t>(s.n));
    array_read_numbers(s.array, array_option_base(), s.n, buf.data());
    const int64_t base = array_option_base();
    const double* in = buf.data();
    array_visit_slots_mut(target, ElemKind::kF64, [&](auto span) {
      using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
      if constexpr (std::is_same_v<Slot, double>) {
        if (!filter_plain_route()) {
          double* out = span.slots + base;
          const int64_t grain = filter_row_grain(s.w);
          plat_par_rows(s.h, grain, [&](int64_t y_begin, int64_t y_end) {
            distort_rows(in, s, bg, bg_colour, map, out, y_begin, y_end);
          });
          return;
        }
      }
      for (int32_t y = 0; y < s.h; ++y)
        for (int32_t x = 0; x < s.w; ++x) {
          double sx = x, sy = y;
          const bool inside = map(x, y, &sx, &sy);
          auto* slots = span.slots + base + (static_cast<int64_t>(y) * s.w + x) * 4;
          for (int c = 0; c < 4; ++c) {
            double v;
            if (!inside && bg != kBgEdge) {
              v = bg_colour[c];
            } else if (bg == kBgEdge) {
              v = sample_bicubic_clamped(in, s.w, s.h, sx, sy, c);
            } else {
              v = sample_bicubic(in, s.w, s.h, sx, sy, c, bg_colour[c]);
            }
            slot_set_number(slots[c], v);
          }
        }
    });
  }
  target->used_count = s.n;
  if (target != s.array) array_copy_metadata(target, s.array);
}

}  // namespace

int32_t parse_distort_axis(const char* word) {
  if (!text_given(word)) return kAxisNormal;
  if (image_word_is(word, "NORMAL") || image_word_is(word, "通常")) return kAxisNormal;
  if (image_word_is(word, "HORIZONTAL") || image_word_is(word, "横方向")) return kAxisHorizontal;
  if (image_word_is(word, "VERTICAL") || image_word_is(word, "縦方向")) return kAxisVertical;
  return -1;
}

int32_t parse_background_mode_edge(const char* word) {
  if (!text_given(word)) return kBgTransparent;
  struct Row {
    const char* word;
    int32_t code;
  };
  static const Row kRows[] = {
      {"TRANSPARENT", kBgTransparent}, {"透明", kBgTransparent}, {"透過", kBgTransparent},
      {"EDGE", kBgEdge},               {"端", kBgEdge},          {"WHITE", kBgWhite},
      {"白", kBgWhite},                {"白色", kBgWhite},       {"ホワイト", kBgWhite},
      {"BLACK", kBgBlack},             {"黒", kBgBlack},         {"黒色", kBgBlack},
      {"ブラック", kBgBlack},          {"COLOR", kBgColor},      {"色", kBgColor},
      {"カラー", kBgColor},
  };
  for (const Row& row : kRows)
    if (image_word_is(word, row.word)) return row.code;
  return -1;
}

void filter_spherize(const char* destination, const char* source, int32_t in_place,
                     double strength, const char* mode, const char* bg_mode, int32_t has_color,
                     double r, double g, double b, double a) {
  (void)in_place;
  DistortSource s;
  if (std::isnan(strength)) strength = 0;
  if (!distort_source(destination, source, &s)) return;
  if (strength < -100 || strength > 100) {
    strength = strength < -100 ? -100 : 100;
    log_note(kFilterNoteSpherizeStrength);
  }
  int32_t axis = parse_distort_axis(mode);
  int32_t bg = parse_background_mode_edge(bg_mode);
  if (axis < 0) {
    filter_note_word(kFilterNoteSpherizeMode, mode);
    axis = kAxisNormal;
  }
  if (bg < 0) {
    filter_note_word(kFilterNoteSpherizeBackground, bg_mode);
    bg = kBgTransparent;
  }
  if (bg == kBgColor && has_color == 0) rt_raise_error(kFilterMsgSpherizeColor);
  double bgc[4];
  background_colour(bg, s.vmax, r, g, b, a, bgc);

  const double cx = (s.w - 1) / 2.0, cy = (s.h - 1) / 2.0;
  const double rx = s.w / 2.0, ry = s.h / 2.0, k_s = strength / 100.0;
  const double wmax = s.w - 1, hmax = s.h - 1;
  distort_run(destination, source, s, bg, bgc, std::fabs(strength) < kNoEffect,
              [&](int32_t x, int32_t y, double* sx, double* sy) {
                const double nx = rx > 0 ? (x - cx) / rx : 0.0;
                const double ny = ry > 0 ? (y - cy) / ry : 0.0;
                const double r2 = nx * nx + ny * ny;
                if (r2 > 1) return false;
                double k = 1 - r2;
                if (k < 0) k = 0;
                const double dx = axis != kAxisVertical ? nx * k_s * k * rx : 0.0;
                const double dy = axis != kAxisHorizontal ? ny * k_s * k * ry : 0.0;
                *sx = x - dx;
                *sy = y - dy;
                return !(*sx < 0 || *sx > wmax || *sy < 0 || *sy > hmax);
              });
}

void filter_twirl(const char* destination, const char* source, int32_t in_place, double angle,
                  double radius, const char* bg_mode, int32_t has_color, double r, double g,
                  double b, double a) {
  (void)in_place;
  DistortSource s;
  if (std::isnan(angle)) angle = 0;
  if (!distort_source(destination, source, &s)) return;
  if (std::isnan(radius) || radius < 0) radius = (s.w < s.h ? s.w : s.h) * 0.5;
  if (!(radius > 0) || !std::isfinite(radius)) rt_raise_error(kFilterMsgTwirlRadius);
  int32_t bg = parse_background_mode_edge(bg_mode);
  if (bg < 0) {
    filter_note_word(kFilterNoteTwirlBackground, bg_mode);
    bg = kBgTransparent;
  }
  if (bg == kBgColor && has_color == 0) rt_raise_error(kFilterMsgTwirlColor);
  double bgc[4];
  background_colour(bg, s.vmax, r, g, b, a, bgc);

  const double cx = (s.w - 1) / 2.0, cy = (s.h - 1) / 2.0, turn = angle * kPi / 180.0;
  const double wmax = s.w - 1, hmax = s.h - 1, r2max = radius * radius;
  distort_run(destination, source, s, bg, bgc, std::fabs(angle) < kNoEffect,
              [&](int32_t x, int32_t y, double* sx, double* sy) {
                const double dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
                if (d2 > r2max) return true;
                const double d = std::sqrt(d2);
                const double t = 1 - d / radius;
                const double th = std::atan2(dy, dx) - turn * t;
                *sx = std::cos(th) * d + cx;
                *sy = std::sin(th) * d + cy;
                return !(*sx < 0 || *sx > wmax || *sy < 0 || *sy > hmax);
              });
}
