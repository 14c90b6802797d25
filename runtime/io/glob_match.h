// The two pattern languages of FILES and DIRS conditions: globs ('*' and '?' stop at '/',
// "**" crosses it, classes in brackets, "**/" also matching nothing) and a small regular
// expression matcher over the shared regex atoms. Both answer only yes or no.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the whole text matches the whole glob pattern (a null one counts as empty).
// Time at most of the order of the pattern's elements times the text's bytes: each state
// (element, text byte) is entered once. The pending choices are kept on a heap stack, so the
// depth of the pattern never reaches the machine stack.
bool glob_match(const char* pattern, const char* text);
// States a glob search remembers in a plain bit table (8 MiB); longer patterns against
// longer texts keep the states they enter in a growing set instead.
inline constexpr uint64_t kGlobStateBitTable = uint64_t{64} << 20;

// Whether byte c belongs to the class whose first byte (after its '[') is at *p; moves *p
// past the class's ']' (or to the end of an unterminated class). Ranges compare signed bytes;
// '/' and the end of the text never match.
bool glob_class_match(const char** p, unsigned char c);

// True when pattern, or one of the variants made by removing "**/" occurrences, matches
// text. The variants are the pattern itself, then for each entry in turn, one new entry per
// "**/" occurrence with that occurrence removed (2, 5, 16, 65 entries for 1..4 occurrences,
// duplicates counted). Where every "**/" is a run of exactly two asterisks outside a class,
// the list is not built: each "**/" is matched in place as zero or more whole path segments,
// in the bound of glob_match. Other patterns try their distinct variants, at most
// kGlobMaxVariants of them, else stop with the out-of-memory message; the two functions
// differ only in that message.
bool files_glob_match_variants(const char* pattern, const char* text);
inline constexpr size_t kGlobMaxVariants = 65536;
bool dirs_glob_match_variants(const char* pattern, const char* text);
// Number of variants files_glob_match_variants tries for pattern; LONG_MAX when it would
// pass that.
long glob_variant_count(const char* pattern);

// Whether regex pattern matches somewhere in text: an 'i' or 'I' in options ignores ASCII
// case; a leading '^' anchors to the start; a rest of exactly "$" matches only at the end;
// quantifiers '?', '*', '+' on single atoms. An attempt that reaches a malformed atom stops
// the program with "Invalid regex pattern after expansion". The answer is the one of trying
// each start and backing up over every quantifier choice, but each state (quantified atom,
// text byte) is entered once over all attempts: time at most of the order of the pattern's
// atoms times the text's bytes, however the quantifiers stack up (the states kept as in
// glob_match).
bool files_regex_search(const char* pattern, const char* options, const char* text);

// Whether the rest of a pattern at pattern matches from text on (the match may end early).
// A malformed atom met on the way fails the attempt and clears *valid. Same bound as
// files_regex_search.
bool mini_regex_match_here(const char* pattern, const char* text, bool ignore_case, bool* valid);
