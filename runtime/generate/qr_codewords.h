// QR versions and codewords: the raw module counts, the error-correction tables, the
// division of a symbol into blocks, the version that holds a stream, the GF(256) field and
// the Reed-Solomon coder (shared with Micro QR), and the interleaving of the blocks.
#pragma once

#include <cstdint>

inline constexpr int32_t kQrMinVersion = 1;
inline constexpr int32_t kQrMaxVersion = 40;
// Degree of the largest generator polynomial any block uses.
inline constexpr int32_t kQrMaxEcPerBlock = 30;

// Error-correction codewords per block and the number of blocks, by level (L, M, Q, H) and
// version (index 0 unused).
extern const int8_t kQrEcCodewordsPerBlock[4][41];
extern const int8_t kQrErrorCorrectionBlocks[4][41];

struct QrBlockLayout {
  int32_t version;
  int32_t level;
  int32_t totalCodewords;
  int32_t dataCodewords;
  int32_t ecPerBlock;
  int32_t shortBlocks;
  int32_t shortDataLength;
  int32_t longBlocks;
  int32_t longDataLength;  // 0 when there are no long blocks
};

// Data modules of a version (every module but the function patterns); 0 outside 1..40.
int32_t qr_raw_data_module_count(int32_t version);
// The block layout of (version, level); false when either is out of range.
bool qr_block_layout(int32_t version, int32_t level, QrBlockLayout* layout);
// The smallest version (or the requested one, when above 0) whose data codewords hold the
// byte-mode stream; the terminator is not counted. 0 when none does.
int32_t qr_choose_version(int32_t level, int32_t encoding, int32_t kanji, int32_t payload_kind,
                          const uint8_t* payload, int32_t length, int32_t requested_version);

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1: antilog[512] (2^i, repeated past 255) and log[256].
void qr_build_gf256_tables(uint8_t* antilog, uint8_t* log);
uint8_t qr_gf256_multiply(uint8_t a, uint8_t b, const uint8_t* antilog, const uint8_t* log);
// The degree coefficients of prod (x - 2^i), i < degree, highest power first, the leading 1
// left out.
void qr_rs_generator_poly(int32_t degree, uint8_t* coefficients, const uint8_t* antilog,
                          const uint8_t* log);
// The ec_count error-correction codewords of one block of data.
void qr_reed_solomon_block(const uint8_t* data, int32_t data_length, int32_t ec_count,
                           uint8_t* ec, const uint8_t* antilog, const uint8_t* log);
// Splits the data codewords into the layout's blocks, computes each block's error
// correction and writes the interleaved sequence of layout.totalCodewords bytes to out.
void qr_interleave_codewords(const QrBlockLayout& layout, const uint8_t* data, uint8_t* out,
                             const uint8_t* antilog, const uint8_t* log);
