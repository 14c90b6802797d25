// Helpers shared by the shape and text tests: numeric arrays from lists, their contents,
// the element texts of an SVG hash and a document built from them.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"

namespace shapetest {

// DIMs name with the values from OPTION BASE on (used count = their number).
inline ArrayDesc* numbers(const char* name, const std::vector<double>& values) {
  const int32_t base = array_option_base();
  ArrayDesc* a = cmd_dim(name, base + static_cast<double>(values.size()) - 1);
  for (size_t i = 0; i < values.size(); ++i) array_set_number_at(name, base + static_cast<double>(i), values[i]);
  a = array_find(name);
  a->used_count = static_cast<int32_t>(values.size());
  return a;
}

// The used elements of an array as numbers.
inline std::vector<double> contents(const char* name) {
  std::vector<double> out;
  const ArrayDesc* a = array_find(name);
  if (!a) return out;
  for (int32_t i = 0; i < a->used_count; ++i) out.push_back(array_slot_number(a, array_option_base() + i));
  return out;
}

inline std::string hash_text(const char* hash, const char* key) {
  const char* t = hash_get_text(hash, key);
  return t ? t : "";
}

// Element keys (the visible 12-byte keys) in order.
inline std::vector<std::string> element_keys(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  if (!h) return keys;
  for (HashEntry* e = h->entries; e; e = e->next) {
    if (hash_is_visible_key(e->key)) keys.push_back(e->key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The hash's elements in key order inside an svg tag of its __svgmeta size.
inline std::string svg_document(const char* hash) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    hash_text(hash, "__svgmeta.width") + "\" height=\"" +
                    hash_text(hash, "__svgmeta.height") + "\">\n";
  for (const std::string& k : element_keys(hash)) svg += hash_text(hash, k.c_str()) + "\n";
  return svg + "</svg>\n";
}

}  // namespace shapetest
