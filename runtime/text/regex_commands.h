// The regex commands over texts: match tests and counts, text minus regex, REGEXREPLACE and
// REPLACE with a regex, match lists and positions into arrays and hashes, SPLIT by a
// delimiter text and REGEXSPLIT. Each kana-composes its texts and pattern first (SPLIT does
// not), compiles once, searches and frees everything it made before it returns; every
// failure is fatal.
#pragma once

#include <cstdint>

#include "runtime/text/regex.h"

// Largest number of parts SPLIT and REGEXSPLIT make, and the bytes one call may take.
inline constexpr int32_t kMaxSplitParts = 100000;
inline constexpr uint64_t kSplitBudgetBytes = 67108864;
// Largest content of a REGEXREPLACE result buffer, and the capacity past which it no longer
// doubles but jumps to the limit plus its terminator.
inline constexpr uint64_t kRegexResultMaxBytes = 67108864;
inline constexpr uint64_t kRegexResultDoublingLimit = 33554432;
// Largest text regex_subtract returns (its ring holds 8192-byte slots).
inline constexpr uint64_t kSubtractMaxBytes = 8191;

// --- Word boundaries ('\b' marks) ----------------------------------------------------------
// ASCII letters, digits and '_'; every byte of 0x80 or above is no word byte.
bool regex_is_word_char(unsigned char c);
// Whether the word-ness of the byte before position (none at text_start) and of the byte at
// it (the NUL counts as a non-word byte) differ.
bool regex_is_word_boundary(const char* text_start, const char* position);
// Whether the pattern begins with "\b"; whether it ends in a "\b" whose backslash follows an
// even number of backslashes.
bool regex_has_leading_boundary(const char* pattern);
bool regex_has_trailing_boundary(const char* pattern);
// An owned copy (tracked heap, free with mem_free) of pattern without a leading and then a
// trailing "\b" mark; the flags say which were removed.
char* regex_prepare_pattern(const char* pattern, bool* leading, bool* trailing);
// Whether the match [match_start, match_end) meets the boundary conditions the marks ask for.
bool regex_check_boundaries(const char* text_start, const char* match_start, const char* match_end,
                            bool leading, bool trailing);

// --- Tests, counts and subtraction (the '\b' marks apply) ----------------------------------
// Accepted matches: all with flag g, else at most 1. After a non-empty match the search goes
// on from its end even at the end of the text.
double regex_count_matches(const char* text, const char* pattern, const char* flags);
// 1 when an accepted match exists, else 0.
double regex_test(const char* text, const char* pattern, const char* flags);
// Every accepted match; the end of the text is searched only when the text is empty.
double regex_count_all(const char* text, const char* pattern, const char* flags);
// The text without its accepted matches (all with g, else the first), in a ring of eight
// 8192-byte results; more than 8191 bytes is fatal "String subtraction result is too long".
const char* regex_subtract(const char* text, const char* pattern, const char* flags);

// --- Replacing -------------------------------------------------------------------------------
// Appends count bytes to the growing result buffer *buffer (a statement-temporary buffer of
// *capacity bytes holding *length and a terminator): 0, or 1 when the content would pass
// 64 MiB (nothing appended).
int regex_buffer_append(char** buffer, uint64_t* length, uint64_t* capacity, const char* bytes,
                        uint64_t count);
// Appends template expanded against the match: "$d" span d of searched (when set), "$$" one
// '$', any other '$' literally. 0, or the append status.
int replace_expand_template(char** buffer, uint64_t* length, uint64_t* capacity, const char* tmpl,
                            const char* searched, const RegexSpan* spans);
// REGEXREPLACE: the text with the first match (every match with g) replaced by the expanded
// template, as a statement temporary. The empty pattern returns the text.
char* regex_replace(const char* text, const char* pattern, const char* flags, const char* replacement);
// REPLACE with a regex: the same with the replacement taken literally; the empty pattern is
// fatal "REPLACE() regex pattern must not be empty".
char* replace_regex(const char* text, const char* pattern, const char* flags, const char* replacement);

// --- Match lists -----------------------------------------------------------------------------
// The array (DIMmed anew) holding one text per match: span group of it (negative counts back
// from the last set span); an unset span or a group outside 0..9 gives the empty text.
void regex_matches_to_array(const char* name, const char* text, const char* pattern, const char* flags,
                            double group);
// The hash, cleared, holding the matches (all with g, else the first) under "1", "2", ...
void regex_matches_to_hash(const char* name, const char* text, const char* pattern, const char* flags);
// The array (DIMmed anew) holding each match's start as a grapheme position from OPTION BASE.
void regex_positions_to_array(const char* name, const char* text, const char* pattern, const char* flags);

// --- Splitting -------------------------------------------------------------------------------
// The parts of one REGEXSPLIT in order: owned texts (tracked heap) until they move into the
// array's elements.
struct SplitParts {
  char** texts = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
// Bytes the budget charges for one part besides its text: its list entry and its element.
inline constexpr uint64_t kSplitPartRecordBytes = 2 * 16;
// Appends an owned copy of [bytes, bytes + length) to the list: 0, 1 when it would be part
// kMaxSplitParts + 1, 2 when the budget would pass 64 MiB (nothing appended either way).
int split_part_append(SplitParts* list, uint64_t* budget, const char* bytes, uint64_t length);
// Frees the texts the list still owns and the list's block.
void split_parts_free(SplitParts* list);
// SPLIT: the array replaced by the parts of text between occurrences of delimiter (plain
// bytes, no kana composition), at most limit parts (-1: no limit below the part limit), the
// last holding the rest.
void text_split(const char* name, const char* text, const char* delimiter, double limit);
// REGEXSPLIT: the array replaced by the parts of text between the pattern's matches.
void regex_split(const char* name, const char* text, const char* pattern, const char* flags);
