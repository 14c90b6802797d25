// The former glob matchers, kept as the reference the present ones are checked against
// (tests/io/glob_match_test.cpp and the glob fuzz target): a backtracker whose time grows as
// the text length to the power of the asterisk runs, and the whole "**/" variant list.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "runtime/io/glob_match.h"

// The former glob matcher: each asterisk tried shortest first, backing up to the latest one.
inline bool reference_glob(const char* p, const char* t) {
  struct Choice {
    const char* rest;
    const char* at;
    bool any;
  };
  std::vector<Choice> choices;
  for (;;) {
    bool failed = false;
    while (!failed) {
      const char c = *p;
      if (c == 0) {
        if (*t == 0) return true;
        failed = true;
      } else if (c == '*') {
        const char* q = p;
        while (*q == '*') ++q;
        const bool any = q - p >= 2;
        if (*q == 0) {
          if (any || !std::strchr(t, '/')) return true;
          failed = true;
        } else {
          choices.push_back({q, t, any});
          p = q;
        }
      } else if (c == '?') {
        if (*t == 0 || *t == '/') {
          failed = true;
        } else {
          ++p;
          ++t;
        }
      } else if (c == '[') {
        const char* q = p + 1;
        if (!glob_class_match(&q, static_cast<unsigned char>(*t))) {
          failed = true;
        } else {
          p = q;
          ++t;
        }
      } else if (c == *t) {
        ++p;
        ++t;
      } else {
        failed = true;
      }
    }
    for (;;) {
      if (choices.empty()) return false;
      Choice& top = choices.back();
      if (*top.at != 0 && (top.any || *top.at != '/')) {
        ++top.at;
        p = top.rest;
        t = top.at;
        break;
      }
      choices.pop_back();
    }
  }
}

// The former "**/" route: the whole variant list, duplicates included, tried in order.
inline bool reference_variants(const std::string& pattern, const std::string& text) {
  std::vector<std::string> list{pattern};
  for (size_t i = 0; i < list.size(); ++i) {
    if (reference_glob(list[i].c_str(), text.c_str())) return true;
    for (size_t at = list[i].find("**/"); at != std::string::npos; at = list[i].find("**/", at + 1)) {
      std::string v = list[i];
      v.erase(at, 3);
      list.push_back(v);
    }
  }
  return false;
}
