// Helpers of the stacked and histogram chart tests: the elements of an SVG element hash in
// key order, picked by their tag, and one sample of a chart picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"

namespace charttest {

inline std::string element_key(int n) {
  char k[32];
  std::snprintf(k, sizeof k, "%012d", n);
  return k;
}

// The element under key n ("" when missing).
inline std::string element_at(const char* hash, int n) { return hash_get_text(hash, element_key(n).c_str()); }

// The elements from key `first` up to the first missing key.
inline std::vector<std::string> elements(const char* hash, int first = 1) {
  std::vector<std::string> out;
  for (int n = first; hash_get_key(hash, element_key(n).c_str())[0] != '\0'; ++n) out.push_back(element_at(hash, n));
  return out;
}

inline std::vector<std::string> with_prefix(const std::vector<std::string>& all, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& e : all)
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  return out;
}

// Sample c (0 R .. 3 A) of pixel (x, y).
inline double sample(const ArrayDesc* a, int32_t x, int32_t y, int c) {
  return array_slot_number(a, array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4 + c);
}

}  // namespace charttest
