// The photograph-like test picture of the image benchmarks (a smooth gradient with some
// texture, 8-bit RGB, opaque) and the global frame the benchmarks' runtime calls need.
#pragma once

#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"

// One global frame, made once.
inline void bench_ensure_frame() {
  if (!frame_current()) {
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}

// Channel c (0..2) of the picture at (x, y): a whole number in 0..255.
inline double bench_picture_sample(int x, int y, int c) {
  const double base = 127.5 + 90 * std::sin(x * 0.0031 + y * 0.0017);
  const double value = base + 30 * std::cos(x * 0.05 * (c + 1) + y * 0.03) + ((x * 7 + y * 13 + c) % 17);
  return std::floor(std::fmin(255, std::fmax(0, value)));
}

// The picture as a w x h pixel array (byte storage, valueMax 255, pixel mode 1).
inline void bench_make_picture(const char* name, int w, int h) {
  bench_ensure_frame();
  ArrayDesc* a = cmd_dim(name, 4.0 * w * h - 1);
  array_visit_slots_mut(a, ElemKind::kU8, [&](auto span) {
    auto* v = span.slots;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < 3; ++c) slot_set_number(*v++, bench_picture_sample(x, y, c));
        slot_set_number(*v++, 255);
      }
    }
  });
  a->used_count = 4 * w * h;
  a->width = w;
  a->height = h;
  a->image.valueMax = 255;
  a->image.pixelMode = 1;
}
