// The reference the fast picture decoders are compared with: stb_image's own decode of the
// same bytes to 8-bit RGBA, on exactly the inputs LOADIMAGE hands to those decoders (past
// its pre-checks, with a size stb_image reports and LOADIMAGE allows). A difference ends the
// run with abort(), so libFuzzer keeps the input as a crash file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/imagefile/loadimage.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// Pictures above this many pixels are skipped to keep each run small.
inline constexpr int64_t kFuzzMaxPixels = 1 << 22;

// True for a PNG whose first IDAT chunk is empty: stb_image 2.27 then copies zero bytes into
// its image-data buffer before it has one (memcpy to a null pointer), which UBSan stops at
// although nothing is read or written. The targets skip such inputs.
inline bool fuzz_png_empty_first_idat(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  for (size_t at = 8; at + 8 <= size;) {
    const uint64_t length = (uint64_t{data[at]} << 24) | (uint64_t{data[at + 1]} << 16) |
                            (uint64_t{data[at + 2]} << 8) | data[at + 3];
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) return length == 0;
    at += 12 + length;
  }
  return false;
}

// True when LOADIMAGE would give these bytes to its fast decoders: they pass the pre-checks
// and stb_image reports an 8-bit picture of an allowed size no larger than kFuzzMaxPixels.
inline bool fuzz_reaches_fast_decoders(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF || imgfile_precheck_reason(data, size) != nullptr || is_mag_signature(data, size) ||
      fuzz_png_empty_first_idat(data, size)) {
    return false;
  }
  int w = 0, h = 0, comp = 0;
  const int len = static_cast<int>(size);
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return false;
  if (w <= 0 || h <= 0 || !image_size_fits(w, h) || static_cast<int64_t>(w) * h > kFuzzMaxPixels) return false;
  return stbi_is_16_bit_from_memory(data, len) == 0;
}

[[noreturn]] inline void fuzz_difference(const char* decoder, const char* what) {
  std::fprintf(stderr, "%s and stb_image differ: %s\n", decoder, what);
  std::abort();
}

// Compares a fast decoder's RGBA picture (null: it left the bytes to stb_image) with stb_image's
// own decode; frees both. Leaving a picture is always allowed: LOADIMAGE then takes stb_image's
// outcome. A picture it takes must be one stb_image takes too, of the same size and pixels.
inline void fuzz_compare_with_stb(const char* decoder, const uint8_t* data, size_t size, unsigned char* fast,
                                  int32_t fast_w, int32_t fast_h) {
  int w = 0, h = 0, comp = 0;
  unsigned char* reference = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
  if (fast) {
    if (!reference) fuzz_difference(decoder, "it decoded a picture stb_image refuses");
    if (fast_w != w || fast_h != h) fuzz_difference(decoder, "the sizes differ");
    if (std::memcmp(fast, reference, static_cast<size_t>(w) * static_cast<size_t>(h) * 4) != 0)
      fuzz_difference(decoder, "the pixels differ");
  }
  stbi_image_free(fast);
  stbi_image_free(reference);
}
