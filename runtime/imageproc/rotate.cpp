// Flips and rotations. The mirror, the flip and the in-place half turn exchange element
// values inside the array (texts survive, no buffer); the quarter turns and the free
// rotation go through buffers of doubles and store through DIM.
#include "runtime/imageproc/rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/resize.h"
#include "runtime/imageproc/sample_rows.h"
#include "runtime/imageproc/sampling.h"
#include "runtime/platform/system.h"

namespace {


constexpr double kAngleEpsilon = 1e-12;
constexpr double kPi = 3.141592653589793;

enum class Turn { kMirror, kFlip, k90, k180, k270 };

bool near(double a, double b) { return std::fabs(a - b) <= kAngleEpsilon; }

void carry_metadata(ArrayDesc* target, const ImageSource& src, int32_t w, int32_t h,
                    bool swap_resolution) {
  const FftMeta& f = src.fft;
  set_image_metadata(target, w, h, swap_resolution ? src.resolutionY : src.resolutionX,
                     swap_resolution ? src.resolutionX : src.resolutionY, src.resolutionUnit,
                     src.pixelMode, src.valueMax, f.paddedWidth, f.paddedHeight, f.inputWidth,
                     f.inputHeight, f.isSpectrum, f.planeCount, f.unitRange);
}

// The destination DIMmed to count elements from OPTION BASE holding copies of the source's
// first count elements (texts stay texts), or emptied when count is 0.
ArrayDesc* copy_elements(const char* destination, const ArrayDesc* source, int64_t count) {
  if (count <= 0) return pix_make_empty(destination);
  const int32_t base = image_option_base();
  ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) + count - 1.0);
  array_slots_copy(target, base, source, base, count);
  target->used_count = static_cast<int32_t>(count);
  return target;
}

// What the mirror into another array takes of the source's drawing state: all of it except
// fill rule, output mode, clip and current path, with its own dash list and no
// supersampling pass; also the bit cursor.
void carry_mirror_state(ArrayDesc* target, const ArrayDesc* source) {
  const DrawState fresh = target->draw;
  array_copy_draw_state(target, source);
  DrawState& s = target->draw;
  s.fillRule = fresh.fillRule;
  s.outputMode = fresh.outputMode;
  mem_free(s.clipMask);
  mem_free(s.clipPathSegments);
  s.clipMask = nullptr;
  s.clipPathSegments = nullptr;
  s.clipMaskWidth = s.clipMaskHeight = 0;
  s.clipPathCount = s.clipPathCapacity = 0;
  s.clipActive = fresh.clipActive;
  s.clipRule = fresh.clipRule;
  drawpath_clear(target);
  s.aaPass = 0;
  target->bits = source->bits;
}

// The paints and pen settings an empty mirror carries.
void carry_empty_mirror_state(ArrayDesc* target, const ArrayDesc* source) {
  const DrawState& from = source->draw;
  DrawState& to = target->draw;
  to.pen = from.pen;
  to.stroke = from.stroke;
  to.fill = from.fill;
  to.opacity = from.opacity;
  to.blendMode = from.blendMode;
  to.antialias = from.antialias;
  to.penCap = from.penCap;
  to.penJoin = from.penJoin;
  to.penMiterLimit = from.penMiterLimit;
  to.aaPass = 0;
}

// A source of width or height 0 under the mirror, the flip and the exact turns: copied one
// for one into another array, nothing done when the destination is the source.
void empty_source(const char* destination, const ImageSource& src, Turn turn) {
  if (!text_given(destination)) return;
  if (image_resolve_destination(destination) == src.array) return;
  ArrayDesc* target = copy_elements(destination, src.array, src.usable);
  const bool quarter = turn == Turn::k90 || turn == Turn::k270;
  carry_metadata(target, src, quarter ? src.height : src.width,
                 quarter ? src.width : src.height, quarter);
  if (turn == Turn::kMirror) carry_empty_mirror_state(target, src.array);
}

// Exchanges the four elements of pixel a with those of pixel b for every pair the visitor
// names, inside the array's own storage.
template <class Pairs>
void exchange_pixels(ArrayDesc* target, Pairs&& pairs) {
  const int64_t base = image_option_base();
  array_visit_slots_mut(target, array_elem_kind(target), [&](auto span) {
    pairs([&](int64_t a, int64_t b) {
      auto* pa = span.slots + base + a * 4;
      auto* pb = span.slots + base + b * 4;
      for (int c = 0; c < 4; ++c) std::swap(pa[c], pb[c]);
    });
  });
}

// The array an in-place exchange works on: the source made private, or the destination
// DIMmed and holding copies of the source's pixels with the carried metadata.
ArrayDesc* exchange_target(const char* destination, const ImageSource& src, bool* in_place) {
  *in_place = image_resolve_destination(destination) == src.array;
  if (*in_place) {
    array_make_unique(src.array);
    return src.array;
  }
  ArrayDesc* target = copy_elements(destination, src.array, src.sample_count);
  carry_metadata(target, src, src.width, src.height, false);
  return target;
}

void flip(const char* destination, const char* source, Turn turn) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, false, &src)) {
    empty_source(destination, src, turn);
    return;
  }
  bool in_place = false;
  ArrayDesc* target = exchange_target(destination, src, &in_place);
  const int64_t w = src.width;
  const int64_t h = src.height;
  if (turn == Turn::kMirror) {
    exchange_pixels(target, [&](auto&& swap) {
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w / 2; ++x) swap(y * w + x, y * w + (w - 1 - x));
    });
    if (in_place) {
      target->draw.aaPass = 0;
    } else {
      carry_mirror_state(target, src.array);
    }
  } else if (turn == Turn::kFlip) {
    exchange_pixels(target, [&](auto&& swap) {
      for (int64_t y = 0; y < h / 2; ++y)
        for (int64_t x = 0; x < w; ++x) swap(y * w + x, (h - 1 - y) * w + x);
    });
  } else {
    const int64_t n = w * h;
    exchange_pixels(target, [&](auto&& swap) {
      for (int64_t p = 0; p < n / 2; ++p) swap(p, n - 1 - p);
    });
  }
  target->used_count = static_cast<int32_t>(src.sample_count);
  target->width = src.width;
  target->height = src.height;
}

// The half turn into another array: every element becomes a number.
void half_turn_copy(const char* destination, const ImageSource& src) {
  double* buffer = image_read_buffer(src);
  double* output = image_alloc_buffer(src.width, src.height);
  const int64_t n = static_cast<int64_t>(src.width) * src.height;
  for (int64_t p = 0; p < n; ++p) {
    for (int c = 0; c < 4; ++c) output[(n - 1 - p) * 4 + c] = buffer[p * 4 + c];
  }
  mem_free(buffer);
  image_store_result(destination, output, src.width, src.height, src, src.valueMax);
  mem_free(output);
}

// The free rotation's inverse map: destination pixel (j, k) samples the source at
// (c*a - s*b + px, s*a + c*b + py) with a = min_x + 0.5 + j - px, b = min_y + 0.5 + k - py.
struct RotateGeometry {
  double c;
  double s;
  double px;
  double py;
  double min_x;
  double min_y;
  int32_t out_w;
  int32_t mode;  // kInterpNearest or kInterpBilinear
};

// Destination rows [row_begin, row_end) of the free rotation into output (out_w*4 doubles a
// row, row 0 first); rows are independent of each other, so ranges of them may run on
// several threads at once (filter_rows).
// Out is double, or uint8_t for a result of bytes; sample(sx, sy, out) writes one pixel.
template <class Out, class Sample>
void rotate_rows_by(const RotateGeometry& g, int32_t row_begin, int32_t row_end, Out* output,
                    Sample&& sample) {
  for (int32_t k = row_begin; k < row_end; ++k) {
    const double b = g.min_y + 0.5 + k - g.py;
    Out* out = output + static_cast<int64_t>(k) * g.out_w * 4;
    for (int32_t j = 0; j < g.out_w; ++j, out += 4) {
      const double a = g.min_x + 0.5 + j - g.px;
      const double sx = g.c * a - g.s * b + g.px;
      const double sy = g.s * a + g.c * b + g.py;
      sample(sx, sy, out);
    }
  }
}

template <class Src>
void rotate_rows(const sample_rows::Picture<Src>& picture, const RotateGeometry& g,
                 const double fill[4], int32_t row_begin, int32_t row_end, double* output) {
  if (g.mode == kInterpNearest) {
    rotate_rows_by(g, row_begin, row_end, output, [&](double sx, double sy, double* out) {
      sample_rows::rotate_pixel(picture, sx, sy, kInterpNearest, fill, out);
    });
  } else {
    rotate_rows_by(g, row_begin, row_end, output, [&](double sx, double sy, double* out) {
      sample_rows::rotate_bilinear_pixel(picture, sx, sy, fill, out);
    });
  }
}

// rotate_rows's BILINEAR four destination pixels at a time: their positions computed side by
// side (as rotate_rows_by computes them), and where all four have their four taps inside the
// picture, each pixel's four channels interpolated side by side (bilinear4, the operations of
// bilinear_inside lane by lane) and streamed out; where all four lie past the margin, the
// fill streamed out; any other pixel by rotate_bilinear_pixel. Same bits as rotate_rows.
template <class Src>
[[gnu::always_inline]] inline void rotate_bilinear_rows_wide(const sample_rows::Picture<Src>& picture,
                                                             const RotateGeometry& g,
                                                             const double fill[4],
                                                             int32_t row_begin, int32_t row_end,
                                                             double* output) {
  const double left = g.min_x + 0.5;
  const double right = picture.w - 1;
  const double bottom = picture.h - 1;
  const double margin_right = static_cast<double>(picture.w) + 2.0;
  const double margin_bottom = static_cast<double>(picture.h) + 2.0;
  const int64_t stride = static_cast<int64_t>(picture.w) * 4;
  V4d fill4;
  std::memcpy(&fill4, fill, sizeof fill4);
  for (int32_t k = row_begin; k < row_end; ++k) {
    const double b = g.min_y + 0.5 + k - g.py;
    const double sb = g.s * b;
    const double cb = g.c * b;
    double* out = output + static_cast<int64_t>(k) * g.out_w * 4;
    int32_t j = 0;
    for (; j + 4 <= g.out_w; j += 4, out += 16) {
      const V4i columns = {j, j + 1, j + 2, j + 3};
      const V4d a = left + __builtin_convertvector(columns, V4d) - g.px;
      const V4d sx = g.c * a - sb + g.px;
      const V4d sy = g.s * a + cb + g.py;
      const auto inside = (sx >= 0.0) & (sy >= 0.0) & (sx < right) & (sy < bottom);
      if (inside[0] && inside[1] && inside[2] && inside[3]) {
        // Not negative: the floors are the truncations.
        const V4i x0 = __builtin_convertvector(sx, V4i);
        const V4i y0 = __builtin_convertvector(sy, V4i);
        const V4d fx = sx - __builtin_convertvector(x0, V4d);
        const V4d fy = sy - __builtin_convertvector(y0, V4d);
        for (int q = 0; q < 4; ++q) {
          const Src* s = picture.at(x0[q], y0[q]);
          sample_rows::bilinear4(s, s + 4, s + stride, s + stride + 4, fx[q], fy[q], out + q * 4);
        }
        continue;
      }
      // The fill where every position lies past the sampler's margin (a NaN one too).
      const auto near_picture = (sx >= -2.0) & (sy >= -2.0) & (sx <= margin_right) &
                                (sy <= margin_bottom);
      if (!near_picture[0] && !near_picture[1] && !near_picture[2] && !near_picture[3]) {
        for (int q = 0; q < 4; ++q) sample_rows::store_pixel_streaming(out + q * 4, fill4);
        continue;
      }
      for (int q = 0; q < 4; ++q) {
        sample_rows::rotate_bilinear_pixel(picture, sx[q], sy[q], fill, out + q * 4);
      }
    }
    for (; j < g.out_w; ++j, out += 4) {
      const double a = g.min_x + 0.5 + j - g.px;
      sample_rows::rotate_bilinear_pixel(picture, g.c * a - g.s * b + g.px,
                                         g.s * a + g.c * b + g.py, fill, out);
    }
  }
}

// rotate_bilinear_rows_wide for each source kind that has one, built for the wider registers
// too; the streaming stores of its pixels are ordered before the rows are handed back.
PLAT_WIDE_LOOPS void rotate_bilinear_rows_bytes(const sample_rows::Picture<uint8_t>& picture,
                                                const RotateGeometry& g, const double fill[4],
                                                int32_t row_begin, int32_t row_end,
                                                double* output) {
  rotate_bilinear_rows_wide(picture, g, fill, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void rotate_bilinear_rows_words(const sample_rows::Picture<uint16_t>& picture,
                                                const RotateGeometry& g, const double fill[4],
                                                int32_t row_begin, int32_t row_end,
                                                double* output) {
  rotate_bilinear_rows_wide(picture, g, fill, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void rotate_bilinear_rows_reals(const sample_rows::Picture<double>& picture,
                                                const RotateGeometry& g, const double fill[4],
                                                int32_t row_begin, int32_t row_end,
                                                double* output) {
  rotate_bilinear_rows_wide(picture, g, fill, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}

// The split route's rows: BILINEAR wide for sources of bytes, words and doubles, else
// rotate_rows.
template <class Src>
void rotate_rows_split(const sample_rows::Picture<Src>& picture, const RotateGeometry& g,
                       const double fill[4], int32_t row_begin, int32_t row_end,
                       double* output) {
  if (g.mode != kInterpNearest) {
    if constexpr (std::is_same_v<Src, uint8_t>) {
      return rotate_bilinear_rows_bytes(picture, g, fill, row_begin, row_end, output);
    } else if constexpr (std::is_same_v<Src, uint16_t>) {
      return rotate_bilinear_rows_words(picture, g, fill, row_begin, row_end, output);
    } else if constexpr (std::is_same_v<Src, double>) {
      return rotate_bilinear_rows_reals(picture, g, fill, row_begin, row_end, output);
    }
  }
  rotate_rows(picture, g, fill, row_begin, row_end, output);
}

// One pixel of the free rotation's NEAREST from a picture of bytes with a fill of bytes, the
// source position being (sx, sy): rotate_pixel's choice of the source pixel or the fill,
// four bytes copied.
inline void nearest_byte_pixel(const sample_rows::Picture<uint8_t>& picture, double sx, double sy,
                               const uint8_t fill[4], uint8_t* out) {
  const uint8_t* from = fill;
  const double hx = sx + 0.5;
  const double hy = sy + 0.5;
  if (hx >= 0.0 && hy >= 0.0 && hx < picture.w && hy < picture.h) {
    // Not negative: the floors are the truncations, and the pixel is inside.
    from = picture.at(static_cast<int32_t>(hx), static_cast<int32_t>(hy));
  } else if (!sample_rows::outside_margin(picture.w, picture.h, sx, sy)) {
    const int32_t xi = sample_rows::floor_to_int(sx + 0.5);
    const int32_t yi = sample_rows::floor_to_int(sy + 0.5);
    if (picture.inside(xi, yi)) from = picture.at(xi, yi);
  }
  out[0] = from[0], out[1] = from[1], out[2] = from[2], out[3] = from[3];
}

// Destination rows [row_begin, row_end) of the free rotation's NEAREST from a picture of
// bytes with a fill of bytes, written as bytes, four destination pixels at a time: their
// positions computed side by side (as rotate_rows_by computes them), and where all four
// fall inside the picture, their pixels copied; any other pixel by nearest_byte_pixel.
PLAT_WIDE_LOOPS void rotate_nearest_byte_rows_wide(const sample_rows::Picture<uint8_t>& picture,
                                                   const RotateGeometry& g,
                                                   const uint8_t fill[4], int32_t row_begin,
                                                   int32_t row_end, uint8_t* output) {
  const double left = g.min_x + 0.5;
  const double right = picture.w;
  const double bottom = picture.h;
  for (int32_t k = row_begin; k < row_end; ++k) {
    const double b = g.min_y + 0.5 + k - g.py;
    const double sb = g.s * b;
    const double cb = g.c * b;
    uint8_t* out = output + static_cast<int64_t>(k) * g.out_w * 4;
    int32_t j = 0;
    for (; j + 4 <= g.out_w; j += 4, out += 16) {
      const V4i columns = {j, j + 1, j + 2, j + 3};
      const V4d a = left + __builtin_convertvector(columns, V4d) - g.px;
      const V4d sx = g.c * a - sb + g.px;
      const V4d sy = g.s * a + cb + g.py;
      const V4d hx = sx + 0.5;
      const V4d hy = sy + 0.5;
      const auto inside = (hx >= 0.0) & (hy >= 0.0) & (hx < right) & (hy < bottom);
      if (inside[0] && inside[1] && inside[2] && inside[3]) {
        const V4i xi = __builtin_convertvector(hx, V4i);
        const V4i yi = __builtin_convertvector(hy, V4i);
        for (int q = 0; q < 4; ++q) std::memcpy(out + q * 4, picture.at(xi[q], yi[q]), 4);
        continue;
      }
      for (int q = 0; q < 4; ++q) nearest_byte_pixel(picture, sx[q], sy[q], fill, out + q * 4);
    }
    for (; j < g.out_w; ++j, out += 4) {
      const double a = g.min_x + 0.5 + j - g.px;
      nearest_byte_pixel(picture, g.c * a - g.s * b + g.px, g.s * a + g.c * b + g.py, fill, out);
    }
  }
}

// The free rotation's NEAREST as bytes where every value of the result is known to be a
// byte: the source stored as bytes and every fill value a whole number 0..255. Then the
// result is stored as image_store_result would store the same values made as doubles. False,
// with nothing done, otherwise (and on the plain route).
bool rotate_nearest_bytes(const char* destination, const ImageSource& src,
                          const RotateGeometry& g, const double fill[4], int32_t out_h,
                          const ImageSource& turned) {
  if (filter_plain_route() || g.mode != kInterpNearest) return false;
  uint8_t fill_bytes[4];
  for (int c = 0; c < 4; ++c) {
    if (elem_kind_for_number(fill[c]) != ElemKind::kU8) return false;
    fill_bytes[c] = static_cast<uint8_t>(fill[c]);
  }
  const uint8_t* slots = sample_rows::byte_slots(src);
  if (slots == nullptr) return false;
  const ImageByteResult result = image_alloc_byte_result(g.out_w, out_h);
  image_prefault_result(result.values, static_cast<uint64_t>(g.out_w) * out_h * 4);
  const sample_rows::Picture<uint8_t> picture{slots, src.width, src.height};
  filter_rows(out_h, filter_row_grain(g.out_w), [&](int64_t begin, int64_t end) {
    rotate_nearest_byte_rows_wide(picture, g, fill_bytes, static_cast<int32_t>(begin),
                                  static_cast<int32_t>(end), result.values);
  });
  image_store_byte_result_taking(destination, result, g.out_w, out_h, turned, src.valueMax);
  return true;
}

void quarter_turn(const char* destination, const char* source, Turn turn) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, false, &src)) {
    empty_source(destination, src, turn);
    return;
  }
  const int64_t w = src.width;
  const int64_t h = src.height;
  double* buffer = image_read_buffer(src);
  double* output = static_cast<double*>(mem_alloc(static_cast<size_t>(src.sample_count) * sizeof(double)));
  if (output == nullptr) {
    mem_free(buffer);
    rt_raise_error(kImageMsgOutOfMemory);
  }
  // The output is h wide and w high.
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const int64_t ox = turn == Turn::k90 ? y : h - 1 - y;
      const int64_t oy = turn == Turn::k90 ? w - 1 - x : x;
      const double* from = buffer + (y * w + x) * 4;
      double* to = output + (oy * h + ox) * 4;
      to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = from[3];
    }
  }
  mem_free(buffer);
  ImageSource turned = src;
  turned.resolutionX = src.resolutionY;
  turned.resolutionY = src.resolutionX;
  image_store_result(destination, output, src.height, src.width, turned, src.valueMax);
  mem_free(output);
}

}  // namespace

int32_t parse_rotate_size_mode(const char* word) {
  if (!text_given(word)) return kRotateExpand;
  if (image_word_is(word, "EXPAND") || image_word_is(word, "拡張")) return kRotateExpand;
  if (image_word_is(word, "KEEP") || image_word_is(word, "維持")) return kRotateKeep;
  return -1;
}

void image_flip_horizontal(const char* destination, const char* source, int32_t /*in_place*/) {
  flip(destination, source, Turn::kMirror);
}

void image_flip_vertical(const char* destination, const char* source, int32_t /*in_place*/) {
  flip(destination, source, Turn::kFlip);
}

void image_rotate_180(const char* destination, const char* source, int32_t /*in_place*/) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, false, &src)) {
    empty_source(destination, src, Turn::k180);
    return;
  }
  if (image_resolve_destination(destination) == src.array) {
    flip(destination, source, Turn::k180);
  } else {
    half_turn_copy(destination, src);
  }
}

void image_rotate_90(const char* destination, const char* source, int32_t /*in_place*/) {
  quarter_turn(destination, source, Turn::k90);
}

void image_rotate_270(const char* destination, const char* source, int32_t /*in_place*/) {
  quarter_turn(destination, source, Turn::k270);
}

void image_rotate(const char* destination, const char* source, int32_t in_place, double angle,
                  double pivot_x, double pivot_y, const char* interpolation,
                  const char* size_mode, int32_t fill_given, double fill_r, double fill_g,
                  double fill_b, double fill_a) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, false, &src)) {
    if (image_resolve_destination(destination) != src.array) img_copy_array(destination, source);
    return;
  }
  const int32_t interp = parse_interpolation(interpolation);
  if (interp < 0) rt_raise_error(kImageMsgInterpolation);
  const int32_t mode = parse_rotate_size_mode(size_mode);
  if (mode < 0) rt_raise_error(kImageMsgSizeMode);
  check_finite_parameter(angle);
  check_finite_parameter(pivot_x);
  check_finite_parameter(pivot_y);
  double reduced = std::fmod(angle, 360.0);
  if (reduced < 0) reduced += 360.0;
  if (near(reduced, 0.0) || near(reduced, 360.0)) {
    if (image_resolve_destination(destination) != src.array) img_copy_array(destination, source);
    return;
  }
  if (mode == kRotateExpand && near(pivot_x, 50.0) && near(pivot_y, 50.0)) {
    if (near(reduced, 90.0)) return image_rotate_90(destination, source, in_place);
    if (near(reduced, 180.0)) return image_rotate_180(destination, source, in_place);
    if (near(reduced, 270.0)) return image_rotate_270(destination, source, in_place);
  }
  const double fill[4] = {fill_given != 0 ? fill_r : 0.0, fill_given != 0 ? fill_g : 0.0,
                          fill_given != 0 ? fill_b : 0.0, fill_given != 0 ? fill_a : 0.0};
  const double t = kPi * reduced / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const int32_t w = src.width;
  const int32_t h = src.height;
  const double px = check_image_coordinate(pivot_x / 100.0 * w - 0.5);
  const double py = check_image_coordinate(pivot_y / 100.0 * h - 0.5);
  double min_x = -0.5, min_y = -0.5;
  int32_t out_w = w, out_h = h;
  if (mode == kRotateExpand) {
    const double corners[4][2] = {{-0.5, -0.5}, {w - 0.5, -0.5}, {-0.5, h - 0.5}, {w - 0.5, h - 0.5}};
    double max_x = 0, max_y = 0;
    for (int k = 0; k < 4; ++k) {
      const double x = corners[k][0] - px;
      const double y = corners[k][1] - py;
      const double X = c * x + s * y + px;
      const double Y = -s * x + c * y + py;
      if (k == 0 || X < min_x) min_x = X;
      if (k == 0 || X > max_x) max_x = X;
      if (k == 0 || Y < min_y) min_y = Y;
      if (k == 0 || Y > max_y) max_y = Y;
    }
    out_w = std::max(1, image_ceil_to_int(max_x - min_x - kAngleEpsilon));
    out_h = std::max(1, image_ceil_to_int(max_y - min_y - kAngleEpsilon));
  }
  const RotateGeometry g{c, s, px, py, min_x, min_y, out_w,
                         interp == kInterpNearest ? kInterpNearest : kInterpBilinear};
  ImageSource turned = src;
  if (near(reduced, 90.0) || near(reduced, 270.0)) {
    turned.resolutionX = src.resolutionY;
    turned.resolutionY = src.resolutionX;
  }
  if (rotate_nearest_bytes(destination, src, g, fill, out_h, turned)) return;
  const ImageResult result = image_alloc_result(out_w, out_h);
  double* output = result.values;
  image_prefault_result(output, static_cast<uint64_t>(out_w) * out_h * 4 * sizeof(double));
  const int64_t grain = filter_row_grain(out_w);
  sample_rows::visit_source(src, [&](const auto& picture) {
    if (filter_plain_route()) {
      rotate_rows(picture, g, fill, 0, out_h, output);
      return;
    }
    filter_rows(out_h, grain, [&](int64_t begin, int64_t end) {
      rotate_rows_split(picture, g, fill, static_cast<int32_t>(begin), static_cast<int32_t>(end),
                        output);
    });
  });
  image_store_result_taking(destination, result, out_w, out_h, turned, src.valueMax);
}
