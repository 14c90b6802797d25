// Searching and comparing whole arrays: COUNT, FIND, FINDLAST, FINDALL and the two EQUALS.
// A missing array counts as one without elements.
#pragma once

#include <cstdint>

#include "runtime/core/values.h"

struct ArrayDesc;

// Search value kinds.
enum : int32_t { kSearchNumber = 0, kSearchNull = 1, kSearchText = 2 };

// Whether an element matches the search value: kSearchNull a NULL element; kSearchText a
// text with the same bytes, or a number equal to the big-endian integer of the text's first
// grapheme (0 for the empty or absent text); kSearchNumber a number equal under rt_equal.
bool element_matches(const Value* element, int32_t kind, double number, const char* text);

// Number of matching usable elements.
double cmd_array_count(const char* source, int32_t kind, double number, const char* text);
// BASIC index of the first (FIND) or last (FINDLAST) match, else NULL.
double cmd_array_find_first(const char* source, int32_t kind, double number, const char* text);
double cmd_array_find_last(const char* source, int32_t kind, double number, const char* text);
// FINDALL: the BASIC indexes of every match, ascending, as an array, a hash or printed.
void cmd_array_find_all_to_array(const char* target, const char* source, int32_t kind,
                                 double number, const char* text);
void cmd_array_find_all_to_hash(const char* hash, const char* source, int32_t kind, double number,
                                const char* text);
void cmd_array_find_all_print(const char* source, int32_t kind, double number, const char* text);

// Whether two arrays agree in shape: both pixel arrays (width and height above 0, element
// count a multiple of 4) with the same size, pixel mode, value range and alpha flag, or
// both not pixel arrays.
bool array_shape_equal(const ArrayDesc* a, const ArrayDesc* b);
// EQUALS of two arrays: 1 when both exist, have the same element count and shape and every
// pair of elements is equal (same type; NULL = NULL; texts by bytes; numbers by value).
double cmd_array_equals(const char* a, const char* b);
// EQUALS of an array and a number: 1 when every element is a number equal to it (an empty
// array included), 0 for a missing array or any other element.
double cmd_array_all_equal(const char* source, double number);
