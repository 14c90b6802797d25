// Host facts through POSIX: sysconf for memory, CLOCK_MONOTONIC for time, mmap and madvise
// for memory the allocator manages itself.
#include "runtime/platform/system.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

uint64_t plat_physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  // sysconf reports an unknown value as -1, which the unsigned casts below would turn into a huge
  // size.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

int64_t plat_monotonic_ns() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  // Seconds are widened to 64 bits before the multiplication, so the product does not depend on
  // the width of time_t.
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
  // Rounds the start up and the end down to 2 MiB. A 6 MiB block at address 3 MiB gives 4 MiB to 8
  // MiB; a block holding no whole aligned 2 MiB unit gives end <= begin and is skipped.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

unsigned plat_processors_online() {
  // The processors this process may run on: under taskset or a container's CPU set that is
  // fewer than the machine has, and more threads than these only take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The call fails when the kernel's CPU mask is larger than cpu_set_t; the online count below
  // then stands in.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count >= 1) return static_cast<unsigned>(count);
  }
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  // A failed sysconf (-1) also comes out as 1, and the cap is applied before narrowing to
  // unsigned.
  return cpus > 1 ? static_cast<unsigned>(std::min<long>(cpus, 4096)) : 1;
}

namespace {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "a thread handle fits a helper slot");

void* helper_trampoline(void* arg) {
  auto* slot = static_cast<PlatHelperSlot*>(arg);
  slot->group->body(slot->group->arg, slot->lane);
  return nullptr;
}

}  // namespace

unsigned plat_helpers_start(PlatHelpers* helpers, unsigned count, void (*body)(void*, unsigned), void* arg) {
  helpers->body = body;
  helpers->arg = arg;
  helpers->started = 0;
  // The slots array has kPlatMaxHelpers entries, so this cap keeps the index below in bounds.
  count = std::min(count, kPlatMaxHelpers);
  // A new thread takes its creator's signal mask: block them all around the creation.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  for (unsigned i = 0; i < count; ++i) {
    // The thread keeps a pointer to this slot, and through it to helpers, so the caller must leave
    // the structure in place until plat_helpers_join returns.
    PlatHelperSlot& slot = helpers->slots[helpers->started];
    slot.group = helpers;
    slot.lane = helpers->started + 1;
    pthread_t thread;
    // Stopping at the first failure keeps lanes contiguous: when the third creation fails, lanes 1
    // and 2 run and the caller covers 3 and up.
    if (pthread_create(&thread, nullptr, helper_trampoline, &slot) != 0) break;
    slot.handle = static_cast<uintptr_t>(thread);
    ++helpers->started;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return helpers->started;
}

void plat_helpers_join(PlatHelpers* helpers) {
  for (unsigned i = 0; i < helpers->started; ++i) pthread_join(static_cast<pthread_t>(helpers->slots[i].handle), nullptr);
  // Resetting the count makes a second join do nothing instead of joining the same threads twice.
  helpers->started = 0;
}

namespace {

struct PrefaultSlice {
  uintptr_t from = 0, to = 0;
};

void prefault_slice(PrefaultSlice* slice) {
#ifdef MADV_POPULATE_WRITE
  if (slice->to > slice->from) madvise(reinterpret_cast<void*>(slice->from), slice->to - slice->from, MADV_POPULATE_WRITE);
#else
  (void)slice;
#endif
}

// The lane number is the index into the slices array, so lane 1 takes slices[1] and slice 0 stays
// with the starter.
void prefault_lane(void* arg, unsigned lane) { prefault_slice(static_cast<PrefaultSlice*>(arg) + lane); }

// plat_prefault_block on at most `most` threads, this one among them.
void prefault_on(void* block, uint64_t size, unsigned most) {
  constexpr uintptr_t kHuge = 2u << 20;
  constexpr unsigned kMaxThreads = kPlatMaxHelpers;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (!block || end <= begin) return;
  const uintptr_t huge_pages = (end - begin) / kHuge;
  unsigned threads = std::max(1u, std::min(most, kMaxThreads));
  // At least one 2 MiB unit exists here, so threads stays at 1 or more and the division below is
  // defined.
  threads = static_cast<unsigned>(std::min<uintptr_t>(threads, huge_pages));
  // Units per thread, rounded up. With 5 units and 4 threads per is 2 units, so the slices hold 2,
  // 2, 1 and 0; clamping to end below makes the last one empty, and prefault_slice skips it.
  const uintptr_t per = (huge_pages + threads - 1) / threads * kHuge;
  PrefaultSlice slices[kMaxThreads];
  for (unsigned i = 0; i < threads; ++i) {
    slices[i].from = std::min(end, begin + i * per);
    slices[i].to = std::min(end, begin + (i + 1) * per);
  }
  if (threads == 1) {
    prefault_slice(&slices[0]);
    return;
  }
  // Slice 0 and the slices of helpers that could not start are done on this thread.
  PlatHelpers helpers;
  unsigned started = plat_helpers_start(&helpers, threads - 1, prefault_lane, slices);
  prefault_slice(&slices[0]);
  for (unsigned i = started + 1; i < threads; ++i) prefault_slice(&slices[i]);
  // The helpers read slices and helpers from this stack frame, so they must end before it does.
  plat_helpers_join(&helpers);
}

}  // namespace

void plat_prefault_block(void* block, uint64_t size) {
  prefault_on(block, size, plat_processors_online());
}

void plat_prefault_block_here(void* block, uint64_t size) { prefault_on(block, size, 1); }

namespace {

// Zero means no forced count. Relaxed order suffices because no other data is published through
// it.
std::atomic<unsigned> g_forced_threads{0};

// One row split: ranges are claimed in order from `next`, so a fast thread takes more.
struct RowSplit {
  void (*fn)(void*, int64_t, int64_t) = nullptr;
  void* ctx = nullptr;
  int64_t count = 0, grain = 1;
  std::atomic<int64_t> next{0};
};

void run_row_ranges(RowSplit* split) {
  for (;;) {
    // Each fetch_add hands out a distinct start, so no two threads get the same rows. Relaxed
    // order is enough: thread creation publishes the split's fields, and the join makes the
    // finished rows visible to the caller. The counter runs past count by up to one grain per
    // thread.
    const int64_t begin = split->next.fetch_add(split->grain, std::memory_order_relaxed);
    if (begin >= split->count) return;
    split->fn(split->ctx, begin, std::min(split->count, begin + split->grain));
  }
}

void* row_thread(void* arg) {
  run_row_ranges(static_cast<RowSplit*>(arg));
  return nullptr;
}

}  // namespace

unsigned plat_par_threads() {
  const unsigned forced = g_forced_threads.load(std::memory_order_relaxed);
  if (forced > 0) return std::min(forced, kPlatMaxRowThreads);
  return std::min(plat_processors_online(), kPlatMaxRowThreads);
}

void plat_par_force_threads(unsigned count) { g_forced_threads.store(count, std::memory_order_relaxed); }

void plat_par_rows_fn(int64_t count, int64_t grain, void (*fn)(void*, int64_t, int64_t), void* ctx) {
  if (count <= 0) return;
  if (grain < 1) grain = 1;
  // Rounds up without forming count + grain - 1, which could overflow for a large grain. Count 10
  // and grain 4 give 9 / 4 + 1 = 3 ranges: 0..4, 4..8 and 8..10.
  const int64_t ranges = (count - 1) / grain + 1;
  // No more threads than ranges, since an extra one would find nothing to claim.
  const unsigned threads = static_cast<unsigned>(std::min<int64_t>(plat_par_threads(), ranges));
  if (threads <= 1) {
    fn(ctx, 0, count);
    return;
  }
  // The split lives on this stack and is filled in before the first thread starts; the joins at
  // the end keep it alive for the helpers.
  RowSplit split;
  split.fn = fn;
  split.ctx = ctx;
  split.count = count;
  split.grain = grain;
  // A new thread takes its creator's signal mask: block them all around the creation.
  pthread_t helpers[kPlatMaxRowThreads];
  unsigned started = 0;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  // Starts at 1 because the calling thread is one of the threads counted.
  for (unsigned i = 1; i < threads; ++i) {
    if (pthread_create(&helpers[started], nullptr, row_thread, &split) != 0) break;
    ++started;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  // Ranges of helpers that could not start are simply claimed by the others.
  run_row_ranges(&split);
  for (unsigned i = 0; i < started; ++i) pthread_join(helpers[i], nullptr);
}

void* plat_map_sparse_zeroed(uint64_t bytes) {
  // The size check keeps the cast to size_t from cutting the length short where size_t is narrower
  // than 64 bits.
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  void* p = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // mmap signals failure with MAP_FAILED, not null, so it is translated for callers.
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_NOHUGEPAGE
  madvise(p, static_cast<size_t>(bytes), MADV_NOHUGEPAGE);
#endif
  return p;
}
