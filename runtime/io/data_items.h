// DATA, READ and RESTORE: the runtime item list, the one read position over the program's
// DATA table (or over the list), the walk from block to block, saved positions, the text
// of an item, the DATATEXT check, and READ into a whole hash or array.
#pragma once

#include <cstdint>

#include "runtime/core/program.h"

// Largest DATATEXT text in bytes.
constexpr uint64_t kMaxDatatextBytes = 16777216;

struct DataCursor {
  const DataItem* items;  // the program table, the runtime list, or none
  int32_t position;       // next item
  int32_t end;            // after the last item of the current block
  int32_t list_mode;      // 1 while on the runtime list
  int32_t block;          // current block, -1 none
  int32_t started;        // 0 until the first READ
};
const DataCursor* data_cursor();

// --- Runtime item list ----------------------------------------------------------------------
// Frees the list and its texts; a cursor on the list is emptied (it would point into freed
// items otherwise).
void data_list_free();
int32_t data_list_reserve(int32_t minimum);
int32_t data_add_number(double number);
int32_t data_add_string(const char* text);
int32_t data_add_datatext(const char* text);
int32_t data_list_count();
int32_t data_list_capacity();
// Fatal "DATATEXT expanded size exceeds limit", "DATATEXT invalid control character",
// "DATATEXT invalid UTF-8"; returns the text ("" for none).
const char* datatext_validate(const char* text);
// The message of the first offending byte of a byte range, or none when it passes.
const char* datatext_problem(const char* text, uint64_t length);
// The check over a byte range.
const char* datatext_validate_bytes(const char* text, uint64_t length);

// --- Cursor ---------------------------------------------------------------------------------
void data_cursor_set_program(int32_t start, int32_t end, int32_t block);
void data_cursor_set_list(int32_t block);
void data_position_save(int32_t slot);
void data_position_restore(int32_t block, int32_t offset);
void data_advance_block();
void data_ensure_started();
// The next item (borrowed) or none at the end of DATA.
const DataItem* data_next_item();
// "" for none, the text of a text item, the shortest form of a number (a temporary).
const char* data_item_text(const DataItem* item);
void data_read_hash(const char* name);
void data_read_array(const char* name);

// Back to the start-up state: list freed, cursor empty and not started (tests).
void data_reset();
