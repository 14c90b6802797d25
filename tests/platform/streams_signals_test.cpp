// The POSIX layer under the watchdog and the interrupts: stream kinds and their cache, the
// read-ahead of a stdio stream, readability waits, whether a FIFO has a writer, raw appends
// and their failures, and the monitor thread started with the interrupt signals blocked, its naps and their wake.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/platform/signals.h"
#include "runtime/platform/streams.h"
#include "support/file_size_limit.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using PlatStreams = orvtest::RuntimeTest;
using PlatSignals = orvtest::RuntimeTest;
using PlatSignalsDeath = orvtest::RuntimeTest;

TEST_F(PlatStreams, KindsOfStreams) {
  orvtest::ScopedWorkDir dir;
  FILE* file = std::fopen("f.txt", "w+");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* pipe_reader = fdopen(fds[0], "r");
  FILE* devnull = std::fopen("/dev/null", "r");
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  FILE* tty = fdopen(master, "r");
  EXPECT_EQ(plat_stream_kind(file), kStreamRegular);
  EXPECT_EQ(plat_stream_kind(pipe_reader), kStreamPipe);
  EXPECT_EQ(plat_stream_kind(devnull), kStreamTty);  // a character device
  EXPECT_EQ(plat_stream_kind(tty), kStreamTty);
  EXPECT_EQ(plat_stream_kind(pipe_reader), kStreamPipe);  // from the cache
  EXPECT_EQ(plat_stream_kind(nullptr), kStreamUnknown);
  for (FILE* f : {file, pipe_reader, devnull, tty}) {
    plat_stream_forget(f);
    std::fclose(f);
  }
  close(fds[1]);
}

TEST_F(PlatStreams, TakeLineBytesStopsAtLineEndsAndTouchesNoDescriptor) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("lines", std::string("abc\r\nxy\0z\n", 11));
  FILE* f = std::fopen("lines", "rb");
  ASSERT_NE(f, nullptr);
  char out[16] = {};
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, sizeof out, false), 0u) << "nothing buffered yet";
  ASSERT_EQ(std::fgetc(f), 'a');
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, sizeof out, false), 2u);
  EXPECT_EQ(std::string(out, 2), "bc");
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, sizeof out, false), 0u) << "CR stops";
  EXPECT_EQ(std::fgetc(f), '\r');
  EXPECT_EQ(std::fgetc(f), '\n');
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, sizeof out, true), 2u) << "NUL stops when asked";
  EXPECT_EQ(std::fgetc(f), 0);
  ASSERT_EQ(std::ungetc('q', f), 'q');
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, 1, false), 1u) << "a pushed-back byte, max 1";
  EXPECT_EQ(out[0], 'q');
  // The end of the pushed-back area is left to the next real read, which goes back to the
  // main area.
  EXPECT_EQ(plat_stream_take_line_bytes(f, out, sizeof out, false), 0u);
  EXPECT_EQ(std::fgetc(f), 'z');
  EXPECT_EQ(std::fgetc(f), '\n');
  std::fclose(f);
}

TEST_F(PlatStreams, BufferedInputCountsReadAheadAndPushBack) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("ten.txt", "0123456789");
  FILE* f = std::fopen("ten.txt", "r");
  EXPECT_EQ(plat_stream_buffered_input(f), 0u);
  EXPECT_EQ(std::fgetc(f), '0');
  EXPECT_EQ(plat_stream_buffered_input(f), 9u);
  std::ungetc('0', f);
  EXPECT_EQ(plat_stream_buffered_input(f), 10u);
  char rest[16] = {};
  EXPECT_EQ(std::fread(rest, 1, sizeof rest, f), 10u);
  EXPECT_EQ(plat_stream_buffered_input(f), 0u);
  std::fclose(f);
  FILE* w = std::fopen("out.txt", "w");
  std::fputs("pending", w);
  EXPECT_EQ(plat_stream_buffered_input(w), 0u);  // output waiting is no input
  std::fclose(w);
}

TEST_F(PlatStreams, WaitReadableOnAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(plat_fd_wait_readable(fds[0], 0), 0);
  EXPECT_EQ(plat_fd_wait_readable(fds[0], 30), 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(plat_fd_wait_readable(fds[0], 0), 1);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[1]);
  EXPECT_EQ(plat_fd_wait_readable(fds[0], 0), 1);  // end of input is readable too
  close(fds[0]);
  EXPECT_EQ(plat_fd_wait_readable(-1, 0), 1);
}

TEST_F(PlatStreams, IdlePipeWithoutWriterIsToldWithoutTakingAByte) {
  orvtest::ScopedWorkDir dir;
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  FILE* reader = fdopen(open("fifo", O_RDONLY | O_NONBLOCK), "rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 1);  // no writer since the open
  EXPECT_EQ(plat_fd_wait_readable(fileno(reader), 0), 0);  // which poll does not show
  const int writer = open("fifo", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 0);  // a writer, nothing written
  ASSERT_EQ(write(writer, "ab", 2), 2);
  close(writer);
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 0);  // bytes left behind
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 0);
  EXPECT_EQ(std::fgetc(reader), 'a');                   // the look took none of them
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 0);  // 'b' waits in the stream's buffer
  EXPECT_EQ(std::fgetc(reader), 'b');
  EXPECT_EQ(plat_pipe_idle_without_writer(reader), 1);
  std::fclose(reader);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* pipe_reader = fdopen(fds[0], "rb");
  EXPECT_EQ(plat_pipe_idle_without_writer(pipe_reader), 0);
  close(fds[1]);
  EXPECT_EQ(plat_pipe_idle_without_writer(pipe_reader), 1);
  std::fclose(pipe_reader);

  FILE* file = std::fopen("f.bin", "w+");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(plat_pipe_idle_without_writer(file), 0);  // not a pipe: an empty file
  std::fclose(file);
  EXPECT_EQ(plat_pipe_idle_without_writer(nullptr), 0);
}

TEST_F(PlatStreams, RawWritesAndAppends) {
  orvtest::ScopedWorkDir dir;
  EXPECT_EQ(plat_append_file_raw("log.txt", "one\n", 4), 1);
  EXPECT_EQ(plat_append_file_raw("log.txt", "two\n", 4), 1);
  EXPECT_EQ(orvtest::read_file("log.txt"), "one\ntwo\n");
  EXPECT_EQ(plat_append_file_raw("no/such/dir/log.txt", "x", 1), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(plat_write_all(fds[1], "abc", 3), 1);
  char buf[4] = {};
  ASSERT_EQ(read(fds[0], buf, 3), 3);
  EXPECT_STREQ(buf, "abc");
  close(fds[0]);
  close(fds[1]);
}

// A raw append the disk cannot take leaves the file as it was: cut back when it was
// there, removed when the append created it.
TEST_F(PlatStreams, FailedRawAppendLeavesTheFileAsItWas) {
  orvtest::ScopedWorkDir dir;
  orvtest::write_file("old.txt", "kept\n");
  int appended_old, appended_new, error_old;
  {
    orvtest::ScopedFileSizeLimit full(6);
    appended_old = plat_append_file_raw("old.txt", "more text\n", 10);
    error_old = errno;
    appended_new = plat_append_file_raw("new.txt", "too long\n", 9);
  }
  EXPECT_EQ(appended_old, 0);
  EXPECT_EQ(error_old, EFBIG);
  EXPECT_EQ(orvtest::read_file("old.txt"), "kept\n");
  EXPECT_EQ(appended_new, 0);
  EXPECT_FALSE(orvtest::file_exists("new.txt"));
}

namespace {
std::atomic<int> g_blocked{-1};
std::atomic<int> g_release{0};
std::atomic<int> g_finished{0};
void* report_mask(void*) {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  g_blocked = sigismember(&mask, SIGINT) && sigismember(&mask, SIGTERM) && sigismember(&mask, SIGHUP) &&
              sigismember(&mask, SIGQUIT);
  while (g_release.load() == 0) usleep(1000);
  g_finished += 1;
  return nullptr;
}
}  // namespace

TEST_F(PlatSignals, ThreadStartsWithInterruptsBlockedAndJoinsInTime) {
  g_blocked = -1;
  g_release = 0;
  uintptr_t t = plat_thread_start(report_mask, nullptr);
  ASSERT_NE(t, 0u);
  EXPECT_EQ(plat_thread_join_timed(t, 50), 0);  // still running: let go after 50 ms
  EXPECT_EQ(g_blocked.load(), 1);
  g_release = 1;
  // The let-go thread must be past its wait before the flag is lowered for the next one.
  while (g_finished.load() == 0) usleep(1000);
  // The caller's own mask is unchanged.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGINT));
  g_release = 0;
  uintptr_t again = plat_thread_start(report_mask, nullptr);
  g_release = 1;
  EXPECT_EQ(plat_thread_join_timed(again, 1000), 1);
}

namespace {
// A thread that naps once for a minute, after its starter's go when asked to wait for it.
struct Napper {
  bool wait_for_go = false;
  std::atomic<int> go{0};
  std::atomic<int> napping{0};
  std::atomic<int> result{-1};
};
void* nap_once(void* p) {
  auto* n = static_cast<Napper*>(p);
  while (n->wait_for_go && n->go.load() == 0) usleep(1000);
  n->napping = 1;
  n->result = plat_thread_nap(60000);
  return nullptr;
}
}  // namespace

TEST_F(PlatSignals, AWakeEndsTheNapAndTheJoinFollowsTheThreadsEnd) {
  // Woken during the nap, and woken before it began (the wake must not be lost). Either way
  // the nap reports the wake (a nap that ran its minute out would report 0) and the join
  // returns once the thread has ended.
  for (bool wake_first : {false, true}) {
    SCOPED_TRACE(wake_first ? "wake before the nap" : "wake during the nap");
    Napper n;
    n.wait_for_go = wake_first;
    uintptr_t t = plat_thread_start(nap_once, &n);
    ASSERT_NE(t, 0u);
    if (!wake_first) {
      while (n.napping.load() == 0) usleep(1000);
    }
    plat_thread_wake(t);
    n.go = 1;
    EXPECT_EQ(plat_thread_join_timed(t, 120000), 1);
    EXPECT_EQ(n.result.load(), 1);
  }
  // Outside a started thread a nap is a plain sleep that nobody can wake.
  EXPECT_EQ(plat_thread_nap(1), 0);
}

TEST_F(PlatSignalsDeath, EventsReachTheCallbackAndUnhandledOnesKill) {
  EXPECT_EXIT(
      {
        plat_signals_install(+[](int event) {
          plat_exit_immediately(40 + event);
          return 1;
        });
        raise(SIGQUIT);
      },
      ::testing::ExitedWithCode(41), "");
  EXPECT_EXIT(
      {
        plat_signals_install(+[](int event) {
          plat_exit_immediately(40 + event);
          return 1;
        });
        raise(SIGHUP);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EXIT(
      {
        plat_signals_install(+[](int) { return 0; });
        raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_EXIT(
      {
        plat_signals_install(+[](int) { return 1; });
        plat_signals_remove();
        raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
}
