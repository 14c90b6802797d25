// The I/O watchdog: the soft wait on silent, closed and buffered pipes and on regular files,
// the 5001 record it leads to, the hard deadline that ends a blocked write with 124, nesting,
// and IOTIMEOUT 0 leaving everything unguarded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/program.h"
#include "runtime/core/watchdog.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A pipe whose write end the test keeps open (a writer that stays silent).
struct Pipe {
  int fds[2] = {-1, -1};
  FILE* reader = nullptr;
  Pipe() {
    EXPECT_EQ(pipe(fds), 0);
    reader = fdopen(fds[0], "r");
  }
  ~Pipe() {
    if (reader) std::fclose(reader);
    if (fds[1] >= 0) close(fds[1]);
  }
  void write_text(const char* s) { EXPECT_EQ(write(fds[1], s, std::strlen(s)), static_cast<ssize_t>(std::strlen(s))); }
  void close_writer() {
    close(fds[1]);
    fds[1] = -1;
  }
};

}  // namespace

using Watchdog = orvtest::RuntimeTest;
using WatchdogDeath = orvtest::RuntimeTest;

TEST_F(Watchdog, SilentPipeTimesOutAfterIoTimeoutSeconds) {
  cmd_option_iotimeout(1);
  Pipe p;
  auto t0 = std::chrono::steady_clock::now();
  errno = 0;
  EXPECT_EQ(iowatch_wait_readable(p.reader, 0, "READ", "<stdin>"), 0);
  double took = seconds_since(t0);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 2.5);  // IOTIMEOUT, not IOTIMEOUT + 2
  EXPECT_NEAR(iowatch_last_wait_seconds, took, 0.3);

  rt_basic_line = 77;
  iowatch_report_timeout("READ", "<stdin>", "READ", "NOT_APPLIED", iowatch_last_wait_seconds);
  const RecoverableError* e = rt_recoverable_error();
  EXPECT_EQ(e->code, 5001);
  EXPECT_EQ(e->line, 77);
  EXPECT_STREQ(e->command, "READ");
  EXPECT_STREQ(e->category, "IO");
  EXPECT_EQ(e->timeout_flag, -1);
  EXPECT_STREQ(e->outcome, "NOT_APPLIED");
  EXPECT_STREQ(e->path, "<stdin>");
  EXPECT_STREQ(e->operation, "READ");
  EXPECT_NEAR(e->elapsed, took, 0.3);
  EXPECT_STREQ(e->message,
               "I/O operation timed out after 1 seconds without progress: operation=READ path=<stdin> "
               "outcome=NOT_APPLIED / 【I/Oタイムアウト】1秒間入出力の進捗がありませんでした。記憶装置、接続、"
               "またはファイルシステムに障害がある可能性があります。処理=READ パス=<stdin> 結果=NOT_APPLIED");
}

TEST_F(Watchdog, ReportDefaults) {
  cmd_option_iotimeout(5);
  iowatch_report_timeout(nullptr, nullptr, nullptr, nullptr, 0);
  const RecoverableError* e = rt_recoverable_error();
  EXPECT_STREQ(e->command, "I/O");
  EXPECT_STREQ(e->outcome, "UNKNOWN");
  EXPECT_STREQ(e->operation, "IO");
  EXPECT_NE(std::string(e->message).find("after 5 seconds"), std::string::npos);
}

TEST_F(Watchdog, LinesAlreadyBufferedInTheStreamNeedNoWait) {
  // (printf 'a\nb\n'; sleep 5) | prog: the first read takes both lines into the stream's
  // buffer; the second line must be read at once, not after a time-out.
  cmd_option_iotimeout(1);
  Pipe p;
  p.write_text("a\nb\n");
  char line[16];
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(iowatch_wait_readable(p.reader, 0, "READLINE", "<stdin>"), 1);
  ASSERT_NE(std::fgets(line, sizeof line, p.reader), nullptr);
  EXPECT_STREQ(line, "a\n");
  ASSERT_EQ(iowatch_wait_readable(p.reader, 0, "READLINE", "<stdin>"), 1);
  ASSERT_NE(std::fgets(line, sizeof line, p.reader), nullptr);
  EXPECT_STREQ(line, "b\n");
  EXPECT_LT(seconds_since(t0), 0.5);
  // A byte pushed back counts as well.
  std::ungetc('z', p.reader);
  EXPECT_EQ(iowatch_wait_readable(p.reader, 0, "READ", "<stdin>"), 1);
  EXPECT_EQ(std::fgetc(p.reader), 'z');
}

TEST_F(Watchdog, ClosedWriterAndRegularFilesDoNotWait) {
  cmd_option_iotimeout(5);
  Pipe p;
  p.close_writer();
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(iowatch_wait_readable(p.reader, 0, "READ", "x"), 1);
  EXPECT_EQ(std::fgetc(p.reader), EOF);
  orvtest::ScopedWorkDir dir;
  FILE* f = std::fopen("empty.txt", "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(iowatch_wait_readable(f, 0, "READ", "empty.txt"), 1);
  std::fclose(f);
  Pipe silent;
  EXPECT_EQ(iowatch_wait_readable(silent.reader, 1, "PRINT", "x"), 1);  // skip: writers never wait
  EXPECT_EQ(iowatch_wait_readable(nullptr, 0, "READ", "x"), 1);
  EXPECT_LT(seconds_since(t0), 0.5);
}

TEST_F(Watchdog, DataArrivingDuringTheWaitEndsIt) {
  cmd_option_iotimeout(5);
  Pipe p;
  int writer = p.fds[1];
  pid_t child = fork();
  if (child == 0) {
    usleep(200000);
    (void)!write(writer, "x", 1);
    _exit(0);
  }
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(iowatch_wait_readable(p.reader, 0, "READ", "<stdin>"), 1);
  EXPECT_LT(seconds_since(t0), 2.0);
  EXPECT_EQ(std::fgetc(p.reader), 'x');
}

TEST_F(Watchdog, ZeroTimeoutStartsNoThreadAndNeverWaits) {
  cmd_option_iotimeout(0);
  orvtest::ScopedWorkDir dir;
  FILE* f = std::fopen("out.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(iowatch_fwrite("abc", 1, 3, f, "PRINT", "out.bin"), 3u);
  EXPECT_EQ(iowatch_fflush(f, "PRINT", "out.bin"), 0);
  EXPECT_EQ(iowatch_fclose(f, "PRINT", "out.bin"), 0);
  EXPECT_EQ(iowatch_thread_running(), 0);
  Pipe p;
  EXPECT_EQ(iowatch_wait_readable(p.reader, 0, "READ", "<stdin>"), 1);
  EXPECT_EQ(orvtest::read_file("out.bin"), "abc");
}

TEST_F(Watchdog, GuardedOperationsStartTheMonitorAndExitStopsIt) {
  cmd_option_iotimeout(30);
  orvtest::ScopedWorkDir dir;
  EXPECT_EQ(iowatch_thread_running(), 0);
  FILE* f = std::fopen("in.txt", "w+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(iowatch_fwrite("hi", 1, 2, f, "PRINT", "in.txt"), 2u);
  EXPECT_EQ(iowatch_thread_running(), 1);
  std::rewind(f);
  EXPECT_EQ(iowatch_fgetc(f, "READ", "in.txt"), 'h');
  char buf[4] = {};
  EXPECT_EQ(iowatch_fread(buf, 1, 4, f, "READ", "in.txt"), 1u);
  EXPECT_EQ(buf[0], 'i');
  EXPECT_EQ(iowatch_fclose(f, "PRINT", "in.txt"), 0);
  iowatch_stop_at_exit();
  EXPECT_EQ(iowatch_thread_running(), 0);
  // The stop woke the monitor from its nap (exit does not wait one out) and joined it.
  EXPECT_EQ(iowatch_last_stop_woken(), 1);
  // Stopping again finds no monitor: nothing to wake.
  iowatch_stop_at_exit();
  EXPECT_EQ(iowatch_last_stop_woken(), 0);
}

TEST_F(WatchdogDeath, BlockedWriteEndsTheProcessWith124) {
  orvtest::ScopedWorkDir dir;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EXIT(
      {
        cmd_option_iotimeout(1);
        rt_source_path = "/src/bas/w.bas";
        rt_basic_line = 250;
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        FILE* out = fdopen(fds[1], "w");
        std::vector<char> big(1 << 20, 'x');  // far more than a pipe holds; nobody reads
        iowatch_begin("PRINT", "out.txt", "WRITE");  // the names of the outermost section win
        iowatch_fwrite(big.data(), 1, big.size(), out, "PRINTBIN", "inner");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(124),
      "^ORVALINDE hard I/O timeout: code=5001 command=PRINT file=/src/bas/w\\.bas line=250 "
      "operation=WRITE path=out\\.txt / 【I/Oハードタイムアウト】");
  double took = seconds_since(t0);
  EXPECT_GE(took, 2.5);
  EXPECT_LT(took, 8.0);
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_EQ(log.rfind("ORVALINDE hard I/O timeout: code=5001 command=PRINT", 0), 0u) << log;
  EXPECT_EQ(log.back(), '\n');
}

TEST_F(Watchdog, NestedSectionsOnlyCountAndTheOutermostEndDisarms) {
  cmd_option_iotimeout(1);
  iowatch_begin("OUTER", "a", "READ");
  EXPECT_EQ(iowatch_armed_state(), 1);
  iowatch_begin("INNER", "b", "WRITE");
  EXPECT_EQ(iowatch_nesting(), 2);
  iowatch_end();
  EXPECT_EQ(iowatch_armed_state(), 1);
  iowatch_end();
  EXPECT_EQ(iowatch_armed_state(), 0);
  iowatch_end();  // more ends than begins: nothing
  EXPECT_EQ(iowatch_nesting(), 0);
  iowatch_stop_at_exit();
}

TEST_F(Watchdog, ProgramReadsBothLinesOfALivePipeOnStdin) {
  // (printf 'a\nb\n'; sleep 10) | prog, where prog reads two lines from its standard input
  // with the soft wait before each and IOTIMEOUT 1.
  static const StatementDef reader[] = {
      {10, +[] { rt_statement_enter(10); cmd_option_iotimeout(1); }},
      {20, +[] {
         rt_statement_enter(20);
         for (int i = 0; i < 2; ++i) {
           char line[16];
           if (iowatch_wait_readable(stdin, 0, "READLINE", "<stdin>") == 0) {
             std::fputs("TIMEOUT\n", stdout);
           } else if (std::fgets(line, sizeof line, stdin)) {
             std::fputs(line, stdout);
           }
         }
       }},
  };
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    char* argv[] = {const_cast<char*>("prog"), nullptr};
    ProgramDef p{{"/src/bas/r.bas", "r.bas", "/src/bas"}, reader, 2};
    std::exit(rt_program_run(p, 1, argv));
  }
  close(in[0]);
  close(out[1]);
  ASSERT_EQ(write(in[1], "a\nb\n", 4), 4);
  // The writer stays open until the program has finished (or 10 s have passed), so a second
  // read that waited on the descriptor instead of the buffered line would time out.
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && seconds_since(t0) < 10.0) usleep(10000);
  close(in[1]);
  if (done == 0) waitpid(pid, &status, 0);
  std::string output;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  EXPECT_EQ(output, "a\nb\n");
  EXPECT_NE(done, 0) << "the program was still reading after 10 s";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
