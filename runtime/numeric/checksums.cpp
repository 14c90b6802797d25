// Table-driven CRC-32 (sixteen tables, sixteen bytes per step) and Adler-32 with deferred
// modulo. The tables are built on first use.
#include "runtime/numeric/checksums.h"

#include <cstring>

namespace {

// Updates running CRC-32 and Adler-32 values over byte runs. CRC-32 looks bytes up in tables built
// once, taking sixteen at a time and the remainder singly; Adler-32 adds up bytes in blocks and
// reduces after each. Neither keeps state between calls, so the caller passes the previous result
// back in.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr uint32_t kAdlerModulus = 65521u;
// Largest n such that 255 * n * (n + 1) / 2 + (n + 1) * (65521 - 1) stays below 2^32.
constexpr size_t kAdlerBlock = 5552;

constexpr int kCrcTables = 16;

struct CrcTables {
  uint32_t t[kCrcTables][256];
  CrcTables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    // Needs t[0] complete, hence the separate loop. t[k][i] is the effect of byte i followed by k
    // zero bytes.
    for (uint32_t i = 0; i < 256; ++i) {
      for (int k = 1; k < kCrcTables; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
  }
};

const CrcTables& crc_tables() {
  // Built by the first call; C++ guarantees one initialisation even with several threads.
  static const CrcTables tables;
  return tables;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const unsigned char* bytes, size_t length) {
  const auto& t = crc_tables().t;
  uint32_t c = ~crc;
  if (!bytes) return crc;
  while (length >= 16) {
    uint32_t w[4];
    std::memcpy(w, bytes, 16);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Puts the first byte in the low bits, as the lookups expect.
    for (uint32_t& x : w) x = __builtin_bswap32(x);
#endif
    // The register affects only the first four bytes. The first byte has fifteen behind it in the
    // step, hence t[15].
    w[0] ^= c;
    c = t[15][w[0] & 0xFFu] ^ t[14][(w[0] >> 8) & 0xFFu] ^ t[13][(w[0] >> 16) & 0xFFu] ^
        t[12][w[0] >> 24] ^ t[11][w[1] & 0xFFu] ^ t[10][(w[1] >> 8) & 0xFFu] ^
        t[9][(w[1] >> 16) & 0xFFu] ^ t[8][w[1] >> 24] ^ t[7][w[2] & 0xFFu] ^
        t[6][(w[2] >> 8) & 0xFFu] ^ t[5][(w[2] >> 16) & 0xFFu] ^ t[4][w[2] >> 24] ^
        t[3][w[3] & 0xFFu] ^ t[2][(w[3] >> 8) & 0xFFu] ^ t[1][(w[3] >> 16) & 0xFFu] ^
        t[0][w[3] >> 24];
    bytes += 16;
    length -= 16;
  }
  while (length--) c = t[0][(c ^ *bytes++) & 0xFFu] ^ (c >> 8);
  return ~c;
}

uint32_t adler32_update(uint32_t adler, const unsigned char* bytes, size_t length) {
  uint32_t a = adler & 0xFFFFu;
  uint32_t b = adler >> 16;
  if (!bytes) return adler;
  while (length > 0) {
    size_t n = length < kAdlerBlock ? length : kAdlerBlock;
    length -= n;
    while (n--) {
      a += *bytes++;
      b += a;
    }
    // Both sums must be reduced before the next block, or they could overflow 32 bits. Byte 97
    // from a start of 1 gives a = b = 98.
    a %= kAdlerModulus;
    b %= kAdlerModulus;
  }
  return (b << 16) | a;
}
