// Console interrupts: the interrupt record filled by the control handler (from SIGINT,
// SIGTERM, SIGHUP, SIGQUIT), the poll that turns a recorded interrupt into an orderly
// stop with exit code 128 + n, and the waiting statements SLEEP and WAIT.
#pragma once

#include <atomic>
#include <cstdint>

// The interrupt record: signal number (0 none, 2 SIGINT, 15 SIGTERM) and pending flag.
// Written by the control handler only; read by the main thread.
extern std::atomic<int32_t> rt_interrupt_signal;
extern std::atomic<int32_t> rt_interrupt_pending;

// Clears the record and installs the control handler (and ignores SIGPIPE and SIGXFSZ, so
// writes to a closed pipe or past the file-size limit fail instead of killing the process).
// On failure a warning is logged and the program goes on without it.
void rt_install_ctrl_handler();
// event 0 (Ctrl-C) -> 2; 1, 2, 5, 6 -> 15; others: 0 (not handled). A second event while
// one is pending ends the process at once with 128 + n. Returns 1 when handled.
int32_t rt_ctrl_handler(int32_t event);
// Exit handler: removes the control handler again.
void rt_remove_ctrl_handler();

// Slow path of the poll: message to stderr and "__BASIC_ERROR.log", flushes, exit 128 + n.
[[noreturn]] void rt_interrupt_stop(int32_t signal_number);
// Before every statement, after each SLEEP slice, in the I/O waits: one relaxed atomic read
// when nothing is pending; otherwise rt_interrupt_stop, which does not return.
inline void rt_poll_interrupt() {
  int32_t s = rt_interrupt_signal.load(std::memory_order_relaxed);
  if (s != 0) [[unlikely]] rt_interrupt_stop(s);
}

// SLEEP milliseconds (in slices of at most 50 ms, polling after each).
void cmd_sleep(double milliseconds);
// WAIT seconds: SLEEP seconds * 1000.
void cmd_wait(double seconds);
