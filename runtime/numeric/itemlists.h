// ARRAY() list operations on one-dimensional arrays: POP, SHIFT and REMOVE take elements
// off the end, the start or a range; PUSH, UNSHIFT, INSERT and REPLACEAT build a new
// sequence from an array and a literal item list; REPLACE() swaps runs of values. Also
// the growable ValueList and arrayop_resize, which the byte readers use.
#pragma once

#include <cstdint>

#include "runtime/core/values.h"

struct ArrayDesc;

// Scratch list of Values; start it zeroed (ValueList list{}), free it with valuelist_free.
struct ValueList {
  Value* items;
  int32_t count;
  int32_t capacity;
};

// Literal items of one statement: count items, each of kind "array" (names[i] is read),
// "null", or a number (numbers[i]; NaN counts as NULL). kinds may be null (all numbers).
struct ArrayItemList {
  int32_t count;
  const char* const* kinds;
  const char* const* names;
  const double* numbers;
};

// Capacity for one more append: unchanged while count < capacity, else 16, doubling, at
// most 2147483647 - OPTION BASE. Fatal "Array append size overflow" past the limit.
int32_t list_grow_capacity(int32_t count, int32_t capacity);
void array_push_number(ValueList* list, double number, int32_t is_null);
void array_push_value(ValueList* list, const Value* value);
// Appends positions 0..n-1 of the named array as numbers and NULLs; texts are skipped
// and reported once.
void array_push_numbers(ValueList* list, const char* name);
void array_push_range(ValueList* list, const char* name, int64_t start, int64_t end);
void valuelist_free(ValueList* list);

// Sets the upper index (private storage first; shrinking clears the dropped elements).
// The allocation underneath grows geometrically so repeated growth stays linear; the
// visible upper index is always exact. The used count is not changed. False for none.
bool arrayop_resize(ArrayDesc* array, int32_t upper);

// --- Take operations (count: the count argument and whether it was given) ------------------
double cmd_array_pop_value(const char* source, double count, int32_t given);
void cmd_array_pop_discard(const char* source, double count, int32_t given);
void cmd_array_pop_into(const char* target, const char* source, double count, int32_t given);
void cmd_array_pop_print(const char* source, double count, int32_t given);
double cmd_array_shift_value(const char* source, double count, int32_t given);
void cmd_array_shift_discard(const char* source, double count, int32_t given);
void cmd_array_shift_into(const char* target, const char* source, double count, int32_t given);
void cmd_array_shift_print(const char* source, double count, int32_t given);
double cmd_array_remove_value(const char* source, double position, double count, int32_t given);
void cmd_array_remove_discard(const char* source, double position, double count, int32_t given);
void cmd_array_remove_into(const char* target, const char* source, double position, double count,
                           int32_t given);
void cmd_array_remove_print(const char* source, double position, double count, int32_t given);
void cmd_array_without_to_array(const char* target, const char* source, double position,
                                double count, int32_t given);
void cmd_array_without_to_hash(const char* hash, const char* source, double position,
                               double count, int32_t given);
void cmd_array_without_print(const char* source, double position, double count, int32_t given);

// --- Building operations -------------------------------------------------------------------
ValueList arrayop_build_item_list(const ArrayItemList* items);
ValueList arrayop_build_push_list(const char* source, const ArrayItemList* items);
ValueList arrayop_build_unshift_list(const char* source, const ArrayItemList* items);
ValueList arrayop_build_insert_list(const char* source, double position, const ArrayItemList* items);
ValueList arrayop_build_replaceat_list(const char* source, double position,
                                       const ArrayItemList* items);

// PUSH: the same target and source append the items in place after the used elements.
void cmd_array_push(const char* target, const char* source, int32_t count, const char* const* kinds,
                    const char* const* names, const double* numbers);
void cmd_array_push_print(const char* source, int32_t count, const char* const* kinds,
                          const char* const* names, const double* numbers);
void cmd_array_push_to_hash(const char* hash, const char* source, int32_t count,
                            const char* const* kinds, const char* const* names,
                            const double* numbers);
void cmd_array_unshift_print(const char* source, int32_t count, const char* const* kinds,
                             const char* const* names, const double* numbers);
void cmd_array_unshift_to_array(const char* target, const char* source, int32_t count,
                                const char* const* kinds, const char* const* names,
                                const double* numbers);
void cmd_array_unshift_to_hash(const char* hash, const char* source, int32_t count,
                               const char* const* kinds, const char* const* names,
                               const double* numbers);
void cmd_array_insert_print(const char* source, double position, int32_t count,
                            const char* const* kinds, const char* const* names,
                            const double* numbers);
void cmd_array_insert_to_array(const char* target, const char* source, double position,
                               int32_t count, const char* const* kinds, const char* const* names,
                               const double* numbers);
void cmd_array_insert_to_hash(const char* hash, const char* source, double position, int32_t count,
                              const char* const* kinds, const char* const* names,
                              const double* numbers);
void cmd_array_replaceat_print(const char* source, double position, int32_t count,
                               const char* const* kinds, const char* const* names,
                               const double* numbers);
void cmd_array_replaceat_to_array(const char* target, const char* source, double position,
                                  int32_t count, const char* const* kinds,
                                  const char* const* names, const double* numbers);
void cmd_array_replaceat_to_hash(const char* hash, const char* source, double position,
                                 int32_t count, const char* const* kinds,
                                 const char* const* names, const double* numbers);

// REPLACE() over an array: pattern of pattern_length positions (flags: 0 accepts any
// element; null flags: every position tested), NaN meaning NULL; replacement items.
ValueList arrayop_build_replace_list(const char* source, int32_t pattern_length,
                                     const unsigned char* pattern_flags,
                                     const double* pattern_numbers, int32_t replacement_count,
                                     const double* replacement);
void cmd_replace_array_print(const char* source, int32_t pattern_length,
                             const unsigned char* pattern_flags, const double* pattern_numbers,
                             int32_t replacement_count, const double* replacement);
void cmd_replace_array_to_array(const char* target, const char* source, int32_t pattern_length,
                                const unsigned char* pattern_flags, const double* pattern_numbers,
                                int32_t replacement_count, const double* replacement);
bool array_matches_at(const ArrayDesc* array, int64_t n, int64_t offset, int32_t pattern_length,
                      const unsigned char* pattern_flags, const double* pattern_numbers);

// Delivery of a built list (then freed by the caller).
void valuelist_print(const ValueList* list);
void valuelist_to_array(const char* target, const ValueList* list);
void valuelist_to_hash(const char* hash, const ValueList* list);
// Writes "[Line %d] ARRAY(\"PUSH\") <text>" to the warning log.
void report_array_push_issue(const char* text);
