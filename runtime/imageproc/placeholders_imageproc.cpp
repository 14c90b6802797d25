// Weak stand-ins for the drawing engine's pixel-array services (see the header); the
// engine's strong definitions replace them at link time.
#include "runtime/imageproc/placeholders_imageproc.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"

__attribute__((weak)) int32_t pix_usable_element_count(const ArrayDesc* array) {
  if (array == nullptr) return 0;
  int64_t b = static_cast<int64_t>(array->upper_index) - array_option_base() + 1;
  if (b < 0) b = 0;
  if (array->used_count > 0 && array->used_count < b) b = array->used_count;
  return static_cast<int32_t>(b);
}

__attribute__((weak)) double pix_value_max(const ArrayDesc* array) {
  if (array == nullptr) return 255.0;
  const double v = array->image.valueMax;
  return (std::isfinite(v) && v > 0.0) ? v : 255.0;
}

__attribute__((weak)) ArrayDesc* pix_make_empty(const char* name) {
  ArrayDesc* array = cmd_dim(name, static_cast<double>(array_option_base()) - 1.0);
  array->used_count = 0;
  array->width = 0;
  array->height = 0;
  image_meta_clear_range(&array->image);
  std::memset(&array->fft, 0, sizeof array->fft);
  return array;
}
