// BIN, OCT, HEX and DEC of an input source or a file: every byte from the current position
// to the end as its digit text (the byte forms of runtime/numeric/radix.h), the texts
// joined by a separator. Results live in one shared ring of eight heap slots.
#pragma once

#include <cstdint>

// Every byte of an input source (negative: the default source) or of a file, from its
// current position to its end, each byte's text separated by separator (null: none). A
// source outside the table is fatal "HEX() failed while reading from input source"; a path
// that cannot be opened or a read error "HEX() failed while reading file" (BIN, DEC, OCT).
const char* text_hex_of_source(int32_t source, int32_t width, const char* separator);
const char* text_bin_of_source(int32_t source, int32_t width, const char* separator);
const char* text_dec_of_source(int32_t source, int32_t width, const char* separator);
const char* text_oct_of_source(int32_t source, int32_t width, const char* separator);
const char* text_hex_of_file(const char* path, int32_t width, const char* separator);
const char* text_bin_of_file(const char* path, int32_t width, const char* separator);
const char* text_dec_of_file(const char* path, int32_t width, const char* separator);
const char* text_oct_of_file(const char* path, int32_t width, const char* separator);
