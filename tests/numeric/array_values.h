// Small helpers the array tests of this folder share: filling an array with numbers, NULLs
// and texts, reading its usable elements back in a form that compares with ==, and the
// standard output of a print form.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"

namespace orvtest {

// An element: a number (NaN for NULL) or a text.
using Elem = std::variant<double, std::string>;

// DIMs name to exactly the given elements from OPTION BASE (used count = their number).
inline ArrayDesc* fill_array(const char* name, const std::vector<Elem>& items) {
  const double base = array_option_base();
  ArrayDesc* a = cmd_dim(name, base + static_cast<double>(items.size()) - 1);
  for (size_t i = 0; i < items.size(); ++i) {
    if (const auto* t = std::get_if<std::string>(&items[i])) {
      array_set_string_at(name, base + static_cast<double>(i), t->c_str());
    } else {
      array_set_number_at(name, base + static_cast<double>(i), std::get<double>(items[i]));
    }
  }
  a = array_find(name);
  a->used_count = static_cast<int32_t>(items.size());
  return a;
}

inline ArrayDesc* fill_numbers(const char* name, const std::vector<double>& values) {
  return fill_array(name, std::vector<Elem>(values.begin(), values.end()));
}

// The usable elements; NULL reads as the text "NULL" so results compare with ==.
inline std::vector<Elem> elements(const char* name) {
  std::vector<Elem> out;
  const ArrayDesc* a = array_find(name);
  const int32_t n = pix_usable_element_count(a);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t slot = array_option_base() + i;
    if (const char* t = array_slot_text(a, slot)) {
      out.emplace_back(std::string(t));
    } else {
      const double x = array_slot_number(a, slot);
      out.emplace_back(std::isnan(x) ? Elem(std::string("NULL")) : Elem(x));
    }
  }
  return out;
}

// The numbers of the usable elements (NaN for NULL).
inline std::vector<double> numbers_of(const char* name) {
  std::vector<double> out;
  const ArrayDesc* a = array_find(name);
  for (int32_t i = 0; i < pix_usable_element_count(a); ++i) {
    out.push_back(array_slot_number(a, array_option_base() + i));
  }
  return out;
}

// Entries "1".."n" of a hash, NULL as the text "NULL" (n = the hash's entry count).
inline std::vector<Elem> hash_numbers(const char* name) {
  std::vector<Elem> out;
  const int32_t n = hash_count(name);
  for (int32_t i = 1; i <= n; ++i) {
    const double x = hash_get_number(name, std::to_string(i).c_str());
    out.emplace_back(std::isnan(x) ? Elem(std::string("NULL")) : Elem(x));
  }
  return out;
}

inline const Elem kNull = std::string("NULL");

// What f writes to standard output.
inline std::string printed(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

}  // namespace orvtest
