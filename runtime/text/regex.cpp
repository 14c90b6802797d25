// The regex engine: flags, validation, compile and free, the two matchers and the searches.
// A search first backtracks (fast when the first choices succeed) within a step budget that
// follows the pattern and the text it has reached; past it, a simulation of every choice in
// step over the text finishes the same search with the same first match in bounded time.
// Neither matcher deepens the call stack with the pattern or the text.
#include "runtime/text/regex.h"

#include <cstdio>
#include <cstring>
#include <utility>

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

// The backtracker's allowance for one search: kRegexBacktrackStepsPerByte steps for every
// byte of the pattern and of the text reached so far. A search that runs out has met a
// pattern whose retries multiply; the simulation then takes over. Null means no limit.
struct Budget {
  const char* text;
  const char* reach;
  uint64_t pattern_bytes;
  uint64_t steps = 0;
  bool exhausted = false;

  // Counts n steps that reached at; false once the allowance is spent.
  bool spend(uint64_t n, const char* at) {
    steps += n;
    if (at > reach) reach = at;
    const uint64_t allowance =
        kRegexBacktrackStepsPerByte * (pattern_bytes + static_cast<uint64_t>(reach - text) + 1);
    if (steps > allowance) exhausted = true;
    return !exhausted;
  }
};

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

// The backtracking matcher over the rest of the pattern p at s. Choice points above the
// stack's size at entry belong to this call and are dropped on return. With a budget, a
// spent allowance gives false with budget->exhausted set.
bool match_from(const char* p, const char* s, bool icase, bool* ok, const char** end, ChoiceStack& stack,
                Budget* budget) {
  const size_t base = stack.size();
  for (;;) {
    bool failed = false;
    if (!*ok || (budget && !budget->spend(1, s))) {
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
          if (budget && !budget->spend(static_cast<uint64_t>(t - low), t)) {
            stack.truncate(base);
            return false;
          }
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

// Where and how a search runs: the pattern (after a leading '^'), the text, whether only the
// text's start may begin a match, and the end of a first atom that every match must begin
// with (null when the first atom may take nothing), used to skip offsets it cannot match.
struct SearchPlan {
  const char* p;
  const char* text;
  bool anchored;
  const char* first_end;
  bool icase;
};

// A search's outcome: a status, or kGaveUp when the backtracker spent its budget; on a match
// the span [from, to).
constexpr int kGaveUp = -1;
struct SearchResult {
  int status;
  const char* from;
  const char* to;
};

SearchResult backtrack_search(const SearchPlan& plan, Budget* budget) {
  bool ok = true;
  const char* match_end = nullptr;
  ChoiceStack stack;
  auto failed = [&]() -> SearchResult {
    if (budget && budget->exhausted) return {kGaveUp, nullptr, nullptr};
    return {ok ? kRegexNoMatch : kRegexInvalid, nullptr, nullptr};
  };
  if (plan.anchored) {
    if (match_from(plan.p, plan.text, plan.icase, &ok, &match_end, stack, budget))
      return {kRegexOk, plan.text, match_end};
    return failed();
  }
  if (plan.first_end) {
    // The first atom must match a byte, so only offsets holding such a byte can start a match
    // (never the terminating NUL).
    for (const char* s = plan.text; (s = next_candidate(plan.p, plan.first_end, s, plan.icase, &ok)) != nullptr;
         ++s) {
      if (match_from(plan.p, s, plan.icase, &ok, &match_end, stack, budget)) return {kRegexOk, s, match_end};
      if (!ok || (budget && budget->exhausted)) return failed();
    }
    return failed();
  }
  for (const char* s = plan.text;; ++s) {
    if (match_from(plan.p, s, plan.icase, &ok, &match_end, stack, budget)) return {kRegexOk, s, match_end};
    if (!ok || (budget && budget->exhausted) || !*s) return failed();
  }
}

// The simulation: the pattern as a list of steps, and every live alternative of the search
// advanced together over the text, one byte at a time, in the backtracker's order of
// preference (earlier starts first; a longer run of '*' or '+' before a shorter; zero
// occurrences of '?' before one). Two alternatives at the same step and byte have the same
// future, so only the preferred one is kept: at most one per step, which bounds the work at
// the number of steps times the bytes scanned. The first alternative to reach the end of
// the pattern drops every less preferred one; the search ends when none is left.
enum class Op : uint8_t { kAtom, kStar, kQuest, kEnd, kMatch, kBad };

struct Step {
  const char* atom;
  const char* atom_end;
  Op op;
};

struct Thread {
  uint32_t pc;
  uint32_t start;  // offset of the match start in the text
};

// Marks a stack entry as "queue the one-occurrence alternative of this '?'".
constexpr uint32_t kConsumeMark = 0x80000000u;

class Simulation {
 public:
  // Compiles p into one tracked block that also holds the two thread lists, the marks and
  // the expansion stack: a pattern of n bytes has at most n + 2 steps.
  explicit Simulation(const char* p) {
    const size_t cap = std::strlen(p) + 2;
    if (cap >= kConsumeMark) rt_fatal_memory_error(3, UINT64_MAX);
    const size_t bytes = cap * (sizeof(Step) + 2 * sizeof(Thread) + 3 * sizeof(uint32_t));
    block_ = mem_alloc(bytes);
    auto* at = static_cast<unsigned char*>(block_);
    prog_ = reinterpret_cast<Step*>(at);
    at += cap * sizeof(Step);
    list_a_ = reinterpret_cast<Thread*>(at);
    at += cap * sizeof(Thread);
    list_b_ = reinterpret_cast<Thread*>(at);
    at += cap * sizeof(Thread);
    marks_ = reinterpret_cast<uint32_t*>(at);
    at += cap * sizeof(uint32_t);
    stack_ = reinterpret_cast<uint32_t*>(at);
    std::memset(marks_, 0, cap * sizeof(uint32_t));
    compile(p);
  }
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;
  ~Simulation() { mem_free(block_); }

  SearchResult run(const SearchPlan& plan) {
    const char* t = plan.text;
    Thread* cur = list_a_;
    Thread* next = list_b_;
    uint32_t ncur = 0;
    uint32_t epoch = 1;
    uint32_t cur_epoch = epoch;
    bool found = false;
    bool bad = false;
    const char* from = nullptr;
    const char* to = nullptr;
    for (const char* s = t;; ++s) {
      if (!found && !bad && (!plan.anchored || s == t)) {
        if (ncur == 0 && plan.first_end) {
          bool ok = true;
          const char* jump = next_candidate(plan.p, plan.first_end, s, plan.icase, &ok);
          if (!jump) break;
          if (jump != s) cur_epoch = ++epoch;  // marks of the skipped offset no longer apply
          s = jump;
        }
        add(cur, &ncur, 0, static_cast<uint32_t>(s - t), s, cur_epoch);
      }
      if (ncur == 0) {
        // Nothing waits at s: a later offset may still start a match.
        if (found || bad || plan.anchored || *s == 0) break;
        cur_epoch = ++epoch;
        continue;
      }
      const uint32_t next_epoch = ++epoch;
      uint32_t nnext = 0;
      const auto c = static_cast<unsigned char>(*s);
      for (uint32_t i = 0; i < ncur; ++i) {
        const Thread th = cur[i];
        const Step& step = prog_[th.pc];
        if (step.op == Op::kMatch) {
          found = true;
          bad = false;
          from = t + th.start;
          to = s;
          break;  // every less preferred alternative is dropped
        }
        if (step.op == Op::kBad) {
          bad = true;
          found = false;
          break;
        }
        if (c == 0) continue;
        bool ok = true;
        if (regex_atom_matches(step.atom, step.atom_end, c, plan.icase, &ok))
          add(next, &nnext, step.op == Op::kStar ? th.pc : th.pc + 1, th.start, s + 1, next_epoch);
      }
      std::swap(cur, next);
      ncur = nnext;
      cur_epoch = next_epoch;
      if (c == 0) break;
    }
    if (found) return {kRegexOk, from, to};
    return {bad ? kRegexInvalid : kRegexNoMatch, nullptr, nullptr};
  }

 private:
  void compile(const char* q) {
    uint32_t n = 0;
    for (;;) {
      if (*q == 0) {
        prog_[n++] = {q, q, Op::kMatch};
        return;
      }
      if (q[0] == '$' && q[1] == 0) {
        prog_[n++] = {q, q, Op::kEnd};
        prog_[n++] = {q, q, Op::kMatch};
        return;
      }
      bool ok = true;
      const char* e = regex_atom_end(q, &ok);
      if (!ok || e == q) {
        prog_[n++] = {q, q, Op::kBad};  // reached only where the backtracker would clear ok
        return;
      }
      if (*e == '*') {
        prog_[n++] = {q, e, Op::kStar};
        q = e + 1;
      } else if (*e == '+') {
        prog_[n++] = {q, e, Op::kAtom};
        prog_[n++] = {q, e, Op::kStar};
        q = e + 1;
      } else if (*e == '?') {
        prog_[n++] = {q, e, Op::kQuest};
        q = e + 1;
      } else {
        prog_[n++] = {q, e, Op::kAtom};
        q = e;
      }
    }
  }

  // Appends to list, in order of preference, the alternatives that wait for a byte (or end
  // the pattern) when step pc is reached at s; steps already reached at s are skipped.
  void add(Thread* list, uint32_t* n, uint32_t pc, uint32_t start, const char* s, uint32_t epoch) {
    uint32_t top = 0;
    stack_[top++] = pc;
    while (top > 0) {
      const uint32_t x = stack_[--top];
      if (x & kConsumeMark) {
        list[(*n)++] = {x & ~kConsumeMark, start};
        continue;
      }
      if (marks_[x] == epoch) continue;
      marks_[x] = epoch;
      switch (prog_[x].op) {
        case Op::kAtom:
        case Op::kMatch:
        case Op::kBad:
          list[(*n)++] = {x, start};
          break;
        case Op::kStar:  // one more byte first, then the rest
          list[(*n)++] = {x, start};
          stack_[top++] = x + 1;
          break;
        case Op::kQuest:  // the rest first, then one byte
          stack_[top++] = x | kConsumeMark;
          stack_[top++] = x + 1;
          break;
        case Op::kEnd:
          if (*s == 0) stack_[top++] = x + 1;
          break;
      }
    }
  }

  void* block_ = nullptr;
  Step* prog_ = nullptr;
  Thread* list_a_ = nullptr;
  Thread* list_b_ = nullptr;
  uint32_t* marks_ = nullptr;
  uint32_t* stack_ = nullptr;
};

enum class Route { kBudgeted, kBacktrackOnly, kSimulationOnly };

SearchResult search(const SearchPlan& plan, Route route) {
  if (route == Route::kBacktrackOnly) return backtrack_search(plan, nullptr);
  if (route == Route::kBudgeted) {
    Budget budget{plan.text, plan.text, std::strlen(plan.p)};
    SearchResult r = backtrack_search(plan, &budget);
    if (r.status != kGaveUp) return r;
  }
  Simulation sim(plan.p);
  return sim.run(plan);
}

int exec_route(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end, Route route) {
  const char* p = pattern ? pattern : "";
  const char* t = text ? text : "";
  if (!regex_validate(p)) return kRegexInvalid;
  auto report = [&](const char* from, const char* to) {
    if (start) *start = static_cast<int32_t>(from - t);
    if (end) *end = static_cast<int32_t>(to - t);
    return kRegexOk;
  };
  if (!*p) return report(t, t);
  SearchPlan plan{p, t, false, nullptr, (flags & kRegexFlagIgnoreCase) != 0};
  if (*p == '^') {
    plan.p = p + 1;
    plan.anchored = true;
  } else {
    bool ok = true;
    const char* first_end = regex_atom_end(p, &ok);
    const bool mandatory = !(p[0] == '$' && p[1] == 0) && *first_end != '*' && *first_end != '?';
    if (mandatory) plan.first_end = first_end;
  }
  const SearchResult r = search(plan, route);
  if (r.status == kRegexOk) return report(r.from, r.to);
  return r.status;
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
  if (!p || !s || !*ok) return false;
  const SearchResult r = search({p, s, true, nullptr, ignore_case}, Route::kBudgeted);
  if (r.status == kRegexInvalid) *ok = false;
  if (r.status != kRegexOk) return false;
  if (end) *end = r.to;
  return true;
}

int regex_exec(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end) {
  return exec_route(pattern, flags, text, start, end, Route::kBudgeted);
}

int regex_exec_backtracking(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end) {
  return exec_route(pattern, flags, text, start, end, Route::kBacktrackOnly);
}

int regex_exec_simulated(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end) {
  return exec_route(pattern, flags, text, start, end, Route::kSimulationOnly);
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
