// Whole files read into tracked memory: the one read that the picture loader, the document
// readers and the media tools share. The file is opened without
// waiting on a FIFO, sized, and read in one guarded read under the I/O watchdog.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffers from this size on have their pages made present on several threads before the
// read fills them (plat_prefault_block).
constexpr size_t kFileReadPrefaultBytes = size_t{4} << 20;
// The name the watchdog's reports give a whole-file read made through file_read_all.
constexpr const char* kFileReadWatchCommand = "LOADIMAGE";

// The whole file at path in a new tracked buffer (at least 1 byte) with its length; null for
// an empty path, a file that cannot be opened, sized (a FIFO or other stream) or read whole,
// and a soft watchdog time-out (recorded as error 5001 under command). A file of more than
// cap bytes (cap 0: no cap) is refused before anything is allocated, with *too_large set.
unsigned char* file_read_capped(const char* path, int64_t cap, const char* command, size_t* length,
                                bool* too_large);
// The whole file at path without a cap, in the watchdog's reports kFileReadWatchCommand.
unsigned char* file_read_all(const char* path, size_t* length);
