// Fuzz target for the picture information walks: the same bytes through the JPEG, PNG, GIF
// and WebP header walks (each over a stream on the bytes) and as an EXIF block. Lengths,
// offsets and counts come from the input, so none may lead to a read outside the data, an
// allocation beyond what the data holds, or a loop that does not end.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_runtime.h"
#include "runtime/core/hashes.h"
#include "runtime/media/media_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_prepare_runtime_once(false);
  void (*const walks[])(const char*, FILE*) = {media_info_jpeg, media_info_png, media_info_gif, media_info_webp};
  for (auto walk : walks) {
    hash_clear_by_name("fuzz_info");
    // fmemopen refuses an empty buffer; one spare byte stands for it.
    static const uint8_t kEmpty[1] = {0};
    FILE* stream = fmemopen(const_cast<uint8_t*>(size ? data : kEmpty), size ? size : 1, "rb");
    if (!stream) continue;
    walk("fuzz_info", stream);
    std::fclose(stream);
  }
  hash_clear_by_name("fuzz_info");
  imgfile_parse_exif(data, size, "fuzz_info");
  return 0;
}
