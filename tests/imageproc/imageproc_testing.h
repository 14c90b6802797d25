// Helpers of the image-processing tests: a global frame, pixel arrays built from a function,
// element reads, and regexes for the exact fatal texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/core/values.h"
#include "support/test_support.h"

namespace imgtest {

// Makes sure a current (global) frame exists.
inline void ensure_frame() {
  if (frame_current() == nullptr) frame_set_current(frame_new(nullptr));
}

// A w x h pixel array whose channel c of pixel (x, y) is f(x, y, c).
inline ArrayDesc* make_image(const char* name, int32_t w, int32_t h,
                             const std::function<double(int, int, int)>& f,
                             double value_max = 255.0) {
  ensure_frame();
  const int32_t base = opt_get_base();
  ArrayDesc* a = cmd_dim(name, static_cast<double>(base) + 4.0 * w * h - 1.0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        array_slot_set_number(a, base + (static_cast<int64_t>(y) * w + x) * 4 + c, f(x, y, c));
  a->used_count = 4 * w * h;
  a->width = w;
  a->height = h;
  a->image.valueMax = value_max;
  a->image.pixelMode = value_max <= 1 ? 0 : (value_max <= 255 ? 1 : 2);
  return a;
}

// Channel c of pixel (x, y) of a named pixel array.
inline double px(const char* name, int32_t x, int32_t y, int c) {
  const ArrayDesc* a = array_find_or_error(name);
  return array_slot_number(a, opt_get_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

// All usable element values of a named array from OPTION BASE.
inline std::vector<double> values(const char* name) {
  const ArrayDesc* a = array_find_or_error(name);
  const int64_t n = a->used_count;
  std::vector<double> out;
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out.push_back(array_slot_number(a, opt_get_base() + i));
  return out;
}

}  // namespace imgtest
