// PRINTBIN: bytes, integers of 1, 2, 4 or 8 bytes and floats in the __ENDIAN byte order,
// texts, array elements and hash values written to standard output untranslated, in
// guarded pieces of at most 4096 bytes. Beside it the byte views of values (BYTE) and the
// storing of integer bytes into an array. Every number is range-checked before it is
// converted (printbin_to_int64, printbin_float_value, byte_of_number).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/values.h"

constexpr size_t kPrintbinPieceBytes = 4096;
constexpr size_t kPrintbinCollectBytes = 8192;  // number bytes of a whole array, per write

// A number as a PRINTBIN integer: NULL gives 0; truncated toward zero. Fatal
// kPrintMsgBinInfinite for an infinity, kPrintMsgBinRange outside -2^63 .. 2^63 - 1.
int64_t printbin_to_int64(double value);
// The byte of a number as 0..255 (low 8 bits of printbin_to_int64).
double printbin_byte_value(double value);
// A FLOAT operand: NULL and infinities pass; a finite magnitude above the largest float is
// fatal kPrintMsgBinFloatRange.
float printbin_float_value(double value);

// Writes bytes to standard output in guarded pieces; a piece that writes nothing or leaves
// the error flag set is fatal kPrintMsgBinWrite.
void printbin_write(const void* bytes, size_t length);
void printbin_byte(int64_t value);
void printbin_u16(int64_t value);
void printbin_u32(int64_t value);
void printbin_u64(int64_t value);
// Each value in width code bytes: 1 or less one byte, 2 two, 4 four, any other eight.
void printbin_int_list(int32_t width_code, int32_t count, const int64_t* values);
void printbin_float32(float value);
void printbin_float64(double value);
// The text's bytes (fatal beyond 64 MiB); null writes nothing.
void printbin_text(const char* text);
// A text element's bytes, or one byte of a number (NULL gives 0).
void printbin_value(const Value* value);
// Every usable element; number bytes collected 8192 at a time. Nothing for a missing array.
void printbin_array(const char* name);
// As printbin_value for each usable element; with trim set, trailing number elements whose
// byte is 0 are left out (a text or NULL stops the trimming).
void printbin_array_trim(const char* name, int32_t trim);
// count elements from start (cut at the upper index). Fatal "Array not found", "Array index
// out of bounds", kPrintMsgBinLength for a count that is not an integer 0..INT_MAX.
void printbin_array_count(const char* name, double start, double count);
// The elements first..last; fatal "Illegal function call" when last lies before first.
void printbin_array_range(const char* name, double first, double last);
// ARGS: the element's text. Other hashes: a text's bytes (all of them, NUL bytes included),
// else one byte of the number (a missing hash or key gives byte 0).
void printbin_hash_element(const char* name, const char* key);
// Flushes standard output; fatal kPrintMsgBinFlush on failure.
void printbin_flush();

// --- Byte views -------------------------------------------------------------------------
// Byte position (1 = most significant, negative from the end) of the shortest big-endian
// form of floor(value) (8 bytes for a negative one); 0 outside it. NULL gives NULL; fatal
// kPrintMsgByteRange outside the int64 range.
double byte_of_number(double value, double position);
// Byte at position (1-based, negative from the end) of the text; 0 outside it.
double byte_of_text(const char* text, double position);
double byte_of_element(const Value* value, double position);
// The element's text byte length, or 1 for a number. Fatal "Array not found", "Array
// index out of bounds".
double element_byte_length(const char* name, double index);
// Dimensions the array to bytes_per_value x count elements from OPTION BASE (empty when
// that is 0 or less) and stores each value's bytes: the low byte when bytes_per_value is 1
// or less, else bytes_per_value bytes in __ENDIAN order.
void printbin_to_array(const char* name, int32_t bytes_per_value, int32_t count, const int64_t* values);
