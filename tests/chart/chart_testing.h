// Helpers of the chart tests: info hashes, number arrays and colour texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/test_support.h"

namespace charttest {

inline void numbers(const char* name, const std::vector<double>& v) {
  cmd_dim(name, static_cast<double>(v.size()) - 1 + array_option_base());
  for (size_t i = 0; i < v.size(); ++i) array_set_number_at(name, static_cast<double>(i), v[i]);
}

inline std::string hex(uint8_t r, uint8_t g, uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", r, g, b);
  return s;
}

inline std::string fatal(const char* message) { return orvtest::exact(message); }

}  // namespace charttest
