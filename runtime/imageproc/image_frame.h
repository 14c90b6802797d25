// The frame every IMAGE and FILTER operation stands on: validating a source pixel array,
// reading it whole into a working buffer of doubles, storing a result through DIM only at
// the end (so a fatal error leaves the destination as it was), the carried metadata, the
// copy-through of arrays that are not images, and the width/height getters.
#pragma once

#include <cstdint>

#include "runtime/numeric/fft_meta.h"
#include "runtime/platform/system.h"

struct ArrayDesc;
enum class ElemKind : uint8_t;

// What a geometry operation knows about its source after the frame's checks: the
// descriptor, the size, the usable element count, and the carried metadata read before
// anything is written.
struct ImageSource {
  ArrayDesc* array;
  int32_t width;
  int32_t height;
  int32_t usable;        // pix_usable_element_count
  int64_t sample_count;  // width*height*4
  int32_t resolutionX;
  int32_t resolutionY;
  int32_t resolutionUnit;
  int32_t pixelMode;
  double valueMax;       // the ImageMeta field as stored
  FftMeta fft;
};

// Start of the geometry family: finds the source ("Array not found"), refuses negative sizes
// ("invalid image metadata"); for a width or height of 0 copies the source through to a
// differently named destination when copy_through is set and returns false (no result, no
// error); then requires the size limit and enough usable elements. True with *out filled.
bool image_geometry_begin(const char* destination, const char* source, bool copy_through,
                          ImageSource* out);
// Resize's variant of the start: a source of width or height 0 is no image (returns false,
// nothing copied); otherwise the same checks as image_geometry_begin.
bool image_source_checked(const char* source, ImageSource* out);

// A new working buffer of the source's width*height*4 channel values as numbers (a text
// element counts as elem_to_number gives it). The caller frees it with mem_free.
double* image_read_buffer(const ImageSource& source);
// A new uninitialised buffer for a w x h result (size checked as image_buffer_size_checked).
double* image_alloc_buffer(int32_t w, int32_t h);

// A result buffer that the final store can hand to the destination as its storage: block
// is the tracked allocation, values its w*h*4 doubles after room for the slots below
// OPTION BASE.
struct ImageResult {
  double* block;
  double* values;
};
// A new result buffer for a w x h result (size checked as image_buffer_size_checked; the
// fatal "out of memory" when it cannot be had).
ImageResult image_alloc_result(int32_t w, int32_t h);
// image_store_result of result.values that takes the buffer over: where the values need
// doubles the buffer becomes the destination's storage without a copy, else they are
// written as image_store_result writes them. Either way result.block is consumed.
ArrayDesc* image_store_result_taking(const char* destination, ImageResult result, int32_t w,
                                     int32_t h, const ImageSource& source, double value_max);

// A result whose every value is known to be a whole number 0..255 before it is made: block
// is the tracked allocation, values its w*h*4 bytes after room for the slots below OPTION
// BASE. The final store gives it to the destination as its storage of bytes, which is what
// image_store_result makes of such values, without a buffer of doubles between.
struct ImageByteResult {
  uint8_t* block;
  uint8_t* values;
};
// A new byte result for a w x h result (size checked as image_buffer_size_checked; the
// fatal "out of memory" when it cannot be had).
ImageByteResult image_alloc_byte_result(int32_t w, int32_t h);
// image_store_result of the byte values, taking the buffer over as the destination's
// storage; result.block is consumed.
ArrayDesc* image_store_byte_result_taking(const char* destination, ImageByteResult result,
                                          int32_t w, int32_t h, const ImageSource& source,
                                          double value_max);

// Makes every page of a result of bytes bytes at block present before its rows are written:
// the kernel zeroes them on several threads side by side, page by page (plat_prefault_block),
// instead of the row threads meeting at each fresh page; with one thread, in one request on
// this thread (plat_prefault_block_here) instead of a fault at each fresh page amid the
// writes. Nothing for a result under 8 MiB or on the plain route. Contents are unchanged.
void image_prefault_result(void* block, uint64_t bytes);
// A tracked block of slots doubles for a result whose picture lies in slots
// [base, pixels_end) (base = OPTION BASE), left for the caller to write: made present as
// image_prefault_result makes it, its slots below lead_end and from pixels_end to carry_end
// holding source's slots as numbers, every other slot outside the picture 0.
double* image_result_block_carrying(const ArrayDesc* source, int64_t slots, int64_t lead_end,
                                    int64_t pixels_end, int64_t carry_end);

// Final store: DIMs the destination to w*h*4 elements from OPTION BASE, writes the values,
// sets the used count and the carried metadata (source's resolution, unit, pixelMode and FFT
// fields, the given valueMax). Returns the destination descriptor.
ArrayDesc* image_store_result(const char* destination, const double* values, int32_t w,
                              int32_t h, const ImageSource& source, double value_max);

// Writes the carried metadata; a null descriptor is ignored.
void set_image_metadata(ArrayDesc* array, int32_t w, int32_t h, int32_t resolution_x,
                        int32_t resolution_y, int32_t resolution_unit, int32_t pixel_mode,
                        double value_max, int32_t fft_padded_width, int32_t fft_padded_height,
                        int32_t fft_input_width, int32_t fft_input_height,
                        int32_t fft_is_spectrum, int32_t fft_plane_count,
                        int32_t fft_unit_range);

// The array a destination name resolves to right now, or none (never creates). Operations
// compare it with their source descriptor to decide whether they work in place.
ArrayDesc* image_resolve_destination(const char* destination);

// FILTER family: the source must be a pixel array (width, height > 0 and enough usable
// elements), else the fatal "FILTER error: ..." text. Returns the source.
ArrayDesc* filter_require_pixel_array(const char* source);
// FILTER family target: with in_place set, or when the destination resolves to the source
// descriptor itself (one array under both names), the source made private; otherwise the
// destination DIMmed to the source's usable element count holding a copy of them, with the
// source's resolution, unit, pixelMode and valueMax. Call only once every fatal check is done.
ArrayDesc* filter_select_target(const char* destination, ArrayDesc* source, int32_t in_place);
// FILTER family end: used count, width and height of the source, FftMeta zeroed.
void filter_finish_target(ArrayDesc* target, int32_t usable, int32_t width, int32_t height);

// Same-size family start: "invalid image metadata" for negative sizes; no usable elements:
// copy-through to a differently named destination and null; w or h below 1: the array as
// RGBA quadruples (*count = floor(usable / 4) * 4); else *count = w*h*4 ("pixel buffer too
// small" when fewer are usable). Returns the array to write: the source made private when
// the destination resolves to it, else the destination DIMmed to the usable count holding a
// copy of every usable element.
ArrayDesc* image_same_size_begin(const char* destination, const char* source, int64_t* count);
// Same-size family target, once every check of the operation is done: the source made
// private when the destination resolves to the source descriptor itself (one array under
// both names, "@x" and "x" included), else the destination DIMmed to the source's usable
// count holding every usable element as a number.
ArrayDesc* image_same_size_prepare(const char* destination, ArrayDesc* source);
// Same-size family end: the target's used count becomes the source's usable count and the
// carried metadata is copied from the source.
void image_same_size_finish(ArrayDesc* target, const ArrayDesc* source);

// Test switch of the FILTER effects that split their rows across threads (blur and sharpen,
// SPHERIZE, TWIRL, TVNOISE, FILMNOISE, FIND_EDGES, NTSCCOLOR): on, they take their plain
// route instead, pixel by pixel on one thread through the general samplers, so tests and
// benchmarks compare the two routes. The free rotation, 3DROTATE, FREETRANSFORM and IMAGE
// resize run their rows in one call on this thread under it, and the free rotation's and
// resize's NEAREST make their result as doubles even where every value is a byte. Off at
// start; whoever turns it on turns it off again.
void filter_set_plain_route(bool on);
bool filter_plain_route();
// Rows 0..count of such an effect: split across threads by plat_par_rows (fn(begin, end)
// under its rules), or in one call on this thread on the plain route.
template <class Fn>
void filter_rows(int64_t count, int64_t grain, Fn&& fn) {
  if (filter_plain_route()) {
    if (count > 0) fn(int64_t{0}, count);
    return;
  }
  plat_par_rows(count, grain, fn);
}
// The grain of filter_rows for rows of width pixels: at least one row, about 16,384 pixels
// a range.
inline int64_t filter_row_grain(int64_t width) {
  constexpr int64_t kRangePixels = 16384;
  const int64_t rows = kRangePixels / (width > 1 ? width : 1);
  return rows > 1 ? rows : 1;
}

// Width/height getters for the compiled program.
double image_width_required(const char* name);
double image_height_required(const char* name);
double image_width_or_empty(const char* name);
double image_height_or_empty(const char* name);
