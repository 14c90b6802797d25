// Glob and small-regex matching for FILES and DIRS conditions. Both matchers loop over plain
// elements and keep their choice points (asterisks, quantifiers) on a tracked heap stack, so
// a pattern of any length runs in constant machine stack.
#include "runtime/io/glob_match.h"

#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/io/files_messages.h"
#include "runtime/text/regex_atoms.h"

namespace {

// A star's choice point: the rest of the pattern starts at rest; the text position last
// tried is at; any says whether the star may also take '/'.
struct GlobChoice {
  const char* rest;
  const char* at;
  bool any;
};

}  // namespace

bool glob_class_match(const char** pp, unsigned char c) {
  const char* p = *pp;
  bool negate = false;
  if (*p == '!' || *p == '^') {
    negate = true;
    ++p;
  }
  bool member = false;
  const auto sc = static_cast<signed char>(c);
  while (*p && *p != ']') {
    if (p[1] == '-' && p[2] && p[2] != ']') {
      const auto lo = static_cast<signed char>(p[0]);
      const auto hi = static_cast<signed char>(p[2]);
      if (sc >= lo && sc <= hi) member = true;
      p += 3;
    } else {
      if (static_cast<unsigned char>(*p) == c) member = true;
      ++p;
    }
  }
  if (*p == ']') ++p;
  *pp = p;
  if (c == 0 || c == '/') return false;
  return negate ? !member : member;
}

bool glob_match(const char* pattern, const char* text) {
  const char* p = pattern ? pattern : "";
  const char* t = text ? text : "";
  rt::vector<GlobChoice> choices;
  for (;;) {
    bool failed = false;
    // Plain elements in a loop; an asterisk run leaves a choice point and goes on.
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
          // Nothing follows: "**" takes the rest; '*' only a rest without '/'.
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
    // Backtrack: the latest star takes one byte more, as long as it may.
    for (;;) {
      if (choices.empty()) return false;
      GlobChoice& top = choices.back();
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

namespace {

bool glob_match_variants(const char* pattern, const char* text, const char* oom_message) {
  const char* base = pattern ? pattern : "";
  rt::vector<rt::string> list;
  try {
    list.emplace_back(base);
    for (size_t i = 0; i < list.size(); ++i) {
      if (glob_match(list[i].c_str(), text)) return true;
      size_t from = 0;
      for (;;) {
        const size_t at = list[i].find("**/", from);
        if (at == rt::string::npos) break;
        rt::string v = list[i];
        v.erase(at, 3);
        list.push_back(std::move(v));
        from = at + 1;
      }
    }
  } catch (...) {
    rt_raise_error(oom_message);
  }
  return false;
}

}  // namespace

bool files_glob_match_variants(const char* pattern, const char* text) {
  return glob_match_variants(pattern, text, kFilesMsgFilesGlobOutOfMemory);
}

bool dirs_glob_match_variants(const char* pattern, const char* text) {
  return glob_match_variants(pattern, text, kFilesMsgDirsGlobOutOfMemory);
}

long glob_variant_count(const char* pattern) {
  // count(k) = 1 + k * count(k - 1): each occurrence removed leaves k - 1 occurrences.
  long k = 0;
  for (const char* s = pattern ? std::strstr(pattern, "**/") : nullptr; s;
       s = std::strstr(s + 1, "**/"))
    ++k;
  long count = 1;
  for (long i = 1; i <= k; ++i) count = 1 + i * count;
  return count;
}

namespace {

// A quantifier's choice point: the rest of the pattern after the quantifier, the text
// position last tried, the atom, and whether the atom may take further bytes.
struct RegexChoice {
  const char* rest;
  const char* at;
  const char* atom;
  const char* atom_end;
  bool repeat;
};

}  // namespace

bool mini_regex_match_here(const char* pattern, const char* text, bool ignore_case, bool* valid) {
  const char* r = pattern ? pattern : "";
  const char* s = text ? text : "";
  rt::vector<RegexChoice> choices;
  auto atom_matches = [&](const char* a, const char* e, const char* at) {
    bool ok = true;
    const bool m = regex_atom_matches(a, e, static_cast<unsigned char>(*at), ignore_case, &ok);
    if (!ok && valid) *valid = false;
    return ok && m;
  };
  for (;;) {
    bool failed = false;
    while (!failed) {
      if (*r == 0) return true;
      if (r[0] == '$' && r[1] == 0) {
        if (*s == 0) return true;
        failed = true;
        break;
      }
      bool ok = true;
      const char* e = regex_atom_end(r, &ok);
      if (!ok) {
        if (valid) *valid = false;
        failed = true;
        break;
      }
      const char q = *e;
      if (q == '?' || q == '*') {
        // Zero occurrences first; the choice point remembers to try one (or more) later.
        choices.push_back({e + 1, s, r, e, q == '*'});
        r = e + 1;
      } else if (q == '+') {
        if (!atom_matches(r, e, s)) {
          failed = true;
        } else {
          choices.push_back({e + 1, s + 1, r, e, true});
          r = e + 1;
          ++s;
        }
      } else if (atom_matches(r, e, s)) {
        r = e;
        ++s;
      } else {
        failed = true;
      }
    }
    if (valid && !*valid) return false;
    for (;;) {
      if (choices.empty()) return false;
      RegexChoice& top = choices.back();
      if (top.atom && atom_matches(top.atom, top.atom_end, top.at)) {
        ++top.at;
        r = top.rest;
        s = top.at;
        if (!top.repeat) top.atom = nullptr;  // '?' takes at most one byte
        break;
      }
      if (valid && !*valid) return false;
      choices.pop_back();
    }
  }
}

bool files_regex_search(const char* pattern, const char* options, const char* text) {
  const char* r = pattern ? pattern : "";
  const char* t = text ? text : "";
  const bool ignore_case = options && (std::strchr(options, 'i') || std::strchr(options, 'I'));
  bool valid = true;
  bool found = false;
  if (*r == '^') {
    found = mini_regex_match_here(r + 1, t, ignore_case, &valid);
  } else {
    for (const char* s = t;; ++s) {
      found = mini_regex_match_here(r, s, ignore_case, &valid);
      if (found || !valid || *s == 0) break;
    }
  }
  if (!valid) rt_raise_error(kFilesMsgRegexExpansion);
  return found;
}
