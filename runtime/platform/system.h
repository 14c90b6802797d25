// Process-level facts of the host: memory, time, process id.
#pragma once

#include <cstdint>
#include <type_traits>

// Total physical memory in bytes, 0 when it cannot be read.
uint64_t plat_physical_memory_bytes();
// Monotonic clock in nanoseconds; 0 when unavailable.
int64_t plat_monotonic_ns();
unsigned long plat_process_id();
// Ends the process at once with code, without running exit handlers (after flushing
// the standard streams).
[[noreturn]] void plat_exit_now(int code);

// Asks the kernel to back the 2 MiB-aligned interior of a large block with huge pages, so
// writing a big pixel array costs a few hundred page faults instead of hundreds of
// thousands. Only a hint: failures are ignored.
void plat_advise_huge_pages(void* block, uint64_t size);
// Makes every page of a block that is about to be written whole present at once, the
// kernel zeroing them on several threads side by side instead of one page fault at a
// time in the writer. Contents are unchanged. Only a speed-up: failures are ignored.
void plat_prefault_block(void* block, uint64_t size);
// The same on the calling thread alone, in one request: for a writer without helper threads,
// the kernel zeroes the whole block at once instead of at each fresh page amid the writes.
void plat_prefault_block_here(void* block, uint64_t size);

// Compiles a hot numeric loop twice, for AVX2 and for the baseline processor, and picks the
// copy once at load time. The results are the same bits on either: the project builds with
// -ffp-contract=off and the clone names no "fma" target, so each operation rounds as written
// and only the registers are wider. Use it on leaf functions of plain loops over numbers.
// ORV_BASELINE_LOOPS (the sanitizer build) keeps only the baseline copy.
#ifdef ORV_BASELINE_LOOPS
#define PLAT_WIDE_LOOPS
#else
#define PLAT_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#endif

// Processors this process may run on (its CPU affinity; the processors online where that
// cannot be read), at least 1.
unsigned plat_processors_online();

// Helper threads that share one piece of work with the thread that starts them. Each
// runs body(arg, lane) with lanes 1, 2, ... (lane 0 is left to the starter) and starts
// with every signal blocked, so an interrupt still reaches the main thread.
constexpr unsigned kPlatMaxHelpers = 4;
struct PlatHelpers;
struct PlatHelperSlot {
  PlatHelpers* group = nullptr;
  unsigned lane = 0;
  uintptr_t handle = 0;
};
struct PlatHelpers {
  void (*body)(void* arg, unsigned lane) = nullptr;
  void* arg = nullptr;
  unsigned started = 0;
  PlatHelperSlot slots[kPlatMaxHelpers];
};
// Starts up to count helpers (at most kPlatMaxHelpers) running body(arg, lane); returns how
// many started, lanes 1..started. Those that cannot start are simply missing: the starter
// does their share itself. Every started helper must be joined (plat_helpers_join).
unsigned plat_helpers_start(PlatHelpers* helpers, unsigned count, void (*body)(void*, unsigned), void* arg);
// Waits for every helper plat_helpers_start started; started is 0 afterwards.
void plat_helpers_join(PlatHelpers* helpers);
// Rows of one piece of work split across threads. fn(ctx, begin, end) is called for
// consecutive row ranges of at most grain rows (grain below 1 counts as 1) that together
// cover 0..count once each, on the calling thread and on up to plat_par_threads() - 1
// helpers started for this call (all joined before it returns; every signal blocked in
// them). With one thread, or rows for one range only, it is a single call fn(ctx, 0, count)
// on this thread. A range may land on any thread, so fn must give each row the same result
// wherever it runs: it reads shared inputs, writes only its own rows, allocates nothing and
// raises nothing. No exception crosses a thread: the trampoline of plat_par_rows below is
// noexcept, so one would end the process there.
constexpr unsigned kPlatMaxRowThreads = 16;
void plat_par_rows_fn(int64_t count, int64_t grain, void (*fn)(void* ctx, int64_t begin, int64_t end),
                      void* ctx);
// Threads a row split uses: the forced count when one is set, else the processors online,
// at most kPlatMaxRowThreads.
unsigned plat_par_threads();
// Forces the thread count of every later row split (1 runs everything on the caller's
// thread; tests and benchmarks compare counts); 0 goes back to the machine's count.
void plat_par_force_threads(unsigned count);
// plat_par_rows_fn over a callable fn(begin, end).
template <class Fn>
void plat_par_rows(int64_t count, int64_t grain, Fn&& fn) {
  using Callable = std::remove_reference_t<Fn>;
  plat_par_rows_fn(
      count, grain,
      [](void* ctx, int64_t begin, int64_t end) noexcept { (*static_cast<Callable*>(ctx))(begin, end); },
      const_cast<void*>(static_cast<const void*>(&fn)));
}

// Maps bytes of fresh zero-filled memory that the kernel backs only page by page as it is
// touched (no huge pages, so a sparse table stays sparse). Null when refused; never unmapped.
void* plat_map_sparse_zeroed(uint64_t bytes);
