// PRINT of values to standard output: characters, escaped texts, whole arrays and hashes,
// single elements and lists of slices, and the text forms of the slice and element prints.
// Whole arrays, hashes and slices are collected and written in blocks, not per element.
#pragma once

#include <cstddef>
#include <cstdint>

// A value handed between print forms: kind 0 number, 1 text; a text's number is its
// grapheme count and its text a statement-temporary copy.
struct TaggedValue {
  int32_t kind;
  double number;
  const char* text;
};
TaggedValue print_value_from_text(const char* text);
TaggedValue print_value_from_number(double number);

// Bytes collected before a write of standard output by the whole-value print forms.
constexpr size_t kPrintBlockBytes = 4096;

// NULL: the NULL text; above 0: print_char_code(floor(value)); otherwise nothing.
void print_char_value(double value);
// CHR of code to standard output (nothing for an empty text), then a flush on a terminal.
void print_char_code(double code);
// The text, or "{C3,A9}" style bytes when it holds a non-ASCII byte; null: the NULL text.
void print_text_escaped(const char* text);
// Every element from OPTION BASE to the upper index, the print delimiter between two: NULL
// as the NULL text, numbers as PRINT shows them, texts escaped or as they are. A name
// without an array prints the hash of that name.
void print_array_escaped(const char* name);
void print_array(const char* name);
// One element: the NULL text, the text, or the number. Fatal "Array not found", "Array
// index out of bounds".
void print_array_element(const char* name, double index);
// Every element as a character (no delimiters); nothing for a missing array.
void print_array_chars(const char* name);
void print_element_char(const char* name, double index);
// Sorted "key<delimiter>value" lines, "\n" between two; keys holding ".href", ".src" or
// ".html" are skipped; nothing for a missing hash.
void print_hash(const char* name);
// One hash value (ARGS "-n" keys count from the end); nothing when missing.
void print_hash_element(const char* name, const char* key);
// The listed hash values (kinds 0..2 numeric positions, 3 a key, 4 an A1 range), the print
// delimiter between two, the NULL text for a missing one. A bad A1 range is logged and
// adds nothing.
void print_hash_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                       const int32_t* kinds, const char* const* keys, const char* const* second_keys);
// The elements of one slice: first and last when second_is_last, else first and length.
void print_array_slice(const char* name, double first, double second, int32_t second_is_last);
// The listed slices (kinds 0 index, 1 first and length, 2 first and last). Fatal "Array not
// found" and the slice bound errors.
void print_array_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                        const int32_t* kinds);

// Text forms (statement temporaries).
// The value as PRINT shows it ("NULL" for a NULL number); "" for a missing hash or key.
// The key is taken as it is (no ARGS resolution).
const char* text_hash_element(const char* name, const char* key);
const char* text_hash_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                             const int32_t* kinds, const char* const* keys,
                             const char* const* second_keys);
const char* text_array_slices(const char* name, int32_t n, const double* firsts, const double* seconds,
                              const int32_t* kinds);
