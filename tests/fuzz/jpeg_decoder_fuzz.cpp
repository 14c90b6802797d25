// Fuzz target comparing the streaming JPEG decoder (jpeg_decode_rgba8) with stb_image: on
// every input LOADIMAGE would give it, a picture it decodes must be one stb_image decodes to
// the same size and pixels; everything else it must leave to stb_image (stb_reference.h).
// The length picks the helper threads (none, one, the default), so the hand-over between
// the entropy decoder and the helpers is fuzzed as well.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>

#include "runtime/imagefile/jpeg_decoder.h"
#include "stb_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoder reads its headers with stb_image's own parser, which LOADIMAGE guards with
  // its pre-checks (undefined tables); inputs that fail them never reach it.
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8 || !fuzz_reaches_fast_decoders(data, size)) return 0;
  static const unsigned kHelpers[3] = {0, 1, kJpegDefaultHelpers};
  int32_t w = 0, h = 0;
  unsigned char* fast = jpeg_decode_rgba8(data, size, &w, &h, kHelpers[size % 3]);
  fuzz_compare_with_stb("the streaming JPEG decoder", data, size, fast, w, h);
  return 0;
}
