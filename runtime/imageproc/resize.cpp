// IMAGE resize. Sizes round half away from zero; sampling maps pixel centres, except
// PIXELART which maps pixel corners so that enlargements repeat whole source pixels.
#include "runtime/imageproc/resize.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/sample_rows.h"
#include "runtime/imageproc/sampling.h"
#include "runtime/platform/system.h"

namespace {

// Turns the size-mode and interpolation words into codes, works out the target size, and resamples
// the source pixels into a new image that is stored under the destination name. find_taps first
// computes which source columns and rows each output column and row reads; the row functions then
// only look those tables up, so row ranges can run independently. image_resize_ex tries three
// routes in order: a byte copy for the point interpolations, a read straight from the array's
// slots, and a working buffer of doubles. The destination is replaced only after resampling has
// ended, because it may be the source. A refused word or size ends in an empty image and an empty
// hash instead of an error.
struct WordCode {
  const char* word;
  int32_t code;
};

// Tested in this order.
constexpr WordCode kInterpolationWords[] = {
    {"PIXELART", kInterpPixelArt},   {"DOT", kInterpPixelArt},
    {"ピクセルアート", kInterpPixelArt}, {"ドット絵", kInterpPixelArt},
    {"NEAREST", kInterpNearest},     {"最近傍", kInterpNearest},
    {"ニアレスト", kInterpNearest},     {"ニアレストネイバー", kInterpNearest},
    {"BILINEAR", kInterpBilinear},   {"線形", kInterpBilinear},
    {"リニア", kInterpBilinear},       {"バイリニア", kInterpBilinear},
    {"BICUBIC", kInterpBicubic},     {"双三次", kInterpBicubic},
    {"双3次", kInterpBicubic},        {"バイキュービック", kInterpBicubic},
    {"双3次補間", kInterpBicubic},     {"3次畳み込み", kInterpBicubic},
};

// Several words share one code, and parse_resize_mode returns the code of the first match, so a
// new alias needs only a row here. The word reported back comes from kModeCanonical, not from this
// table.
constexpr WordCode kModeWords[] = {
    {"PIXEL", kResizePixel},   {"ピクセル", kResizePixel}, {"割合", kResizePercent},
    {"PERCENT", kResizePercent}, {"%", kResizePercent},   {"幅", kResizeWidth},
    {"WIDTH", kResizeWidth},   {"高さ", kResizeHeight},    {"HEIGHT", kResizeHeight},
    {"長辺", kResizeLong},       {"LONG", kResizeLong},     {"短辺", kResizeShort},
    {"SHORT", kResizeShort},   {"内接", kResizeFit},       {"FIT", kResizeFit},
    {"外接", kResizeCover},      {"COVER", kResizeCover},
};

// Indexed directly by mode code, so the order must follow ResizeMode from kResizePixel (0) to
// kResizeCover (7).
constexpr const char* kModeCanonical[] = {"PIXEL", "PERCENT", "WIDTH", "HEIGHT",
                                          "LONG",  "SHORT",   "FIT",   "COVER"};
// Indexed directly by interpolation code, so the order must match the values of the kInterp
// constants.
constexpr const char* kInterpCanonical[] = {"NEAREST", "BILINEAR", "BICUBIC", "PIXELART"};

// The other side of WIDTH/HEIGHT: round(other * given / side) with the rounded given side.
int32_t proportional(int32_t other, int32_t given, int32_t side) {
  // The cast comes first so that the product is formed in double and cannot overflow int32. With
  // other 333, given 50 and side 400 the result is round(41.625) = 42.
  return image_round_to_int(static_cast<double>(other) * given / side);
}

// Source column of every destination column (and the same for rows) for the bilinear
// fast path: clamped taps and the fraction, exactly as sample_resize computes them.
struct LinearTap {
  // Both indices lie in 0..src-1. At an edge they name the same pixel, and the blend then gives
  // that pixel whatever f is.
  int32_t i0;
  int32_t i1;
  // Weight of i1, from 0 up to but not including 1; i0 gets the remainder.
  double f;
};

void linear_taps(int32_t src, int32_t dst, LinearTap* taps) {
  for (int32_t d = 0; d < dst; ++d) {
    // Maps the centre of output pixel d to a source position. Enlarging 2 pixels to 4 gives -0.25,
    // 0.25, 0.75 and 1.25.
    const double pos = (d + 0.5) * src / dst - 0.5;
    // The floor matters for positions below 0. At -0.25 it gives p0 = -1 and f = 0.75, and both
    // taps clamp to 0. A plain cast would give p0 = 0 and f = -0.25, which extrapolates beyond the
    // edge pixel.
    const double fl = std::floor(pos);
    const int32_t p0 = static_cast<int32_t>(fl);
    taps[d].f = pos - p0;
    int32_t a = p0 < 0 ? 0 : (p0 > src - 1 ? src - 1 : p0);
    // p0 + 1 is clamped on its own rather than derived from the clamped i0; otherwise position
    // -0.25 would blend pixels 0 and 1 instead of repeating pixel 0.
    int32_t b = p0 + 1 < 0 ? 0 : (p0 + 1 > src - 1 ? src - 1 : p0 + 1);
    taps[d].i0 = a;
    taps[d].i1 = b;
  }
}

// Source index of every destination index for NEAREST and PIXELART (clamped).
void point_taps(int32_t src, int32_t dst, int32_t interpolation, int32_t* taps) {
  for (int32_t d = 0; d < dst; ++d) {
    int64_t p;
    if (interpolation == kInterpPixelArt) {
      // The 64-bit product keeps d * src from overflowing for large sizes. Reducing 4 pixels to 2
      // picks 0 and 2 here, while NEAREST picks 1 and 3.
      p = static_cast<int64_t>(d) * src / dst;  // floor(d * src / dst), both non-negative
    } else {
      // The first -0.5 gives the centre-mapped position and the +0.5 with floor rounds it to the
      // nearest index, halves going up.
      p = static_cast<int64_t>(std::floor((d + 0.5) * src / dst - 0.5 + 0.5));
    }
    if (p < 0) p = 0;
    if (p > src - 1) p = src - 1;
    taps[d] = static_cast<int32_t>(p);
  }
}

}  // namespace

int32_t parse_interpolation(const char* word) {
  if (!text_given(word)) return kInterpBilinear;
  for (const WordCode& entry : kInterpolationWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  // image_resize_ex treats -1 as a refusal, so an unknown word does not fall back to BILINEAR as
  // an empty one does.
  return -1;
}

int32_t parse_resize_mode(const char* word) {
  if (!text_given(word)) return kResizePixel;
  for (const WordCode& entry : kModeWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

const char* resize_mode_word(int32_t mode) {
  // The range test keeps an unknown code such as -1 from indexing outside the table.
  return (mode >= 0 && mode <= 7) ? kModeCanonical[mode] : "PIXEL";
}

const char* interpolation_word(int32_t code) {
  return (code >= 0 && code <= 3) ? kInterpCanonical[code] : "BILINEAR";
}

bool resize_target_size(int32_t mode, int32_t w, int32_t h, double a, double b, int32_t* out_w,
                        int32_t* out_h) {
  // WIDTH, HEIGHT, LONG and SHORT read only a, so a NULL b is accepted for them.
  const bool needs_b = mode == kResizePixel || mode == kResizePercent || mode == kResizeFit ||
                       mode == kResizeCover;
  // Tested before any rounding, so a NULL ends in false and does not reach image_round_to_int.
  if (rt_is_null(a) || (needs_b && rt_is_null(b))) return false;
  // LONG and SHORT are rewritten as WIDTH or HEIGHT, and a square picture uses WIDTH for both. For
  // 800 x 600, LONG 400 becomes WIDTH 400 and gives 400 x 300; SHORT 300 becomes HEIGHT 300 and
  // gives the same size.
  if (mode == kResizeLong) mode = w < h ? kResizeHeight : kResizeWidth;
  if (mode == kResizeShort) mode = h < w ? kResizeHeight : kResizeWidth;
  int32_t W = 0;
  int32_t H = 0;
  switch (mode) {
    case kResizePixel:
      W = image_round_to_int(a);
      H = image_round_to_int(b);
      break;
    case kResizePercent:
      // Each side has its own percentage, so this mode can change the aspect ratio.
      W = image_round_to_int(w * a / 100.0);
      H = image_round_to_int(h * b / 100.0);
      break;
    case kResizeWidth:
      W = image_round_to_int(a);
      H = proportional(h, W, w);
      break;
    case kResizeHeight:
      H = image_round_to_int(a);
      W = proportional(w, H, h);
      break;
    case kResizeFit:
    case kResizeCover: {
      const double sx = a / w;
      const double sy = b / h;
      // One factor serves both sides. For 800 x 600 with a box of 400 x 400, sx is 0.5 and sy
      // about 0.667: FIT takes 0.5 and gives 400 x 300, COVER takes 0.667 and gives 533 x 400.
      const double s = mode == kResizeFit ? std::fmin(sx, sy) : std::fmax(sx, sy);
      W = image_round_to_int(w * s);
      H = image_round_to_int(h * s);
      break;
    }
    default:
      return false;
  }
  // A derived side can vanish even when the given one is fine: 1000 x 3 at WIDTH 100 gives H =
  // round(0.3) = 0. The outputs are left unwritten on every false return.
  if (W < 1 || H < 1) return false;
  *out_w = W;
  *out_h = H;
  return true;
}

namespace {

using sample_rows::channel_value;

// The taps of every destination column and row of one resize, found once.
struct ResizeTaps {
  // Only the column and row pair of the chosen interpolation is filled; the others stay empty. The
  // row functions must therefore get the same interpolation code as find_taps. The tables are only
  // read once built, so threads can share them.
  rt::vector<sample_rows::CubicTaps> cubic_columns;
  rt::vector<sample_rows::CubicTaps> cubic_rows;
  rt::vector<int32_t> point_columns;
  rt::vector<int32_t> point_rows;
  rt::vector<LinearTap> linear_columns;
  rt::vector<LinearTap> linear_rows;
};

// Columns and rows are solved separately, so the tables grow with out_w + out_h and not with the
// number of output pixels.
void find_taps(int32_t w, int32_t h, int32_t out_w, int32_t out_h, int32_t interpolation,
               ResizeTaps* taps) {
  if (interpolation == kInterpBicubic) {
    taps->cubic_columns.resize(static_cast<size_t>(out_w));
    taps->cubic_rows.resize(static_cast<size_t>(out_h));
    for (int32_t x = 0; x < out_w; ++x) {
      // The second argument is the axis length. With w = 4 and out_w = 2, column 1 lands at 1.5 *
      // 4 / 2 - 0.5 = 2.5, midway between source columns 2 and 3.
      taps->cubic_columns[x] = sample_rows::cubic_taps((x + 0.5) * w / out_w - 0.5, w);
    }
    for (int32_t y = 0; y < out_h; ++y) {
      taps->cubic_rows[y] = sample_rows::cubic_taps((y + 0.5) * h / out_h - 0.5, h);
    }
  } else if (interpolation == kInterpNearest || interpolation == kInterpPixelArt) {
    taps->point_columns.resize(static_cast<size_t>(out_w));
    taps->point_rows.resize(static_cast<size_t>(out_h));
    point_taps(w, out_w, interpolation, taps->point_columns.data());
    point_taps(h, out_h, interpolation, taps->point_rows.data());
  } else {
    // Any code other than the three tested above is handled as BILINEAR. The row functions fall
    // through to their bilinear loop in the same way, and the two choices have to stay in step or
    // an empty table would be indexed.
    taps->linear_columns.resize(static_cast<size_t>(out_w));
    taps->linear_rows.resize(static_cast<size_t>(out_h));
    linear_taps(w, out_w, taps->linear_columns.data());
    linear_taps(h, out_h, taps->linear_rows.data());
  }
}

// Destination rows [row_begin, row_end) of every interpolation over either source kind into
// destination (out_w*4 values a row, row 0 first; Out double, or bytes where every value is
// a byte). Only the taps are read, so a large picture reduced to a thumbnail touches only the
// pixels that contribute. Rows are independent of each other (filter_rows).
template <class Src, class Out>
void resize_rows(const Src* source, int32_t w, int32_t h, Out* destination, int32_t out_w,
                 int32_t interpolation, const ResizeTaps& taps, int32_t row_begin,
                 int32_t row_end) {
  // Each call finds its own start from row_begin, so ranges can be done in any order. With out_w =
  // 100, row 10 begins at value 4000.
  Out* out = destination + static_cast<int64_t>(row_begin) * out_w * 4;
  // The bicubic branch is compiled only for a result of doubles. A byte result is requested only
  // by resize_bytes, which turns BICUBIC and BILINEAR away beforehand, so it does not reach the
  // loops below with empty linear tables.
  if constexpr (std::is_same_v<Out, double>) {
    if (interpolation == kInterpBicubic) {
      // sample_resize's sixteen edge-clamped taps, all four channels of a pixel from one set.
      const sample_rows::Picture<Src> picture{source, w, h};
      const sample_rows::CubicTaps* columns = taps.cubic_columns.data();
      for (int32_t y = row_begin; y < row_end; ++y) {
        const sample_rows::CubicTaps row = taps.cubic_rows[y];
        for (int32_t x = 0; x < out_w; ++x, out += 4) {
          sample_rows::resize_bicubic_pixel(picture, columns[x], row, out);
        }
      }
      return;
    }
  }
  if (interpolation == kInterpNearest || interpolation == kInterpPixelArt) {
    for (int32_t y = row_begin; y < row_end; ++y) {
      const Src* row = source + static_cast<int64_t>(taps.point_rows[y]) * w * 4;
      for (int32_t x = 0; x < out_w; ++x, out += 4) {
        const Src* px = row + static_cast<int64_t>(taps.point_columns[x]) * 4;
        // Equal types are copied as they are; otherwise each value goes through channel_value and
        // is converted to the output type.
        if constexpr (std::is_same_v<Src, Out>) {
          out[0] = px[0], out[1] = px[1], out[2] = px[2], out[3] = px[3];
        } else {
          for (int32_t c = 0; c < 4; ++c) out[c] = static_cast<Out>(channel_value(px[c]));
        }
      }
    }
    return;
  }
  // BILINEAR: the formula of sample_resize with the taps computed once per row and column.
  for (int32_t y = row_begin; y < row_end; ++y) {
    const LinearTap ry = taps.linear_rows[y];
    // Output row y blends two source rows. At the top and bottom edges i0 equals i1 and both
    // pointers name the same row.
    const Src* row0 = source + static_cast<int64_t>(ry.i0) * w * 4;
    const Src* row1 = source + static_cast<int64_t>(ry.i1) * w * 4;
    for (int32_t x = 0; x < out_w; ++x, out += 4) {
      const LinearTap& cx = taps.linear_columns[x];
      const Src* pa = row0 + static_cast<int64_t>(cx.i0) * 4;
      const Src* pb = row0 + static_cast<int64_t>(cx.i1) * 4;
      const Src* pc = row1 + static_cast<int64_t>(cx.i0) * 4;
      const Src* pd = row1 + static_cast<int64_t>(cx.i1) * 4;
      for (int32_t c = 0; c < 4; ++c) {
        const double a = channel_value(pa[c]);
        const double b = channel_value(pb[c]);
        const double cc = channel_value(pc[c]);
        const double d = channel_value(pd[c]);
        // Blends along x in both rows, then along y between them. With a = 0, b = 100, cc = 200, d
        // = 100, cx.f = 0.25 and ry.f = 0.5, top is 25, bottom is 175 and the result is 100.
        const double top = a + (b - a) * cx.f;
        const double bottom = cc + (d - cc) * cx.f;
        out[c] = static_cast<Out>(top + (bottom - top) * ry.f);
      }
    }
  }
}

// resize_rows into a result of doubles with BILINEAR and BICUBIC made by the wide samplers
// (four channels of a pixel side by side, BICUBIC four pixels at a time): the same values.
template <class Src>
[[gnu::always_inline]] inline void resize_rows_wide(const Src* source, int32_t w, int32_t h,
                                                    double* destination, int32_t out_w,
                                                    int32_t interpolation, const ResizeTaps& taps,
                                                    int32_t row_begin, int32_t row_end) {
  // The point interpolations only copy values, with no arithmetic to widen, so they share the
  // plain loop.
  if (interpolation == kInterpNearest || interpolation == kInterpPixelArt) {
    resize_rows(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
    return;
  }
  double* out = destination + static_cast<int64_t>(row_begin) * out_w * 4;
  if (interpolation == kInterpBicubic) {
    const sample_rows::Picture<Src> picture{source, w, h};
    const sample_rows::CubicTaps* columns = taps.cubic_columns.data();
    for (int32_t y = row_begin; y < row_end; ++y) {
      const sample_rows::CubicTaps row = taps.cubic_rows[y];
      int32_t x = 0;
      // Four pixels of four channels make the 16 doubles that out advances by. For out_w = 10 the
      // blocks start at x = 0 and 4, and the loop below does columns 8 and 9 singly; a third block
      // would need taps beyond the end of the column table.
      for (; x + 4 <= out_w; x += 4, out += 16) {
        sample_rows::resize_bicubic4(picture, columns + x, row, out);
      }
      for (; x < out_w; ++x, out += 4) {
        sample_rows::resize_bicubic_pixel(picture, columns[x], row, out);
      }
    }
    return;
  }
  for (int32_t y = row_begin; y < row_end; ++y) {
    const LinearTap ry = taps.linear_rows[y];
    const Src* row0 = source + static_cast<int64_t>(ry.i0) * w * 4;
    const Src* row1 = source + static_cast<int64_t>(ry.i1) * w * 4;
    for (int32_t x = 0; x < out_w; ++x, out += 4) {
      const LinearTap& cx = taps.linear_columns[x];
      // The corners go in the order upper left, upper right, lower left, lower right, followed by
      // the column and row fractions, matching pa, pb, pc and pd in resize_rows.
      sample_rows::bilinear4(row0 + static_cast<int64_t>(cx.i0) * 4,
                             row0 + static_cast<int64_t>(cx.i1) * 4,
                             row1 + static_cast<int64_t>(cx.i0) * 4,
                             row1 + static_cast<int64_t>(cx.i1) * 4, cx.f, ry.f, out);
    }
  }
}

// resize_rows_wide for each source kind that has one, built for the wider registers too;
// the streaming stores of its pixels are ordered before the rows are handed back.
PLAT_WIDE_LOOPS void resize_rows_wide_bytes(const uint8_t* source, int32_t w, int32_t h,
                                            double* destination, int32_t out_w,
                                            int32_t interpolation, const ResizeTaps& taps,
                                            int32_t row_begin, int32_t row_end) {
  resize_rows_wide(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  // Done inside the call that wrote the rows, and so on the same thread, before filter_rows can
  // regard the range as finished.
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void resize_rows_wide_words(const uint16_t* source, int32_t w, int32_t h,
                                            double* destination, int32_t out_w,
                                            int32_t interpolation, const ResizeTaps& taps,
                                            int32_t row_begin, int32_t row_end) {
  resize_rows_wide(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void resize_rows_wide_reals(const double* source, int32_t w, int32_t h,
                                            double* destination, int32_t out_w,
                                            int32_t interpolation, const ResizeTaps& taps,
                                            int32_t row_begin, int32_t row_end) {
  resize_rows_wide(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  sample_rows::stream_stores_done();
}

// The split route's rows: wide into a result of doubles from bytes, words and doubles, else
// resize_rows.
template <class Src, class Out>
void resize_rows_split(const Src* source, int32_t w, int32_t h, Out* destination, int32_t out_w,
                       int32_t interpolation, const ResizeTaps& taps, int32_t row_begin,
                       int32_t row_end) {
  // The choice is made at compile time from the two types. Any other source kind, and every result
  // of bytes, takes resize_rows, which has to give the same values.
  if constexpr (std::is_same_v<Out, double> && std::is_same_v<Src, uint8_t>) {
    resize_rows_wide_bytes(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  } else if constexpr (std::is_same_v<Out, double> && std::is_same_v<Src, uint16_t>) {
    resize_rows_wide_words(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  } else if constexpr (std::is_same_v<Out, double> && std::is_same_v<Src, double>) {
    resize_rows_wide_reals(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  } else {
    resize_rows(source, w, h, destination, out_w, interpolation, taps, row_begin, row_end);
  }
}

// The whole resize, its rows split across threads (one call on the plain route).
template <class Src, class Out>
void resize_from(const Src* source, int32_t w, int32_t h, Out* destination, int32_t out_w,
                 int32_t out_h, int32_t interpolation) {
  // The row lambda below captures this local by reference, which relies on filter_rows returning
  // only after all ranges are done.
  ResizeTaps taps;
  find_taps(w, h, out_w, out_h, interpolation, &taps);
  // The size is computed in 64 bits: 20000 x 20000 pixels of doubles are 12.8 billion bytes, far
  // beyond int32.
  image_prefault_result(destination, static_cast<uint64_t>(out_w) * out_h * 4 * sizeof(Out));
  if (filter_plain_route()) {
    resize_rows(source, w, h, destination, out_w, interpolation, taps, 0, out_h);
    return;
  }
  // The ranges are half-open and each writes only its own output rows, so the threads need no
  // locking.
  filter_rows(out_h, filter_row_grain(out_w), [&](int64_t begin, int64_t end) {
    resize_rows_split(source, w, h, destination, out_w, interpolation, taps,
                      static_cast<int32_t>(begin), static_cast<int32_t>(end));
  });
}

// NEAREST and PIXELART of a source stored as bytes only copy its bytes: the result is made
// as bytes and stored as image_store_result would store the same values made as doubles.
// False, with nothing done, for any other interpolation or storage (and on the plain route).
bool resize_bytes(const char* destination, const ImageSource& src, int32_t out_w, int32_t out_h,
                  int32_t interpolation, double value_max) {
  // All refusals come before the allocation, so a false return leaves nothing to release and the
  // caller can go on with the route through doubles.
  if (filter_plain_route()) return false;
  if (interpolation != kInterpNearest && interpolation != kInterpPixelArt) return false;
  const uint8_t* slots = sample_rows::byte_slots(src);
  if (slots == nullptr) return false;
  const ImageByteResult result = image_alloc_byte_result(out_w, out_h);
  resize_from(slots, src.width, src.height, result.values, out_w, out_h, interpolation);
  // Stored only after the last read, since slots points into the source's own storage and the
  // destination may be that same array.
  image_store_byte_result_taking(destination, result, out_w, out_h, src, value_max);
  return true;
}

}  // namespace

// The two buffers must not overlap: output rows may be written by several threads while others
// still read the source. The destination must hold out_w * out_h * 4 doubles.
void resize_buffer(const double* source, int32_t w, int32_t h, double* destination,
                   int32_t out_w, int32_t out_h, int32_t interpolation) {
  resize_from(source, w, h, destination, out_w, out_h, interpolation);
}

bool resize_elements(const ArrayDesc* source, int32_t w, int32_t h, double* destination,
                     int32_t out_w, int32_t out_h, int32_t interpolation) {
  const int64_t base = image_option_base();
  const int64_t samples = static_cast<int64_t>(w) * h * 4;
  // The visitor hands over a span typed by the array's storage, so resize_from is instantiated for
  // each slot type and converts values as it reads them, without an intermediate copy.
  return array_visit_slots(source, [&](auto span) {
    // A negative base would point before the first slot. The samples must also fit after the base:
    // a 2 x 2 image needs 16 of them, so with OPTION BASE 1 the span must count at least 17.
    if (base < 0 || span.count - base < samples) return false;
    resize_from(span.slots + base, w, h, destination, out_w, out_h, interpolation);
    return true;
  });
}

void resize_info_to_hash(const char* hash_name, const ResizeInfo& info) {
  HashVar* hash = hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
  // Cleared before ok is looked at, so a failed resize does not leave the keys of an earlier one
  // behind.
  hash_clear(hash);
  if (info.ok != 1) return;
  hash_set_number(hash_name, "sourceWidth", info.sourceWidth);
  hash_set_number(hash_name, "sourceHeight", info.sourceHeight);
  hash_set_number(hash_name, "outputWidth", info.outputWidth);
  hash_set_number(hash_name, "outputHeight", info.outputHeight);
  hash_set_number(hash_name, "scaleX", info.scaleX);
  hash_set_number(hash_name, "scaleY", info.scaleY);
  hash_set_string(hash_name, "mode", info.mode);
  hash_set_number(hash_name, "keepAspect", info.keepAspect);
  hash_set_string(hash_name, "interpolation", info.interpolation);
  hash_set_number(hash_name, "imageValueMax", info.imageValueMax);
}

void image_resize_ex(const char* destination, const char* info_hash, const char* source,
                     int32_t /*in_place: the result always replaces the destination*/,
                     const char* size_mode, double a, double b, const char* interpolation,
                     int32_t write_image, int32_t write_info, ResizeInfo* info) {
  ResizeInfo record{};
  record.mode = "PIXEL";
  record.interpolation = "BILINEAR";
  // The caller's record is filled at once with ok 0 and the default words, so every path that ends
  // early leaves it defined.
  if (info != nullptr) *info = record;
  const bool want_image = write_image != 0 && text_given(destination);
  const bool want_info = write_info != 0 && text_given(info_hash);

  ImageSource src{};
  bool produced = false;
  if (image_source_checked(source, &src)) {
    const int32_t code = parse_interpolation(interpolation);
    // An unknown interpolation also forces mode to -1, and the condition below then skips
    // resize_target_size; one bad word is enough to refuse the whole operation.
    const int32_t mode = code < 0 ? -1 : parse_resize_mode(size_mode);
    int32_t W = 0;
    int32_t H = 0;
    if (code >= 0 && mode >= 0 && resize_target_size(mode, src.width, src.height, a, b, &W, &H)) {
      record.ok = 1;
      record.sourceWidth = src.width;
      record.sourceHeight = src.height;
      record.outputWidth = W;
      record.outputHeight = H;
      // The scale is taken from the rounded size, not from the request. A width of 101 at 50
      // percent becomes 51, so scaleX is 51 / 101, about 0.505.
      record.scaleX = static_cast<double>(W) / src.width;
      record.scaleY = static_cast<double>(H) / src.height;
      record.mode = resize_mode_word(mode);
      // PIXEL and PERCENT take the two sides independently; the other modes derive both from one
      // number or one factor.
      record.keepAspect = (mode == kResizePixel || mode == kResizePercent) ? 0 : 1;
      record.interpolation = interpolation_word(code);
      record.imageValueMax = pix_value_max(src.array);
      if (info != nullptr) *info = record;
      if (want_info) resize_info_to_hash(info_hash, record);
      // The record and the hash are complete by now, so a call that only asks for sizes ends
      // without allocating or resampling.
      if (!want_image) return;
      const double value_max = record.imageValueMax;
      if (resize_bytes(destination, src, W, H, code, value_max)) return;
      const ImageResult result = image_alloc_result(W, H);
      double* output = result.values;
      // The taps are read straight from the element storage (the same values the working
      // buffer would hold); nothing is written before the final store, so the destination
      // may still be the source.
      if (!resize_elements(src.array, src.width, src.height, output, W, H, code)) {
        // Reached only when the slots hold fewer than width * height * 4 samples. The working
        // buffer belongs to this function and is released once resampled.
        double* input = image_read_buffer(src);
        resize_buffer(input, src.width, src.height, output, W, H, code);
        mem_free(input);
      }
      image_store_result_taking(destination, result, W, H, src, value_max);
      produced = true;
    }
  }
  // Going past this point means the source, a word or the size was refused: the report-only and
  // byte routes have already returned, and the general route sets produced.
  if (produced) return;
  // Silent end: an empty destination, and the hash as the record stands (empty).
  if (want_image) pix_make_empty(destination);
  if (want_info) resize_info_to_hash(info_hash, record);
}

void cmd_image_resize(const char* destination, const char* source, int32_t in_place,
                      const char* size_mode, double a, double b, const char* interpolation) {
  // With no hash and no record requested, a refused resize shows only as an empty destination
  // array.
  image_resize_ex(destination, nullptr, source, in_place, size_mode, a, b, interpolation, 1, 0,
                  nullptr);
}
