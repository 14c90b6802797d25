// Glob and small-regex matching for FILES and DIRS conditions. The glob matcher searches the
// states (pattern element, text byte) once each, with "**/" an optional group inside it; the
// small regex likewise enters each (quantified element, text byte) once. Both keep their
// pending choices on a tracked heap stack, so a pattern of any length runs in constant
// machine stack.
#include "runtime/io/glob_match.h"

#include <climits>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/io/files_messages.h"
#include "runtime/text/regex_atoms.h"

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

namespace {

// One element of a glob pattern. kGroup is a "**/" that may also match nothing: it is
// followed by its kAnyStar and its '/' byte, and skipping it goes past both.
enum class GlobKind : uint8_t { kByte, kOne, kClass, kStar, kAnyStar, kGroup };

struct GlobToken {
  const char* at;  // the byte, or the first byte after a class's '['
  GlobKind kind;
};

// A state of the match: the pattern from token i on, against the text from byte j on.
struct GlobState {
  size_t i;
  size_t j;
};

// The states already entered at an asterisk or a group. Where tokens x (text bytes + 1) bits
// fit in kGlobStateBitTable, one bit per state; beyond, an open-addressed set of (i, j) keys
// that doubles at half load, so memory grows with the states the search enters rather than
// with the product of a long pattern and a long text.
class GlobStateSet {
 public:
  GlobStateSet(size_t tokens, size_t text_bytes) : width_(text_bytes + 1) {
    uint64_t bits = 0;
    if (!mem_mul_overflows(tokens + 1, width_, &bits) && bits <= kGlobStateBitTable)
      bits_.assign(static_cast<size_t>(bits / 64 + 1), 0);
  }

  // Adds (i, j); false when it was already there.
  bool insert(size_t i, size_t j) {
    if (!bits_.empty()) {
      const size_t bit = i * width_ + j;
      const uint64_t mask = uint64_t{1} << (bit % 64);
      if (bits_[bit / 64] & mask) return false;
      bits_[bit / 64] |= mask;
      return true;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint64_t key = pack(i, j);
    size_t at = slot_of(key);
    while (slots_[at] != 0) {
      if (slots_[at] == key) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = key;
    ++count_;
    return true;
  }

 private:
  // Token and byte indexes stay below 2^32 (patterns and texts are at most 64 MiB); the +1
  // keeps 0 free as the empty slot.
  static uint64_t pack(size_t i, size_t j) { return (static_cast<uint64_t>(i) << 32 | j) + 1; }
  size_t slot_of(uint64_t key) const {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & (slots_.size() - 1);
  }
  void grow() {
    rt::vector<uint64_t> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    count_ = 0;
    for (uint64_t key : old) {
      if (key == 0) continue;
      size_t at = slot_of(key);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = key;
      ++count_;
    }
  }

  size_t width_;
  rt::vector<uint64_t> bits_;
  rt::vector<uint64_t> slots_;
  size_t count_ = 0;
};

// Splits pattern into tokens. With groups, every "**/" whose asterisks are a run of exactly
// two outside any class becomes a kGroup; the result is false when some other "**/" lies in
// the pattern (inside a class, or ending a longer run of asterisks), whose removal would
// change the elements around it.
bool glob_tokens(const char* pattern, bool groups, rt::vector<GlobToken>* out) {
  size_t grouped = 0;
  for (const char* q = pattern; *q;) {
    if (*q == '*') {
      size_t run = 0;
      while (q[run] == '*') ++run;
      if (run == 1) {
        out->push_back({q, GlobKind::kStar});
      } else if (groups && run == 2 && q[2] == '/') {
        out->push_back({q, GlobKind::kGroup});
        out->push_back({q, GlobKind::kAnyStar});
        out->push_back({q + 2, GlobKind::kByte});
        ++grouped;
        ++run;
      } else {
        out->push_back({q, GlobKind::kAnyStar});
      }
      q += run;
    } else if (*q == '?') {
      out->push_back({q++, GlobKind::kOne});
    } else if (*q == '[') {
      out->push_back({q + 1, GlobKind::kClass});
      ++q;
      glob_class_match(&q, 0);
    } else {
      out->push_back({q++, GlobKind::kByte});
    }
  }
  if (!groups) return true;
  size_t occurrences = 0;
  for (const char* s = std::strstr(pattern, "**/"); s; s = std::strstr(s + 1, "**/")) ++occurrences;
  return occurrences == grouped;
}

// Whether the tokens match the whole text: a search for a path from the first state to the
// end of both, each asterisk or group trying the shorter choice first. A state met again
// has the same future, so the states entered at an asterisk or a group are remembered and
// entered once; between two of them the walk is plain. The work is thus at most of the
// order of the pattern's tokens times (text bytes + 1).
bool glob_tokens_match(const rt::vector<GlobToken>& tokens, const char* text) {
  const size_t ntok = tokens.size();
  rt::vector<GlobState> pending;
  GlobStateSet entered(ntok, std::strlen(text));
  const char* last_slash = std::strrchr(text, '/');
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    bool dead = false;
    while (!dead) {
      if (i == ntok) {
        if (text[j] == 0) return true;
        break;
      }
      const GlobToken& tk = tokens[i];
      const auto c = static_cast<unsigned char>(text[j]);
      const bool choice = tk.kind == GlobKind::kStar || tk.kind == GlobKind::kAnyStar || tk.kind == GlobKind::kGroup;
      if (choice && !entered.insert(i, j)) break;
      switch (tk.kind) {
        case GlobKind::kByte:
          dead = c == 0 || c != static_cast<unsigned char>(*tk.at);
          break;
        case GlobKind::kOne:
          dead = c == 0 || c == '/';
          break;
        case GlobKind::kClass: {
          const char* q = tk.at;
          dead = !glob_class_match(&q, c);
          break;
        }
        case GlobKind::kStar:
          // Last in the pattern: the rest of the text, provided it holds no '/'.
          if (i + 1 == ntok) {
            if (!last_slash || last_slash < text + j) return true;
            dead = true;
            break;
          }
          if (c != 0 && c != '/') pending.push_back({i, j + 1});
          ++i;
          continue;
        case GlobKind::kAnyStar:
          if (i + 1 == ntok) return true;
          if (c != 0) pending.push_back({i, j + 1});
          ++i;
          continue;
        case GlobKind::kGroup:
          pending.push_back({i + 1, j});
          i += 3;
          continue;
      }
      if (!dead) {
        ++i;
        ++j;
      }
    }
    if (pending.empty()) return false;
    i = pending.back().i;
    j = pending.back().j;
    pending.pop_back();
  }
}

}  // namespace

bool glob_match(const char* pattern, const char* text) {
  rt::vector<GlobToken> tokens;
  glob_tokens(pattern ? pattern : "", false, &tokens);
  return glob_tokens_match(tokens, text ? text : "");
}

namespace {

// Patterns whose "**/" are not all plain groups: the distinct variants themselves, the
// pattern first, then each entry with one "**/" occurrence removed, every text once.
// Duplicates have the same answer, so keeping one of each gives the result of the full
// list; past kGlobMaxVariants distinct variants the expansion stops with oom_message.
bool glob_match_distinct_variants(const char* pattern, const char* text, const char* oom_message) {
  bool found = false;
  bool too_many = false;
  try {
    rt::vector<rt::string> list;
    rt::map<rt::string, bool> known;
    list.emplace_back(pattern);
    known.emplace(list.back(), true);
    for (size_t i = 0; i < list.size() && !found && !too_many; ++i) {
      if (glob_match(list[i].c_str(), text)) {
        found = true;
        break;
      }
      for (size_t at = list[i].find("**/"); at != rt::string::npos; at = list[i].find("**/", at + 1)) {
        rt::string v = list[i];
        v.erase(at, 3);
        if (known.count(v)) continue;
        if (list.size() >= kGlobMaxVariants) {
          too_many = true;
          break;
        }
        known.emplace(v, true);
        list.push_back(std::move(v));
      }
    }
  } catch (...) {
    too_many = true;
  }
  if (too_many) rt_raise_error(oom_message);
  return found;
}

bool glob_match_variants(const char* pattern, const char* text, const char* oom_message) {
  const char* p = pattern ? pattern : "";
  const char* t = text ? text : "";
  rt::vector<GlobToken> tokens;
  if (glob_tokens(p, true, &tokens)) return glob_tokens_match(tokens, t);
  return glob_match_distinct_variants(p, t, oom_message);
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
  // Past LONG_MAX (21 occurrences) the count stays there.
  long count = 1;
  for (long i = 1; i <= k; ++i) {
    if (count > (LONG_MAX - 1) / i) return LONG_MAX;
    count = 1 + i * count;
  }
  return count;
}

namespace {

// One element of a small regex, in the order an attempt reads them: an atom taken once, an
// optional atom ('?'), a repeated atom ('*'; a '+' is its atom once, then repeated), a final
// "$", or the malformed atom that ends what can be read (nothing after it is ever reached).
enum class RegexStep : uint8_t { kOnce, kOptional, kRepeat, kEndAnchor, kMalformed };

struct RegexToken {
  const char* atom;
  const char* atom_end;
  RegexStep step;
};

void mini_regex_tokens(const char* r, rt::vector<RegexToken>* out) {
  while (*r) {
    if (r[0] == '$' && r[1] == 0) {
      out->push_back({r, r + 1, RegexStep::kEndAnchor});
      return;
    }
    bool ok = true;
    const char* e = regex_atom_end(r, &ok);
    if (!ok) {
      out->push_back({r, r, RegexStep::kMalformed});
      return;
    }
    const char q = *e;
    if (q == '?') {
      out->push_back({r, e, RegexStep::kOptional});
      r = e + 1;
    } else if (q == '*') {
      out->push_back({r, e, RegexStep::kRepeat});
      r = e + 1;
    } else if (q == '+') {
      out->push_back({r, e, RegexStep::kOnce});
      out->push_back({r, e, RegexStep::kRepeat});
      r = e + 1;
    } else {
      out->push_back({r, e, RegexStep::kOnce});
      r = e;
    }
  }
}

// Whether the tokens match from some start in text: from its first byte only when anchored,
// else from each byte in turn up to and including the end. The pattern has no groups or
// alternatives, so an answer is only whether the end of the tokens can be reached, and the
// order in which the choices are tried never changes it; a malformed atom is the last token
// and has no way past it, so a pattern holding one never matches and stops exactly when some
// attempt reaches it. The walk tries each quantifier's zero occurrences first, as the
// backtracker did; a state (optional or repeated token, text byte) met again, in this attempt
// or an earlier one, has the same future, so those states are remembered and entered once,
// and between two of them the walk is plain. The work is thus at most of the order of the
// tokens times (text bytes + 1).
bool mini_regex_run(const rt::vector<RegexToken>& tokens, const char* text, bool anchored,
                    bool ignore_case, bool* valid) {
  const size_t ntok = tokens.size();
  const size_t bytes = std::strlen(text);
  GlobStateSet entered(ntok, bytes);
  rt::vector<GlobState> pending;
  auto takes = [&](const RegexToken& tk, size_t j) {
    bool ok = true;
    return regex_atom_matches(tk.atom, tk.atom_end, static_cast<unsigned char>(text[j]), ignore_case, &ok) && ok;
  };
  for (size_t start = 0; start <= bytes; ++start) {
    pending.push_back({0, start});
    while (!pending.empty()) {
      size_t i = pending.back().i;
      size_t j = pending.back().j;
      pending.pop_back();
      for (;;) {
        if (i == ntok) return true;
        const RegexToken& tk = tokens[i];
        if (tk.step == RegexStep::kEndAnchor) {
          if (j == bytes) return true;
          break;
        }
        if (tk.step == RegexStep::kMalformed) {
          if (valid) *valid = false;
          return false;
        }
        if (tk.step == RegexStep::kOnce) {
          if (!takes(tk, j)) break;
          ++i;
          ++j;
          continue;
        }
        if (!entered.insert(i, j)) break;
        // Zero occurrences now; one more later.
        if (takes(tk, j)) pending.push_back({tk.step == RegexStep::kRepeat ? i : i + 1, j + 1});
        ++i;
      }
    }
    if (anchored) break;
  }
  return false;
}

}  // namespace

bool mini_regex_match_here(const char* pattern, const char* text, bool ignore_case, bool* valid) {
  rt::vector<RegexToken> tokens;
  mini_regex_tokens(pattern ? pattern : "", &tokens);
  return mini_regex_run(tokens, text ? text : "", true, ignore_case, valid);
}

bool files_regex_search(const char* pattern, const char* options, const char* text) {
  const char* r = pattern ? pattern : "";
  const char* t = text ? text : "";
  const bool ignore_case = options && (std::strchr(options, 'i') || std::strchr(options, 'I'));
  const bool anchored = *r == '^';
  rt::vector<RegexToken> tokens;
  mini_regex_tokens(anchored ? r + 1 : r, &tokens);
  bool valid = true;
  const bool found = mini_regex_run(tokens, t, anchored, ignore_case, &valid);
  if (!valid) rt_raise_error(kFilesMsgRegexExpansion);
  return found;
}
