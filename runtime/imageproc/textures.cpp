/*
 * Draws a tiled ground plane, a textured sphere and two colour-keyed pastes onto a destination
 * array, with the colour distance, key alpha, unmixing and spill arithmetic that the keys use.
 * Each drawing command checks its arguments, copies the source pixels to a buffer of doubles,
 * calls array_make_unique on the destination and then writes pixel by pixel through put. The
 * argument checks come before the copy, so an error raised there leaves no buffer behind, and they
 * count on rt_raise_error not coming back. Reading from the copy keeps the input stable even when
 * source and destination are the same array. A command gives -1 after drawing and the null value
 * when no part of the picture can land.
 */
#include "runtime/imageproc/textures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/color_models.h"

namespace {

// kModelNone stands for a missing or unknown word; both key commands raise an error on it before
// any pixel work.
enum KeyModel : int32_t { kModelNone = -1, kModelRgb, kModelHsl, kModelHsv, kModelYuv, kModelLab };

KeyModel parse_model(const char* word) {
  if (!word) return kModelNone;
  if (text_ascii_equal_nocase(word, "RGB")) return kModelRgb;
  if (text_ascii_equal_nocase(word, "HSL")) return kModelHsl;
  if (text_ascii_equal_nocase(word, "HSV") || text_ascii_equal_nocase(word, "HSB")) return kModelHsv;
  if (text_ascii_equal_nocase(word, "YUV")) return kModelYuv;
  if (text_ascii_equal_nocase(word, "LAB")) return kModelLab;
  return kModelNone;
}

// Guarantees a finite divisor above zero: NaN, infinity, 0 and negative maxima all become 255.
double unit_max(double value_max) {
  return std::isfinite(value_max) && value_max > 0 ? value_max : 255.0;
}

// The bounds themselves count as inside. Both comparisons are false for NaN, so the opacity and
// lighting tests pair this with isfinite.
bool outside(double v, double lo, double hi) { return v < lo || v > hi; }

// The source's first width x height x 4 elements as doubles (one tracked allocation).
double* snapshot(const ArrayDesc* source) {
  // The caller must have compared usable() with this count first, and must release the result with
  // mem_free.
  const int64_t n = static_cast<int64_t>(source->width) * source->height * 4;
  auto* out = static_cast<double*>(mem_alloc(static_cast<size_t>(n) * sizeof(double)));
  // Slot numbers start at the array option base, whereas the copy starts at 0.
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < n; ++i) out[i] = array_slot_number(source, base + i);
  return out;
}

// Composites one colour onto destination pixel x, y; a pixel whose cells lie beyond the
// storage is outside.
void put(ArrayDesc* dest, int64_t x, int64_t y, double r, double g, double b, double a,
         int32_t mode) {
  const int64_t cell = pix_cell(dest, x, y);
  if (cell >= 0) pix_blend_pixel_with(dest, cell, r, g, b, a, mode, 1.0);
}

// floor(v) held in the 32-bit range, then its remainder by n made non-negative: always a
// valid index 0 .. n - 1.
int32_t floor_mod(double v, int32_t n) {
  const int64_t f = draw_floor_index(v, INT32_MIN + 1LL, INT32_MAX - 1LL);
  // The remainder takes the sign of f, so it needs lifting when negative: v = -0.5 with n = 8
  // floors to -1, leaves -1 and becomes 7. n must be positive.
  int64_t m = f % n;
  if (m < 0) m += n;
  return static_cast<int32_t>(m);
}

int64_t usable(const ArrayDesc* a) { return pix_usable_element_count(a); }

// The dominant channel of a key: G, then B, then R on ties (0 R, 1 G, 2 B).
int dominant_channel(double kr, double kg, double kb) {
  if (kg >= kr && kg >= kb) return 1;
  if (kb >= kr && kb >= kg) return 2;
  return 0;
}

// Scales the channels to the unit range before converting, so a key given in model units can be
// compared whatever maximum the source uses. RGB and an unknown model pass the scaled channels
// through.
void to_model(KeyModel model, double r, double g, double b, double value_max, double* c1,
              double* c2, double* c3) {
  const double m = unit_max(value_max);
  r /= m;
  g /= m;
  b /= m;
  switch (model) {
    case kModelHsl: color_rgb_to_hsl(r, g, b, c1, c2, c3); break;
    case kModelHsv: color_rgb_to_hsv(r, g, b, c1, c2, c3); break;
    case kModelYuv: color_rgb_to_yuv(r, g, b, c1, c2, c3); break;
    case kModelLab: color_rgb_to_lab(r, g, b, c1, c2, c3); break;
    default: *c1 = r; *c2 = g; *c3 = b; break;
  }
}

// Weighted distance in model units, with lightness or luma counting far less than colour so that
// shadows on a backdrop stay close to the key. RGB and an unknown model add nothing and give 0;
// the second key uses chroma_rgb_key_alpha for RGB instead.
double distance_of(KeyModel model, double k1, double k2, double k3, double r, double g, double b,
                   double value_max) {
  double c1 = 0, c2 = 0, c3 = 0;
  to_model(model, r, g, b, value_max, &c1, &c2, &c3);
  double sum = 0;
  if (model == kModelHsl || model == kModelHsv) {
    // The smaller saturation scales the hue term, since hue means little in a near-grey colour; a
    // sample with no saturation drops the term altogether. With both saturations at 1 and hues 90
    // degrees apart, dh is 0.5 and the HSL term is 2.2 * 0.25 = 0.55, a distance of about 0.74.
    double sigma = std::fmin(c2, k2);
    sigma = sigma < 0 ? 0 : sigma > 1 ? 1 : sigma;
    const double dh = color_hue_distance(c1, k1);
    if (model == kModelHsl) {
      sum = 2.2 * sigma * dh * dh + 1.5 * (c2 - k2) * (c2 - k2) + 0.35 * (c3 - k3) * (c3 - k3);
    } else {
      sum = 2.0 * sigma * dh * dh + 1.6 * (c2 - k2) * (c2 - k2) + 0.28 * (c3 - k3) * (c3 - k3);
    }
  } else if (model == kModelYuv) {
    // The divisors are the limits that check_model_ranges sets for these components, which puts
    // both on a common scale. A difference of 0.06 in c2 alone gives du = 0.1 and a distance of
    // about 0.116, just under the default soft end of 0.12.
    const double du = (c2 - k2) / 0.6, dv = (c3 - k3) / 0.7;
    sum = 0.18 * (c1 - k1) * (c1 - k1) + 1.35 * du * du + 1.35 * dv * dv;
  } else if (model == kModelLab) {
    const double dl = (c1 - k1) / 100, da = (c2 - k2) / 128, db = (c3 - k3) / 128;
    sum = 0.2 * dl * dl + 1.45 * da * da + 1.45 * db * db;
  }
  return std::sqrt(sum < 0 ? 0 : sum);
}

// The clipped paste rectangle of the chroma keys; false when nothing falls on the destination.
struct Placement {
  // x, y is the unclipped top-left corner and may be negative. The dx and dy bounds are
  // destination pixels with the end excluded, so dx0 - x is the first source column to read.
  int64_t x, y, dx0, dy0, dx1, dy1;
};
bool place(const ArrayDesc* dest, const ArrayDesc* source, int32_t x, int32_t y,
           const char* coord_word, Placement* p) {
  int32_t px = x, py = y;
  // Only the word MATH turns the point from user coordinates into pixels; a null or different word
  // leaves it as pixels. Either way it is the top-left corner of the paste.
  if (coord_word && text_ascii_equal_nocase(coord_word, "MATH")) {
    draw_user_to_pixel(&dest->draw, x, y, &px, &py);
  }
  p->x = px;
  p->y = py;
  // With px = -3, a source 10 wide and a destination 5 wide, dx0 is 0 and dx1 is min(7, 5) = 5, so
  // five columns are pasted, starting at source column 3. The end is summed in 64 bits because px
  // + width can pass the 32-bit range.
  p->dx0 = px > 0 ? px : 0;
  p->dy0 = py > 0 ? py : 0;
  p->dx1 = std::min<int64_t>(static_cast<int64_t>(px) + source->width, dest->width);
  p->dy1 = std::min<int64_t>(static_cast<int64_t>(py) + source->height, dest->height);
  return p->dx1 - p->dx0 >= 1 && p->dy1 - p->dy0 >= 1;
}

// limit is the tolerance of the first key or the soft end of the second; it is held to 1 for HSL
// and HSV only. RGB keys are not range-checked here.
void check_model_ranges(KeyModel model, double k1, double k2, double k3, double limit,
                        const char* hs_message, const char* yuv_message, const char* lab_message) {
  if ((model == kModelHsl || model == kModelHsv) &&
      (outside(k1, 0, 360) || outside(k2, 0, 1) || outside(k3, 0, 1) || limit > 1)) {
    rt_raise_error(hs_message);
  }
  if (model == kModelYuv && (outside(k1, 0, 1) || outside(k2, -0.6, 0.6) || outside(k3, -0.7, 0.7))) {
    rt_raise_error(yuv_message);
  }
  if (model == kModelLab && (outside(k1, 0, 100) || outside(k2, -128, 128) || outside(k3, -128, 128))) {
    rt_raise_error(lab_message);
  }
}

}  // namespace

// --- Pure functions --------------------------------------------------------------------------

double smoothstep_unit(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // The cubic has zero slope at both ends, so the ramp joins its flat parts without a kink; x =
  // 0.25 gives 0.0625 * 2.5 = 0.15625.
  return x * x * (3 - 2 * x);
}

// Turns a key distance into the share of the pixel to keep: 0 removes it, 1 keeps it whole. A
// distance that is not finite keeps the pixel. With s0 = 10 and s1 = 50, d = 20 lies a quarter of
// the way and gives 0.15625.
double chroma_soft_ramp(double d, double s0, double s1) {
  if (!std::isfinite(d)) return 1;
  if (d <= s0) return 0;
  // With s0 equal to s1 the ramp is a hard step, and this test also keeps the division below from
  // meeting a zero width.
  if (s0 >= s1 || d >= s1) return 1;
  return smoothstep_unit((d - s0) / (s1 - s0));
}

double color_hue_distance(double a, double b) {
  double e = std::fabs(color_wrap_hue(a) - color_wrap_hue(b));
  // Takes the shorter way round the circle: hues 350 and 10 differ by 340, which becomes 20 and
  // returns about 0.11. Opposite hues give 1.
  if (e > 180) e = 360 - e;
  return e / 180;
}

double color_distance(const char* model, double k1, double k2, double k3, double r, double g,
                      double b, double value_max) {
  return distance_of(parse_model(model), k1, k2, k3, r, g, b, value_max);
}

// The RGB value is in the source's channel units, because chroma_rgb_key_alpha compares raw
// channels; the others are distances from distance_of. An unknown word gets the same 0.22 as HSL,
// HSV and LAB.
double chroma_default_soft_end(const char* model) {
  switch (parse_model(model)) {
    case kModelRgb: return 96;
    case kModelYuv: return 0.12;
    default: return 0.22;
  }
}

// A box test: each component must lie within the tolerance on its own, bounds included. A NaN
// component fails its comparison, so the pixel does not match and stays in the picture.
bool chroma_key_match(const char* model_word, double k1, double k2, double k3, double tolerance,
                      double r, double g, double b, double value_max) {
  const KeyModel model = parse_model(model_word);
  // RGB is compared before any scaling, so its tolerance is in channel units; the other models
  // compare the converted components.
  if (model == kModelRgb) {
    return std::fabs(r - k1) <= tolerance && std::fabs(g - k2) <= tolerance &&
           std::fabs(b - k3) <= tolerance;
  }
  if (model == kModelNone) return false;
  double c1 = 0, c2 = 0, c3 = 0;
  to_model(model, r, g, b, value_max, &c1, &c2, &c3);
  if (model == kModelHsl || model == kModelHsv) {
    // Hue is compared as a fraction of a turn so that one tolerance serves hue, saturation and
    // lightness: 0.1 allows 36 degrees. Going round the circle caps the difference at half a turn.
    double e = std::fabs(color_wrap_hue(c1) / 360 - color_wrap_hue(k1) / 360);
    if (e > 0.5) e = 1 - e;
    return e <= tolerance && std::fabs(c2 - k2) <= tolerance && std::fabs(c3 - k3) <= tolerance;
  }
  return std::fabs(c1 - k1) <= tolerance && std::fabs(c2 - k2) <= tolerance &&
         std::fabs(c3 - k3) <= tolerance;
}

double chroma_rgb_key_alpha(double kr, double kg, double kb, double r, double g, double b,
                            double soft_start, double soft_end) {
  const double key[3] = {kr, kg, kb}, px[3] = {r, g, b};
  const int dom = dominant_channel(kr, kg, kb);
  // A key whose strongest channel is not above 0, black for instance, has no colour to key on, so
  // each pixel is kept.
  if (!(key[dom] > 0)) return 1;
  // The dominant channel counts only when the pixel falls short of the key; more of it than the
  // key has does not add distance. The other two count in both directions, and the largest wins:
  // key (0, 255, 0) and pixel (40, 200, 10) give 55.
  double d = key[dom] - px[dom];
  for (int c = 0; c < 3; ++c) {
    if (c == dom) continue;
    const double e = std::fabs(px[c] - key[c]);
    // A NaN is taken over on purpose: no later e > d can replace it, and chroma_soft_ramp then
    // returns 1.
    if (e > d || std::isnan(e)) d = e;
  }
  return chroma_soft_ramp(d, soft_start, soft_end);
}

// This and the three functions after it differ only in the model word; each feeds color_distance
// into chroma_soft_ramp, so the soft limits are in the units of distance_of.
double chroma_hsl_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end) {
  return chroma_soft_ramp(color_distance("HSL", k1, k2, k3, r, g, b, value_max), soft_start, soft_end);
}
double chroma_hsv_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end) {
  return chroma_soft_ramp(color_distance("HSV", k1, k2, k3, r, g, b, value_max), soft_start, soft_end);
}
double chroma_yuv_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end) {
  return chroma_soft_ramp(color_distance("YUV", k1, k2, k3, r, g, b, value_max), soft_start, soft_end);
}
double chroma_lab_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end) {
  return chroma_soft_ramp(color_distance("LAB", k1, k2, k3, r, g, b, value_max), soft_start, soft_end);
}

void chroma_lab_to_srgb(double l, double a, double b, double* r, double* g, double* b_out) {
  const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  // Below these limits the CIE curve is a straight line instead of a cube. The test l > 8 is the
  // same switch written for lightness, as k * e = 8.
  const double e = 0.008856451679035631, k = 903.2962962962963;
  const double fx3 = fx * fx * fx, fz3 = fz * fz * fz;
  const double xr = fx3 > e ? fx3 : (116 * fx - 16) / k;
  const double yr = l > 8 ? fy * fy * fy : l / k;
  const double zr = fz3 > e ? fz3 : (116 * fz - 16) / k;
  // The factors are the D65 white point, so l = 100 with a = b = 0 comes out as white, about 1 in
  // each channel. Results are not clamped here; chroma_key_to_source_rgb does that for the key.
  const double x = 0.95047 * xr, y = yr, z = 1.08883 * zr;
  double c[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                 -0.969266 * x + 1.8760108 * y + 0.041556 * z,
                 0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
  // Negative channels from colours outside sRGB take the linear branch, so pow is not given a
  // negative base.
  for (double& v : c) v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  if (r) *r = c[0];
  if (g) *g = c[1];
  if (b_out) *b_out = c[2];
}

void chroma_key_to_source_rgb(const char* model_word, double k1, double k2, double k3,
                              double value_max, double* r, double* g, double* b) {
  const KeyModel model = parse_model(model_word);
  double c[3] = {k1, k2, k3};
  // An RGB key is already in source units and passes through untouched. The other models yield
  // unit values, which are cleaned of non-finite results, clamped and only then scaled to the
  // source's maximum.
  if (model != kModelRgb) {
    switch (model) {
      case kModelHsl: color_hsl_to_rgb(k1, k2, k3, &c[0], &c[1], &c[2]); break;
      case kModelHsv: color_hsv_to_rgb(k1, k2, k3, &c[0], &c[1], &c[2]); break;
      case kModelYuv: color_yuv_to_rgb(k1, k2, k3, &c[0], &c[1], &c[2]); break;
      default: chroma_lab_to_srgb(k1, k2, k3, &c[0], &c[1], &c[2]); break;
    }
    const double m = unit_max(value_max);
    for (double& v : c) {
      if (!std::isfinite(v)) v = 0;
      v = (v < 0 ? 0 : v > 1 ? 1 : v) * m;
    }
  }
  if (r) *r = c[0];
  if (g) *g = c[1];
  if (b) *b = c[2];
}

// Treats the pixel as keep * foreground + (1 - keep) * key and solves for the foreground. With
// keep = 0.5, a key channel of 200 and a pixel channel of 150, the result is (150 - 100) / 0.5 =
// 100.
void chroma_unmix_key(double kr, double kg, double kb, double keep, double value_max, double* r,
                      double* g, double* b) {
  // At keep = 1 there is no key colour to take out, and a tiny keep would blow up the division, so
  // both leave the pixel unchanged.
  if (!std::isfinite(keep) || keep < 0.000000001 || keep >= 1) return;
  double* ch[3] = {r, g, b};
  const double key[3] = {kr, kg, kb};
  for (int c = 0; c < 3; ++c) {
    double v = (*ch[c] - (1 - keep) * key[c]) / keep;
    if (!std::isfinite(v)) v = 0;
    *ch[c] = v < 0 ? 0 : v > value_max ? value_max : v;
  }
}

void chroma_suppress_spill(double kr, double kg, double kb, double spill, double keep, double* r,
                           double* g, double* b) {
  // A fully kept pixel is left alone, so foreground areas of the key's own hue hold their colour;
  // the effect grows as keep falls.
  if (!(spill > 0) || keep >= 1) return;
  const double p = spill * (1 - keep);
  if (!(p > 0)) return;
  double* ch[3] = {r, g, b};
  const int dom = dominant_channel(kr, kg, kb);
  const int o1 = dom == 0 ? 1 : 0, o2 = dom == 2 ? 1 : 2;
  // Only the excess of the key's dominant channel over the stronger of the other two is treated as
  // spill. For a green key, spill 1, keep 0.5 and pixel (50, 90, 60), the excess is 30 and p is
  // 0.5: green falls to 75, and 3 goes to each of the others, giving (53, 75, 63).
  const double limit = std::fmax(*ch[o1], *ch[o2]);
  const double e = *ch[dom] - limit;
  if (e > 0) {
    *ch[dom] = limit + e * (1 - p);
    *ch[o1] += e * p * 0.2;
    *ch[o2] += e * p * 0.2;
  }
}

// --- The four modes --------------------------------------------------------------------------

double cmd_draw_ground_texture(const char* destination, const char* tile_name, int32_t horizon,
                               int32_t cx, double ox, double oz, double s, double opacity,
                               int32_t draw_mode) {
  ArrayDesc* dest = array_find_or_error(destination);
  ArrayDesc* tile = array_find_or_error(tile_name);
  if (dest->width < 1 || dest->height < 1) rt_raise_error(kDrawMsgGroundDestination);
  if (tile->width < 1 || tile->height < 1) rt_raise_error(kDrawMsgGroundTile);
  // Written as a negated comparison so that NaN is refused too; the opacity test works the same
  // way.
  if (!(s > 0) || !std::isfinite(s)) rt_raise_error(kDrawMsgGroundScale);
  if (!(opacity >= 0 && opacity <= 1)) rt_raise_error(kDrawMsgGroundOpacity);
  const int32_t tw = tile->width, th = tile->height;
  if (usable(tile) < static_cast<int64_t>(tw) * th * 4) rt_raise_error(kDrawMsgGroundTileShort);
  const int32_t W = dest->width, H = dest->height;
  // A horizon above the image starts drawing at row 0, but depth is still measured from the real
  // horizon below.
  const int64_t first = horizon > 0 ? horizon : 0;
  if (first >= H) return rt_null_value();
  const int32_t mode = draw_mode_or_default(dest, draw_mode);
  double* snap = snapshot(tile);
  array_make_unique(dest);
  for (int64_t y = first; y < H; ++y) {
    const int64_t n = y - static_cast<int64_t>(horizon) + 1;
    if (n <= 0) continue;
    // t runs from just above 0 at the horizon towards 1 at the bottom and stays below it. With H =
    // 109 and horizon = 10 the first row has t = 0.01 and the last 0.99, so for s = 1 the step k
    // goes from 100 tile pixels per screen pixel to about 1.
    double t = static_cast<double>(n) / static_cast<double>(static_cast<int64_t>(H) - horizon + 1);
    if (!(std::isfinite(t) && t > 0)) t = 0.000001;
    const double v = oz / th + s / t;
    if (!std::isfinite(v)) continue;
    double k = (1 / t) / s;
    if (!std::isfinite(k) || std::fabs(k) < 1e-12) k = 1;
    // A quarter of the depth coordinate is added to the column offset, so the pattern slants as it
    // recedes.
    const double c0 = v * 0.25 + ox;
    // Tile rows are read from the bottom up: with th = 64, v = 3.7 floors to 3 and picks row 60.
    const int32_t ty = th - 1 - floor_mod(v, th);
    for (int64_t x = 0; x < W; ++x) {
      // Column cx maps to c0 whatever the step, so it is the vanishing column; wrapping repeats
      // the tile on both sides.
      const int32_t tx = floor_mod(static_cast<double>(x - cx) * k + c0, tw);
      const double* p = snap + (static_cast<int64_t>(ty) * tw + tx) * 4;
      put(dest, x, y, p[0], p[1], p[2], p[3] * opacity, mode);
    }
  }
  mem_free(snap);
  return -1;
}

double cmd_draw_sphere_texture(const char* destination, const char* texture_name, int32_t cx,
                               int32_t cy, int32_t radius, double rotation, int32_t background,
                               double bg_r, double bg_g, double bg_b, double opacity,
                               int32_t lighting, double lx, double ly, double lz, double ambient,
                               double diffuse) {
  ArrayDesc* dest = array_find_or_error(destination);
  ArrayDesc* tex = array_find_or_error(texture_name);
  if (dest->width < 1 || dest->height < 1) rt_raise_error(kDrawMsgSphereDestination);
  if (tex->width < 1 || tex->height < 1) rt_raise_error(kDrawMsgSphereTexture);
  if (radius < 1) rt_raise_error(kDrawMsgSphereRadius);
  if (!std::isfinite(opacity) || outside(opacity, 0, 1)) rt_raise_error(kDrawMsgSphereOpacity);
  if (lighting) {
    if (!std::isfinite(lx) || !std::isfinite(ly) || !std::isfinite(lz)) {
      rt_raise_error(kDrawMsgSphereLightFinite);
    }
    if (!std::isfinite(ambient) || outside(ambient, 0, 1)) rt_raise_error(kDrawMsgSphereAmbient);
    if (!std::isfinite(diffuse) || outside(diffuse, 0, 1)) rt_raise_error(kDrawMsgSphereDiffuse);
    const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
    // Finite components can still overflow when squared, so the length is tested as well. The unit
    // vector makes the dot product with the surface normal a plain cosine.
    if (!(len > 0) || !std::isfinite(len)) rt_raise_error(kDrawMsgSphereLightZero);
    lx /= len;
    ly /= len;
    lz /= len;
  } else {
    lx = 0;
    ly = 0;
    lz = 1;
  }
  const int32_t tw = tex->width, th = tex->height;
  if (usable(tex) < static_cast<int64_t>(tw) * th * 4) rt_raise_error(kDrawMsgSphereTextureShort);
  double* snap = snapshot(tex);
  array_make_unique(dest);
  const double mt = unit_max(pix_value_max(tex));
  const double theta = M_PI * rotation / 180, c = std::cos(theta), s = std::sin(theta);
  const int64_t r = radius;
  // r is 64-bit, which keeps cx - r and cx + r from overflowing when the centre or radius is huge.
  const int64_t x0 = std::max<int64_t>(0, cx - r), x1 = std::min<int64_t>(cx + r, dest->width - 1);
  const int64_t y0 = std::max<int64_t>(0, cy - r), y1 = std::min<int64_t>(cy + r, dest->height - 1);
  // The sphere lies wholly off the destination; the copy already exists here and must be freed
  // before returning.
  if (x0 > x1 || y0 > y1) {
    mem_free(snap);
    return rt_null_value();
  }
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      const double nx = static_cast<double>(x - cx) / r, ny = static_cast<double>(y - cy) / r;
      const double q = nx * nx + ny * ny;
      if (q > 1) continue;
      // q <= 1 keeps the root real; nz is the depth of the near surface, so (nx, ny, nz) is the
      // unit normal.
      const double nz = std::sqrt(1 - q);
      // Turns the normal about the vertical axis and takes its longitude. At rotation 0 the centre
      // gives 0 and u = 0.5, the middle of the texture; at 90 degrees it gives -pi / 2 and u =
      // 0.25.
      double lambda = std::atan2(c * nx - s * nz, s * nx + c * nz);
      if (lambda < -M_PI) lambda += 2 * M_PI;
      if (lambda > M_PI) lambda -= 2 * M_PI;
      const double phi = std::asin(ny);
      double u = lambda / (2 * M_PI) + 0.5;
      u -= std::floor(u);
      if (u >= 1) u = 0;
      double v = 0.5 + phi / M_PI;
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      int64_t tx = static_cast<int64_t>(std::floor(u * tw)), ty = static_cast<int64_t>(std::floor(v * th));
      // The bottom pole has v = 1 and would index row th, one past the end, so the row is pulled
      // back to th - 1.
      tx = tx < 0 ? 0 : tx >= tw ? tw - 1 : tx;
      ty = ty < 0 ? 0 : ty >= th ? th - 1 : ty;
      const double* p = snap + (ty * tw + tx) * 4;
      double cr = p[0], cg = p[1], cb = p[2], ca = p[3];
      double an = ca / mt;
      // Without a background, transparent texels leave the destination as it was; with one they
      // are mixed over it and the pixel becomes opaque. A channel of 200 at a quarter alpha over
      // 100 gives 125.
      if (an <= 0 && !background) continue;
      if (background) {
        an = an < 0 ? 0 : an > 1 ? 1 : an;
        cr = cr * an + bg_r * (1 - an);
        cg = cg * an + bg_g * (1 - an);
        cb = cb * an + bg_b * (1 - an);
        ca = mt;
      }
      double dot = nx * lx + ny * ly + nz * lz;
      if (dot < 0) dot = 0;
      if (lighting) {
        // Surfaces turned away have dot = 0 and keep just the ambient part. Ambient 0.3 and
        // diffuse 0.8 reach 1.1 facing the light, which is cut to 1 so that lighting cannot
        // brighten the texture.
        double f = diffuse * dot + ambient;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        cr *= f;
        cg *= f;
        cb *= f;
      }
      put(dest, x, y, cr, cg, cb, opacity * ca, kBlendReplace);
    }
  }
  mem_free(snap);
  return -1;
}

namespace {

// Lets the shared checks raise each command's own wording. The tables in the two commands are
// filled by position, so the field order must match theirs.
struct ChromaMessages {
  const char* destination;
  const char* source;
  const char* model;
  const char* hs;
  const char* yuv;
  const char* lab;
  const char* small;
};

ArrayDesc* chroma_checked_pair(const char* destination, const char* source, const ChromaMessages& m,
                               ArrayDesc** src) {
  ArrayDesc* dest = array_find_or_error(destination);
  *src = array_find_or_error(source);
  if (dest->width < 1 || dest->height < 1) rt_raise_error(m.destination);
  if ((*src)->width < 1 || (*src)->height < 1) rt_raise_error(m.source);
  return dest;
}

// What both keys do after their checks: the draw mode, the source size check, the
// placement and a snapshot of the source; then pixel(r, g, b, a) for each source pixel that
// lands on the destination, which may change the colour and alpha and returns false to
// leave the pixel out; the rest are put in the draw mode. NULL when nothing lands, else -1.
template <typename Pixel>
double chroma_paste(ArrayDesc* dest, const ArrayDesc* src, int32_t x, int32_t y, int32_t draw_mode,
                    const char* coord_word, const char* small_message, Pixel pixel) {
  const int32_t mode = draw_mode_or_default(dest, draw_mode);
  const int32_t sw = src->width, sh = src->height;
  // Tested before the placement, so a source with too little storage raises an error even if the
  // paste would miss the destination.
  if (usable(src) < static_cast<int64_t>(sw) * sh * 4) rt_raise_error(small_message);
  Placement p{};
  if (!place(dest, src, x, y, coord_word, &p)) return rt_null_value();
  double* snap = snapshot(src);
  array_make_unique(dest);
  for (int64_t j = 0; j < p.dy1 - p.dy0; ++j) {
    for (int64_t i = 0; i < p.dx1 - p.dx0; ++i) {
      const int64_t sx = p.dx0 - p.x + i, sy = p.dy0 - p.y + j;
      const double* c = snap + (sy * sw + sx) * 4;
      // The pixel callback gets references to these locals, so its changes reach put without
      // touching the copy.
      double r = c[0], g = c[1], b = c[2], a = c[3];
      if (pixel(r, g, b, a)) put(dest, p.dx0 + i, p.dy0 + j, r, g, b, a, mode);
    }
  }
  mem_free(snap);
  return -1;
}

}  // namespace

double cmd_draw_chromakey(const char* destination, const char* source_name, int32_t x, int32_t y,
                          const char* model_word, double k1, double k2, double k3,
                          double tolerance, double opacity, int32_t draw_mode,
                          const char* coord_word) {
  static const ChromaMessages m = {kDrawMsgChromaKeyDestination, kDrawMsgChromaKeySource,
                                    kDrawMsgChromaKeyModel,       kDrawMsgChromaKeyHslRange,
                                    kDrawMsgChromaKeyYuvRange,    kDrawMsgChromaKeyLabRange,
                                    kDrawMsgChromaKeySourceShort};
  ArrayDesc* src = nullptr;
  ArrayDesc* dest = chroma_checked_pair(destination, source_name, m, &src);
  const KeyModel model = parse_model(model_word);
  if (model == kModelNone) rt_raise_error(m.model);
  // Tolerance has no upper limit here; check_model_ranges adds one for HSL and HSV.
  if (!std::isfinite(tolerance) || tolerance < 0) rt_raise_error(kDrawMsgChromaKeyTolerance);
  if (!std::isfinite(opacity) || outside(opacity, 0, 1)) rt_raise_error(kDrawMsgChromaKeyOpacity);
  check_model_ranges(model, k1, k2, k3, tolerance, m.hs, m.yuv, m.lab);
  const double ms = pix_value_max(src);
  return chroma_paste(dest, src, x, y, draw_mode, coord_word, m.small, [&](double& r, double& g, double& b, double& a) {
    // A hard key: matching pixels are left out, and the rest keep their colour with only alpha
    // scaled.
    if (chroma_key_match(model_word, k1, k2, k3, tolerance, r, g, b, ms)) return false;
    a *= opacity;
    return true;
  });
}

double cmd_draw_chromakey2(const char* destination, const char* source_name, int32_t x, int32_t y,
                           const char* model_word, double k1, double k2, double k3,
                           double soft_start, double soft_end, double spill, double opacity,
                           int32_t draw_mode, const char* coord_word) {
  static const ChromaMessages m = {kDrawMsgChromaKey2Destination, kDrawMsgChromaKey2Source,
                                    kDrawMsgChromaKey2Model,      kDrawMsgChromaKey2HslRange,
                                    kDrawMsgChromaKey2YuvRange,   kDrawMsgChromaKey2LabRange,
                                    kDrawMsgChromaKey2SourceShort};
  ArrayDesc* src = nullptr;
  ArrayDesc* dest = chroma_checked_pair(destination, source_name, m, &src);
  const KeyModel model = parse_model(model_word);
  if (model == kModelNone) rt_raise_error(m.model);
  if (!std::isfinite(soft_start) || soft_start < 0) rt_raise_error(kDrawMsgChromaKey2SoftStart);
  // A negative soft end asks for the model's default. It must be filled in before the next test,
  // so a soft start of 0.3 with HSL is refused against the default of 0.22.
  if (soft_end < 0) soft_end = chroma_default_soft_end(model_word);
  if (!std::isfinite(soft_end) || soft_start > soft_end) rt_raise_error(kDrawMsgChromaKey2SoftEnd);
  if (!std::isfinite(spill) || outside(spill, 0, 1)) rt_raise_error(kDrawMsgChromaKey2Spill);
  if (!std::isfinite(opacity) || outside(opacity, 0, 1)) rt_raise_error(kDrawMsgChromaKey2Opacity);
  check_model_ranges(model, k1, k2, k3, soft_end, m.hs, m.yuv, m.lab);
  const double ms = pix_value_max(src);
  double kr = 0, kg = 0, kb = 0;
  // Unmixing and spill work in the source's RGB whatever the model, so the key is converted once,
  // ahead of the pixel loop.
  chroma_key_to_source_rgb(model_word, k1, k2, k3, ms, &kr, &kg, &kb);
  return chroma_paste(dest, src, x, y, draw_mode, coord_word, m.small, [&](double& r, double& g, double& b, double& a) {
    double keep = model == kModelRgb ? chroma_rgb_key_alpha(k1, k2, k3, r, g, b, soft_start, soft_end)
                                     : chroma_soft_ramp(distance_of(model, k1, k2, k3, r, g, b, ms), soft_start, soft_end);
    if (keep <= 0) return false;
    if (keep > 1) keep = 1;
    // The key's share comes out first, and spill then works on the recovered foreground colour;
    // both depend on the same keep.
    chroma_unmix_key(kr, kg, kb, keep, ms, &r, &g, &b);
    chroma_suppress_spill(kr, kg, kb, spill, keep, &r, &g, &b);
    // With alpha 255, opacity 0.8 and keep 0.5 the pixel is put at alpha 102; one that ends at 0
    // is left out.
    a = a * opacity * keep;
    return a > 0;
  });
}
