// Fuzz target for the MAG reader: whole files from memory through decode_mag, in the pixel
// mode chosen by the length. Header offsets, sizes, flag counts and copy references come
// from the input, so every hostile number must end in a reader text, never in an access
// outside the data or the plane.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>

#include "runtime/core/memory.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/mag_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t width = 0, height = 0;
  double* samples = nullptr;
  const int32_t mode = static_cast<int32_t>(size % 3);
  imgfile_set_decode_message("");
  if (decode_mag(data, size, mode, &width, &height, &samples)) {
    // Touch every sample so a short buffer shows up under ASan.
    double sum = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height * 4; ++i) sum += samples[i];
    (void)sum;
  } else if (samples != nullptr || width != 0 || height != 0 || imgfile_decode_message()[0] == 0) {
    __builtin_trap();  // a refusal hands out nothing and always says why
  }
  mem_free(samples);
  return 0;
}
