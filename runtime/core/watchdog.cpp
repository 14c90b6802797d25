// The I/O watchdog: soft readability wait, guarded sections with a deadline shared with the
// monitor thread through atomics only, and the monitor that reports and ends the process.
// The monitor uses no stdio and no allocation: write(2) and open/append/close. It naps
// between looks and is woken at exit, so stopping it costs no wait.
#include "runtime/core/watchdog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/interrupts.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/core/text.h"
#include "runtime/platform/files.h"
#include "runtime/platform/signals.h"
#include "runtime/platform/streams.h"
#include "runtime/platform/system.h"

double iowatch_last_wait_seconds = 0;

namespace {

constexpr double kProgressThrottleMs = 100;
constexpr int kMonitorNapMs = 50;
constexpr int kPipeLookMs = 10;
constexpr int kTerminalSliceMs = 50;
constexpr int kReportBytes = 1400;
constexpr int kTimeoutMessageBytes = 8192;
constexpr int kStopWaitMs = 1000;

// The watch is one atomic word shared with the monitor: 0 idle, -1 firing, and any other
// value is armed with that deadline (tick count in ms, always far above 0). Arming and
// disarming are therefore one exchange each: two atomics per outermost guarded operation.
constexpr int64_t kIdle = 0;
constexpr int64_t kFiring = -1;

struct IoWatchState {
  int32_t nesting = 0;
  double last_progress = 0;
  char command[kIoWatchCommandBytes] = "I/O";
  char operation[kIoWatchOperationBytes] = "IO";
  char path[kIoWatchPathBytes] = "";
  char source_file[kIoWatchPathBytes] = "";
  long line = 0;
  std::atomic<int64_t> watch{kIdle};
  std::atomic<int32_t> stop{0};
  std::atomic<int32_t> left_on_wake{0};  // the monitor left after the stop's wake reached it
  int32_t last_stop_woken = 0;
  uintptr_t thread = 0;
};
IoWatchState g_watch;

int64_t tick_ms() { return plat_monotonic_ns() / 1000000; }
double tick_ms_exact() { return static_cast<double>(plat_monotonic_ns()) / 1e6; }

int64_t hard_deadline_from(double now_ms) {
  return static_cast<int64_t>(now_ms) + (static_cast<int64_t>(opt_iotimeout_seconds()) * 1000 + kIoWatchHardMarginMs);
}

[[noreturn]] void fire() {
  char report[kReportBytes];
  int n = std::snprintf(report, sizeof report, kCoreMsgHardTimeout,
                        g_watch.command, g_watch.source_file, g_watch.line, g_watch.operation, g_watch.path);
  if (n < 0) n = 0;
  if (n > kReportBytes - 1) n = kReportBytes - 1;
  plat_write_all(2, report, static_cast<size_t>(n));
  if (!plat_append_file_raw(kLogBasicError, report, static_cast<size_t>(n))) {
    char failed[kReportBytes];
    int m = std::snprintf(failed, sizeof failed, kCoreLogWriteFailed, kLogBasicError, plat_error_text(errno));
    if (m > 0) plat_write_all(2, failed, static_cast<size_t>(m < kReportBytes ? m : kReportBytes - 1));
  }
  plat_run_emergency_cleanup();  // the keyboard's saved terminal mode, nothing else
  plat_exit_immediately(kIoWatchExitCode);
}

}  // namespace

void* io_watchdog_thread(void*) {
  for (;;) {
    if (g_watch.stop.load() != 0) {
      // The wake follows the stop at once; this nap ends when it arrives (a wake that came
      // first ends it at once) and tells that it did.
      g_watch.left_on_wake.store(plat_thread_nap(kMonitorNapMs));
      return nullptr;
    }
    int64_t deadline = g_watch.watch.load();
    if (deadline == kIdle || deadline == kFiring || tick_ms() < deadline) {
      plat_thread_nap(kMonitorNapMs);
      continue;
    }
    // Passed: claim the firing state, but only for exactly this deadline. Progress that
    // pushed the deadline, or the end of the section, makes the exchange fail.
    if (!g_watch.watch.compare_exchange_strong(deadline, kFiring)) continue;
    fire();
  }
}

void iowatch_start_thread() {
  if (g_watch.thread != 0) return;
  g_watch.stop.store(0);
  g_watch.left_on_wake.store(0);
  g_watch.thread = plat_thread_start(io_watchdog_thread, nullptr);
  if (g_watch.thread == 0) {
    rt_raise_error(kCoreMsgWatchdogStart);
  }
}

int32_t iowatch_thread_running() { return g_watch.thread != 0 ? 1 : 0; }
int32_t iowatch_armed_state() {
  int64_t w = g_watch.watch.load();
  return w == kIdle ? 0 : w == kFiring ? 2 : 1;
}
int32_t iowatch_nesting() { return g_watch.nesting; }

int32_t iowatch_last_stop_woken() { return g_watch.last_stop_woken; }

void iowatch_stop_at_exit() {
  g_watch.nesting = 0;
  g_watch.watch.exchange(kIdle);
  g_watch.stop.store(1);
  g_watch.last_stop_woken = 0;
  if (g_watch.thread != 0) {
    // Woken from its nap, the monitor sees the stop at once: exit does not wait out a nap.
    plat_thread_wake(g_watch.thread);
    int joined = plat_thread_join_timed(g_watch.thread, kStopWaitMs);
    g_watch.last_stop_woken = joined != 0 && g_watch.left_on_wake.load() != 0 ? 1 : 0;
    g_watch.thread = 0;
  }
}

void iowatch_begin(const char* command, const char* path, const char* operation) {
  if (opt_iotimeout_seconds() <= 0) return;
  if (g_watch.nesting > 0) {
    ++g_watch.nesting;
    iowatch_progress();
    return;
  }
  g_watch.nesting = 1;
  iowatch_start_thread();
  double now = tick_ms_exact();
  g_watch.last_progress = now;
  text_copy_cut(g_watch.command, sizeof g_watch.command, command ? command : "I/O");
  text_copy_cut(g_watch.operation, sizeof g_watch.operation, operation ? operation : "IO");
  text_copy_cut(g_watch.path, sizeof g_watch.path, path);
  text_copy_cut(g_watch.source_file, sizeof g_watch.source_file, rt_source_path);
  g_watch.line = rt_basic_line;
  // The texts above are written before this exchange publishes the armed deadline.
  g_watch.watch.exchange(hard_deadline_from(now));
}

void iowatch_progress() {
  if (opt_iotimeout_seconds() < 1) return;
  double now = tick_ms_exact();
  if (now - g_watch.last_progress < kProgressThrottleMs) return;
  g_watch.last_progress = now;
  if (g_watch.thread == 0) return;
  int64_t current = g_watch.watch.load();
  // Only an armed watch moves; idle stays idle and firing is already decided.
  if (current != kIdle && current != kFiring) g_watch.watch.compare_exchange_strong(current, hard_deadline_from(now));
}

void iowatch_end() {
  if (g_watch.nesting <= 0) return;
  if (--g_watch.nesting > 0) {
    iowatch_progress();
  } else {
    // Once the monitor has claimed the firing state it ends the process whatever this
    // store does, so a plain exchange is enough.
    g_watch.watch.exchange(kIdle);
  }
}

int iowatch_fgetc(FILE* stream, const char* command, const char* path) {
  // A byte already in the stream's buffer cannot block: no section needed.
  if (plat_stream_buffered_input(stream) > 0) return std::fgetc(stream);
  iowatch_begin(command, path, "READ");
  int c = std::fgetc(stream);
  iowatch_end();
  return c;
}

size_t iowatch_fread(void* buffer, size_t size, size_t count, FILE* stream, const char* command, const char* path) {
  if (size != 0 && count <= plat_stream_buffered_input(stream) / size) return std::fread(buffer, size, count, stream);
  iowatch_begin(command, path, "READ");
  size_t n = std::fread(buffer, size, count, stream);
  iowatch_end();
  return n;
}

size_t iowatch_fwrite(const void* buffer, size_t size, size_t count, FILE* stream, const char* command,
                      const char* path) {
  iowatch_begin(command, path, "WRITE");
  size_t n = std::fwrite(buffer, size, count, stream);
  iowatch_end();
  return n;
}

int iowatch_fflush(FILE* stream, const char* command, const char* path) {
  iowatch_begin(command, path, "WRITE");
  int rc = std::fflush(stream);
  iowatch_end();
  return rc;
}

int iowatch_fclose(FILE* stream, const char* command, const char* path) {
  plat_stream_forget(stream);
  iowatch_begin(command, path, "WRITE");
  int rc = std::fclose(stream);
  iowatch_end();
  return rc;
}

int32_t iowatch_wait_readable(FILE* stream, int32_t skip, const char* /*command*/, const char* /*path*/) {
  if (stream == nullptr || opt_iotimeout_seconds() <= 0) return 1;
  // The monotonic tick, not the start-up timer: an elapsed time that reads 0 (timer not
  // available) would make this wait endless.
  double start = tick_ms_exact();
  double deadline = start + opt_iotimeout_seconds() * 1000.0;
  int fd = plat_stream_fd(stream);
  if (fd < 0 || skip != 0) return 1;
  PlatStreamKind kind = plat_stream_kind(stream);
  if (kind == kStreamRegular || kind == kStreamUnknown) return 1;
  // Bytes the stream already holds in its buffer are readable without touching the
  // descriptor: a live pipe or a terminal line must not wait (and time out) while its data
  // sits in memory.
  if (plat_stream_buffered_input(stream) > 0) return 1;
  for (;;) {
    rt_poll_interrupt();
    double now = tick_ms_exact();
    double remaining = deadline - now;
    int slice = kind == kStreamPipe ? kPipeLookMs : kTerminalSliceMs;
    if (remaining < slice) slice = remaining > 0 ? static_cast<int>(remaining) : 0;
    if (plat_fd_wait_readable(fd, slice) != 0) return 1;
    if (tick_ms_exact() >= deadline) {
      errno = ETIMEDOUT;
      iowatch_last_wait_seconds = (tick_ms_exact() - start) / 1000.0;
      return 0;
    }
  }
}

void iowatch_report_timeout(const char* command, const char* path, const char* operation, const char* outcome,
                            double elapsed) {
  if (command == nullptr) command = "I/O";
  if (path == nullptr) path = "";
  if (operation == nullptr) operation = "IO";
  if (outcome == nullptr) outcome = "UNKNOWN";
  int seconds = opt_iotimeout_seconds();
  char message[kTimeoutMessageBytes];
  std::snprintf(message, sizeof message, kCoreMsgIoTimeout,
                seconds, operation, path, outcome, seconds, operation, path, outcome);
  rt_record_recoverable_error(kIoTimeoutErrorCode, message, command, rt_source_path, rt_basic_line, "IO");
  rt_recoverable_error_set_timeout(elapsed, outcome, path, operation);
}
