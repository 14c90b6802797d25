// GOSUB/GOSUBX and loops: overflow wording, return checks, argument registers and their
// save stack, PARAMTYPE, the loop stack with BREAK/CONTINUE, FOR/NEXT with snapping, and
// small BASIC-shaped programs run through the statement driver.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/program.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// PARAMTYPE answers 0 for a register holding this NaN and for this NaN as a position, while FOR
// rejects it as start, limit or counter.
const double kNull = std::nan("");

// Gives each test a fresh runtime and working directory, and drops what a test leaves on the
// stacks. LoopsLeftOpenBySubroutineAreDroppedAtReturn, for one, ends with its outer loop still
// pushed. The death tests use the same fixture under another name, and their fatal calls happen in
// a child process, so that state never reaches the parent.
class Gosub : public orvtest::RuntimeWorkDirTest {
 protected:
  void TearDown() override {
    gosub_clear_all();
    loop_reset();
    RuntimeWorkDirTest::TearDown();
  }
};

using GosubDeath = Gosub;

// A GOSUB as the compiled program performs it.
void call_gosub(int32_t target, int32_t return_state) {
  // The check must come before the push and needs the target, because the wording of the overflow
  // error depends on how many open levels already share it.
  gosub_check_overflow(target);
  gosub_push_level(kGosubKindGosub, return_state, target, 0, nullptr);
}

// A GOSUBX with plain numeric arguments, up to the jump.
void call_gosubx(int32_t target, int32_t return_state, std::initializer_list<double> args) {
  gosub_check_overflow(target);
  // The caller's registers are saved before the loop below overwrites them; gosub_pop_args in
  // do_returnx brings them back.
  gosub_push_args();
  int32_t i = 0;
  for (double a : args) gosub_set_register_number(i++, a);
  // After the loop i equals the number of arguments: {7} puts 7 in register 0 and sets the count
  // to 1, and an empty list sets it to 0.
  gosub_set_arg_count(i);
  gosub_push_level(kGosubKindGosubx, return_state, target, 0, nullptr);
  // A GOSUBX needs both a level and a frame. With the level alone, gosub_check_return reports an
  // invalid call context, as ReturnChecks shows.
  gosub_push_frame();
  frame_current()->gosubx_marker = 1;
}

// RETURNX as the compiled program performs it; returns the state to continue at.
int32_t do_returnx() {
  // Undoes call_gosubx in an order that matters. The check runs while level and frame are both
  // present, and the loop depth is restored while the level still exists, since without one that
  // call is fatal. Then the frame goes, the caller's registers return, and the level is popped
  // last because it yields the state to continue at.
  gosub_check_return(kGosubKindGosubx);
  gosub_restore_loop_depth();
  gosub_returnx();
  gosub_pop_args();
  return gosub_pop_level();
}

// FOR v = s TO l STEP t: true when the body is entered (the loop level is then pushed).
bool for_enter(const char* v, double s, double l, double t, int32_t next_state, int32_t after) {
  // The start value is stored before the loop state is made, so a loop that is never entered still
  // leaves its variable at the start: 5 TO 1 STEP 1 ends with 5.
  var_set_number(v, for_check_start(s));
  loop_for_init(v, l, t);
  double step = for_get_step(v);
  double value = var_get_number(v);
  // The sign of the step picks the direction of the comparison, and equality enters, so 1e308 TO
  // 1e308 runs its body. For 5 TO 1 STEP 1 the test is 1 >= 5, which is false. Nothing is pushed
  // in that case, so the caller must not call loop_pop.
  bool enter = (step > 0 && for_get_limit(v) >= value) || (step < 0 && value >= for_get_limit(v));
  if (enter) loop_push(next_state, after);
  return enter;
}

// Lets the tests compare values as text, so that a counter one rounding error away from 1.1 is
// seen as different without writing out exact doubles.
std::string shortest(double x) {
  char buf[64];
  format_number_shortest(buf, sizeof buf, x);
  return buf;
}

const ProgramSite kSite = {"/src/bas/t.bas", "t.bas", "/src/bas"};

// Runs a statement table as a whole program and returns its status. The death tests hand that
// status to std::exit, because EXPECT_EXIT needs the child process to end. The argument is a
// writable array, as argv takes non-const strings, and the list ends in a null pointer.
int run(const StatementDef* st, int32_t n) {
  static char arg0[] = "t";
  static char* argv[] = {arg0, nullptr};
  ProgramDef p{kSite, st, n};
  return rt_program_run(p, 1, argv);
}

}  // namespace

// --- GOSUB levels -----------------------------------------------------------------------

TEST_F(GosubDeath, The257thNestedCallToOneTargetMayBeInfinite) {
  // All 256 levels that fit have target 10, so the check before the 257th push finds every one of
  // them repeating and chooses the "infinite" wording.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 257; ++i) call_gosub(10, 20);
      },
      ::testing::ExitedWithCode(1),
      "GOSUB stack overflow / recursive processing may be infinite / 【実行時エラー】再帰処理が無限になっている可能性があります。");
}

TEST_F(GosubDeath, OverflowWithFewRepeatsMayBeTooDeep) {
  // Passes 0 to 6 all use target 105 and passes 7 to 255 use 107 to 355, once each. The stack is
  // as full as in the test above, but only seven levels match the last call, which selects the
  // "too deep" wording.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 256; ++i) call_gosub(100 + (i < 7 ? 5 : i), 1);
        call_gosub(105, 1);  // seven earlier levels share this target
      },
      ::testing::ExitedWithCode(1),
      "GOSUB stack overflow / recursive processing may be too deep / 【実行時エラー】再帰処理が深すぎる可能性があります。");
}

// Each level gets its own return state, 1000 to 1255, so popping them from 1255 downwards proves
// last-in, first-out order as well as the capacity.
TEST_F(Gosub, TwoHundredFiftySixLevelsFit) {
  for (int i = 0; i < 256; ++i) call_gosub(10, 1000 + i);
  EXPECT_EQ(gosub_stack()->depth, 256);
  for (int i = 255; i >= 0; --i) {
    gosub_check_return(kGosubKindGosub);
    gosub_restore_loop_depth();
    EXPECT_EQ(gosub_pop_level(), 1000 + i);
  }
}

// Each row is a lambda without captures, turned into a plain function pointer by the unary plus so
// that it fits the struct. EXPECT_EXIT runs each row in its own child process, so levels pushed by
// one row are not there for the next. The last four rows call the single steps of a return on
// empty stacks, where each step has its own error.
TEST_F(GosubDeath, ReturnChecks) {
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {+[] { gosub_check_return(kGosubKindGosub); },
       "RETURN without GOSUB / RETURNに対応する呼び出しがありません。"},
      {+[] { gosub_check_return(kGosubKindGosubx); },
       "RETURNX without GOSUBX / RETURNXに対応する呼び出しがありません。"},
      {+[] {
         call_gosubx(10, 1, {});
         gosub_check_return(kGosubKindGosub);
       },
       "RETURN requires GOSUB / 戻り命令不一致: GOSUBXにはRETURNXを使用してください。"},
      {+[] {
         call_gosub(10, 1);
         gosub_check_return(kGosubKindGosubx);
       },
       "RETURNX requires GOSUBX / 戻り命令不一致: GOSUBにはRETURNを使用してください。"},
      {+[] {
         gosub_push_level(kGosubKindGosubx, 1, 10, 0, nullptr);  // a level without its frame
         gosub_check_return(kGosubKindGosubx);
       },
       "RETURNX invalid call context / RETURNXの呼び出し状態が不正です。"},
      {+[] { gosub_returnx(); }, "GOSUBX Stack Underflow"},
      {+[] { gosub_pop_args(); }, "GOSUBX Args Stack Underflow"},
      {+[] { gosub_restore_loop_depth(); }, "Invalid return loop context"},
      {+[] { gosub_pop_level(); }, "RETURN without GOSUB"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

TEST_F(GosubDeath, FrameAndArgumentStackLimits) {
  // The frame limit is reported by gosub_check_overflow, although no GOSUB level is open here: the
  // 1023 pushes themselves succeed.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 1023; ++i) gosub_push_frame();  // 1024 frames with the global one
        gosub_check_overflow(10);
      },
      ::testing::ExitedWithCode(1), "GOSUBX Stack Overflow");
  // Saving arguments has its own limit, enforced by the push itself: 1024 saves fit and the next
  // one is fatal.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 1024; ++i) gosub_push_args();
        gosub_push_args();
      },
      ::testing::ExitedWithCode(1), "GOSUBX Args Stack Overflow");
}

TEST_F(GosubDeath, SubroutineThatBreaksTheCallersLoop) {
  // The call is made at loop depth 1 and the break lowers it to 0. A return can drop loops opened
  // since the call, but cannot bring back one that is gone, so restoring the depth is fatal.
  EXPECT_EXIT(
      {
        loop_push(1, 2);
        call_gosub(10, 3);
        loop_break_target(1);  // leaves the caller's loop from inside the subroutine
        gosub_check_return(kGosubKindGosub);
        gosub_restore_loop_depth();
      },
      ::testing::ExitedWithCode(1),
      "Caller loop context was removed before return / 呼び出し元のループ情報が復帰前に失われました。");
}

TEST_F(Gosub, LoopsLeftOpenBySubroutineAreDroppedAtReturn) {
  loop_push(1, 2);
  call_gosub(10, 3);
  loop_push(4, 5);
  loop_push(6, 7);
  gosub_check_return(kGosubKindGosub);
  // The depth was 1 at the call and is 3 now, so the two loops opened in the subroutine are
  // dropped and the caller's loop stays.
  gosub_restore_loop_depth();
  EXPECT_EQ(loop_depth(), 1);
  EXPECT_EQ(gosub_pop_level(), 3);
}

// --- GOSUBX registers and frames -----------------------------------------------------

TEST_F(Gosub, RegistersAreSavedAndRestoredAcrossCalls) {
  // Register 0 changes from text to number and the count from 2 to 1 during the call, so the
  // checks after the return would notice if value, kind or count were not restored. Registers
  // count from 0 but PARAMTYPE positions from 1, so cmd_paramtype(1) looks at register 0.
  gosub_set_register_text(0, "outer", kRegPlain);
  gosub_set_register_number(1, 2);
  gosub_set_arg_count(2);
  call_gosubx(50, 9, {7});
  EXPECT_EQ(gosub_arg_count(), 1);
  EXPECT_EQ(gosub_register(0)->number, 7);
  EXPECT_EQ(cmd_paramtype(1), 1);
  EXPECT_EQ(frame_count(), 2);
  EXPECT_EQ(do_returnx(), 9);
  EXPECT_EQ(frame_count(), 1);
  EXPECT_EQ(gosub_arg_count(), 2);
  EXPECT_STREQ(gosub_register(0)->text, "outer");
  EXPECT_EQ(cmd_paramtype(1), 2);
}

TEST_F(Gosub, ReturnRegisterAndReturnedArrayReachTheCaller) {
  VarFrame* caller = frame_current();
  call_gosubx(50, 9, {});
  var_set_number("RETURN_REG", 42);
  frame_current()->return_kind = 1;
  ArrayDesc* r = cmd_dim("out", 2);
  array_set_number_at("out", 1, 5);
  // The record r belongs to the frame that RETURNX takes away, so the store pointer is kept apart
  // for the comparison after the return.
  ArrayStore* storage = r->store;
  frame_current()->array_return_flag = 1;
  frame_current()->array_return_kind = 3;
  var_store_name(frame_current()->array_return_name, "out");
  do_returnx();
  EXPECT_EQ(frame_current(), caller);
  EXPECT_EQ(var_get_number("return_reg"), 42);
  EXPECT_EQ(caller->return_kind, 1);
  EXPECT_EQ(caller->array_return_flag, 1);
  EXPECT_EQ(caller->array_return_kind, 3);
  // The caller does not see the array as "out": it arrives under one fixed name, which is also
  // written into the caller's array_return_name.
  EXPECT_STREQ(caller->array_return_name, "__RETURNX_ARRAY_REG__");
  ArrayDesc* got = array_find("__RETURNX_ARRAY_REG__");
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->store, storage);  // shared, not copied
  EXPECT_EQ(array_get_number_at("__RETURNX_ARRAY_REG__", 1), 5);
}

// A marker is text that starts with byte 0x1E, which tells it from ordinary strings. In an array
// marker S stands for flag 1 and N for flag 0.
TEST_F(Gosub, Markers) {
  EXPECT_EQ(std::string(gosub_hash_marker("h")), std::string("\x1EOVLNDHASH:h"));
  EXPECT_EQ(std::string(gosub_array_marker("a", 1)), std::string("\x1EOVLNDARRAY:S:a"));
  EXPECT_EQ(std::string(gosub_array_marker("pic", 0)), std::string("\x1EOVLNDARRAY:N:pic"));
  // Eight bytes hold seven characters and the terminator, which is why "averylongname" comes back
  // as "averylo".
  char name[8];
  int flag = -1;
  EXPECT_TRUE(gosub_parse_array_marker("\x1EOVLNDARRAY:S:abc", name, sizeof name, &flag));
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(gosub_parse_hash_marker("\x1EOVLNDHASH:averylongname", name, sizeof name));
  EXPECT_STREQ(name, "averylo");  // cut to the buffer
  // Three refusals: a type letter other than S or N, a missing 0x1E byte, and a missing colon.
  // Afterwards the buffer is empty and no longer holds the earlier "averylo".
  EXPECT_FALSE(gosub_parse_array_marker("\x1EOVLNDARRAY:X:abc", name, sizeof name, &flag));
  EXPECT_FALSE(gosub_parse_array_marker("OVLNDARRAY:N:abc", name, sizeof name, &flag));
  EXPECT_FALSE(gosub_parse_hash_marker("\x1EOVLNDHASH", name, sizeof name));
  EXPECT_STREQ(name, "");
}

TEST_F(Gosub, ParamType) {
  // This array has the same size as "nums" but a width and height as well, and PARAMTYPE answers 7
  // for it where "nums" gives 4.
  ArrayDesc* pic = cmd_dim("pic", 3);
  pic->width = 1;
  pic->height = 1;
  cmd_dim("nums", 3);
  hash_set_number("h", "k", 1);
  gosub_push_args();
  gosub_set_register_number(0, 3);
  gosub_set_register_text(1, "plain", kRegPlain);
  gosub_set_register_text(2, gosub_array_marker("nums", 0), kRegArray);
  gosub_set_register_text(3, gosub_hash_marker("h"), kRegHash);
  gosub_set_register_text(4, gosub_array_marker("s$", 1), kRegArray);
  gosub_set_register_text(5, gosub_array_marker("pic", 0), kRegArray);
  gosub_set_register_number(6, kNull);
  // A marker counts only when the register kind agrees with it. This hash marker under kRegArray
  // is reported as plain text, type 2.
  gosub_set_register_text(7, gosub_hash_marker("h"), kRegArray);  // kind does not match
  // No array of this name was dimensioned, yet position 9 gives 4: the N in the marker is enough
  // for a numeric array. The same holds for "s$", which gives 6 through its S.
  gosub_set_register_text(8, gosub_array_marker("gone", 0), kRegArray);
  gosub_set_arg_count(9);
  gosub_push_frame();
  struct Case {
    double position;
    double type;
  } cases[] = {{1, 1}, {1.9, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 0},
               {8, 2}, {9, 4}, {0, 0}, {10, 0}, {-1, 0}, {kNull, 0}};
  for (const Case& c : cases) EXPECT_EQ(cmd_paramtype(c.position), c.type) << c.position;
}

TEST_F(GosubDeath, ParamTypePositionChecks) {
  EXPECT_EXIT(cmd_paramtype(INFINITY), ::testing::ExitedWithCode(1), "PARAMTYPE position must be finite");
  // 3e9 is above 2147483647, the largest 32-bit integer. Unlike an ordinary position with no
  // argument, it is fatal.
  EXPECT_EXIT(cmd_paramtype(3e9), ::testing::ExitedWithCode(1), "PARAMTYPE position is outside the integer range");
}

TEST_F(Gosub, ByReferenceArrayParameterIsVisibleToTheCaller) {
  cmd_dim("data", 3);
  // The caller's frame is remembered before the new one is pushed, because the binding needs both:
  // "p" is made in the callee and refers to "data" in the caller.
  VarFrame* caller = frame_current();
  gosub_check_overflow(50);
  gosub_push_args();
  gosub_set_register_text(0, gosub_array_marker("data", 0), kRegArray);
  gosub_set_arg_count(1);
  gosub_push_level(kGosubKindGosubx, 9, 50, 0, nullptr);
  gosub_push_frame();
  frame_current()->gosubx_marker = 1;
  gosub_bind_array_param(frame_current(), "p", caller, "data");
  array_set_number_at("p", 2, 8);
  do_returnx();
  EXPECT_EQ(array_get_number_at("data", 2), 8);
  EXPECT_EQ(array_find("p"), nullptr);
}

// --- Loops -------------------------------------------------------------------------------

TEST_F(Gosub, BreakAndContinueTargets) {
  // The first value is where CONTINUE goes, the second where BREAK goes. BREAK 2 removes the inner
  // and the middle loop and returns the middle one's exit, 21, leaving depth 1.
  loop_push(10, 11);  // outer
  loop_push(20, 21);
  loop_push(30, 31);  // inner
  EXPECT_EQ(loop_continue_target(), 30);
  EXPECT_EQ(loop_depth(), 3);
  EXPECT_EQ(loop_break_target(2), 21);  // the second loop from the innermost
  EXPECT_EQ(loop_depth(), 1);
  loop_push(20, 21);
  EXPECT_EQ(loop_break_target(-1), 21);
  loop_push(20, 21);
  EXPECT_EQ(loop_break_target(0), 11);  // every loop
  EXPECT_EQ(loop_depth(), 0);
  loop_push(1, 2);
  loop_push(3, 4);
  // A negative count works by its size, so -2 removes both loops. A count of 0 on an empty stack
  // is accepted, whereas a plain loop_pop there is fatal.
  loop_pop_n(-2);
  EXPECT_EQ(loop_depth(), 0);
  loop_pop_n(0);
}

TEST_F(GosubDeath, LoopStackErrors) {
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {+[] { loop_break_target(1); }, "BREAK outside loop"},
      {+[] { loop_continue_target(); }, "CONTINUE outside loop"},
      {+[] { loop_pop(); }, "Loop stack underflow"},
      {+[] {
         loop_push(1, 2);
         loop_pop_n(2);
       },
       "Loop stack underflow"},
      {+[] {
         loop_push(1, 2);
         loop_push(3, 4);
         // A depth beyond the open loops is an error and is not cut down to two. Only 0 means
         // every loop.
         loop_break_target(3);
       },
       "BREAK depth exceeds loop nesting"},
      {+[] {
         for (int i = 0; i < 257; ++i) loop_push(1, 2);
       },
       "Loop stack overflow"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

// The fractional rows need the counter to snap to clean values. Plain addition of 0.1 gives
// 0.9999999999999999 after ten steps, and 0.30000000000000004 after three, which would miss the
// last run of 0 TO 0.3. The expected texts "1" and "0.3" rule both out. In the row with no runs,
// last stays empty.
TEST_F(Gosub, ForNextCountsAndFinalValues) {
  struct Case {
    double start, limit, step;
    int runs;
    const char* last;   // value in the last iteration
    const char* after;  // value after the loop
  } cases[] = {
      {0, 1, 0.1, 11, "1", "1.1"},
      {1, 10, 3, 4, "10", "13"},
      {5, 1, 1, 0, "", "5"},
      {1, 0, -0.25, 5, "0", "-0.25"},
      {0, 0.3, 0.1, 4, "0.3", "0.4"},
      {-1, 1, 0.2, 11, "1", "1.2"},
  };
  // NEXT by name, and NEXT as compiled code does it with the record found once: the
  // counter read, loop_advance on the record, the counter stored.
  auto next_by_record = [](const char* v) {
    const LoopState* s = loop_state_lookup(v);
    EXPECT_NE(s, nullptr);
    double n = 0;
    // The next value is written even when the loop is over, and it is stored either way. That is
    // how v becomes 1.1 after 0 TO 1 STEP 0.1.
    int more = loop_advance(s, var_get_number(v), &n);
    var_set_number(v, n);
    return more;
  };
  for (bool by_record : {false, true}) {
    for (const Case& c : cases) {
      int runs = 0;
      std::string last;
      if (for_enter("v", c.start, c.limit, c.step, 1, 2)) {
        do {
          ++runs;
          last = shortest(var_get_number("v"));
        } while (by_record ? next_by_record("v") : loop_next("v"));
        // NEXT reports the end but leaves the loop level in place, so whoever ran the loop pops
        // it, and only if it was entered. The depth check below covers both cases.
        loop_pop();
      }
      SCOPED_TRACE(by_record ? "by record" : "by name");
      EXPECT_EQ(runs, c.runs) << c.start << " TO " << c.limit << " STEP " << c.step;
      EXPECT_EQ(last, c.last) << c.start << " TO " << c.limit << " STEP " << c.step;
      EXPECT_EQ(shortest(var_get_number("v")), c.after) << c.start << " TO " << c.limit;
      EXPECT_EQ(loop_depth(), 0);
    }
  }
  // Looking up a name that had no FOR gives null, whereas for_get_limit on such a name is fatal.
  EXPECT_EQ(loop_state_lookup("never_a_for_variable"), nullptr);
}

TEST_F(Gosub, InlineNextStepAgreesWithTheCheckedStep) {
  // 2 to the power 52, from which doubles no longer carry a fraction. The rows lie on both sides
  // of it and also cover negative zero, fractional values, a limit just below 3 and a step leading
  // away from the limit.
  constexpr double kTwo52 = 4503599627370496.0;
  struct Case {
    double c, limit, step;
  } cases[] = {
      {0, 3, 1},           {3, 3, 1},           {4, 3, 1},           {-0.0, 3, 1},
      {7, 0, -1},          {1, 0, -1},          {0, 0, -1},          {-5, 100, 7},
      {kTwo52 - 2, kTwo52, 1},                  {kTwo52, kTwo52 + 4, 2},
      {-kTwo52 + 1, 0, -1},                     {0, kTwo52 * 4, kTwo52 - 1},
      {0.5, 3, 1},         {0, 3, 0.5},         {0, 2.9999999999999996, 1},
      {2.9, 3, 0.1},       {1, 1e300, 1},       {0, 3, -1},
  };
  for (const Case& c : cases) {
    LoopState* s = loop_for_init("v", c.limit, c.step);
    // The two start values differ, so a function that failed to write its result would show up as
    // a mismatch.
    double inline_next = -1, checked_next = -2;
    const int inline_more = loop_advance(s, c.c, &inline_next);
    const int checked_more = loop_advance_checked(s, c.c, &checked_next);
    EXPECT_EQ(inline_more, checked_more) << c.c << " TO " << c.limit << " STEP " << c.step;
    // The bits are compared because == treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::bit_cast<uint64_t>(inline_next), std::bit_cast<uint64_t>(checked_next))
        << c.c << " TO " << c.limit << " STEP " << c.step;
  }
}

TEST_F(Gosub, ForStateIsPerFrameAndGlobalForAtNames) {
  loop_for_init("i", 10, 1);
  loop_for_init("@g", 5, 2);
  gosub_push_frame();
  // The callee's "i" gets its own state with limit 3, and the caller's limit of 10 is back once
  // the frame is gone. "@g" is global, so its step is found from inside the call too.
  loop_for_init("i", 3, -1);
  EXPECT_EQ(for_get_limit("i"), 3);
  EXPECT_EQ(for_get_step("@g"), 2);
  gosub_returnx();
  EXPECT_EQ(for_get_limit("i"), 10);
  var_set_number("i", 10);
  EXPECT_TRUE(for_in_range("i"));
  var_set_number("i", 11);
  EXPECT_FALSE(for_in_range("i"));
}

TEST_F(GosubDeath, ForErrors) {
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {+[] { for_check_start(kNull); }, "FOR requires finite start / FORの開始値は有限値が必要です。"},
      {+[] { for_check_start(-INFINITY); }, "FOR requires finite start"},
      {+[] { loop_for_init("v", kNull, 1); }, "FOR requires finite limit and STEP"},
      {+[] { loop_for_init("v", 1, INFINITY); }, "FOR requires finite limit and STEP"},
      {+[] { loop_for_init("v", 1, 0); }, "FOR STEP cannot be zero"},
      {+[] { loop_for_init("1v", 1, 1); }, "Invalid scalar name"},
      {+[] { for_get_limit("never"); }, "FOR/NEXT state not found"},
      {+[] {
         // At 1e16 neighbouring doubles are 2 apart, so adding 1 rounds back to 1e16 and the loop
         // would never end.
         for_enter("v", 1e16, 1e16 + 10, 1, 1, 2);
         loop_next("v");
       },
       "FOR counter cannot advance / STEPを加えてもFOR変数が変化しません。"},
      {+[] {
         for_enter("v", 0, 10, 1, 1, 2);
         var_set_number("v", kNull);
         loop_next("v");
       },
       "FOR counter must be finite"},
      {+[] {
         // The loop is entered because start equals limit, and the first NEXT then computes 2e308,
         // which is more than a double can hold.
         for_enter("v", 1e308, 1e308, 1e308, 1, 2);
         loop_next("v");
       },
       "FOR counter overflow / FORの加算結果が有限値ではありません。"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

// --- Programs through the statement driver ------------------------------------------------

TEST(GosubProgram, FractionalForLoopRunsElevenTimes) {
  orvtest::ScopedWorkDir dir;
  // 10 n = 0 : FOR v = 0 TO 1 STEP 0.1
  // 20 n = n + 1
  // 30 NEXT v
  // 40 report n and v, END
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         var_set_number("n", 0);
         // The expected report needs target 2 to reach the second statement, 20, and 4 to reach
         // the fourth, 40. The jump in statement 30 uses the statement number itself.
         program_goto(for_enter("v", 0, 1, 0.1, 30, 4) ? 2 : 4);
       }},
      {20, +[] {
         rt_statement_enter(20);
         var_set_number("n", var_get_number("n") + 1);
       }},
      {30, +[] {
         rt_statement_enter(30);
         // The jump goes to the body and not to the FOR in statement 10, which would start v and n
         // again. When the loop is over, the level is popped and control falls through to 40.
         if (loop_next("v")) {
           program_goto(20);
         } else {
           loop_pop();
         }
       }},
      {40, +[] {
         rt_statement_enter(40);
         std::fprintf(stderr, "n=%s v=%s\n", shortest(var_get_number("n")).c_str(),
                      shortest(var_get_number("v")).c_str());
         program_end();
       }},
  };
  // The anchors require the report to be all that appears on stderr, so an unexpected runtime
  // message would fail the test too.
  EXPECT_EXIT(std::exit(run(st, 4)), ::testing::ExitedWithCode(0), "^n=11 v=1.1\n$");
}

TEST(GosubProgram, BreakTwoLeavesBothLoopsAndContinueAdvances) {
  orvtest::ScopedWorkDir dir;
  // 10 FOR i = 1 TO 3
  // 20   FOR j = 1 TO 3
  // 30     IF j = 2 THEN CONTINUE
  // 40     s = s + 10 * i + j : IF i = 2 THEN BREAK 2
  // 50   NEXT j
  // 60 NEXT i
  // 70 report s, i, j, END
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         var_set_number("s", 0);
         // CONTINUE in this loop leads to its NEXT at 60, and BREAK to the seventh statement, 70,
         // which is also where a loop that is not entered goes.
         program_goto(for_enter("i", 1, 3, 1, 60, 7) ? 2 : 7);
       }},
      {20, +[] {
         rt_statement_enter(20);
         program_goto(for_enter("j", 1, 3, 1, 50, 6) ? 3 : 6);
       }},
      {30, +[] {
         rt_statement_enter(30);
         // The loop level stays on the stack, since the NEXT at 50 still has to advance j. For
         // other values of j control falls through to 40.
         if (var_get_number("j") == 2) program_goto(loop_continue_target());
       }},
      {40, +[] {
         rt_statement_enter(40);
         var_set_number("s", var_get_number("s") + 10 * var_get_number("i") + var_get_number("j"));
         // Both levels are removed and the outer loop's exit is the target. Neither NEXT runs, so
         // i and j keep the values 2 and 1 that the report shows.
         if (var_get_number("i") == 2) program_goto(loop_break_target(2));
       }},
      {50, +[] {
         rt_statement_enter(50);
         if (loop_next("j")) {
           program_goto(3);
         } else {
           loop_pop();
         }
       }},
      {60, +[] {
         rt_statement_enter(60);
         if (loop_next("i")) {
           program_goto(2);
         } else {
           loop_pop();
         }
       }},
      {70, +[] {
         rt_statement_enter(70);
         std::fprintf(stderr, "s=%g i=%g j=%g depth=%d\n", var_get_number("s"), var_get_number("i"),
                      var_get_number("j"), loop_depth());
         program_end();
       }},
  };
  // i=1: j=1 (11), j=2 skipped, j=3 (13); i=2: j=1 (21) then BREAK 2.
  EXPECT_EXIT(std::exit(run(st, 7)), ::testing::ExitedWithCode(0), "^s=45 i=2 j=1 depth=0\n$");
}

TEST(GosubProgram, RecursiveGosubStopsAtTheLimit) {
  orvtest::ScopedWorkDir dir;
  // 10 GOSUB 10
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         // Every pass adds a level that is never returned from. All have target 10, so the 257th
         // call stops with the "infinite" wording.
         call_gosub(10, 2);
         program_goto(10);
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(1), "recursive processing may be infinite");
}

TEST(GosubProgram, EndInsideGosubxReturnsToTheCaller) {
  orvtest::ScopedWorkDir dir;
  // 10 DIM d(2) : GOSUBX 100, d()
  // 20 report d(1), END
  // 100 p(1) = 6 : END   (END inside the call acts as RETURNX)
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         cmd_dim("d", 2);
         gosub_check_overflow(100);
         gosub_push_args();
         gosub_set_register_text(0, gosub_array_marker("d", 0), kRegArray);
         gosub_set_arg_count(1);
         gosub_push_level(kGosubKindGosubx, 2, 100, 10, nullptr);
         // Taken before the push, after which frame_current() is the callee's frame.
         VarFrame* caller = frame_current();
         gosub_push_frame();
         frame_current()->gosubx_marker = 1;
         gosub_bind_array_param(frame_current(), "p", caller, "d");
         program_goto(100);
       }},
      {20, +[] {
         rt_statement_enter(20);
         std::fprintf(stderr, "d1=%g frames=%d\n", array_get_number_at("d", 1), frame_count());
         program_end();
       }},
      {100, +[] {
         rt_statement_enter(100);
         array_set_number_at("p", 1, 6);
         // With a GOSUBX level open, END goes back to return state 2, so statement 20 runs and its
         // own END finishes the program. The report shows both effects: d(1) is 6 through the
         // shared array, and only the global frame is left.
         program_end();
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 3)), ::testing::ExitedWithCode(0), "^d1=6 frames=1\n$");
}
