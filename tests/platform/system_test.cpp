// The host layer's memory helpers: prefaulting a block leaves every byte as it was; helper
// threads run once per lane with every signal blocked.
#include "runtime/platform/system.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <mutex>
#include <vector>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A private anonymous mapping, freed at the end of the test.
struct Mapping {
  explicit Mapping(size_t n) : size(n) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
  }
  ~Mapping() {
    if (bytes) munmap(bytes, size);
  }
  size_t size;
  unsigned char* bytes;
};

TEST(PlatSystem, PrefaultKeepsEveryByte) {
  constexpr size_t kMiB = size_t{1} << 20;
  Mapping m(40 * kMiB);
  ASSERT_NE(m.bytes, nullptr);
  // Some pages written before (they must keep their bytes), most never touched (zero).
  for (size_t i = 0; i < m.size; i += 4096 * 37) m.bytes[i] = static_cast<unsigned char>(i / 4096 | 1);
  struct Case {
    size_t offset, size;
  } cases[] = {
      {0, 0}, {3, 1}, {4095, 3 * kMiB}, {kMiB + 5, 9 * kMiB + 7}, {0, 40 * kMiB}, {17, 40 * kMiB - 17},
  };
  // On helper threads and on the calling thread alone.
  for (void (*prefault)(void*, uint64_t) : {plat_prefault_block, plat_prefault_block_here}) {
    for (const Case& c : cases) {
      prefault(m.bytes + c.offset, c.size);
      for (size_t i = 0; i < m.size; i += 4096) {
        unsigned char want = i % (4096 * 37) == 0 ? static_cast<unsigned char>(i / 4096 | 1) : 0;
        ASSERT_EQ(m.bytes[i], want) << "page " << i / 4096 << " after " << c.offset << "+" << c.size;
        ASSERT_EQ(m.bytes[i + 4095], 0) << "page " << i / 4096;
      }
    }
    prefault(nullptr, 10 * kMiB);  // nothing to do, nothing touched
  }
}

struct LaneRecord {
  std::atomic<int> runs[kPlatMaxHelpers + 1] = {};
  std::atomic<int> unblocked{0};  // helpers that found a catchable signal open
};

void record_lane(void* arg, unsigned lane) {
  auto* record = static_cast<LaneRecord*>(arg);
  if (lane <= kPlatMaxHelpers) record->runs[lane].fetch_add(1);
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGCHLD, SIGPIPE}) {
    if (!sigismember(&mask, sig)) record->unblocked.fetch_add(1);
  }
}

TEST(PlatSystem, HelpersRunOncePerLaneWithSignalsBlocked) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  for (unsigned count : {0u, 1u, 3u, kPlatMaxHelpers, kPlatMaxHelpers + 5}) {
    LaneRecord record;
    PlatHelpers helpers;
    unsigned started = plat_helpers_start(&helpers, count, record_lane, &record);
    EXPECT_LE(started, std::min(count, kPlatMaxHelpers));
    plat_helpers_join(&helpers);
    EXPECT_EQ(helpers.started, 0u);
    EXPECT_EQ(record.runs[0].load(), 0) << "lane 0 is the starter's";
    for (unsigned lane = 1; lane <= kPlatMaxHelpers; ++lane) {
      EXPECT_EQ(record.runs[lane].load(), lane <= started ? 1 : 0) << "lane " << lane << " of " << count;
    }
    EXPECT_EQ(record.unblocked.load(), 0);
  }
  // The starter's own mask is as it was.
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  for (int sig = 1; sig < 32; ++sig) EXPECT_EQ(sigismember(&before, sig), sigismember(&after, sig)) << sig;
  EXPECT_GE(plat_processors_online(), 1u);
}

// A process confined to some processors (taskset, a container's CPU set) splits its rows
// over those, not over every processor of the machine.
TEST(PlatSystem, ThreadsFollowTheProcessorsTheProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(plat_processors_online(), static_cast<unsigned>(CPU_COUNT(&before)));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned confined = plat_processors_online();
  const unsigned threads = plat_par_threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(confined, 1u);
  EXPECT_EQ(threads, 1u);
}

// Every row of a split is visited exactly once, in ranges of at most the grain, on no more
// threads than the count allows; helpers have every signal blocked; 1 runs on the caller.
TEST(PlatSystem, RowSplitCoversEveryRowOnceOnTheThreadsAllowed) {
  struct Guard {
    ~Guard() { plat_par_force_threads(0); }
  } guard;
  const pthread_t caller = pthread_self();
  for (unsigned threads : {1u, 2u, 5u, kPlatMaxRowThreads, kPlatMaxRowThreads + 9}) {
    plat_par_force_threads(threads);
    EXPECT_EQ(plat_par_threads(), std::min(threads, kPlatMaxRowThreads));
    struct Case {
      int64_t count, grain;
    } cases[] = {{0, 4}, {1, 1}, {7, 3}, {1000, 1}, {1000, 0}, {4099, 64}, {50, 1000}};
    for (const Case& c : cases) {
      std::vector<std::atomic<int>> visits(static_cast<size_t>(c.count));
      std::atomic<int> too_long{0}, off_caller{0}, unblocked{0};
      std::mutex mutex;
      std::vector<pthread_t> seen;
      plat_par_rows(c.count, c.grain, [&](int64_t begin, int64_t end) {
        if (end - begin > std::max<int64_t>(c.grain, 1) && !(threads == 1 || c.count <= c.grain)) too_long.fetch_add(1);
        for (int64_t r = begin; r < end; ++r) visits[static_cast<size_t>(r)].fetch_add(1);
        const pthread_t self = pthread_self();
        if (!pthread_equal(self, caller)) {
          off_caller.fetch_add(1);
          sigset_t mask;
          pthread_sigmask(SIG_SETMASK, nullptr, &mask);
          if (!sigismember(&mask, SIGINT) || !sigismember(&mask, SIGTERM)) unblocked.fetch_add(1);
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (std::none_of(seen.begin(), seen.end(), [&](pthread_t t) { return pthread_equal(t, self); })) seen.push_back(self);
      });
      for (int64_t r = 0; r < c.count; ++r) ASSERT_EQ(visits[static_cast<size_t>(r)].load(), 1) << "row " << r << " of " << c.count;
      EXPECT_EQ(too_long.load(), 0) << c.count << "/" << c.grain;
      EXPECT_LE(seen.size(), static_cast<size_t>(std::min(threads, kPlatMaxRowThreads)));
      if (threads == 1) {
        EXPECT_EQ(off_caller.load(), 0);
      }
      EXPECT_EQ(unblocked.load(), 0);
    }
  }
  plat_par_force_threads(0);
  EXPECT_EQ(plat_par_threads(), std::min(plat_processors_online(), kPlatMaxRowThreads));
}

}  // namespace
