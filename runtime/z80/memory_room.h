// Whether the tracked allocator can still serve a request without reaching the memory
// limit: the assembler and the tape-file writer ask first, so that running out of memory
// becomes their recoverable failure instead of the fatal memory error.
#pragma once

#include <cstdint>

#include "runtime/core/memory.h"

inline bool z80_memory_allows(uint64_t bytes) {
  return !mem_limit_is_active() || mem_used_bytes() + bytes <= mem_limit_bytes();
}
