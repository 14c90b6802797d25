// POSIX signal layer: sigaction handlers forwarding to one callback, SIGPIPE and SIGXFSZ
// ignored, immediate exits, and the watchdog's thread started with the interrupt signals
// blocked, napping on a condition variable its starter can wake and joined without polling.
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
  // Naps and the join wait on this pair (static initialisers: nothing to tear down at exit,
  // while a let-go thread may still use them): `woken` (sticky) ends every nap, `done` the
  // join. Timed waits run on the monotonic clock.
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool woken = false;
};

// The monotonic time timeout_ms from now.
timespec deadline_after(int timeout_ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  int64_t ms = timeout_ms > 0 ? timeout_ms : 0;
  t.tv_sec += static_cast<time_t>(ms / 1000);
  t.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// Waits on the box until ready(box) holds or the deadline passes; the mutex is held.
template <class Ready>
bool wait_on_box(ThreadBox* box, const timespec& deadline, Ready ready) {
  while (!ready(box)) {
    if (pthread_cond_clockwait(&box->changed, &box->mutex, CLOCK_MONOTONIC, &deadline) == ETIMEDOUT) {
      return ready(box);
    }
  }
  return true;
}

void release_slot(ThreadBox* box) {
  if (box->owners.fetch_sub(1) == 1) box->in_use.store(0);
}

constexpr int kThreadSlots = 4;
ThreadBox g_thread_slots[kThreadSlots];
thread_local ThreadBox* t_own_box = nullptr;

void* thread_trampoline(void* p) {
  auto* box = static_cast<ThreadBox*>(p);
  t_own_box = box;
  void* result = box->body(box->arg);
  pthread_mutex_lock(&box->mutex);
  box->done.store(1);
  pthread_cond_broadcast(&box->changed);
  pthread_mutex_unlock(&box->mutex);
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
  pthread_mutex_lock(&box->mutex);
  box->woken = false;
  pthread_mutex_unlock(&box->mutex);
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

int plat_thread_nap(int timeout_ms) {
  ThreadBox* box = t_own_box;
  if (box == nullptr) {
    plat_sleep_ms(timeout_ms > 0 ? static_cast<unsigned>(timeout_ms) : 0);
    return 0;
  }
  timespec deadline = deadline_after(timeout_ms);
  pthread_mutex_lock(&box->mutex);
  bool woken = wait_on_box(box, deadline, [](ThreadBox* b) { return b->woken; });
  pthread_mutex_unlock(&box->mutex);
  return woken ? 1 : 0;
}

void plat_thread_wake(uintptr_t handle) {
  auto* box = reinterpret_cast<ThreadBox*>(handle);
  if (box == nullptr) return;
  pthread_mutex_lock(&box->mutex);
  box->woken = true;
  pthread_cond_broadcast(&box->changed);
  pthread_mutex_unlock(&box->mutex);
}

int plat_thread_join_timed(uintptr_t handle, int timeout_ms) {
  auto* box = reinterpret_cast<ThreadBox*>(handle);
  if (box == nullptr) return 1;
  // The thread's end is signalled on the box: no polling, no wait past it.
  timespec deadline = deadline_after(timeout_ms);
  pthread_mutex_lock(&box->mutex);
  wait_on_box(box, deadline, [](ThreadBox* b) { return b->done.load() != 0; });
  pthread_mutex_unlock(&box->mutex);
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
