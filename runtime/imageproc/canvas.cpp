// IMAGE TRIM and canvas size over the geometry frame: the source read once into a buffer of
// doubles, the result stored through DIM with the source's carried metadata.
#include "runtime/imageproc/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"

namespace {


// A side is switched on by a given number of magnitude above this.
constexpr double kSideEpsilon = 1e-12;

struct TrimWord {
  const char* word;
  int32_t code;
};

constexpr TrimWord kTrimWords[] = {
    {"TRANSPARENT", kTrimTransparent}, {"透明", kTrimTransparent},
    {"透明ピクセル", kTrimTransparent}, {"LEFTTOP", kTrimLeftTop},
    {"左上", kTrimLeftTop},             {"左上のピクセルカラー", kTrimLeftTop},
    {"RIGHTBOTTOM", kTrimRightBottom},  {"右下", kTrimRightBottom},
    {"右下のピクセルカラー", kTrimRightBottom},
};

// ax and ay are percentages of width and height, 0 being left or top and 100 right or bottom.
struct AnchorWord {
  const char* word;
  double ax;
  double ay;
};

constexpr AnchorWord kAnchorWords[] = {
    {"左上", 0, 0},      {"TOPLEFT", 0, 0},       {"上", 50, 0},
    {"TOP", 50, 0},      {"右上", 100, 0},        {"TOPRIGHT", 100, 0},
    {"左", 0, 50},       {"LEFT", 0, 50},         {"中央", 50, 50},
    {"CENTER", 50, 50},  {"右", 100, 50},         {"RIGHT", 100, 50},
    {"左下", 0, 100},    {"BOTTOMLEFT", 0, 100},  {"下", 50, 100},
    {"BOTTOM", 50, 100}, {"右下", 100, 100},      {"BOTTOMRIGHT", 100, 100},
};

// The number is only a switch, not an amount: 1, 5 and -1 all turn the side on, while NULL and 0
// leave it off.
bool side_on(double value) { return !rt_is_null(value) && std::fabs(value) > kSideEpsilon; }

// Whether pixel p (four channels) matches the reference: exact alpha 0 for TRANSPARENT, all
// four channels exactly equal otherwise (a NaN never compares equal).
bool matches(const double* p, int32_t code, const double* ref) {
  if (code == kTrimTransparent) return p[3] == 0.0;
  return p[0] == ref[0] && p[1] == ref[1] && p[2] == ref[2] && p[3] == ref[3];
}

}  // namespace

// There is no default reference: a missing word gives -1 just like an unknown one, and image_trim
// raises an error for both.
int32_t parse_trim_reference(const char* word) {
  if (!text_given(word)) return -1;
  for (const TrimWord& entry : kTrimWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

// Returns false only for an unknown word, leaving *ax and *ay untouched. The coordinates passed on
// for ANCHOR are not checked here and may be NULL; image_canvas_size tests for that.
bool parse_anchor(const char* word, double anchor_x, double anchor_y, double* ax, double* ay) {
  if (!text_given(word)) {
    *ax = 50;
    *ay = 50;
    return true;
  }
  if (image_word_is(word, "基準") || image_word_is(word, "ANCHOR")) {
    *ax = anchor_x;
    *ay = anchor_y;
    return true;
  }
  for (const AnchorWord& entry : kAnchorWords) {
    if (image_word_is(word, entry.word)) {
      *ax = entry.ax;
      *ay = entry.ay;
      return true;
    }
  }
  return false;
}

void image_trim(const char* destination, const char* source, int32_t /*in_place*/,
                const char* reference, double top, double bottom, double left, double right) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, true, &src)) return;
  const int32_t code = parse_trim_reference(reference);
  // Raised before the pixels are read, so no buffer is held at this point.
  if (code < 0) rt_raise_error(kImageMsgTrimMode);
  double* buffer = image_read_buffer(src);
  const int32_t w = src.width;
  const int32_t h = src.height;
  auto at = [&](int32_t x, int32_t y) { return buffer + (static_cast<int64_t>(y) * w + x) * 4; };
  double ref[4] = {0, 0, 0, 0};
  // The reference is the corner of the untrimmed picture, copied once; it stays the same while the
  // bounds move inwards.
  if (code == kTrimLeftTop) std::memcpy(ref, at(0, 0), sizeof ref);
  if (code == kTrimRightBottom) std::memcpy(ref, at(w - 1, h - 1), sizeof ref);
  auto row_matches = [&](int32_t y, int32_t x0, int32_t x1) {
    for (int32_t x = x0; x <= x1; ++x) {
      if (!matches(at(x, y), code, ref)) return false;
    }
    return true;
  };
  auto column_matches = [&](int32_t x, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y) {
      if (!matches(at(x, y), code, ref)) return false;
    }
    return true;
  };
  // Inclusive bounds of what remains. In a transparent 5 x 5 picture with one opaque pixel at (2,
  // 2) and all sides on, each bound ends at 2 and the result is 1 x 1.
  int32_t l = 0, t = 0, r = w - 1, b = h - 1;
  if (side_on(top)) {
    while (t <= b && row_matches(t, l, r)) ++t;
  }
  if (side_on(bottom)) {
    while (b >= t && row_matches(b, l, r)) --b;
  }
  // Columns are tested only between t and b. The rows already cut matched over their full width,
  // so leaving them out changes no result and saves work.
  if (side_on(left)) {
    while (l <= r && column_matches(l, t, b)) ++l;
  }
  if (side_on(right)) {
    while (r >= l && column_matches(r, t, b)) --r;
  }
  // Every pixel matched. With top on and a height of 3, t stops at 3 while b is 2, and the
  // destination becomes an empty array instead of a picture.
  if (r < l || b < t) {
    mem_free(buffer);
    pix_make_empty(destination);
    return;
  }
  const int32_t out_w = r - l + 1;
  const int32_t out_h = b - t + 1;
  double* output = image_alloc_buffer(out_w, out_h);
  double* out = output;
  // Copied row by row because the kept rows lie w pixels apart in the buffer but out_w apart in
  // the output.
  for (int32_t y = t; y <= b; ++y) {
    const double* row = at(l, y);
    std::memcpy(out, row, static_cast<size_t>(out_w) * 4 * sizeof(double));
    out += static_cast<int64_t>(out_w) * 4;
  }
  mem_free(buffer);
  image_store_result(destination, output, out_w, out_h, src, src.valueMax);
  mem_free(output);
}

// Changes the canvas without scaling the picture: the anchor point of the source is placed on the
// same relative point of the new canvas, what falls outside is cut and what stays uncovered shows
// the fill.
void image_canvas_size(const char* destination, const char* source, int32_t /*in_place*/,
                       const char* unit, double width, double height, const char* anchor,
                       double anchor_x, double anchor_y, int32_t fill_given, double fill_r,
                       double fill_g, double fill_b, double fill_a) {
  ImageSource src{};
  if (!image_geometry_begin(destination, source, true, &src)) return;
  if (rt_is_null(width) || rt_is_null(height)) {
    pix_make_empty(destination);
    return;
  }
  const int32_t w = src.width;
  const int32_t h = src.height;
  // Any other unit, a missing one included, means pixels. With PERCENT a width of 50 turns 200
  // columns into 100.
  const bool percent = image_word_is(unit, "割合") || image_word_is(unit, "%") ||
                       image_word_is(unit, "PERCENT");
  const int32_t out_w = image_round_to_int(percent ? w * width / 100.0 : width);
  const int32_t out_h = image_round_to_int(percent ? h * height / 100.0 : height);
  // Unlike an unknown trim reference, an unknown anchor word raises no error; it gives an empty
  // result, as do a size that rounds to 0 or less and a NULL coordinate.
  double ax = 0, ay = 0;
  if (out_w <= 0 || out_h <= 0 || !parse_anchor(anchor, anchor_x, anchor_y, &ax, &ay) ||
      rt_is_null(ax) || rt_is_null(ay)) {
    pix_make_empty(destination);
    return;
  }
  // For 100 columns reduced to 60 with ax = 50, sx is 50 and dx is 30. The shift is then -20, and
  // source columns 20 to 79 are kept.
  const int32_t sx = image_round_to_int(w * ax / 100.0);
  const int32_t sy = image_round_to_int(h * ay / 100.0);
  const int32_t dx = image_round_to_int(out_w * ax / 100.0);
  const int32_t dy = image_round_to_int(out_h * ay / 100.0);
  double* output = image_alloc_buffer(out_w, out_h);
  const double fill[4] = {fill_given != 0 ? fill_r : 0.0, fill_given != 0 ? fill_g : 0.0,
                          fill_given != 0 ? fill_b : 0.0, fill_given != 0 ? fill_a : 0.0};
  const int64_t out_pixels = static_cast<int64_t>(out_w) * out_h;
  // The whole canvas is filled first and the picture copied over it, so source pixels replace the
  // fill and are not blended with it. Without a given fill the border is zero in all four
  // channels.
  for (int64_t p = 0; p < out_pixels; ++p) std::memcpy(output + p * 4, fill, sizeof fill);
  double* buffer = image_read_buffer(src);
  // Source pixel (x, y) lands at (x + shift_x, y + shift_y); the shifts are computed in
  // 64 bits so that no sum can overflow.
  const int64_t shift_x = static_cast<int64_t>(dx) - sx;
  const int64_t shift_y = static_cast<int64_t>(dy) - sy;
  // x0 to x1 and y0 to y1 are the source ranges, ends excluded, that land on the canvas.
  const int64_t x0 = std::max<int64_t>(0, -shift_x);
  const int64_t x1 = std::min<int64_t>(w, out_w - shift_x);
  const int64_t y0 = std::max<int64_t>(0, -shift_y);
  const int64_t y1 = std::min<int64_t>(h, out_h - shift_y);
  // An ANCHOR point outside 0..100 can push the picture off the canvas entirely. x0 < x1 must hold
  // before the copy, as a negative width would become a huge size_t.
  for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
    std::memcpy(output + ((y + shift_y) * out_w + x0 + shift_x) * 4, buffer + (y * w + x0) * 4,
                static_cast<size_t>(x1 - x0) * 4 * sizeof(double));
  }
  mem_free(buffer);
  image_store_result(destination, output, out_w, out_h, src, src.valueMax);
  mem_free(output);
}
