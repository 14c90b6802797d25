// Sample counts of sound channel arrays.
#include "runtime/media/sound_samples.h"

#include "runtime/core/arrays.h"

int64_t sound_sample_count(const ArrayDesc* array) {
  if (!array) return 0;
  int64_t n = static_cast<int64_t>(array->upper_index) - array_option_base() + 1;
  return n < 0 ? 0 : n;
}
