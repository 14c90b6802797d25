// Services of neighbouring runtime modules that the core calls. Each has a weak stand-in
// in placeholders_core.cpp; the owning module's definition replaces it at link time.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArrayDesc;
struct HashVar;
struct LoopState;
struct ForInState;


// The "__" branch of var_get_number; fatal for an unknown name.
double sysconst_get_number(const char* name);
// Stores one of the five writable __ARRAY_* system numbers.
void sysconst_set_array_number(const char* name, double value);
// Text of a string system constant; fatal for an unknown name.
const char* var_get_string_constant(const char* name);
