// The tracked allocator: a 16-byte header in front of every block records its requested
// size and a magic tag, so used/peak are exact and the limit can refuse an allocation
// before the platform is asked. A bitmap over the address space marks the live blocks, so
// a block the platform allocated is told apart without touching the bytes in front of it.
// The counters and the bitmap live on the main thread only.
#include "runtime/core/memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/core_messages.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory_dump.h"
#include "runtime/platform/system.h"

namespace {

constexpr uint32_t kMagic = 0x4F564C4Eu;  // "OVLN"
constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kFallbackLimit = 1073741824ull;  // 1 GiB when memory cannot be detected
constexpr double kTwoTo64 = 18446744073709551616.0;
// Blocks from this size on (whole pixel arrays) are backed by huge pages where possible.
constexpr uint64_t kHugePageBlockBytes = 8ull << 20;

struct alignas(16) BlockHeader {
  uint64_t requested;
  uint32_t magic;
  uint32_t pad;
};
static_assert(sizeof(BlockHeader) == kHeaderBytes);

// Trivially destructible on purpose: exit handlers allocate and free after static
// destructors would have run.
struct Counters {
  uint64_t used;
  uint64_t peak;
  uint64_t limit;
  int limit_active;
  uint64_t detected;
  int error_kind;
  int in_error;
  int initialised;
};
Counters g_mem = {0, 0, 0, 0, 0, 0, 0, 0};

// Which addresses are live tracked blocks. mem_free and mem_realloc may be handed a block
// that the platform allocated, whose preceding bytes are not ours to read, so the header
// is looked at only once this map has said the block is ours. One bit per 8-byte address
// (the platform allocator aligns every block at least so), in one bitmap per GiB of
// address space that holds a tracked block, found through a directory indexed by the GiB
// number. The directory is zero-filled static storage and the bitmaps are mapped sparse
// and zero: only the pages that cover live heap are ever backed (one 4 KiB page of bits
// per 256 KiB of heap), and a bit sits beside those of the blocks allocated next to it,
// so marking stays as local as the platform allocator itself. Like the headers, this
// memory is not counted in used.
constexpr int kTrackedAddressBits = 48;  // user-space addresses of the platforms we run on
constexpr int kRegionBits = 30;          // one bitmap per GiB
constexpr int kGranuleBits = 3;          // one bit per 8 bytes
constexpr uint64_t kRegionCount = uint64_t{1} << (kTrackedAddressBits - kRegionBits);
constexpr uint64_t kGranulesPerRegion = uint64_t{1} << (kRegionBits - kGranuleBits);
constexpr uint64_t kGranuleMask = kGranulesPerRegion - 1;
constexpr uint64_t kRegionBitmapBytes = kGranulesPerRegion / 8;

uint64_t* g_tracked_regions[kRegionCount];  // each null until a block lies in its GiB

struct TrackedBit {
  uint64_t* word;  // null: no bitmap covers the address
  uint64_t mask;
};

// The bit of address; no word when no bitmap covers it or it is not on a granule (no
// tracked block is, so such an address shares no bit with one).
inline TrackedBit tracked_bit(uintptr_t address) {
  uint64_t region = static_cast<uint64_t>(address) >> kRegionBits;
  if (region >= kRegionCount || !g_tracked_regions[region]) return {nullptr, 0};
  if (address & ((uintptr_t{1} << kGranuleBits) - 1)) return {nullptr, 0};
  uint64_t granule = (static_cast<uint64_t>(address) >> kGranuleBits) & kGranuleMask;
  return {g_tracked_regions[region] + granule / 64, uint64_t{1} << (granule % 64)};
}

// The first block in a GiB maps that GiB's bitmap. 0 when the platform refuses it.
[[gnu::noinline]] int tracked_map_region(uint64_t region) {
  g_tracked_regions[region] = static_cast<uint64_t*>(plat_map_sparse_zeroed(kRegionBitmapBytes));
  return g_tracked_regions[region] != nullptr;
}

// Marks address as a live tracked block. 0 when its bitmap cannot be had (or the address
// lies beyond what the map covers, or off a granule).
inline int tracked_mark(uintptr_t address) {
  uint64_t region = static_cast<uint64_t>(address) >> kRegionBits;
  if (region >= kRegionCount || (address & ((uintptr_t{1} << kGranuleBits) - 1))) return 0;
  if (!g_tracked_regions[region] && !tracked_map_region(region)) return 0;
  TrackedBit bit = tracked_bit(address);
  *bit.word |= bit.mask;
  return 1;
}

// Clears address's mark: 1 when it was a live tracked block, else 0.
inline int tracked_unmark(uintptr_t address) {
  TrackedBit bit = tracked_bit(address);
  if (!bit.word || !(*bit.word & bit.mask)) return 0;
  *bit.word &= ~bit.mask;
  return 1;
}

inline int tracked_is_marked(uintptr_t address) {
  TrackedBit bit = tracked_bit(address);
  return bit.word && (*bit.word & bit.mask) != 0;
}

uintptr_t address_of(const void* block) { return reinterpret_cast<uintptr_t>(block); }

BlockHeader* header_of(void* block) {
  return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(block) - kHeaderBytes);
}

void note_growth(uint64_t added) {
  g_mem.used += added;
  if (g_mem.used > g_mem.peak) g_mem.peak = g_mem.used;
}

}  // namespace

int mem_add_overflows(uint64_t a, uint64_t b, uint64_t* out) {
  if (!out || a > UINT64_MAX - b) return 1;
  *out = a + b;
  return 0;
}

int mem_mul_overflows(uint64_t a, uint64_t b, uint64_t* out) {
  if (!out) return 1;
  if (a != 0 && UINT64_MAX / a < b) return 1;
  *out = a * b;
  return 0;
}

void check_memory_limit(uint64_t size) {
  if (g_mem.in_error || !g_mem.limit_active) return;
  if (g_mem.limit >= size && g_mem.limit - size >= g_mem.used) return;
  g_mem.error_kind = 1;
  rt_fatal_memory_error(1, size);
}

namespace {

// The shared path of mem_alloc and mem_calloc: checks, allocates header + size bytes from
// the platform (zeroed through calloc, which gets fresh pages from the kernel already
// zero instead of writing them), writes the header and counts the block.
void* tracked_allocate(uint64_t requested, bool zeroed) {
  uint64_t req = requested == 0 ? 1 : requested;
  uint64_t total = 0;
  if (mem_add_overflows(kHeaderBytes, req, &total) || total > SIZE_MAX) {
    g_mem.error_kind = 3;
    rt_fatal_memory_error(3, req);
  }
  check_memory_limit(req);
  void* raw = zeroed ? std::calloc(1, static_cast<size_t>(total)) : std::malloc(static_cast<size_t>(total));
  if (!raw) {
    g_mem.error_kind = 2;
    rt_fatal_memory_error(2, req);
  }
  void* block = static_cast<unsigned char*>(raw) + kHeaderBytes;
  if (!tracked_mark(address_of(block))) {
    std::free(raw);
    g_mem.error_kind = 2;
    rt_fatal_memory_error(2, req);
  }
  if (total >= kHugePageBlockBytes) plat_advise_huge_pages(raw, total);
  auto* h = static_cast<BlockHeader*>(raw);
  h->requested = req;
  h->magic = kMagic;
  h->pad = 0;
  note_growth(req);
  return block;
}

}  // namespace

void* mem_alloc(size_t size) { return tracked_allocate(size, false); }

void* mem_calloc(size_t count, size_t size) {
  uint64_t bytes = 0;
  if (mem_mul_overflows(count, size, &bytes)) {
    g_mem.error_kind = 3;
    rt_fatal_memory_error(3, UINT64_MAX);
  }
  if (bytes > SIZE_MAX) {
    g_mem.error_kind = 3;
    rt_fatal_memory_error(3, bytes);
  }
  return tracked_allocate(bytes, true);
}

void mem_free(void* block) {
  if (!block) return;
  if (!tracked_unmark(address_of(block))) {
    std::free(block);  // the platform's own block: released untouched and uncounted
    return;
  }
  BlockHeader* h = header_of(block);
  g_mem.used = h->requested > g_mem.used ? 0 : g_mem.used - h->requested;
  h->magic = 0;
  std::free(h);
}

void* mem_realloc(void* block, size_t size) {
  if (!block) return mem_alloc(size);
  if (size == 0) {
    mem_free(block);
    return nullptr;
  }
  if (!tracked_is_marked(address_of(block))) return std::realloc(block, size);
  BlockHeader* h = header_of(block);
  uint64_t old = h->requested;
  uint64_t req = size;
  if (req > old) check_memory_limit(req - old);
  uint64_t total = 0;
  if (mem_add_overflows(kHeaderBytes, req, &total) || total > SIZE_MAX) {
    g_mem.error_kind = 3;
    rt_fatal_memory_error(3, req);
  }
  void* raw = std::realloc(h, static_cast<size_t>(total));
  if (!raw) {
    g_mem.error_kind = 2;
    rt_fatal_memory_error(2, req);
  }
  void* moved = static_cast<unsigned char*>(raw) + kHeaderBytes;
  if (moved != block) {
    tracked_unmark(address_of(block));
    if (!tracked_mark(address_of(moved))) {
      std::free(raw);
      g_mem.used = g_mem.used - (old > g_mem.used ? g_mem.used : old);
      g_mem.error_kind = 2;
      rt_fatal_memory_error(2, req);
    }
  }
  h = static_cast<BlockHeader*>(raw);
  h->requested = req;
  h->magic = kMagic;
  g_mem.used = g_mem.used - (old > g_mem.used ? g_mem.used : old);
  note_growth(req);
  return moved;
}

char* mem_strdup(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(mem_alloc(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

uint64_t mem_detect_physical() { return plat_physical_memory_bytes(); }

void mem_reset_default_limit() {
  if (g_mem.detected == 0) g_mem.detected = mem_detect_physical();
  g_mem.limit_active = 1;
  g_mem.limit = g_mem.detected ? (g_mem.detected / 10) * 6 : kFallbackLimit;
}

void mem_init_limit() {
  if (g_mem.initialised) return;
  g_mem.initialised = 1;
  g_mem.detected = mem_detect_physical();
  mem_reset_default_limit();
  if (g_mem.detected == 0) {
    log_warning(kCoreLogMemoryDetection);
  }
}

void mem_limit_disable() {
  g_mem.limit_active = 0;
  g_mem.limit = 0;
}

void cmd_option_memorylimit(double mib) {
  if (std::isnan(mib) || std::isinf(mib) || !(mib > 0)) {
    rt_raise_error(kCoreMsgMemoryLimitValue);
  }
  double bytes = mib * 1048576.0;
  // 2^64 itself does not fit a u64: refuse it before the conversion.
  if (bytes >= kTwoTo64) rt_raise_error(kCoreMsgMemoryLimitTooLarge);
  g_mem.limit = static_cast<uint64_t>(bytes);
  g_mem.limit_active = 1;
  if (g_mem.detected > 0 && g_mem.limit > g_mem.detected) {
    log_warning(kCoreLogMemoryLimitAbove);
  }
  if (g_mem.used > g_mem.limit) {
    g_mem.error_kind = 1;
    rt_fatal_memory_error(1, 0);
  }
}

void rt_fatal_memory_error(int kind, uint64_t requested) {
  if (g_mem.in_error) {
    std::fputs(kCoreMsgMemoryDuringError, stderr);
    rt_exit_process(1);
  }
  g_mem.in_error = 1;
  int dump_status = 0;
  char dump_path[8192] = "";
  mem_write_dump_if_enabled(&dump_status, dump_path, sizeof dump_path);
  char text[4096];
  const char* fmt;
  switch (kind) {
    case 3:
      fmt = kCoreMsgMemoryOverflow;
      break;
    case 2:
      fmt = kCoreMsgMemoryRefused;
      break;
    default:
      fmt = kCoreMsgMemoryStopped;
      break;
  }
  std::snprintf(text, sizeof text, fmt, static_cast<unsigned long long>(requested),
                static_cast<unsigned long long>(g_mem.used), static_cast<unsigned long long>(g_mem.peak),
                static_cast<unsigned long long>(g_mem.limit), dump_status, dump_path);
  rt_raise_error(text);
}

uint64_t mem_used_bytes() { return g_mem.used; }
uint64_t mem_peak_bytes() { return g_mem.peak; }
uint64_t mem_limit_bytes() { return g_mem.limit_active ? g_mem.limit : 0; }
int mem_limit_is_active() { return g_mem.limit_active; }
uint64_t mem_detected_bytes() { return g_mem.detected; }
int mem_in_error() { return g_mem.in_error; }
