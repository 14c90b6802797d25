// The whole-file read: open without waiting, size by seeking, one tracked buffer, one
// guarded read.
#include "runtime/io/file_bytes.h"

#include <cstdio>

#include "runtime/core/memory.h"
#include "runtime/core/watchdog.h"
#include "runtime/core/wide_text.h"
#include "runtime/platform/system.h"

unsigned char* file_read_capped(const char* path, int64_t cap, const char* command, size_t* length,
                                bool* too_large) {
  if (length) *length = 0;
  if (too_large) *too_large = false;
  if (!path || !*path) return nullptr;
  // Not file_open_utf8: opening a FIFO that has no writer would wait without bound, before
  // the watchdog could see it. A FIFO or other stream then fails the size step at once.
  FILE* f = file_open_utf8_nowait(path);
  if (!f) return nullptr;
  int64_t size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    long pos = std::ftell(f);
    if (pos >= 0 && std::fseek(f, 0, SEEK_SET) == 0) size = pos;
  }
  if (size < 0) {
    std::fclose(f);
    return nullptr;
  }
  if (cap > 0 && size > cap) {
    std::fclose(f);
    if (too_large) *too_large = true;
    return nullptr;
  }
  auto* buffer = static_cast<unsigned char*>(mem_alloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (size >= static_cast<int64_t>(kFileReadPrefaultBytes)) plat_prefault_block(buffer, static_cast<uint64_t>(size));
  if (size > 0) {
    if (!iowatch_wait_readable(f, 0, command, path)) {
      iowatch_report_timeout(command, path, "READ", "NOT_APPLIED", iowatch_last_wait_seconds);
      mem_free(buffer);
      std::fclose(f);
      return nullptr;
    }
    size_t got = iowatch_fread(buffer, 1, static_cast<size_t>(size), f, command, path);
    iowatch_fclose(f, command, path);
    if (got != static_cast<size_t>(size)) {
      mem_free(buffer);
      return nullptr;
    }
  } else {
    iowatch_fclose(f, command, path);
  }
  if (length) *length = static_cast<size_t>(size);
  return buffer;
}

unsigned char* file_read_all(const char* path, size_t* length) {
  return file_read_capped(path, 0, kFileReadWatchCommand, length, nullptr);
}
