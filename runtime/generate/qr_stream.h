// The QR payload and its data bit stream: the level and encoding words both QR modes read,
// the conversion of the text into payload bytes, the byte-mode segments (with the ECI and
// FNC1 headers) and the completion of the data codewords with terminator and pads.
#pragma once

#include <cstdint>

// Level codes 0 L, 1 M, 2 Q, 3 H; encoding codes 0 UTF8, 1 SHIFTJIS, 2 BINARY; payload
// kinds 0 TEXT, 1 BINARY, 2 GS1.
inline constexpr int32_t kQrEncodingUtf8 = 0;
inline constexpr int32_t kQrEncodingShiftJis = 1;
inline constexpr int32_t kQrEncodingBinary = 2;
inline constexpr int32_t kQrPayloadGs1 = 2;
// The two pad codewords that fill the data codewords after the stream, alternately.
inline constexpr uint8_t kQrPadCodewords[2] = {236, 17};

// Level word -> level code: NULL or "" gives 1 (M); L, M, Q, H in any ASCII case; any other
// word -1.
int32_t qr_parse_level(const char* word);
// Encoding word -> encoding code (UTF8/UTF-8/UTF, SHIFTJIS and its spellings, BINARY/BIN/RAW
// and the Japanese words); NULL or "" gives 0; any other word -1.
int32_t qr_parse_encoding(const char* word);

// The payload bytes of text under encoding, in a tracked block (at least one byte, no
// terminator of its own). 1 on success; 0 with *payload NULL and *length 0 on failure:
// UTF8 text that fails the UTF-8 check, and every text under SHIFTJIS.
int qr_convert_payload(const char* text, int32_t encoding, uint8_t** payload, int32_t* length);
// Holds a converted payload within one call and frees it on leaving (or at release()).
struct QrPayloadHolder {
  uint8_t* bytes = nullptr;
  QrPayloadHolder() = default;
  QrPayloadHolder(const QrPayloadHolder&) = delete;
  QrPayloadHolder& operator=(const QrPayloadHolder&) = delete;
  ~QrPayloadHolder() { release(); }
  void release();
};
int qr_payload_utf8(const char* text, uint8_t** payload, int32_t* length);
int qr_payload_raw_bytes(const char* text, uint8_t** payload, int32_t* length);
// No Shift_JIS conversion exists: fails for every text.
int qr_payload_to_sjis(const char* text, uint8_t** payload, int32_t* length);
// 1 when every multi-byte character of bytes has continuation bytes 0x80..0xBF and none runs
// past the end; bytes that stand alone (stray continuation bytes, 0xF8..0xFF) pass.
int qr_is_valid_utf8(const uint8_t* bytes, int32_t length);

// Writes the low count bits of value, most significant first, one byte (0 or 1) per bit.
void qr_append_bits(uint8_t* buffer, int32_t* position, uint32_t value, int32_t count);
// Stream length in bits before the terminator of the byte-mode segments; 0 for a negative
// length.
int32_t qr_data_bit_count(int32_t version, int32_t length, int32_t encoding, int32_t kanji,
                          int32_t payload_kind);
// Writes the FNC1 indicator (GS1), the ECI header (UTF8), the byte mode indicator, the count
// (8 bits below version 10, else 16) and the payload bytes.
void qr_build_bitstream(uint8_t* buffer, int32_t* position, int32_t version, int32_t encoding,
                        int32_t kanji, int32_t payload_kind, const uint8_t* payload,
                        int32_t length);
// Completes a stream of *position bits in buffer (room for capacity_bits + 7 bits) with the
// terminator (when 4 bits remain) and zero bits to a byte boundary, packs it most
// significant bit first into the zeroed codewords (capacity_bits / 8 of them) and fills the
// rest with the pad codewords 236, 17, ...
void qr_finish_data_codewords(uint8_t* buffer, int32_t* position, int32_t capacity_bits,
                              uint8_t* codewords);
