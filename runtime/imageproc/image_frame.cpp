// The image operation frame: source checks, working buffers, the final store through DIM
// and the carried metadata. Pixels are read and written through the array's typed slot
// spans once the source is checked.
#include "runtime/imageproc/image_frame.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/pixel_loop.h"
#include "runtime/draw/pixels.h"

// Takes an image operation from a named source array to a named destination, by one of three
// routes. Geometry operations get an ImageSource snapshot from a start function, compute into a
// separate buffer and pass that to a store function, which fills the destination. FILTER
// operations check the source, write into what filter_select_target returns and end with
// filter_finish_target. Same-size operations write into the array from image_same_size_prepare and
// end with image_same_size_finish. In the last two routes the target's size and used count are
// settled only by the finishing call. One process-wide flag, the plain route, also turns off
// prefaulting.
int32_t image_option_base() { return array_option_base(); }

namespace {

// Copies the size and metadata by value, so a later DIM of the same array under the destination
// name cannot change what finish_store writes back.
void snapshot_source(ArrayDesc* array, ImageSource* out) {
  out->array = array;
  out->width = array->width;
  out->height = array->height;
  out->usable = pix_usable_element_count(array);
  // Stays 0 until require_image_elements runs, so a start that returns false leaves the other
  // fields filled and this one 0.
  out->sample_count = 0;
  out->resolutionX = array->image.resolutionX;
  out->resolutionY = array->image.resolutionY;
  out->resolutionUnit = array->image.resolutionUnit;
  out->pixelMode = array->image.pixelMode;
  out->valueMax = array->image.valueMax;
  out->fft = array->fft;
}

// Steps shared by both starts once the size is known to be positive.
void require_image_elements(ImageSource* out) {
  if (out->width < 1 || out->height < 1) rt_raise_error(kImageMsgMissingMeta);
  out->sample_count = image_buffer_size_checked(out->width, out->height);
  // Surplus elements are allowed, missing ones are not: a 2 x 2 image needs 2 * 2 * 4 = 16, so 15
  // usable elements are fatal and 20 pass.
  if (out->usable < out->sample_count) rt_raise_error(kImageMsgBufferTooSmall);
}

}  // namespace

bool image_geometry_begin(const char* destination, const char* source, bool copy_through,
                          ImageSource* out) {
  ArrayDesc* array = array_find_or_error(source);
  if (array->width < 0 || array->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  snapshot_source(array, out);
  // A spectrum made by image_fft comes this way, since it is stored with width and height 0.
  if (array->width == 0 || array->height == 0) {
    // The name test keeps an array from being copied onto itself; a null destination means there
    // is nowhere to copy to.
    if (copy_through && destination != nullptr && std::strcmp(destination, source) != 0) {
      img_copy_array(destination, source);
    }
    return false;
  }
  require_image_elements(out);
  return true;
}

bool image_source_checked(const char* source, ImageSource* out) {
  ArrayDesc* array = array_find_or_error(source);
  if (array->width < 0 || array->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  snapshot_source(array, out);
  if (array->width == 0 || array->height == 0) return false;
  require_image_elements(out);
  return true;
}

double* image_alloc_buffer(int32_t w, int32_t h) {
  // The size check comes before the byte size is computed, so the multiplication works on an
  // accepted count: 2 x 2 gives 16 values and 128 bytes.
  const int64_t count = image_buffer_size_checked(w, h);
  void* block = mem_alloc(static_cast<size_t>(count) * sizeof(double));
  if (block == nullptr) rt_raise_error(kImageMsgOutOfMemory);
  return static_cast<double*>(block);
}

double* image_read_buffer(const ImageSource& source) {
  double* buffer = image_alloc_buffer(source.width, source.height);
  const int64_t base = image_option_base();
  array_visit_slots(source.array, [&](auto span) {
    // Samples past the storage (never with a checked source) read as a missing element.
    int64_t n = span.count - base < source.sample_count ? span.count - base : source.sample_count;
    // A base past the end of the storage makes the difference negative, and without this clamp the
    // second loop would start writing in front of the buffer. With base 1, 10 slots and 16
    // samples, n is 9: slots 1 to 9 are read and the last 7 samples become NULL.
    if (n < 0) n = 0;
    for (int64_t i = 0; i < n; ++i) buffer[i] = slot_number(span.slots[base + i]);
    for (int64_t i = n; i < source.sample_count; ++i) buffer[i] = rt_null_value();
  });
  return buffer;
}

// Writes all seven FFT fields on each call, so passing zeros clears an old spectrum block. The
// used count is not touched and remains the caller's job. The many neighbouring int32_t arguments
// are told apart by position alone, so a swapped pair still compiles.
void set_image_metadata(ArrayDesc* array, int32_t w, int32_t h, int32_t resolution_x,
                        int32_t resolution_y, int32_t resolution_unit, int32_t pixel_mode,
                        double value_max, int32_t fft_padded_width, int32_t fft_padded_height,
                        int32_t fft_input_width, int32_t fft_input_height,
                        int32_t fft_is_spectrum, int32_t fft_plane_count,
                        int32_t fft_unit_range) {
  if (array == nullptr) return;
  array->width = w;
  array->height = h;
  array->image.resolutionX = resolution_x;
  array->image.resolutionY = resolution_y;
  array->image.resolutionUnit = resolution_unit;
  array->image.pixelMode = pixel_mode;
  array->image.valueMax = value_max;
  array->fft.paddedWidth = fft_padded_width;
  array->fft.paddedHeight = fft_padded_height;
  array->fft.inputWidth = fft_input_width;
  array->fft.inputHeight = fft_input_height;
  array->fft.isSpectrum = fft_is_spectrum;
  array->fft.planeCount = fft_plane_count;
  array->fft.unitRange = fft_unit_range;
}

namespace {

// Runs after the storage is in place. Size and maximum come from the arguments, the rest from the
// snapshot, which still holds the source's values when source and destination are one array.
void finish_store(ArrayDesc* target, int64_t count, int32_t w, int32_t h,
                  const ImageSource& source, double value_max) {
  target->used_count = static_cast<int32_t>(count);
  const FftMeta& f = source.fft;
  set_image_metadata(target, w, h, source.resolutionX, source.resolutionY,
                     source.resolutionUnit, source.pixelMode, value_max, f.paddedWidth,
                     f.paddedHeight, f.inputWidth, f.inputHeight, f.isSpectrum, f.planeCount,
                     f.unitRange);
}

// image_store_result with the values' kind, need, already found.
ArrayDesc* store_result_of_kind(const char* destination, const double* values, int32_t w,
                                int32_t h, const ImageSource& source, double value_max,
                                ElemKind need) {
  const int64_t count = image_buffer_size_checked(w, h);
  const int32_t base = image_option_base();
  // DIMs to an upper bound one below the base, since the real storage, with its final kind, is
  // installed by the next call.
  ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) - 1.0);
  array_install_new_storage(target, static_cast<int32_t>(base + count - 1), need);
  // Slots start at 0, so under a negative base the leading values have no slot. With base -2,
  // first is 2 and values[2] goes to slot 0; with base 0 or 1, first is 0 and values[0] goes to
  // slot base.
  const int64_t first = base < 0 ? -static_cast<int64_t>(base) : 0;
  int64_t last = array_slot_count(target) - base;
  // The slots beyond the base may outnumber the values, so the write stops at count and never
  // reads past the buffer.
  if (last > count) last = count;
  if (last > first) array_write_numbers(target, base + first, last - first, values + first);
  finish_store(target, count, w, h, source, value_max);
  return target;
}

}  // namespace

// Only reads values; the buffer stays the caller's to free.
ArrayDesc* image_store_result(const char* destination, const double* values, int32_t w,
                              int32_t h, const ImageSource& source, double value_max) {
  // The fresh storage takes the narrowest kind of the values at once, so a picture of
  // fractions is not first made as bytes and then widened.
  const ElemKind need = elem_kind_for_numbers(values, image_buffer_size_checked(w, h));
  return store_result_of_kind(destination, values, w, h, source, value_max, need);
}

ImageResult image_alloc_result(int32_t w, int32_t h) {
  const int64_t count = image_buffer_size_checked(w, h);
  // Room for the slots below a positive base lets the block serve directly as array storage. With
  // base 1, a 2 x 2 result takes 17 doubles and values begins at block + 1.
  const int64_t lead = image_option_base() > 0 ? image_option_base() : 0;
  void* block = mem_alloc(static_cast<size_t>(count + lead) * sizeof(double));
  if (block == nullptr) rt_raise_error(kImageMsgOutOfMemory);
  return ImageResult{static_cast<double*>(block), static_cast<double*>(block) + lead};
}

ArrayDesc* image_store_result_taking(const char* destination, ImageResult result, int32_t w,
                                     int32_t h, const ImageSource& source, double value_max) {
  const int64_t count = image_buffer_size_checked(w, h);
  const int32_t base = image_option_base();
  const ElemKind need = elem_kind_for_numbers(result.values, count);
  // Only values that need doubles can keep this block as it is; a narrower kind has another
  // element size and must be written into new storage.
  if (need == ElemKind::kF64) {
    ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) - 1.0);
    // On success the destination owns the block, so this path must not free it. On refusal the
    // block is still held here and the copying store below takes over.
    if (array_adopt_storage(target, ElemKind::kF64, result.block, result.values,
                            static_cast<int32_t>(base + count - 1))) {
      finish_store(target, count, w, h, source, value_max);
      return target;
    }
  }
  ArrayDesc* target =
      store_result_of_kind(destination, result.values, w, h, source, value_max, need);
  // Freed only after the store, because result.values points into this same block.
  mem_free(result.block);
  return target;
}

void image_prefault_result(void* block, uint64_t bytes) {
  constexpr uint64_t kPrefaultResultBytes = 8ull << 20;
  // The limit is 8,388,608 bytes, exactly a 512 x 512 picture of four doubles per pixel; a result
  // of that size is prefaulted, a smaller one is not.
  if (bytes < kPrefaultResultBytes || filter_plain_route()) return;
  if (plat_par_threads() <= 1) {
    plat_prefault_block_here(block, bytes);
  } else {
    plat_prefault_block(block, bytes);
  }
}

// The source is indexed without a bounds check, so lead_end (as far as base) and carry_end must
// lie within its slots. With base 1, lead_end 1, pixels_end 17, carry_end 19 and 20 slots, slots
// 0, 17 and 18 are copied, slot 19 becomes 0 and slots 1 to 16 stay uninitialised until the caller
// writes them.
double* image_result_block_carrying(const ArrayDesc* source, int64_t slots, int64_t lead_end,
                                    int64_t pixels_end, int64_t carry_end) {
  const int64_t base = image_option_base();
  const uint64_t bytes = static_cast<uint64_t>(slots) * sizeof(double);
  auto* block = static_cast<double*>(mem_alloc(static_cast<size_t>(bytes)));
  // Comes before the loops below, whose writes would otherwise be the first to touch those pages.
  image_prefault_result(block, bytes);
  array_visit_slots(source, [&](auto span) {
    for (int64_t i = 0; i < base; ++i) block[i] = i < lead_end ? slot_number(span.slots[i]) : 0.0;
    for (int64_t i = pixels_end; i < carry_end; ++i) block[i] = slot_number(span.slots[i]);
  });
  // Starts no earlier than pixels_end, so a carry_end at or below it means nothing is carried and
  // the zeros begin right after the picture.
  for (int64_t i = carry_end > pixels_end ? carry_end : pixels_end; i < slots; ++i) block[i] = 0.0;
  return block;
}

ImageByteResult image_alloc_byte_result(int32_t w, int32_t h) {
  const int64_t count = image_buffer_size_checked(w, h);
  const int64_t lead = image_option_base() > 0 ? image_option_base() : 0;
  // One byte per sample, so no sizeof factor: with base 1, a 2 x 2 result takes 17 bytes.
  void* block = mem_alloc(static_cast<size_t>(count + lead));
  if (block == nullptr) rt_raise_error(kImageMsgOutOfMemory);
  return ImageByteResult{static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + lead};
}

ArrayDesc* image_store_byte_result_taking(const char* destination, ImageByteResult result,
                                          int32_t w, int32_t h, const ImageSource& source,
                                          double value_max) {
  const int64_t count = image_buffer_size_checked(w, h);
  const int32_t base = image_option_base();
  ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) - 1.0);
  // No search for the narrowest kind is needed here, because the values are bytes already.
  if (array_adopt_storage(target, ElemKind::kU8, result.block, result.values,
                          static_cast<int32_t>(base + count - 1))) {
    finish_store(target, count, w, h, source, value_max);
    return target;
  }
  // Storage that cannot take the block: the values as numbers through the plain store.
  double* numbers = static_cast<double*>(mem_alloc(static_cast<size_t>(count) * sizeof(double)));
  for (int64_t i = 0; i < count; ++i) numbers[i] = result.values[i];
  // Every value has been widened into numbers by now, so the byte block can go before the store
  // allocates again.
  mem_free(result.block);
  target = image_store_result(destination, numbers, w, h, source, value_max);
  mem_free(numbers);
  return target;
}

ArrayDesc* image_resolve_destination(const char* destination) {
  // Callers compare the result with a source descriptor that is not null, so a destination that is
  // not given counts as a different array.
  if (!text_given(destination)) return nullptr;
  return array_find(destination);
}

ArrayDesc* filter_require_pixel_array(const char* source) {
  ArrayDesc* array = array_find_or_error(source);
  const bool pixel_array =
      array->width > 0 && array->height > 0 &&
      pix_usable_element_count(array) >= static_cast<int64_t>(array->width) * array->height * 4;
  if (!pixel_array) rt_raise_error(kFilterMsgNotPixelArray);
  return array;
}

namespace {

// The destination DIMmed to the source's usable count, holding a copy of those elements.
ArrayDesc* copy_into_destination(const char* destination, ArrayDesc* source, int32_t usable) {
  const int32_t base = image_option_base();
  // The upper bound is inclusive: base 1 and 16 usable elements give 16, that is elements 1 to 16.
  ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) + usable - 1.0);
  array_slots_copy(target, base, source, base, usable);
  return target;
}

}  // namespace

ArrayDesc* filter_select_target(const char* destination, ArrayDesc* source, int32_t in_place) {
  // Decided by descriptors, not names: DIMming a destination that is the source itself
  // would wipe the pixels before they are read.
  if (in_place != 0 || image_resolve_destination(destination) == source) {
    // The caller writes into the source itself, so storage shared with another array has to be
    // separated first.
    array_make_unique(source);
    return source;
  }
  const ImageMeta meta = source->image;
  // Only elements and image metadata are carried over here; width, height and used count wait for
  // filter_finish_target.
  ArrayDesc* target = copy_into_destination(destination, source, pix_usable_element_count(source));
  target->image.resolutionX = meta.resolutionX;
  target->image.resolutionY = meta.resolutionY;
  target->image.resolutionUnit = meta.resolutionUnit;
  target->image.pixelMode = meta.pixelMode;
  target->image.valueMax = meta.valueMax;
  return target;
}

void filter_finish_target(ArrayDesc* target, int32_t usable, int32_t width, int32_t height) {
  target->used_count = usable;
  target->width = width;
  target->height = height;
  // Clears isSpectrum too, so read_spectrum in image_fft.cpp refuses the filtered array instead of
  // transforming it back.
  std::memset(&target->fft, 0, sizeof target->fft);
}

ArrayDesc* image_same_size_begin(const char* destination, const char* source, int64_t* count) {
  ArrayDesc* array = array_find_or_error(source);
  if (array->width < 0 || array->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  const int32_t usable = pix_usable_element_count(array);
  // A null return means there is nothing to process, and *count is then left unset.
  if (usable <= 0) {
    if (destination != nullptr && std::strcmp(destination, source) != 0) {
      img_copy_array(destination, source);
    }
    return nullptr;
  }
  // Without a size the elements count as loose RGBA groups and an incomplete last group is left
  // out: 10 usable elements give a count of 8.
  if (array->width < 1 || array->height < 1) {
    *count = static_cast<int64_t>(usable / 4) * 4;
  } else {
    *count = image_buffer_size_checked(array->width, array->height);
    if (usable < *count) rt_raise_error(kImageMsgBufferTooSmall);
  }
  // Comes last because it may re-dimension the destination; the fatal checks above leave it as it
  // was.
  return image_same_size_prepare(destination, array);
}

ArrayDesc* image_same_size_prepare(const char* destination, ArrayDesc* source) {
  // This branch skips the text conversion below, so an operation working in place can still meet
  // text elements.
  if (image_resolve_destination(destination) == source) {
    array_make_unique(source);
    return source;
  }
  ArrayDesc* target =
      copy_into_destination(destination, source, pix_usable_element_count(source));
  // Text elements arrive as the numbers they read as.
  if (array_elem_kind(target) == ElemKind::kValue) {
    array_visit_slots_mut(target, ElemKind::kValue, [&](auto span) {
      for (int64_t i = 0; i < span.count; ++i) {
        if (slot_is_text(span.slots[i])) slot_set_number(span.slots[i], slot_number(span.slots[i]));
      }
    });
  }
  return target;
}

void image_same_size_finish(ArrayDesc* target, const ArrayDesc* source) {
  // image_same_size_begin and image_same_size_target return null when there is nothing to write,
  // and such a result can be passed on here without a test.
  if (target == nullptr || source == nullptr) return;
  target->used_count = pix_usable_element_count(source);
  const FftMeta f = source->fft;
  set_image_metadata(target, source->width, source->height, source->image.resolutionX,
                     source->image.resolutionY, source->image.resolutionUnit,
                     source->image.pixelMode, source->image.valueMax, f.paddedWidth,
                     f.paddedHeight, f.inputWidth, f.inputHeight, f.isSpectrum, f.planeCount,
                     f.unitRange);
}

double image_width_required(const char* name) {
  const ArrayDesc* array = array_find_or_error(name);
  // Looks at the width alone, unlike image_width_or_empty: an array of width 5 and height 0 gives
  // 5 here and NULL there.
  if (array->width <= 0) rt_raise_error(kSaveImageMsgMissingMeta);
  return array->width;
}

double image_height_required(const char* name) {
  const ArrayDesc* array = array_find_or_error(name);
  if (array->height <= 0) rt_raise_error(kSaveImageMsgMissingMeta);
  return array->height;
}

double image_width_or_empty(const char* name) {
  const ArrayDesc* array = array_find(name);
  // Uses the lookup that returns null, so a missing array gives NULL instead of a fatal error.
  if (array == nullptr || array->width <= 0 || array->height <= 0) return rt_null_value();
  return array->width;
}

double image_height_or_empty(const char* name) {
  const ArrayDesc* array = array_find(name);
  if (array == nullptr || array->width <= 0 || array->height <= 0) return rt_null_value();
  return array->height;
}

// Counts pixels, where image_same_size_begin counts samples. A 3 x 2 source needs 24 usable
// elements and gives 6; an array without a size but with 10 elements gives 2, and the last 2
// elements are left out.
int64_t image_pixel_area(const ArrayDesc* source) {
  const int32_t usable = pix_usable_element_count(source);
  if (source->width >= 1 && source->height >= 1) {
    const int64_t pixels = static_cast<int64_t>(source->width) * source->height;
    if (usable < pixels * kImageChannels) rt_raise_error(kImageMsgBufferTooSmall);
    return pixels;
  }
  return usable / kImageChannels;
}

void image_pass_through(const char* destination, const char* source) {
  if (!text_given(destination)) return;
  if (std::strcmp(destination, source) == 0) return;
  img_copy_array(destination, source);
}

// Leaves the destination alone except when the source is empty, so the operation can make its own
// checks before it calls image_same_size_prepare.
ArrayDesc* image_same_size_source(const char* destination, const char* source,
                                  int64_t* pixels) {
  ArrayDesc* array = array_find_or_error(source);
  if (array->width < 0 || array->height < 0) rt_raise_error(kImageMsgInvalidMeta);
  if (pix_usable_element_count(array) <= 0) {
    image_pass_through(destination, source);
    return nullptr;
  }
  *pixels = image_pixel_area(array);
  return array;
}

// Null means either an empty source or a call that wants no image written; *pixels is unset in
// both cases.
ArrayDesc* image_same_size_target(const char* destination, const char* source_name,
                                  ArrayDesc* source, bool write_image, int64_t* pixels) {
  if (pix_usable_element_count(source) <= 0) {
    if (write_image) image_pass_through(destination, source_name);
    return nullptr;
  }
  // Tested after the empty case and before the size check, so a call that writes no image cannot
  // fail here on a source that is too small.
  if (!write_image) return nullptr;
  *pixels = image_pixel_area(source);
  return image_same_size_prepare(destination, source);
}

namespace {
// One flag for the whole process, read again at each filter_rows and image_prefault_result call,
// so changing it midway would mix the two routes within one operation.
bool g_filter_plain_route = false;
}  // namespace

void filter_set_plain_route(bool on) { g_filter_plain_route = on; }
bool filter_plain_route() { return g_filter_plain_route; }
