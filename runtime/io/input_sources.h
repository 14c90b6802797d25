// The input-source table: source 0 is standard input, source n the n-th command-line
// argument (opened on first use). Prepared at start-up; freed by its exit handlers.
#pragma once

#include <cstdint>
#include <cstdio>

struct InputSourceTable {
  int32_t count;           // max(argc, 1)
  int32_t default_source;  // 1 when there is an argument after the program, else 0
  FILE** streams;          // entry 0 is stdin; others empty until opened
  const char** paths;      // borrowed argument texts; entry 0 none
  fpos_t* saved_positions;
  uint8_t* saved_flags;
};

InputSourceTable* input_source_table();
// The path of input source n (command-line argument n) for 1 <= n < count; any other n,
// standard input's 0 included, is fatal "File index #%d out of range".
const char* input_source_path(int32_t n);
// Start-up: fills the table from the argument table (fatal messages on allocation failure).
void input_prepare_sources(int32_t argc, char** argument_texts);

// Exit handlers.
void input_free_sources_at_exit();
void input_free_text_cache_at_exit();
void input_free_binary_cache_at_exit();

// Exit handlers (and fatal-error releases) of the READ forms' per-run blocks; each
// tolerates an empty list.
void readdata_free_tokens_at_exit();
void readdata_free_targets_at_exit();
void readline_free_batches_at_exit();
