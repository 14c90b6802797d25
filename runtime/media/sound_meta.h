// The sound block of every array: a positive sample rate marks a sound array.
#pragma once

#include <cstdint>

struct SoundMeta {
  int32_t sampleRate;  // samples per second
  int32_t channels;
};
