// The regex engine: flags, validation, compile and free, the backtracking matcher and the
// searches. The matcher walks plain atoms in a loop and keeps one choice point per repeated
// atom on an explicit stack, so neither a long pattern nor a long run deepens the call stack.
#include "runtime/text/regex.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/text/text_messages.h"

namespace {

// A pending alternative of a repeated atom: the rest of the pattern is still to be tried at
// cur, then at each position below it down to low.
struct Choice {
  const char* rest;
  const char* low;
  const char* cur;
};

// Choice points in the matcher's frame first, then in one tracked heap block that doubles.
// Shared by every start offset of one search, so a long pattern allocates at most once.
class ChoiceStack {
 public:
  ChoiceStack() = default;
  ChoiceStack(const ChoiceStack&) = delete;
  ChoiceStack& operator=(const ChoiceStack&) = delete;
  ~ChoiceStack() { mem_free(heap_); }

  size_t size() const { return size_; }
  void truncate(size_t n) { size_ = n; }
  Choice& top() { return data()[size_ - 1]; }
  void pop() { --size_; }
  void push(const Choice& c) {
    if (size_ == capacity_) grow();
    data()[size_++] = c;
  }

 private:
  Choice* data() { return heap_ ? heap_ : inline_; }
  void grow() {
    size_t capacity = capacity_ * 2;
    uint64_t bytes = 0;
    if (mem_mul_overflows(capacity, sizeof(Choice), &bytes)) rt_fatal_memory_error(3, UINT64_MAX);
    auto* block = static_cast<Choice*>(mem_alloc(static_cast<size_t>(bytes)));
    std::memcpy(block, data(), size_ * sizeof(Choice));
    mem_free(heap_);
    heap_ = block;
    capacity_ = capacity;
  }

  Choice inline_[kRegexInlineChoices];
  Choice* heap_ = nullptr;
  size_t capacity_ = kRegexInlineChoices;
  size_t size_ = 0;
};

inline bool is_quantifier(char c) { return c == '*' || c == '+' || c == '?'; }

// The end of a run of bytes the atom matches, starting at t.
const char* run_end(const char* atom, const char* atom_end, const char* t, bool icase, bool* ok) {
  if (*atom == '.' && atom_end - atom == 1) return t + std::strlen(t);
  if (*atom != '[' && !icase) {
    const char byte = *atom == '\\' ? atom[1] : *atom;
    while (*t && *t == byte) ++t;
    return t;
  }
  while (*t && regex_atom_matches(atom, atom_end, static_cast<unsigned char>(*t), icase, ok)) ++t;
  return t;
}

// The matcher over the rest of the pattern p at s. Choice points above the stack's size at
// entry belong to this call and are dropped on return.
bool match_from(const char* p, const char* s, bool icase, bool* ok, const char** end, ChoiceStack& stack) {
  const size_t base = stack.size();
  for (;;) {
    bool failed = false;
    if (!*ok) {
      stack.truncate(base);
      return false;
    }
    if (*p == 0) {
      *end = s;
      stack.truncate(base);
      return true;
    }
    if (p[0] == '$' && p[1] == 0) {
      if (*s == 0) {
        *end = s;
        stack.truncate(base);
        return true;
      }
      failed = true;
    } else {
      const char* atom_end = regex_atom_end(p, ok);
      if (!*ok || atom_end == p) {
        *ok = false;
        stack.truncate(base);
        return false;
      }
      const char q = *atom_end;
      if (q == '*' || q == '+') {
        const char* t = s;
        if (q == '+') {
          if (regex_atom_matches(p, atom_end, static_cast<unsigned char>(*t), icase, ok)) {
            ++t;
          } else {
            failed = true;
          }
        }
        if (!failed) {
          const char* low = t;
          t = run_end(p, atom_end, t, icase, ok);
          // The longest run first; shorter ones down to low stay as alternatives.
          if (t > low) stack.push({atom_end + 1, low, t - 1});
          p = atom_end + 1;
          s = t;
        }
      } else if (q == '?') {
        // Zero occurrences first; one occurrence is the alternative.
        if (regex_atom_matches(p, atom_end, static_cast<unsigned char>(*s), icase, ok)) {
          stack.push({atom_end + 1, s + 1, s + 1});
        }
        p = atom_end + 1;
      } else if (regex_atom_matches(p, atom_end, static_cast<unsigned char>(*s), icase, ok)) {
        p = atom_end;
        ++s;
      } else {
        failed = true;
      }
    }
    if (!failed) continue;
    if (!*ok || stack.size() == base) {
      stack.truncate(base);
      return false;
    }
    Choice& c = stack.top();
    p = c.rest;
    s = c.cur;
    if (c.cur == c.low) {
      stack.pop();
    } else {
      --c.cur;
    }
  }
}

// The next offset from s where the mandatory first atom can match, or none.
const char* next_candidate(const char* atom, const char* atom_end, const char* s, bool icase, bool* ok) {
  if (*atom == '.' && atom_end - atom == 1) return *s ? s : nullptr;
  if (*atom != '[') {
    const unsigned char byte = static_cast<unsigned char>(*atom == '\\' ? atom[1] : *atom);
    const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
    if (icase && letter) {
      const char both[3] = {static_cast<char>(byte | 0x20), static_cast<char>(byte & ~0x20), 0};
      return std::strpbrk(s, both);
    }
    return std::strchr(s, byte);
  }
  while (*s && !regex_class_matches(atom, atom_end, static_cast<unsigned char>(*s), icase, ok)) ++s;
  return *s ? s : nullptr;
}

const char* const kStatusTexts[] = {kRegexMsgNoError, kRegexMsgNoMatch, kRegexMsgInvalidPattern, kRegexMsgOutOfMemory};

}  // namespace

int32_t regex_parse_flags(const char* flags) {
  int32_t value = kRegexFlagBase;
  for (const char* p = flags ? flags : ""; *p; ++p) {
    if (*p == 'i' || *p == 'I') value |= kRegexFlagIgnoreCase;
    if (*p == 'm' || *p == 'M') value |= kRegexFlagMultiline;
  }
  return value;
}

bool regex_flags_global(const char* flags) { return flags && std::strpbrk(flags, "gG") != nullptr; }

bool regex_flags_multiline(const char* flags) { return flags && std::strpbrk(flags, "mM") != nullptr; }

bool regex_validate(const char* pattern) {
  const char* p = pattern ? pattern : "";
  if (*p == '^') ++p;
  while (*p) {
    if (p[0] == '$' && p[1] == 0) break;
    bool ok = true;
    const char* next = regex_atom_end(p, &ok);
    if (!ok || next == p) return false;
    p = next;
    if (is_quantifier(*p)) ++p;
  }
  return true;
}

int regex_compile(CompiledRegex* rx, const char* pattern, int32_t flags) {
  if (!rx) return kRegexInvalid;
  rx->pattern = nullptr;
  rx->flags = 0;
  if (!regex_validate(pattern)) return kRegexInvalid;
  rx->pattern = mem_strdup(pattern ? pattern : "");
  rx->flags = flags;
  return kRegexOk;
}

int regex_compile_escaped(CompiledRegex* rx, const char* pattern, int32_t flags) {
  const char* in = pattern ? pattern : "";
  const size_t n = std::strlen(in);
  char* converted = static_cast<char*>(mem_alloc(n + 1));
  char* out = converted;
  for (const char* p = in; *p;) {
    if (*p == '\\' && p[1]) {
      char c = 0;
      switch (p[1]) {
        case 'f': c = '\f'; break;
        case 'n': c = '\n'; break;
        case 'r': c = '\r'; break;
        case 't': c = '\t'; break;
        case 'v': c = '\v'; break;
        default: break;
      }
      if (c) {
        *out++ = c;
      } else {
        *out++ = p[0];
        *out++ = p[1];
      }
      p += 2;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
  int status = regex_compile(rx, converted, flags);
  mem_free(converted);
  return status;
}

void regex_free(CompiledRegex* rx) {
  if (!rx) return;
  mem_free(rx->pattern);
  rx->pattern = nullptr;
  rx->flags = 0;
}

bool regex_match_here(const char* p, const char* s, bool ignore_case, bool* ok, const char** end) {
  bool local_ok = true;
  if (!ok) ok = &local_ok;
  if (!p || !s) return false;
  const char* where = s;
  ChoiceStack stack;
  bool matched = match_from(p, s, ignore_case, ok, &where, stack);
  if (matched && end) *end = where;
  return matched;
}

int regex_exec(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end) {
  const char* p = pattern ? pattern : "";
  const char* t = text ? text : "";
  if (!regex_validate(p)) return kRegexInvalid;
  auto report = [&](const char* from, const char* to) {
    if (start) *start = static_cast<int32_t>(from - t);
    if (end) *end = static_cast<int32_t>(to - t);
    return kRegexOk;
  };
  if (!*p) return report(t, t);
  const bool icase = (flags & kRegexFlagIgnoreCase) != 0;
  bool ok = true;
  const char* match_end = nullptr;
  ChoiceStack stack;
  if (*p == '^') {
    if (match_from(p + 1, t, icase, &ok, &match_end, stack)) return report(t, match_end);
    return ok ? kRegexNoMatch : kRegexInvalid;
  }
  const char* first_end = regex_atom_end(p, &ok);
  const bool mandatory = !(p[0] == '$' && p[1] == 0) && *first_end != '*' && *first_end != '?';
  if (mandatory) {
    // The first atom must match a byte, so only offsets holding such a byte can start a match
    // (never the terminating NUL).
    for (const char* s = t; (s = next_candidate(p, first_end, s, icase, &ok)) != nullptr; ++s) {
      if (match_from(p, s, icase, &ok, &match_end, stack)) return report(s, match_end);
      if (!ok) return kRegexInvalid;
    }
    return ok ? kRegexNoMatch : kRegexInvalid;
  }
  for (const char* s = t;; ++s) {
    if (match_from(p, s, icase, &ok, &match_end, stack)) return report(s, match_end);
    if (!ok) return kRegexInvalid;
    if (!*s) return kRegexNoMatch;
  }
}

int regex_search(const CompiledRegex* rx, const char* text, bool want, RegexSpan* span) {
  if (!rx || !rx->pattern) return kRegexInvalid;
  int32_t start = -1;
  int32_t end = -1;
  int status = regex_exec(rx->pattern, rx->flags, text, &start, &end);
  if (status == kRegexOk && want && span) {
    span[0].start = start;
    span[0].end = end;
  }
  return status;
}

int regex_search_at(const CompiledRegex* rx, const char* whole, const char* position, bool want,
                    RegexSpan* span, const char* flags) {
  if (!rx || !rx->pattern) return kRegexInvalid;
  if (!position) position = whole ? whole : "";
  if (!whole) whole = position;
  if (rx->pattern[0] != '^') return regex_search(rx, position, want, span);
  const bool multiline = regex_flags_multiline(flags);
  const char* line = nullptr;
  if (position == whole || (multiline && position[-1] == '\n')) {
    line = position;
  } else if (multiline) {
    const char* lf = std::strchr(position, '\n');
    line = lf ? lf + 1 : nullptr;
  }
  while (line) {
    int32_t start = -1;
    int32_t end = -1;
    int status = regex_exec(rx->pattern, rx->flags, line, &start, &end);
    if (status == kRegexOk) {
      if (want && span) {
        const auto shift = static_cast<int32_t>(line - position);
        span[0].start = start + shift;
        span[0].end = end + shift;
      }
      return kRegexOk;
    }
    if (status != kRegexNoMatch) return status;
    if (!multiline) break;
    const char* lf = std::strchr(line, '\n');
    line = lf ? lf + 1 : nullptr;
  }
  return kRegexNoMatch;
}

int regex_search_lines(const CompiledRegex* rx, const char* whole, const char* position, int count,
                       RegexSpan* spans, const char* flags) {
  if (!rx || !rx->pattern) return kRegexInvalid;
  if (!position) position = whole ? whole : "";
  if (!whole) whole = position;
  const bool want = spans && count > 0;
  if (rx->pattern[0] != '^') return regex_search(rx, position, want, spans);
  const bool multiline = regex_flags_multiline(flags);
  if (position == whole || (multiline && position[-1] == '\n')) {
    int status = regex_search(rx, position, want, spans);
    if (status != kRegexNoMatch) return status;
  }
  if (!multiline) return kRegexNoMatch;
  for (const char* p = position; *p;) {
    p = text_next_grapheme(p);
    if (!*p) break;
    if (p[-1] != '\n') continue;
    int status = regex_search(rx, p, want, spans);
    if (status == kRegexOk) {
      const auto shift = static_cast<int32_t>(p - position);
      for (int i = 0; want && i < count; ++i) {
        if (spans[i].start >= 0 && spans[i].end >= 0) {
          spans[i].start += shift;
          spans[i].end += shift;
        }
      }
      return kRegexOk;
    }
    if (status != kRegexNoMatch) return status;
  }
  return kRegexNoMatch;
}

size_t regex_error_text(int status, char* buffer, size_t size) {
  const char* text = (status >= 0 && status <= kRegexOutOfMemory) ? kStatusTexts[status] : kRegexMsgUnknownStatus;
  if (buffer && size > 0) text_copy_cut(buffer, size, text);
  return std::strlen(text) + 1;
}

void regex_fail(int status, CompiledRegex* rx) {
  char text[256];
  regex_error_text(status, text, sizeof text);
  regex_free(rx);
  const size_t size = std::strlen(kRegexMsgFailed) + std::strlen(text) + 1;
  char* message = static_cast<char*>(temp_alloc(size));
  std::snprintf(message, size, kRegexMsgFailed, text);
  rt_raise_error(message);
}
