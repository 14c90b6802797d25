// CRC-32 (the reflected 0xEDB88320 polynomial of PNG and ZIP) and Adler-32 over byte
// runs. The running forms let callers feed several slices through one register.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC-32: pass 0 to start; the result is the finished (complemented) value,
// so crc32_update(crc32_update(0, a), b) == CRC of a followed by b.
uint32_t crc32_update(uint32_t crc, const unsigned char* bytes, size_t length);
// Continues an Adler-32: pass 1 to start.
uint32_t adler32_update(uint32_t adler, const unsigned char* bytes, size_t length);
