// Fuzz target for LOADSOUND's reader: arbitrary bytes as a WAV/AIFF/AIFC image. Chunk sizes,
// the SSND offset, the COMM frame count and the sample format come from the input, so the
// layout must keep every frame inside the bytes, and decoding every sample (into the sound
// arrays, for the sample widths that decode) must read nothing outside them.
// Built with -fsanitize=fuzzer it is a libFuzzer target; linked with replay_main.cpp it
// replays files (the seeds and committed crash files run that way as ctest tests).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_runtime.h"
#include "runtime/media/sound_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_prepare_runtime_once(false);
  SoundLayout layout;
  if (sound_read_layout(data, size, &layout) != nullptr) return 0;
  if (layout.frames < 0 || layout.data_offset < 0 || layout.frame_bytes <= 0 ||
      layout.data_offset + layout.frames * layout.frame_bytes > static_cast<int64_t>(size))
    std::abort();  // a frame outside the image
  const bool decodes = layout.is_float ? layout.bits == 32 || layout.bits == 64
                                       : layout.bits == 8 || layout.bits == 16 || layout.bits == 24 || layout.bits == 32;
  // Other widths are refused fatally at the first sample, by design.
  if (!decodes && layout.frames > 0) return 0;
  sound_parse_file(data, size, "fuzz_left", "fuzz_right", "fuzz_rate", "fuzz_channels");
  return 0;
}
