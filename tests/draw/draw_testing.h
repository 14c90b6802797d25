// Helpers shared by the drawing tests: pixel arrays, pixel reads, and the golden pictures
// of tests/fixtures/draw (one character per pixel: '.' for 0, else the red channel's
// count 1..9, '+' above 9), which ORV_UPDATE_GOLDEN=1 rewrites.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "support/test_support.h"

namespace drawtest {

inline ArrayDesc* screen(const char* name, int w, int h, double max_value = 0,
                         const char* word = nullptr) {
  return cmd_screen(name, w, h, word, 0, nullptr, nullptr, nullptr, nullptr, 0, max_value, 0);
}

// SCREEN with every pixel set to (r, g, b, a).
inline ArrayDesc* screen_filled(const char* name, int w, int h, double r, double g, double b,
                                double a) {
  const double fill[4] = {r, g, b, a};
  const int32_t flags[4] = {0, 0, 0, 0};
  return cmd_screen(name, w, h, nullptr, 4, nullptr, flags, fill, nullptr, 1, 0, 0);
}

struct Rgba {
  double r, g, b, a;
};

inline Rgba pixel(const ArrayDesc* a, int x, int y) {
  int64_t cell = pix_cell(a, x, y);
  if (cell < 0) return {-1, -1, -1, -1};
  return {array_slot_number(a, cell), array_slot_number(a, cell + 1),
          array_slot_number(a, cell + 2), array_slot_number(a, cell + 3)};
}

inline void set_pixel(ArrayDesc* a, int x, int y, Rgba c) {
  int64_t cell = pix_cell(a, x, y);
  array_make_unique(a);
  array_slot_set_number(a, cell, c.r);
  array_slot_set_number(a, cell + 1, c.g);
  array_slot_set_number(a, cell + 2, c.b);
  array_slot_set_number(a, cell + 3, c.a);
}

// The red channel as a picture: '.' for 0, the digit for 1..9, '+' above.
inline std::string picture(const ArrayDesc* a) {
  std::string out = std::to_string(a->width) + " " + std::to_string(a->height) + "\n";
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      double r = pixel(a, x, y).r;
      out += r == 0 ? '.' : (r >= 1 && r <= 9 && r == static_cast<int>(r)) ? static_cast<char>('0' + static_cast<int>(r)) : '+';
    }
    out += '\n';
  }
  return out;
}

// Compares the picture with tests/fixtures/draw/<name>.txt byte for byte.
inline void expect_golden(const ArrayDesc* a, const std::string& name) {
  std::string path = orvtest::fixture("draw/" + name + ".txt");
  std::string got = picture(a);
  const char* update = std::getenv("ORV_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") orvtest::write_file(path, got);
  ASSERT_TRUE(orvtest::file_exists(path)) << path;
  EXPECT_EQ(orvtest::read_file(path), got) << name;
}

}  // namespace drawtest
