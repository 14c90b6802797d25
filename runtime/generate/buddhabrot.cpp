// The Buddhabrot (see buddhabrot.h): sampling into a hit table with two orbit buffers
// allocated once, then one pass that turns hits into pixels.
#include "runtime/generate/buddhabrot.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/numeric/convert.h"
#include "runtime/numeric/random.h"

namespace {

// The square of radius 2, compared with zr * zr + zi * zi to avoid a square root. The comparison
// is strict, so an orbit that stays at distance exactly 2, as for the point -2, does not escape.
constexpr double kEscapeRadius2 = 4.0;

// Frees the tracked work buffers however the function is left.
struct WorkBuffers {
  // One count per pixel, row by row: pixel (x, y) is at y * w + x.
  double* hits = nullptr;
  // orbitRe and orbitIm run in parallel: entry i of both is one orbit point, with room for one
  // point per iteration.
  double* orbitRe = nullptr;
  double* orbitIm = nullptr;
  ~WorkBuffers() {
    mem_free(hits);
    mem_free(orbitRe);
    mem_free(orbitIm);
  }
};

// The pixel index of a value on an axis of n pixels, or -1 when it rounds outside
// [0, n). The test runs on the rounded double, so values however far out (or NaN) never
// reach an integer conversion.
inline int32_t axis_pixel(double value, double origin, double extent, int32_t n) {
  // The factor n - 1 puts the origin on pixel 0 and origin + extent on the last pixel: with origin
  // -2, extent 4 and 101 pixels, the value 0 gives 50. Values less than half a pixel outside still
  // round onto the edge pixel.
  double p = std::round((value - origin) / extent * (n - 1));
  // Written as a negated range test so that NaN, which fails both comparisons, also gives -1.
  if (!(p >= 0 && p < n)) return -1;
  int32_t out = -1;
  num_try_trunc_int32(p, &out);
  return out;
}

}  // namespace

int32_t gen_parse_buddhabrot_color_mode(const char* word, const char** canonical) {
  static constexpr GenWord kWords[] = {
      {"GRAY", kGenBuddhaGray, false},       {"GREY", kGenBuddhaGray, false},
      {"グレー", kGenBuddhaGray, true},      {"灰色", kGenBuddhaGray, true},
      {"CLASSIC", kGenBuddhaClassic, false}, {"標準", kGenBuddhaClassic, true},
      {"FIRE", kGenBuddhaFire, false},       {"炎", kGenBuddhaFire, true},
      {"火", kGenBuddhaFire, true},          {"OCEAN", kGenBuddhaOcean, false},
      {"海", kGenBuddhaOcean, true},         {"青", kGenBuddhaOcean, true},
  };
  // Indexed by mode, so the order must match the numbers of the kGenBuddha constants.
  static constexpr const char* kCanonical[] = {"GRAY", "CLASSIC", "FIRE", "OCEAN"};
  int32_t mode = gen_parse_word_sized(word, kWords, kGenBuddhaGray, kGenLongNoteBytes,
                                      kGenNoteBuddhabrotColor);
  // The caller may pass null when it needs only the mode, as the command below does.
  if (canonical != nullptr) *canonical = kCanonical[mode];
  return mode;
}

double gen_parse_buddhabrot_gamma(double gammaValue) {
  if (gen_is_finite(gammaValue) && gammaValue > 0) return gammaValue;
  gen_note(kGenLongNoteBytes, kGenNoteBuddhabrotGamma, gammaValue);
  // A gamma of 1 leaves the brightness as it is.
  return 1.0;
}

// Each channel is a peak times a power of v: exponents below 1 lift faint areas, larger ones hold
// a channel back until v is high. OCEAN at v = 0.25 gives about 2, 63, 128; v = 0 is black in each
// mode.
void gen_buddhabrot_color(int32_t colorMode, double v, double* r, double* g, double* b) {
  // NaN would pass both clamps below, so it is turned into 0 first; an infinity also becomes 0,
  // not 1.
  if (!std::isfinite(v)) v = 0;
  if (v < 0) v = 0;
  if (v > 1) v = 1;
  switch (colorMode) {
    case kGenBuddhaClassic:
      *r = 255 * std::pow(v, 0.55);
      *g = 208 * std::pow(v, 0.95);
      *b = 255 * std::pow(v, 1.9);
      break;
    case kGenBuddhaFire:
      *r = 255 * std::pow(v, 0.42);
      *g = 240 * std::pow(v, 0.88);
      *b = 96 * std::pow(v, 2.8);
      break;
    case kGenBuddhaOcean:
      *r = 48 * std::pow(v, 2.4);
      *g = 220 * std::pow(v, 0.9);
      *b = 255 * std::pow(v, 0.5);
      break;
    default:
      *r = 255 * std::pow(v, 0.9);
      *g = *r;
      *b = *r;
      break;
  }
}

void cmd_createimage_buddhabrot(const char* name, double cx, double cy, double viewWidth,
                                double maxIter, double samples, const char* colorMode,
                                double gammaValue, double seed) {
  GenTarget t = gen_find_target(name);
  if (!gen_is_finite(viewWidth) || !(viewWidth > 0)) {
    gen_fail_parameter("viewWidth", GenParamRule::kAboveZero);
  }
  if (!gen_is_finite(maxIter)) gen_fail_parameter("maxIter", GenParamRule::kFinite);
  if (!gen_is_finite(samples)) gen_fail_parameter("samples", GenParamRule::kFinite);
  // This count sizes the orbit buffers as well as bounding the loop, so both must use the rounded
  // value.
  int32_t iterations = gen_round_to_int(maxIter);
  if (iterations < 1) gen_fail_parameter("maxIter", GenParamRule::kOneOrMore);
  int64_t count = gen_round_count(samples);
  if (count < 1) gen_fail_parameter("samples", GenParamRule::kOneOrMore);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  int32_t mode = gen_parse_buddhabrot_color_mode(colorMode, nullptr);
  double gamma = gen_parse_buddhabrot_gamma(gammaValue);
  cmd_srand(seed);

  const int32_t w = t.width;
  const int32_t h = t.height;
  // Gives both axes the same ratio of view to pixels: a view 4 wide on 200 x 100 pixels is 2 high.
  // The product starts with a double, so no integer division takes place.
  double viewHeight = viewWidth * h / w;
  double xmin = cx - viewWidth / 2;
  double ymin = cy - viewHeight / 2;

  WorkBuffers buf;
  // The table must start zeroed because the sampling only adds to it. Widening to size_t comes
  // before the multiplication, so w * h is not computed in 32 bits.
  buf.hits = static_cast<double*>(mem_calloc(static_cast<size_t>(w) * h, sizeof(double)));
  buf.orbitRe = static_cast<double*>(mem_alloc(static_cast<size_t>(iterations) * sizeof(double)));
  buf.orbitIm = static_cast<double*>(mem_alloc(static_cast<size_t>(iterations) * sizeof(double)));
  double maxHits = 0;

  for (int64_t s = 0; s < count; ++s) {
    // Each sample draws twice, real part first; swapping the draws would change the picture for a
    // given seed.
    double re = xmin + rng_uniform() * viewWidth;
    double im = ymin + rng_uniform() * viewHeight;
    double zr = 0;
    double zi = 0;
    int32_t j = 0;
    bool escaped = false;
    for (int32_t k = 0; k < iterations; ++k) {
      // Tests the point stored by the previous round, so the point of the last round is never
      // tested. With maxIter 1 no sample can escape and the table stays empty.
      if (zr * zr + zi * zi > kEscapeRadius2) {
        escaped = true;
        break;
      }
      // The new real part waits in nr because the imaginary part still needs the old zr.
      double nr = zr * zr - zi * zi + re;
      zi = 2 * zr * zi + im;
      zr = nr;
      buf.orbitRe[j] = zr;
      buf.orbitIm[j] = zi;
      // j grows at most once per round, so it cannot exceed the iterations entries allocated.
      ++j;
    }
    // Orbits that stay bounded for all rounds add nothing. Since this is known only at the end,
    // the points are buffered first and counted afterwards.
    if (!escaped) continue;
    for (int32_t i = 0; i < j; ++i) {
      int32_t px = axis_pixel(buf.orbitRe[i], xmin, viewWidth, w);
      int32_t py = axis_pixel(buf.orbitIm[i], ymin, viewHeight, h);
      // A point outside the view is skipped on its own; later points of the same orbit may come
      // back inside.
      if (px < 0 || py < 0) continue;
      double& cell = buf.hits[static_cast<size_t>(py) * w + px];
      cell += 1;
      if (cell > maxHits) maxHits = cell;
    }
  }

  // Brightness is relative to the fullest pixel, so it can be worked out only after all samples.
  // The logarithm keeps a few very full pixels from darkening the rest.
  double logMax = maxHits > 0 ? std::log1p(maxHits) : 0;
  rt::vector<double> row(static_cast<size_t>(w) * 4);
  int64_t base = array_option_base();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double hits = buf.hits[static_cast<size_t>(y) * w + x];
      // With a maximum of 99, a pixel of 9 hits gives ln 10 / ln 100 = 0.5, and gamma 2 then makes
      // it 0.25. Without hits, d is set to 0 to avoid 0 / 0.
      double d = maxHits > 0 ? std::log1p(hits) / logMax : 0;
      double v = std::pow(d, gamma);
      double* out = &row[static_cast<size_t>(x) * 4];
      gen_buddhabrot_color(mode, v, &out[0], &out[1], &out[2]);
      out[3] = 255;
    }
    // Rows follow one another with four numbers per pixel, counted from the array's option base:
    // at width 200, row 3 starts at base + 2400.
    array_write_numbers(t.array, base + static_cast<int64_t>(y) * w * 4,
                        static_cast<int64_t>(w) * 4, row.data());
  }
  gen_finish_target(t);
}
