// The tracked allocator: every allocation of the runtime goes through here, so that the
// used/peak counters and the memory limit see it. A failure never returns: it ends the
// program with the fatal memory error. std containers use rt::allocator over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Returns a tracked block of at least size bytes (0 is taken as 1). Never returns null.
void* mem_alloc(size_t size);
// mem_alloc(count * size) zero-filled; an overflowing product is the fatal size-overflow error.
void* mem_calloc(size_t count, size_t size);
// Resizes a tracked block (null block: mem_alloc; size 0: frees and returns null). A block
// the platform allocated is resized untracked and may return null.
void* mem_realloc(void* block, size_t size);
// Releases a tracked block (or hands an untracked one to free()); null does nothing.
void mem_free(void* block);
// Tracked copy of text including its NUL; null copies the empty text.
char* mem_strdup(const char* text);

// Fatal unless used + size stays within an active limit (or the in-error guard is set).
void check_memory_limit(uint64_t size);
// u64 sum/product into *out; 1 (out untouched) when out is null or the result overflows.
int mem_add_overflows(uint64_t a, uint64_t b, uint64_t* out);
int mem_mul_overflows(uint64_t a, uint64_t b, uint64_t* out);

uint64_t mem_detect_physical();
void mem_reset_default_limit();
// Start-up: detects physical memory and activates the default limit; runs once.
void mem_init_limit();
void mem_limit_disable();
// OPTION MEMORYLIMIT <MiB>.
void cmd_option_memorylimit(double mib);
// Builds the fatal memory report for kind (1 limit, 2 refused, 3 overflow) and raises it.
[[noreturn]] void rt_fatal_memory_error(int kind, uint64_t requested);

// Counters, as the system constants and reports show them.
uint64_t mem_used_bytes();
uint64_t mem_peak_bytes();
uint64_t mem_limit_bytes();
int mem_limit_is_active();
uint64_t mem_detected_bytes();
// 1 while a fatal memory error is being handled.
int mem_in_error();

namespace rt {

// Allocator adapter: std containers built on it are counted by the tracked allocator.
template <class T>
struct allocator {
  using value_type = T;
  allocator() noexcept = default;
  template <class U>
  allocator(const allocator<U>&) noexcept {}
  T* allocate(size_t n) {
    uint64_t bytes = 0;
    if (mem_mul_overflows(n, sizeof(T), &bytes)) rt_fatal_memory_error(3, UINT64_MAX);
    return static_cast<T*>(mem_alloc(static_cast<size_t>(bytes)));
  }
  void deallocate(T* p, size_t) noexcept { mem_free(p); }
  template <class U>
  bool operator==(const allocator<U>&) const noexcept { return true; }
};

template <class T>
using vector = std::vector<T, allocator<T>>;
using string = std::basic_string<char, std::char_traits<char>, allocator<char>>;
template <class K, class V, class C = std::less<K>>
using map = std::map<K, V, C, allocator<std::pair<const K, V>>>;

// Owning pointer for a mem_alloc'd block.
struct mem_deleter {
  void operator()(void* p) const noexcept { mem_free(p); }
};

// A tracked text (or any mem_alloc'd block) owned by one holder: move-only, freed when the
// holder goes. get() lends it, release() hands it on; null is a valid, empty holder.
template <class T = char>
using owned = std::unique_ptr<T, mem_deleter>;
using owned_text = owned<char>;

// A tracked object: built in a mem_alloc'd block, so the counters and the limit see it.
template <class T, class... Args>
T* make_tracked(Args&&... args) {
  return new (mem_alloc(sizeof(T))) T(std::forward<Args>(args)...);
}
// Destroys and frees an object of make_tracked; null does nothing.
template <class T>
void free_tracked(T* object) noexcept {
  if (object == nullptr) return;
  object->~T();
  mem_free(object);
}

}  // namespace rt
