// BASE64 (RFC 4648 alphabet with "=" padding) for texts and byte-value arrays, and the small
// byte-text codecs of the same family: upper-case hexadecimal of a text, the decoder of hex
// payloads, and the quoting of one argument for the Windows command-line parser.
#pragma once

#include <cstdint>

// Heap text (tracked, NUL-terminated; the caller frees it) of the encoding of n bytes.
char* base64_encode(const char* bytes, uint64_t n);
// The encoding of the text's bytes (null: empty) as a statement temporary; 8192 characters
// or more is fatal "Temporary string too long / ...".
const char* base64_encode_text(const char* text);
// The encoding of the array's byte values (0..255, integral within 1e-9) as a statement
// temporary; "NULL" for any other element; fatal "Array not found".
const char* base64_encode_array(const char* name);
// Decodes text (white space ignored, padding allowed between groups): heap bytes (the caller
// frees them) with *count and *valid set, or null with *valid 0 when the text is invalid.
char* base64_decode(const char* text, uint64_t* count, int32_t* valid);
// The decoded bytes as a byte-value array; invalid text gives one NULL element.
void base64_decode_to_array(const char* name, const char* text);
// Heap text of each byte as two upper-case hexadecimal digits.
char* hex_encode_text(const char* text);
// Heap bytes (NUL-terminated) of the digit pairs of text; an odd length or a non-digit is
// fatal "Invalid hex payload from Excel runtime".
char* hex_payload_decode(const char* text);
// Heap text: the argument in double quotes, quoted so that the Windows argument parser
// reads back exactly text (null: empty).
char* shell_quote_argument(const char* text);
