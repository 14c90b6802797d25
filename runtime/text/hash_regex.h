// Regex selections over the keys of a hash: count, listing, filtered copy and values into an
// array. Visible keys are searched in sorted order, each in its kana-composed form (made once
// and kept in its entry), and a cell stored under several alias keys counts once.
#pragma once

#include <cstdint>

#include "runtime/core/hashes.h"
#include "runtime/text/regex.h"

// Largest listing hash_regex_text returns (its ring holds 32768-byte slots).
inline constexpr uint64_t kHashRegexTextMaxBytes = 32767;
// A composite key's cell field of this many bytes or more gives no cell number.
inline constexpr size_t kMaxCellFieldBytes = 64;

// The entry's kana-composed key, made on first use and kept in the entry.
const char* hash_entry_normalized_key(HashEntry* entry);
// Composes the pattern and compiles it with the flags text's i and m: false (nothing
// compiled) for an empty pattern; a pattern that does not compile is fatal "Regex failed: %s".
bool hash_regex_compile(const char* pattern, const char* flags, CompiledRegex* rx);
// A plain search of the entry's composed key.
bool hash_key_matches(const CompiledRegex* rx, HashEntry* entry);

// The cell number of a composite key (two commas or more): the decimal integer between its
// first and second comma; -1 when that field is empty, 64 bytes or longer, no integer or 0.
int64_t composite_key_cell_number(const char* key);
// The key itself when composite, else the text stored under the key followed by ".complex",
// else none.
const char* hash_key_composite(HashVar* hash, const char* key);
// The cell number of the key's composite key when positive; else the key read as a positive
// decimal integer when it has no comma and is all digits; else -1.
int64_t hash_key_cell_id(HashVar* hash, const char* key);
// "%s,%s" of the key's composite key (or the key) and value_text, in a ring of eight
// 8192-byte results, cut at 8191 bytes.
const char* hash_entry_line(HashVar* hash, const char* key, const char* value_text);

// Number of matching visible keys, one per cell; 0 for a missing hash or an empty pattern.
double hash_regex_count(const char* hash_name, const char* pattern, const char* flags);
// One line "key,value" and a line feed per matching key, one per cell, in a ring of eight
// 32768-byte results; above 32767 bytes it is fatal "Hash regex string is too long".
const char* hash_regex_text(const char* hash_name, const char* pattern, const char* flags);
// The target hash, found or created and cleared first, given a copy of every matching
// visible entry of the source (no merging of cells).
void hash_regex_filter(const char* target_name, const char* source_name, const char* pattern, const char* flags);
// The array holding the values of the matching keys (one per cell; NULL for a text value)
// from OPTION BASE, used count their number. An array large enough keeps its size with the
// other elements 0; else it is DIMmed to fit.
void hash_regex_values_to_array(const char* array_name, const char* hash_name, const char* pattern,
                                const char* flags);
