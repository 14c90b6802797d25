// The pixel loop of the same-size image operations: every RGBA group of a prepared target
// handed to a function as four doubles, and the channels it selects written back as numbers.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/imageproc/image_numbers.h"

// Channel masks of image_map_pixels: bit c set writes channel c back.
inline constexpr uint32_t kPixelMaskR = 1u;
inline constexpr uint32_t kPixelMaskG = 2u;
inline constexpr uint32_t kPixelMaskB = 4u;
inline constexpr uint32_t kPixelMaskRGB = 7u;

// Calls f(double px[4]) for each of the first `pixels` RGBA groups of target from OPTION
// BASE (the target is private storage: a prepared same-size target) and writes back the
// channels of mask. Every written value is stored as a double, whatever its kind was.
template <class F>
void image_map_pixels(ArrayDesc* target, int64_t pixels, uint32_t mask, F&& f) {
  const int64_t base = image_option_base();
  array_visit_slots_mut(target, ElemKind::kF64, [&](auto span) {
    int64_t n = (span.count - base) / kImageChannels;
    if (n > pixels) n = pixels;
    for (int64_t p = 0; p < n; ++p) {
      auto* slots = span.slots + base + p * kImageChannels;
      double px[4] = {slot_number(slots[0]), slot_number(slots[1]), slot_number(slots[2]),
                      slot_number(slots[3])};
      f(px);
      for (int c = 0; c < 3; ++c) {
        if ((mask >> c) & 1u) slot_set_number(slots[c], px[c]);
      }
    }
  });
}

// Calls f(r, g, b, a) for each of the first `pixels` RGBA groups of array, read-only.
template <class F>
void image_read_pixels(const ArrayDesc* array, int64_t pixels, F&& f) {
  const int64_t base = image_option_base();
  array_visit_slots(array, [&](auto span) {
    int64_t n = (span.count - base) / kImageChannels;
    if (n > pixels) n = pixels;
    for (int64_t p = 0; p < n; ++p) {
      const auto* slots = span.slots + base + p * kImageChannels;
      f(slot_number(slots[0]), slot_number(slots[1]), slot_number(slots[2]),
        slot_number(slots[3]));
    }
  });
}

// The pixel area of a source whose sizes are not negative: width*height pixels when both
// are at least 1 (fatal "pixel buffer too small" when fewer elements are usable), else the
// usable elements as RGBA quadruples.
int64_t image_pixel_area(const ArrayDesc* source);
// The checks every same-size operation makes before its own: the source ("Array not
// found"), negative sizes (fatal "invalid image metadata"), no usable elements (a
// copy-through to a differently named destination, then null), the pixel area (*pixels).
ArrayDesc* image_same_size_source(const char* destination, const char* source,
                                  int64_t* pixels);
// The target of an operation that may only report (write_image false): no usable elements
// copy the source through (when writing) and give null; not writing gives null; otherwise
// the pixel area (*pixels) and the prepared target (image_same_size_prepare).
ArrayDesc* image_same_size_target(const char* destination, const char* source_name,
                                  ArrayDesc* source, bool write_image, int64_t* pixels);
// A differently named destination becomes a sharing copy of the source (img_copy_array);
// the same name, or one array under two names, is left alone.
void image_pass_through(const char* destination, const char* source);
