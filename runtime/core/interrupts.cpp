// The interrupt record and its poll, the control handler over the POSIX signal layer, and
// SLEEP/WAIT. The handler runs in signal context: it only stores atomics or calls _exit.
#include "runtime/core/interrupts.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/position.h"
#include "runtime/core/values.h"
#include "runtime/platform/files.h"
#include "runtime/platform/signals.h"

// Turns a signal into a recorded number that the main thread acts on later, and provides waits
// that keep looking at it. The handler stores the signal number and the pending flag; the poll
// sees a nonzero number and calls rt_interrupt_stop, which reports, flushes and exits. That work
// stays out of the handler because stdio and allocation are not allowed in signal context.
std::atomic<int32_t> rt_interrupt_signal{0};
std::atomic<int32_t> rt_interrupt_pending{0};

static_assert(std::atomic<int32_t>::is_always_lock_free, "the signal handler needs lock-free int32");

namespace {

constexpr int32_t kSigInt = 2;
constexpr int32_t kSigTerm = 15;
constexpr int kMessageBytes = 8192;
constexpr double kSleepSliceMs = 50;
constexpr double kMaxSleepArgument = 9.223372036854776e18;  // 2^63
constexpr double kMaxSleepMs = 4294967295.0;

int on_platform_event(int event) { return rt_ctrl_handler(event); }

}  // namespace

int32_t rt_ctrl_handler(int32_t event) {
  int32_t sig;
  switch (event) {
    case 0: sig = kSigInt; break;
    case 1: case 2: case 5: case 6: sig = kSigTerm; break;
    default: return 0;
  }
  if (rt_interrupt_pending.load() != 0) {
    // A second event before the program stopped: end now, no exit handlers.
    plat_run_emergency_cleanup();
    plat_exit_immediately(128 + sig);
  }
  rt_interrupt_signal.store(sig);
  rt_interrupt_pending.store(1);
  return 1;
}

void rt_install_ctrl_handler() {
  // Cleared before the handler goes in, so that a signal arriving right after installation is not
  // wiped.
  rt_interrupt_signal.store(0);
  rt_interrupt_pending.store(0);
  plat_ignore_write_signals();
  if (!plat_signals_install(on_platform_event)) {
    log_warning(kCoreLogCtrlHandler);
  }
}

void rt_remove_ctrl_handler() { plat_signals_remove(); }

void rt_interrupt_stop(int32_t signal_number) {
  const char* name = signal_number == kSigInt ? "SIGINT" : signal_number == kSigTerm ? "SIGTERM" : "SIGNAL";
  int code = 128 + signal_number;
  char message[kMessageBytes];
  std::snprintf(message, sizeof message, kCoreMsgInterrupted,
                name, rt_basic_line, code, name, rt_basic_line, code);
  std::fprintf(stderr, "%s\n", message);
  log_warning(message);
  // Summaries of counted notices pass through the repeat table, so they are written before an exit
  // flush can free it.
  log_flush_all_repeats();
  std::fflush(nullptr);
  rt_exit_process(code);
}

void cmd_sleep(double milliseconds) {
  if (rt_is_null(milliseconds) || !std::isfinite(milliseconds)) {
    rt_raise_error(kCoreMsgSleepFinite);
  }
  if (milliseconds < 0) rt_raise_error(kCoreMsgSleepNegative);
  if (milliseconds == 0) return;
  if (milliseconds > kMaxSleepArgument) rt_raise_error(kCoreMsgSleepTooLarge);
  double n = std::round(milliseconds);  // halves away from zero
  // 0.4 rounds to 0 and returns without a poll.
  if (n <= 0) return;
  if (n > kMaxSleepMs) n = kMaxSleepMs;
  // n and the slice are whole numbers, so the cast loses nothing: 120 ms sleeps 50, 50 and 20,
  // with a poll after each.
  while (n > 0) {
    double slice = n < kSleepSliceMs ? n : kSleepSliceMs;
    plat_sleep_ms(static_cast<unsigned>(slice));
    n -= slice;
    rt_poll_interrupt();
  }
}

void cmd_wait(double seconds) {
  if (rt_is_null(seconds) || !std::isfinite(seconds)) rt_raise_error(kCoreMsgWaitFinite);
  if (seconds < 0) rt_raise_error(kCoreMsgWaitNegative);
  if (seconds == 0) return;
  // 0.0004 s becomes 0.4 ms, which cmd_sleep rounds to no wait at all.
  cmd_sleep(seconds * 1000.0);
}
