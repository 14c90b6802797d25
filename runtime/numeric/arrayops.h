// Array access from compiled expressions: element reads by the two index rules, LEN and
// the used count, slices (the one slice rule, joining, counting and copying), ARRAY("GET")
// over names computed at run time, SWAP between scalars, elements, arrays and hashes.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Slice modes.
enum : int32_t { kSliceModeIndex = 0, kSliceModeLength = 1, kSliceModeEnd = 2 };

// The used count; fatal "Array not found".
double arrayop_used_count(const char* name);
// Private storage, then used count := min(slot count, max(n, 0)).
void arrayop_set_used_count(const char* name, int32_t n);
// LEN: the slot count of an array of that name, else the visible entries of the hash.
double arrayop_len(const char* name);
// Entries whose key contains none of ".href", ".src", ".html"; 0 for a missing hash.
int32_t hash_visible_entry_count(const char* name);
// A number entry: its number; a text entry: its grapheme count; missing: NULL.
double arrayop_hash_number_or_length(const char* hash, const char* key);
// Standard index rule; a number (NULL stays) or a text's grapheme count.
double arrayop_element_number_or_length(const char* name, double index);
// name(index) in a numeric expression: standard index rule, elem_to_number.
double arrayop_read_number(const char* name, double index);
// Standard index rule, the element's byte text.
const char* arrayop_read_text(const char* name, double index);
// The same reads with the used-count index rule.
double arrayop_read_used_number(const char* name, double index);
const char* arrayop_read_used_text(const char* name, double index);
// Slot of a BASIC index measured against the used count; fatal "Array index out of bounds".
int32_t arrayop_resolve_used_index(const ArrayDesc* array, double index);

// Resolves a slice over the used elements into [*lo, *hi) positions from OPTION BASE;
// false for an empty slice. Fatal "Array slice index out of bounds" for a start (or a
// second value in modes 1, 2) that is infinite or outside the int32 range.
bool arrayop_resolve_slice(const ArrayDesc* array, double start, double second, int32_t mode,
                           int64_t* lo, int64_t* hi);
const char* arrayop_slice_text(const char* name, double start, double second, int32_t end_flag);
const char* arrayop_slices_text(const char* name, int32_t count, const double* starts,
                                const double* seconds, const int32_t* modes);
double arrayop_slices_length(const char* name, int32_t count, const double* starts,
                             const double* seconds, const int32_t* modes);
void arrayop_assign_slice(const char* target, const char* source, double start, double second,
                          int32_t end_flag);
void arrayop_assign_slices(const char* target, const char* source, int32_t count,
                           const double* starts, const double* seconds, const int32_t* modes);

// ARRAY("GET") and its store forms; the name is a dynamic array name ("$" = string array).
constexpr int32_t kDynamicNameBytes = 256;
// Trims white space and a final "$" (is_string set) into out; fatal on a bad name.
void arrayop_parse_dynamic_name(const char* name, char* out, bool* is_string);
double arrayop_get_number(const char* name, double index);
const char* arrayop_get_text(const char* name, double index);
void arrayop_get_copy_numeric(const char* target, const char* name);
void arrayop_get_copy_string(const char* target, const char* name);
void arrayop_set_number(const char* name, double index, double number);
void arrayop_set_text(const char* name, double index, const char* text);

// SWAP forms.
void swap_scalar_element(const char* var, const char* array, double index);
void swap_string_element(const char* var, const char* array, double index);
void swap_grapheme_array_element(const char* garray, const char* array, double index);
void swap_arrays(const char* a, const char* b);
void swap_hashes(const char* a, const char* b);
void swap_hash_elements(const char* ha, const char* ka, const char* hb, const char* kb);

// The byte texts of the used elements joined, in statement-temporary storage.
const char* arrayop_concat_elements(const char* name);
