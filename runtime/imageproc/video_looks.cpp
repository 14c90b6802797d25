// The analogue video looks. The three building blocks run in the element-copy frame of the
// noise effects; the two recipes chain them on the destination, and RFVIDEO's aerial stage
// runs the same frame once more on the destination itself.
#include "runtime/imageproc/video_looks.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/logs.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/filter_halftone.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/hash_noise.h"

namespace {

// Below this a fractional part of COLORBLEED's range takes no extra step.
constexpr double kFractionEpsilon = 1e-12;

// Y, I, Q of a pixel (buffer doubles or source slots of any kind), its R, G, B first
// normalised by m and clamped to 0..1.
template <class Src>
void pixel_yiq(const Src* px, double m, double* y, double* i, double* q) {
  using sample_rows::channel_value;
  rgb_to_yiq(color_clamp01(channel_value(px[0]) / m), color_clamp01(channel_value(px[1]) / m),
             color_clamp01(channel_value(px[2]) / m), y, i, q);
}
struct Yiq {
  double y, i, q;
};
template <class Src>
void pixel_yiq(const Src* px, double m, Yiq* out) {
  pixel_yiq(px, m, &out->y, &out->i, &out->q);
}

// R, G, B (scaled by m) of Y, I, Q; the inverse clamps to 0..1, so the result stays in 0..m.
void yiq_pixel(double y, double i, double q, double m, double* out) {
  double r = 0, g = 0, b = 0;
  yiq_to_rgb(y, i, q, &r, &g, &b);
  out[0] = r * m;
  out[1] = g * m;
  out[2] = b * m;
}

// NTSCCOLOR's pixel from the YIQ of itself and its row neighbours: luma softened a little,
// chroma smeared and faded by strength s (0..1).
void ntsc_mix(const Yiq& c, const Yiq& l, const Yiq& r, double s, double m, double* out) {
  const double y2 = c.y * (1 - 0.06 * s) + (l.y + r.y) / 2 * 0.06 * s;
  const double i2 = (c.i * (1 - 0.55 * s) + (l.i + r.i) / 2 * 0.55 * s) * (1 - 0.35 * s);
  const double q2 = (c.q * (1 - 0.7 * s) + (l.q + r.q) / 2 * 0.7 * s) * (1 - 0.4 * s);
  yiq_pixel(y2, i2, q2, m, out);
}

// NTSCCOLOR's split route works on a row in spans of kNtscSpan pixels, their values in
// columns of doubles on the stack: R, G, B and A of the span and one pixel each side, then
// Y, I and Q; the result goes to the row as whole pixels. The columns have room for whole
// groups of four.
constexpr int32_t kNtscSpan = 128;
constexpr int32_t kNtscColumn = kNtscSpan + 8;

struct NtscTerms {
  double s, m;
  double keep_y, keep_i, keep_q;  // 1 - 0.06 s, 1 - 0.55 s, 1 - 0.7 s
  double fade_i, fade_q;          // 1 - 0.35 s, 1 - 0.4 s
};

// Y, I, Q of count pixels (a multiple of four) from their R, G, B columns: as pixel_yiq
// takes them, the values first divided by m and clamped to 0..1 unless `unit` says they
// already are.
PLAT_WIDE_LOOPS void ntsc_yiq_columns(int32_t count, const double* r, const double* g,
                                      const double* b, bool unit, double m, double* y,
                                      double* i, double* q) {
  for (int32_t j = 0; j < count; j += 4) {
    V4d R = four(r + j), G = four(g + j), B = four(b + j);
    if (!unit) {
      R = R / m;
      G = G / m;
      B = B / m;
      four_clamp01(R);
      four_clamp01(G);
      four_clamp01(B);
    }
    four(y + j) = 0.299 * R + 0.587 * G + 0.114 * B;
    four(i + j) = 0.595716 * R - 0.274453 * G - 0.321263 * B;
    four(q + j) = 0.211456 * R - 0.522591 * G + 0.311135 * B;
  }
}

// ntsc_mix of count pixels (a multiple of four): pixel j's left neighbour, itself and its
// right neighbour at j, j + 1 and j + 2 of the Y, I, Q columns, its alpha at j + 1 of a; the
// pixels written whole (R, G, B, A) from out on, four at a time.
PLAT_WIDE_LOOPS void ntsc_mix_columns(int32_t count, const double* y, const double* i,
                                      const double* q, const double* a, const NtscTerms& k,
                                      double* out) {
  const double s = k.s, m = k.m;
  for (int32_t j = 0; j < count; j += 4) {
    const V4d y2 = four(y + j + 1) * k.keep_y + (four(y + j) + four(y + j + 2)) / 2.0 * 0.06 * s;
    const V4d i2 =
        (four(i + j + 1) * k.keep_i + (four(i + j) + four(i + j + 2)) / 2.0 * 0.55 * s) * k.fade_i;
    const V4d q2 =
        (four(q + j + 1) * k.keep_q + (four(q + j) + four(q + j + 2)) / 2.0 * 0.7 * s) * k.fade_q;
    V4d R = y2 + 0.9563 * i2 + 0.621 * q2;
    V4d G = y2 - 0.2721 * i2 - 0.6474 * q2;
    V4d B = y2 - 1.107 * i2 + 1.7046 * q2;
    four_clamp01(R);
    four_clamp01(G);
    four_clamp01(B);
    R = R * m;
    G = G * m;
    B = B * m;
    const V4d A = four(a + j + 1);
    // The four columns turned into four pixels: lanes only move.
    const V4d rg_low = __builtin_shufflevector(R, G, 0, 4, 1, 5);
    const V4d ba_low = __builtin_shufflevector(B, A, 0, 4, 1, 5);
    const V4d rg_high = __builtin_shufflevector(R, G, 2, 6, 3, 7);
    const V4d ba_high = __builtin_shufflevector(B, A, 2, 6, 3, 7);
    double* o = out + static_cast<int64_t>(j) * kImageChannels;
    four(o) = __builtin_shufflevector(rg_low, ba_low, 0, 1, 4, 5);
    four(o + 4) = __builtin_shufflevector(rg_low, ba_low, 2, 3, 6, 7);
    four(o + 8) = __builtin_shufflevector(rg_high, ba_high, 0, 1, 4, 5);
    four(o + 12) = __builtin_shufflevector(rg_high, ba_high, 2, 3, 6, 7);
  }
}

// Holds v in 0..100 (NaN already replaced); true when it moved.
bool hold_percent(double& v) {
  if (v >= 0 && v <= 100) return false;
  v = v < 0 ? 0 : 100;
  return true;
}

// The recipes' start: the source must not have a negative size; strength NULL is 60, then
// held in 0..100 with the recipe's note.
double recipe_strength(const char* source, double strength, const char* note) {
  const ArrayDesc* src = array_find_or_error(source);
  if (std::isnan(strength)) strength = 60;
  if (src->width < 0 || src->height < 0) rt_raise_error(kFilterMsgInvalidMeta);
  if (hold_percent(strength)) log_note(note);
  return strength;
}

}  // namespace

int32_t parse_bleed_direction(const char* word) {
  if (!text_given(word)) return kBleedH;
  if (image_word_is(word, "H") || image_word_is(word, "HORIZONTAL") || image_word_is(word, "横"))
    return kBleedH;
  if (image_word_is(word, "V") || image_word_is(word, "VERTICAL") || image_word_is(word, "縦"))
    return kBleedV;
  if (image_word_is(word, "HV") || image_word_is(word, "BOTH") || image_word_is(word, "両方"))
    return kBleedHV;
  return -1;
}

int32_t parse_interlace_mode(const char* word) {
  if (!text_given(word)) return kInterlaceMix;
  if (image_word_is(word, "MIX") || image_word_is(word, "混合")) return kInterlaceMix;
  if (image_word_is(word, "ODD") || image_word_is(word, "奇数")) return kInterlaceOdd;
  if (image_word_is(word, "EVEN") || image_word_is(word, "偶数")) return kInterlaceEven;
  return -1;
}

double buffer_tap_clamped(const double* buffer, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t channel) {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  return buffer[(static_cast<int64_t>(y) * width + x) * kImageChannels + channel];
}

void filter_ntsccolor(const char* destination, const char* source, int32_t in_place,
                      double strength) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  if (std::isnan(strength)) strength = 0;
  if (hold_percent(strength)) {
    log_note(kFilterNoteNtscStrength);
  }
  const double s = strength / 100.0, m = f.value_max;
  const int32_t w = f.width;
  if (filter_plain_route()) {
    filter_element_frame_run_rgba(destination, f, s <= 0,
                                  [&](int32_t x, int32_t y, const double* buf, double* out) {
      const double* row = buf + static_cast<int64_t>(y) * w * kImageChannels;
      const double* c = row + static_cast<int64_t>(x) * kImageChannels;
      Yiq centre, left, right;
      pixel_yiq(c, m, &centre);
      pixel_yiq(row + static_cast<int64_t>(std::max(x - 1, 0)) * kImageChannels, m, &left);
      pixel_yiq(row + static_cast<int64_t>(std::min(x + 1, w - 1)) * kImageChannels, m, &right);
      ntsc_mix(centre, left, right, s, m, out);
      out[3] = c[3];
    });
    return;
  }
  // A row goes in spans: the R, G, B, A of the span and its two neighbours gathered into
  // columns (R, G, B of bytes through a table of their values divided by m and clamped),
  // then Y, I, Q and the mix four pixels at a time, written as whole pixels.
  const NtscTerms terms{s, m, 1 - 0.06 * s, 1 - 0.55 * s, 1 - 0.7 * s, 1 - 0.35 * s, 1 - 0.4 * s};
  double byte_unit[256];
  for (int v = 0; v < 256; ++v) byte_unit[v] = color_clamp01(static_cast<double>(v) / m);
  auto row_of = [&](const auto& picture, int32_t y, double* out) {
    using sample_rows::channel_value;
    using Slot = std::remove_cvref_t<decltype(*picture.px)>;
    constexpr bool kBytes = std::is_same_v<Slot, uint8_t>;
    const Slot* row = picture.at(0, y);
    alignas(32) double rgba[4][kNtscColumn], yiq[3][kNtscColumn];
    alignas(32) double last[4 * kImageChannels];
    auto take = [&](int32_t j, const Slot* p) {
      for (int c = 0; c < 3; ++c) {
        if constexpr (kBytes) {
          rgba[c][j] = byte_unit[p[c]];
        } else {
          rgba[c][j] = channel_value(p[c]);
        }
      }
      rgba[3][j] = channel_value(p[3]);
    };
    for (int32_t x0 = 0; x0 < w; x0 += kNtscSpan) {
      const int32_t n = std::min(kNtscSpan, w - x0);
      // The mix reads two columns past its whole groups, so Y, I, Q are made one group beyond.
      const int32_t mixed = (n + 3) / 4 * 4, taken = n + 2, groups = mixed + 4;
      if (x0 >= 1 && x0 + n + 1 <= w) {
        const Slot* p = row + static_cast<int64_t>(x0 - 1) * kImageChannels;
        for (int32_t j = 0; j < taken; ++j, p += kImageChannels) take(j, p);
      } else {
        for (int32_t j = 0; j < taken; ++j)
          take(j, row + static_cast<int64_t>(std::clamp(x0 - 1 + j, 0, w - 1)) * kImageChannels);
      }
      for (int c = 0; c < 4; ++c)
        for (int32_t j = taken; j < groups; ++j) rgba[c][j] = 0;
      ntsc_yiq_columns(groups, rgba[0], rgba[1], rgba[2], kBytes, m, yiq[0], yiq[1], yiq[2]);
      // Whole groups straight into the row; a last part group through a few pixels aside.
      const int32_t whole = n / 4 * 4;
      double* o = out + static_cast<int64_t>(x0) * kImageChannels;
      ntsc_mix_columns(whole, yiq[0], yiq[1], yiq[2], rgba[3], terms, o);
      if (whole < n) {
        ntsc_mix_columns(4, yiq[0] + whole, yiq[1] + whole, yiq[2] + whole, rgba[3] + whole,
                         terms, last);
        std::copy(last, last + static_cast<int64_t>(n - whole) * kImageChannels,
                  o + static_cast<int64_t>(whole) * kImageChannels);
      }
    }
  };
  filter_element_frame_run_rows(destination, f, s <= 0, [](const auto&) {}, row_of);
}

void filter_colorbleed(const char* destination, const char* source, int32_t in_place,
                       const char* direction, double strength, double range) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  if (std::isnan(strength)) strength = 0;
  if (std::isnan(range)) range = 0;
  bool clamped = hold_percent(strength);
  if (range < 0 || range > kColorBleedMaxRange) {
    range = range < 0 ? 0 : kColorBleedMaxRange;
    clamped = true;
  }
  int32_t dir = parse_bleed_direction(direction);
  if (clamped) {
    log_note(kFilterNoteColorBleedStrength);
  }
  if (dir < 0) {
    filter_note_word(kFilterNoteColorBleedDirection,
                     direction);
    dir = kBleedH;
  }
  const double s = strength / 100.0, r = range, m = f.value_max;
  const int32_t w = f.width, h = f.height;
  const int32_t whole = static_cast<int32_t>(std::floor(r));  // at most kColorBleedMaxRange
  const double frac = r - whole;
  const int32_t steps = whole + (frac > kFractionEpsilon ? 1 : 0);
  const bool across = dir == kBleedH || dir == kBleedHV;
  const bool down = dir == kBleedV || dir == kBleedHV;
  const bool off = s <= 0 || r <= 0;
  // I and Q of every pixel, converted once when the first pixel is visited.
  rt::vector<double> iq;
  filter_element_frame_run_rgba(destination, f, off,
                                [&](int32_t x, int32_t y, const double* buf, double* out) {
    if (iq.empty()) {
      const int64_t pixels = static_cast<int64_t>(w) * h;
      iq.resize(static_cast<size_t>(pixels) * 2);
      double unused;
      for (int64_t p = 0; p < pixels; ++p)
        pixel_yiq(buf + p * kImageChannels, m, &unused, &iq[p * 2], &iq[p * 2 + 1]);
    }
    const double* c = buf + (static_cast<int64_t>(y) * w + x) * kImageChannels;
    double Y, I, Q;
    pixel_yiq(c, m, &Y, &I, &Q);
    double sum_i = I, sum_q = Q, weight = 1;
    auto take = [&](int32_t px, int32_t py, double wi) {
      const double* t = &iq[(static_cast<int64_t>(py) * w + px) * 2];
      sum_i += t[0] * wi / 2;
      sum_q += t[1] * wi / 2;
      weight += wi / 2;
    };
    for (int32_t i = 1; i <= steps; ++i) {
      double wi = 1 - (i - 1) / (1 + r);
      if (i > whole) wi *= frac;
      if (!(wi > 0)) continue;
      if (across) {
        take(std::max(x - i, 0), y, wi);
        take(std::min(x + i, w - 1), y, wi);
      }
      if (down) {
        take(x, std::max(y - i, 0), wi);
        take(x, std::min(y + i, h - 1), wi);
      }
    }
    const double i2 = (I * (1 - s) + sum_i / weight * s) * (1 - 0.12 * s);
    const double q2 = (Q * (1 - s) + sum_q / weight * s) * (1 - 0.2 * s);
    yiq_pixel(Y, i2, q2, m, out);
    out[3] = c[3];
  });
}

void filter_interlace(const char* destination, const char* source, int32_t in_place,
                      int32_t has_next, const char* next_frame, const char* mode,
                      double strength) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  const int64_t samples = static_cast<int64_t>(f.width) * f.height * kImageChannels;
  const ArrayDesc* next = nullptr;
  if (has_next != 0) {
    next = array_find_or_error(next_frame);
    if (next->width < 1 || next->height < 1) rt_raise_error(kFilterMsgInterlaceNextNotPixels);
    if (next->width != f.width || next->height != f.height) rt_raise_error(kFilterMsgInterlaceSizeMismatch);
    if (pix_usable_element_count(next) < samples) rt_raise_error(kFilterMsgInterlaceNextTooSmall);
  }
  if (std::isnan(strength)) strength = 0;
  if (hold_percent(strength)) {
    log_note(kFilterNoteInterlaceStrength);
  }
  int32_t code = parse_interlace_mode(mode);
  if (code < 0) {
    filter_note_word(kFilterNoteInterlaceMode,
                     mode);
    code = kInterlaceMix;
  }
  const double s = strength / 100.0;
  // The next frame is read before the destination is prepared: it may be that very array.
  rt::vector<double> next_buf;
  if (next != nullptr) {
    next_buf.resize(static_cast<size_t>(samples));
    array_read_numbers(next, image_option_base(), samples, next_buf.data());
  }
  const bool off = s <= 0 && next == nullptr;
  filter_element_frame_run_rgba(destination, f, off,
                                [&](int32_t x, int32_t y, const double* buf, double* out) {
    const bool even = y % 2 == 0;
    bool from_next = false;
    double factor = 1;
    if (next == nullptr) {
      if (code == kInterlaceMix) factor = even ? 1 - 0.2 * s : 1 - 0.6 * s;
      if (code == kInterlaceOdd) factor = even ? 1 : 1 - 0.85 * s;
      if (code == kInterlaceEven) factor = even ? 1 - 0.85 * s : 1;
    } else if (code == kInterlaceMix) {
      from_next = !even;
      factor = even ? 1 - 0.18 * s : 1 - 0.38 * s;
    } else {
      from_next = code == kInterlaceOdd ? !even : even;
      factor = from_next ? 1 - 0.45 * s : 1;
    }
    const double* px = (from_next ? next_buf.data() : buf) +
                       (static_cast<int64_t>(y) * f.width + x) * kImageChannels;
    for (int c = 0; c < 3; ++c) out[c] = px[c] * factor;
    out[3] = px[3];
  });
}

void filter_crtntsc(const char* destination, const char* source, int32_t in_place,
                    double strength) {
  const double S = recipe_strength(
      source, strength,
      kFilterNoteCrtNtscStrength);
  filter_ntsccolor(destination, source, in_place != 0 ? 1 : 0, 0.8 * S);
  filter_colorbleed(destination, destination, 1, "H", 0.7 * S, 2.5);
  filter_interlace(destination, destination, 1, 0, "", "MIX", 0.6 * S);
  filter_tvnoise(destination, destination, 1, 0.5 * S, 1, 0.5 * S);
}

void filter_rfvideo(const char* destination, const char* source, int32_t in_place,
                    double strength, double seed, int32_t has_next, const char* next_frame) {
  const double S = recipe_strength(
      source, strength,
      kFilterNoteRfVideoStrength);
  const double s = S / 100.0;
  if (std::isnan(seed)) seed = 1;
  const uint32_t K = noise_seed_from_number(seed);
  filter_ntsccolor(destination, source, in_place != 0 ? 1 : 0, 0.9 * S);
  filter_colorbleed(destination, destination, 1, "H", 0.9 * S, 0.03 * S + 1.5);
  filter_interlace(destination, destination, 1, has_next,
                   next_frame == nullptr ? "" : next_frame, "MIX", 0.5 * S);
  filter_tvnoise(destination, destination, 1, 0.45 * S, seed, 0.35 * S + 20);

  // The aerial stage, on the destination as the stages left it (it holds the source's size).
  ElementFrame f;
  if (!filter_element_frame_begin(destination, destination, &f)) return;
  const int32_t F = static_cast<int32_t>(std::floor(3 * s + 0.5));
  const int32_t w = f.width, h = f.height;
  filter_element_frame_run_rgba(destination, f, false,
                                [&](int32_t x, int32_t y, const double* buf, double* out) {
    const double a = hash_noise01(y, x + 37, K ^ 0x7F4A7C15u);
    const double b = hash_noise01(x / 4, y + 19, K ^ 0x1B873593u);
    const int32_t shift = static_cast<int32_t>(std::round((2 * a - 1) * F));
    const double gain = 1 + (2 * b - 1) * 0.08 * s;
    const int32_t sx = x + shift;
    for (int32_t c = 0; c < 3; ++c) {
      auto T = [&](int32_t k) { return buffer_tap_clamped(buf, w, h, sx + k, y, c); };
      const double blur = 0.24 * T(-1) + 0.52 * T(0) + 0.24 * T(1);
      const double ghost = 0.18 * s * T(-3) + 0.1 * s * T(-6);
      const double ring = 0.06 * s * (2 * T(0) - T(-1) - T(2));
      double v = (blur + ghost + ring) * gain;
      if (hash_noise01(x + 17 * c, y, K ^ 0x85EBCA6Bu) < 0.012 * s) v *= 1 - 0.35 * s;
      out[c] = v;
    }
    out[3] = buf[(static_cast<int64_t>(y) * w + x) * kImageChannels + 3];
  });
}
