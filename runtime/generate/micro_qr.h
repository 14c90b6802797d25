// CREATEIMAGE Micro QR: the M1..M4 symbols with numeric, alphanumeric or byte data, the
// eight version/level rows, the four Micro QR masks and their score, and the command that
// draws the symbol (clipped at scale 1 when the array is smaller than the symbol).
#pragma once

#include <cstdint>

// One allowed (version, level) pair. Count bits 0 mean the mode is not allowed.
struct QrMicroVersionRow {
  int32_t version;
  int32_t level;
  int32_t size;
  int32_t dataBits;
  int32_t dataCodewords;
  int32_t ecCodewords;
  int32_t totalBits;
  int32_t modeBits;
  int32_t terminatorBits;
  int32_t numericCountBits;
  int32_t alnumCountBits;
  int32_t byteCountBits;
  int32_t kanjiCountBits;
  int32_t symbolNumber;
};
inline constexpr int32_t kQrMicroRowCount = 8;
extern const QrMicroVersionRow kQrMicroVersions[kQrMicroRowCount];

// Data modes, as QrMetadata records them.
inline constexpr int32_t kQrModeByte = 0;
inline constexpr int32_t kQrModeKanji = 1;
inline constexpr int32_t kQrModeNumeric = 2;
inline constexpr int32_t kQrModeAlnum = 3;
// Segment size of a mode a row cannot hold.
inline constexpr int32_t kQrMicroNoFit = 536870911;
inline constexpr int32_t kQrMicroMaxSize = 17;

void cmd_createimage_microqr(const char* array, const char* text, const char* level, double margin,
                             double darkR, double darkG, double darkB, double darkA, double lightR,
                             double lightG, double lightB, double lightA, const char* encoding,
                             double version, double mask, double payloadKind, double logoMargin);

// 0..44 for the 45 alphanumeric characters (digits, capitals, space $ % * + - . / :), else -1.
int32_t qr_alnum_value(uint8_t byte);
// NUMERIC when every byte is a digit, else ALNUM when every byte has a value, else BYTE.
int32_t qr_micro_choose_mode(const uint8_t* payload, int32_t length, int32_t encoding);
const QrMicroVersionRow* qr_micro_find_version(int32_t version, int32_t level);
int32_t qr_micro_segment_bit_count(const QrMicroVersionRow* row, int32_t length, int32_t mode);
// The smallest (or the requested) version whose row for level holds the segment; none when
// no row does.
const QrMicroVersionRow* qr_micro_choose_version(int32_t level, int32_t mode, int32_t length,
                                                 int32_t requested_version);
int32_t qr_micro_mode_indicator(const QrMicroVersionRow* row, int32_t mode);
void qr_micro_append_segment(uint8_t* bits, int32_t* position, const QrMicroVersionRow* row,
                             int32_t mode, const uint8_t* payload, int32_t length);
// The row's data codewords: segment, terminator, zero bits, pads (the four-bit last codeword
// of M1 and M3 0 when padded). codewords holds row->dataCodewords bytes.
void qr_micro_build_data_codewords(const QrMicroVersionRow* row, int32_t mode,
                                   const uint8_t* payload, int32_t length, uint8_t* codewords);
void qr_micro_place_function_patterns(uint8_t* modules, uint8_t* functions,
                                      const QrMicroVersionRow* row);
void qr_micro_place_data_bits(uint8_t* modules, uint8_t* functions, const QrMicroVersionRow* row,
                              const uint8_t* data_codewords, const uint8_t* ec_codewords);
bool qr_micro_mask_condition(int32_t mask, int32_t x, int32_t y);
void qr_micro_apply_mask(uint8_t* modules, const uint8_t* functions, int32_t size, int32_t mask);
uint32_t qr_micro_format_bits(const QrMicroVersionRow* row, int32_t mask);
void qr_micro_write_format_bits(uint8_t* modules, uint8_t* functions, const QrMicroVersionRow* row,
                                int32_t mask);
// min(SUM1, SUM2) * 16 + max(SUM1, SUM2) over the dark modules of the bottom row and the
// right column (the timing module left out); higher is better.
int32_t qr_micro_mask_score(const uint8_t* modules, int32_t size);
