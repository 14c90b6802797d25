// Services of neighbouring runtime modules that the core calls. Each has a weak stand-in
// in placeholders_core.cpp; the owning module's definition replaces it at link time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;
struct HashVar;
struct LoopState;
struct ForInState;

// Byte length of the grapheme cluster starting at text (0 at its end).
size_t core_grapheme_length(const char* text);

// Frees a whole per-frame list with everything its records own (arrays through
// array_release, hashes with entries, buckets and sorted view).
void array_free_list(ArrayDesc* head);
void hash_free_list(HashVar* head);
void loop_state_free_list(LoopState* head);
void forin_state_free_list(ForInState* head);

// The "__" branch of var_get_number; fatal for an unknown name.
double sysconst_get_number(const char* name);
// Stores one of the five writable __ARRAY_* system numbers.
void sysconst_set_array_number(const char* name, double value);
// Text of a string system constant; fatal for an unknown name.
const char* var_get_string_constant(const char* name);
