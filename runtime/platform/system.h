// Process-level facts of the host: memory, time, process id.
#pragma once

#include <cstdint>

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

// Processors online, at least 1.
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
// Maps bytes of fresh zero-filled memory that the kernel backs only page by page as it is
// touched (no huge pages, so a sparse table stays sparse). Null when refused; never unmapped.
void* plat_map_sparse_zeroed(uint64_t bytes);
