// READBIN and READBLOCK: raw bytes from input sources (or, for READBLOCK, a file named by a
// path) into numeric variables and byte arrays, one byte 0..255 per element in file order.
#pragma once

#include <cstdint>
#include <cstdio>

// 1 when the last whole-array READBIN stopped at READBIN_MAXSIZE (the compiled program reads
// it after the statement); 0 at the start of every whole-array READBIN.
extern int32_t readbin_limit_hit;

// Linux streams never translate line ends: nothing to switch.
void input_set_binary_mode(FILE* stream);

// The next byte into the variable or element; NULL at end of input. Fatal "READBIN failed"
// without a stream or on a read error; a time-out is fatal after its record.
void readbin_number_n(const char* name, int32_t n);
void readbin_number_stream(const char* name, FILE* stream);
void readbin_elem_n(const char* name, double index, int32_t n);
void readbin_elem_stream(const char* name, double index, FILE* stream);
// An array with elements takes at most that many bytes (the rest NULL); a missing or empty
// one grows up to READBIN_MAXSIZE bytes. Returns the bytes stored.
int32_t readbin_array_n(const char* name, int32_t n);
int32_t readbin_array_stream(const char* name, FILE* stream);

// Up to count bytes into the array; the bytes read, or -1 after a logged failure or a
// time-out (the array then empty). Fatal "READBLOCK size must be a finite number",
// "READBLOCK size must be positive".
double readblock_n(int32_t n, const char* name, double count);
double readblock_path(const char* path, const char* name, double count);
