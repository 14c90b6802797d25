// The compiled-program harness: a compiled BASIC program is a table of statements (one
// function per numbered statement, reachable by its index 1..N and by its BASIC line) plus
// its ProgramSite. rt_program_run does the start-up, runs the statement loop and returns
// the exit code. Tests build tiny programs from a few capture-less lambdas.
#pragma once

#include <cstdint>

#include "runtime/core/position.h"
#include "runtime/core/temps.h"

// Constants emitted with the program.
struct ProgramSite {
  const char* full_source_path;  // recorded in rt_source_path
  const char* program_file;      // e.g. "pelvox.bas"
  const char* source_dir;        // full source path without its last component
};

// One row per numbered statement, in statement-index order.
struct LineTableEntry {
  int32_t statement_index;  // 1..N
  int32_t basic_line;
  const char* source_path;
};

// One numbered statement. It begins with rt_statement_enter(line) and ends by setting the
// next state (program_goto); a statement that sets nothing continues with the next index
// (0 after the last one).
using StatementFn = void (*)();
struct StatementDef {
  int32_t basic_line;
  StatementFn run;
};

// One DATA item: kind 1 number, 2 text, 3 DATATEXT block; a text of none reads as "".
struct DataItem {
  int32_t kind;
  double number;     // 0 for the text kinds
  const char* text;  // none for numbers
};

// The program's DATA: its item table (block by block), the first block (-1 without DATA),
// the position slots, and the block routines emitted with it. A routine left empty answers
// as for a program without DATA: loading any block is fatal "RESTORE target has no DATA
// block", a range is 0 items at 0, there is no next block (-1), a flag is 0.
struct ProgramData {
  const DataItem* items = nullptr;
  int32_t first_block = -1;
  int32_t slot_count = 0;
  int32_t* slot_blocks = nullptr;   // initially -1
  int32_t* slot_offsets = nullptr;  // initially 0
  void (*load_block)(int32_t block) = nullptr;
  void (*block_range)(int32_t block, int32_t* start, int32_t* count) = nullptr;
  int32_t (*next_block)(int32_t block) = nullptr;
  int32_t (*block_flag)(int32_t block) = nullptr;
};

struct ProgramDef {
  ProgramSite site;
  const StatementDef* statements;  // statement i + 1 is statements[i]
  int32_t count;
  ProgramData data = {};  // empty for a program without DATA
};

constexpr int32_t kExitLineNotFound = 1;

// The whole run: the start-up steps, the statement loop, the notice flush and MOVIE
// finish; returns the exit code (1 after "Line %d not found\n" on stderr).
int rt_program_run(const ProgramDef& program, int argc, char** argv);
// The statement loop alone, from state 1, over a process that has already started up
// (rt_program_run did once): for benchmarks and tests that run many small programs.
int rt_program_execute(const ProgramDef& program);

// Statement entry: frees the statement temporaries and records the position (source
// path of the running program, BASIC line). Inline: every statement of a program calls it.
namespace program_detail {
extern const char* source_path;  // the running program's full source path, "" before one runs
}
inline void rt_statement_enter(int32_t basic_line) {
  temp_free_all();
  rt_source_path = program_detail::source_path;
  rt_basic_line = basic_line;
}
// The next state: a statement index 1..N, a BASIC line, or 0 to stop.
namespace program_detail {
extern int32_t state;  // the state the statement loop runs next
}
inline void program_goto(int32_t state) { program_detail::state = state; }
inline int32_t program_state() { return program_detail::state; }
// The state (statement index or BASIC line) by which the running statement was entered;
// code that differs between the two entries (the hidden assignment targets) reads it.
int32_t program_running_state();
// END: inside a GOSUBX frame a RETURNX without value, else exit code 0 and stop.
void program_end();

// Exit code returned after the loop (0 from the start).
int32_t rt_exit_code();
void rt_set_exit_code(int32_t code);

// The running program's tables (empty before rt_program_run).
const ProgramSite* program_site();
// The running program's DATA (a program without DATA before rt_program_run).
const ProgramData* program_data();
const LineTableEntry* program_line_table();
int32_t program_line_count();
// *out_line := statement_index and *out_path := none; then, when a line-table row has
// that index, its BASIC line and source path. Either out-argument may be null.
void rt_line_of_statement(int32_t statement_index, int32_t* out_line, const char** out_path);
