// Fuzz target for LOADIMAGE's decode path: the pHYs walk, the signature tests and the
// decoders behind decode_image_bytes, fed straight from memory. Inputs that LOADIMAGE
// refuses fatally by design (WebP, AVIF, HEIF, sizes above the limit) are skipped, and
// very large claimed sizes are skipped to keep each run small. On the inputs that reach the
// fast decoders (8-bit pictures past the pre-checks, no PNM or MAG), LOADIMAGE's outcome must
// be stb_image's own: the same refusal, or the same size and samples (stb_reference.h).
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/imagefile/image_meta.h"
#include "runtime/imagefile/loadimage.h"
#include "stb_reference.h"

namespace {

// LOADIMAGE's samples against stb_image's 8-bit RGBA decode of the same bytes.
void compare_with_stb(const uint8_t* data, size_t size, bool loaded, int32_t width, int32_t height,
                      const double* samples, int32_t mode) {
  int w = 0, h = 0, comp = 0;
  unsigned char* reference = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
  if (loaded != (reference != nullptr)) {
    fuzz_difference("LOADIMAGE", loaded ? "it loaded a picture stb_image refuses" : "it refused a picture stb_image decodes");
  }
  if (reference) {
    if (width != w || height != h) fuzz_difference("LOADIMAGE", "the sizes differ");
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h) * 4; ++i) {
      if (samples[i] != imgfile_sample_from_u8(reference[i], mode)) fuzz_difference("LOADIMAGE", "the samples differ");
    }
  }
  stbi_image_free(reference);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t rx = 0, ry = 0, unit = 0;
  png_read_phys(data, size, &rx, &ry, &unit);
  (void)image_ext_from_magic(data, size);
  if (is_webp(data, size) || is_avif(data, size) || is_heif(data, size) || fuzz_png_empty_first_idat(data, size)) {
    return 0;
  }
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
  const bool loaded = decode_image_bytes(data, size, "fuzz.png", mode, &width, &height, &samples, &meta);
  if (loaded) {
    // Touch every sample so a short buffer shows up under ASan.
    double sum = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height * 4; ++i) sum += samples[i];
    (void)sum;
  }
  // PNM samples are rescaled from the file's maximum, so they are not stb_image's bytes.
  if (fuzz_reaches_fast_decoders(data, size) && !(size > 0 && data[0] == 'P')) {
    compare_with_stb(data, size, loaded, width, height, samples, mode);
  }
  mem_free(samples);
  return 0;
}
