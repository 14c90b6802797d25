// Equalisation, AUTOLEVEL and contrast over the same-size frame. Histograms are per-call
// tracked blocks of 64-bit counters, one per colour channel.
#include "runtime/imageproc/equalize.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/channels.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// Builds per-channel tone curves and applies them to R, G and B, leaving alpha alone. Equalisation
// and clipped levelling bin the samples into histograms, turn the counts into a cumulative table
// or a pair of end points, and then map each pixel through them; unclipped levelling uses the
// channel extremes instead, and contrast needs no statistics at all. Statistics must be complete
// before the mapping pass starts, because that pass overwrites the pixels they are read from.
// Levelling and contrast also fill a record whose filled flag stays 0 on every early return, and
// the hash writers use that flag to decide whether there is anything to report.
constexpr int32_t kBinsUnit = 1024;
constexpr int32_t kBinsByte = 256;
constexpr int32_t kBinsWide = 4096;
// Slack of the AUTOLEVEL percentile limit.
constexpr double kClipSlack = 1e-12;

// Three zeroed histograms in one tracked block; freed by the destructor.
struct Histograms {
  // Only counts[0] owns memory; the other two point bins and 2 * bins counters further into the
  // same block. That is why the destructor frees one pointer and copying is deleted: a copy would
  // free the block twice.
  int64_t* counts[3];
  int32_t bins;
  explicit Histograms(int32_t n) : bins(n) {
    counts[0] = static_cast<int64_t*>(mem_calloc(static_cast<size_t>(3) * n, sizeof(int64_t)));
    counts[1] = counts[0] + n;
    counts[2] = counts[1] + n;
  }
  ~Histograms() { mem_free(counts[0]); }
  Histograms(const Histograms&) = delete;
  Histograms& operator=(const Histograms&) = delete;

  // Adds to whatever is already counted, so one object should be filled once per image. vm has to
  // be the value later given to the mapping functions, or samples would be looked up in bins other
  // than those they were counted in.
  void fill(const ArrayDesc* array, int64_t pixels, double vm) {
    image_read_pixels(array, pixels, [&](double r, double g, double b, double) {
      ++counts[0][histogram_bin_index(r, vm, bins)];
      ++counts[1][histogram_bin_index(g, vm, bins)];
      ++counts[2][histogram_bin_index(b, vm, bins)];
    });
  }
};

}  // namespace

int32_t histogram_bin_count(double value_max) {
  if (value_max <= 1) return kBinsUnit;
  if (value_max <= 255) return kBinsByte;
  return kBinsWide;
}

// The last bin is reached only by samples at or above value_max. With value_max 1 and 1024 bins,
// 0.5 gives 0.5 * 1023 = 511.5 and lands in bin 511.
int32_t histogram_bin_index(double x, double value_max, int32_t bins) {
  if (!(value_max > 0) || bins <= 1 || rt_is_null(x)) return 0;
  // The result stays a double until both range checks have passed, since converting an
  // out-of-range double to int32_t is undefined.
  const double t = std::floor(x / value_max * (bins - 1));
  if (!(t >= 0)) return 0;  // negative, or NaN from an infinite sample over an infinite range
  if (t > bins - 1) return bins - 1;
  return static_cast<int32_t>(t);
}

// Gives the lower edge of the bin, so a round trip through histogram_bin_index rounds down: 0.5 in
// bin 511 of 1024 comes back as 511 / 1023, about 0.4995.
double histogram_bin_level(int32_t bin, int32_t bins, double value_max) {
  if (bin <= 0 || bins <= 1 || !(value_max > 0)) return 0.0;
  if (bin >= bins - 1) return value_max;
  return static_cast<double>(bin) / (bins - 1) * value_max;
}

// Rescales the cumulative count so that the lowest occupied bin maps to 0 and the highest to
// value_max. With 100 pixels, cdf_min 20, a cumulative count of 60 and value_max 255, the result
// is 40 / 80 * 255 = 127.5.
double equalize_map_value(double x, const int64_t* cdf, int32_t bins, int64_t pixel_count,
                          int64_t cdf_min, double value_max) {
  // Also keeps the division below from having a zero divisor.
  if (pixel_count - cdf_min <= 0) return x;
  const int64_t c = cdf[histogram_bin_index(x, value_max, bins)];
  const double v = static_cast<double>(c - cdf_min) / static_cast<double>(pixel_count - cdf_min) *
                   value_max;
  // A sample in a bin below the lowest occupied one has count 0 and would come out negative; the
  // clamp turns that into 0.
  return v < 0 ? 0.0 : v > value_max ? value_max : v;
}

// Walks up from bin 0 until more than clip percent of the pixels have been passed. With 1000
// pixels and clip 1 the limit is 10, so the bin holding the 11th darkest sample is the black
// point. A clip of 0 gives level 0, not the darkest sample present.
double autolevel_black_point(const int64_t* histogram, int32_t bins, int64_t pixel_count,
                             double clip, double value_max) {
  if (histogram == nullptr || bins <= 0 || pixel_count <= 0 || !(clip > 0)) return 0.0;
  // The slack keeps a product that rounding left just under a whole number from being floored to
  // one pixel fewer.
  const int64_t limit =
      static_cast<int64_t>(std::floor(static_cast<double>(pixel_count) * clip / 100 + kClipSlack));
  int64_t sum = 0;
  for (int32_t i = 0; i < bins; ++i) {
    sum += histogram[i];
    if (sum > limit) return histogram_bin_level(i, bins, value_max);
  }
  // Reached when the limit is not below the total count, as with a clip of 100.
  return value_max;
}

// Mirror of autolevel_black_point: the walk runs down from the last bin, and a clip of 0 gives
// value_max instead of the brightest sample present.
double autolevel_white_point(const int64_t* histogram, int32_t bins, int64_t pixel_count,
                             double clip, double value_max) {
  if (histogram == nullptr || bins <= 0 || pixel_count <= 0 || !(clip > 0)) return value_max;
  const int64_t limit =
      static_cast<int64_t>(std::floor(static_cast<double>(pixel_count) * clip / 100 + kClipSlack));
  int64_t sum = 0;
  for (int32_t i = bins - 1; i >= 0; --i) {
    sum += histogram[i];
    if (sum > limit) return histogram_bin_level(i, bins, value_max);
  }
  return 0.0;
}

// With black 50, white 200 and value_max 255, a sample of 125 becomes 75 / 150 * 255 = 127.5. A
// flat channel has black equal to white and is returned as it is, which also avoids dividing by
// zero.
double autolevel_map_value(double x, double black, double white, double value_max) {
  if (!(black < white)) return x;
  const double v = (x - black) / (white - black) * value_max;
  return v < 0 ? 0.0 : v > value_max ? value_max : v;
}

void image_equalize(const char* destination, const char* source, int32_t /*in_place*/) {
  int64_t pixels = 0;
  ArrayDesc* src = image_same_size_source(destination, source, &pixels);
  if (src == nullptr) return;
  if (pixels == 0) {
    image_pass_through(destination, source);
    return;
  }
  const double vm = pix_value_max(src);
  ArrayDesc* target = image_same_size_prepare(destination, src);
  const int32_t bins = histogram_bin_count(vm);
  Histograms h(bins);
  h.fill(target, pixels, vm);
  int64_t cdf_min[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    // Turns the counts into running sums in place, so from here on h.counts holds the cumulative
    // table that equalize_map_value expects. Counts 0, 3, 2 become 0, 3, 5, and cdf_min is then 3.
    for (int32_t i = 1; i < bins; ++i) h.counts[c][i] += h.counts[c][i - 1];
    for (int32_t i = 0; i < bins; ++i) {
      if (h.counts[c][i] >= 1) {
        cdf_min[c] = h.counts[c][i];
        break;
      }
    }
  }
  image_map_pixels(target, pixels, kPixelMaskRGB, [&](double* px) {
    for (int c = 0; c < 3; ++c) {
      px[c] = equalize_map_value(px[c], h.counts[c], bins, pixels, cdf_min[c], vm);
    }
  });
  image_same_size_finish(target, src);
}

void autolevel_info_clear(AutoLevelInfo* info) {
  if (info != nullptr) *info = AutoLevelInfo{};
}

// Clearing comes before the check of the record, so an unfilled record leaves an empty hash and no
// stale keys from an earlier call.
void autolevel_info_to_hash(const char* hash_name, const AutoLevelInfo* info) {
  if (!text_given(hash_name)) return;
  hash_clear_named(hash_name);
  if (info == nullptr || info->filled == 0) return;
  // The integer fields are cast because brace initialisation does not allow an implicit integer to
  // double conversion. The table order is the order in which the keys are written.
  const struct {
    const char* key;
    double value;
  } keys[] = {
      {"inputBlackR", info->inputBlackR}, {"inputWhiteR", info->inputWhiteR},
      {"inputBlackG", info->inputBlackG}, {"inputWhiteG", info->inputWhiteG},
      {"inputBlackB", info->inputBlackB}, {"inputWhiteB", info->inputWhiteB},
      {"minR", info->minR},               {"maxR", info->maxR},
      {"minG", info->minG},               {"maxG", info->maxG},
      {"minB", info->minB},               {"maxB", info->maxB},
      {"changedR", static_cast<double>(info->changedR)},
      {"changedG", static_cast<double>(info->changedG)},
      {"changedB", static_cast<double>(info->changedB)},
      {"clipLow", info->clipLow},         {"clipHigh", info->clipHigh},
      {"imageValueMax", info->imageValueMax},
      {"pixelCount", static_cast<double>(info->pixelCount)},
      {"histogramBins", static_cast<double>(info->histogramBins)},
  };
  for (const auto& k : keys) hash_set_number(hash_name, k.key, k.value);
}

// Without a destination to write, the same statistics are gathered straight from the source and
// only the record is produced.
void image_autolevel(const char* destination, const char* source, int32_t /*in_place*/,
                     int32_t has_clip, double clip_low, double clip_high, int32_t write_image,
                     AutoLevelInfo* info) {
  ArrayDesc* src = array_find_or_error(source);
  autolevel_info_clear(info);
  // The clips are recorded before they are validated, so a rejected call still shows them while
  // filled stays 0.
  if (info != nullptr) {
    info->clipLow = has_clip ? clip_low : 0.0;
    info->clipHigh = has_clip ? clip_high : 0.0;
  }
  if (src->width < 0 || src->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  const bool to_image = write_image != 0 && text_given(destination);
  if (pix_usable_element_count(src) <= 0) {
    if (to_image) image_pass_through(destination, source);
    return;
  }
  const int64_t pixels = image_pixel_area(src);
  if (pixels == 0) {
    if (to_image) image_pass_through(destination, source);
    return;
  }
  const double vm = pix_value_max(src);
  const int32_t bins = histogram_bin_count(vm);
  // Tested only after the empty-source exits, so an empty source is passed through even when the
  // clips are invalid. A sum below 100 keeps the two tails from covering all pixels between them.
  if (has_clip && (rt_is_null(clip_low) || rt_is_null(clip_high) || clip_low < 0 ||
                   clip_high < 0 || clip_low + clip_high >= 100)) {
    if (to_image) pix_make_empty(destination);
    return;
  }
  ArrayDesc* target = to_image ? image_same_size_prepare(destination, src) : nullptr;
  // Statistics come from the source; the prepared target holds the same numbers.
  const ArrayDesc* data = target != nullptr ? target : src;
  // The extremes are gathered even with clips, because minR to maxB report them next to the
  // percentile points.
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool first = true;
  image_read_pixels(data, pixels, [&](double r, double g, double b, double) {
    const double v[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      if (first) {
        lo[c] = hi[c] = v[c];
      } else {
        if (v[c] < lo[c]) lo[c] = v[c];
        if (v[c] > hi[c]) hi[c] = v[c];
      }
    }
    first = false;
  });
  double black[3], white[3];
  if (has_clip) {
    Histograms h(bins);
    h.fill(data, pixels, vm);
    for (int c = 0; c < 3; ++c) {
      black[c] = autolevel_black_point(h.counts[c], bins, pixels, clip_low, vm);
      white[c] = autolevel_white_point(h.counts[c], bins, pixels, clip_high, vm);
    }
  } else {
    for (int c = 0; c < 3; ++c) {
      black[c] = lo[c];
      white[c] = hi[c];
    }
  }
  if (target != nullptr) {
    image_map_pixels(target, pixels, kPixelMaskRGB, [&](double* px) {
      for (int c = 0; c < 3; ++c) px[c] = autolevel_map_value(px[c], black[c], white[c], vm);
    });
    image_same_size_finish(target, src);
  }
  if (info != nullptr) {
    info->filled = 1;
    info->inputBlackR = black[0], info->inputWhiteR = white[0];
    info->inputBlackG = black[1], info->inputWhiteG = white[1];
    info->inputBlackB = black[2], info->inputWhiteB = white[2];
    info->minR = lo[0], info->maxR = hi[0];
    info->minG = lo[1], info->maxG = hi[1];
    info->minB = lo[2], info->maxB = hi[2];
    // Uses the same test as autolevel_map_value: 1 means the channel has a range to stretch, even
    // if no image was written or the stretch happens to leave the numbers as they were.
    info->changedR = white[0] > black[0] ? 1 : 0;
    info->changedG = white[1] > black[1] ? 1 : 0;
    info->changedB = white[2] > black[2] ? 1 : 0;
    info->imageValueMax = vm;
    info->pixelCount = pixels;
    info->histogramBins = bins;
  }
}

void image_autolevel_simple(const char* destination, const char* source, int32_t in_place,
                            int32_t has_clip, double clip_low, double clip_high) {
  image_autolevel(destination, source, in_place, has_clip, clip_low, clip_high, 1, nullptr);
}

void contrast_info_clear(ContrastInfo* info) {
  if (info == nullptr) return;
  *info = ContrastInfo{};
  // Zero initialisation alone would leave this pointer null.
  info->channel = "RGB";
}

void contrast_info_to_hash(const char* hash_name, const ContrastInfo* info) {
  if (!text_given(hash_name)) return;
  hash_clear_named(hash_name);
  if (info == nullptr || info->filled == 0) return;
  hash_set_number(hash_name, "value", info->value);
  hash_set_number(hash_name, "factor", info->factor);
  hash_set_number(hash_name, "center", info->center);
  hash_set_string(hash_name, "channel", info->channel != nullptr ? info->channel : "RGB");
  hash_set_number(hash_name, "imageValueMax", info->imageValueMax);
  hash_set_number(hash_name, "changedR", info->changedR);
  hash_set_number(hash_name, "changedG", info->changedG);
  hash_set_number(hash_name, "changedB", info->changedB);
}

// With value 50 and a centre of 127.5, a sample of 200 becomes 72.5 * 1.5 + 127.5 = 236.25. A
// value of -100 gives factor 0 and pulls every selected sample to the centre; values below that
// invert the channel around it.
void image_contrast(const char* destination, const char* info_hash, const char* source,
                    int32_t /*in_place*/, int32_t has_channel, const char* channel, double value,
                    int32_t has_center, double center, int32_t write_image, int32_t write_info,
                    ContrastInfo* info) {
  ArrayDesc* src = array_find_or_error(source);
  const char* word = has_channel ? channel : "RGB";
  ContrastInfo local;
  // The caller may pass no record, yet the hash is still written from one, so a local stands in.
  ContrastInfo* rec = info != nullptr ? info : &local;
  contrast_info_clear(rec);
  if (src->width < 0 || src->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  const double vm = pix_value_max(src);
  const bool to_image = write_image != 0 && text_given(destination);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  uint32_t mask = 0;
  const char* name = nullptr;
  if (!text_given(word) || image_word_is(word, "RGB")) {
    mask = kPixelMaskRGB, name = "RGB";
  } else if (image_word_is(word, "R")) {
    mask = kPixelMaskR, name = "R";
  } else if (image_word_is(word, "G")) {
    mask = kPixelMaskG, name = "G";
  } else if (image_word_is(word, "B")) {
    mask = kPixelMaskB, name = "B";
  }
  // An unrecognised word leaves mask at 0. Passing a null record clears the hash, so it does not
  // keep the result of an earlier call.
  if (rt_is_null(value) || (has_center && rt_is_null(center)) || mask == 0) {
    if (to_image) pix_make_empty(destination);
    if (to_hash) contrast_info_to_hash(info_hash, nullptr);
    return;
  }
  const double factor = 1.0 + value / 100.0;
  const double centre = has_center ? center : vm / 2.0;
  rec->filled = 1;
  rec->value = value;
  rec->factor = factor;
  rec->center = centre;
  rec->channel = name;
  rec->imageValueMax = vm;
  // These flags report which channels were selected, not whether a number differed; a value of 0
  // still sets them.
  rec->changedR = (mask & kPixelMaskR) != 0 ? 1 : 0;
  rec->changedG = (mask & kPixelMaskG) != 0 ? 1 : 0;
  rec->changedB = (mask & kPixelMaskB) != 0 ? 1 : 0;
  // Written before the target is prepared, so the report is delivered even when the null target
  // below ends the call.
  if (to_hash) contrast_info_to_hash(info_hash, rec);
  int64_t pixels = 0;
  ArrayDesc* target = image_same_size_target(destination, source, src, to_image, &pixels);
  if (target == nullptr) return;
  image_map_pixels(target, pixels, mask, [&](double* px) {
    for (int c = 0; c < 3; ++c) {
      // Relies on the mask bits for R, G and B being bits 0, 1 and 2, in the order of px.
      if (((mask >> c) & 1u) == 0) continue;
      const double v = (px[c] - centre) * factor + centre;
      px[c] = v < 0 ? 0.0 : v > vm ? vm : v;
    }
  });
  image_same_size_finish(target, src);
}

void image_contrast_simple(const char* destination, const char* source, int32_t in_place,
                           int32_t has_channel, const char* channel, double value,
                           int32_t has_center, double center) {
  image_contrast(destination, nullptr, source, in_place, has_channel, channel, value, has_center,
                 center, 1, 0, nullptr);
}
