// Histogram counts and graph. Sampling walks the pixel area once, counting into a tracked
// block of 64-bit counters and keeping the running statistics.
#include "runtime/imageproc/histogram.h"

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
#include "runtime/imageproc/equalize.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"

namespace {

// Counts the sample values of an image array into bins and hands the result out as an array of
// counts, a bar graph image, a hash of statistics or a filled record. Both image_histogram and
// image_histogram_graph first settle source, channel and bins, then let sample_source walk the
// pixels into a Sampling, and from that write the outputs asked for. An unusable channel, bin
// count or graph side raises no error: the outputs are emptied and the record stays cleared, with
// filled at 0, which the hash writers test.
enum : int32_t { kHistRgb = 1, kHistR = 2, kHistG = 3, kHistB = 4, kHistA = 5, kHistLuma = 6 };

// Slack of the bar height, so an exact ratio does not round up a row.
constexpr double kBarSlack = 1e-12;

// Owns the counter block and frees it at scope end; copying is deleted because two copies would
// free the same block.
struct Sampling {
  int64_t* counts = nullptr;
  int64_t pixels = 0;
  int64_t samples = 0;
  double min = 0, max = 0, mean = 0;
  int32_t mode_bin = 0;
  int64_t mode_count = 0;
  Sampling() = default;
  Sampling(const Sampling&) = delete;
  Sampling& operator=(const Sampling&) = delete;
  ~Sampling() { mem_free(counts); }
};

// Counts the selected samples of the pixel area into `bins` counters and the statistics.
void sample_source(const ArrayDesc* src, int32_t code, int32_t bins, double vm, Sampling* s) {
  // Allocated zeroed before the check for an empty source, since the callers read the counters
  // even then and find zeros.
  s->counts = static_cast<int64_t*>(mem_calloc(static_cast<size_t>(bins), sizeof(int64_t)));
  if (pix_usable_element_count(src) <= 0) return;
  s->pixels = image_pixel_area(src);
  double sum = 0;
  bool first = true;
  auto take = [&](double x) {
    ++s->counts[histogram_bin_index(x, vm, bins)];
    ++s->samples;
    sum += x;
    // The first sample sets both ends; starting from the initial 0 would report a minimum of 0 for
    // values such as 40, 70 and 90.
    if (first) {
      s->min = s->max = x;
      first = false;
    } else {
      if (x < s->min) s->min = x;
      if (x > s->max) s->max = x;
    }
  };
  image_read_pixels(src, s->pixels, [&](double r, double g, double b, double a) {
    switch (code) {
      case kHistRgb:
        // In RGB mode a pixel gives three samples, so 100 pixels make a sampleCount of 300 and the
        // mean runs over the three channels together.
        take(r);
        take(g);
        take(b);
        break;
      case kHistR: take(r); break;
      case kHistG: take(g); break;
      case kHistB: take(b); break;
      case kHistA: take(a); break;
      // The weights sum to 1, so a grey pixel keeps its value and luminance shares the bin range
      // of the single channels.
      default: take(0.299 * r + 0.587 * g + 0.114 * b); break;
    }
  });
  s->mean = s->samples >= 1 ? sum / static_cast<double>(s->samples) : 0.0;
  for (int32_t i = 0; i < bins; ++i) {
    // The strict comparison gives a tie to the lowest bin: counts 3, 5, 5 make modeBin 1. With no
    // samples both mode fields stay 0.
    if (s->counts[i] > s->mode_count) {
      s->mode_count = s->counts[i];
      s->mode_bin = i;
    }
  }
}

void record_statistics(HistogramInfo* info, const char* name, int32_t bins, double vm,
                       const Sampling& s) {
  info->filled = 1;
  info->channel = name;
  info->bins = bins;
  info->imageValueMax = vm;
  info->pixelCount = s.pixels;
  info->sampleCount = s.samples;
  info->min = s.min;
  info->max = s.max;
  info->mean = s.mean;
  info->modeBin = s.mode_bin;
  info->modeCount = s.mode_count;
}

// Start shared by both operations: the source, its sizes, valueMax.
ArrayDesc* histogram_source(const char* source, HistogramInfo* info, double* vm) {
  ArrayDesc* src = array_find_or_error(source);
  // Cleared ahead of the checks on sizes, channel and bins, so a record filled by an earlier call
  // cannot pass for this result when they fail.
  histogram_info_clear(info);
  if (src->width < 0 || src->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  *vm = pix_value_max(src);
  return src;
}

// A graph side rounded half away from zero (a huge one held huge); false for NULL.
bool graph_side(double x, int64_t* out) {
  if (rt_is_null(x)) return false;
  *out = image_size_held(x);
  return true;
}

}  // namespace

int32_t parse_histogram_channel(const char* word, const char** name) {
  const struct {
    const char* word;
    int32_t code;
    const char* name;
  } words[] = {{"RGB", kHistRgb, "RGB"},       {"R", kHistR, "R"},
               {"G", kHistG, "G"},             {"B", kHistB, "B"},
               {"A", kHistA, "A"},             {"LUMINANCE", kHistLuma, "LUMINANCE"},
               {"Y", kHistLuma, "LUMINANCE"},  {"輝度", kHistLuma, "LUMINANCE"}};
  if (!text_given(word)) {
    if (name != nullptr) *name = "RGB";
    return kHistRgb;
  }
  for (const auto& w : words) {
    if (image_word_is(word, w.word)) {
      // The name handed out is a string literal, so record_statistics can keep the pointer after
      // this local table is gone; Y and 輝度 are both reported as LUMINANCE.
      if (name != nullptr) *name = w.name;
      return w.code;
    }
  }
  return 0;
}

// 0 means unusable and makes the callers give empty outputs. Rounding comes first: 0.4 becomes 0
// and is refused, 0.5 becomes 1. The upper limit is applied before the cast, because converting a
// double beyond int32 is undefined.
int32_t histogram_bins_from_arg(double value_max, int32_t has_bins, double bins) {
  if (!has_bins) return histogram_bin_count(value_max);
  if (rt_is_null(bins)) return 0;
  const double rounded = std::round(bins);
  if (!(rounded > 0)) return 0;
  if (rounded > kHistogramMaxBins) return kHistogramMaxBins;
  return static_cast<int32_t>(rounded);
}

void histogram_info_clear(HistogramInfo* info) {
  if (info == nullptr) return;
  *info = HistogramInfo{};
  info->channel = "RGB";
}

void histogram_info_to_hash(const char* hash_name, const HistogramInfo* info) {
  if (!text_given(hash_name)) return;
  // Cleared even when there is nothing to write, so keys from an earlier call do not remain.
  hash_clear_named(hash_name);
  if (info == nullptr || info->filled == 0) return;
  hash_set_string(hash_name, "channel", info->channel != nullptr ? info->channel : "RGB");
  hash_set_number(hash_name, "bins", info->bins);
  hash_set_number(hash_name, "imageValueMax", info->imageValueMax);
  hash_set_number(hash_name, "pixelCount", static_cast<double>(info->pixelCount));
  hash_set_number(hash_name, "sampleCount", static_cast<double>(info->sampleCount));
  hash_set_number(hash_name, "min", info->min);
  hash_set_number(hash_name, "max", info->max);
  hash_set_number(hash_name, "mean", info->mean);
  hash_set_number(hash_name, "modeBin", info->modeBin);
  hash_set_number(hash_name, "modeCount", static_cast<double>(info->modeCount));
}

void histogram_graph_info_to_hash(const char* hash_name, const HistogramInfo* info) {
  if (!text_given(hash_name)) return;
  // Has to come before the keys below, because it clears the hash.
  histogram_info_to_hash(hash_name, info);
  if (info == nullptr || info->filled == 0) return;
  hash_set_number(hash_name, "outputWidth", info->outputWidth);
  hash_set_number(hash_name, "outputHeight", info->outputHeight);
  hash_set_number(hash_name, "barColorR", info->barColorR);
  hash_set_number(hash_name, "barColorG", info->barColorG);
  hash_set_number(hash_name, "barColorB", info->barColorB);
  hash_set_number(hash_name, "backgroundColorR", info->backgroundColorR);
  hash_set_number(hash_name, "backgroundColorG", info->backgroundColorG);
  hash_set_number(hash_name, "backgroundColorB", info->backgroundColorB);
}

void image_histogram(const char* counts, const char* info_hash, const char* source,
                     int32_t has_channel, const char* channel, int32_t has_bins, double bins_arg,
                     int32_t write_array, int32_t write_info, HistogramInfo* info) {
  double vm = 0;
  ArrayDesc* src = histogram_source(source, info, &vm);
  const bool to_array = write_array != 0 && text_given(counts);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  const int32_t bins = histogram_bins_from_arg(vm, has_bins, bins_arg);
  const char* name = "RGB";
  const int32_t code = parse_histogram_channel(has_channel ? channel : "RGB", &name);
  if (bins == 0 || code == 0) {
    if (to_array) pix_make_empty(counts);
    if (to_hash) histogram_info_to_hash(info_hash, nullptr);
    return;
  }
  Sampling s;
  // src is last read here, ahead of the DIM of counts, so the result may go into an array of the
  // same name as the source.
  sample_source(src, code, bins, vm, &s);
  if (to_array) {
    const int32_t base = image_option_base();
    ArrayDesc* out = cmd_dim(counts, static_cast<double>(base) + bins - 1.0);
    double* values = static_cast<double*>(mem_alloc(static_cast<size_t>(bins) * sizeof(double)));
    for (int32_t i = 0; i < bins; ++i) values[i] = static_cast<double>(s.counts[i]);
    array_write_numbers(out, base, bins, values);
    mem_free(values);
    out->used_count = bins;
    // The result is a list of counts, not a picture, so width, height and valueMax are set to 0
    // while the array's own resolution values are passed back unchanged.
    set_image_metadata(out, 0, 0, out->image.resolutionX, out->image.resolutionY,
                       out->image.resolutionUnit, 0, 0.0, 0, 0, 0, 0, 0, 0, 0);
  }
  HistogramInfo local;
  // The hash is filled from a record, so a local one stands in when the caller passed none.
  HistogramInfo* rec = info != nullptr ? info : &local;
  record_statistics(rec, name, bins, vm, s);
  if (to_hash) histogram_info_to_hash(info_hash, rec);
}

void image_histogram_simple(const char* counts, const char* source, int32_t has_channel,
                            const char* channel, int32_t has_bins, double bins) {
  image_histogram(counts, nullptr, source, has_channel, channel, has_bins, bins, 1, 0, nullptr);
}

void image_histogram_graph(const char* graph, const char* info_hash, const char* source,
                           int32_t has_channel, const char* channel, int32_t has_bins,
                           double bins_arg, double width, double height, int32_t write_image,
                           int32_t write_info, HistogramInfo* info) {
  double vm = 0;
  ArrayDesc* src = histogram_source(source, info, &vm);
  const double scale = vm / 255.0;
  const bool to_image = write_image != 0 && text_given(graph);
  const bool to_hash = write_info != 0 && text_given(info_hash);
  const int32_t bins = histogram_bins_from_arg(vm, has_bins, bins_arg);
  const char* name = "RGB";
  const int32_t code = parse_histogram_channel(has_channel ? channel : "RGB", &name);
  int64_t w = 0, h = 0;
  const bool sized = graph_side(width, &w) && graph_side(height, &h) && w > 0 && h > 0;
  if (!sized || bins == 0 || code == 0) {
    if (to_image) pix_make_empty(graph);
    if (to_hash) histogram_graph_info_to_hash(info_hash, nullptr);
    return;
  }
  // RGB, A and LUMINANCE keep black bars; a single colour channel gets its own colour. These are
  // 0..255 values, brought to the image's range by scale: with valueMax 1 the 255 becomes 1.
  int32_t bar[3] = {0, 0, 0};
  if (code == kHistR) bar[0] = 255;
  if (code == kHistG) bar[1] = 255;
  if (code == kHistB) bar[2] = 255;
  const int32_t background[3] = {255, 255, 255};

  Sampling s;
  sample_source(src, code, bins, vm, &s);
  int64_t max_count = 0;
  for (int32_t i = 0; i < bins; ++i) {
    if (s.counts[i] > max_count) max_count = s.counts[i];
  }
  if (to_image) {
    // Compared by division first, so no product of two huge sides can overflow.
    if (w > kHistogramGraphMaxElements / kImageChannels / h) {
      rt_raise_error(kImageMsgOutputTooLarge);
    }
    const int64_t count = w * h * kImageChannels;
    const int32_t base = image_option_base();
    ArrayDesc* out = cmd_dim(graph, static_cast<double>(base) + count - 1.0);
    const double bg[4] = {background[0] * scale, background[1] * scale, background[2] * scale, vm};
    const double fg[4] = {bar[0] * scale, bar[1] * scale, bar[2] * scale, vm};
    array_visit_slots_mut(out, ElemKind::kF64, [&](auto span) {
      auto* px = span.slots + base;
      for (int64_t i = 0; i < w * h; ++i) {
        for (int c = 0; c < 4; ++c) slot_set_number(px[i * 4 + c], bg[c]);
      }
      // With nothing counted the graph stays plain background; this also keeps the bar height from
      // being divided by 0.
      if (max_count <= 0) return;
      for (int64_t j = 0; j < w; ++j) {
        // Column j shows the bins b0 to b1 that it overlaps, and the highest of them rather than
        // their sum. With 256 bins on 100 columns, column 0 covers bins 0 to 2 and column 1 bins 2
        // to 5, so a border bin can appear in both. With 512 columns, column 5 gets b0 = b1 = 2,
        // and a bin is two columns wide.
        int64_t b0 = j * bins / w;
        int64_t b1 = ((j + 1) * bins - 1) / w;
        if (b0 < 0) b0 = 0;
        if (b0 > bins - 1) b0 = bins - 1;
        if (b1 < b0) b1 = b0;
        if (b1 > bins - 1) b1 = bins - 1;
        int64_t col_max = 0;
        for (int64_t b = b0; b <= b1; ++b) {
          if (s.counts[b] > col_max) col_max = s.counts[b];
        }
        if (col_max <= 0) continue;
        // The fullest bin reaches the whole height h and the others round up: with h 100, a
        // largest count of 3 and a column of 1, 33.3 becomes 34 rows, y 66 to 99.
        int64_t bar_height = static_cast<int64_t>(
            std::ceil(static_cast<double>(col_max) * static_cast<double>(h) /
                          static_cast<double>(max_count) - kBarSlack));
        if (bar_height < 1) bar_height = 1;
        if (bar_height > h) bar_height = h;
        for (int64_t y = h - bar_height; y < h; ++y) {
          for (int c = 0; c < 4; ++c) slot_set_number(px[(y * w + j) * 4 + c], fg[c]);
        }
      }
    });
    out->used_count = static_cast<int32_t>(count);
    set_image_metadata(out, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, 0, 0, 1, vm, 0,
                       0, 0, 0, 0, 0, 0);
  }
  HistogramInfo local;
  HistogramInfo* rec = info != nullptr ? info : &local;
  record_statistics(rec, name, bins, vm, s);
  // Sides beyond int32 cannot reach here: the record holds what was drawn or asked.
  rec->outputWidth = w > 2147483647 ? 2147483647 : static_cast<int32_t>(w);
  // The element limit is checked only when an image is written, so for a call that wants the
  // statistics alone a larger side is held at 2147483647.
  rec->outputHeight = h > 2147483647 ? 2147483647 : static_cast<int32_t>(h);
  rec->barColorR = bar[0];
  rec->barColorG = bar[1];
  rec->barColorB = bar[2];
  rec->backgroundColorR = background[0];
  rec->backgroundColorG = background[1];
  rec->backgroundColorB = background[2];
  if (to_hash) histogram_graph_info_to_hash(info_hash, rec);
}

void image_histogram_graph_simple(const char* graph, const char* source, int32_t has_channel,
                                  const char* channel, int32_t has_bins, double bins,
                                  double width, double height) {
  image_histogram_graph(graph, nullptr, source, has_channel, channel, has_bins, bins, width,
                        height, 1, 0, nullptr);
}
