// Variable frames and scalars: one global frame plus one frame per active GOSUBX call.
// Variables are named by NUL-terminated UTF-8 names of at most kMaxNameBytes bytes; a
// longer name is cut to that length both when stored and when looked up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/values.h"

struct ArrayDesc;   // runtime/core/arrays.h
struct HashVar;     // runtime/core/hashes.h
struct LoopState;   // runtime/core/gosub.h
struct ForInState;  // runtime/core/hashes.h / gosub.h

constexpr size_t kMaxNameBytes = 35;
constexpr int32_t kMaxFrames = 1024;  // the global frame included

struct NumericScalar {
  char name[kMaxNameBytes + 1];  // as passed, '@' included, cut to 35 bytes
  double value;
  int32_t null_flag;      // 1 while the variable holds NULL
  int32_t constant_flag;  // set at creation from the name
  NumericScalar* next;
};

struct StringScalar {
  char name[kMaxNameBytes + 1];
  char* text;  // owned; null while unset
  int32_t constant_flag;
  StringScalar* next;
};

struct VarFrame {
  NumericScalar* numbers;
  StringScalar* strings;
  ArrayDesc* arrays;
  HashVar* hashes;
  LoopState* loops;
  ForInState* forins;
  Value return_reg;  // RETURN_REG; NULL in a new frame
  int32_t return_kind;
  int32_t array_return_flag;
  int32_t array_return_kind;
  char array_return_name[kMaxNameBytes + 1];
  int32_t gosubx_marker;      // nonzero in a frame entered by GOSUBX
  int32_t caller_line;        // BASIC line of the GOSUBX call
  const char* caller_source;  // source path of that call (not owned)
  VarFrame* outer;            // none for the global frame
};

// --- Name rules ---------------------------------------------------------------------
// Fatal "Invalid scalar name" unless: a "__" name, RETURN_REG (any case), or after an
// optional '@' and an optional '_' an ASCII letter or '_'.
void var_check_scalar_name(const char* name);
// Same first-byte rule without the exemptions; fatal "Invalid array name".
void var_check_array_name(const char* name);
// The byte after an optional '@' is '_'.
bool var_is_constant_name(const char* name);
// Begins with "__".
bool var_is_system_name(const char* name);
// RETURN_REG ignoring ASCII case (no '@').
bool var_is_return_register(const char* name);
// True when a stored record name (at most 35 bytes) denotes the given name, which is
// compared on its first kMaxNameBytes bytes.
bool var_name_matches(const char* stored, const char* name);
// Copies name cut to kMaxNameBytes into dst (kMaxNameBytes + 1 bytes).
void var_store_name(char* dst, const char* name);

// --- Frames ---------------------------------------------------------------------------
// New cleared frame linked to outer, return register NULL. Does not change the current
// frame. Fatal "Out of memory while creating frame".
VarFrame* frame_new(VarFrame* outer);
// Frees the frame and everything it owns (scalars, arrays, hashes, loop states). Null: nothing.
void frame_free(VarFrame* frame);
// Frees every frame from the current one outwards; no current frame, count 0. Exit handler.
void frame_free_all();
VarFrame* frame_current();
void frame_set_current(VarFrame* frame);
int32_t frame_count();
void frame_set_count(int32_t count);
// Outermost frame of the chain from the current one; null without a current frame.
VarFrame* frame_global();
// The global frame for an '@' name, else the current frame.
VarFrame* frame_select_for_name(const char* name);

NumericScalar* frame_find_number(VarFrame* frame, const char* name);
StringScalar* frame_find_string(VarFrame* frame, const char* name);
NumericScalar* frame_chain_find_number(VarFrame* frame, const char* name);
StringScalar* frame_chain_find_string(VarFrame* frame, const char* name);
// The array or hash of that name in one frame (or along the chain), or none.
ArrayDesc* frame_find_array(VarFrame* frame, const char* name);
HashVar* frame_find_hash(VarFrame* frame, const char* name);
ArrayDesc* frame_chain_find_array(VarFrame* frame, const char* name);
// '@' name: the global frame; else the first frame outwards holding one of that name,
// else the current frame.
VarFrame* frame_find_array_owner(const char* name);
VarFrame* frame_find_hash_owner(const char* name);

// Fatal "No active variable frame" without a frame; creates a NULL scalar when missing.
NumericScalar* var_number_get_or_create(VarFrame* frame, const char* name);
StringScalar* var_string_get_or_create(VarFrame* frame, const char* name);

// --- Scalars --------------------------------------------------------------------------
// NULL when missing or NULL; "__" names from the system constants; RETURN_REG the frame's
// return register. Never creates a variable.
double var_get_number(const char* name);
// Stores into the current frame (global for '@'); constants once; "__" names read-only
// except the five writable __ARRAY_* numbers.
void var_set_number(const char* name, double value);
// The stored text (valid until the variable changes). Missing or unset: fatal
// "String value not found". "__" names from the string system constants.
const char* var_get_string(const char* name);
// Stores a copy of text (null: the variable becomes unset).
void var_set_string(const char* name, const char* text);
// The checks of an assignment without assigning (is_string selects the kind).
void var_check_writable(const char* name, int is_string);
void var_swap_number(const char* a, const char* b);
void var_swap_string(const char* a, const char* b);

// --- Resolved numeric scalars ------------------------------------------------------------
// Compiled code may resolve a numeric scalar's name to its record once and keep using the
// record while var_scope_epoch() is unchanged. The epoch moves whenever a name could come
// to mean another record: a frame made current or freed, a numeric record created, an array
// record created or freed (so a resolved array record is kept on the same terms).
namespace frames_detail {
extern uint64_t scope_epoch;
}
inline uint64_t var_scope_epoch() { return frames_detail::scope_epoch; }
// Moves the epoch; the array records call it as they are created and freed.
void var_scope_changed();
// The record var_get_number(name) reads now, or none: no record along the chain, a "__"
// name, RETURN_REG, an invalid name (the caller then takes var_get_number itself).
NumericScalar* var_number_read_target(const char* name);
// The record var_set_number(name, ...) stores into now, or none when that store takes
// another way: no record in the write frame yet, a constant, a "__" name, RETURN_REG, an
// invalid name (the caller then takes var_set_number itself).
NumericScalar* var_number_write_target(const char* name);
// What var_get_number returns for a record it finds.
inline double var_number_value(const NumericScalar* n) { return n->null_flag ? rt_null_value() : n->value; }
// The store var_set_number makes into a writable record.
inline void var_number_store(NumericScalar* n, double value) {
  n->value = value;
  n->null_flag = rt_is_null(value) ? 1 : 0;
}
