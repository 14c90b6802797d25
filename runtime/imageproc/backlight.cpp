// BACKLIGHT: words, preset rows and lens adjustments into a FlareSetup, the three falloff
// shapes, the per-pixel light model and its compositing, run in the element-copy frame. Only
// pixels within reach of some flare element are evaluated; every other pixel is copied, as
// the model would leave it.
#include "runtime/imageproc/backlight.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/ascii.h"
#include "runtime/core/logs.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/hash_noise.h"

namespace {

// Lays a lens flare over a picture held as RGBA elements. filter_backlight replaces missing
// numbers, holds the strengths, turns the three words into codes and has flare_setup fold them
// into one FlareSetup, which stays unchanged while pixels are visited. flare_reach derives from it
// the circles that bound the light. Pixels outside them are copied; the others go through
// flare_light_at, which sums the elements, and flare_composite, which blends the sum over the
// source. flare_reach and flare_light_at must agree on where each element lies and how large it
// is; both take the ghosts from ghost_circle.
constexpr double kPi = 3.141592653589793;
// Radii, widths and lengths at or below this draw nothing.
constexpr double kTiny = 1e-9;
// Falloff exponents are at least this.
constexpr double kMinExponent = 0.05;
// Exponent of the halo and its fringes.
constexpr double kHaloExp = 3.6;
// Pixels added around every element's reach, so rounding never drops a lit pixel.
constexpr double kReachMargin = 2.0;

// A length that grows linearly with strength: with {42, 12}, strength 50 gives s = 0.5 and 42 *
// 0.5 + 12 = 33 pixels. At strength 0 the base remains, so the element shrinks but does not
// vanish.
struct Affine {
  double per_s, base;  // per_s * s + base pixels
};

// The rows below are filled by position, so a field added or moved here has to be added or moved
// in each of them. Colours are multiples of value_max and may exceed 1, as the 1.62 red of CRIMSON
// does.
struct PresetRow {
  Affine core, glow, halo;
  double core_exp, glow_exp;
  int32_t ghosts;
  double core_colour[3], core_alpha;
  double glow_colour[3], glow_alpha;
  double halo_colour[3], halo_alpha;
  double ghost_weight, ring_weight, spread_factor, fringe;
};

// Indexed by FlarePreset - 1.
constexpr PresetRow kPresetRows[] = {
    // CLASSIC
    {{42, 12}, {180, 40}, {320, 90}, 1.4, 2.2, 4, {1.0, 0.96, 0.88}, 0.55, {0.85, 0.72, 0.46}, 0.28,
     {0.35, 0.28, 0.18}, 0.1, 0.22, 0.1, 1, 0.14},
    // PHOTOSHOP
    {{30, 18}, {125, 55}, {220, 110}, 1.7, 2.6, 2, {1.0, 0.99, 0.97}, 0.82, {1.0, 0.86, 1.18}, 0.56,
     {0.52, 0.58, 0.86}, 0.22, 0.12, 0.26, 1.8, 0.34},
    // SOFT
    {{34, 15}, {180, 65}, {300, 130}, 1.9, 3.0, 2, {0.98, 0.99, 1.0}, 0.5, {0.7, 0.82, 1.0}, 0.34,
     {0.34, 0.44, 0.72}, 0.14, 0.07, 0.06, 1, 0.14},
    // CINEMATIC
    {{28, 16}, {135, 48}, {260, 135}, 1.35, 2.3, 3, {1.0, 0.95, 0.88}, 0.62, {0.92, 0.72, 0.48}, 0.28,
     {0.55, 0.36, 0.18}, 0.1, 0.22, 0.24, 1.5, 0.26},
    // HARD
    {{26, 11}, {110, 34}, {210, 85}, 1.0, 1.7, 5, {1.0, 0.97, 0.94}, 0.78, {0.9, 0.74, 0.52}, 0.32,
     {0.42, 0.31, 0.18}, 0.08, 0.28, 0.3, 1.35, 0.22},
    // PHOTOSHOPBLUE
    {{30, 18}, {132, 58}, {235, 118}, 1.7, 2.5, 2, {0.92, 0.98, 1.05}, 0.84, {0.72, 0.9, 1.28}, 0.62,
     {0.34, 0.54, 0.96}, 0.24, 0.14, 0.28, 2.2, 0.48},
    // PHOTOSHOPSUNSET
    {{31, 19}, {138, 60}, {245, 125}, 1.6, 2.35, 3, {1.06, 0.97, 0.86}, 0.84, {1.28, 0.88, 0.58}, 0.62,
     {0.9, 0.44, 0.2}, 0.24, 0.16, 0.3, 2.0, 0.44},
    // PHOTOSHOPRED
    {{34, 20}, {150, 68}, {280, 145}, 1.45, 2.15, 3, {1.18, 0.86, 0.68}, 0.88, {1.42, 0.66, 0.34}, 0.72,
     {1.08, 0.34, 0.1}, 0.32, 0.2, 0.36, 2.4, 0.56},
    // PHOTOSHOPCRIMSON
    {{36, 21}, {165, 72}, {305, 155}, 1.35, 2.0, 4, {1.26, 0.7, 0.42}, 0.92, {1.62, 0.44, 0.16}, 0.84,
     {1.28, 0.2, 0.02}, 0.4, 0.24, 0.42, 2.8, 0.68},
    // PHOTOSHOPMAGMA
    {{34, 20}, {158, 70}, {292, 150}, 1.4, 2.08, 4, {1.22, 0.82, 0.46}, 0.9, {1.54, 0.72, 0.18}, 0.8,
     {1.18, 0.38, 0.03}, 0.36, 0.22, 0.4, 2.6, 0.62},
};
// Ties the number of rows to the last preset code, because flare_setup indexes with preset - 1. A
// preset added after MAGMA needs its own row and its name in this check.
static_assert(sizeof kPresetRows / sizeof kPresetRows[0] == kFlarePhotoshopMagma);

struct FlareWord {
  const char* text;
  int32_t code;
};

constexpr FlareWord kBlendWords[] = {
    {"SCREEN", kFlareScreen}, {"スクリーン", kFlareScreen}, {"ADD", kFlareAdd}, {"加算", kFlareAdd}};

constexpr FlareWord kPresetWords[] = {
    {"CLASSIC", kFlareClassic},
    {"NORMAL", kFlareClassic},
    {"標準", kFlareClassic},
    {"クラシック", kFlareClassic},
    {"PHOTOSHOP", kFlarePhotoshop},
    {"PHOTOSHOPWHITE", kFlarePhotoshop},
    {"白寄り", kFlarePhotoshop},
    {"フォトショップ", kFlarePhotoshop},
    {"フォトショップ白", kFlarePhotoshop},
    {"SOFT", kFlareSoft},
    {"ソフト", kFlareSoft},
    {"CINEMATIC", kFlareCinematic},
    {"シネマ", kFlareCinematic},
    {"HARD", kFlareHard},
    {"ハード", kFlareHard},
    {"PHOTOSHOPBLUE", kFlarePhotoshopBlue},
    {"青寄り", kFlarePhotoshopBlue},
    {"フォトショップ青", kFlarePhotoshopBlue},
    {"PHOTOSHOPSUNSET", kFlarePhotoshopSunset},
    {"夕焼け寄り", kFlarePhotoshopSunset},
    {"フォトショップ夕焼け", kFlarePhotoshopSunset},
    {"PHOTOSHOPRED", kFlarePhotoshopRed},
    {"REDDWARF", kFlarePhotoshopRed},
    {"赤寄り", kFlarePhotoshopRed},
    {"赤色矮星", kFlarePhotoshopRed},
    {"フォトショップ赤", kFlarePhotoshopRed},
    {"PHOTOSHOPCRIMSON", kFlarePhotoshopCrimson},
    {"CRIMSON", kFlarePhotoshopCrimson},
    {"深赤", kFlarePhotoshopCrimson},
    {"クリムゾン", kFlarePhotoshopCrimson},
    {"フォトショップ深赤", kFlarePhotoshopCrimson},
    {"PHOTOSHOPMAGMA", kFlarePhotoshopMagma},
    {"MAGMA", kFlarePhotoshopMagma},
    {"マグマ", kFlarePhotoshopMagma},
    {"溶岩", kFlarePhotoshopMagma},
    {"フォトショップマグマ", kFlarePhotoshopMagma},
};

// NORMAL and 標準 also stand in the preset table with another meaning, so each choice has to be
// looked up in its own table.
constexpr FlareWord kLensWords[] = {
    {"NORMAL", kLensNormal},         {"標準", kLensNormal},
    {"WIDE", kLensWide},             {"広角", kLensWide},
    {"TELE", kLensTele},             {"望遠", kLensTele},
    {"ANAMORPHIC", kLensAnamorphic}, {"アナモルフィック", kLensAnamorphic},
    {"STAR4", kLensStar4},           {"4本線", kLensStar4},
    {"STAR6", kLensStar6},           {"6本線", kLensStar6},
    {"NONE", kLensNone},             {"なし", kLensNone},
};

// Only a missing or empty word yields the fallback. An unknown one yields -1, which lets
// filter_backlight log the word before it substitutes the default.
template <size_t N>
int32_t parse_word(const char* word, const FlareWord (&words)[N], int32_t fallback) {
  if (!text_given(word)) return fallback;
  for (const FlareWord& w : words)
    if (image_word_is(word, w.text)) return w.code;
  return -1;
}

// Holds v in 0..100; true when it moved.
bool hold_percent(double& v) {
  // A NaN fails both comparisons here and would come out as 100, so callers replace NaN first. -5
  // becomes 0 and 130 becomes 100, both returning true; 0 and 100 themselves pass untouched.
  if (v >= 0 && v <= 100) return false;
  v = v < 0 ? 0 : 100;
  return true;
}

// Expects t above 0, which each caller tests beforehand. The floor on the exponent keeps the curve
// falling towards the edge even for an exponent of 0 or less.
double falloff_power(double t, double exponent) {
  return std::pow(t, std::max(exponent, kMinExponent));
}

// Centre and radius of ghost k.
void ghost_circle(const FlareSetup& f, int32_t k, double* cx, double* cy, double* radius,
                  double* exponent) {
  // t runs strictly between 0 and 1: four ghosts give 0.2, 0.4, 0.6 and 0.8. ghost_count must be
  // the value after the lens adjustment, as a different count moves all the ghosts.
  const double t = static_cast<double>(k + 1) / (f.ghost_count + 1);
  // Positions are multiples of the distance from light to image centre, where 1 is the centre
  // itself. With 1.45 and four ghosts they are 0.59, 0.88, 1.17 and 1.46, so the last two lie on
  // the far side of the centre.
  const double reach = f.lens == kLensWide ? 1.65 : f.lens == kLensTele ? 1.1 : 1.45;
  *cx = f.lx + f.ux * f.len * (reach * t + 0.3);
  *cy = f.ly + f.uy * f.len * (reach * t + 0.3);
  *radius = 20 * f.s + 55 * (1 - t) + 18;
  // Every second ghost is smaller. With s = 1 and four ghosts, ghost 0 has radius 20 + 44 + 18 =
  // 82, and ghost 1 has (20 + 33 + 18) * 0.7 = 49.7.
  if (k % 2 == 1) *radius *= 0.7;
  *exponent = 2.5 * t + 2;
}

// The CINEMATIC preset brings its streak along under any lens, even NONE, which by itself only
// removes the ghosts.
bool has_streak(const FlareSetup& f) {
  return f.lens == kLensAnamorphic || f.preset == kFlareCinematic;
}
bool has_star(const FlareSetup& f) { return f.lens == kLensStar4 || f.lens == kLensStar6; }

// Circles that hold every element of the flare: a pixel outside all of them receives no
// light. At most the light's own, four fringes, the ring, the streaks and one per ghost.
struct FlareReach {
  // add does not check this bound. Seven circles are not ghosts, and the largest ghost count is 6
  // (HARD's 5 plus 1 for WIDE), so 13 are used at most; a preset row with more than 8 ghosts would
  // overrun the arrays under WIDE.
  static constexpr int kMaxCircles = 16;
  double cx[kMaxCircles], cy[kMaxCircles], radius[kMaxCircles];
  int count = 0;
  void add(double x, double y, double r) {
    cx[count] = x;
    cy[count] = y;
    radius[count] = r + kReachMargin;
    ++count;
  }
};

// Repeats the centres and radii that flare_light_at uses, so any change to an element there has to
// be made here too. A circle that is too small would leave lit pixels as plain copies, with a hard
// edge; one that is too large only costs time.
FlareReach flare_reach(const FlareSetup& f) {
  FlareReach reach;
  const double sigma = f.spread;
  // Core, glow and halo share the light as their centre, so the largest of the three radii covers
  // them all.
  reach.add(f.lx, f.ly, std::max({f.core_radius, f.glow_radius, f.halo_radius}));
  reach.add(f.lx - f.px * sigma, f.ly - f.py * sigma, 0.98 * f.glow_radius);
  reach.add(f.lx + f.px * sigma, f.ly + f.py * sigma, 1.02 * f.glow_radius);
  reach.add(f.lx - 1.2 * f.px * sigma, f.ly - 1.2 * f.py * sigma, 0.98 * f.halo_radius);
  reach.add(f.lx + 1.2 * f.px * sigma, f.ly + 1.2 * f.py * sigma, 1.02 * f.halo_radius);
  reach.add(f.lx, f.ly, f.ring_radius + f.ring_width);
  if (has_streak(f) || has_star(f)) {
    const double length = 1.4 * f.streak_length;  // the longest streak of any kind
    // A streak is a rectangle around the light, reaching length along and width across to either
    // side. The half diagonal encloses it at any angle, so one circle serves all the streaks and
    // star beams.
    reach.add(f.lx, f.ly, std::sqrt(length * length + f.streak_width * f.streak_width));
  }
  for (int32_t k = 0; k < f.ghost_count; ++k) {
    double cx, cy, radius, exponent;
    ghost_circle(f, k, &cx, &cy, &radius, &exponent);
    reach.add(cx, cy, radius);
  }
  return reach;
}

}  // namespace

int32_t parse_flare_blend(const char* word) { return parse_word(word, kBlendWords, kFlareScreen); }
int32_t parse_flare_preset(const char* word) {
  return parse_word(word, kPresetWords, kFlareClassic);
}
int32_t parse_flare_lens(const char* word) { return parse_word(word, kLensWords, kLensNormal); }

// Falls from 1 at the centre to 0 at the radius. With radius 54, distance 27 and exponent 1.4 the
// result is 0.5 ^ 1.4, about 0.38.
double flare_radial_falloff(double x, double y, double cx, double cy, double radius,
                            double exponent) {
  const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  // Written as a negated comparison so that a NaN radius also gives 0.
  if (!(radius > kTiny)) return 0;
  const double t = 1 - d / radius;
  return t > 0 ? falloff_power(t, exponent) : 0;
}

// Peaks on the circle itself and fades equally inwards and outwards. With radius 145.3 and width
// 18, a pixel at distance 154.3 is 9 off the circle, so t = 0.5.
double flare_ring_falloff(double x, double y, double cx, double cy, double radius, double width,
                          double exponent) {
  const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  if (!(radius > kTiny) || !(width > kTiny)) return 0;
  const double t = 1 - std::fabs(d - radius) / width;
  return t > 0 ? falloff_power(t, exponent) : 0;
}

// Rotates the offset from the centre into the streak's own axes and takes absolute values, so the
// four quadrants behave alike. length and width are half extents, measured from the centre.
double flare_streak_falloff(double x, double y, double cx, double cy, double angle,
                            double length, double width, double exponent) {
  if (!(length > kTiny) || !(width > kTiny)) return 0;
  const double a = x - cx, b = y - cy;
  const double theta = angle * kPi / 180;
  const double along = std::fabs(a * std::cos(theta) + b * std::sin(theta));
  const double across = std::fabs(-a * std::sin(theta) + b * std::cos(theta));
  if (along > length || across > width) return 0;
  const double ta = 1 - along / length, tc = 1 - across / width;
  // Catches the exact edge, where the check above still lets along == length or across == width
  // through, and any NaN.
  if (!(ta > 0) || !(tc > 0)) return 0;
  return falloff_power(ta, exponent) * std::pow(tc, 0.65);
}

// Resolves the settings in a fixed order: the preset row sized by strength, then the lens factors,
// then the values derived from the adjusted radii. preset must be a valid code from 1 upwards,
// since it indexes the table directly; a -1 from the parser has to be replaced before the call.
FlareSetup flare_setup(int32_t width, int32_t height, double lx, double ly, double strength,
                       double halo_strength, double ghost_strength, double ring_strength,
                       int32_t blend, int32_t preset, int32_t lens, const double tint[4],
                       double value_max) {
  FlareSetup f{};
  f.s = strength / 100;
  f.h = halo_strength / 100;
  f.g = ghost_strength / 100;
  f.r = ring_strength / 100;
  f.M = value_max;
  f.lx = lx;
  f.ly = ly;
  const double dx = (width - 1) / 2.0 - lx, dy = (height - 1) / 2.0 - ly;
  f.len = std::sqrt(dx * dx + dy * dy);
  // A light on the image centre has no direction to it. A rightward unit vector and length 1 avoid
  // dividing by zero, and the ghosts then gather within 2 pixels of the light.
  if (f.len <= kTiny) {
    f.ux = 1;
    f.uy = 0;
    f.len = 1;
  } else {
    f.ux = dx / f.len;
    f.uy = dy / f.len;
  }
  // The light direction turned by a quarter. The fringes shift along it, so their colours separate
  // sideways to the line on which the ghosts lie.
  f.px = -f.uy;
  f.py = f.ux;
  f.blend = blend;
  f.preset = preset;
  f.lens = lens;

  const PresetRow& row = kPresetRows[preset - 1];
  const double s = f.s;
  f.core_radius = row.core.per_s * s + row.core.base;
  f.glow_radius = row.glow.per_s * s + row.glow.base;
  f.halo_radius = row.halo.per_s * s + row.halo.base;
  f.core_exp = row.core_exp;
  f.glow_exp = row.glow_exp;
  f.ghost_count = row.ghosts;
  for (int c = 0; c < 3; ++c) {
    f.core_colour[c] = row.core_colour[c];
    f.glow_colour[c] = row.glow_colour[c];
    f.halo_colour[c] = row.halo_colour[c];
  }
  f.core_alpha = row.core_alpha;
  f.glow_alpha = row.glow_alpha;
  f.halo_alpha = row.halo_alpha;
  f.ghost_weight = row.ghost_weight;
  f.ring_weight = row.ring_weight;
  f.fringe = row.fringe;

  if (lens == kLensWide) {
    f.core_radius *= 1.18;
    f.glow_radius *= 1.2;
    f.halo_radius *= 1.18;
    f.ghost_count += 1;
  } else if (lens == kLensTele) {
    f.core_radius *= 0.88;
    f.glow_radius *= 0.88;
    f.halo_radius *= 0.92;
    // Keeps at least one ghost, while NONE below removes them all.
    if (f.ghost_count > 1) f.ghost_count -= 1;
  } else if (lens == kLensNone) {
    f.ghost_count = 0;
  }

  // Uses the radii after the lens factors, so it must follow them. CLASSIC at full strength with a
  // NORMAL lens has core 54 and glow 220, which puts the ring at 54 + 166 * 0.55 = 145.3.
  f.ring_radius = f.core_radius + (f.glow_radius - f.core_radius) * 0.55;
  f.ring_width = 14 * s + 4;
  f.ring_exp = preset == kFlareHard ? 0.9 : 1.3;
  f.streak_length = 260 * s + 80;
  f.streak_width = 10 * s + 2.5;
  // The sideways shift of the fringes in pixels. CLASSIC with strength and halo strength both 100
  // gives (10 + 1.4) * 1 * 1 = 11.4.
  f.spread = (10 * s + 1.4) * (0.7 * f.h + 0.3) * row.spread_factor;
  if (lens == kLensWide) f.spread *= 1.25;
  if (lens == kLensTele) f.spread *= 0.82;
  for (int c = 0; c < 3; ++c) {
    const double t = tint[c] / value_max;
    // Tints become factors around 1: a sample of half value_max halves that colour of the flare. A
    // quotient that is not finite counts as no tint. Colours are not limited here; the alpha
    // factor below is only kept from going negative.
    f.tint[c] = std::isfinite(t) ? t : 1;
  }
  const double ta = tint[3] / value_max;
  f.tint[3] = !std::isfinite(ta) ? 1 : ta < 0 ? 0 : ta;
  return f;
}

// Adds the elements without clamping, so colours may pass M and alpha may pass 1; flare_composite
// deals with both. M scales the colours alone, while alpha stays a fraction.
void flare_light_at(const FlareSetup& f, int32_t xi, int32_t yi, double out[3], double* alpha) {
  const double x = xi, y = yi, M = f.M, sigma = f.spread;
  const double lx = f.lx, ly = f.ly;
  double fr = 0, fg = 0, fb = 0, a = 0;
  const double core = flare_radial_falloff(x, y, lx, ly, f.core_radius, f.core_exp);
  const double glow = flare_radial_falloff(x, y, lx, ly, f.glow_radius, f.glow_exp);
  const double halo = flare_radial_falloff(x, y, lx, ly, f.halo_radius, kHaloExp);
  const double fr1 = flare_radial_falloff(x, y, lx - f.px * sigma, ly - f.py * sigma,
                                          0.98 * f.glow_radius, f.glow_exp);
  const double fb1 = flare_radial_falloff(x, y, lx + f.px * sigma, ly + f.py * sigma,
                                          1.02 * f.glow_radius, f.glow_exp);
  const double fr2 = flare_radial_falloff(x, y, lx - 1.2 * f.px * sigma, ly - 1.2 * f.py * sigma,
                                          0.98 * f.halo_radius, kHaloExp);
  const double fb2 = flare_radial_falloff(x, y, lx + 1.2 * f.px * sigma, ly + 1.2 * f.py * sigma,
                                          1.02 * f.halo_radius, kHaloExp);
  const double ring = flare_ring_falloff(x, y, lx, ly, f.ring_radius, f.ring_width, f.ring_exp);
  const double h = f.h;

  // The halo strength h scales glow and halo but not the core, so at haloStrength 0 the core still
  // shows.
  if (core > 0 || glow > 0 || halo > 0) {
    fr += (f.core_colour[0] * core + f.glow_colour[0] * glow * h + f.halo_colour[0] * halo * h) * M;
    fg += (f.core_colour[1] * core + f.glow_colour[1] * glow * h + f.halo_colour[1] * halo * h) * M;
    fb += (f.core_colour[2] * core + f.glow_colour[2] * glow * h + f.halo_colour[2] * halo * h) * M;
    a += f.core_alpha * core + f.glow_alpha * glow * h + f.halo_alpha * halo * h;
  }
  // Imitates colour separation: red is drawn shifted to one side, blue to the other with slightly
  // larger radii, and green stays on the light by reusing the unshifted glow and halo.
  if (h > 0 && sigma > 0) {
    const double k = f.fringe;
    fr += (0.9 * fr1 + 0.44 * fr2) * k * h * M;
    fg += (0.1 * glow + 0.08 * halo) * k * h * M;
    fb += (0.96 * fb1 + 0.5 * fb2) * k * h * M;
    a += (fr1 + fb1) * k * 0.08 * h;
  }
  if (f.r > 0 && ring > 0) {
    const double q = ring * f.ring_weight;
    fr += q * f.r * M;
    fg += 0.92 * q * f.r * M;
    fb += 0.82 * q * f.r * M;
    a += 0.35 * q * f.r;
  }
  // This streak and the star beams below are independent tests, so CINEMATIC under a STAR lens
  // draws both.
  if (has_streak(f)) {
    const double v = flare_streak_falloff(x, y, lx, ly, 0, 1.4 * f.streak_length,
                                          0.8 * f.streak_width, 1.6);
    if (v > 0) {
      fr += 0.55 * v * M;
      fg += 0.38 * v * M;
      fb += 0.2 * v * M;
      a += 0.08 * v;
    }
  }
  if (has_star(f)) {
    // One horizontal and one slightly shorter vertical beam. They are added, so e is close to 2 at
    // the light itself.
    const double e =
        flare_streak_falloff(x, y, lx, ly, 0, f.streak_length, f.streak_width, 1.8) +
        flare_streak_falloff(x, y, lx, ly, 90, 0.88 * f.streak_length, f.streak_width, 1.8);
    fr += 0.3 * e * M;
    fg += 0.3 * e * M;
    fb += 0.34 * e * M;
    a += 0.07 * e;
    // STAR6 keeps the two beams above and adds a pair at 60 and -60 degrees.
    if (f.lens == kLensStar6) {
      const double e6 =
          flare_streak_falloff(x, y, lx, ly, 60, 0.92 * f.streak_length, f.streak_width, 1.85) +
          flare_streak_falloff(x, y, lx, ly, -60, 0.92 * f.streak_length, f.streak_width, 1.85);
      fr += 0.26 * e6 * M;
      fg += 0.28 * e6 * M;
      fb += 0.34 * e6 * M;
      a += 0.06 * e6;
    }
  }
  for (int32_t k = 0; k < f.ghost_count; ++k) {
    double cx, cy, radius, exponent;
    ghost_circle(f, k, &cx, &cy, &radius, &exponent);
    const double v = flare_radial_falloff(x, y, cx, cy, radius, exponent);
    if (v > 0) {
      // Each further ghost loses 12 percent of the weight. The largest k is 5, where 0.4 remains;
      // from k = 9 on the factor would turn negative and the ghost would darken.
      const double w = f.ghost_weight * f.g * (1 - 0.12 * k);
      // The colour drifts from warm to cool along the row of ghosts: the factors are 1.05, 0.78,
      // 0.48 for k = 0 and 0.80, 0.63, 0.88 for k = 5.
      fr += v * w * (1.05 - 0.05 * k) * M;
      fg += v * w * (0.78 - 0.03 * k) * M;
      fb += v * w * (0.48 + 0.08 * k) * M;
      a += 0.6 * v * w;
    }
  }
  out[0] = fr;
  out[1] = fg;
  out[2] = fb;
  *alpha = a;
}

// Works in two steps: the tinted flare is blended with the source colour by SCREEN or ADD, then
// that layer is laid over the source by ordinary alpha compositing.
void flare_composite(const FlareSetup& f, const double fl[3], double alpha, const double* in,
                     double* out) {
  if (!(alpha > 0)) {
    for (int c = 0; c < 4; ++c) out[c] = in[c];
    return;
  }
  const double M = f.M;
  double layer[3];
  for (int c = 0; c < 3; ++c) {
    layer[c] = fl[c] * f.tint[c];
    if (f.blend == kFlareScreen) {
      // SCREEN is computed on fractions from 0 to 1, so both inputs are divided by M and clamped,
      // and the result is scaled back. ADD is handed sample units directly.
      const double b = color_clamp01(in[c] / M), l = color_clamp01(layer[c] / M);
      layer[c] = pix_blend_channel(b, l, kFlareScreen) * M;
    } else {
      layer[c] = pix_blend_channel(in[c], layer[c], kFlareAdd);
    }
  }
  const double LA = alpha > 1 ? M : alpha * M * f.tint[3];
  const double la = LA / M, sa = in[3] / M;
  const double out_a = sa * (1 - la) + la;
  // Both flare and source are fully transparent here, for example with a tint alpha of 0 over an
  // empty pixel. The early return avoids dividing by zero and clears the colours too.
  if (out_a <= 0) {
    for (int c = 0; c < 4; ++c) out[c] = 0;
    return;
  }
  // Dividing by out_a turns the weighted sum back into a colour not multiplied by alpha. Over an
  // opaque source of 100, a layer of 200 at la = 0.5 gives (200 * 0.5 + 100 * 0.5) / 1 = 150.
  for (int c = 0; c < 3; ++c) out[c] = (layer[c] * la + in[c] * sa * (1 - la)) / out_a;
  out[3] = out_a * M;
}

void filter_backlight(const char* destination, const char* source, int32_t in_place, double x,
                      double y, double strength, const char* mode, const char* preset,
                      const char* lens, double halo_strength, double ghost_strength,
                      double ring_strength, double r, double g, double b, double a) {
  (void)in_place;
  ElementFrame fr;
  if (!filter_element_frame_begin(destination, source, &fr)) return;
  const double M = fr.value_max;
  // NaN marks a missing argument. It has to be replaced before hold_percent, which would turn it
  // into 100 and report it as held.
  if (std::isnan(x)) x = 0;
  if (std::isnan(y)) y = 0;
  if (std::isnan(strength)) strength = 0;
  // The result is kept because the note on strength is written only after those on halo, ghost and
  // ring.
  const bool strength_held = hold_percent(strength);
  struct Held {
    double* value;
    const char* note;
  } const held[] = {
      {&halo_strength, kFilterNoteBacklightHalo},
      {&ghost_strength, kFilterNoteBacklightGhost},
      {&ring_strength, kFilterNoteBacklightRing},
  };
  // The order of this table is the order of the notes. A missing value becomes 100 without a note,
  // as 100 is already within range.
  for (const Held& v : held) {
    if (std::isnan(*v.value)) *v.value = 100;
    if (hold_percent(*v.value)) log_note(v.note);
  }
  int32_t blend = parse_flare_blend(mode);
  int32_t preset_code = parse_flare_preset(preset);
  int32_t lens_code = parse_flare_lens(lens);
  if (strength_held) {
    log_note(kFilterNoteBacklightStrength);
  }
  // From here on the codes must be valid, so each -1 is logged with the word as given and then
  // replaced by its default.
  if (blend < 0) {
    filter_note_word(kFilterNoteBacklightMode, mode);
    blend = kFlareScreen;
  }
  if (preset_code < 0) {
    filter_note_word(kFilterNoteBacklightPreset, preset);
    preset_code = kFlareClassic;
  }
  if (lens_code < 0) {
    filter_note_word(kFilterNoteBacklightLens, lens);
    lens_code = kLensNormal;
  }
  const double tint[4] = {std::isnan(r) ? M : r, std::isnan(g) ? M : g, std::isnan(b) ? M : b,
                          std::isnan(a) ? M : a};
  const FlareSetup setup =
      flare_setup(fr.width, fr.height, x, y, strength, halo_strength, ghost_strength,
                  ring_strength, blend, preset_code, lens_code, tint, M);
  const FlareReach reach = flare_reach(setup);

  // The spans of the current row that some element reaches.
  double lo[FlareReach::kMaxCircles], hi[FlareReach::kMaxCircles];
  // lo, hi and spans describe one row at a time and are shared by all calls of the lambda below,
  // which must therefore not run concurrently.
  int spans = 0;
  // No row has the number -1, so the first pixel visited builds the spans.
  int32_t span_row = -1;
  filter_element_frame_run_rgba(destination, fr, false,
                                [&](int32_t px, int32_t py, const double* buf, double* out) {
    if (py != span_row) {
      span_row = py;
      spans = 0;
      for (int i = 0; i < reach.count; ++i) {
        const double dy = py - reach.cy[i], r2 = reach.radius[i] * reach.radius[i];
        if (dy * dy < r2) {
          // Half the chord that the row cuts from the circle: radius 50 at a vertical distance of
          // 30 gives 40, so the span runs from cx - 40 to cx + 40. Circles that the row misses add
          // no span.
          const double half = std::sqrt(r2 - dy * dy);
          lo[spans] = reach.cx[i] - half;
          hi[spans] = reach.cx[i] + half;
          ++spans;
        }
      }
    }
    const double* in = buf + (static_cast<int64_t>(py) * fr.width + px) * kImageChannels;
    bool lit = false;
    // Stops at the first span that holds the pixel. Overlapping spans need no merging, since
    // flare_light_at sums all elements anyway.
    for (int i = 0; i < spans && !lit; ++i) lit = px >= lo[i] && px <= hi[i];
    if (!lit) {
      for (int c = 0; c < 4; ++c) out[c] = in[c];
      return;
    }
    double light[3], alpha;
    flare_light_at(setup, px, py, light, &alpha);
    flare_composite(setup, light, alpha, in, out);
  });
}
