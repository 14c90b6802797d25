// The adjustment engine over the same-size frame. The operation word is resolved once to a
// rule before the pixel loop; each rule works on r, g, b in 0..1.
#include "runtime/imageproc/color_adjust.h"

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/channels.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// What the pixel loop does, chosen once per call. Only kSaturation and kBrightness make use of the
// colour model.
enum class Rule { kHue, kTemperature, kExposure, kTint, kHighlight, kShadow, kSaturation,
                  kBrightness };

// Zero is kept for an unknown model word. These codes are local to this file and differ from the
// merge model codes in channels.cpp.
constexpr int32_t kModelHsv = 1;
constexpr int32_t kModelHsl = 2;

// Any word not in the table becomes kBrightness. "BRIGHTNESS" itself is not listed and arrives the
// same way, so a misspelt operation brightens instead of failing.
Rule rule_of(const char* word) {
  const struct {
    const char* word;
    Rule rule;
  } rules[] = {{"HUE", Rule::kHue},           {"COLORTEMPERATURE", Rule::kTemperature},
               {"EXPOSURE", Rule::kExposure}, {"TINT", Rule::kTint},
               {"HIGHLIGHT", Rule::kHighlight}, {"SHADOW", Rule::kShadow},
               {"SATURATION", Rule::kSaturation}};
  for (const auto& r : rules) {
    if (image_word_is(word, r.word)) return r.rule;
  }
  return Rule::kBrightness;
}

// Saturation or brightness: the component moved towards 1 or scaled towards 0.
double push(double component, double value, double t) {
  // With component 0.4, value 50 gives 0.4 + 0.6 * 0.5 = 0.7 and value -50 gives 0.4 * 0.5 = 0.2.
  // A value of 0 changes nothing, and below -100 the factor turns negative and the clamp holds the
  // result at 0.
  if (value > 0) {
    component = component + (1.0 - component) * t;
  } else if (value < 0) {
    component = component * (1.0 + t);
  }
  return color_clamp01(component);
}

// HIGHLIGHT and SHADOW: each channel moved by t weighted by w.
void tone_weighted(double* c, double t, double w) {
  // Upward moves use the room left to 1, downward moves the distance to 0. For c 0.6 and w 0.25, t
  // 0.5 gives 0.65 and t -0.5 gives 0.525.
  for (int i = 0; i < 3; ++i) {
    c[i] = t >= 0 ? c[i] + (1.0 - c[i]) * t * w : c[i] + c[i] * t * w;
  }
}

// Changes c in place. The channels must arrive within 0..1, as image_adjust ensures by clamping.
// Most rules take value as a percentage through t; hue and exposure use it directly.
void apply_rule(Rule rule, int32_t model, double value, double* c) {
  const double t = value / 100.0;
  switch (rule) {
    case Rule::kHue: {
      double h, s, v;
      color_rgb_to_hsv(c[0], c[1], c[2], &h, &s, &v);
      // The value is added to the hue in the hue's own unit, not as a percentage, and the sum is
      // wrapped so that large or negative turns stay valid.
      color_hsv_to_rgb(color_wrap_hue(h + value), s, v, &c[0], &c[1], &c[2]);
      for (int i = 0; i < 3; ++i) c[i] = color_clamp01(c[i]);
      return;
    }
    case Rule::kTemperature:
      // For value 40, t is 0.4: red gains 0.1, green 0.02 and blue loses 0.1. A negative value
      // cools the picture by the same amounts.
      c[0] += 0.25 * t;
      c[1] += 0.05 * t;
      c[2] -= 0.25 * t;
      return;
    case Rule::kExposure: {
      // Value counts doublings: 1 multiplies by 2, -1 by 0.5 and 0 leaves the pixel as it is.
      const double f = std::pow(2.0, value);
      for (int i = 0; i < 3; ++i) c[i] *= f;
      return;
    }
    case Rule::kTint:
      // Positive values move towards magenta, negative ones towards green. Value 50 adds 0.06 to
      // red and blue and takes 0.1 from green.
      c[0] += 0.12 * t;
      c[1] -= 0.2 * t;
      c[2] += 0.12 * t;
      return;
    case Rule::kHighlight:
    case Rule::kShadow: {
      // Luma is taken once, before any channel moves, so all three share one weight. Its factors
      // add up to 1, which keeps y within 0..1.
      const double y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
      // Squaring concentrates the effect at one end: for y 0.9 the highlight weight is 0.81 and
      // the shadow weight 0.01. At y 0.5 both are 0.25.
      const double w = rule == Rule::kHighlight ? y * y : (1.0 - y) * (1.0 - y);
      tone_weighted(c, t, w);
      return;
    }
    case Rule::kSaturation:
    case Rule::kBrightness: {
      const bool saturation = rule == Rule::kSaturation;
      double h, s, x;
      // x stands for L in HSL and V in HSV. The way back at the end must use the same model as the
      // way in, or the untouched components would be misread.
      if (model == kModelHsl) {
        color_rgb_to_hsl(c[0], c[1], c[2], &h, &s, &x);
      } else {
        color_rgb_to_hsv(c[0], c[1], c[2], &h, &s, &x);
      }
      if (saturation) {
        s = push(s, value, t);
      } else {
        x = push(x, value, t);
      }
      if (model == kModelHsl) {
        color_hsl_to_rgb(h, s, x, &c[0], &c[1], &c[2]);
      } else {
        color_hsv_to_rgb(h, s, x, &c[0], &c[1], &c[2]);
      }
      for (int i = 0; i < 3; ++i) c[i] = color_clamp01(c[i]);
      return;
    }
  }
}

}  // namespace

// No word at all means HSV, and "HSB" is accepted for it. An unknown word returns 0 but still sets
// the name to "HSV", so the code has to be tested before the name is used.
int32_t color_parse_hsv_hsl_model(const char* word, const char** name) {
  int32_t code = 0;
  const char* canonical = "HSV";
  if (!text_given(word) || image_word_is(word, "HSV") || image_word_is(word, "HSB")) {
    code = kModelHsv;
  } else if (image_word_is(word, "HSL")) {
    code = kModelHsl;
    canonical = "HSL";
  }
  if (name != nullptr) *name = canonical;
  return code;
}

// Leaves filled at 0, which adjust_info_to_hash takes as nothing to report.
void adjust_info_clear(AdjustInfo* info) {
  if (info == nullptr) return;
  *info = AdjustInfo{};
  info->operation = "HUE";
  info->colorModel = "HUE";
  info->changedR = info->changedG = info->changedB = 1;
}

// Passing a null record is the way to empty the hash, which image_adjust uses when it stops early.
void adjust_info_to_hash(const char* hash_name, const AdjustInfo* info) {
  if (!text_given(hash_name)) return;
  hash_clear_named(hash_name);
  if (info == nullptr || info->filled == 0) return;
  hash_set_string(hash_name, "operation", info->operation != nullptr ? info->operation : "HUE");
  hash_set_number(hash_name, "value", info->value);
  hash_set_string(hash_name, "colorModel", info->colorModel != nullptr ? info->colorModel : "HUE");
  hash_set_number(hash_name, "imageValueMax", info->imageValueMax);
  hash_set_number(hash_name, "changedR", info->changedR);
  hash_set_number(hash_name, "changedG", info->changedG);
  hash_set_number(hash_name, "changedB", info->changedB);
}

// Validates, resolves the rule and model, reports, and only then runs the pixel loop. The named
// functions below all go through it with the image output on and the information output off.
void image_adjust(const char* destination, const char* info_hash, const char* source,
                  int32_t /*in_place*/, const char* operation, double value, int32_t has_model,
                  const char* model, int32_t write_image, int32_t write_info, AdjustInfo* info) {
  ArrayDesc* src = array_find_or_error(source);
  const char* model_word = has_model ? model : "HSV";
  const char* op = operation != nullptr ? operation : "HUE";
  const char* model_name = "HUE";
  int32_t model_code = kModelHsv;
  // Cleared before the first check, so a caller's record does not show an earlier result when the
  // call ends early.
  adjust_info_clear(info);
  if (src->width < 0 || src->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  const double vm = pix_value_max(src);
  const bool to_image = write_image != 0 && text_given(destination);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  auto quiet_end = [&] {
    if (to_image) pix_make_empty(destination);
    if (to_hash) adjust_info_to_hash(info_hash, nullptr);
  };
  if (rt_is_null(value)) return quiet_end();
  const Rule rule = rule_of(op);
  // HUE skips the model word and reports "HUE" as its colour model. Every other operation has its
  // model word checked, even those whose rule does not use it, and an unknown one ends the call
  // with an empty image.
  if (rule != Rule::kHue) {
    model_code = color_parse_hsv_hsl_model(model_word, &model_name);
    if (model_code == 0) return quiet_end();
  }
  AdjustInfo local;
  AdjustInfo* rec = info != nullptr ? info : &local;
  rec->filled = 1;
  // The record borrows the caller's word, so it must not outlive that string. The word is reported
  // as given, also when rule_of did not recognise it.
  rec->operation = op;
  rec->value = value;
  rec->colorModel = model_name;
  rec->imageValueMax = vm;
  rec->changedR = rec->changedG = rec->changedB = 1;
  // Written before the target is resolved, so the hash is filled even when no image is to be
  // produced and the function returns at the null target.
  if (to_hash) adjust_info_to_hash(info_hash, rec);
  int64_t pixels = 0;
  ArrayDesc* target = image_same_size_target(destination, source, src, to_image, &pixels);
  if (target == nullptr) return;
  image_map_pixels(target, pixels, kPixelMaskRGB, [&](double* px) {
    // Clamping keeps out-of-range pixels from upsetting the rules: 300 with a maximum of 255
    // enters as 1. Because of it, even a value of 0 limits such pixels to the range.
    double c[3] = {color_clamp01(px[0] / vm), color_clamp01(px[1] / vm), color_clamp01(px[2] / vm)};
    apply_rule(rule, model_code, value, c);
    px[0] = c[0] * vm;
    px[1] = c[1] * vm;
    px[2] = c[2] * vm;
  });
  image_same_size_finish(target, src);
}

// The value is a hue shift, not a percentage. No model is passed since the rule works in HSV
// regardless.
void image_hue(const char* destination, const char* source, int32_t in_place, double value) {
  image_adjust(destination, nullptr, source, in_place, "HUE", value, 0, nullptr, 1, 0, nullptr);
}

// The model decides which saturation is moved, HSV or HSL; with has_model 0 it is HSV.
void image_saturation(const char* destination, const char* source, int32_t in_place,
                      int32_t has_model, const char* model, double value) {
  image_adjust(destination, nullptr, source, in_place, "SATURATION", value, has_model, model, 1,
               0, nullptr);
}

// Moves V or L depending on the model, so the same value gives different pictures in HSV and HSL.
void image_brightness(const char* destination, const char* source, int32_t in_place,
                      int32_t has_model, const char* model, double value) {
  image_adjust(destination, nullptr, source, in_place, "BRIGHTNESS", value, has_model, model, 1,
               0, nullptr);
}

// The value is an exponent of 2, so small numbers already have a strong effect: 3 multiplies by 8.
void image_exposure(const char* destination, const char* source, int32_t in_place, double value) {
  image_adjust(destination, nullptr, source, in_place, "EXPOSURE", value, 0, nullptr, 1, 0,
               nullptr);
}

void image_highlight(const char* destination, const char* source, int32_t in_place,
                     double value) {
  image_adjust(destination, nullptr, source, in_place, "HIGHLIGHT", value, 0, nullptr, 1, 0,
               nullptr);
}

// Shares the weighting code with HIGHLIGHT but favours dark pixels; a white pixel has weight 0 and
// stays as it is.
void image_shadow(const char* destination, const char* source, int32_t in_place, double value) {
  image_adjust(destination, nullptr, source, in_place, "SHADOW", value, 0, nullptr, 1, 0,
               nullptr);
}

void image_colortemperature(const char* destination, const char* source, int32_t in_place,
                            double value) {
  image_adjust(destination, nullptr, source, in_place, "COLORTEMPERATURE", value, 0, nullptr, 1,
               0, nullptr);
}

void image_tint(const char* destination, const char* source, int32_t in_place, double value) {
  image_adjust(destination, nullptr, source, in_place, "TINT", value, 0, nullptr, 1, 0, nullptr);
}
