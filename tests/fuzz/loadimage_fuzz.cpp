// Fuzz target for LOADIMAGE's decode path: the pHYs walk, the signature tests and the
// decoders behind decode_image_bytes, fed straight from memory. Inputs that LOADIMAGE
// refuses fatally by design (WebP, AVIF, HEIF, sizes above the limit) are skipped, and
// very large claimed sizes are skipped to keep each run small.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/imagefile/image_meta.h"
#include "runtime/imagefile/loadimage.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {
constexpr int64_t kFuzzMaxPixels = 1 << 22;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t rx = 0, ry = 0, unit = 0;
  png_read_phys(data, size, &rx, &ry, &unit);
  (void)image_ext_from_magic(data, size);
  if (is_webp(data, size) || is_avif(data, size) || is_heif(data, size)) return 0;
  // The size probe below hands the bytes to stb_image, so it runs only on data that passes
  // the same checks LOADIMAGE makes first; the rest goes to the decode path, which refuses it.
  const bool sane = imgfile_precheck_reason(data, size) == nullptr;
  if (sane && !is_mag_signature(data, size)) {
    int w = 0, h = 0, comp = 0;
    if (size > 0x7FFFFFFF) return 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) {
      if (!image_size_fits(w, h) || static_cast<int64_t>(w) * h > kFuzzMaxPixels) return 0;
    }
  }
  int32_t width = 0, height = 0;
  double* samples = nullptr;
  ImageMeta meta{};
  int32_t mode = static_cast<int32_t>(size % 3);
  if (decode_image_bytes(data, size, "fuzz.png", mode, &width, &height, &samples, &meta)) {
    // Touch every sample so a short buffer shows up under ASan.
    double sum = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height * 4; ++i) sum += samples[i];
    (void)sum;
  }
  mem_free(samples);
  return 0;
}
