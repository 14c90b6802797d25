// The Barnsley fern (see barnsley_fern.h).
#include "runtime/generate/barnsley_fern.h"

#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/lcg64.h"
#include "runtime/generate/shape_helpers.h"

namespace {

// The fern's box, whatever the variant: x from kFernLeft to kFernRight, y from 0 to kFernTop.
constexpr double kFernLeft = -2.182;
constexpr double kFernRight = 2.6558;
// This comes to 4.8378 units against a height of 9.9983, so in a square picture the height limits
// the scale.
constexpr double kFernBoxWidth = kFernRight - kFernLeft;
constexpr double kFernTop = 9.9983;
// These rounds advance both the point and the generator without plotting, so another number here
// changes the picture a given seed yields.
constexpr int kWarmUpRounds = 20;
// The thresholds in gen_fern_transform divide this range: the four maps get 1%, 85%, 7% and 7% of
// the selectors, so the two must change together.
constexpr uint32_t kSelectorRange = 10000;

// One affine map: x' = a x + b y + e, y' = c x + d y + f.
struct Map {
  double a, b, c, d, e, f;
};
// Per variant, the maps of selectors below 100, below 8600, below 9300 and the rest.
constexpr Map kMaps[4][4] = {
    {{0, 0, 0, 0.16, 0, 0},
     {0.85, 0.04, -0.04, 0.85, 0, 1.6},
     {0.2, -0.26, 0.23, 0.22, 0, 1.6},
     {-0.15, 0.28, 0.26, 0.24, 0, 0.44}},
    {{0, 0, 0, 0.16, 0, 0},
     {0.82, 0.02, -0.02, 0.88, 0, 1.6},
     {0.16, -0.22, 0.2, 0.24, 0, 1.6},
     {-0.12, 0.22, 0.24, 0.22, 0, 0.44}},
    {{0, 0, 0, 0.16, 0, 0},
     {0.88, 0.06, -0.03, 0.82, 0, 1.55},
     {0.24, -0.3, 0.25, 0.24, 0, 1.6},
     {-0.2, 0.34, 0.28, 0.24, 0, 0.44}},
    {{0, 0, 0, 0.16, 0, 0},
     {0.84, 0.05, -0.05, 0.84, 0, 1.6},
     {0.22, -0.24, 0.24, 0.22, 0, 1.55},
     {-0.18, 0.26, 0.26, 0.24, 0, 0.5}},
};

// One round of the game: a fresh state's upper 32 bits choose the map.
inline void fern_round(Lcg64State* state, int32_t variant, double* x, double* y) {
  uint64_t s = gen_lcg64_next(state);
  // Upper bits of 10010 give selector 10, which is the first map.
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(s >> 32) % kSelectorRange);
  gen_fern_transform(variant, n, *x, *y, x, y);
}

}  // namespace

int32_t gen_parse_fern_color_mode(const char* word) {
  // A new colour needs its word here and its own case in gen_fern_color, whose default branch
  // would otherwise paint it green.
  static constexpr GenWord kWords[] = {
      {"GREEN", kFernGreen, false},           {"緑", kFernGreen, true},
      {"LIGHTGREEN", kFernLightGreen, false}, {"明るい緑", kFernLightGreen, true},
      {"AUTUMN", kFernAutumn, false},         {"秋", kFernAutumn, true},
      {"MONO", kFernMono, false},             {"単色", kFernMono, true},
  };
  return gen_parse_word_sized(word, kWords, kFernGreen, kGenLongNoteBytes, kGenNoteFernColor);
}

int32_t gen_parse_fern_variant(const char* word) {
  // The number returned is the row of kMaps to use, so a new variant needs a row there and a wider
  // bound in gen_fern_transform.
  static constexpr GenWord kWords[] = {
      {"CLASSIC", kFernClassic, false}, {"標準", kFernClassic, true},
      {"THIN", kFernThin, false},       {"細い", kFernThin, true},
      {"WIDE", kFernWide, false},       {"広い", kFernWide, true},
      {"DENSE", kFernDense, false},     {"密", kFernDense, true},
  };
  return gen_parse_word_sized(word, kWords, kFernClassic, kGenLongNoteBytes,
                              kGenNoteFernVariant);
}

// x and y arrive by value, so a caller may pass the same variables as outputs, as fern_round does.
// With CLASSIC and n = 100 the point (0, 0) goes to (0, 1.6), and a second time to (0.064, 2.96).
void gen_fern_transform(int32_t variant, int32_t n, double x, double y, double* nx, double* ny) {
  // A variant outside 0 to 3 uses the CLASSIC maps instead of reading past the table.
  const Map* maps = kMaps[variant >= 0 && variant < 4 ? variant : 0];
  const Map& m = n < 100 ? maps[0] : n < 8600 ? maps[1] : n < 9300 ? maps[2] : maps[3];
  double outX = m.a * x + m.b * y + m.e;
  double outY = m.c * x + m.d * y + m.f;
  *nx = outX;
  *ny = outY;
}

void gen_fern_color(int32_t colorMode, double t, double* r, double* g, double* b) {
  // The caller passes y / kFernTop, which leaves 0..1 when a point lies below or above the box;
  // the clamp keeps the ramps within 0..255.
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  switch (colorMode) {
    case kFernLightGreen:
      *r = 90 + 60 * t;
      *g = 150 + 90 * t;
      *b = 80 + 50 * t;
      break;
    case kFernAutumn:
      *r = 120 + 120 * t;
      *g = 70 + 120 * t;
      *b = 18 + 30 * t;
      break;
    case kFernMono:
      *r = 40 + 180 * t;
      *g = *r;
      *b = *r;
      break;
    // GREEN and any unknown mode: t = 0.5 gives 39, 152, 40.
    default:
      *r = 18 + 42 * t;
      *g = 72 + 160 * t;
      *b = 18 + 44 * t;
      break;
  }
}

void cmd_createimage_barnsley_fern(const char* name, double steps, const char* colorMode,
                                   double seed, double margin, const char* variant) {
  GenTarget t = gen_find_target(name);
  // Finiteness is tested before rounding, so gen_round_count gets no NaN or infinity.
  if (!gen_is_finite(steps)) gen_fail_parameter("steps", GenParamRule::kFinite);
  int64_t count = gen_round_count(steps);
  if (count < 1) gen_fail_parameter("steps", GenParamRule::kOneOrMore);
  if (!gen_is_finite(margin)) gen_fail_parameter("margin", GenParamRule::kFinite);
  if (margin < 0 || margin >= 0.5) rt_raise_error(kGenMsgFernMargin);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);

  double valueMax = pix_value_max(t.array);
  int32_t colour = gen_parse_fern_color_mode(colorMode);
  int32_t kind = gen_parse_fern_variant(variant);

  // Spans run between the first and last pixel positions, so 101 pixels give 100 and a coordinate
  // equal to the span is still inside.
  double spanX = t.width - 1;
  double spanY = t.height - 1;
  double mx = spanX * margin;
  double my = spanY * margin;
  double aw = spanX - 2 * mx;
  double ah = spanY - 2 * my;
  // A picture one pixel wide or high has a span of 0 and stops here even with margin 0.
  if (!(aw > 0) || !(ah > 0)) rt_raise_error(kGenMsgMarginTooLarge);
  // The smaller of the two axis scales keeps the fern's proportions and fits both directions. For
  // 101 x 101 pixels and margin 0.05, both free lengths are 90, the width allows about 18.6 and
  // the height about 9.0, so 9.0 is used.
  double scale = aw / kFernBoxWidth;
  if (ah / kFernTop < scale) scale = ah / kFernTop;
  if (!(scale > 0) || !std::isfinite(scale)) rt_raise_error(kGenMsgFernScale);
  // Centres the scaled box in the whole span; in the same example ox is about 28.2 and oy is 5.
  double ox = (spanX - kFernBoxWidth * scale) * 0.5;
  double oy = (spanY - kFernTop * scale) * 0.5;

  Lcg64State state = gen_lcg64_seed(gen_is_finite(seed) ? seed : 1.0);
  double x = 0;
  double y = 0;
  for (int i = 0; i < kWarmUpRounds; ++i) fern_round(&state, kind, &x, &y);
  for (int64_t i = 0; i < count; ++i) {
    fern_round(&state, kind, &x, &y);
    double X = (x - kFernLeft) * scale + ox;
    // Rows count downwards while the fern grows upwards, so y is subtracted: in the example y = 0
    // lands on row 95 and y = 9.9983 on row 5.
    double Y = (spanY - oy) - y * scale;
    int32_t ix = gen_round_to_int(X);
    int32_t iy = gen_round_to_int(Y);
    // The box is the same for each variant, so a point may fall outside the picture. It is dropped
    // but still counts as a step, and the next round goes on from it.
    if (ix < 0 || ix >= t.width || iy < 0 || iy >= t.height) continue;
    double r, g, b;
    gen_fern_color(colour, y / kFernTop, &r, &g, &b);
    // Ramp channels are on the 0..255 scale: with a valueMax of 1, a channel of 220 is stored as
    // about 0.863.
    gen_set_pixel_rgba(t.array, t.width, ix, iy, r * valueMax / 255, g * valueMax / 255,
                       b * valueMax / 255, valueMax);
  }
  gen_finish_target(t);
}
