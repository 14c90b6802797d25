// CREATEIMAGE Micro QR: mode and version choice, data codewords, matrix, masks, painting.
#include "runtime/generate/micro_qr.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/qr_block.h"
#include "runtime/generate/qr_code.h"
#include "runtime/generate/qr_codewords.h"
#include "runtime/generate/qr_matrix.h"
#include "runtime/generate/qr_stream.h"

// Turns a text into a Micro QR symbol and paints it into an array. The command checks its
// arguments, converts the text to bytes, picks the densest mode and then a row of this table,
// which drives every later step. Data codewords are built first, since error correction is
// computed from them; function patterns are placed before data, because the data walk skips the
// modules they mark. Masks are tried on copies of the unmasked symbol, and the chosen one is
// rebuilt before painting. In each row totalBits is dataBits plus 8 * ecCodewords, as in 20 + 16 =
// 36.
const QrMicroVersionRow kQrMicroVersions[kQrMicroRowCount] = {
    {1, 0, 11, 20, 3, 2, 36, 0, 3, 3, 0, 0, 0, 0},
    {2, 0, 13, 40, 5, 5, 80, 1, 5, 4, 3, 0, 0, 1},
    {2, 1, 13, 32, 4, 6, 80, 1, 5, 4, 3, 0, 0, 2},
    {3, 0, 15, 84, 11, 6, 132, 2, 7, 5, 4, 4, 3, 3},
    {3, 1, 15, 68, 9, 8, 132, 2, 7, 5, 4, 4, 3, 4},
    {4, 0, 17, 128, 16, 8, 192, 3, 9, 6, 5, 5, 4, 5},
    {4, 1, 17, 112, 14, 10, 192, 3, 9, 6, 5, 5, 4, 6},
    {4, 2, 17, 80, 10, 14, 192, 3, 9, 6, 5, 5, 4, 7}};

namespace {

// The order matters: a character's index plus 36 is its value, so space is 36 and ':' is 44.
constexpr char kAlnumExtra[] = " $%*+-./:";

// A result of 0 doubles as "mode not allowed in this row", which callers test before using the
// width.
int32_t count_bits(const QrMicroVersionRow* row, int32_t mode) {
  switch (mode) {
    case kQrModeNumeric: return row->numericCountBits;
    case kQrModeAlnum: return row->alnumCountBits;
    case kQrModeByte: return row->byteCountBits;
    case kQrModeKanji: return row->kanjiCountBits;
    default: return 0;
  }
}

}  // namespace

int32_t qr_alnum_value(uint8_t byte) {
  if (ascii_is_digit(byte)) return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  for (int32_t i = 0; kAlnumExtra[i] != '\0'; ++i) {
    if (byte == static_cast<uint8_t>(kAlnumExtra[i])) return 36 + i;
  }
  return -1;
}

// One pass clears both flags independently, so "12A" loses numeric but keeps alnum. An empty
// payload clears neither and counts as numeric. Kanji is never chosen, and the encoding argument
// is ignored.
int32_t qr_micro_choose_mode(const uint8_t* payload, int32_t length, int32_t) {
  bool numeric = true;
  bool alnum = true;
  for (int32_t i = 0; i < length; ++i) {
    if (!ascii_is_digit(payload[i])) numeric = false;
    if (qr_alnum_value(payload[i]) < 0) alnum = false;
  }
  if (numeric) return kQrModeNumeric;
  if (alnum) return kQrModeAlnum;
  return kQrModeByte;
}

// Returns null for a pair without a row, such as version 1 with level 1. The pointer refers to the
// static table, so nobody frees it.
const QrMicroVersionRow* qr_micro_find_version(int32_t version, int32_t level) {
  for (const QrMicroVersionRow& row : kQrMicroVersions) {
    if (row.version == version && row.level == level) return &row;
  }
  return nullptr;
}

int32_t qr_micro_segment_bit_count(const QrMicroVersionRow* row, int32_t length, int32_t mode) {
  int32_t count = count_bits(row, mode);
  if (count == 0 || length < 0) return kQrMicroNoFit;
  // The sum is kept in 64 bits so that a very long payload cannot overflow before it is capped at
  // the end.
  int64_t head = row->modeBits + count;
  int64_t bits = kQrMicroNoFit;
  if (mode == kQrModeNumeric) {
    int32_t rest = length % 3;
    // Three digits take 10 bits, a leftover pair 7 and a single digit 4. Five digits in version 1
    // need 0 + 3 + 10 + 7 = 20 bits, exactly its dataBits.
    bits = head + 10LL * (length / 3) + (rest == 1 ? 4 : rest == 2 ? 7 : 0);
  } else if (mode == kQrModeAlnum) {
    bits = head + 11LL * (length / 2) + (length % 2 ? 6 : 0);
  } else if (mode == kQrModeByte) {
    bits = head + 8LL * length;
  }
  return bits > kQrMicroNoFit ? kQrMicroNoFit : static_cast<int32_t>(bits);
}

const QrMicroVersionRow* qr_micro_choose_version(int32_t level, int32_t mode, int32_t length,
                                                 int32_t requested_version) {
  auto holds = [&](int32_t v) -> const QrMicroVersionRow* {
    const QrMicroVersionRow* row = qr_micro_find_version(v, level);
    if (row == nullptr) return nullptr;
    // A disallowed mode comes back as kQrMicroNoFit, far above any dataBits, so this one
    // comparison rejects it too. In every row the data capacity runs out before the character
    // count outgrows its count field.
    return row->dataBits >= qr_micro_segment_bit_count(row, length, mode) ? row : nullptr;
  };
  // A requested version is tried alone; if it cannot hold the segment there is no fallback to a
  // larger one.
  if (requested_version > 0) return holds(requested_version);
  for (int32_t v = 1; v <= 4; ++v) {
    if (const QrMicroVersionRow* row = holds(v)) return row;
  }
  return nullptr;
}

int32_t qr_micro_mode_indicator(const QrMicroVersionRow* row, int32_t mode) {
  if (count_bits(row, mode) == 0) return -1;
  switch (mode) {
    case kQrModeNumeric: return 0;
    case kQrModeAlnum: return 1;
    case kQrModeByte: return 2;
    case kQrModeKanji: return 3;
    default: return -1;
  }
}

void qr_micro_append_segment(uint8_t* bits, int32_t* position, const QrMicroVersionRow* row,
                             int32_t mode, const uint8_t* payload, int32_t length) {
  // Version 1 has no mode bits: it holds numeric data only, so the mode needs no marking.
  if (row->modeBits > 0) {
    qr_append_bits(bits, position, static_cast<uint32_t>(qr_micro_mode_indicator(row, mode)),
                   row->modeBits);
  }
  qr_append_bits(bits, position, static_cast<uint32_t>(length), count_bits(row, mode));
  if (mode == kQrModeNumeric) {
    int32_t i = 0;
    for (; i + 3 <= length; i += 3) {
      // "123" becomes the number 123 in 10 bits. The payload must already match the mode, because
      // nothing here checks for non-digits.
      uint32_t n = (payload[i] - '0') * 100U + (payload[i + 1] - '0') * 10U + (payload[i + 2] - '0');
      qr_append_bits(bits, position, n, 10);
    }
    if (length - i == 1) qr_append_bits(bits, position, payload[i] - '0', 4);
    if (length - i == 2) {
      qr_append_bits(bits, position, (payload[i] - '0') * 10U + (payload[i + 1] - '0'), 7);
    }
  } else if (mode == kQrModeAlnum) {
    int32_t i = 0;
    for (; i + 2 <= length; i += 2) {
      // Two values form one base-45 number: "AC" is 10 * 45 + 12 = 462. The largest, 44 * 45 + 44
      // = 2024, fits in 11 bits.
      uint32_t n = static_cast<uint32_t>(qr_alnum_value(payload[i]) * 45 + qr_alnum_value(payload[i + 1]));
      qr_append_bits(bits, position, n, 11);
    }
    if (i < length) qr_append_bits(bits, position, static_cast<uint32_t>(qr_alnum_value(payload[i])), 6);
  } else {
    for (int32_t i = 0; i < length; ++i) qr_append_bits(bits, position, payload[i], 8);
  }
}

void qr_micro_build_data_codewords(const QrMicroVersionRow* row, int32_t mode,
                                   const uint8_t* payload, int32_t length, uint8_t* codewords) {
  int32_t k = row->dataBits;
  int32_t d = row->dataCodewords;
  // Room for the whole capacity: the version choice keeps the segment within it.
  uint8_t bits[128];
  int32_t n = 0;
  qr_micro_append_segment(bits, &n, row, mode, payload, length);
  // The terminator is cut short when little room is left, and vanishes when the segment fills the
  // row. Zero bits then run to a byte boundary or to dataBits, whichever comes first, so a
  // four-bit last codeword is not overrun.
  int32_t terminator = std::min(k - n, row->terminatorBits);
  qr_append_bits(bits, &n, 0, terminator);
  while (n % 8 != 0 && n < k) bits[n++] = 0;
  std::memset(codewords, 0, static_cast<size_t>(d));
  // Bits are packed highest first, and bytes are only ORed into, hence the clearing beforehand.
  for (int32_t i = 0; i < n; ++i) codewords[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
  bool half_last = k % 8 != 0;
  // Padding starts at the first untouched codeword and alternates the two pad values. "12345" in
  // version 2, level 0 takes 1 + 4 + 17 = 22 bits, 27 with the terminator and 32 with zeros, so
  // only codeword 4 is a pad.
  for (int32_t i = (n + 7) / 8, p = 0; i < d; ++i, p ^= 1) {
    codewords[i] = (half_last && i == d - 1) ? 0 : kQrPadCodewords[p];
  }
}

void qr_micro_place_function_patterns(uint8_t* modules, uint8_t* functions,
                                      const QrMicroVersionRow* row) {
  int32_t s = row->size;
  qr_place_finder_pattern(modules, functions, s, 0, 0);
  // The timing patterns run along the top and left edges from index 8, dark at even positions.
  for (int32_t i = 8; i < s; ++i) {
    qr_set_function_module(modules, functions, s, i, 0, i % 2 == 0, 1);
    qr_set_function_module(modules, functions, s, 0, i, i % 2 == 0, 1);
  }
  // These 15 modules are reserved as light for the format bits, so that data placement skips them.
  // At size 11, 121 modules less 64 for the finder corner, 6 timing and these 15 leave 36, the
  // row's totalBits.
  for (int32_t i = 1; i <= 8; ++i) qr_set_function_module(modules, functions, s, 8, i, 0, 1);
  for (int32_t i = 1; i <= 7; ++i) qr_set_function_module(modules, functions, s, i, 8, 0, 1);
}

void qr_micro_place_data_bits(uint8_t* modules, uint8_t* functions, const QrMicroVersionRow* row,
                              const uint8_t* data_codewords, const uint8_t* ec_codewords) {
  int32_t s = row->size;
  int32_t k = row->dataBits;
  int32_t placed = 0;
  bool upward = true;
  // Column pairs are walked from the right edge, alternately up and down. Sizes are odd, so r
  // stays even and the last pair is columns 2 and 1; column 0 holds only function modules and is
  // never visited.
  for (int32_t r = s - 1; r > 0 && placed < row->totalBits; r -= 2, upward = !upward) {
    for (int32_t j = 0; j < s && placed < row->totalBits; ++j) {
      int32_t y = upward ? s - 1 - j : j;
      for (int32_t c = 0; c < 2 && placed < row->totalBits; ++c) {
        int32_t at = y * s + (r - c);
        if (functions[at]) continue;
        int32_t bit;
        // The switch to error correction happens at dataBits, not at a byte boundary. With 20 data
        // bits, bit 20 is the top bit of the first error correction byte, and the unused low half
        // of data codeword 2 is never drawn.
        if (placed < k) {
          bit = (data_codewords[placed / 8] >> (7 - placed % 8)) & 1;
        } else {
          int32_t e = placed - k;
          bit = (ec_codewords[e / 8] >> (7 - e % 8)) & 1;
        }
        modules[at] = static_cast<uint8_t>(bit);
        ++placed;
      }
    }
  }
}

// x is the column and y the row. An unknown mask selects no module, so applying it changes
// nothing.
bool qr_micro_mask_condition(int32_t mask, int32_t x, int32_t y) {
  switch (mask) {
    case 0: return y % 2 == 0;
    case 1: return (y / 2 + x / 3) % 2 == 0;
    case 2: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    case 3: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    default: return false;
  }
}

// The mask is an XOR, so applying it twice restores the symbol. Function modules are left alone,
// and data modules must already hold 0 or 1.
void qr_micro_apply_mask(uint8_t* modules, const uint8_t* functions, int32_t size, int32_t mask) {
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      int32_t at = y * size + x;
      if (!functions[at] && qr_micro_mask_condition(mask, x, y)) modules[at] ^= 1;
    }
  }
}

uint32_t qr_micro_format_bits(const QrMicroVersionRow* row, int32_t mask) {
  // Five data bits: symbolNumber 0..7 in the upper three, the mask in the lower two.
  uint32_t data = static_cast<uint32_t>(row->symbolNumber * 4 + mask);
  uint32_t rem = data << 10;
  // Long division over GF(2) leaves a 10-bit BCH remainder. For data 1, 0x400 reduces to 0x137,
  // the joined word is 0x537, and the final XOR gives 0x4172.
  for (int i = 14; i >= 10; --i) {
    if (rem & (1U << i)) rem ^= 0x537U << (i - 10);
  }
  return ((data << 10) | rem) ^ 0x4445U;
}

void qr_micro_write_format_bits(uint8_t* modules, uint8_t* functions, const QrMicroVersionRow* row,
                                int32_t mask) {
  int32_t s = row->size;
  uint32_t word = qr_micro_format_bits(row, mask);
  // Bits 0..7 go to positions 1..8 of one arm; bits 8..14 go to positions 7..1 of the other, so
  // the word runs continuously round the corner.
  for (int32_t i = 0; i < 8; ++i) {
    qr_set_function_module(modules, functions, s, 8, 1 + i, (word >> i) & 1U, 1);
  }
  for (int32_t i = 8; i < 15; ++i) {
    qr_set_function_module(modules, functions, s, 15 - i, 8, (word >> i) & 1U, 1);
  }
}

int32_t qr_micro_mask_score(const uint8_t* modules, int32_t size) {
  int32_t sum1 = 0;
  int32_t sum2 = 0;
  for (int32_t i = 1; i < size; ++i) {
    sum1 += modules[(size - 1) * size + i];
    sum2 += modules[i * size + size - 1];
  }
  // The weaker edge weighs 16 times as much: sums 4 and 4 score 68, while 3 and 16 score only 64.
  return std::min(sum1, sum2) * 16 + std::max(sum1, sum2);
}

void cmd_createimage_microqr(const char* array, const char* text, const char* level, double margin,
                             double darkR, double darkG, double darkB, double darkA, double lightR,
                             double lightG, double lightB, double lightA, const char* encoding,
                             double version, double mask, double, double logoMargin) {
  GenTarget t =
      qr_check_symbol_target(array, text, margin, kGenMsgMicroTextEmpty, kGenMsgMicroMargin);
  int32_t level_code = qr_parse_level(level);
  // Code 3 is a level the parser knows but no table row offers.
  if (level_code < 0 || level_code == 3) rt_raise_error(kGenMsgMicroLevel);
  int32_t encoding_code = qr_parse_encoding(encoding);
  if (encoding_code < 0) rt_raise_error(kGenMsgMicroEncoding);
  // Zero means automatic choice; non-finite and non-positive versions end up there.
  int32_t requested_version = gen_is_finite(version) && version > 0 ? gen_round_to_int(version) : 0;
  if (requested_version < 0 || requested_version > 4) rt_raise_error(kGenMsgMicroVersion);
  // A non-finite mask becomes -1, which means try all four.
  int32_t requested_mask = gen_is_finite(mask) ? gen_round_to_int(mask) : -1;
  if (requested_mask < -1 || requested_mask > 3) rt_raise_error(kGenMsgMicroMask);
  int32_t logo = gen_is_finite(logoMargin) && logoMargin > 0 ? gen_round_to_int(logoMargin) : 0;

  QrPayloadHolder payload;
  int32_t length = 0;
  if (!qr_convert_payload(text, encoding_code, &payload.bytes, &length)) {
    rt_raise_error(kGenMsgMicroEncodeFailed);
  }
  int32_t mode = qr_micro_choose_mode(payload.bytes, length, encoding_code);
  const QrMicroVersionRow* row = qr_micro_choose_version(level_code, mode, length, requested_version);
  if (row == nullptr) {
    // The payload is released by hand before the error is raised. That call must not return, since
    // row is dereferenced below.
    payload.release();
    rt_raise_error(kGenMsgMicroNoFit);
  }
  int32_t s = row->size;
  int32_t m = gen_round_to_int(margin);
  // The sum is formed in double so that a large margin cannot overflow an integer. Size 13 with
  // margin 2 gives 17 units, and a 100 x 80 array then gets scale min(5, 4) = 4.
  int32_t u = gen_round_to_int(2.0 * m + s);
  int32_t scale = std::max(1, std::min(t.width / u, t.height / u));

  uint8_t data[16];
  uint8_t ec[16];
  qr_micro_build_data_codewords(row, mode, payload.bytes, length, data);
  payload.release();
  uint8_t antilog[512];
  uint8_t log[256];
  qr_build_gf256_tables(antilog, log);
  qr_reed_solomon_block(data, row->dataCodewords, row->ecCodewords, ec, antilog, log);

  uint8_t modules[kQrMicroMaxSize * kQrMicroMaxSize];
  uint8_t functions[kQrMicroMaxSize * kQrMicroMaxSize] = {};
  uint8_t unmasked[kQrMicroMaxSize * kQrMicroMaxSize];
  // The matrices are packed with stride s, so only the first s * s bytes of each buffer are used.
  size_t area = static_cast<size_t>(s) * s;
  std::memset(modules, 255, area);
  qr_micro_place_function_patterns(modules, functions, row);
  qr_micro_place_data_bits(modules, functions, row, data, ec);
  std::memcpy(unmasked, modules, area);
  int32_t best = -1;
  int32_t best_score = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (requested_mask >= 0 && k != requested_mask) continue;
    // Each trial starts from the unmasked copy, as masks would otherwise pile up.
    std::memcpy(modules, unmasked, area);
    qr_micro_apply_mask(modules, functions, s, k);
    qr_micro_write_format_bits(modules, functions, row, k);
    int32_t score = qr_micro_mask_score(modules, s);
    // The strict comparison keeps the lowest mask number on a tie.
    if (best < 0 || score > best_score) {
      best = k;
      best_score = score;
    }
  }
  // After the loop the matrix holds the last mask tried, not necessarily the best.
  std::memcpy(modules, unmasked, area);
  qr_micro_apply_mask(modules, functions, s, best);
  qr_micro_write_format_bits(modules, functions, row, best);

  const double dark[4] = {darkR, darkG, darkB, darkA};
  const double light[4] = {lightR, lightG, lightB, lightA};
  QrPaintPlan plan = qr_centred_plan(t, u, scale, m, std::min(logo, s), dark, light);
  qr_paint_symbol(t, modules, s, plan);

  QrMetadata meta{};
  meta.qrVersion = row->version;
  meta.qrRequestedVersion = requested_version;
  meta.qrRequestedMask = requested_mask;
  meta.qrLevel = row->level;
  meta.qrEncoding = encoding_code;
  meta.qrPayloadKind = 0;
  meta.qrMode = mode;
  meta.qrMask = best;
  meta.qrMargin = m;
  meta.qrLogoMargin = plan.logo;
  meta.qrModuleScale = scale;
  meta.qrDataBytes = length;
  qr_metadata_store(&t.array->qr, meta, text);
  gen_finish_target(t);
}
