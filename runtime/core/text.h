// Text values: NUL-terminated UTF-8 read by code point and grouped into grapheme clusters
// (the characters of the language), the 64 MiB text limit, kana voicing composition and
// the string comparison, concatenation and join that compiled programs call.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest text the runtime holds, in bytes (without the terminator).
inline constexpr uint64_t kMaxTextBytes = 67108864;

// Byte length of text; 0 for null. A text with no NUL within kMaxTextBytes + 1 bytes is the
// fatal "Text input exceeds 64 MiB limit" (the scan never reads further).
uint64_t text_length_checked(const char* text);
// Adds bytes to *total when the sum stays within kMaxTextBytes and answers true; otherwise
// answers false and leaves *total unchanged.
bool text_budget_add(uint64_t* total, uint64_t bytes);

// Byte length 0..4 of the UTF-8 character at position: 0 at the NUL, 1 for an ASCII byte,
// a stray continuation byte, 0xF8..0xFF or a sequence cut short by the NUL. Only the
// absence of a NUL is checked, not the form of the continuation bytes.
int utf8_char_length(const char* position);
// Code point of the length-byte sequence at position (1..4), without validation.
uint32_t utf8_decode(const char* position, int length);
// Writes code point as 1..4 bytes to out (no terminator) and returns the count; only the
// low 21 bits are used, surrogates are encoded like any other value.
int utf8_encode(uint32_t code_point, char* out);

// The marks that extend a grapheme cluster (combining diacritics, variation selectors,
// emoji skin tones and their like) and the regional indicators that pair into flags.
bool is_combining_mark(uint32_t code_point);
bool is_regional_indicator(uint32_t code_point);

// Byte length of the grapheme cluster starting at position; 0 at the end or for null.
size_t text_grapheme_length(const char* position);
// Number of grapheme clusters in text; 0 for null or empty.
int32_t text_grapheme_count(const char* text);
// The position after the grapheme cluster at position; position itself at the end (or null).
const char* text_next_grapheme(const char* position);
// Whole grapheme clusters between two positions of one text, stepping from start: a cluster
// that would end after end, or the NUL, stops the count. 0 when either is null or
// start >= end.
int32_t text_grapheme_count_range(const char* start, const char* end);
// True when a byte of text is 0x80 or above; false for null.
bool text_has_non_ascii(const char* text);
// Copies text (null counts as empty) into buffer, cut to size - 1 bytes and always
// terminated; a null buffer or a size of 0 is left alone. The cut may split a character.
void text_copy_cut(char* buffer, size_t size, const char* text);
// The same for the count bytes at bytes (which need no terminator).
void text_copy_cut_bytes(char* buffer, size_t size, const char* bytes, size_t count);
// printf into buffer, cut to size - 1 bytes and always terminated (empty when the format
// fails); a null buffer or a size of 0 is left alone. The cut may split a character.
void text_format_cut(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Equality with A-Z and a-z folded together; every other byte, each byte of a multi-byte
// character included, compares exactly. False when either text is null.
bool text_ascii_equal_nocase(const char* a, const char* b);

// Kana with a combining voiced (U+3099) or semi-voiced (U+309A) mark: the precomposed code
// point, or 0 when the pair does not compose.
uint32_t kana_compose_pair(uint32_t base, uint32_t mark);
// Owned copy (tracked heap; the caller frees it with mem_free) of text with every
// composable kana + combining mark merged; null gives the empty text.
char* text_normalize(const char* text);
// strcmp-style order (bytes unsigned) of the two normalised texts; 0 means equal.
int text_compare_normalized(const char* a, const char* b);

// Owned copy in tracked heap memory; null copies as the empty text.
char* text_duplicate(const char* text);
// a followed by b in a statement temporary; a result over 64 MiB is the fatal
// "String result exceeds 64 MiB limit".
char* text_concat(const char* a, const char* b);
// The count texts one after another in a statement temporary (a null text adds nothing);
// a result over 64 MiB is the fatal "PRINT$ result exceeds 64 MiB limit".
char* text_join(int32_t count, ...);
// text_join over an array of count texts.
char* text_join_list(int32_t count, const char* const* texts);

// Code of the first grapheme cluster: its bytes read as one unsigned big-endian integer
// (only the last 8 bytes of a longer cluster count); 0 for null or the empty text.
double text_first_grapheme_code(const char* text);

// True when the two texts are equal with the ASCII letters compared without case (every
// other byte exactly); null counts as the empty text.
bool text_ascii_iequal(const char* a, const char* b);
