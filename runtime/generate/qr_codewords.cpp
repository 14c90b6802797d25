// QR block layout, version choice, Reed-Solomon and interleaving.
#include "runtime/generate/qr_codewords.h"

#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/generate/qr_stream.h"

// The error-correction characteristics of ISO/IEC 18004, levels L, M, Q, H.
const int8_t kQrEcCodewordsPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}};
// Rows follow the level codes 0 to 3 and columns the version. An entry is only meaningful together
// with its partner in the table above, since their product is subtracted from the codeword total
// in qr_block_layout.
const int8_t kQrErrorCorrectionBlocks[4][41] = {
    {-1, 1,  1,  1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8,  9,  9,  10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81}};

int32_t qr_raw_data_module_count(int32_t version) {
  if (version < kQrMinVersion || version > kQrMaxVersion) return 0;
  int32_t v = version;
  // All modules less the parts every version has: (4v + 17)^2 minus 192 for the finders with
  // separators, 31 for format bits and the dark module, and 8v + 2 for timing. Version 1 gives 208
  // modules, or 26 codewords.
  int32_t r = (16 * v + 128) * v + 64;
  if (v >= 2) {
    // a is the number of alignment centres per side. The a * a - 3 patterns take 25 modules each,
    // less 5 for each of the 2 * (a - 2) that lie across a timing line; that expands to (25a - 10)
    // * a - 55.
    int32_t a = v / 7 + 2;
    r -= (25 * (v / 7) + 40) * a;
    r += 55;
    // Two version information blocks of 18 modules. Version 7: 1744 - 195 + 55 - 36 = 1568.
    if (v >= 7) r -= 36;
  }
  return r;
}

// Version 5 at level Q: 134 codewords, 4 blocks of 18 correction codewords, so 62 data codewords.
// 134 % 4 = 2 long blocks of 16 and 2 short ones of 15, and 2 * 15 + 2 * 16 = 62. On failure
// *layout is left unwritten.
bool qr_block_layout(int32_t version, int32_t level, QrBlockLayout* layout) {
  if (version < kQrMinVersion || version > kQrMaxVersion || level < 0 || level > 3) return false;
  int32_t ec = kQrEcCodewordsPerBlock[level][version];
  int32_t blocks = kQrErrorCorrectionBlocks[level][version];
  if (ec <= 0 || blocks <= 0) return false;
  QrBlockLayout l{};
  l.version = version;
  l.level = level;
  // The division drops remainder modules: version 2 has 359, so 44 codewords and 7 modules that
  // qr_place_data_bits fills with 0.
  l.totalCodewords = qr_raw_data_module_count(version) / 8;
  l.dataCodewords = l.totalCodewords - ec * blocks;
  l.ecPerBlock = ec;
  // Every block has the same number of correction codewords, so the uneven remainder falls on the
  // data, one extra byte per long block.
  l.longBlocks = l.totalCodewords % blocks;
  l.shortBlocks = blocks - l.longBlocks;
  l.shortDataLength = l.totalCodewords / blocks - ec;
  l.longDataLength = l.longBlocks > 0 ? l.shortDataLength + 1 : 0;
  *layout = l;
  return true;
}

// Only the length of the payload counts, not its bytes. The needed bits are recomputed for every
// candidate, because the stream's size depends on the version too.
int32_t qr_choose_version(int32_t level, int32_t encoding, int32_t kanji, int32_t payload_kind,
                          const uint8_t*, int32_t length, int32_t requested_version) {
  auto fits = [&](int32_t v) {
    QrBlockLayout l;
    if (!qr_block_layout(v, level, &l)) return false;
    return static_cast<int64_t>(l.dataCodewords) * 8 >=
           qr_data_bit_count(v, length, encoding, kanji, payload_kind);
  };
  // A requested version is taken or refused as it is; no larger one is tried in its place.
  if (requested_version > 0) return fits(requested_version) ? requested_version : 0;
  for (int32_t v = kQrMinVersion; v <= kQrMaxVersion; ++v) {
    if (fits(v)) return v;
  }
  return 0;
}

void qr_build_gf256_tables(uint8_t* antilog, uint8_t* log) {
  std::memset(log, 0, 256);
  int32_t x = 1;
  // Stops at 254 because 2^255 is 1 again. When the shift leaves 8 bits the polynomial is
  // subtracted: 0x80 becomes 0x100, then 0x1D, so antilog[8] is 29.
  for (int32_t i = 0; i < 255; ++i) {
    antilog[i] = static_cast<uint8_t>(x);
    log[x] = static_cast<uint8_t>(i);
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  // The repeated half lets a sum of two logs, at most 508, index the table without a modulo.
  // Ascending order matters, since entry 510 reads entry 255, written by this same loop.
  for (int32_t i = 255; i < 512; ++i) antilog[i] = antilog[i - 255];
}

uint8_t qr_gf256_multiply(uint8_t a, uint8_t b, const uint8_t* antilog, const uint8_t* log) {
  // Zero has no logarithm; log[0] holds a mere 0, which would make zero act like 1.
  if (a == 0 || b == 0) return 0;
  return antilog[log[a] + log[b]];
}

void qr_rs_generator_poly(int32_t degree, uint8_t* coefficients, const uint8_t* antilog,
                          const uint8_t* log) {
  if (degree <= 0) return;
  std::memset(coefficients, 0, static_cast<size_t>(degree));
  // Starts from the polynomial 1; each round multiplies it by (x - root), where subtraction is
  // XOR. For degree 2 the array goes from {0, 1} to {1, 1} and then {3, 2}, that is x^2 + 3x + 2.
  coefficients[degree - 1] = 1;
  uint8_t root = 1;
  for (int32_t i = 0; i < degree; ++i) {
    for (int32_t j = 0; j < degree; ++j) {
      coefficients[j] = qr_gf256_multiply(coefficients[j], root, antilog, log);
      // Needs the neighbour's value from before this round, which is why j ascends.
      if (j + 1 < degree) coefficients[j] ^= coefficients[j + 1];
    }
    root = qr_gf256_multiply(root, 2, antilog, log);
  }
}

void qr_reed_solomon_block(const uint8_t* data, int32_t data_length, int32_t ec_count,
                           uint8_t* ec, const uint8_t* antilog, const uint8_t* log) {
  if (ec_count <= 0) return;
  rt::vector<uint8_t> generator(static_cast<size_t>(ec_count));
  qr_rs_generator_poly(ec_count, generator.data(), antilog, log);
  std::memset(ec, 0, static_cast<size_t>(ec_count));
  // Polynomial division with ec as a shift register holding the running remainder. The factor must
  // be read before the shift discards ec[0]. For data {1, 0} and two correction codewords, ec
  // becomes {3, 2} and then {7, 6}.
  for (int32_t i = 0; i < data_length; ++i) {
    uint8_t factor = data[i] ^ ec[0];
    std::memmove(ec, ec + 1, static_cast<size_t>(ec_count - 1));
    ec[ec_count - 1] = 0;
    for (int32_t j = 0; j < ec_count; ++j) ec[j] ^= qr_gf256_multiply(generator[j], factor, antilog, log);
  }
}

void qr_interleave_codewords(const QrBlockLayout& layout, const uint8_t* data, uint8_t* out,
                             const uint8_t* antilog, const uint8_t* log) {
  int32_t blocks = layout.shortBlocks + layout.longBlocks;
  int32_t ec = layout.ecPerBlock;
  rt::vector<uint8_t> ec_bytes(static_cast<size_t>(blocks) * ec);
  rt::vector<int32_t> starts(static_cast<size_t>(blocks));
  rt::vector<int32_t> lengths(static_cast<size_t>(blocks));
  int32_t at = 0;
  for (int32_t b = 0; b < blocks; ++b) {
    // Short blocks come first in the data, so the starts for version 5 at level Q are 0, 15, 30
    // and 46.
    lengths[b] = b < layout.shortBlocks ? layout.shortDataLength : layout.longDataLength;
    starts[b] = at;
    qr_reed_solomon_block(data + at, lengths[b], ec, ec_bytes.data() + static_cast<size_t>(b) * ec,
                          antilog, log);
    at += lengths[b];
  }
  // longDataLength is 0 without long blocks and cannot serve as the loop limit then.
  int32_t longest = layout.longBlocks > 0 ? layout.longDataLength : layout.shortDataLength;
  int32_t k = 0;
  for (int32_t m = 0; m < longest; ++m) {
    for (int32_t b = 0; b < blocks; ++b) {
      // In the last round the short blocks have run out and only long ones contribute. Version 5
      // at level Q writes 15 rounds of 4 bytes, then 2 bytes, then 18 * 4 correction bytes: 134 in
      // all.
      if (m < lengths[b]) out[k++] = data[starts[b] + m];
    }
  }
  for (int32_t m = 0; m < ec; ++m) {
    for (int32_t b = 0; b < blocks; ++b) out[k++] = ec_bytes[static_cast<size_t>(b) * ec + m];
  }
}
