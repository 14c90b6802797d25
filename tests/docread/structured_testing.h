// Helpers of the structured-document tests: a hash's entries in creation order as
// "key=value" lines (numbers as n:<shortest text>, texts as s:<bytes>, NULL as null).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"

namespace orvtest {

inline std::string describe_value(const HashValue& v) {
  if (v.type == kHashNumber) {
    if (std::isnan(v.number)) return "null";
    char text[kNumberTextBytes];
    format_number_shortest(text, sizeof text, v.number);
    return std::string("n:") + text;
  }
  if (v.type == kHashText || v.type == kHashBytes) return "s:" + std::string(v.bytes ? v.bytes : "", v.length);
  return "?";
}

// The entries of hash oldest first, one "key=value" text each.
inline std::vector<std::string> entries_in_order(HashVar* hash) {
  std::vector<std::string> lines;
  if (hash == nullptr) return lines;
  for (HashEntry* e = hash->entries; e; e = e->next) lines.insert(lines.begin(), std::string(e->key) + "=" + describe_value(e->value));
  return lines;
}

inline std::vector<std::string> entries_in_order(const char* name) { return entries_in_order(hash_find(name)); }

}  // namespace orvtest
