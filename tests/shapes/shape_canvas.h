// Canvases for the shape tests: a pixel array filled with one colour, its channels read
// back, the set of pixels that changed and a snapshot of every element.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"

namespace shapetest {

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// A w x h pixel array of opaque black with an opaque white pen (stroke and fill follow it)
// and every other drawing setting at its default, also when the array existed. The storage
// is always new (bytes): an existing array's storage keeps the widest kind it ever held, so
// reusing it would run a later case on doubles or Values instead of bytes.
inline ArrayDesc* black_canvas(const char* name, int32_t w, int32_t h) {
  array_release(array_find(name));
  ArrayDesc* a = cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  draw_state_set_defaults(&a->draw, kDrawAllParts);
  array_fill_number(name, 0);
  a = array_find(name);
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i) {
    array_slot_set_number(a, base + 4 * i + 3, 255);
  }
  cmd_draw_penset(name, 255, 255, 255, 255);
  draw_select_target(name);
  return array_find(name);
}

inline double channel(const ArrayDesc* a, int32_t x, int32_t y, int c) {
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

// Pixels whose red channel is not 0.
inline PixelSet lit(const ArrayDesc* a) {
  PixelSet out;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      if (channel(a, x, y, 0) != 0) out.insert({x, y});
    }
  }
  return out;
}

// Pixels whose red channel is at least half of 255.
inline PixelSet half_lit(const ArrayDesc* a) {
  PixelSet out;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      if (channel(a, x, y, 0) >= 127.5) out.insert({x, y});
    }
  }
  return out;
}

inline std::vector<double> snapshot(const ArrayDesc* a) {
  std::vector<double> out;
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(a->width) * a->height * 4; ++i) {
    out.push_back(array_slot_number(a, base + i));
  }
  return out;
}

inline double red_sum(const ArrayDesc* a) {
  double s = 0;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) s += channel(a, x, y, 0);
  }
  return s;
}

}  // namespace shapetest
