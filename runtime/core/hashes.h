// Hashes: named maps from key texts to typed values, held in a VarFrame like arrays.
// FNV-1a bucket table growing in powers of two, a lazily rebuilt byte-sorted key view
// that gives every enumeration its order, hidden keys, ARGS with negative keys, merge and
// delete, slices and A1 ranges, text splitting, VALS into a hash and FOR...IN.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/frames.h"
#include "runtime/core/values.h"

// HashValue types.
enum : int32_t { kHashUnset = 0, kHashNumber = 1, kHashText = 2, kHashBytes = 3 };

constexpr uint64_t kHashFnvBasis = 0x14650FB0739D0383ull;
constexpr uint64_t kHashFnvPrime = 0x100000001B3ull;
constexpr int32_t kHashMinBuckets = 256;
constexpr int32_t kHashMaxBuckets = 1048576;

struct HashValue {
  int32_t type;  // kHashUnset .. kHashBytes
  union {
    double number;  // kHashNumber (NULL = NaN)
    char* bytes;    // kHashText / kHashBytes: owned, NUL after the last byte
  };
  uint64_t length;  // byte length of a text
};

struct HashEntry {
  char* key;             // owned
  char* normalized_key;  // owned kana-composed copy, made on first use; none until then
  HashValue value;
  HashEntry* bucket_next;
  HashEntry* next;  // insertion list, newest first
};

// The next free element number of the drawing commands' SVG element keys, kept with the
// hash so that a new element does not walk every key: each new key raises it, a removal
// that may lower it or a wholesale change of the keys clears valid, and the next reader
// recounts (hash_next_element_number).
struct HashElementNumbering {
  int64_t next;
  int32_t valid;
};

struct HashVar {
  char name[kMaxNameBytes + 1];
  HashEntry* entries;
  HashEntry** buckets;  // none before the first insert and after a deletion
  int32_t bucket_count;
  int32_t entry_count;
  char** sorted_keys;   // the sorted key view (points at the entries' keys)
  HashEntry** sorted_entries;
  int32_t sorted_count;
  int32_t view_stale;
  HashElementNumbering numbering;
  HashVar* next;  // next hash of the same frame
};

// One active FOR...IN loop on a frame's list.
struct ForInState {
  int32_t loop_id;
  char hash_name[kMaxNameBytes + 1];
  int32_t position;
  int32_t key_count;
  ForInState* next;
};

// --- Values ------------------------------------------------------------------------------
void hash_value_clear(HashValue* value);
void hash_value_set_number(HashValue* value, double number);
// Copies exactly length bytes (none: length 0) plus a NUL; type kHashText or kHashBytes.
void hash_value_set_text(HashValue* value, const char* bytes, uint64_t length, int32_t type);
double hash_value_to_number(const HashValue* value);
// The text, or the number's shortest exact text in a ring of eight 128-byte buffers.
const char* hash_value_to_text(const HashValue* value);
// 1 number (not NULL), 2 text, 0 otherwise.
int hash_value_kind(const HashValue* value);

// --- Table and view -----------------------------------------------------------------------
uint64_t hash_key_code(const char* key);
int32_t hash_bucket_count(int64_t n);
bool hash_is_visible_key(const char* key);

// Largest element number the SVG element keys count; a key beyond it leaves no free number.
constexpr int64_t kHashMaxElementNumber = 999999999999999999;
// The element number a key stands for: a visible 12-byte key read as a leading decimal
// integer (sign, then digits; 0 without digits), or a visible key of more than 12 digits
// without a leading zero (the key "%012d" gives a number past 999999999999), read up to
// kHashMaxElementNumber + 1. False for every other key.
bool hash_element_number(const char* key, int64_t* number);
// The next free element number: 1 + the largest element number of the hash's keys, at
// least 1, at most kHashMaxElementNumber + 1; 1 for no hash. Kept with the hash and
// recounted from the keys only after a change that may have lowered it.
int64_t hash_next_element_number(HashVar* hash);
// Fatal "No active hash frame" without a frame; checks the name.
HashVar* hash_get_or_create(VarFrame* frame, const char* name);
// The hash the hash rule selects, or none (never creates).
HashVar* hash_find(const char* name);
// Finds or creates the hash in the frame the hash rule selects.
HashVar* hash_find_or_create(const char* name);
HashEntry* hash_find_entry(HashVar* hash, const char* key);
HashEntry* hash_new_entry(HashVar* hash, const char* key);
void hash_insert_entry(HashVar* hash, HashEntry* entry);
void hash_grow_if_needed(HashVar* hash, int64_t n);
void hash_rehash(HashVar* hash, int64_t n);
void hash_rebuild_sorted_view(HashVar* hash);
void hash_view_invalidate(HashVar* hash);
void hash_buckets_drop(HashVar* hash);
// Frees the entries, table and view and the record itself (used when a frame is freed).
void hash_destroy(HashVar* hash);
void hash_destroy_list(HashVar* head);

// --- Writing -------------------------------------------------------------------------------
void hash_set_number(const char* name, const char* key, double number);
void hash_set_string(const char* name, const char* key, const char* text);
// Stores exactly length bytes (type kHashBytes).
void hash_set_bytes(const char* name, const char* key, const char* bytes, uint64_t length);
void hash_clear(HashVar* hash);
void hash_clear_by_name(const char* name);
void hash_delete_key(HashVar* hash, const char* key);
// Removes every entry that holds no value (kHashUnset) in one pass, the others keeping their
// order, and rebuilds the table for those left. Returns the number removed.
int32_t hash_drop_unset_entries(HashVar* hash);
int32_t hash_delete_keys_of(const char* target, const char* source);
int32_t hash_merge(const char* target, const char* source);
// Fills ARGS in the global frame with "0".."argc-1". Returns argc.
int32_t args_fill(int32_t argc, const char* const* argv);

// --- Reading -------------------------------------------------------------------------------
// For ARGS and a whole negative key -k: the key of argc - k, or none when out of range.
const char* hash_resolve_args_key(const char* name, const char* key);
double hash_get_number(const char* name, const char* key);
const char* hash_get_text(const char* name, const char* key);
const char* hash_get_key(const char* name, const char* key);
void hash_get_into_value(Value* value, const char* name, const char* key);
const char* hash_get_html_text(const char* name, const char* key);
int hash_element_type(const char* name, const char* key);
int hash_exists_code(const char* name);
int32_t hash_count(const char* name);
int32_t hash_numeric_length(HashVar* hash);
const char* hash_key_at(const char* name, double position);

void gosub_copy_hash_param(const char* parameter, const char* source);

// --- Selections ------------------------------------------------------------------------------
enum : int32_t {
  kSliceIndex = 0, kSliceStartLength = 1, kSliceStartEnd = 2, kSliceKey = 3, kSliceA1 = 4,
};
// One selection item. kSliceKey uses text_a; kSliceA1 uses text_a and text_b (the two cells).
struct HashSliceItem {
  int32_t kind;
  double start;
  double second;
  const char* text_a;
  const char* text_b;
};
// Half-open [*first, *last) of positions within numeric length L; false for nothing.
bool hash_resolve_slice(int64_t length, double start, double second, int32_t kind,
                        int64_t* first, int64_t* last);
bool parse_a1_reference(const char* cell, int64_t* column, int64_t* row);
bool hash_parse_a1_range(const char* cell_a, const char* cell_b, int64_t* col_lo,
                         int64_t* col_hi, int64_t* row_lo, int64_t* row_hi);
const char* hash_a1_cell_name(int64_t column, int64_t row, char* buffer, size_t size);
double hash_slice_count(const char* name, const HashSliceItem* items, int32_t count);
const char* hash_slice_text(const char* name, const HashSliceItem* items, int32_t count);
void log_notice_bad_a1_range(const char* name, const char* cell_a, const char* cell_b);

// --- Splitting and VALS -------------------------------------------------------------------
void hash_split_text(const char* name, const char* text, const char* delimiter);
int32_t cmd_vals_hash(const char* name, const char* text);

// --- FOR...IN ---------------------------------------------------------------------------------
// key_var may be null. Returns 1 to run the body.
int forin_begin(int32_t loop_id, const char* hash_name, const char* key_var,
                const char* value_var, int text_flag);
int forin_next(int32_t loop_id, const char* key_var, const char* value_var, int text_flag);
int forin_assign(const char* hash_name, int32_t position, const char* key_var,
                 const char* value_var, int text_flag);
ForInState* forin_state_find(VarFrame* frame, int32_t loop_id);
void forin_state_remove(VarFrame* frame, int32_t loop_id);
void forin_state_free_list(ForInState* head);
