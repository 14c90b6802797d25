// POSIX signal layer: sigaction handlers forwarding to one callback, SIGPIPE and SIGXFSZ
// ignored, immediate exits, and the watchdog's thread started with the interrupt signals
// blocked.
#include "runtime/platform/signals.h"

#include "runtime/platform/files.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<PlatEventCallback> g_callback{nullptr};
std::atomic<void (*)()> g_emergency_cleanup{nullptr};

int event_of_signal(int sig) {
  switch (sig) {
    case SIGINT: return kPlatEventCtrlC;
    case SIGQUIT: return kPlatEventBreak;
    default: return kPlatEventClose;  // SIGTERM, SIGHUP
  }
}

extern "C" void on_signal(int sig) {
  int saved_errno = errno;
  PlatEventCallback cb = g_callback.load();
  if (cb == nullptr || cb(event_of_signal(sig)) == 0) {
    // Not handled: the default action (termination by the signal).
    plat_run_emergency_cleanup();
    signal(sig, SIG_DFL);
    raise(sig);
  }
  errno = saved_errno;
}

struct ThreadBox {
  pthread_t thread;
  std::atomic<int> done{0};
  void* (*body)(void*);
  void* arg;
  std::atomic<int> in_use{0};
  std::atomic<int> owners{0};  // the thread and its starter; the last to let go frees the slot
};

void release_slot(ThreadBox* box) {
  if (box->owners.fetch_sub(1) == 1) box->in_use.store(0);
}

constexpr int kThreadSlots = 4;
ThreadBox g_thread_slots[kThreadSlots];

void* thread_trampoline(void* p) {
  auto* box = static_cast<ThreadBox*>(p);
  void* result = box->body(box->arg);
  box->done.store(1);
  release_slot(box);
  return result;
}

}  // namespace

int plat_signals_install(PlatEventCallback callback) {
  g_callback.store(callback);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one handler at a time
  sa.sa_flags = SA_RESTART;
  int ok = 1;
  for (int s : kSignals) {
    if (sigaction(s, &sa, nullptr) != 0) ok = 0;
  }
  return ok;
}

void plat_signals_remove() {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
  g_callback.store(nullptr);
}

void plat_ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void plat_exit_immediately(int code) { _exit(code); }

void plat_set_emergency_cleanup(void (*cleanup)()) { g_emergency_cleanup.store(cleanup); }

void plat_run_emergency_cleanup() {
  void (*cleanup)() = g_emergency_cleanup.load();
  if (cleanup) cleanup();
}

uintptr_t plat_thread_start(void* (*body)(void*), void* arg) {
  // Fixed slots instead of heap boxes: a thread that outlives its join time-out keeps using
  // its box, so a slot is reused only after both the thread and its starter let go of it.
  ThreadBox* box = nullptr;
  for (auto& slot : g_thread_slots) {
    int expected = 0;
    if (slot.in_use.compare_exchange_strong(expected, 1)) {
      box = &slot;
      break;
    }
  }
  if (box == nullptr) return 0;
  box->done.store(0);
  box->owners.store(2);
  box->body = body;
  box->arg = arg;
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : kSignals) sigaddset(&block, s);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  int rc = pthread_create(&box->thread, nullptr, thread_trampoline, box);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) {
    box->owners.store(0);
    box->in_use.store(0);
    return 0;
  }
  return reinterpret_cast<uintptr_t>(box);
}

int plat_thread_join_timed(uintptr_t handle, int timeout_ms) {
  auto* box = reinterpret_cast<ThreadBox*>(handle);
  if (box == nullptr) return 1;
  for (int waited = 0; box->done.load() == 0 && waited < timeout_ms; waited += 5) plat_sleep_ms(5);
  if (box->done.load() == 0) {
    // Still running: let it go; the slot is freed by whichever side lets go last.
    pthread_detach(box->thread);
    release_slot(box);
    return 0;
  }
  pthread_join(box->thread, nullptr);
  release_slot(box);
  return 1;
}
