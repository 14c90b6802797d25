// The statement driver as a compiled program runs it: dispatch by index and by BASIC
// line, the missing-state exit, END, running off the end, ARGS and start-up records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/startup.h"
#include "runtime/core/temps.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

const ProgramSite kSite = {"/src/bas/test.bas", "test.bas", "/src/bas"};

char* kArgv0[] = {const_cast<char*>("prog"), nullptr};

// Starts the process as a compiled program does (exit handlers, signal handlers, memory
// limit): only ever called in a child, never in the test process itself.
int run(const StatementDef* st, int32_t n, int argc = 1, char** argv = kArgv0) {
  ProgramDef p{kSite, st, n};
  return rt_program_run(p, argc, argv);
}

}  // namespace

using ProgramDeath = orvtest::RuntimeTest;
using Program = orvtest::RuntimeTest;

TEST_F(ProgramDeath, MissingStateReportsLineNotFound) {
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); program_goto(999); }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(1), "^Line 999 not found\n$");
}

TEST_F(ProgramDeath, StatesOutsideTableAreNotFound) {
  const int32_t bad[] = {-5, 2, 99, 101};
  for (int32_t s : bad) {
    static int32_t target;
    target = s;
    static const StatementDef st[] = {
        {100, +[] { rt_statement_enter(100); program_goto(target); }},
    };
    std::string expect = "^Line " + std::to_string(s) + " not found\n$";
    EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(1), expect) << s;
  }
}

TEST_F(ProgramDeath, RunningOffTheEndExitsZero) {
  static const StatementDef st[] = {
      {10, +[] { rt_statement_enter(10); var_set_number("A", 1); }},
      {20, +[] { rt_statement_enter(20); var_set_number("B", var_get_number("A") + 1); }},
  };
  EXPECT_EXIT(std::exit(run(st, 2)), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramDeath, EndExitsZeroAndSkipsTheRest) {
  static const StatementDef st[] = {
      {10, +[] { rt_statement_enter(10); program_end(); }},
      {20, +[] { rt_statement_enter(20); std::fputs("not reached", stderr); program_goto(999); }},
  };
  EXPECT_EXIT(std::exit(run(st, 2)), ::testing::ExitedWithCode(0), "^$");
}

// Counts how often statement 2 runs and through which state; entering it by index and by
// line must run the same code and continue to the same next state.
TEST_F(Program, LineAndIndexReachTheSameStatement) {
  static int visits;
  static int32_t seen_lines[4];
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); program_goto(2); }},
      {110, +[] {
         rt_statement_enter(110);
         seen_lines[visits++] = rt_basic_line;
         var_set_number("N", var_get_number("N") == var_get_number("N") ? var_get_number("N") + 1 : 1);
         program_goto(3);
       }},
      {120, +[] {
         rt_statement_enter(120);
         program_goto(visits < 2 ? 110 : 0);
       }},
  };
  orvtest::expect_in_child([&] {
    visits = 0;
    EXPECT_EQ(run(st, 3), 0);
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(seen_lines[0], 110);
    EXPECT_EQ(seen_lines[1], 110);
    EXPECT_EQ(rt_basic_line, 120);
    EXPECT_STREQ(rt_source_path, "/src/bas/test.bas");
  });
}

// Code that differs between the two entries of one statement (the translator's hidden
// assignment targets) tells them apart by the state that selected the statement.
TEST_F(Program, RunningStateTellsIndexEntryFromLineEntry) {
  static int visits;
  static int32_t entered_by[2];
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); }},
      {110, +[] {
         rt_statement_enter(110);
         entered_by[visits++] = program_running_state();
         program_goto(visits < 2 ? 110 : 0);
       }},
  };
  orvtest::expect_in_child([&] {
    visits = 0;
    EXPECT_EQ(run(st, 2), 0);
    EXPECT_EQ(visits, 2);
    EXPECT_EQ(entered_by[0], 2);
    EXPECT_EQ(entered_by[1], 110);
  });
}

TEST_F(Program, StartupFillsArgsTableAndInputSources) {
  static const StatementDef st[] = {{100, +[] { rt_statement_enter(100); }}};
  orvtest::expect_in_child([&] {
    char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("in.png"),
                    const_cast<char*>("\xff\xfe"), nullptr};
    EXPECT_EQ(run(st, 1, 3, argv), 0);
    EXPECT_EQ(rt_argument_count(), 3);
    EXPECT_STREQ(rt_argument_text(1), "in.png");
    EXPECT_STREQ(rt_argument_text(2), "\xff\xfe");  // bytes pass unchanged
    EXPECT_EQ(frame_count(), 1);
    ASSERT_NE(frame_current(), nullptr);
    EXPECT_EQ(frame_current()->outer, nullptr);
    InputSourceTable* t = input_source_table();
    EXPECT_EQ(t->count, 3);
    EXPECT_EQ(t->default_source, 1);
    EXPECT_EQ(t->streams[0], stdin);
    EXPECT_EQ(t->paths[1], rt_argument_text(1));
    EXPECT_STREQ(rt_environment()->os_name, "Linux");
  });
}

TEST_F(Program, NoArgumentsGivesOneSourceOnStandardInput) {
  static const StatementDef st[] = {{100, +[] { rt_statement_enter(100); }}};
  orvtest::expect_in_child([&] {
    EXPECT_EQ(run(st, 1), 0);
    EXPECT_EQ(rt_argument_count(), 1);
    EXPECT_EQ(input_source_table()->count, 1);
    EXPECT_EQ(input_source_table()->default_source, 0);
  });
}

TEST_F(Program, LineOfStatementSearchesTheLineTable) {
  static const StatementDef st[] = {
      {100, +[] { rt_statement_enter(100); }},
      {250, +[] { rt_statement_enter(250); }},
  };
  orvtest::expect_in_child([&] {
    EXPECT_EQ(run(st, 2), 0);
    const char* src = nullptr;
    int32_t line = 0;
    rt_line_of_statement(2, &line, &src);
    EXPECT_EQ(line, 250);
    EXPECT_STREQ(src, "/src/bas/test.bas");
    rt_line_of_statement(7, &line, &src);
    EXPECT_EQ(line, 7);
    EXPECT_EQ(src, nullptr);
  });
}

// A counting loop that reads and writes scalars by name and makes a text temporary in
// every pass: after the first pass the statement loop allocates nothing that survives,
// and the temporaries are gone before each statement.
TEST_F(Program, LoopPassesDoNotGrowMemory) {
  static uint64_t used_after_first_pass;
  static uint64_t max_temps;
  static const StatementDef st[] = {
      {10, +[] { rt_statement_enter(10); var_set_number("I", 0); }},
      {20, +[] {
         rt_statement_enter(20);
         if (temp_block_count() > max_temps) max_temps = temp_block_count();
         var_set_string("T$", temp_copy_string("some text"));
         var_set_number("I", var_get_number("I") + 1);
         if (var_get_number("I") == 1) used_after_first_pass = mem_used_bytes();
         program_goto(rt_truth(rt_less(var_get_number("I"), 5000)) ? 20 : 30);
       }},
      {30, +[] { rt_statement_enter(30); program_end(); }},
  };
  orvtest::expect_in_child([&] {
    EXPECT_EQ(run(st, 3), 0);
    EXPECT_EQ(var_get_number("I"), 5000);
    EXPECT_EQ(max_temps, 0u);
    EXPECT_LE(mem_used_bytes(), used_after_first_pass);
    ProgramDef again{kSite, st, 3};
    EXPECT_EQ(rt_program_execute(again), 0);  // the loop alone, over the started process
    EXPECT_EQ(var_get_number("I"), 5000);
  });
}

// END inside a GOSUBX frame acts as RETURNX: the frame is dropped, the return register
// reaches the caller as NULL, and the program continues at the return state.
TEST_F(Program, EndInsideGosubxReturns) {
  static int32_t after_return_frames;
  static double after_return_reg;
  static const StatementDef st[] = {
      {100, +[] {  // GOSUBX 300, returning to statement 2
         rt_statement_enter(100);
         gosub_check_overflow(3);
         gosub_push_level(kGosubKindGosubx, 2, 3, 100, rt_source_path);
         gosub_push_args();
         gosub_push_frame();
         frame_current()->gosubx_marker = 1;
         frame_current()->caller_line = 100;
         program_goto(3);
       }},
      {200, +[] {
         rt_statement_enter(200);
         after_return_frames = frame_count();
         after_return_reg = var_get_number("RETURN_REG");
         program_end();
       }},
      {300, +[] {
         rt_statement_enter(300);
         var_set_number("RETURN_REG", 5);
         var_set_number("LOCAL", 1);
         program_end();
       }},
  };
  orvtest::expect_in_child([&] {
    EXPECT_EQ(run(st, 3), 0);
    EXPECT_EQ(after_return_frames, 1);
    EXPECT_TRUE(rt_is_null(after_return_reg));
    EXPECT_TRUE(rt_is_null(var_get_number("LOCAL")));
    EXPECT_EQ(gosub_stack()->depth, 0);
  });
}

TEST_F(ProgramDeath, EndInAGosubxFrameWithoutCallIsFatal) {
  orvtest::ScopedWorkDir work;
  static const StatementDef st[] = {
      {100, +[] {
         rt_statement_enter(100);
         gosub_push_frame();
         frame_current()->gosubx_marker = 1;
         program_end();
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(1), "BASIC line 100: RETURNX without GOSUBX");
}
