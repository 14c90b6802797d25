// Threshold inversion and FIND_EDGES in the element-copy frame of the noise effects, and
// CINEMALOOK, which only chains the tone operations (and TVNOISE) on its destination.
#include "runtime/imageproc/filter_recolor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/lanes.h"
#include "runtime/core/logs.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/color_adjust.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/equalize.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/hash_noise.h"

namespace {

// 4 * sqrt(2): the largest Sobel magnitude of luminances in 0..1 along one axis.
constexpr double kSobelScale = 5.656854249492381;

// One graded value: sign * (slope * S + offset).
struct Linear {
  double slope, offset, sign;
  constexpr double at(double s) const { return sign * (slope * s + offset); }
};

enum class SatRule { kGiven, kMono, kAtMostMinus35 };

// One preset row: exposure = exposure_per_100 * S / 100, the rest linear in S.
struct CinemaRow {
  double exposure_per_100;
  Linear contrast, highlight, shadow, temperature, tint;
  SatRule saturation;
};

constexpr double kUp = 1, kDown = -1;
constexpr CinemaRow kCinemaRows[] = {
    // CLASSIC
    {-0.35, {0.18, 10, kUp}, {0.28, 12, kDown}, {0.12, 5, kUp}, {0.1, 4, kDown}, {0.04, 3, kUp},
     SatRule::kGiven},
    // WARM
    {-0.18, {0.14, 8, kUp}, {0.18, 8, kDown}, {0.1, 4, kUp}, {0.1, 6, kUp}, {0.02, 1.5, kUp},
     SatRule::kGiven},
    // COOL
    {-0.28, {0.16, 10, kUp}, {0.24, 10, kDown}, {0.11, 5, kUp}, {0.12, 8, kDown},
     {0.03, 2.5, kUp}, SatRule::kGiven},
    // DARK
    {-0.48, {0.22, 14, kUp}, {0.3, 16, kDown}, {0.06, 2, kUp}, {0.08, 5, kDown}, {0.05, 3.5, kUp},
     SatRule::kGiven},
    // SOFT
    {-0.12, {0.08, 3, kUp}, {0.12, 6, kDown}, {0.1, 6, kUp}, {0.04, 2, kDown}, {0.01, 1, kUp},
     SatRule::kGiven},
    // MONO
    {-0.16, {0.16, 12, kUp}, {0.18, 10, kDown}, {0.08, 5, kUp}, {0, 0, kUp}, {0, 0, kUp},
     SatRule::kMono},
    // VINTAGE
    {-0.1, {0.09, 5, kUp}, {0.13, 7, kDown}, {0.09, 8, kUp}, {0.09, 8, kUp}, {0.01, 1.2, kUp},
     SatRule::kAtMostMinus35},
};
static_assert(sizeof kCinemaRows / sizeof kCinemaRows[0] == kCinemaVintage + 1);

}  // namespace

int32_t parse_edge_lines(const char* word) {
  if (!text_given(word)) return kEdgeBlack;
  if (image_word_is(word, "BLACK") || image_word_is(word, "黒線")) return kEdgeBlack;
  if (image_word_is(word, "WHITE") || image_word_is(word, "白線")) return kEdgeWhite;
  return -1;
}

int32_t parse_cinema_preset(const char* word) {
  struct Word {
    const char* english;
    const char* japanese;
    int32_t code;
  };
  static constexpr Word kWords[] = {
      {"CLASSIC", "標準", kCinemaClassic}, {"WARM", "暖色", kCinemaWarm},
      {"COOL", "寒色", kCinemaCool},       {"DARK", "ダーク", kCinemaDark},
      {"SOFT", "ソフト", kCinemaSoft},     {"MONO", "モノクロ", kCinemaMono},
      {"VINTAGE", "ヴィンテージ", kCinemaVintage},
  };
  if (!text_given(word)) return kCinemaClassic;
  for (const Word& w : kWords)
    if (image_word_is(word, w.english) || image_word_is(word, w.japanese)) return w.code;
  return -1;
}

CinemaGrade cinema_grade(int32_t preset, double strength, double sat) {
  const CinemaRow& row = kCinemaRows[preset];
  const double S = strength;
  CinemaGrade g;
  g.exposure = row.exposure_per_100 * S / 100;
  g.contrast = row.contrast.at(S);
  g.highlight = row.highlight.at(S);
  g.shadow = row.shadow.at(S);
  g.temperature = row.temperature.at(S);
  g.tint = row.tint.at(S);
  g.saturation = row.saturation == SatRule::kMono            ? -100
                 : row.saturation == SatRule::kAtMostMinus35 ? std::min(sat, -35.0)
                                                             : sat;
  return g;
}

namespace {

// The luminance FIND_EDGES takes of a pixel (buffer doubles or source slots of any kind).
template <class Src>
double edge_luma(const Src* p, double value_max) {
  using sample_rows::channel_value;
  return 0.299 * color_clamp01(channel_value(p[0]) / value_max) +
         0.587 * color_clamp01(channel_value(p[1]) / value_max) +
         0.114 * color_clamp01(channel_value(p[2]) / value_max);
}

// A row of FIND_EDGES goes in spans of this many pixels through columns on the stack, with
// room for the pixel each side and whole groups of four.
constexpr int32_t kEdgeSpan = 256;
constexpr int32_t kEdgeColumn = kEdgeSpan + 8;

// edge_luma of count pixels (a multiple of four) from columns of their R, G, B values.
PLAT_WIDE_LOOPS void edge_luma_columns(int32_t count, const double* r, const double* g,
                                       const double* b, double m, double* out) {
  for (int32_t j = 0; j < count; j += 4) {
    V4d R = four(r + j) / m, G = four(g + j) / m, B = four(b + j) / m;
    four_clamp01(R);
    four_clamp01(G);
    four_clamp01(B);
    four(out + j) = 0.299 * R + 0.587 * G + 0.114 * B;
  }
}

// The edge values of count pixels (a multiple of four) of a row: up, mid and down are
// columns of luminance in the rows above, at and below, pixel j's left neighbour at j, itself
// at j + 1, its right neighbour at j + 2. Each is the value filter_find_edges's pixel takes,
// with the same operations in the same order.
PLAT_WIDE_LOOPS void edge_columns(int32_t count, const double* up, const double* mid,
                                  const double* down, double m, bool white, double* out) {
  for (int32_t j = 0; j < count; j += 4) {
    const V4d TL = four(up + j), T = four(up + j + 1), TR = four(up + j + 2);
    const V4d L = four(mid + j), R = four(mid + j + 2);
    const V4d BL = four(down + j), B = four(down + j + 1), BR = four(down + j + 2);
    const V4d gx = ((TR - TL) + (BR - BL)) + (R - L) * 2.0;
    const V4d gy = (BL + 2.0 * B + BR) - (TL + 2.0 * T + TR);
    const V4d sum = gx * gx + gy * gy;
    V4d e;
    for (int k = 0; k < 4; ++k) e[k] = std::sqrt(sum[k]);
    e = e / kSobelScale;
    four_clamp01(e);
    four(out + j) = white ? e * m : m - e * m;
  }
}

}  // namespace

double edge_luma_tap(const double* buffer, int32_t width, int32_t height, int32_t x, int32_t y,
                     double value_max) {
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  return edge_luma(buffer + (static_cast<int64_t>(y) * width + x) * kImageChannels, value_max);
}

void filter_solarize(const char* destination, const char* source, int32_t in_place,
                     double threshold) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  const double m = f.value_max;
  const double t = std::isnan(threshold) ? m / 2 : threshold;
  filter_element_frame_run(destination, f, false,
                           [&](int32_t, int32_t, const double* in, double* out) {
                             for (int c = 0; c < 3; ++c) out[c] = in[c] > t ? m - in[c] : in[c];
                           });
}

void filter_find_edges(const char* destination, const char* source, int32_t in_place,
                       const char* mode) {
  (void)in_place;
  ElementFrame f;
  if (!filter_element_frame_begin(destination, source, &f)) return;
  const int32_t lines = parse_edge_lines(mode);
  const bool white = lines == kEdgeWhite;
  const double m = f.value_max;
  const int32_t w = f.width, h = f.height;
  // The edge strength at (x, y) from the luminance table, replicated at the borders.
  auto edge_at = [&](const double* luma, int32_t x, int32_t y) {
    const size_t up = static_cast<size_t>(std::max(y - 1, 0)) * w;
    const size_t mid = static_cast<size_t>(y) * w;
    const size_t down = static_cast<size_t>(std::min(y + 1, h - 1)) * w;
    const int32_t l = std::max(x - 1, 0), r = std::min(x + 1, w - 1);
    const double TL = luma[up + l], T = luma[up + x], TR = luma[up + r];
    const double L = luma[mid + l], R = luma[mid + r];
    const double BL = luma[down + l], B = luma[down + x], BR = luma[down + r];
    // (TR + 2R + BR) - (TL + 2L + BL), summed as a separable 3 x 3 Sobel sums it (row
    // differences first), so the result is bit for bit that of OpenCV's Sobel.
    const double gx = ((TR - TL) + (BR - BL)) + (R - L) * 2;
    const double gy = (BL + 2 * B + BR) - (TL + 2 * T + TR);
    const double e = std::clamp(std::sqrt(gx * gx + gy * gy) / kSobelScale, 0.0, 1.0);
    return white ? e * m : m - e * m;
  };
  if (filter_plain_route()) {
    // Luminance of every pixel, taken once before the pixels are visited.
    rt::vector<double> luma;
    auto prepare = [&](const double* buf) {
      luma.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
          luma[static_cast<size_t>(j) * w + i] = edge_luma_tap(buf, w, h, i, j, m);
    };
    filter_element_frame_run_prepared(destination, f, false, prepare,
                                      [&](int32_t x, int32_t y, const double* buf, double* out) {
      out[0] = out[1] = out[2] = edge_at(luma.data(), x, y);
      out[3] = buf[(static_cast<int64_t>(y) * w + x) * kImageChannels + 3];
    }, false);
  } else {
    // No luminance table: a row goes in spans, the luminance of the span and one pixel each
    // side (the row's ends repeated, as edge_at repeats them) taken in the rows above, at
    // and below into columns on the stack, bytes through tables of their three terms and
    // other kinds four at a time. The edges then go four at a time.
    double byte_terms[3][256];
    for (int v = 0; v < 256; ++v) {
      const double unit = color_clamp01(static_cast<double>(v) / m);
      byte_terms[0][v] = 0.299 * unit;
      byte_terms[1][v] = 0.587 * unit;
      byte_terms[2][v] = 0.114 * unit;
    }
    filter_element_frame_run_rows(destination, f, false, [](const auto&) {},
                                  [&](const auto& picture, int32_t y, double* out) {
      using Slot = std::remove_cvref_t<decltype(*picture.px)>;
      const Slot* rows[3] = {picture.at(0, std::max(y - 1, 0)), picture.at(0, y),
                             picture.at(0, std::min(y + 1, h - 1))};
      alignas(32) double luma[3][kEdgeColumn], edges[kEdgeColumn], rgb[3][kEdgeColumn];
      for (int32_t x0 = 0; x0 < w; x0 += kEdgeSpan) {
        // The edges read two columns past their whole groups: the luminance is made up to
        // the group beyond.
        const int32_t n = std::min(kEdgeSpan, w - x0), mixed = (n + 3) / 4 * 4;
        for (int r = 0; r < 3; ++r) {
          for (int32_t j = 0; j < n + 2; ++j) {
            const Slot* p = rows[r] + static_cast<int64_t>(std::clamp(x0 - 1 + j, 0, w - 1)) * kImageChannels;
            if constexpr (std::is_same_v<Slot, uint8_t>) {
              luma[r][j] = byte_terms[0][p[0]] + byte_terms[1][p[1]] + byte_terms[2][p[2]];
            } else {
              for (int c = 0; c < 3; ++c) rgb[c][j] = sample_rows::channel_value(p[c]);
            }
          }
          if constexpr (std::is_same_v<Slot, uint8_t>) {
            for (int32_t j = n + 2; j < mixed + 4; ++j) luma[r][j] = 0;
          } else {
            for (int c = 0; c < 3; ++c)
              for (int32_t j = n + 2; j < mixed + 4; ++j) rgb[c][j] = 0;
            edge_luma_columns(mixed + 4, rgb[0], rgb[1], rgb[2], m, luma[r]);
          }
        }
        edge_columns(mixed, luma[0], luma[1], luma[2], m, white, edges);
        for (int32_t j = 0; j < n; ++j) {
          const int64_t e = static_cast<int64_t>(x0 + j) * kImageChannels;
          double* o = out + e;
          o[0] = o[1] = o[2] = edges[j];
          o[3] = sample_rows::channel_value(rows[1][e + 3]);
        }
      }
    });
  }
  if (lines < 0) {
    filter_note_word(kFilterNoteEdgeMode,
                     mode);
  }
}

void filter_cinemalook(const char* destination, const char* source, int32_t in_place,
                       double strength, double grain, double sat_strength, const char* preset) {
  const ArrayDesc* src = array_find_or_error(source);
  if (std::isnan(strength)) strength = 60;
  if (std::isnan(sat_strength)) sat_strength = -20;
  const bool grain_on = !std::isnan(grain) && grain != 0;
  if (src->width < 0 || src->height < 0) rt_raise_error(kFilterMsgInvalidMeta);
  bool clamped = false;
  if (strength < 0 || strength > 100) {
    strength = strength < 0 ? 0 : 100;
    clamped = true;
  }
  if (sat_strength < -100 || sat_strength > 100) {
    sat_strength = sat_strength < -100 ? -100 : 100;
    clamped = true;
  }
  if (clamped) {
    log_note(kFilterNoteCinemaStrength);
  }
  int32_t code = parse_cinema_preset(preset);
  if (code < 0) {
    filter_note_word(kFilterNoteCinemaPreset,
                     preset);
    code = kCinemaClassic;
  }
  const CinemaGrade g = cinema_grade(code, strength, sat_strength);
  const double no_centre = rt_null_value();
  image_exposure(destination, source, in_place != 0 ? 1 : 0, g.exposure);
  image_contrast_simple(destination, destination, 1, 0, nullptr, g.contrast, 0, no_centre);
  image_highlight(destination, destination, 1, g.highlight);
  image_shadow(destination, destination, 1, g.shadow);
  image_colortemperature(destination, destination, 1, g.temperature);
  image_tint(destination, destination, 1, g.tint);
  image_saturation(destination, destination, 1, 0, nullptr, g.saturation);
  if (grain_on) filter_tvnoise(destination, destination, 1, 0.12 * strength + 6, 1, 0.2 * strength + 18);
}
