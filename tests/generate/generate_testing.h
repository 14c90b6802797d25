// Helpers of the generator tests: pixel arrays made by SCREEN, channel reads, and the exact
// fatal texts as death-test patterns.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "support/test_support.h"

namespace gentest {

// A w x h pixel array (every channel 0, valueMax 255) made by SCREEN.
inline ArrayDesc* screen(const char* name, int32_t w, int32_t h) {
  return cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

// Channel c of pixel (x, y) of the named array.
inline double px(const char* name, int32_t x, int32_t y, int32_t c) {
  ArrayDesc* a = array_find_or_error(name);
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

// The fatal text as a pattern matching it anywhere in the report.
inline std::string fatal(const char* message) { return orvtest::exact(message); }

}  // namespace gentest
