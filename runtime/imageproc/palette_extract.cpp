// Palette extraction. The k-means cost is bounded by the 4096-pixel sample whatever the
// picture size; the rounds are fixed so that the result is reproducible.
#include "runtime/imageproc/palette_extract.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/draw/pixels.h"

// Builds a colour palette from a picture and stores it as an image one pixel high, one pixel per
// colour. The command rounds the requested count, then either runs k-means over a spaced sample of
// the source or fills a regular RGB grid. Both ways collect their colours in a temporary buffer,
// which store_palette_array copies into the target. Because the target may be the source itself,
// everything needed from the source is read before the target is dimensioned.
int32_t kmeans_palette_from_pixels(const ArrayDesc* source, int32_t n, PaletteColor* centres,
                                   int32_t capacity) {
  if (source == nullptr || n <= 0) return 0;
  if (n > capacity) n = capacity;
  const int64_t pixels64 = static_cast<int64_t>(source->width) * source->height;
  // The 64-bit product is compared before the cast below; a return of 0 leads store_palette_array
  // to its single black entry.
  if (source->width <= 0 || source->height <= 0 || pixels64 > INT32_MAX) return 0;
  const int32_t pixels = static_cast<int32_t>(pixels64);
  // Only pixels whose four elements are usable are read (the callers checked the count,
  // this keeps the loop inside the storage whatever the caller).
  const int64_t readable = pix_usable_element_count(source) / 4;
  const int32_t sample_target = color_sample_count(pixels, n);
  // Rounded up so that the samples span the whole picture: 10000 pixels with a target of 4096 give
  // step 3 and 3334 samples. A step of 2 would reach the target at pixel 8190 and ignore the rest.
  const int64_t step =
      sample_target < pixels ? (static_cast<int64_t>(pixels) + sample_target - 1) / sample_target : 1;
  rt::vector<PaletteColor> samples;
  samples.reserve(static_cast<size_t>(sample_target));
  const int64_t base = array_option_base();
  array_visit_slots(source, [&](auto span) {
    // The slots below OPTION BASE hold no pixels, so they are taken off before counting whole
    // pixels; a span shorter than the base counts as empty.
    const int64_t stored = span.count - base < 0 ? 0 : (span.count - base) / 4;
    const int64_t limit = readable < stored ? readable : stored;
    for (int64_t p = 0;
         p < pixels && p < limit && static_cast<int32_t>(samples.size()) < sample_target;
         p += step) {
      const auto* px = span.slots + base + p * 4;
      samples.push_back(
          PaletteColor{slot_number(px[0]), slot_number(px[1]), slot_number(px[2])});
    }
  });
  // Fewer samples than n lower the number of centres, and no samples at all give 0.
  return kmeans_palette_from_samples(samples.data(), static_cast<int32_t>(samples.size()), n,
                                     centres);
}

void palette_fill_grid(int32_t count, double value_max, PaletteColor* entries) {
  // The loops write 32 * 64 * 32 = 65536 entries for kPaletteGrid16 and 32 * 32 * 32 = 32768 for
  // any other count, so entries must have that much room.
  const int32_t green_levels = count == kPaletteGrid16 ? 64 : 32;
  int64_t i = 0;
  for (int32_t r = 0; r < 32; ++r) {
    for (int32_t g = 0; g < green_levels; ++g) {
      for (int32_t b = 0; b < 32; ++b) {
        // The quotient first, as the level is defined: valueMax * (k / (L - 1)).
        entries[i++] = PaletteColor{value_max * (r / 31.0),
                                    value_max * (g / static_cast<double>(green_levels - 1)),
                                    value_max * (b / 31.0)};
      }
    }
  }
}

int32_t palette_pixel_mode_for(double value_max) {
  // The order of the tests matters: NaN, infinities and values of 0 or less take mode 1 before the
  // comparisons. After that 1 gives 0, 255 gives 1 and 65535 gives 2.
  if (!std::isfinite(value_max) || value_max <= 0) return 1;
  if (value_max <= 1) return 0;
  if (value_max <= 255) return 1;
  return 2;
}

void palette_image_set_metadata(ArrayDesc* array, int32_t width, int32_t height,
                                double value_max) {
  if (array == nullptr) return;
  array->width = width;
  array->height = height;
  // Clears what an earlier use of the array may have left, so that the palette does not carry
  // stale FFT metadata.
  std::memset(&array->fft, 0, sizeof array->fft);
  array->image.resolutionX = 0;
  array->image.resolutionY = 0;
  array->image.resolutionUnit = 0;
  array->image.valueMax = value_max;
  array->image.pixelMode = palette_pixel_mode_for(value_max);
  array->used_count = static_cast<int32_t>(static_cast<int64_t>(width) * height * 4);
}

int32_t store_palette_array(const char* name, const PaletteColor* entries, int32_t count,
                            double value_max) {
  static const PaletteColor kBlack{0.0, 0.0, 0.0};
  // The stored image has at least one pixel: a count of 0 or less becomes one black entry, and the
  // function then returns 1.
  if (count <= 0) {
    count = 1;
    entries = &kBlack;
  }
  const int32_t base = array_option_base();
  // The argument is the last index, not a length: 16 colours need 64 elements, which gives 63 with
  // base 0 and 64 with base 1.
  ArrayDesc* array = cmd_dim(name, static_cast<double>(base) + 4.0 * count - 1.0);
  palette_image_set_metadata(array, count, 1, value_max);
  // Starts from value_max because it is written as the alpha of every entry; the loop then widens
  // the kind until it suits every colour too.
  ElemKind need = elem_kind_for_number(value_max);
  for (int32_t i = 0; i < count; ++i) {
    need = elem_kind_max(need, elem_kind_for_number(entries[i].r));
    need = elem_kind_max(need, elem_kind_for_number(entries[i].g));
    need = elem_kind_max(need, elem_kind_for_number(entries[i].b));
  }
  array_visit_slots_mut(array, need, [&](auto span) {
    // The bound covers all four elements of the entry, so a span that is too short ends the loop
    // before a partial pixel is written.
    for (int32_t i = 0; i < count && base + 4 * (i + 1) <= span.count; ++i) {
      auto* px = span.slots + base + 4 * static_cast<int64_t>(i);
      slot_set_number(px[0], entries[i].r);
      slot_set_number(px[1], entries[i].g);
      slot_set_number(px[2], entries[i].b);
      slot_set_number(px[3], value_max);
    }
  });
  return count;
}

void cmd_image_palette_extraction(const char* destination, const char* source,
                                  int32_t to_source, double colour_count) {
  const ArrayDesc* src = array_find_or_error(source);
  int32_t n = 0;
  // NULL, infinities and values beyond int32 all become the unsupported count 0.
  if (!image_checked_int32(colour_count + 0.5, ImageRounding::kFloor, &n)) n = 0;
  // Read now because store_palette_array may call cmd_dim on the source's own name; src is not
  // used after that call.
  const double value_max = pix_value_max(src);
  const char* target = to_source != 0 ? source : destination;
  if (n >= 2 && n <= kPaletteMaxKmeans) {
    // A source that claims a size needs the elements for it; one without pixels gives the
    // single black entry.
    if (src->width > 0 && src->height > 0) {
      // Both checks come before the allocation, so an error raised here leaves no buffer behind.
      const int64_t needed = image_buffer_size_checked(src->width, src->height);
      if (pix_usable_element_count(src) < needed) rt_raise_error(kImageMsgBufferTooSmall);
    }
    // Zeroed, so that entries the k-means does not produce read as black.
    auto* entries = static_cast<PaletteColor*>(mem_calloc(static_cast<size_t>(n), sizeof(PaletteColor)));
    if (entries == nullptr) rt_raise_error(kImageMsgPaletteOutOfMemory);
    // Only the produced entries are stored, so a 3-pixel picture asked for 16 colours gives a
    // palette of 3.
    const int32_t produced = kmeans_palette_from_pixels(src, n, entries, n);
    store_palette_array(target, entries, produced, value_max);
    mem_free(entries);
    return;
  }
  // The grid takes only value_max from the source, so a source without pixels still gets the full
  // palette.
  if (n == kPaletteGrid15 || n == kPaletteGrid16) {
    auto* entries = static_cast<PaletteColor*>(mem_calloc(static_cast<size_t>(n), sizeof(PaletteColor)));
    if (entries == nullptr) rt_raise_error(kImageMsgPaletteOutOfMemory);
    palette_fill_grid(n, value_max, entries);
    store_palette_array(target, entries, n, value_max);
    mem_free(entries);
    return;
  }
  // Reached by counts below 2 and by those above kPaletteMaxKmeans that match neither grid size;
  // no array has been changed by then.
  rt_raise_error(kImageMsgPaletteUnsupportedCount);
}
