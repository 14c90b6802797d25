// The three forms array built-ins deliver their results in: printed to standard output with
// the __PRINT_DELIMITER text between items, stored into a target array from OPTION BASE on,
// or stored into a target hash under the keys "1", "2", ... whatever OPTION BASE is.
#pragma once

#include <cstdint>

struct ArrayDesc;
struct HashVar;

// Writes x with "%.15g", or the fixed text "NULL" for a NULL number.
void result_print_number(double x);
// Writes the __PRINT_DELIMITER text when index > 0 (nothing before the first item).
void result_print_delimiter(int64_t index);
// Writes the __PRINT_NULL text.
void result_print_null();
// Flushes standard output once a print form is done.
void result_print_end();

// Target of an element-wise array-result form: the array that target names (found along the
// frames or created). When it is source itself it is made private and keeps its storage,
// upper index and slots; any other target is DIMmed to n elements from OPTION BASE, its old
// contents and metadata dropped. Fatal "Invalid array name" and the DIM errors.
ArrayDesc* arrayop_prepare_result_target(const char* target, ArrayDesc* source, int32_t n);

// Hash-result start: the hash found along the frames or created, then emptied.
HashVar* result_hash_begin(const char* name);
// Stores result i (counted from 0) under the key "%d" of i + 1; NULL is stored as NULL.
void result_hash_set(const char* name, int64_t i, double value);
