// The runtime's own regular expressions: a small dialect over bytes (atoms '.', classes,
// backslash literals and plain bytes, each with one optional '*', '+' or '?'; '^' and '$'
// only at the ends of the pattern; no groups, alternation or class shorthands), its
// validation and compiled record, the matchers and the searches the regex commands and the
// hash-key selections build on.
//
// Bound: one search costs at most of the order of the pattern's bytes times the text bytes
// it scans (from its start to where the first match is settled, or the end of the text),
// whatever the number of repeated atoms: a backtracker that stops after
// kRegexBacktrackStepsPerByte steps per pattern and text byte reached, then a simulation of
// all alternatives in step that finds the same first match.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text/regex_atoms.h"

// Status codes of the engine.
enum : int {
  kRegexOk = 0,          // match, or compiled without error
  kRegexNoMatch = 1,
  kRegexInvalid = 2,     // invalid pattern, or an error met while matching
  kRegexOutOfMemory = 3,
};

// Flags value bits (regex_parse_flags). Bit 1 is always set.
enum : int32_t { kRegexFlagBase = 1, kRegexFlagIgnoreCase = 2, kRegexFlagMultiline = 4 };

// Spans the commands hand to a search; only span 0, the whole match, is ever set.
inline constexpr int kRegexSpanCount = 10;

// A pattern compiled for matching: an owned copy of the (escape-converted) pattern in
// tracked memory, none when nothing is compiled, and the flags value.
struct CompiledRegex {
  char* pattern;
  int32_t flags;
};

// A match: byte offsets into the searched text, end exclusive; both -1 when unset.
struct RegexSpan {
  int32_t start;
  int32_t end;
};

// 1, plus 2 when the flags text holds 'i' or 'I', plus 4 for 'm' or 'M'; null reads as "".
int32_t regex_parse_flags(const char* flags);
// Whether the flags text holds 'g' or 'G' (global), respectively 'm' or 'M' (multiline).
bool regex_flags_global(const char* flags);
bool regex_flags_multiline(const char* flags);

// Whether the pattern is valid: every atom has an end (no backslash at the very end, every
// class closed). The empty pattern is valid; null reads as empty.
bool regex_validate(const char* pattern);
// Compiles pattern (null reads as empty) into *rx: 0 with an owned copy stored, 2 when the
// pattern is invalid (nothing kept) or rx is null.
int regex_compile(CompiledRegex* rx, const char* pattern, int32_t flags);
// As regex_compile after turning the escapes \f \n \r \t \v into their control bytes; every
// other backslash pair, and a backslash at the end, stays as it is.
int regex_compile_escaped(CompiledRegex* rx, const char* pattern, int32_t flags);
// Releases the pattern copy and clears the flags; safe on a record that holds nothing.
void regex_free(CompiledRegex* rx);

// Searches text (null reads as "") for the first match, trying byte offsets 0, 1, ... up to
// and including the terminating NUL ('^' patterns: offset 0 only). 0 with *start and *end
// set, 1 for no match, 2 for an invalid pattern. The first match is the backtracker's: the
// leftmost start, '*' and '+' preferring longer runs, '?' zero occurrences. Allocates nothing
// for patterns of up to kRegexInlineChoices quantified atoms while the backtracker keeps
// within its budget; past it, one tracked block of the order of 60 bytes per pattern byte.
// Neither route keeps state on the call stack.
int regex_exec(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end);
// The two routes of regex_exec on their own, for checks that compare them: the backtracker
// without a budget (its time may grow as the text length to the power of the repeated atoms)
// and the simulation alone. Same contract as regex_exec.
int regex_exec_backtracking(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end);
int regex_exec_simulated(const char* pattern, int32_t flags, const char* text, int32_t* start, int32_t* end);
// Whether the pattern from p matches the text at s; *end is where the match ended. The
// pattern at p is matched as the rest of a pattern: '^' is an ordinary byte there and a "$"
// that is all that is left matches only at the end of the text. A cleared *ok means no match.
bool regex_match_here(const char* p, const char* s, bool ignore_case, bool* ok, const char** end);
// Backtracking choice points held in the matcher's own frame before it turns to the heap.
inline constexpr int kRegexInlineChoices = 32;
// Backtracking steps allowed per pattern byte and per text byte reached before a search
// turns to the simulation.
inline constexpr uint64_t kRegexBacktrackStepsPerByte = 16;

// regex_exec of rx on text; 2 without a compiled pattern. On a match with want set, span 0
// becomes the match relative to text.
int regex_search(const CompiledRegex* rx, const char* text, bool want, RegexSpan* span);
// Search from position inside whole. A '^' pattern is tried only at line starts: at position
// when it is the start of whole or (flag m) follows a line feed, then with flag m after every
// following line feed, the one that ends the text included. Span 0 counts from position.
int regex_search_at(const CompiledRegex* rx, const char* whole, const char* position, bool want,
                    RegexSpan* span, const char* flags);
// Search from position inside whole for the test, count, list and position commands. A '^'
// pattern is anchored at position only when it is the start of whole or (flag m) follows a
// line feed; with flag m the search then steps grapheme by grapheme and retries at every
// position after a line feed that is not the end of the text. Every set span among the first
// count counts from position.
int regex_search_lines(const CompiledRegex* rx, const char* whole, const char* position, int count,
                       RegexSpan* spans, const char* flags);

// Copies the status text ("No error", "No match", "Invalid regex pattern", "Out of memory",
// else "Unknown regex error") into buffer, cut to size - 1 bytes and terminated, and returns
// the text's full length + 1. A null buffer or size 0 only measures.
size_t regex_error_text(int status, char* buffer, size_t size);
// Frees rx (when given) and stops the program with "Regex failed: %s" and the status text.
[[noreturn]] void regex_fail(int status, CompiledRegex* rx);
