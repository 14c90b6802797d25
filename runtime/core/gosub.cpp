// GOSUB/GOSUBX return levels, GOSUBX frames and argument registers, PARAMTYPE, the loop
// stack for BREAK and CONTINUE, and FOR/NEXT. Every stack is a fixed-size process-wide
// array, so calls, returns and loop steps allocate nothing but the GOSUBX frame and the
// text copies of registers.
#include "runtime/core/gosub.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"

namespace {

// The hex escape ends at the letter O, which is not a hex digit, so the first byte is 0x1E and the
// readable tag follows. A name comes straight after this prefix; the array prefix is followed by N
// or S and a colon first.
constexpr char kHashMarkerPrefix[] = "\x1EOVLNDHASH:";    // 11 bytes
constexpr char kArrayMarkerPrefix[] = "\x1EOVLNDARRAY:";  // 12 bytes
constexpr size_t kHashMarkerBytes = sizeof(kHashMarkerPrefix) - 1;
constexpr size_t kArrayMarkerBytes = sizeof(kArrayMarkerPrefix) - 1;
constexpr size_t kMarkerBufferBytes = 256;
constexpr const char* kReturnedArrayName = "__RETURNX_ARRAY_REG__";

GosubStack g_gosub;

// registers, kinds and count describe the call now running. Rows 0 to top - 1 of the saved arrays
// hold the registers of the suspended callers, innermost last. A Value here owns its text, so
// moving one between rows must leave a single owner.
struct ArgStack {
  Value registers[kGosubxRegisters];
  uint8_t kinds[kGosubxRegisters];
  int32_t count;
  Value saved[kGosubxMaxSaved][kGosubxRegisters];
  uint8_t saved_kinds[kGosubxMaxSaved][kGosubxRegisters];
  int32_t saved_counts[kGosubxMaxSaved];
  int32_t top;
};
ArgStack g_args;

// Entry 0 is the outermost loop and depth - 1 the innermost. Subroutine levels share this one
// stack, which is why each return level records the depth at its call.
struct LoopStack {
  int32_t depth;
  int32_t continue_state[kLoopMaxDepth];
  int32_t exit_state[kLoopMaxDepth];
};
LoopStack g_loops;

// Hands out eight buffers in turn, so a marker stays readable until the eighth later call on the
// same ring overwrites it. Several markers can therefore be built for one call, but a caller must
// copy any it wants to keep.
template <size_t N>
const char* next_marker_slot(char (&ring)[8][N], int* index) {
  char* slot = ring[*index];
  *index = (*index + 1) % 8;
  return slot;
}

// Distance from |x| to the next larger double, for example 2^-52 for 1.0. At the largest finite
// double that neighbour is infinity, so the gap below is measured instead.
double spacing(double x) {
  double a = std::fabs(x);
  double up = std::nextafter(a, INFINITY);
  if (std::isfinite(up)) return std::fabs(up - a);
  return std::fabs(std::nextafter(a, 0.0) - a);
}

// Infinities count as whole and NaN does not, so callers that need a finite number must test for
// that separately.
bool is_whole(double x) {
  // Below 2^52 in magnitude the integer round trip decides without a floor call; larger
  // numbers, infinities and NaN take floor.
  constexpr double kTwo52 = 4503599627370496.0;
  if (std::fabs(x) < kTwo52) return static_cast<double>(static_cast<int64_t>(x)) == x;
  return std::floor(x) == x;
}

}  // namespace

// --- GOSUB levels ----------------------------------------------------------------------------

GosubStack* gosub_stack() { return &g_gosub; }

int32_t gosub_push_level(int32_t kind, int32_t return_state, int32_t target_state,
                         int32_t caller_line, const char* caller_source) {
  // Repeats the test of gosub_check_overflow so that the index below stays inside the arrays even
  // if that call was left out.
  if (g_gosub.depth >= kGosubMaxDepth) gosub_overflow(target_state);
  int32_t i = g_gosub.depth;
  g_gosub.kind[i] = static_cast<uint8_t>(kind);
  g_gosub.return_state[i] = return_state;
  g_gosub.target_state[i] = target_state;
  g_gosub.caller_line[i] = caller_line;
  g_gosub.caller_source[i] = caller_source;
  // gosub_restore_loop_depth goes back to this depth, which drops loops the subroutine opened and
  // did not finish.
  g_gosub.saved_loop_depth[i] = g_loops.depth;
  g_gosub.depth = i + 1;
  return g_gosub.depth;
}

// The entry itself is not erased, only the depth drops. gosub_check_return and
// gosub_restore_loop_depth look at the top level, so they have to run before this.
int32_t gosub_pop_level() {
  if (g_gosub.depth <= 0) rt_raise_error(kCoreMsgReturnWithoutGosub);
  g_gosub.depth -= 1;
  return g_gosub.return_state[g_gosub.depth];
}

// Chooses between two fatal messages by counting active levels with the same target: eight or more
// word it as infinite recursion, fewer as nesting too deep. A target of 0 or less is not counted
// and gives the second wording.
[[noreturn]] void gosub_overflow(int32_t target_state) {
  int32_t same = 0;
  if (target_state > 0) {
    for (int32_t i = 0; i < g_gosub.depth; ++i) {
      if (g_gosub.target_state[i] == target_state) ++same;
    }
  }
  if (same < kGosubInfiniteRepeats) {
    rt_raise_error(kCoreMsgGosubTooDeep);
  }
  rt_raise_error(kCoreMsgGosubInfinite);
}

// Tests the level, frame and saved-register limits before any of the three stacks changes, so a
// call that cannot complete fails with all of them still as they were.
void gosub_check_overflow(int32_t target_state) {
  if (g_gosub.depth >= kGosubMaxDepth) gosub_overflow(target_state);
  if (frame_count() >= kMaxFrames) rt_raise_error(kCoreMsgGosubxOverflow);
  if (g_args.top >= kGosubxMaxSaved) rt_raise_error(kCoreMsgGosubxArgsOverflow);
}

// The frame count is kept apart from the chain of outer links, so both are changed together here
// and again in gosub_returnx.
int32_t gosub_push_frame() {
  if (frame_count() >= kMaxFrames) rt_raise_error(kCoreMsgGosubxOverflow);
  VarFrame* f = frame_new(frame_current());
  frame_set_current(f);
  frame_set_count(frame_count() + 1);
  return frame_count();
}

// Saves all 256 registers, not just the first count of them. They are copied rather than moved, so
// the live registers keep their values until they are set again.
int32_t gosub_push_args() {
  if (g_args.top >= kGosubxMaxSaved) rt_raise_error(kCoreMsgGosubxArgsOverflow);
  int32_t t = g_args.top;
  for (int32_t i = 0; i < kGosubxRegisters; ++i) {
    elem_copy(&g_args.saved[t][i], &g_args.registers[i]);
    g_args.saved_kinds[t][i] = g_args.kinds[i];
  }
  g_args.saved_counts[t] = g_args.count;
  g_args.top = t + 1;
  return g_args.top;
}

int32_t gosub_pop_args() {
  if (g_args.top <= 0) rt_raise_error(kCoreMsgGosubxArgsUnderflow);
  int32_t t = --g_args.top;
  for (int32_t i = 0; i < kGosubxRegisters; ++i) {
    // Frees the callee's value before the slot is overwritten; otherwise its text would leak.
    elem_clear(&g_args.registers[i]);
    g_args.registers[i] = g_args.saved[t][i];  // the saved text moves back
    // The plain assignment above copied the text pointer, so the saved slot is zeroed to leave the
    // register as sole owner.
    std::memset(&g_args.saved[t][i], 0, sizeof(Value));
    g_args.kinds[i] = g_args.saved_kinds[t][i];
    g_args.saved_kinds[t][i] = 0;
  }
  g_args.count = g_args.saved_counts[t];
  g_args.saved_counts[t] = 0;
  return g_args.count;
}

// Changes nothing; it verifies that the top level was entered by the matching kind of call.
// RETURNX also needs a frame with an outer one and a saved register row, because the steps after
// it remove both.
void gosub_check_return(int32_t kind) {
  const bool returnx = kind == kGosubKindGosubx;
  if (g_gosub.depth < 1 || g_gosub.depth > kGosubMaxDepth) {
    rt_raise_error(returnx ? kCoreMsgReturnxNoCall : kCoreMsgReturnNoCall);
  }
  if (g_gosub.kind[g_gosub.depth - 1] != kind) {
    rt_raise_error(returnx ? kCoreMsgReturnxRequiresGosubx : kCoreMsgReturnRequiresGosub);
  }
  if (returnx) {
    VarFrame* f = frame_current();
    if (!f || !f->outer || frame_count() <= 1 || g_args.top <= 0) {
      rt_raise_error(kCoreMsgReturnxContext);
    }
  }
}

void gosub_restore_loop_depth() {
  if (g_gosub.depth < 1 || g_gosub.depth > kGosubMaxDepth) rt_raise_error(kCoreMsgReturnLoopContext);
  int32_t saved = g_gosub.saved_loop_depth[g_gosub.depth - 1];
  // A saved depth above the current one means the subroutine left loops that belong to its caller,
  // so the caller's loop entries can no longer be relied on. Normally the depth falls: a call made
  // at depth 2 that returns from inside one loop of its own goes from 3 back to 2.
  if (saved < 0 || saved > g_loops.depth) {
    rt_raise_error(kCoreMsgCallerLoopLost);
  }
  g_loops.depth = saved;
}

// Carries the results from the callee's frame to the caller's and then frees the callee. The
// return level and the saved registers are not touched; gosub_pop_level and gosub_pop_args deal
// with those.
int32_t gosub_returnx() {
  VarFrame* callee = frame_current();
  if (!callee || !callee->outer || frame_count() <= 1) rt_raise_error(kCoreMsgGosubxUnderflow);
  VarFrame* caller = callee->outer;
  elem_copy(&caller->return_reg, &callee->return_reg);
  caller->return_kind = callee->return_kind;
  // Clears what an earlier GOSUBX left in the caller, so a call that returns no array does not
  // appear to return the previous one.
  caller->array_return_flag = 0;
  caller->array_return_kind = 0;
  caller->array_return_name[0] = 0;
  if (callee->array_return_flag) {
    // The array reaches the caller under one fixed name, whatever the callee called it, and must
    // be handed over while the callee's frame still exists.
    gosub_return_array(caller, kReturnedArrayName, callee, callee->array_return_name);
    caller->array_return_flag = 1;
    caller->array_return_kind = callee->array_return_kind;
    var_store_name(caller->array_return_name, kReturnedArrayName);
  }
  // The caller becomes current before the callee is freed, so the current frame never points at
  // released memory.
  frame_set_current(caller);
  frame_free(callee);
  frame_set_count(frame_count() - 1);
  return frame_count();
}

// --- Registers and PARAMTYPE ----------------------------------------------------------------

double gosub_arg_count() { return static_cast<double>(g_args.count); }

Value* gosub_register(int32_t index) {
  if (index < 0 || index >= kGosubxRegisters) return nullptr;
  return &g_args.registers[index];
}

uint8_t gosub_register_kind(int32_t index) {
  if (index < 0 || index >= kGosubxRegisters) return kRegPlain;
  return g_args.kinds[index];
}

// The kind is reset along with the value, or a register that last held a marker would still be
// tagged as an array or hash. The argument count is set separately by gosub_set_arg_count.
void gosub_set_register_number(int32_t index, double number) {
  if (index < 0 || index >= kGosubxRegisters) return;
  elem_set_number(&g_args.registers[index], number);
  g_args.kinds[index] = kRegPlain;
}

void gosub_set_register_text(int32_t index, const char* text, uint8_t kind) {
  if (index < 0 || index >= kGosubxRegisters) return;
  elem_set_string(&g_args.registers[index], text);
  g_args.kinds[index] = kind;
}

void gosub_set_arg_count(int32_t count) {
  if (count < 0) count = 0;
  if (count > kGosubxRegisters) count = kGosubxRegisters;
  g_args.count = count;
}

// Returns 0 for a missing or NULL argument, 1 for a number, 2 for text, 5 for a hash and 6 for a
// string array. A numeric array gives 7 when it is found with positive width and height, else 4.
// Positions start at 1 and are floored, so 2.9 asks about argument 2, held in register 1.
double cmd_paramtype(double position) {
  if (rt_is_null(position)) return 0;
  if (!std::isfinite(position)) rt_raise_error(kCoreMsgParamTypeFinite);
  double fl = std::floor(position);
  // Must precede the cast, since converting a double outside the integer type's range is
  // undefined.
  if (fl < INT32_MIN || fl > INT32_MAX) rt_raise_error(kCoreMsgParamTypeRange);
  int64_t n = static_cast<int64_t>(fl);
  if (n < 1 || n > g_args.count) return 0;
  const Value* reg = &g_args.registers[n - 1];
  uint8_t kind = g_args.kinds[n - 1];
  if (elem_is_null(reg)) return 0;
  if (!elem_is_string(reg)) return 1;
  char name[kMarkerBufferBytes];
  // Both the register kind and the prefix must agree, so ordinary text that happens to begin with
  // the marker bytes is still reported as 2.
  if (kind == kRegHash && gosub_parse_hash_marker(reg->text, name, sizeof name)) return 5;
  int string_flag = 0;
  if (kind == kRegArray && gosub_parse_array_marker(reg->text, name, sizeof name, &string_flag)) {
    if (string_flag) return 6;
    VarFrame* current = frame_current();
    // The marker names an array as the caller sees it, so the search starts one frame out; in the
    // global frame it starts there.
    VarFrame* caller = current && current->outer ? current->outer : current;
    ArrayDesc* a = frame_chain_find_array(caller, name);
    return (a && a->width > 0 && a->height > 0) ? 7 : 4;
  }
  return 2;
}

const char* gosub_hash_marker(const char* hash_name) {
  static char ring[8][kMarkerBufferBytes];
  static int index = 0;
  char* slot = const_cast<char*>(next_marker_slot(ring, &index));
  std::snprintf(slot, kMarkerBufferBytes, "%s%s", kHashMarkerPrefix, hash_name ? hash_name : "");
  return slot;
}

const char* gosub_array_marker(const char* array_name, int string_flag) {
  static char ring[8][kMarkerBufferBytes];
  static int index = 0;
  char* slot = const_cast<char*>(next_marker_slot(ring, &index));
  // A string array named scores gives the prefix followed by S:scores, a numeric one N:scores. A
  // null name leaves the part after the colon empty.
  std::snprintf(slot, kMarkerBufferBytes, "%s%c:%s", kArrayMarkerPrefix, string_flag ? 'S' : 'N',
                array_name ? array_name : "");
  return slot;
}

bool gosub_parse_hash_marker(const char* text, char* buffer, size_t size) {
  if (buffer && size) buffer[0] = 0;
  if (!text || std::strncmp(text, kHashMarkerPrefix, kHashMarkerBytes) != 0) return false;
  text_copy_cut(buffer, size, text + kHashMarkerBytes);
  return true;
}

bool gosub_parse_array_marker(const char* text, char* buffer, size_t size, int* string_flag) {
  if (buffer && size) buffer[0] = 0;
  if (!text || std::strncmp(text, kArrayMarkerPrefix, kArrayMarkerBytes) != 0) return false;
  char kind = text[kArrayMarkerBytes];
  // If the text ends right after the prefix, kind is the terminating NUL and the first test
  // rejects it before the following byte is read.
  if ((kind != 'N' && kind != 'S') || text[kArrayMarkerBytes + 1] != ':') return false;
  text_copy_cut(buffer, size, text + kArrayMarkerBytes + 2);
  if (string_flag) *string_flag = kind == 'S' ? 1 : 0;
  return true;
}

void gosub_args_clear() {
  for (int32_t i = 0; i < kGosubxRegisters; ++i) {
    elem_clear(&g_args.registers[i]);
    g_args.kinds[i] = 0;
  }
  g_args.count = 0;
}

void gosub_clear_all() {
  gosub_args_clear();
  for (int32_t t = 0; t < kGosubxMaxSaved; ++t) {
    // Rows from top upwards were emptied by gosub_pop_args or never used, so they are skipped.
    // Rows below top are cleared even with a count of 0, because gosub_push_args stores every
    // register whatever the count.
    if (t >= g_args.top && g_args.saved_counts[t] == 0) continue;
    for (int32_t i = 0; i < kGosubxRegisters; ++i) {
      elem_clear(&g_args.saved[t][i]);
      g_args.saved_kinds[t][i] = 0;
    }
    g_args.saved_counts[t] = 0;
  }
  g_args.top = 0;
}

// --- Loops -------------------------------------------------------------------------------

double for_check_start(double start) {
  if (!std::isfinite(start)) rt_raise_error(kCoreMsgForStart);
  return start;
}

// A FOR on a name already in the frame reuses its record, so nothing piles up when a loop is
// entered repeatedly. Names that agree in their first 35 bytes share one record.
LoopState* loop_state_get_or_create(VarFrame* frame, const char* name) {
  if (!frame) rt_raise_error(kCoreMsgNoFrame);
  for (LoopState* s = frame->loops; s; s = s->next) {
    if (var_name_matches(s->name, name)) return s;
  }
  auto* s = static_cast<LoopState*>(mem_calloc(1, sizeof(LoopState)));
  var_store_name(s->name, name);
  s->next = frame->loops;
  frame->loops = s;
  return s;
}

// The record lives in the frame frame_select_for_name picks (the global frame for an '@'
// name), for the initialisation and every later read alike.
LoopState* loop_for_init(const char* name, double limit, double step) {
  // All checks come before the record is touched, so a rejected FOR leaves an earlier limit and
  // step unchanged.
  if (!std::isfinite(limit) || !std::isfinite(step)) rt_raise_error(kCoreMsgForLimitStep);
  if (step == 0) rt_raise_error(kCoreMsgForStepZero);
  var_check_scalar_name(name);
  LoopState* s = loop_state_get_or_create(frame_select_for_name(name), name);
  s->limit = limit;
  s->step = step;
  return s;
}

// Looks in one frame and does not walk outwards, so a GOSUBX callee does not find its caller's FOR
// record unless the name begins with '@'.
const LoopState* loop_state_lookup(const char* name) {
  VarFrame* f = frame_select_for_name(name);
  for (LoopState* s = f ? f->loops : nullptr; s; s = s->next) {
    if (var_name_matches(s->name, name)) return s;
  }
  return nullptr;
}

namespace {
const LoopState* loop_state_find(const char* name) {
  if (const LoopState* s = loop_state_lookup(name)) return s;
  rt_raise_error(kCoreMsgForState);
}
}  // namespace

double for_get_limit(const char* name) { return loop_state_find(name)->limit; }
double for_get_step(const char* name) { return loop_state_find(name)->step; }

// Tests the counter without moving it. With limit 1 and step -1, a counter of 0 is already past
// the limit and gives 0.
int for_in_range(const char* name) {
  const LoopState* s = loop_state_find(name);
  double v = var_get_number(name);
  return s->step > 0 ? (v <= s->limit) : (v >= s->limit);
}

int loop_next(const char* name) {
  double c = var_get_number(name);
  const LoopState* s = loop_state_find(name);
  double n = 0;
  int more = loop_advance(s, c, &n);
  // The new value is stored even when the loop ends: with limit 3 and step 1, a counter of 3
  // becomes 4 and the result is 0.
  var_set_number(name, n);
  return more;
}

int loop_advance_checked(const LoopState* s, double c, double* next) {
  const double limit = s->limit;
  const double step = s->step;
  if (!std::isfinite(c)) rt_raise_error(kCoreMsgForCounterFinite);
  double n = c + step;
  if (!std::isfinite(n)) rt_raise_error(kCoreMsgForCounterOverflow);
  // Happens when the step is lost in rounding, as with 1e16 + 1, which gives 1e16 again; the loop
  // would never end.
  if (n == c) rt_raise_error(kCoreMsgForCounterStuck);
  // Fractional steps accumulate rounding: a counter that lands within a few units in the
  // last place of the limit is put exactly on it, so the last iteration is not lost.
  if (!(is_whole(c) && is_whole(limit) && is_whole(step))) {
    double room = std::fmax(std::fmax(spacing(c), spacing(step)), std::fmax(spacing(n), spacing(limit)));
    // Four spacings of the largest value involved, but at most a quarter step, so a very small
    // step cannot be mistaken for rounding. With c = 0.2, step 0.1 and limit 0.3, n is about
    // 5.6e-17 too high, within the tolerance of about 2.2e-16, so it becomes 0.3 and that
    // iteration runs.
    double tol = std::fmin(std::fabs(step) * 0.25, 4.0 * room);
    bool before = (step > 0 && limit > c) || (step < 0 && c > limit);
    if (before && std::fabs(n - limit) <= tol) n = limit;
  }
  *next = n;
  return step > 0 ? (n <= limit) : (n >= limit);
}

void loop_push(int32_t continue_state, int32_t exit_state) {
  if (g_loops.depth >= kLoopMaxDepth) rt_raise_error(kCoreMsgLoopOverflow);
  g_loops.continue_state[g_loops.depth] = continue_state;
  g_loops.exit_state[g_loops.depth] = exit_state;
  g_loops.depth += 1;
}

void loop_pop() {
  if (g_loops.depth <= 0) rt_raise_error(kCoreMsgLoopUnderflow);
  g_loops.depth -= 1;
}

void loop_pop_n(int32_t n) {
  // The sign is ignored, so -2 pops two loops. Widening first matters for INT32_MIN, whose
  // magnitude does not fit in 32 bits.
  int64_t k = std::llabs(static_cast<long long>(n));
  if (k == 0) return;
  if (k > g_loops.depth) rt_raise_error(kCoreMsgLoopUnderflow);
  g_loops.depth -= static_cast<int32_t>(k);
}

void loop_reset() { g_loops.depth = 0; }

int32_t loop_depth() { return g_loops.depth; }

// Leaves the depth alone, because the innermost loop is still active after CONTINUE.
int32_t loop_continue_target() {
  if (g_loops.depth <= 0) rt_raise_error(kCoreMsgContinueOutside);
  return g_loops.continue_state[g_loops.depth - 1];
}

// Leaves |n| loops, or all of them for 0, and returns the exit state of the outermost loop left.
// At depth 3, n = 2 lowers the depth to 1 and returns exit_state[1], the exit of the second loop.
int32_t loop_break_target(double n) {
  if (g_loops.depth <= 0) rt_raise_error(kCoreMsgBreakOutside);
  if (n == 0) {
    g_loops.depth = 0;
    return g_loops.exit_state[0];
  }
  double k = std::fabs(n);
  // Written as a negated comparison so that NaN is rejected too. Passing it bounds k by the depth,
  // which keeps the cast and the index below in range.
  if (!(k <= static_cast<double>(g_loops.depth)) || !is_whole(k)) {
    rt_raise_error(kCoreMsgBreakDepth);
  }
  g_loops.depth -= static_cast<int32_t>(k);
  return g_loops.exit_state[g_loops.depth];
}

void loop_state_free_list(LoopState* head) {
  while (head) {
    LoopState* next = head->next;
    mem_free(head);
    head = next;
  }
}
