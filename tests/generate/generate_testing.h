// Helpers of the generator tests: pixel arrays made by SCREEN, channel reads, and the exact
// fatal texts as death-test patterns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "support/test_support.h"

namespace gentest {

// A w x h pixel array (every channel 0, valueMax 255) made by SCREEN.
inline ArrayDesc* screen(const char* name, int32_t w, int32_t h) {
  return cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

// A w x h pixel array made by SCREEN, then filled with 0 in every channel: transparent
// black, so painted pixels stand out by their alpha.
inline ArrayDesc* clear_screen(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = screen(name, w, h);
  array_fill_number(name, 0);
  return a;
}

// Channel c of pixel (x, y) of the named array.
inline double px(const char* name, int32_t x, int32_t y, int32_t c) {
  ArrayDesc* a = array_find_or_error(name);
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

// Every channel of the named pixel array, from OPTION BASE.
inline std::vector<double> pixels(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  std::vector<double> v(static_cast<size_t>(a->width) * a->height * 4);
  array_read_numbers(a, array_option_base(), static_cast<int64_t>(v.size()), v.data());
  return v;
}

// Every element of ours equals the peer's (a NaN equals nothing); the first five that differ
// are reported with the peer's name.
inline void expect_same_elements(const std::vector<double>& ref, const std::vector<double>& ours,
                                 const char* peer) {
  size_t diffs = 0;
  for (size_t i = 0; i < ref.size() && i < ours.size(); ++i) {
    if (!(ref[i] == ours[i])) {
      if (diffs < 5) ADD_FAILURE() << "element " << i << ": " << peer << " " << ref[i] << ", ours " << ours[i];
      ++diffs;
    }
  }
  EXPECT_EQ(diffs, 0u);
}

// Dimensions the named array to the numbers and fills it from OPTION BASE.
inline void numbers(const char* name, const std::vector<double>& v) {
  cmd_dim(name, static_cast<double>(v.size()) - 1 + array_option_base());
  for (size_t i = 0; i < v.size(); ++i) array_set_number_at(name, static_cast<double>(i), v[i]);
}

// The fatal text as a pattern matching it anywhere in the report.
inline std::string fatal(const char* message) { return orvtest::exact(message); }

}  // namespace gentest
