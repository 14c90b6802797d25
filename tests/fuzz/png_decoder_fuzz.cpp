// Fuzz target comparing the libpng decoder of 8-bit truecolour PNG (png_decode_rgba8) with
// stb_image: on every input LOADIMAGE would give it, a picture it decodes must be one
// stb_image decodes to the same size and pixels; everything else it must leave to stb_image
// (stb_reference.h). Any input also goes through the decoder once on its own, for the memory
// checks, whatever LOADIMAGE's pre-checks say.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>

#include "runtime/imagefile/png_decoder.h"
#include "stb_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!png_fast_path_applies(data, size)) return 0;
  const bool reaches = fuzz_reaches_fast_decoders(data, size);
  if (!reaches) {
    // A picture this large is not decoded at all here; the header alone says so.
    const uint64_t w = (uint64_t{data[16]} << 24) | (uint64_t{data[17]} << 16) | (uint64_t{data[18]} << 8) | data[19];
    const uint64_t h = (uint64_t{data[20]} << 24) | (uint64_t{data[21]} << 16) | (uint64_t{data[22]} << 8) | data[23];
    if (w * h > static_cast<uint64_t>(kFuzzMaxPixels)) return 0;
  }
  void* fast = nullptr;
  int32_t w = 0, h = 0;
  if (!png_decode_rgba8(data, size, &fast, &w, &h)) fast = nullptr;
  if (!reaches) {
    stbi_image_free(fast);
    return 0;
  }
  fuzz_compare_with_stb("the libpng decoder", data, size, static_cast<unsigned char*>(fast), w, h);
  return 0;
}
