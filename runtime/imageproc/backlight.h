// BACKLIGHT: a lens flare laid over a picture. The arguments, words, preset rows and lens
// adjustments become one FlareSetup before any pixel is touched; the light model then sums
// core, glow, halo, fringes, ring, streaks and ghosts per pixel and composites the flare
// layer over the source with SCREEN or ADD.
#pragma once

#include <cstdint>

enum FlareBlend : int32_t { kFlareScreen = 4, kFlareAdd = 1 };  // pix_blend_channel operations
enum FlarePreset : int32_t {
  kFlareClassic = 1,
  kFlarePhotoshop,
  kFlareSoft,
  kFlareCinematic,
  kFlareHard,
  kFlarePhotoshopBlue,
  kFlarePhotoshopSunset,
  kFlarePhotoshopRed,
  kFlarePhotoshopCrimson,
  kFlarePhotoshopMagma,
};
enum FlareLens : int32_t {
  kLensNormal = 1,
  kLensWide,
  kLensTele,
  kLensAnamorphic,
  kLensStar4,
  kLensStar6,
  kLensNone,
};

// The words of the three choices (English in any case, Japanese exactly); null or empty is
// the default (SCREEN, CLASSIC, NORMAL); anything else -1.
int32_t parse_flare_blend(const char* word);
int32_t parse_flare_preset(const char* word);
int32_t parse_flare_lens(const char* word);

// Everything that fixes the flare, computed once per call.
struct FlareSetup {
  double lx, ly;           // the light, in pixels
  double ux, uy, len;      // unit direction from the light to the image centre, and distance
  double px, py;           // perpendicular (-uy, ux)
  int32_t blend, preset, lens;
  double core_radius, glow_radius, halo_radius;
  double core_exp, glow_exp;
  int32_t ghost_count;
  double core_colour[3], core_alpha;
  double glow_colour[3], glow_alpha;
  double halo_colour[3], halo_alpha;
  double ghost_weight, ring_weight;
  double ring_radius, ring_width, ring_exp;
  double streak_length, streak_width;
  double spread, fringe;
  double tint[4];          // tR, tG, tB, tA
  double s, h, g, r, M;    // the four strengths / 100, the source's valueMax
};

// The flare of a w x h picture for held strengths (0..100 each), codes already parsed, light
// (lx, ly), tint in the sample range (NaN: value_max) and value_max.
FlareSetup flare_setup(int32_t width, int32_t height, double lx, double ly, double strength,
                       double halo_strength, double ghost_strength, double ring_strength,
                       int32_t blend, int32_t preset, int32_t lens, const double tint[4],
                       double value_max);

// (1 - d / radius) ^ max(exponent, 0.05) inside radius (> 1e-9), else 0; d from (x, y) to
// (cx, cy).
double flare_radial_falloff(double x, double y, double cx, double cy, double radius,
                            double exponent);
// (1 - |d - radius| / width) ^ max(exponent, 0.05) within width of the ring, else 0.
double flare_ring_falloff(double x, double y, double cx, double cy, double radius, double width,
                          double exponent);
// A streak through (cx, cy) at angle degrees (y down): (1 - along / length) ^ max(exponent,
// 0.05) * (1 - across / width) ^ 0.65 inside the streak, else 0.
double flare_streak_falloff(double x, double y, double cx, double cy, double angle,
                            double length, double width, double exponent);

// The flare's contribution to pixel (x, y): colour sums f[3] in sample units and opacity
// alpha (0 for a pixel beyond every element).
void flare_light_at(const FlareSetup& setup, int32_t x, int32_t y, double f[3], double* alpha);
// Composites the flare (f, alpha) over the source pixel in[4] into out[4]; alpha <= 0 copies.
void flare_composite(const FlareSetup& setup, const double f[3], double alpha, const double* in,
                     double* out);

// FILTER BACKLIGHT. x, y NULL 0; strength 0..100 (NULL 0); haloStrength, ghostStrength and
// ringStrength 0..100 (NULL 100); R, G, B, A in the sample range (NULL valueMax). Values
// beyond are held and unknown words replaced by the default, each with its note. The in-place
// flag is not read.
void filter_backlight(const char* destination, const char* source, int32_t in_place, double x,
                      double y, double strength, const char* mode, const char* preset,
                      const char* lens, double halo_strength, double ghost_strength,
                      double ring_strength, double r, double g, double b, double a);
