// Console interrupts end a compiled program in order: the message with the BASIC line on
// stderr and in "__BASIC_ERROR.log", exit 130 or 143; a second interrupt ends it at once.
// Also the control handler's event mapping, SIGPIPE and SIGXFSZ, SLEEP and WAIT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/core/frames.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/program.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// The log test expects the header "loop.bas (/src/bas)", which is built from the last two fields
// here, so changing either one changes the expected log text.
const ProgramSite kSite = {"/src/bas/loop.bas", "loop.bas", "/src/bas"};
char* kArgv0[] = {const_cast<char*>("prog"), nullptr};

// Wraps a statement table in a ProgramDef and runs it. n must equal the number of entries in st,
// because nothing here can check it. Callers pass the result to std::exit inside a child process,
// so the exit status is what gets tested.
int run(const StatementDef* st, int32_t n) {
  ProgramDef p{kSite, st, n};
  return rt_program_run(p, 1, kArgv0);
}

// A global, because the statement bodies are captureless lambdas turned into plain function
// pointers by the unary plus and so cannot capture the signal. It has to be set before the loop
// starts.
int g_signal_to_send = SIGINT;

// 100: i = i + 1   110: on the third pass the signal arrives   120: GOTO 100 (forever)
const StatementDef kLoop[] = {
    {100, +[] {
       rt_statement_enter(100);
       double i = var_get_number("i");
       // An unset variable reads as null, so the first pass stores 1 and later passes add to it:
       // 1, 2, 3.
       var_set_number("i", rt_is_null(i) ? 1 : i + 1);
     }},
    {110, +[] {
       rt_statement_enter(110);
       if (var_get_number("i") == 3) raise(g_signal_to_send);
     }},
    {120, +[] { rt_statement_enter(120); program_goto(100); }},
};

// Builds the expected text without its final newline, which callers add. It is compared byte for
// byte with the runtime's output, so the English and Japanese halves must both change together
// with the runtime.
std::string interrupt_message(const char* name, int line, int code) {
  return "Execution was interrupted by " + std::string(name) + " at BASIC line " + std::to_string(line) +
         ". Cleanup will be performed before exit (exit code " + std::to_string(code) +
         "). / 【強制中断】" + name + " を受信したためBASIC " + std::to_string(line) +
         "行で処理を中断します。終了前に解放処理を行います（終了コード" + std::to_string(code) + "）。";
}

}  // namespace

using InterruptDeath = orvtest::RuntimeTest;
using Interrupts = orvtest::RuntimeTest;

// SIGHUP and SIGQUIT are expected to be reported as SIGTERM with its code. The codes are 128 plus
// the signal number: 128 + 2 = 130 and 128 + 15 = 143.
TEST_F(InterruptDeath, SignalsStopTheLoopWithMessageLogAndCode) {
  const struct {
    int sig;
    const char* name;
    int code;
  } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGTERM", 143},
               {SIGQUIT, "SIGTERM", 143}};
  for (const auto& c : cases) {
    orvtest::ScopedWorkDir dir;
    g_signal_to_send = c.sig;
    std::string message = interrupt_message(c.name, 110, c.code);
    // The anchors make the message the whole of stderr, so any extra output fails the case. The
    // child shares this working directory, which lets the parent read the log afterwards.
    EXPECT_EXIT(std::exit(run(kLoop, 3)), ::testing::ExitedWithCode(c.code), "^" + orvtest::exact(message) + "\n$")
        << c.sig;
    std::string log = orvtest::read_file("__BASIC_ERROR.log");
    EXPECT_NE(log.find("loop.bas (/src/bas)\n" + message), std::string::npos) << log;
  }
}

TEST_F(InterruptDeath, SecondInterruptInOneStatementEndsAtOnce) {
  orvtest::ScopedWorkDir dir;
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         raise(SIGINT);
         raise(SIGINT);  // still inside the statement: no poll has run
         std::fputs("not reached", stderr);
       }},
  };
  // Empty stderr and no log file show that the orderly ending was skipped, although the code is
  // still 130.
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(130), "^$");
  EXPECT_FALSE(orvtest::file_exists("__BASIC_ERROR.log"));
}

// The second event decides the code: SIGINT followed by SIGTERM ends with 143, not 130.
TEST_F(InterruptDeath, SecondEventOfOtherKindUsesItsOwnCode) {
  static const StatementDef st[] = {
      {10, +[] {
         rt_statement_enter(10);
         raise(SIGINT);
         raise(SIGTERM);
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(143), "^$");
}

// A handled event returns 1, stores its signal and sets the pending flag. An unhandled one returns
// 0 and must leave both values at zero, which is why one column serves for the result and the
// flag.
TEST_F(Interrupts, ControlHandlerMapsEvents) {
  const struct {
    int32_t event;
    int32_t handled;
    int32_t signal;
  } cases[] = {{0, 1, 2}, {1, 1, 15}, {2, 1, 15}, {5, 1, 15}, {6, 1, 15}, {3, 0, 0}, {4, 0, 0}, {7, 0, 0}};
  for (const auto& c : cases) {
    // Cleared for each case, or a value left by the previous event would show up in the unhandled
    // ones.
    rt_interrupt_signal.store(0);
    rt_interrupt_pending.store(0);
    EXPECT_EQ(rt_ctrl_handler(c.event), c.handled) << c.event;
    EXPECT_EQ(rt_interrupt_signal.load(), c.signal) << c.event;
    EXPECT_EQ(rt_interrupt_pending.load(), c.handled) << c.event;
  }
  // Leaves no interrupt pending for later tests in this process, since SLEEP polls for one.
  rt_interrupt_signal.store(0);
  rt_interrupt_pending.store(0);
}

TEST_F(Interrupts, WriteToClosedPipeFailsInsteadOfKilling) {
  rt_install_ctrl_handler();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With no reader left, the write raises SIGPIPE, whose default action would end the whole test
  // process.
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  rt_remove_ctrl_handler();
}

// The same for a file-size limit: without SIGXFSZ ignored the second write would kill
// the process (exit 153 from a shell) before any failure path could run.
TEST_F(InterruptDeath, WritePastTheFileSizeLimitFailsInsteadOfKilling) {
  orvtest::ScopedWorkDir dir;
  // Runs in a child so the lowered limit does not outlive the test. SIGXFSZ is first set to its
  // default, so an inherited ignore cannot hide a missing install step. Of 8 bytes only 4 fit,
  // giving a short write of 4; the next write starts at the limit and fails with EFBIG.
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_DFL);
        rt_install_ctrl_handler();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4;
        setrlimit(RLIMIT_FSIZE, &limit);
        int fd = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ssize_t first = write(fd, "12345678", 8);
        errno = 0;
        ssize_t second = write(fd, "5678", 4);
        std::exit(first == 4 && second == -1 && errno == EFBIG ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Interrupts, SleepAndWaitDurations) {
  const struct {
    // Milliseconds for SLEEP but seconds for WAIT: 120 and 0.15 are expected to take at least
    // 0.115 s and 0.145 s.
    double ms;
    bool is_wait;
    double at_least_s;
  } cases[] = {{0, false, 0}, {0.4, false, 0}, {0.5, false, 0.0005}, {120, false, 0.115},
               {0, true, 0},  {0.15, true, 0.145}};
  for (const auto& c : cases) {
    auto t0 = std::chrono::steady_clock::now();
    if (c.is_wait) {
      cmd_wait(c.ms);
    } else {
      cmd_sleep(c.ms);
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(took, c.at_least_s) << c.ms;
    // One second of slack allows for a busy machine yet still catches a unit mix-up, such as 120
    // taken as seconds.
    EXPECT_LT(took, c.at_least_s + 1.0) << c.ms;
  }
}

TEST_F(InterruptDeath, SleepAndWaitRefusals) {
  const double kInf = std::numeric_limits<double>::infinity();
  EXPECT_EXIT(cmd_sleep(rt_null_value()), ::testing::ExitedWithCode(1), "SLEEP requires a finite non-negative value");
  EXPECT_EXIT(cmd_sleep(kInf), ::testing::ExitedWithCode(1), "SLEEP requires a finite non-negative value");
  EXPECT_EXIT(cmd_sleep(-1), ::testing::ExitedWithCode(1), "SLEEP requires a non-negative value");
  EXPECT_EXIT(cmd_sleep(1e19), ::testing::ExitedWithCode(1), "SLEEP duration is too large");
  EXPECT_EXIT(cmd_wait(rt_null_value()), ::testing::ExitedWithCode(1), "WAIT requires a finite non-negative value");
  EXPECT_EXIT(cmd_wait(-0.5), ::testing::ExitedWithCode(1), "WAIT requires a non-negative value");
  // WAIT reports an excessive duration with SLEEP's wording. 1e17 seconds is 1e20 milliseconds,
  // above the 1e19 already refused for SLEEP.
  EXPECT_EXIT(cmd_wait(1e17), ::testing::ExitedWithCode(1), "SLEEP duration is too large");
}

TEST_F(InterruptDeath, SleepPollsBetweenSlices) {
  // A pending interrupt is acted on after the first 50 ms slice of a long SLEEP.
  static const StatementDef st[] = {
      {500, +[] {
         rt_statement_enter(500);
         raise(SIGINT);
         // Ten minutes, so a SLEEP that did not poll would stall the test instead of passing late.
         cmd_sleep(600000);
       }},
  };
  EXPECT_EXIT(std::exit(run(st, 1)), ::testing::ExitedWithCode(130), "SIGINT at BASIC line 500");
}

TEST_F(Interrupts, SignalFromAnotherProcessStopsAnEndlessLoop) {
  orvtest::ScopedWorkDir dir;
  // 100: i = i + 1 (the first pass tells the parent the loop runs)   110: GOTO 100,
  // forever, until the parent sends SIGINT.
  static int ready_fd = -1;
  static const StatementDef endless[] = {
      {100, +[] {
         rt_statement_enter(100);
         double i = var_get_number("i");
         var_set_number("i", rt_is_null(i) ? 1 : i + 1);
         // Only the first pass writes; setting the descriptor to -1 stops later passes from using
         // a closed one.
         if (ready_fd >= 0) {
           (void)!write(ready_fd, "r", 1);
           close(ready_fd);
           ready_fd = -1;
         }
       }},
      {110, +[] { rt_statement_enter(110); program_goto(100); }},
  };
  int err[2], ready[2];
  ASSERT_EQ(pipe(err), 0);
  ASSERT_EQ(pipe(ready), 0);
  // Empties the stdio buffers before the fork; otherwise the child's std::exit would write the
  // inherited output a second time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(err[0]);
    close(ready[0]);
    dup2(err[1], STDERR_FILENO);
    ready_fd = ready[1];
    std::exit(run(endless, 2));
  }
  // The parent must drop its write ends, or the reads below would never see end of file once the
  // child is gone.
  close(err[1]);
  close(ready[1]);
  char r = 0;
  // If the child dies early, read returns 0 and the test fails here rather than hanging.
  ASSERT_EQ(read(ready[0], &r, 1), 1);  // the handler is installed before the first statement
  close(ready[0]);
  kill(pid, SIGINT);
  std::string stderr_text;
  char buf[4096];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) stderr_text.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Tells an orderly exit with 130 from a death by the signal itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // Which of the two statements was running is up to timing; the message names one of them.
  bool line100 = stderr_text == interrupt_message("SIGINT", 100, 130) + "\n";
  bool line110 = stderr_text == interrupt_message("SIGINT", 110, 130) + "\n";
  EXPECT_TRUE(line100 || line110) << stderr_text;
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log").find("Execution was interrupted by SIGINT"), std::string::npos);
}
