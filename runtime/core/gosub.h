// GOSUB, GOSUBX and loops: the return-level stack shared by GOSUB and GOSUBX, the GOSUBX
// frames with their 256 argument registers and reference markers, PARAMTYPE, the loop
// stack that BREAK and CONTINUE use, and FOR/NEXT with its LoopState. The compiled
// program performs the call and return sequences and calls these at fixed points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/frames.h"
#include "runtime/core/values.h"

constexpr int32_t kGosubMaxDepth = 256;
constexpr int32_t kGosubxRegisters = 256;
constexpr int32_t kGosubxMaxSaved = 1024;
constexpr int32_t kLoopMaxDepth = 256;
// Occurrences of the same target among the active levels that word an overflow "infinite".
constexpr int32_t kGosubInfiniteRepeats = 8;
constexpr int32_t kGosubKindGosub = 1;
constexpr int32_t kGosubKindGosubx = 2;
// Register kinds.
constexpr uint8_t kRegPlain = 0;
constexpr uint8_t kRegArray = 1;
constexpr uint8_t kRegHash = 2;

// The return levels. return_state belongs to the compiled program.
struct GosubStack {
  int32_t depth;
  int32_t return_state[kGosubMaxDepth];
  uint8_t kind[kGosubMaxDepth];
  int32_t caller_line[kGosubMaxDepth];
  const char* caller_source[kGosubMaxDepth];
  int32_t saved_loop_depth[kGosubMaxDepth];
  int32_t target_state[kGosubMaxDepth];
};

// One FOR variable of a frame.
struct LoopState {
  char name[kMaxNameBytes + 1];
  double limit;
  double step;
  LoopState* next;
};

// The process-wide GOSUB stack (read by the fatal report's caller chain).
GosubStack* gosub_stack();
// Fills the next level (after gosub_check_overflow) and raises the depth: kind, return
// state, caller position, the current loop depth and the target. Returns the new depth.
int32_t gosub_push_level(int32_t kind, int32_t return_state, int32_t target_state,
                         int32_t caller_line, const char* caller_source);
// Lowers the depth and returns the return state of the level just left.
// Depth 0: fatal "RETURN without GOSUB".
int32_t gosub_pop_level();

void gosub_check_overflow(int32_t target_state);
[[noreturn]] void gosub_overflow(int32_t target_state);
int32_t gosub_push_frame();
int32_t gosub_push_args();
int32_t gosub_pop_args();
void gosub_check_return(int32_t kind);
void gosub_restore_loop_depth();
int32_t gosub_returnx();
double gosub_arg_count();
double cmd_paramtype(double position);
const char* gosub_hash_marker(const char* hash_name);
const char* gosub_array_marker(const char* array_name, int string_flag);
bool gosub_parse_hash_marker(const char* text, char* buffer, size_t size);
bool gosub_parse_array_marker(const char* text, char* buffer, size_t size, int* string_flag);
void gosub_clear_all();
void gosub_args_clear();

// Registers of the current call: register i holds argument i + 1.
Value* gosub_register(int32_t index);
uint8_t gosub_register_kind(int32_t index);
void gosub_set_register_number(int32_t index, double number);
// kind kRegPlain for a text, kRegArray / kRegHash for a marker text.
void gosub_set_register_text(int32_t index, const char* text, uint8_t kind);
void gosub_set_arg_count(int32_t count);

// --- Loops -------------------------------------------------------------------------------
double for_check_start(double start);
LoopState* loop_state_get_or_create(VarFrame* frame, const char* name);
LoopState* loop_for_init(const char* name, double limit, double step);
double for_get_limit(const char* name);
double for_get_step(const char* name);
int for_in_range(const char* name);
// NEXT name: the counter advanced by the record's STEP and stored; 1 while the loop goes on.
// Fatal without a FOR record ("FOR/NEXT state not found") and through loop_advance.
int loop_next(const char* name);
// The FOR record of name in the frame FOR keeps it in (the global one for '@'), or none.
// A record stays where it is until its frame is freed.
const LoopState* loop_state_lookup(const char* name);
// The step of NEXT for counter value c under record s: *next := the new counter value
// (put exactly on the limit when a fractional step lands within rounding of it); 1 while
// the loop goes on. Fatal on a non-finite counter or result and on a counter that cannot
// move. The usual loop (whole counter and step below 2^52, whole limit) is answered
// inline: the sum is exact and can be neither infinite, nor equal to c, nor off the limit.
int loop_advance_checked(const LoopState* s, double c, double* next);
inline int loop_advance(const LoopState* s, double c, double* next) {
  constexpr double kTwo52 = 4503599627370496.0;
  const double step = s->step;
  const double limit = s->limit;
  // NaN fails every range test; a whole number below 2^52 survives the int64 round trip.
  if (c > -kTwo52 && c < kTwo52 && step > -kTwo52 && step < kTwo52 && limit > -kTwo52 && limit < kTwo52 &&
      static_cast<double>(static_cast<int64_t>(c)) == c && static_cast<double>(static_cast<int64_t>(step)) == step &&
      static_cast<double>(static_cast<int64_t>(limit)) == limit && step != 0.0) [[likely]] {
    const double n = c + step;
    *next = n;
    return step > 0 ? (n <= limit) : (n >= limit);
  }
  return loop_advance_checked(s, c, next);
}
void loop_push(int32_t continue_state, int32_t exit_state);
void loop_pop();
void loop_pop_n(int32_t n);
void loop_reset();
int32_t loop_depth();
int32_t loop_continue_target();
int32_t loop_break_target(double n);
void loop_state_free_list(LoopState* head);
