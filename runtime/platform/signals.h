// Console interrupt events from POSIX signals: SIGINT becomes the Ctrl-C event, SIGTERM,
// SIGHUP and SIGQUIT the close/break events. The signal handler only calls the registered
// event callback (which stores atomics or ends the process with _exit).
#pragma once

#include <cstdint>

// Event numbers handed to the callback, as the console control events number them.
inline constexpr int kPlatEventCtrlC = 0;
inline constexpr int kPlatEventBreak = 1;
inline constexpr int kPlatEventClose = 2;

// Callback run inside the signal handler: must be async-signal-safe. Returns non-zero
// when it handled the event.
using PlatEventCallback = int (*)(int event);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT (SA_RESTART) that forward to
// callback. Returns 1 on success, 0 when any handler could not be installed.
int plat_signals_install(PlatEventCallback callback);
// Puts the default dispositions back for those four signals.
void plat_signals_remove();
// Ignores SIGPIPE and SIGXFSZ, so a write to a closed pipe fails with EPIPE and a write
// past the file-size limit with EFBIG, through the writer's own failure path, instead of
// killing the process silently.
void plat_ignore_write_signals();
// Ends the process at once with code: no exit handlers, no stdio flush (_exit).
[[noreturn]] void plat_exit_immediately(int code);
// Registers a function run (async-signal-safely) just before an immediate exit from a
// signal, e.g. to put the terminal's saved mode back. One slot; null clears it.
void plat_set_emergency_cleanup(void (*cleanup)());
void plat_run_emergency_cleanup();

// Starts a detached-capable thread running body(arg) with the interrupt signals blocked in
// it, so that signals are always delivered to the main thread. Returns an opaque handle,
// or 0 when the thread could not be created.
uintptr_t plat_thread_start(void* (*body)(void*), void* arg);
// Waits at most timeout_ms for the thread to end, returning as soon as it has; 1 when it
// ended (and was joined), 0 when it is still running (it is then detached). The handle is
// invalid afterwards either way.
int plat_thread_join_timed(uintptr_t handle, int timeout_ms);
// Inside a thread plat_thread_start started: sleeps at most timeout_ms and returns 1 as
// soon as the thread has been woken (plat_thread_wake), 0 after the full time. A wake is
// never lost: once given, every later nap of that thread returns 1 at once. Outside such a
// thread: a plain sleep, 0.
int plat_thread_nap(int timeout_ms);
// Wakes the thread's nap (the current one or the next); for a stop request at exit.
void plat_thread_wake(uintptr_t handle);
