// Colour reduction. The palette is read first, so a bad palette is reported before a bad
// source. The pixels are read once into a working buffer, mapped there, and only the R, G
// and B elements of the target are written; alpha elements are never touched.
#include "runtime/imageproc/color_reduction.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/draw/pixels.h"

namespace {

struct WordCode {
  const char* word;
  int32_t code;
};

constexpr WordCode kModeWords[] = {
    {"NONE", kReduceNone},       {"なし", kReduceNone},     {"ORDERED", kReduceOrdered},
    {"ディザ階調", kReduceOrdered}, {"ディザ", kReduceOrdered}, {"FS", kReduceFs},
    {"誤差拡散法", kReduceFs},      {"誤差拡散", kReduceFs},
};

// The standard 4 x 4 Bayer matrix, [y mod 4][x mod 4].
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Colours closer than this per channel are one palette entry; alpha below it is invisible.
constexpr double kColourEpsilon = 1e-12;

bool is_pixel_array(const ArrayDesc* array) {
  if (array->width <= 0 || array->height <= 0) return false;
  const int64_t needed = static_cast<int64_t>(array->width) * array->height * 4;
  return pix_usable_element_count(array) >= needed;
}

void set_nearest(double* px, const PaletteColor* palette, int32_t count, double r, double g,
                 double b) {
  const PaletteColor& e = palette[color_nearest_index(palette, count, r, g, b)];
  px[0] = e.r;
  px[1] = e.g;
  px[2] = e.b;
}

}  // namespace

int32_t parse_reduction_mode(const char* word) {
  if (image_word_is_empty(word)) return kReduceNone;
  for (const WordCode& entry : kModeWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

int32_t palette_from_image(const char* palette_name, PaletteColor* entries, int32_t capacity) {
  const ArrayDesc* array = array_find_or_error(palette_name);
  if (!is_pixel_array(array)) rt_raise_error(kReduceMsgPaletteRequired);
  const int64_t pixels = static_cast<int64_t>(array->width) * array->height;
  const Value* px = array->elements + array_option_base();
  int32_t count = 0;
  for (int64_t p = 0; p < pixels; ++p, px += 4) {
    const double alpha = elem_to_number(&px[3]);
    if (std::fabs(alpha) < kColourEpsilon) continue;  // NULL alpha compares false: kept
    const double r = elem_to_number(&px[0]);
    const double g = elem_to_number(&px[1]);
    const double b = elem_to_number(&px[2]);
    bool known = false;
    for (int32_t i = 0; i < count && !known; ++i) {
      known = std::fabs(entries[i].r - r) < kColourEpsilon &&
              std::fabs(entries[i].g - g) < kColourEpsilon &&
              std::fabs(entries[i].b - b) < kColourEpsilon;
    }
    if (known || count >= capacity) continue;
    entries[count++] = PaletteColor{r, g, b};
  }
  return count;
}

void reduce_nearest(double* rgba, int64_t elements, const PaletteColor* palette, int32_t count) {
  for (int64_t o = 0; o + 3 < elements; o += 4) {
    double* px = rgba + o;
    set_nearest(px, palette, count, px[0], px[1], px[2]);
  }
}

void reduce_ordered(double* rgba, int32_t width, int32_t height, const PaletteColor* palette,
                    int32_t count, double spread) {
  double* px = rgba;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, px += 4) {
      const double o = ((kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5) * spread;
      set_nearest(px, palette, count, px[0] + o, px[1] + o, px[2] + o);
    }
  }
}

void reduce_floyd_steinberg(double* rgba, int32_t width, int32_t height,
                            const PaletteColor* palette, int32_t count) {
  // The working buffer doubles as the error buffer: a pixel's value plus the error it
  // received is read once, then replaced by its palette colour; errors only flow right and
  // down, to pixels not yet visited.
  const int64_t stride = static_cast<int64_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    double* row = rgba + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      double* px = row + static_cast<int64_t>(x) * 4;
      const double c[3] = {px[0], px[1], px[2]};
      set_nearest(px, palette, count, c[0], c[1], c[2]);
      for (int ch = 0; ch < 3; ++ch) {
        const double err = c[ch] - px[ch];
        if (x + 1 < width) px[4 + ch] += err * 7.0 / 16.0;
        if (y + 1 < height) {
          double* below = px + stride;
          if (x > 0) below[-4 + ch] += err * 3.0 / 16.0;
          below[ch] += err * 5.0 / 16.0;
          if (x + 1 < width) below[4 + ch] += err * 1.0 / 16.0;
        }
      }
    }
  }
}

void filter_reduce_colours(const char* destination, const char* source, int32_t in_place,
                           const PaletteColor* entries, int32_t count, const char* mode_word) {
  ArrayDesc* src = array_find_or_error(source);
  if (!is_pixel_array(src)) rt_raise_error(kFilterMsgNotPixelArray);
  if (count <= 0 || entries == nullptr) rt_raise_error(kReduceMsgPaletteEmpty);
  const int32_t mode = parse_reduction_mode(mode_word);
  if (mode < 0) rt_raise_error(kReduceMsgUnsupportedMode);

  const int32_t base = array_option_base();
  const int32_t usable = pix_usable_element_count(src);
  const int32_t width = src->width;
  const int32_t height = src->height;
  const double spread = pix_value_max(src) / (2.0 * (count - 1 > 1 ? count - 1 : 1));

  // Read and map first: every fatal path lies behind us before the target is touched.
  double* buffer = static_cast<double*>(mem_alloc(static_cast<size_t>(usable) * sizeof(double)));
  if (buffer == nullptr) rt_raise_error(kReduceMsgOutOfMemory);
  const Value* in = src->elements + base;
  for (int32_t i = 0; i < usable; ++i) {
    buffer[i] = in[i].type == kValueNumber ? in[i].number : elem_to_number(&in[i]);
  }
  if (mode == kReduceNone) {
    reduce_nearest(buffer, usable, entries, count);
  } else if (mode == kReduceOrdered) {
    reduce_ordered(buffer, width, height, entries, count, spread);
  } else {
    reduce_floyd_steinberg(buffer, width, height, entries, count);
  }

  // One array under two names (equal names, "@x" and "x") is in place whatever the flag:
  // DIMming the destination first would wipe the source.
  ArrayDesc* target = src;
  if (in_place != 0 || image_resolve_destination(destination) == src) {
    array_make_unique(src);
  } else {
    // Carried fields are read before the DIM, in case the destination shares nothing but
    // a frame with the source.
    const ImageMeta meta = src->image;
    target = cmd_dim(destination, static_cast<double>(base) + usable - 1.0);
    Value* out = target->elements + base;
    const Value* from = src->elements + base;
    for (int32_t i = 0; i < usable; ++i) elem_copy(&out[i], &from[i]);
    target->image.resolutionX = meta.resolutionX;
    target->image.resolutionY = meta.resolutionY;
    target->image.resolutionUnit = meta.resolutionUnit;
    target->image.pixelMode = meta.pixelMode;
    target->image.valueMax = meta.valueMax;
  }
  // Pixels the mode mapped: every complete group for NONE, width*height for the dithers.
  const int64_t mapped = mode == kReduceNone ? usable / 4
                                             : static_cast<int64_t>(width) * height;
  Value* out = target->elements + base;
  for (int64_t p = 0; p < mapped; ++p) {
    elem_set_number(&out[p * 4 + 0], buffer[p * 4 + 0]);
    elem_set_number(&out[p * 4 + 1], buffer[p * 4 + 1]);
    elem_set_number(&out[p * 4 + 2], buffer[p * 4 + 2]);
  }
  mem_free(buffer);
  target->used_count = usable;
  target->width = width;
  target->height = height;
  std::memset(&target->fft, 0, sizeof target->fft);
}

void cmd_filter_color_reduction(const char* destination, const char* source, int32_t in_place,
                                const char* palette_name, const char* mode) {
  auto* entries = static_cast<PaletteColor*>(
      mem_alloc(static_cast<size_t>(kReducePaletteCapacity) * sizeof(PaletteColor)));
  const int32_t count = palette_from_image(palette_name, entries, kReducePaletteCapacity);
  if (count == 0) {
    mem_free(entries);
    rt_raise_error(kReduceMsgNoColors);
  }
  filter_reduce_colours(destination, source, in_place, entries, count, mode);
  mem_free(entries);
}
