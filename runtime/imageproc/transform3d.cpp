// 3DROTATE and FREETRANSFORM: one frame (source checks, background, inverse matrix, bicubic
// resampling through the inverse) under two ways of building the forward matrix.
#include "runtime/imageproc/transform3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/sample_rows.h"
#include "runtime/imageproc/sampling.h"
#include "runtime/platform/system.h"

namespace {


constexpr double kEpsilon = 1e-12;
constexpr double kPi = 3.141592653589793;

struct BackgroundWord {
  const char* word;
  int32_t code;
};

constexpr BackgroundWord kBackgroundWords[] = {
    {"TRANSPARENT", kBackgroundTransparent}, {"透明", kBackgroundTransparent},
    {"透過", kBackgroundTransparent},        {"WHITE", kBackgroundWhite},
    {"白", kBackgroundWhite},                {"白色", kBackgroundWhite},
    {"ホワイト", kBackgroundWhite},          {"BLACK", kBackgroundBlack},
    {"黒", kBackgroundBlack},                {"黒色", kBackgroundBlack},
    {"ブラック", kBackgroundBlack},          {"COLOR", kBackgroundColor},
    {"色", kBackgroundColor},                {"カラー", kBackgroundColor},
};

int32_t background_code(const char* word) {
  for (const BackgroundWord& entry : kBackgroundWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

// Common start: false when the source is empty (then copied to another array).
bool transform_begin(const char* destination, const char* source, ImageSource* src) {
  if (image_geometry_begin(destination, source, false, src)) return true;
  if (image_resolve_destination(destination) != src->array) img_copy_array(destination, source);
  return false;
}

// The background colour of a code (raw channel values, whatever the valueMax).
void background_colour(int32_t code, int32_t color_given, double r, double g, double b,
                       double a, double out[4]) {
  if (code == kBackgroundColor && color_given == 0) rt_raise_error(kImageMsgBackgroundColor);
  const double colours[3][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0, 0, 0, 255}};
  for (int c = 0; c < 4; ++c) {
    out[c] = code == kBackgroundColor ? (c == 0 ? r : c == 1 ? g : c == 2 ? b : a) : colours[code][c];
  }
}

// The inverse map of a transform: output pixel (x, y) enters as (x - offset_x, y - offset_y)
// and the mapped point plus the offsets is the source position.
struct InverseMap {
  const double* inv;
  double offset_x;
  double offset_y;
};

// Destination pixel (i, row) of the result, v = row - offset_y: the background where the
// map's divisor vanishes, else the bicubic value at the mapped position.
template <class Src>
inline void transform_pixel(const sample_rows::Picture<Src>& picture, const InverseMap& map,
                            const double background[4], int32_t i, double v, double* out) {
  const double* inv = map.inv;
  const double u = i - map.offset_x;
  const double d = inv[6] * u + inv[7] * v + inv[8];
  if (std::fabs(d) < kEpsilon) {
    for (int c = 0; c < 4; ++c) out[c] = background[c];
    return;
  }
  const double sx = (inv[0] * u + inv[1] * v + inv[2]) / d + map.offset_x;
  const double sy = (inv[3] * u + inv[4] * v + inv[5]) / d + map.offset_y;
  sample_rows::bicubic_pixel_fast(picture, sx, sy, background, out);
}

// Destination rows [row_begin, row_end) of a w x h result into output (w*4 doubles a row,
// row 0 first); rows are independent of each other, so ranges of them may run on several
// threads at once (filter_rows).
template <class Src>
void transform_rows(const sample_rows::Picture<Src>& picture, const InverseMap& map,
                    const double background[4], int32_t row_begin, int32_t row_end,
                    double* output) {
  const int32_t w = picture.w;
  for (int32_t j = row_begin; j < row_end; ++j) {
    const double v = j - map.offset_y;
    double* out = output + static_cast<int64_t>(j) * w * 4;
    for (int32_t i = 0; i < w; ++i, out += 4) transform_pixel(picture, map, background, i, v, out);
  }
}

// transform_rows four destination pixels at a time: their positions computed side by side,
// and where all four have every tap inside the picture, their sixteen taps each summed
// by bicubic_inside4; where all four are surely background, the background streamed out;
// any other pixel goes through transform_pixel. Same bits as transform_rows.
template <class Src>
[[gnu::always_inline]] inline void transform_rows_wide(const sample_rows::Picture<Src>& picture,
                                                       const InverseMap& map,
                                                       const double background[4],
                                                       int32_t row_begin, int32_t row_end,
                                                       double* output) {
  const double* inv = map.inv;
  const int32_t w = picture.w;
  const double right = picture.w - 2;
  const double bottom = picture.h - 2;
  const double margin_right = static_cast<double>(picture.w) + 2.0;
  const double margin_bottom = static_cast<double>(picture.h) + 2.0;
  V4d fill;
  std::memcpy(&fill, background, sizeof fill);
  for (int32_t j = row_begin; j < row_end; ++j) {
    const double v = j - map.offset_y;
    const double dv = inv[7] * v;
    const double xv = inv[1] * v;
    const double yv = inv[4] * v;
    double* out = output + static_cast<int64_t>(j) * w * 4;
    int32_t i = 0;
    for (; i + 4 <= w; i += 4, out += 16) {
      const V4i columns = {i, i + 1, i + 2, i + 3};
      const V4d u = __builtin_convertvector(columns, V4d) - map.offset_x;
      const V4d d = inv[6] * u + dv + inv[8];
      const V4d sx = (inv[0] * u + xv + inv[2]) / d + map.offset_x;
      const V4d sy = (inv[3] * u + yv + inv[5]) / d + map.offset_y;
      const V4d magnitude = reinterpret_cast<V4d>(reinterpret_cast<V4l>(d) &
                                                  std::numeric_limits<int64_t>::max());
      const auto inside = (magnitude >= kEpsilon) & (sx >= 1.0) & (sy >= 1.0) & (sx < right) &
                          (sy < bottom);
      if (inside[0] && inside[1] && inside[2] && inside[3]) {
        sample_rows::bicubic_inside4(picture, __builtin_convertvector(sx, V4i),
                                     __builtin_convertvector(sy, V4i), sx, sy, out);
        continue;
      }
      // The background where the divisor vanishes or the position lies past the margin of
      // the fill-value sampler (a NaN or infinite one too).
      const auto near_picture = (sx >= -2.0) & (sy >= -2.0) & (sx <= margin_right) &
                                (sy <= margin_bottom);
      const auto outside = (magnitude < kEpsilon) | ~near_picture;
      if (outside[0] && outside[1] && outside[2] && outside[3]) {
        for (int q = 0; q < 4; ++q) sample_rows::store_pixel_streaming(out + q * 4, fill);
        continue;
      }
      for (int q = 0; q < 4; ++q) transform_pixel(picture, map, background, i + q, v, out + q * 4);
    }
    for (; i < w; ++i, out += 4) transform_pixel(picture, map, background, i, v, out);
  }
}

// transform_rows_wide for each source kind that has one, built for the wider registers too;
// the streaming stores of its pixels are ordered before the rows are handed back.
PLAT_WIDE_LOOPS void transform_rows_wide_bytes(const sample_rows::Picture<uint8_t>& picture,
                                               const InverseMap& map, const double background[4],
                                               int32_t row_begin, int32_t row_end, double* output) {
  transform_rows_wide(picture, map, background, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void transform_rows_wide_words(const sample_rows::Picture<uint16_t>& picture,
                                               const InverseMap& map, const double background[4],
                                               int32_t row_begin, int32_t row_end, double* output) {
  transform_rows_wide(picture, map, background, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}
PLAT_WIDE_LOOPS void transform_rows_wide_reals(const sample_rows::Picture<double>& picture,
                                               const InverseMap& map, const double background[4],
                                               int32_t row_begin, int32_t row_end, double* output) {
  transform_rows_wide(picture, map, background, row_begin, row_end, output);
  sample_rows::stream_stores_done();
}

// The split route's rows: wide for sources of bytes, words and doubles, else transform_rows.
template <class Src>
void transform_rows_split(const sample_rows::Picture<Src>& picture, const InverseMap& map,
                          const double background[4], int32_t row_begin, int32_t row_end,
                          double* output) {
  if constexpr (std::is_same_v<Src, uint8_t>) {
    transform_rows_wide_bytes(picture, map, background, row_begin, row_end, output);
  } else if constexpr (std::is_same_v<Src, uint16_t>) {
    transform_rows_wide_words(picture, map, background, row_begin, row_end, output);
  } else if constexpr (std::is_same_v<Src, double>) {
    transform_rows_wide_reals(picture, map, background, row_begin, row_end, output);
  } else {
    transform_rows(picture, map, background, row_begin, row_end, output);
  }
}

// Resamples the source through the inverse map at the source size and stores the result.
void transform_finish(const char* destination, const ImageSource& src, const double inv[9],
                      double offset_x, double offset_y, const double background[4]) {
  const int32_t w = src.width;
  const int32_t h = src.height;
  const ImageResult result = image_alloc_result(w, h);
  double* output = result.values;
  image_prefault_result(output, static_cast<uint64_t>(w) * h * 4 * sizeof(double));
  const InverseMap map{inv, offset_x, offset_y};
  const int64_t grain = filter_row_grain(w);
  sample_rows::visit_source(src, [&](const auto& picture) {
    if (filter_plain_route()) {
      transform_rows(picture, map, background, 0, h, output);
      return;
    }
    filter_rows(h, grain, [&](int64_t begin, int64_t end) {
      transform_rows_split(picture, map, background, static_cast<int32_t>(begin),
                           static_cast<int32_t>(end), output);
    });
  });
  image_store_result_taking(destination, result, w, h, src, src.valueMax);
}

}  // namespace

int32_t parse_background_mode(const char* word) {
  if (!text_given(word)) return kBackgroundTransparent;
  return background_code(word);
}

int32_t parse_free_transform_background(const char* word) {
  if (!text_given(word)) return -1;
  return background_code(word);
}

int32_t invert_matrix_3x3(const double m[9], double out[9]) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!(std::fabs(det) >= kEpsilon)) return 0;
  const double inv[9] = {
      (m[4] * m[8] - m[5] * m[7]) / det,  -(m[1] * m[8] - m[2] * m[7]) / det,
      (m[1] * m[5] - m[2] * m[4]) / det,  -(m[3] * m[8] - m[5] * m[6]) / det,
      (m[0] * m[8] - m[2] * m[6]) / det,  -(m[0] * m[5] - m[2] * m[3]) / det,
      (m[3] * m[7] - m[4] * m[6]) / det,  -(m[0] * m[7] - m[1] * m[6]) / det,
      (m[0] * m[4] - m[1] * m[3]) / det,
  };
  std::copy(inv, inv + 9, out);
  return 1;
}

int32_t solve_homography(int32_t width, int32_t height, double x1, double y1, double x2,
                         double y2, double x3, double y3, double x4, double y4, double out[9]) {
  if (width <= 0 || height <= 0) return 0;
  const double W = std::max(width - 1, 0);
  const double H = std::max(height - 1, 0);
  const double src[4][2] = {{0, 0}, {W, 0}, {0, H}, {W, H}};
  const double dst[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  double m[8][9];
  for (int k = 0; k < 4; ++k) {
    const double s = src[k][0], t = src[k][1], X = dst[k][0], Y = dst[k][1];
    const double even[9] = {s, t, 1, 0, 0, 0, -X * s, -X * t, X};
    const double odd[9] = {0, 0, 0, s, t, 1, -Y * s, -Y * t, Y};
    std::copy(even, even + 9, m[2 * k]);
    std::copy(odd, odd + 9, m[2 * k + 1]);
  }
  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 8; ++r) {
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    }
    if (!(std::fabs(m[pivot][col]) >= kEpsilon)) return 0;
    if (pivot != col) std::swap(m[pivot], m[col]);
    const double p = m[col][col];
    for (int k = 0; k < 9; ++k) m[col][k] /= p;
    for (int r = 0; r < 8; ++r) {
      if (r == col || !(std::fabs(m[r][col]) >= kEpsilon)) continue;
      const double f = m[r][col];
      for (int k = 0; k < 9; ++k) m[r][k] -= f * m[col][k];
    }
  }
  for (int k = 0; k < 8; ++k) out[k] = m[k][8];
  out[8] = 1.0;
  return 1;
}

void image_rotate_3d(const char* destination, const char* source, int32_t /*in_place*/,
                     double angle_x, double angle_y, double angle_z, const char* background,
                     int32_t color_given, double r, double g, double b, double a) {
  ImageSource src{};
  if (!transform_begin(destination, source, &src)) return;
  const int32_t code = parse_background_mode(background);
  if (code < 0) rt_raise_error(kImageMsg3dBackground);
  double fill[4];
  background_colour(code, color_given, r, g, b, a, fill);
  check_finite_parameter(angle_x);
  check_finite_parameter(angle_y);
  check_finite_parameter(angle_z);
  const double rx = std::fmod(angle_x, 360.0);
  const double ry = std::fmod(angle_y, 360.0);
  const double rz = std::fmod(angle_z, 360.0);
  if (std::fabs(rx) < kEpsilon && std::fabs(ry) < kEpsilon && std::fabs(rz) < kEpsilon) {
    if (image_resolve_destination(destination) != src.array) img_copy_array(destination, source);
    return;
  }
  const double ta = rx * kPi / 180.0, tb = ry * kPi / 180.0, tg = rz * kPi / 180.0;
  const double ca = std::cos(ta), sa = std::sin(ta);
  const double cb = std::cos(tb), sb = std::sin(tb);
  const double cg = std::cos(tg), sg = std::sin(tg);
  const double r00 = cg * cb;
  const double r01 = cg * sb * sa - sg * ca;
  const double r10 = sg * cb;
  const double r11 = sg * sb * sa + cg * ca;
  const double r20 = -sb;
  const double r21 = cb * sa;
  const double f = std::max(2.0, 2.0 * std::max(src.width, src.height));
  const double forward[9] = {f * r00, f * r01, 0, f * r10, f * r11, 0, -r20, -r21, f};
  double inverse[9];
  if (invert_matrix_3x3(forward, inverse) == 0) rt_raise_error(kImageMsg3dSingular);
  transform_finish(destination, src, inverse, (src.width - 1) * 0.5, (src.height - 1) * 0.5, fill);
}

void image_free_transform(const char* destination, const char* source, int32_t /*in_place*/,
                          double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4, const char* background, int32_t color_given,
                          double r, double g, double b, double a) {
  ImageSource src{};
  if (!transform_begin(destination, source, &src)) return;
  const int32_t code = parse_free_transform_background(background);
  if (code < 0) rt_raise_error(kImageMsgFreeBackground);
  double fill[4];
  background_colour(code, color_given, r, g, b, a, fill);
  for (double v : {x1, y1, x2, y2, x3, y3, x4, y4}) check_image_coordinate(v);
  double forward[9];
  // A picture one pixel wide or high puts two corners on one point: the system is singular.
  if (solve_homography(src.width, src.height, x1, y1, x2, y2, x3, y3, x4, y4, forward) == 0) {
    rt_raise_error(kImageMsgFreePointsSingular);
  }
  double inverse[9];
  if (invert_matrix_3x3(forward, inverse) == 0) rt_raise_error(kImageMsgFreeSingular);
  transform_finish(destination, src, inverse, 0.0, 0.0, fill);
}
