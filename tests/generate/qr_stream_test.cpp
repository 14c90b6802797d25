// The QR payload and bit stream: level and encoding words, the UTF-8 check and the payload
// conversions, the byte-mode segments with their headers, terminator and pad codewords.
#include "runtime/generate/qr_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"

namespace {

std::string bit_text(const std::vector<uint8_t>& bits, int32_t from, int32_t count) {
  std::string s;
  for (int32_t i = from; i < from + count; ++i) s.push_back(bits[i] ? '1' : '0');
  return s;
}

// The stream of payload under (version, encoding, kind), as 0/1 text.
std::string stream(int32_t version, int32_t encoding, int32_t kind, const std::string& payload,
                   int32_t* length_bits) {
  std::vector<uint8_t> bits(payload.size() * 8 + 64);
  int32_t n = 0;
  qr_build_bitstream(bits.data(), &n, version, encoding, 0, kind,
                     reinterpret_cast<const uint8_t*>(payload.data()),
                     static_cast<int32_t>(payload.size()));
  *length_bits = n;
  return bit_text(bits, 0, n);
}

}  // namespace

using QrStream = orvtest::RuntimeTest;

TEST_F(QrStream, LevelWords) {
  struct Case {
    const char* word;
    int32_t code;
  } cases[] = {{nullptr, 1}, {"", 1}, {"L", 0}, {"m", 1}, {"q", 2}, {"H", 3},
               {"h", 3},     {"X", -1}, {"LM", -1}, {"UTF8", -1}};
  for (const Case& c : cases) EXPECT_EQ(qr_parse_level(c.word), c.code) << (c.word ? c.word : "NULL");
}

TEST_F(QrStream, EncodingWords) {
  struct Case {
    const char* word;
    int32_t code;
  } cases[] = {
      {nullptr, 0},     {"", 0},           {"UTF8", 0},      {"utf-8", 0},     {"Utf", 0},
      {"SHIFTJIS", 1},  {"sjis", 1},       {"Shift_JIS", 1}, {"shift-jis", 1}, {"cp932", 1},
      {"シフトJIS", 1}, {"シフトjis", 1},  {"raw", 2},       {"Bin", 2},       {"BINARY", 2},
      {"バイナリ", 2},  {"latin1", -1},    {"UTF16", -1},    {"ｓｊｉｓ", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(qr_parse_encoding(c.word), c.code) << (c.word ? c.word : "NULL");
}

TEST_F(QrStream, Utf8Check) {
  struct Case {
    std::string bytes;
    int valid;
  } cases[] = {
      {"", 1},
      {"Hello", 1},
      {"\xC3\xA9t\xC3\xA9", 1},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 1},
      {"\xF0\x9F\x98\x80", 1},
      {"\xC3\x28", 0},    // the second byte is no continuation byte
      {"a\x80z", 1},      // a stray continuation byte stands alone
      {"a\xFF\xF8z", 1},  // bytes that begin no character stand alone
      {"\xE6\x97(", 0},   // a continuation byte missing inside the text
      {"ab\xE6\x97", 1},  // a lead byte cut short by the end stands alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qr_is_valid_utf8(reinterpret_cast<const uint8_t*>(c.bytes.c_str()),
                               static_cast<int32_t>(c.bytes.size())),
              c.valid)
        << c.bytes;
  }
}

TEST_F(QrStream, PayloadConversions) {
  struct Case {
    const char* text;
    int32_t encoding;
    int ok;
    std::string bytes;
  } cases[] = {
      {"A\xC3\xA9", 0, 1, "A\xC3\xA9"},
      {"\xC3\x28", 0, 0, ""},
      {"\xC3\x28", 2, 1, "\xC3\x28"},
      {"plain", 1, 0, ""},  // no Shift_JIS conversion exists: every text fails
      {"", 1, 0, ""},
      {"", 0, 1, ""},
      {nullptr, 0, 1, ""},
      {nullptr, 2, 1, ""},
  };
  for (const Case& c : cases) {
    uint8_t* payload = reinterpret_cast<uint8_t*>(1);
    int32_t length = -1;
    ASSERT_EQ(qr_convert_payload(c.text, c.encoding, &payload, &length), c.ok);
    if (!c.ok) {
      EXPECT_EQ(payload, nullptr);
      EXPECT_EQ(length, 0);
      continue;
    }
    ASSERT_NE(payload, nullptr);  // an empty payload still owns a block
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), static_cast<size_t>(length)), c.bytes);
    mem_free(payload);
  }
}

TEST_F(QrStream, Segments) {
  int32_t n = 0;
  // UTF-8 text: ECI 26, byte mode, 8-bit count, the byte.
  EXPECT_EQ(stream(1, 0, 0, "A", &n), "0111" "00011010" "0100" "00000001" "01000001");
  EXPECT_EQ(n, 32);
  EXPECT_EQ(n, qr_data_bit_count(1, 1, 0, 0, 0));
  // BINARY with a GS1 payload: FNC1 first, then byte mode, no ECI.
  EXPECT_EQ(stream(1, 2, 2, "1", &n).substr(0, 8), "0101" "0100");
  EXPECT_EQ(n, qr_data_bit_count(1, 1, 2, 0, 2));
  // A BINARY payload kind changes nothing in the stream.
  std::string as_text = stream(3, 0, 0, "xyz", &n);
  EXPECT_EQ(stream(3, 0, 1, "xyz", &n), as_text);
  // 100 bytes: an 8-bit count up to version 9, 16 bits from version 10.
  std::string hundred(100, 'a');
  EXPECT_EQ(stream(9, 2, 0, hundred, &n).substr(0, 12), "0100" "01100100");
  EXPECT_EQ(n, 4 + 8 + 800);
  EXPECT_EQ(stream(10, 2, 0, hundred, &n).substr(0, 20), "0100" "0000000001100100");
  EXPECT_EQ(n, 4 + 16 + 800);
  for (int32_t v : {1, 9, 10, 40}) {
    for (int32_t enc : {0, 1, 2}) {
      for (int32_t kind : {0, 1, 2}) {
        stream(v, enc, kind, hundred, &n);
        EXPECT_EQ(n, qr_data_bit_count(v, 100, enc, 0, kind)) << v << " " << enc << " " << kind;
      }
    }
  }
  EXPECT_EQ(qr_data_bit_count(1, -1, 0, 0, 0), 0);
}

TEST_F(QrStream, TerminatorAndPads) {
  // "A" at version 1-M (16 data codewords): terminator, zero bits, then 236, 17, ...
  std::vector<uint8_t> bits(16 * 8 + 32);
  int32_t n = 0;
  const uint8_t a = 'A';
  qr_build_bitstream(bits.data(), &n, 1, 0, 0, 0, &a, 1);
  uint8_t cw[16];
  qr_finish_data_codewords(bits.data(), &n, 128, cw);
  const uint8_t expected[16] = {0x71, 0xA4, 0x01, 0x41, 0x00, 236, 17, 236,
                                17,   236,  17,   236,  17,   236, 17, 236};
  EXPECT_EQ(std::vector<uint8_t>(cw, cw + 16), std::vector<uint8_t>(expected, expected + 16));
  EXPECT_EQ(bit_text(bits, 32, 4), "0000");

  // Streams of ones ending 0..5 bits below a 16-bit capacity: the terminator only when four
  // bits remain; zero bits reach the byte boundary either way.
  struct Case {
    int32_t ones;
    int32_t capacity;
    int32_t end;
    std::vector<uint8_t> codewords;
  } cases[] = {
      {16, 16, 16, {0xFF, 0xFF}},
      {15, 16, 16, {0xFF, 0xFE}},
      {13, 16, 16, {0xFF, 0xF8}},  // three bits short: no terminator
      {12, 16, 16, {0xFF, 0xF0}},  // exactly four: the terminator fills the capacity
      {11, 16, 16, {0xFF, 0xE0}},
      {12, 32, 16, {0xFF, 0xF0, 236, 17}},
      {8, 40, 16, {0xFF, 0x00, 236, 17, 236}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(static_cast<size_t>(c.capacity) + 32, 0);
    int32_t pos = 0;
    for (int32_t i = 0; i < c.ones; ++i) qr_append_bits(b.data(), &pos, 1, 1);
    std::vector<uint8_t> out(static_cast<size_t>(c.capacity / 8));
    qr_finish_data_codewords(b.data(), &pos, c.capacity, out.data());
    EXPECT_EQ(pos, c.end) << c.ones << "/" << c.capacity;
    EXPECT_EQ(out, c.codewords) << c.ones << "/" << c.capacity;
  }
}
