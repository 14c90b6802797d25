// Byte and bit arrays: one element per byte (a number 0..255). The bit stream commands
// BITWRITE and BITREAD with the cursor each array keeps, TOUTF8 and FROMUTF8, and CRC-32
// and Adler-32 over whole arrays, one slice or several slices.
#pragma once

#include <cstdint>

// BITWRITE: appends the low count bits of value; order "LSB"/"MSB" or null (__BITORDER).
void cmd_bitwrite(const char* name, double value, double count, const char* order);
// Emits pending bits as a last byte, zero-padded.
void bitcursor_flush(const char* name);
// Clears the write and read state; fatal "Array not found".
void bitcursor_reset(const char* name);
// BITREAD: the next count bits as an unsigned number.
double cmd_bitread(const char* name, double count, const char* order);

// TOUTF8(): the target holds the text's bytes.
void cmd_toutf8(const char* target, const char* text);
// FROMUTF8: the used elements' bytes (or the selected slices) as a statement-temporary
// text; fatal on invalid UTF-8, a 0x00 byte or a bad element.
const char* fromutf8_array(const char* name);
const char* fromutf8_slice(const char* name, double start, double second, int32_t end_flag);
const char* fromutf8_slices(const char* name, int32_t count, const double* starts,
                            const double* seconds, const int32_t* modes);
// Exit handler: frees a FROMUTF8 working buffer still held and clears its pointer.
void fromutf8_free_buffers_at_exit();

double crc32_array(const char* name);
double crc32_slice(const char* name, double start, double second, int32_t end_flag);
double crc32_slices(const char* name, int32_t count, const double* starts, const double* seconds,
                    const int32_t* modes);
double adler32_array(const char* name);
double adler32_slice(const char* name, double start, double second, int32_t end_flag);
double adler32_slices(const char* name, int32_t count, const double* starts,
                      const double* seconds, const int32_t* modes);

// Code point of the first character of a well-formed text; NULL otherwise.
double text_first_code_point(const char* text);
// Position of the first fault: 0 none, 1 a NUL byte, 2 invalid UTF-8.
int utf8_validate(const unsigned char* bytes, uint64_t length);
