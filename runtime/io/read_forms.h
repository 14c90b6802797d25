// The line readers of numbered input sources: READ #n, READLINE and READDATA (split at the
// __DELIMITER text, with the READDATA number rule), READDATA SKIP, and the target service
// that stages the values of a statement in private copies and commits them together.
#pragma once

#include <cstdint>
#include <cstdio>

struct ArrayDesc;
struct VarFrame;

// --- Line reads ---------------------------------------------------------------------------
// One line in READ mode (NUL kept: the text ends at the first NUL); a failure goes to
// input_raise_status with the caller's texts.
char* read_line_stream(FILE* stream, const char* eof_text, const char* fail_text);
char* read_line_n(int32_t n, const char* eof_text, const char* fail_text);
// One line in READLINE mode; fatal "READLINE input contains NUL / ...", "READLINE attempted at
// EOF", "READLINE failed".
char* readline_from_source(FILE* stream);
char* readline_text_n(int32_t n);
// One line in READDATA mode; fatal "READDATA input contains NUL / ..." or the caller's texts.
char* readdata_line_stream(FILE* stream, const char* eof_text, const char* fail_text);
char* readdata_line_n(int32_t n, const char* eof_text, const char* fail_text);

// --- The number rule -----------------------------------------------------------------------
// Leading white space skipped, strtod in the "C" conventions, trailing white space skipped;
// nothing converted, junk left or a nan form: NULL. Returns false for a range error or an
// infinite value (the caller refuses the field).
bool readdata_parse_number(const char* text, double* value);
// The number rule; a refused field is fatal "READDATA numeric value out of range / ...".
double readdata_field_number(const char* text);

// --- Single targets ------------------------------------------------------------------------
double readdata_number_stream(FILE* stream);
double readdata_number_n(int32_t n);
void readdata_string_stream(const char* name, FILE* stream);
void readdata_var_n(const char* name, int32_t n);
void readdata_hash_elem_n(const char* hash, const char* key, int32_t n);
void readdata_hash_elem_stream(const char* hash, const char* key, FILE* stream);
void readdata_char_elem_n(const char* name, double index, int32_t n);
// A non-empty text the number rule gives NULL is stored as text, a number as the number,
// none or the empty text as NULL.
void readdata_hash_store(const char* hash, const char* key, const char* text);

// --- Lists ---------------------------------------------------------------------------------
int32_t readdata_numbers_n(double* out, int32_t count, int32_t n);
int32_t readdata_numbers_stream(double* out, int32_t count, FILE* stream);
// count destinations follow as double*; returns count.
int32_t readdata_numbers_default(int32_t count, ...);
// Owned copies of the first count fields in out (and in a pending token block, freed by
// readdata_token_block_release(out)); returns the number of fields.
int32_t readdata_texts_n(char** out, int32_t count, int32_t n);
int32_t readdata_texts_stream(char** out, int32_t count, FILE* stream);
void readdata_token_block_release(char** out);
// Every field of one line (owned array, mem_free; none for an empty line).
double* readdata_all_numbers_n(int32_t n, int32_t* count);
double* readdata_all_numbers_stream(FILE* stream, int32_t* count);
char** readdata_all_texts_n(int32_t n, int32_t* count);
char** readdata_all_texts_stream(FILE* stream, int32_t* count);

// --- Whole containers ------------------------------------------------------------------------
int32_t readdata_num_array_n(const char* name, int32_t n);
int32_t readdata_num_array_stream(const char* name, FILE* stream);
int32_t readdata_str_array_n(const char* name, int32_t n);
int32_t readdata_str_array_stream(const char* name, FILE* stream);
void readdata_hash_n(const char* name, int32_t n);
void readdata_hash_stream(const char* name, FILE* stream);

// --- READDATA SKIP ---------------------------------------------------------------------------
void readdata_skip_n(int32_t n, double count);
void readdata_skip_stream(FILE* stream, double count);
// NULL and counts of 0 or less give 0; fatal "READDATA SKIP count must be finite", "READDATA
// SKIP count out of range" (2^63 or more).
int64_t readdata_skip_count(double count);

// --- Target service ----------------------------------------------------------------------------
enum ReadDataTargetKind : int32_t {
  kTargetNumber = 0,
  kTargetString = 1,
  kTargetNumberElem = 2,
  kTargetStringElem = 3,
  kTargetHashElem = 4,
  kTargetCharElem = 5,
  kTargetCharArray = 6,
};
constexpr int32_t kReadDataBlockTargets = 256;

struct ReadDataStaging;
struct ReadDataTarget {
  int32_t kind;
  int32_t slot;          // kinds 2, 3 and 5
  const char* name;      // borrowed until the commit
  char* key;             // kind 4, owned
  VarFrame* owner;
  ArrayDesc* array;      // kinds 2, 3, 5 and 6 as found (may be none)
  ReadDataStaging* staging;
};
struct ReadDataTargetBlock {
  ReadDataTarget targets[kReadDataBlockTargets];
  ReadDataStaging* staging;
  ReadDataTargetBlock* next;
};

ReadDataTargetBlock* readdata_targets_new();
void readdata_target_set(ReadDataTargetBlock* block, int32_t i, int32_t kind, const char* name,
                         double index, const char* key);
void readdata_target_assign(ReadDataTargetBlock* block, int32_t i, const char* text);
void readdata_targets_commit(ReadDataTargetBlock* block, int32_t count);

// --- READLINE into variables ------------------------------------------------------------------
struct ReadLineBatch;
ReadLineBatch* readline_batch_new();
void readline_batch_bind(ReadLineBatch* batch, FILE* stream);
void readline_add_destination(ReadLineBatch* batch, const char* name, int32_t array_flag);
void readline_commit(ReadLineBatch* batch);
void readline_into(const char* name, FILE* stream, int32_t array_flag);
void readline_var_stream(const char* name, FILE* stream);
void readline_array_n(const char* name, int32_t unused, int32_t n);
void readline_array_stream(const char* name, int32_t unused, FILE* stream);
void readline_var_n(const char* name, int32_t n);

// Frees every pending block of each list (exit handlers and fatal releases).
void read_free_pending_tokens();
void read_free_pending_targets();
void read_free_pending_batches();
// Entries on each pending list (tests).
int32_t read_pending_token_blocks();
int32_t read_pending_target_blocks();
int32_t read_pending_batches();
