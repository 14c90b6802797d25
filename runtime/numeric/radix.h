// BIN, OCT, HEX and DEC: numbers, numeric arrays, text bytes and string arrays turned into
// digit texts in base 2, 8, 16 and 10, the print forms that write the digits to standard
// output, and the "#RRGGBB" colour text. Results live in rings. The forms that read input
// sources and files are in runtime/io/radix_streams.h.
#pragma once

#include <cstdint>

#include "runtime/numeric/numeric_messages.h"

// Longest text of a number form (its ring slots hold 128 bytes).
inline constexpr int32_t kRadixNumberMaxChars = 127;
// Longest text of one byte in the stream forms (64-byte formatter buffer).
inline constexpr int32_t kRadixByteMaxChars = 63;
// Longest results of the text-byte forms.
inline constexpr uint64_t kHexBytesMaxChars = 8191;
inline constexpr uint64_t kBinBytesMaxChars = 16383;
inline constexpr uint64_t kDecBytesMaxChars = 12287;
inline constexpr uint64_t kOctBytesMaxChars = 16383;

// The four bases; radix_names gives each its command word and fatal texts
// (kRadixMsgRows).
enum class RadixKind { kBin, kOct, kHex, kDec };
const RadixTexts& radix_names(RadixKind r);

// 0 for n <= 0, 2^n - 1 for 1 <= n <= 63, all 64 bits for n >= 64.
uint64_t radix_low_bits_mask(int32_t n);

// Number forms: a positive width gives exactly width digits of the low bits (BIN, OCT, HEX)
// or at least width characters (DEC, signed, never cut); width <= 0 the natural digits. A
// text over 127 characters is fatal "BIN() result is too long" (and OCT, HEX, DEC alike).
const char* text_bin(uint64_t value, int32_t width);
const char* text_oct(uint64_t value, int32_t width);
const char* text_hex(uint64_t value, int32_t width);
const char* text_dec(uint64_t value, int32_t width);
// "#RRGGBB" of three components rounded half away from zero, clamped to 0..255 (NULL is 0).
const char* text_rgb_hex(double red, double green, double blue);

// Every element of a numeric array (OPTION BASE .. upper index) in the number form, joined
// by separator (null: ","); a text element or NULL gives "NULL"; no array gives "".
const char* text_bin_of_array(const char* name, int32_t width, const char* separator);
const char* text_oct_of_array(const char* name, int32_t width, const char* separator);
const char* text_hex_of_array(const char* name, int32_t width, const char* separator);
const char* text_dec_of_array(const char* name, int32_t width, const char* separator);

// Every byte of a text (null: empty), unseparated; DEC and OCT use width digits per byte
// (below 1: 3). Fatal "HEX() text result is too long" (and BIN, DEC, OCT) past the limits.
const char* text_hex_of_bytes(const char* text);
const char* text_bin_of_bytes(const char* text);
const char* text_dec_of_bytes(const char* text, int32_t width);
const char* text_oct_of_bytes(const char* text, int32_t width);

// Each element's text (NULL: the print NULL text, numbers their shortest exact text) in the
// text-byte form, joined by separator (null: ","). HEX and BIN ignore the width.
const char* text_hex_of_string_array(const char* name, int32_t width, const char* separator);
const char* text_bin_of_string_array(const char* name, int32_t width, const char* separator);
const char* text_dec_of_string_array(const char* name, int32_t width, const char* separator);
const char* text_oct_of_string_array(const char* name, int32_t width, const char* separator);

// One byte's text into out (64 bytes): HEX "%02X", BIN eight digits (width ignored), DEC
// "%0*u" and OCT "%0*o" (width <= 0 means 3; a width of 64 or more is fatal "DEC() result
// is too long" / "OCT() result is too long").
void radix_byte_hex(unsigned value, int32_t width, char* out);
void radix_byte_bin(unsigned value, int32_t width, char* out);
void radix_byte_dec(unsigned value, int32_t width, char* out);
void radix_byte_oct(unsigned value, int32_t width, char* out);

// Print forms, straight to standard output. print_bin and print_hex have no width limit;
// print_oct prints text_oct (and fails as it does).
void print_bin(uint64_t value, int32_t width);
void print_oct(uint64_t value, int32_t width);
void print_hex(uint64_t value, int32_t width);
// Bytes with an explicit count (NUL bytes included); nothing for null or a count <= 0.
void print_bin_of_buffer(const char* bytes, int32_t length);
void print_hex_of_buffer(const char* bytes, int32_t length);
// Bytes of a text up to its NUL (null: nothing); OCT always three digits per byte.
void print_bin_of_text(const char* text);
void print_oct_of_text(const char* text);
void print_hex_of_text(const char* text);
