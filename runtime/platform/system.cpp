// Host facts through POSIX: sysconf for memory, CLOCK_MONOTONIC for time, mmap and madvise
// for memory the allocator manages itself.
#include "runtime/platform/system.h"

#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

uint64_t plat_physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

int64_t plat_monotonic_ns() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

unsigned long plat_process_id() { return static_cast<unsigned long>(getpid()); }

void plat_exit_now(int code) {
  fflush(stdout);
  fflush(stderr);
  _exit(code);
}

void plat_advise_huge_pages(void* block, uint64_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = 2u << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

namespace {

struct PrefaultSlice {
  uintptr_t from = 0, to = 0;
};

void* prefault_slice(void* arg) {
#ifdef MADV_POPULATE_WRITE
  auto* slice = static_cast<PrefaultSlice*>(arg);
  if (slice->to > slice->from) madvise(reinterpret_cast<void*>(slice->from), slice->to - slice->from, MADV_POPULATE_WRITE);
#else
  (void)arg;
#endif
  return nullptr;
}

}  // namespace

void plat_prefault_block(void* block, uint64_t size) {
  constexpr uintptr_t kHuge = 2u << 20;
  constexpr unsigned kMaxThreads = 4;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (!block || end <= begin) return;
  const uintptr_t huge_pages = (end - begin) / kHuge;
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  unsigned threads = cpus > 1 ? static_cast<unsigned>(std::min<long>(cpus, kMaxThreads)) : 1;
  threads = static_cast<unsigned>(std::min<uintptr_t>(threads, huge_pages));
  const uintptr_t per = (huge_pages + threads - 1) / threads * kHuge;
  PrefaultSlice slices[kMaxThreads];
  for (unsigned i = 0; i < threads; ++i) {
    slices[i].from = std::min(end, begin + i * per);
    slices[i].to = std::min(end, begin + (i + 1) * per);
  }
  // The helpers start with every signal blocked (a new thread takes its creator's mask), so
  // an interrupt still reaches the main thread. A helper that cannot start leaves its slice
  // to this thread.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  pthread_t helpers[kMaxThreads];
  bool started[kMaxThreads] = {};
  for (unsigned i = 1; i < threads; ++i) started[i] = pthread_create(&helpers[i], nullptr, prefault_slice, &slices[i]) == 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  for (unsigned i = 0; i < threads; ++i) {
    if (i == 0 || !started[i]) prefault_slice(&slices[i]);
  }
  for (unsigned i = 1; i < threads; ++i) {
    if (started[i]) pthread_join(helpers[i], nullptr);
  }
}

void* plat_map_sparse_zeroed(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_NOHUGEPAGE
  madvise(p, static_cast<size_t>(bytes), MADV_NOHUGEPAGE);
#endif
  return p;
}
