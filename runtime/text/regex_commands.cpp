// The regex commands over texts. Every command keeps what it allocates in one work record
// and releases it before it returns or raises a fatal error; the searches themselves
// allocate nothing.
#include "runtime/text/regex_commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/text/text_messages.h"

namespace {

// What one command call owns: the kana-composed texts, the compiled pattern, the result
// buffer being built and the parts of a split.
struct RegexWork {
  // The search cursors and match pointers of the commands point into this buffer, so none of them
  // may be used after release().
  char* text = nullptr;
  char* pattern = nullptr;
  char* replacement = nullptr;
  CompiledRegex rx{nullptr, 0};
  char* buffer = nullptr;  // a statement-temporary buffer not yet adopted
  SplitParts parts;

  RegexWork() = default;
  RegexWork(const RegexWork&) = delete;
  RegexWork& operator=(const RegexWork&) = delete;
  ~RegexWork() { release(); }

  // Freed pointers are set back to null, so a later release, such as the destructor's after an
  // explicit one, does not free them again. A text handed over elsewhere must be nulled in the
  // record first, or it is freed here.
  void release() {
    mem_free(text);
    mem_free(pattern);
    mem_free(replacement);
    text = pattern = replacement = nullptr;
    regex_free(&rx);
    temp_buffer_discard(buffer);
    buffer = nullptr;
    split_parts_free(&parts);
  }
};

// The message is read after the record has been released, so it must not point into anything w
// owns. Callers pass constants or local character arrays.
[[noreturn]] void fail(RegexWork& w, const char* message) {
  w.release();
  rt_raise_error(message);
}

[[noreturn]] void fail_status(RegexWork& w, int status) {
  w.release();
  regex_fail(status, nullptr);
}

// Resetting before each search makes a group the search leaves unwritten read as unset instead of
// showing offsets from the previous match.
void unset_spans(RegexSpan* spans) {
  for (int i = 0; i < kRegexSpanCount; ++i) spans[i] = {-1, -1};
}

bool span_is_set(const RegexSpan& span) { return span.start >= 0 && span.end >= 0; }

// Composes text and pattern; for the '\b' commands the pattern's marks are stripped.
void start_work(RegexWork& w, const char* text, const char* pattern, bool* leading, bool* trailing) {
  w.text = text_normalize(text);
  // A null leading means the command does not treat '\b' itself: the marks then stay in the
  // pattern that is compiled. With the flags given, "\bcat\b" becomes "cat" with both flags true.
  if (leading) {
    char* composed = text_normalize(pattern);
    w.pattern = regex_prepare_pattern(composed, leading, trailing);
    mem_free(composed);
  } else {
    w.pattern = text_normalize(pattern);
  }
}

// Needs w.pattern to be filled already. On failure the record is released before the error is
// raised.
void compile_or_fail(RegexWork& w, const char* flags) {
  int status = regex_compile_escaped(&w.rx, w.pattern, regex_parse_flags(flags));
  if (status != kRegexOk) fail_status(w, status);
}

// One search with the line rule from pos: false when nothing is found; a search error is
// fatal "Regex failed: %s".
bool find_lines(RegexWork& w, const char* pos, const char* flags, RegexSpan* spans, const char** match_start,
                const char** match_end) {
  // The spans come back as offsets from pos, not from the start of the text, so callers must add
  // the pos they searched from. When nothing is found, match_start and match_end keep their old
  // values.
  unset_spans(spans);
  int status = regex_search_lines(&w.rx, w.text, pos, kRegexSpanCount, spans, flags);
  if (status == kRegexNoMatch) return false;
  if (status != kRegexOk) fail_status(w, status);
  *match_start = pos + spans[0].start;
  *match_end = pos + spans[0].end;
  return true;
}

// The accepted-match walk of the tests, counts and subtraction. on_match(start, end,
// accepted) answers where to search next, or null to stop.
struct BoundaryWalk {
  RegexWork work;
  bool leading = false;
  bool trailing = false;
  bool empty_pattern = false;
};

// Callers must look at empty_pattern before they search, because an empty pattern is left
// uncompiled.
void begin_boundary_walk(BoundaryWalk& b, const char* text, const char* pattern, const char* flags) {
  start_work(b.work, text, pattern, &b.leading, &b.trailing);
  // Tested after the marks are stripped, so a pattern made only of marks, such as "\b" or "\b\b",
  // also counts as empty.
  b.empty_pattern = b.work.pattern[0] == 0;
  if (!b.empty_pattern) compile_or_fail(b.work, flags);
}

// The count walk. count_all stops at the end of the text after every match; the match count
// searches the end of the text once more after a non-empty match.
double count_accepted(const char* text, const char* pattern, const char* flags, bool global, bool stop_at_end) {
  BoundaryWalk b;
  begin_boundary_walk(b, text, pattern, flags);
  if (b.empty_pattern) return 0;
  RegexWork& w = b.work;
  RegexSpan spans[kRegexSpanCount];
  double count = 0;
  const char* pos = w.text;
  const char* ms = nullptr;
  const char* me = nullptr;
  while (find_lines(w, pos, flags, spans, &ms, &me)) {
    // The engine never sees the stripped marks, so their condition is tested here on the ends of
    // each match it reports.
    if (regex_check_boundaries(w.text, ms, me, b.leading, b.trailing)) {
      ++count;
      if (!global) break;
      if (me > ms) {
        pos = me;
        // Skips the end test below, so a match that reaches the end of the text is followed by one
        // more search there. A pattern that can match empty text may thus count once more.
        if (!stop_at_end) continue;
      } else {
        // An empty match leaves the end where the search began to match, so the cursor must step
        // over a grapheme or the same match would be found again without end.
        pos = text_next_grapheme(me);
      }
    } else {
      // A rejected match resumes after its start, not its end, because an overlapping one may be
      // accepted. With "aa\b" on "aaa", the match at 0..2 fails since 'a' follows it; searching
      // from 1 finds 1..3, which ends at a boundary, so the count is 1.
      pos = text_next_grapheme(ms);
    }
    if (!*pos) break;
  }
  return count;
}

// The message is formatted into a local array, so it outlives the release of w inside fail.
[[noreturn]] void fail_too_long(RegexWork& w, const char* label) {
  char message[96];
  std::snprintf(message, sizeof message, kRegexMsgResultTooLong, label);
  fail(w, message);
}

// The buffer passed in has to be w.buffer for the failure path to discard it, as release() only
// knows the record's own pointer.
void append_checked(RegexWork& w, const char* label, char** buffer, uint64_t* length, uint64_t* capacity,
                    const char* bytes, uint64_t count) {
  if (regex_buffer_append(buffer, length, capacity, bytes, count) != 0) fail_too_long(w, label);
}

// The body REGEXREPLACE and REPLACE with a regex share. name is the command for the failure
// text, label the prefix of the safeguard messages.
char* replace_body(const char* text, const char* pattern, const char* flags, const char* replacement, bool expand,
                   const char* name, const char* label) {
  // The lengths are checked before the record owns anything, so a text refused here leaves nothing
  // to release.
  text_length_checked(text);
  text_length_checked(pattern);
  text_length_checked(flags);
  text_length_checked(replacement);
  RegexWork w;
  w.text = text_normalize(text);
  w.pattern = text_normalize(pattern);
  w.replacement = text_normalize(replacement);
  char message[320];
  // With an empty pattern the template form gives back the composed text unchanged, while the
  // literal form is fatal. Nothing has been compiled at this point.
  if (!w.pattern[0]) {
    if (!expand) fail(w, kRegexMsgReplaceEmpty);
    return temp_copy_string(w.text);
  }
  int status = regex_compile_escaped(&w.rx, w.pattern, regex_parse_flags(flags));
  // Shared by compile and search failures: it turns the status code into a reason and puts the
  // command name in front. It does not return, because fail raises.
  auto fail_regex = [&](int code) {
    char reason[256];
    regex_error_text(code, reason, sizeof reason);
    std::snprintf(message, sizeof message, kRegexMsgCommandFailed, name, reason);
    fail(w, message);
  };
  if (status != kRegexOk) fail_regex(status);
  const bool global = regex_flags_global(flags);
  // Both lengths are taken from the composed texts, which may differ in size from the arguments.
  const uint64_t total = std::strlen(w.text);
  const uint64_t replacement_length = std::strlen(w.replacement);
  uint64_t length = 0;
  uint64_t capacity = 0;
  const char* pos = w.text;
  RegexSpan spans[kRegexSpanCount];
  for (;;) {
    unset_spans(spans);
    status = regex_search_at(&w.rx, w.text, pos, true, spans, flags);
    // The bytes from pos to the end of the text. As spans count from pos, this is also the largest
    // offset a valid span may hold.
    const uint64_t remaining = total - static_cast<uint64_t>(pos - w.text);
    if (status == kRegexNoMatch) {
      append_checked(w, label, &w.buffer, &length, &capacity, pos, remaining);
      break;
    }
    if (status != kRegexOk) fail_regex(status);
    bool valid = span_is_set(spans[0]);
    // The offsets are used below as copy lengths and cursor steps, so each group must be either
    // wholly unset or ordered and inside the remaining text. A half-set pair fails: (3, -1) has
    // its start past its end, and (-1, 3) has a negative start.
    for (int i = 0; i < kRegexSpanCount && valid; ++i) {
      if (spans[i].start == -1 && spans[i].end == -1) continue;
      valid = spans[i].start >= 0 && spans[i].start <= spans[i].end &&
              static_cast<uint64_t>(spans[i].end) <= remaining;
    }
    if (!valid) {
      std::snprintf(message, sizeof message, kRegexMsgBadRange, label);
      fail(w, message);
    }
    // Copies the unmatched text between the cursor and the match; the matched bytes themselves are
    // skipped when pos moves to the match end.
    append_checked(w, label, &w.buffer, &length, &capacity, pos, static_cast<uint64_t>(spans[0].start));
    if (expand) {
      if (replace_expand_template(&w.buffer, &length, &capacity, w.replacement, pos, spans) != 0) {
        fail_too_long(w, label);
      }
    } else {
      append_checked(w, label, &w.buffer, &length, &capacity, w.replacement, replacement_length);
    }
    // Kept before pos moves, so that the test below can tell an empty match from a non-empty one.
    const char* match_start = pos + spans[0].start;
    pos += spans[0].end;
    // Without the g flag the rest of the text is copied as it stands and the loop ends after this
    // first match.
    if (!global) {
      append_checked(w, label, &w.buffer, &length, &capacity, pos, total - static_cast<uint64_t>(pos - w.text));
      break;
    }
    if (pos > match_start) continue;
    if (!*pos) break;
    const char* next = text_next_grapheme(pos);
    // A cursor that failed to advance would repeat the same empty match until the result limit was
    // hit, so it is made fatal here.
    if (next <= pos) {
      std::snprintf(message, sizeof message, kRegexMsgBadCursor, label);
      fail(w, message);
    }
    // The grapheme stepped over after an empty match belongs to the result and no later round
    // would copy it. With g, "x*" on "ab" and the replacement "-" gives "-a-b-".
    append_checked(w, label, &w.buffer, &length, &capacity, pos, static_cast<uint64_t>(next - pos));
    pos = next;
  }
  char* result = w.buffer ? temp_buffer_adopt(w.buffer) : temp_copy_string("");
  // The result now belongs to the statement temporaries; without this the destructor would discard
  // the buffer being returned.
  w.buffer = nullptr;
  return result;
}

// The walk of the match lists: on_match(searched position, spans) for every match (only the
// first unless all); after a non-empty match the search goes on from its end (the position
// list stops there at the end of the text), after an empty one a grapheme further.
template <class F>
void walk_matches(RegexWork& w, const char* flags, bool all, bool stop_at_end_after_match, F&& on_match) {
  RegexSpan spans[kRegexSpanCount];
  const char* pos = w.text;
  const char* ms = nullptr;
  const char* me = nullptr;
  while (find_lines(w, pos, flags, spans, &ms, &me)) {
    // The callback receives pos because the spans are offsets from it, and pos differs from one
    // match to the next.
    on_match(pos, spans);
    if (!all) break;
    if (me > ms) {
      if (stop_at_end_after_match && !*me) break;
      pos = me;
      continue;
    }
    // An empty match at the end of the text is still reported, but there is no grapheme left to
    // step over, so the walk stops.
    if (!*me) break;
    pos = text_next_grapheme(me);
  }
}

// DIMs the array anew for n items (none: upper index OPTION BASE - 1), sets the used count
// and ends any pixel or drawing state it had.
ArrayDesc* dim_result_array(const char* name, int64_t n) {
  // With OPTION BASE 1, three items give the upper index 3 and no items give 0; with base 0 these
  // are 2 and -1.
  ArrayDesc* a = cmd_dim(name, static_cast<double>(array_option_base() + n - 1));
  a->used_count = static_cast<int32_t>(n);
  array_reset_metadata(a);
  return a;
}

// Takes a slice that need not be terminated and returns an owned, terminated copy, so parts can be
// cut straight out of a longer text. A length of 0 gives an allocated empty text.
char* copy_bytes(const char* bytes, uint64_t length) {
  char* text = static_cast<char*>(mem_alloc(static_cast<size_t>(length) + 1));
  if (length) std::memcpy(text, bytes, static_cast<size_t>(length));
  text[length] = 0;
  return text;
}

// The parts array is built aside: storage for OPTION BASE + count slots allocated once, the
// upper index and used count set; the caller fills the slots from OPTION BASE.
void begin_parts_array(ArrayDesc* built, int32_t count, const char* overflow_message) {
  std::memset(built, 0, sizeof *built);
  const int64_t base = array_option_base();
  int64_t slots = base + count;
  // With base 0 and no parts the sum is 0, so one slot is reserved anyway, while the upper index
  // is still set to -1. With base 1 and three parts there are four slots and the caller fills 1 to
  // 3.
  if (slots < 1) slots = 1;
  array_reserve_slots(built, slots, overflow_message);
  built->upper_index = static_cast<int32_t>(base + count - 1);
  built->used_count = count;
}

// Moves the built array into the frame: the array of that name (in the frame that holds it,
// else new at the head of the current frame's list) loses its storage and metadata, gets
// the default paints and takes the built storage.
void install_parts_array(const char* name, ArrayDesc* built) {
  // Read before the storage is moved out of built, then set on the target once the move is done.
  const int32_t count = built->used_count;
  ArrayDesc* a = array_find_or_create(name);
  array_release(a);
  array_reset_paint(a);
  array_move_storage(a, built);
  a->used_count = count;
}

// Bookkeeping an array of the given element records costs the split budget.
uint64_t array_bookkeeping_bytes(uint64_t records) {
  return sizeof(ArrayDesc) + sizeof(int64_t) + records * sizeof(Value);
}

// One more than the largest allowed count, so an unlimited split that needs too many parts reaches
// part 100001 and fails. With the maximum itself, the last part would silently take the rest of
// the text.
constexpr int32_t kSplitNoLimitParts = kMaxSplitParts + 1;
constexpr uint64_t kMaxSplitSlots = uint64_t{1} << 60;

}  // namespace

// --- Word boundaries ----------------------------------------------------------------------------

bool regex_is_word_char(unsigned char c) {
  return ascii_is_alnum(c) || c == '_';
}

bool regex_is_word_boundary(const char* text_start, const char* position) {
  if (!position) return false;
  // The comparison with text_start keeps the read of the previous byte inside the text. At the
  // start of "cat" there is no word byte before and 'c' after, so it is a boundary; an empty text
  // has none.
  const bool before = text_start && position > text_start && regex_is_word_char(static_cast<unsigned char>(position[-1]));
  const bool at = regex_is_word_char(static_cast<unsigned char>(*position));
  return before != at;
}

bool regex_has_leading_boundary(const char* pattern) {
  return pattern && pattern[0] == '\\' && pattern[1] == 'b';
}

bool regex_has_trailing_boundary(const char* pattern) {
  if (!pattern) return false;
  const size_t n = std::strlen(pattern);
  if (n < 2 || pattern[n - 2] != '\\' || pattern[n - 1] != 'b') return false;
  size_t backslashes = 0;
  // An odd number of backslashes before the final "\b" means that its backslash is itself escaped.
  // The four characters a, \, \, b have one before it, so this is a literal backslash followed by
  // 'b' and no mark.
  for (size_t i = n - 2; i > 0 && pattern[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

char* regex_prepare_pattern(const char* pattern, bool* leading, bool* trailing) {
  const char* p = pattern ? pattern : "";
  const bool lead = regex_has_leading_boundary(p);
  if (lead) p += 2;
  // Looked for in what remains after the leading mark, so a lone "\b" counts as leading only and
  // is not stripped twice.
  const bool trail = regex_has_trailing_boundary(p);
  size_t n = std::strlen(p);
  if (trail) n -= 2;
  if (leading) *leading = lead;
  if (trailing) *trailing = trail;
  return copy_bytes(p, n);
}

bool regex_check_boundaries(const char* text_start, const char* match_start, const char* match_end, bool leading,
                            bool trailing) {
  if (leading && !regex_is_word_boundary(text_start, match_start)) return false;
  if (trailing && !regex_is_word_boundary(text_start, match_end)) return false;
  return true;
}

// --- Tests, counts and subtraction ------------------------------------------------------------

double regex_count_matches(const char* text, const char* pattern, const char* flags) {
  return count_accepted(text, pattern, flags, regex_flags_global(flags), false);
}

double regex_count_all(const char* text, const char* pattern, const char* flags) {
  return count_accepted(text, pattern, flags, true, true);
}

double regex_test(const char* text, const char* pattern, const char* flags) {
  BoundaryWalk b;
  begin_boundary_walk(b, text, pattern, flags);
  if (b.empty_pattern) return 0;
  RegexWork& w = b.work;
  RegexSpan spans[kRegexSpanCount];
  const char* pos = w.text;
  const char* ms = nullptr;
  const char* me = nullptr;
  while (find_lines(w, pos, flags, spans, &ms, &me)) {
    if (regex_check_boundaries(w.text, ms, me, b.leading, b.trailing)) return 1;
    // Only rejected matches get here, and the search resumes a grapheme after the match start so
    // that overlapping candidates are still tried.
    pos = text_next_grapheme(ms);
    if (!*pos) break;
  }
  return 0;
}

const char* regex_subtract(const char* text, const char* pattern, const char* flags) {
  // The returned pointer refers to a ring slot shared by all calls, so the caller must not free it
  // and has to copy it before the ring comes round to that slot again.
  static TextRing ring;
  char* out = ring.next();
  out[0] = 0;
  uint64_t length = 0;
  BoundaryWalk b;
  begin_boundary_walk(b, text, pattern, flags);
  RegexWork& w = b.work;
  auto append = [&](const char* bytes, uint64_t count) {
    // Length never passes the limit, so the subtraction cannot wrap. Stopping at 8191 bytes leaves
    // room in the 8192-byte slot for the terminator.
    if (count > kSubtractMaxBytes - length) fail(w, kStringMsgSubtractTooLong);
    std::memcpy(out + length, bytes, static_cast<size_t>(count));
    length += count;
    out[length] = 0;
  };
  const char* pos = w.text;
  // With an empty pattern the cursor stays at the start, and the final append returns the whole
  // composed text.
  if (!b.empty_pattern) {
    const bool global = regex_flags_global(flags);
    RegexSpan spans[kRegexSpanCount];
    const char* ms = nullptr;
    const char* me = nullptr;
    while (find_lines(w, pos, flags, spans, &ms, &me)) {
      if (regex_check_boundaries(w.text, ms, me, b.leading, b.trailing)) {
        append(pos, static_cast<uint64_t>(ms - pos));
        if (!global) {
          pos = me;
          break;
        }
        if (me > ms) {
          pos = me;
        } else {
          // An empty match removes nothing, so the grapheme the cursor passes over has to be
          // copied.
          const char* next = text_next_grapheme(me);
          append(me, static_cast<uint64_t>(next - me));
          pos = next;
        }
      } else {
        const char* next = text_next_grapheme(ms);
        // Copies from pos rather than ms, so the text before the rejected match is kept too.
        // Subtracting "aa\b" from "aaa" keeps the first 'a' here, then removes the other two and
        // returns "a".
        append(pos, static_cast<uint64_t>(next - pos));
        pos = next;
      }
      if (!*pos) break;
    }
  }
  // Adds what lies after the last match, or after the only one without g; at the end of the text
  // it adds nothing.
  append(pos, std::strlen(pos));
  return out;
}

// --- Replacing ---------------------------------------------------------------------------------

int regex_buffer_append(char** buffer, uint64_t* length, uint64_t* capacity, const char* bytes, uint64_t count) {
  if (!buffer || !length || !capacity) return 1;
  // The first test keeps the subtraction in the second from wrapping, and no sum is formed until
  // both have passed.
  if (*length > kRegexResultMaxBytes || count > kRegexResultMaxBytes - *length) return 1;
  const uint64_t need = *length + count + 1;
  if (!*buffer || *capacity < need) {
    // Starts at 64 and doubles: 100 bytes into a new buffer need 101, so it gets 128. Above the
    // doubling limit it jumps to the maximum plus one, which covers any length that passed the
    // check above.
    uint64_t grown = *buffer && *capacity ? *capacity : 64;
    while (grown < need) grown = grown > kRegexResultDoublingLimit ? kRegexResultMaxBytes + 1 : grown * 2;
    *buffer = *buffer ? temp_buffer_resize(*buffer, grown) : temp_buffer_new(grown);
    *capacity = grown;
  }
  // Even a count of 0 leaves an allocated, terminated buffer behind, so an empty result is still a
  // valid text.
  if (count) std::memcpy(*buffer + *length, bytes, static_cast<size_t>(count));
  *length += count;
  (*buffer)[*length] = 0;
  return 0;
}

int replace_expand_template(char** buffer, uint64_t* length, uint64_t* capacity, const char* tmpl,
                            const char* searched, const RegexSpan* spans) {
  const char* p = tmpl ? tmpl : "";
  while (*p) {
    const char* from = p;
    int status = 0;
    // Only one digit is read, so "$12" means span 1 followed by a literal '2'.
    if (*p == '$' && p[1] >= '0' && p[1] <= '9') {
      const RegexSpan& span = spans[p[1] - '0'];
      // An unset group adds nothing, but its two template characters are still consumed.
      if (span_is_set(span) && span.end >= span.start) {
        status = regex_buffer_append(buffer, length, capacity, searched + span.start,
                                     static_cast<uint64_t>(span.end - span.start));
      }
      p += 2;
    } else if (*p == '$' && p[1] == '$') {
      status = regex_buffer_append(buffer, length, capacity, "$", 1);
      p += 2;
    } else {
      // Literal text up to the next '$' (a '$' that starts no substitution included).
      const char* next = std::strchr(p + 1, '$');
      // The search starts one character on, so a '$' at p that begins no substitution is taken as
      // text and the loop moves forward. "cost $x" is appended as "cost " and then "$x".
      p = next ? next : p + std::strlen(p);
      status = regex_buffer_append(buffer, length, capacity, from, static_cast<uint64_t>(p - from));
    }
    // Pieces appended before the failure stay in the buffer, which remains owned by the caller.
    if (status != 0) return status;
  }
  return 0;
}

char* regex_replace(const char* text, const char* pattern, const char* flags, const char* replacement) {
  return replace_body(text, pattern, flags, replacement, true, "REGEXREPLACE", "REGEXREPLACE");
}

// The replacement goes in unexpanded, so "$1" appears in the result as those two characters.
char* replace_regex(const char* text, const char* pattern, const char* flags, const char* replacement) {
  return replace_body(text, pattern, flags, replacement, false, "REPLACE", "REPLACE regex");
}

// --- Match lists -------------------------------------------------------------------------------

void regex_matches_to_array(const char* name, const char* text, const char* pattern, const char* flags,
                            double group) {
  var_check_array_name(name);
  RegexWork w;
  start_work(w, text, pattern, nullptr, nullptr);
  // Items as (start, end) offsets into the composed text; (-1, -1) is the empty text.
  rt::vector<RegexSpan> items;
  items.reserve(8);
  if (w.pattern[0]) {
    compile_or_fail(w, flags);
    // The bound keeps the conversion to an integer in range. A fraction, an infinity or a NaN
    // leaves the index at -1, so each match yields an empty text instead of an error.
    const bool whole_number = std::isfinite(group) && group == std::trunc(group) && std::fabs(group) < 1e9;
    walk_matches(w, flags, true, false, [&](const char* pos, const RegexSpan* spans) {
      int highest = 0;
      for (int i = 0; i < kRegexSpanCount; ++i) {
        if (span_is_set(spans[i])) highest = i;
      }
      int64_t index = -1;
      // Negative groups count back from the highest set span of this match. If that is 2, then -1
      // picks span 2, -3 picks the whole match in span 0, and -4 falls to -1 and gives the empty
      // text.
      if (whole_number) index = group < 0 ? highest + 1 + static_cast<int64_t>(group) : static_cast<int64_t>(group);
      RegexSpan item{-1, -1};
      if (index >= 0 && index < kRegexSpanCount && span_is_set(spans[index])) {
        // Spans are relative to the position searched from, so they are shifted to offsets in the
        // whole text, which stay usable after the walk has moved on.
        const auto shift = static_cast<int32_t>(pos - w.text);
        item = {spans[index].start + shift, spans[index].end + shift};
      }
      items.push_back(item);
    });
  }
  // The array is DIMmed only after the walk, since its size is the number of matches. An empty
  // pattern gives an array without items.
  ArrayDesc* a = dim_result_array(name, static_cast<int64_t>(items.size()));
  const int64_t base = array_option_base();
  for (size_t i = 0; i < items.size(); ++i) {
    const RegexSpan& item = items[i];
    // An unset item has the start -1, so its length is forced to 0 and the copy below takes its
    // address from the start of the text instead.
    const uint64_t n = item.start >= 0 ? static_cast<uint64_t>(item.end - item.start) : 0;
    array_slot_adopt_text(a, base + static_cast<int64_t>(i), copy_bytes(w.text + (n ? item.start : 0), n));
  }
}

void regex_matches_to_hash(const char* name, const char* text, const char* pattern, const char* flags) {
  hash_clear(hash_find_or_create(name));
  RegexWork w;
  start_work(w, text, pattern, nullptr, nullptr);
  // The hash has been cleared already, so an empty pattern leaves it empty.
  if (!w.pattern[0]) return;
  compile_or_fail(w, flags);
  int32_t number = 0;
  walk_matches(w, flags, regex_flags_global(flags), false, [&](const char* pos, const RegexSpan* spans) {
    char key[16];
    std::snprintf(key, sizeof key, "%d", ++number);
    // The match is a slice inside the text without a terminator of its own, so its length is
    // passed along.
    hash_set_bytes(name, key, pos + spans[0].start, static_cast<uint64_t>(spans[0].end - spans[0].start));
  });
}

void regex_positions_to_array(const char* name, const char* text, const char* pattern, const char* flags) {
  var_check_array_name(name);
  RegexWork w;
  start_work(w, text, pattern, nullptr, nullptr);
  rt::vector<double> positions;
  positions.reserve(8);
  if (w.pattern[0]) {
    compile_or_fail(w, flags);
    const double base = array_option_base();
    // Graphemes are counted on from the previous match start, which gives the same count as
    // stepping from the start of the text since match starts never move back.
    const char* counted_to = w.text;
    int64_t counted = 0;
    walk_matches(w, flags, true, true, [&](const char* pos, const RegexSpan* spans) {
      const char* match_start = pos + spans[0].start;
      while (counted_to < match_start && *counted_to) {
        const size_t g = text_grapheme_length(counted_to);
        // A match may start inside a grapheme; counting stops before that grapheme, so the match
        // gets its position. A length of 0 also ends the loop, which could not advance otherwise.
        if (g == 0 || g > static_cast<size_t>(match_start - counted_to)) break;
        counted_to += g;
        ++counted;
      }
      // The count is the number of graphemes before the match: with OPTION BASE 1, a match at the
      // third grapheme has two before it and is stored as 3.
      positions.push_back(base + static_cast<double>(counted));
    });
  }
  ArrayDesc* a = dim_result_array(name, static_cast<int64_t>(positions.size()));
  if (!positions.empty()) {
    array_write_numbers(a, array_option_base(), static_cast<int64_t>(positions.size()), positions.data());
  }
}

// --- Splitting ---------------------------------------------------------------------------------

int split_part_append(SplitParts* list, uint64_t* budget, const char* bytes, uint64_t length) {
  if (!list || !budget) return 2;
  // Tested before the budget is touched, so a part refused for its number is not charged.
  if (list->count >= kMaxSplitParts) return 1;
  // The test on length comes first so that adding the terminator and record bytes cannot wrap. A
  // 5-byte part is charged 5 + 1 + 32 = 38 bytes.
  if (length > kSplitBudgetBytes || !text_budget_add(budget, length + 1 + kSplitPartRecordBytes)) return 2;
  if (list->count == list->capacity) {
    const int32_t capacity = list->capacity ? list->capacity * 2 : 16;
    list->texts = static_cast<char**>(mem_realloc(list->texts, static_cast<size_t>(capacity) * sizeof(char*)));
    list->capacity = capacity;
  }
  list->texts[list->count++] = copy_bytes(bytes, length);
  return 0;
}

void split_parts_free(SplitParts* list) {
  if (!list) return;
  // Frees only the first count entries, so a caller that moves texts out must null those entries
  // or lower the count.
  for (int32_t i = 0; i < list->count; ++i) mem_free(list->texts[i]);
  mem_free(list->texts);
  *list = SplitParts{};
}

void text_split(const char* name, const char* text, const char* delimiter, double limit) {
  var_check_array_name(name);
  if (!std::isfinite(limit) || limit != std::trunc(limit) || limit < -1 || limit > kMaxSplitParts) {
    rt_raise_error(kSplitMsgLimit);
  }
  // A limit of 0 is accepted and gives no parts.
  const int32_t allowed = limit == -1 ? kSplitNoLimitParts : static_cast<int32_t>(limit);
  const uint64_t text_length = text_length_checked(text);
  const uint64_t delimiter_length = text_length_checked(delimiter);
  // These are views of the caller's texts, not copies, so both must stay unchanged until the
  // second walk has copied the parts.
  const std::string_view whole(text ? text : "", text_length);
  const std::string_view delim(delimiter ? delimiter : "", delimiter_length);

  // Walks the parts: part(offset, length) for each, in order.
  auto walk = [&](auto&& part) {
    // An empty text has no parts at all, whereas regex_split makes one empty part of it.
    if (whole.empty() || allowed == 0) return;
    size_t from = 0;
    for (int32_t made = 0;; ++made) {
      size_t hit = std::string_view::npos;
      // The last allowed part is not searched for a delimiter and takes the rest: "a,b,c" with
      // limit 2 gives "a" and "b,c". An empty delimiter is not searched for either, so the whole
      // text is one part.
      if (!delim.empty() && made + 1 < allowed) hit = whole.find(delim, from);
      if (hit == std::string_view::npos) {
        part(from, whole.size() - from);
        return;
      }
      // Neighbouring delimiters give empty parts, so "a,,b" splits into "a", "" and "b", and "a,"
      // ends with an empty part.
      part(from, hit - from);
      from = hit + delim.size();
    }
  };

  // First pass: count and charge the budget, so the array is allocated once.
  int32_t parts = 0;
  uint64_t budget = 0;
  walk([&](size_t, size_t length) {
    // This pass allocates nothing, so errors can be raised directly with nothing to free.
    if (parts >= kMaxSplitParts) rt_raise_error(kSplitMsgParts);
    if (!text_budget_add(&budget, static_cast<uint64_t>(length) + 1)) rt_raise_error(kSplitMsgMemory);
    ++parts;
  });
  // The slots below OPTION BASE also take up storage, so they are charged along with the parts.
  const uint64_t records = static_cast<uint64_t>(array_option_base() + static_cast<int64_t>(parts));
  if (!text_budget_add(&budget, array_bookkeeping_bytes(records))) rt_raise_error(kSplitMsgMemory);

  ArrayDesc built;
  begin_parts_array(&built, parts, kSplitMsgMemory);
  int64_t slot = array_option_base();
  // Runs the same walk over the same views, so it yields exactly the parts counted before and
  // fills the slots reserved for them.
  walk([&](size_t offset, size_t length) {
    array_slot_adopt_text(&built, slot++, copy_bytes(whole.data() + offset, length));
  });
  install_parts_array(name, &built);
}

void regex_split(const char* name, const char* text, const char* pattern, const char* flags) {
  var_check_array_name(name);
  text_length_checked(text);
  text_length_checked(pattern);
  text_length_checked(flags);
  const int64_t base = array_option_base();
  uint64_t budget = 0;
  // Only the array itself and the slots below OPTION BASE are charged here; each part brings its
  // own record cost when it is appended.
  if (!text_budget_add(&budget, array_bookkeeping_bytes(static_cast<uint64_t>(base > 0 ? base : 0)))) {
    rt_raise_error(kRegexMsgSplitMemory);
  }
  RegexWork w;
  start_work(w, text, pattern, nullptr, nullptr);
  auto append = [&](const char* from, const char* to) {
    int status = split_part_append(&w.parts, &budget, from, static_cast<uint64_t>(to - from));
    if (status == 1) fail(w, kRegexMsgSplitParts);
    if (status == 2) fail(w, kRegexMsgSplitMemory);
  };
  // Kept apart from the search cursor: after an empty match the cursor moves a grapheme on, but
  // that grapheme still belongs to the part that begins here.
  const char* part_start = w.text;
  if (w.pattern[0]) {
    compile_or_fail(w, flags);
    const uint64_t total = std::strlen(w.text);
    const char* pos = w.text;
    RegexSpan spans[kRegexSpanCount];
    for (;;) {
      unset_spans(spans);
      int status = regex_search_at(&w.rx, w.text, pos, true, spans, flags);
      if (status == kRegexNoMatch) break;
      if (status != kRegexOk) fail_status(w, status);
      const uint64_t remaining = total - static_cast<uint64_t>(pos - w.text);
      // The offsets become part lengths and cursor positions, so a span that is unset, reversed or
      // past the end must stop the split before it is used.
      if (!(spans[0].start >= 0 && spans[0].start <= spans[0].end && static_cast<uint64_t>(spans[0].end) <= remaining)) {
        fail(w, kRegexMsgSplitRange);
      }
      const char* match_start = pos + spans[0].start;
      const char* match_end = pos + spans[0].end;
      // Empty matches split as well: "x*" on "ab" gives "", "a", "b" and, from the final append,
      // another "".
      append(part_start, match_start);
      part_start = match_end;
      if (match_end > match_start) {
        pos = match_end;
        continue;
      }
      if (!*match_end) break;
      const char* next = text_next_grapheme(match_end);
      if (next <= match_end) fail(w, kRegexMsgSplitCursor);
      pos = next;
    }
  }
  // Runs on all paths, so there is at least one part: the whole text when the pattern is empty or
  // never matches.
  append(part_start, part_start + std::strlen(part_start));
  const int64_t slots = base + w.parts.count;
  if (slots == 0 || static_cast<uint64_t>(slots) >= kMaxSplitSlots) fail(w, kRegexMsgSplitOverflow);
  ArrayDesc built;
  begin_parts_array(&built, w.parts.count, kRegexMsgSplitOverflow);
  for (int32_t i = 0; i < w.parts.count; ++i) {
    array_slot_adopt_text(&built, base + i, w.parts.texts[i]);
    // The array slot owns the text from here on; clearing the entry keeps the record from freeing
    // it a second time.
    w.parts.texts[i] = nullptr;
  }
  // Every text moved into the array; only the list's block is left to free.
  w.parts.count = 0;
  install_parts_array(name, &built);
}
