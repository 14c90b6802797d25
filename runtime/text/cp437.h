// Code page 437, the character set of the original IBM PC and the default of ZIP entry
// names: its upper half as Unicode, and names in it turned into UTF-8. Bytes below 0x80 are
// ASCII.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode scalar values of the bytes 0x80..0xFF, in byte order.
extern const uint16_t kCp437Upper[128];

// Writes the UTF-8 form of the n bytes at bytes, read as code page 437, into out, which has
// room for 3 * n + 1 bytes; NUL-terminates it and answers its byte length (without the NUL).
size_t cp437_to_utf8(const unsigned char* bytes, size_t n, char* out);
