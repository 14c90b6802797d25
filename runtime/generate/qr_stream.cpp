// The QR payload conversion and the byte-mode bit stream.
#include "runtime/generate/qr_stream.h"

#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/generate/createimage_common.h"

namespace {

const GenWord kLevelWords[] = {
    {"L", 0, false}, {"M", 1, false}, {"Q", 2, false}, {"H", 3, false}};
const GenWord kEncodingWords[] = {
    {"UTF8", 0, false},      {"UTF-8", 0, false},     {"UTF", 0, false},
    {"SHIFTJIS", 1, false},  {"SHIFT-JIS", 1, false}, {"SHIFT_JIS", 1, false},
    {"SJIS", 1, false},      {"CP932", 1, false},     {"シフトJIS", 1, false},
    {"BINARY", 2, false},    {"BIN", 2, false},       {"RAW", 2, false},
    {"バイナリ", 2, false}};

// The table is scanned in order and the first match wins. Table values start at 0, so -1 can mean
// nothing but an unknown word, while a null or empty word takes the caller's default in empty.
int32_t find_word(const char* word, const GenWord* words, size_t count, int32_t empty) {
  if (word == nullptr || word[0] == '\0') return empty;
  for (size_t i = 0; i < count; ++i) {
    if (text_ascii_equal_nocase(word, words[i].text)) return words[i].value;
  }
  return -1;
}

// Clearing both outputs on failure means a caller can release or test the payload without looking
// at the return value first.
int fail_payload(uint8_t** payload, int32_t* length) {
  *payload = nullptr;
  *length = 0;
  return 0;
}

// A tracked copy of n bytes (one byte at least, so an empty payload still owns a block).
void copy_payload(const char* text, size_t n, uint8_t** payload, int32_t* length) {
  auto* block = static_cast<uint8_t*>(mem_alloc(n == 0 ? 1 : n));
  if (n > 0) std::memcpy(block, text, n);
  *payload = block;
  *length = static_cast<int32_t>(n);
}

}  // namespace

int32_t qr_parse_level(const char* word) {
  return find_word(word, kLevelWords, std::size(kLevelWords), 1);
}

int32_t qr_parse_encoding(const char* word) {
  return find_word(word, kEncodingWords, std::size(kEncodingWords), 0);
}

// Codes other than 1 and 2 take the UTF-8 path, and that includes the -1 of qr_parse_encoding, so
// a caller must test for an unknown word before it converts.
int qr_convert_payload(const char* text, int32_t encoding, uint8_t** payload, int32_t* length) {
  if (encoding == kQrEncodingShiftJis) return qr_payload_to_sjis(text, payload, length);
  if (encoding == kQrEncodingBinary) return qr_payload_raw_bytes(text, payload, length);
  return qr_payload_utf8(text, payload, length);
}

void QrPayloadHolder::release() {
  mem_free(bytes);
  // Forgetting the pointer keeps the destructor from freeing the same block again after an
  // explicit release().
  bytes = nullptr;
}

int qr_payload_utf8(const char* text, uint8_t** payload, int32_t* length) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  // Texts are bounded far below 2 GiB; a longer one could not be counted in the stream.
  if (n > INT32_MAX) return fail_payload(payload, length);
  // The size test above must come first, because the length is narrowed to int32_t here.
  if (!qr_is_valid_utf8(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(n))) {
    return fail_payload(payload, length);
  }
  copy_payload(text, n, payload, length);
  return 1;
}

int qr_payload_raw_bytes(const char* text, uint8_t** payload, int32_t* length) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  if (n > INT32_MAX) return fail_payload(payload, length);
  copy_payload(text, n, payload, length);
  return 1;
}

int qr_payload_to_sjis(const char*, uint8_t** payload, int32_t* length) {
  return fail_payload(payload, length);
}

int qr_is_valid_utf8(const uint8_t* bytes, int32_t length) {
  int32_t i = 0;
  while (i < length) {
    const char* at = reinterpret_cast<const char*>(bytes + i);
    int n = utf8_char_length(at);
    if (n == 0) n = 1;  // a zero byte inside a counted buffer stands alone
    // Testing the end before the continuation bytes keeps the loop below inside the buffer: a
    // three-byte character starting at i = 4 of a 6-byte buffer gives 7 > 6 and fails.
    if (i + n > length) return 0;
    for (int k = 1; k < n; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return 0;
    }
    i += n;
  }
  return 1;
}

void qr_append_bits(uint8_t* buffer, int32_t* position, uint32_t value, int32_t count) {
  // Value 0x5 with count 4 appends 0, 1, 0, 1 and moves *position on by 4. The buffer's size is
  // not known here, so the caller must provide one byte for every bit.
  for (int32_t i = count - 1; i >= 0; --i) buffer[(*position)++] = (value >> i) & 1U;
}

int32_t qr_data_bit_count(int32_t version, int32_t length, int32_t encoding, int32_t,
                          int32_t payload_kind) {
  if (length < 0) return 0;
  // This sum must match what qr_build_bitstream writes. The 16 for UTF8 is the 4 + 8 bit ECI
  // header plus the 4-bit byte mode indicator. Version 5 with 3 UTF8 bytes gives 8 + 24 + 16 = 48.
  // The sum is 64-bit because eight times a large length would overflow int32_t.
  int64_t bits = (payload_kind == kQrPayloadGs1 ? 4 : 0) + (version < 10 ? 8 : 16) +
                 8 * static_cast<int64_t>(length) + (encoding == kQrEncodingUtf8 ? 16 : 4);
  return bits > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bits);
}

void qr_build_bitstream(uint8_t* buffer, int32_t* position, int32_t version, int32_t encoding,
                        int32_t, int32_t payload_kind, const uint8_t* payload, int32_t length) {
  if (payload_kind == kQrPayloadGs1) qr_append_bits(buffer, position, 0x5, 4);
  if (encoding == kQrEncodingUtf8) {
    qr_append_bits(buffer, position, 0x7, 4);
    // 26 is the ECI assignment number of UTF-8, and it fits the one-byte form of the header.
    qr_append_bits(buffer, position, 26, 8);
  }
  qr_append_bits(buffer, position, 0x4, 4);
  // An 8-bit count keeps just the low bits of a length above 255, so the payload must already have
  // been found to fit the version.
  qr_append_bits(buffer, position, static_cast<uint32_t>(length), version < 10 ? 8 : 16);
  for (int32_t i = 0; i < length; ++i) qr_append_bits(buffer, position, payload[i], 8);
}

void qr_finish_data_codewords(uint8_t* buffer, int32_t* position, int32_t capacity_bits,
                              uint8_t* codewords) {
  // With room left, a 44-bit stream becomes 48 bits and needs no further zeros; a 48-bit one
  // becomes 52 and is then padded to 56.
  if (capacity_bits >= *position + 4) qr_append_bits(buffer, position, 0, 4);
  while (*position % 8 != 0) buffer[(*position)++] = 0;
  int32_t count = capacity_bits / 8;
  std::memset(codewords, 0, static_cast<size_t>(count));
  // The second condition stops at the last codeword even if the padded stream is longer than the
  // capacity.
  for (int32_t i = 0; i < *position && i / 8 < count; ++i) {
    // Stream bit 0 lands in the top bit of codeword 0, and bit 9 in codeword 1 shifted left by 6.
    // The OR relies on the codewords having been zeroed.
    codewords[i / 8] |= static_cast<uint8_t>(buffer[i] << (7 - i % 8));
  }
  // The position is a multiple of 8 by now, so this index is the first codeword without stream
  // bits. After 48 bits, codeword 6 gets 236, codeword 7 gets 17, and so on.
  for (int32_t i = *position / 8, k = 0; i < count; ++i, k ^= 1) codewords[i] = kQrPadCodewords[k];
}
