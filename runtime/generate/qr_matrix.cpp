// The QR module matrix: patterns, placement, masks and their penalty, format information.
#include "runtime/generate/qr_matrix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/generate/qr_codewords.h"

namespace {

// Format word of the level indicator and mask bits: the BCH(15,5) remainder by 0x537
// below the five data bits, XOR 0x5412.
constexpr uint32_t format_word(uint32_t data) {
  // Level L with mask 0 is data 8: 0x2000 reduces to 0x09B8 and then 0x03D6, and 0x23D6 XOR 0x5412
  // gives 0x77C4, the first table entry.
  uint32_t rem = data << 10;
  for (int i = 14; i >= 10; --i) {
    if (rem & (1U << i)) rem ^= 0x537U << (i - 10);
  }
  return ((data << 10) | rem) ^ 0x5412U;
}

// Level code -> its two-bit indicator: L 01, M 00, Q 11, H 10.
constexpr uint32_t kLevelIndicator[4] = {1, 0, 3, 2};

// The format information bit sequences of ISO/IEC 18004, levels L, M, Q, H by mask.
constexpr uint16_t kFormatTable[4][8] = {
    {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976},
    {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0},
    {0x355F, 0x3068, 0x3F31, 0x3A06, 0x24B4, 0x2183, 0x2EDA, 0x2BED},
    {0x1689, 0x13BE, 0x1CE7, 0x19D0, 0x0762, 0x0255, 0x0D0C, 0x083B}};

// Recomputes all 32 entries, tying the table to both format_word and the order of kLevelIndicator.
constexpr bool format_table_matches_code() {
  for (uint32_t level = 0; level < 4; ++level) {
    for (uint32_t mask = 0; mask < 8; ++mask) {
      if (kFormatTable[level][mask] != format_word((kLevelIndicator[level] << 3) | mask)) {
        return false;
      }
    }
  }
  return true;
}
// Evaluated while compiling, so a mistyped entry stops the build and costs nothing at run time.
static_assert(format_table_matches_code(), "format table differs from its BCH code");

// First copy of the format word, bits 0..14, as (x, y).
constexpr int8_t kFormatFirstCopy[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4},
                                            {8, 5}, {8, 7}, {8, 8}, {7, 8}, {5, 8},
                                            {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};

// Penalty weights of the scan.
constexpr int32_t kRunFive = 3;
// Added for each module past the fifth: a run of 7 scores 3 + 1 + 1 = 5.
constexpr int32_t kRunLonger = 1;
// Charged per 2 x 2 square of one colour, overlaps included, so a uniform 3 x 3 area costs 4 * 3 =
// 12.
constexpr int32_t kBlock = 3;
constexpr int32_t kFinderLike = 40;
constexpr int32_t kBalance = 10;

// The run penalty of one line of size modules at modules[start + i * step].
int32_t line_penalty(const uint8_t* modules, int32_t start, int32_t step, int32_t size) {
  // Zeros stand for runs that have not occurred yet; qr_finder_like_penalty rejects them through
  // its n > 0 test.
  int32_t history[7] = {0, 0, 0, 0, 0, 0, 0};
  int32_t score = 0;
  uint8_t colour = modules[start];
  int32_t run = 1;
  for (int32_t i = 1; i < size; ++i) {
    uint8_t m = modules[start + i * step];
    if (m == colour) {
      ++run;
      if (run == 5) {
        score += kRunFive;
      } else if (run > 5) {
        score += kRunLonger;
      }
    } else {
      qr_run_history_push(run, history);
      // Tested only when a light run has just ended, so that history[0] is light and the odd
      // entries are dark runs.
      if (colour == 0) score += qr_finder_like_penalty(history);
      colour = m;
      run = 1;
    }
  }
  // The last run is not closed by a colour change, so it is pushed here; without this a pattern
  // followed by light modules up to the edge would be missed.
  qr_run_history_push(run, history);
  if (colour == 0) score += qr_finder_like_penalty(history);
  return score;
}

}  // namespace

void qr_set_function_module(uint8_t* modules, uint8_t* functions, int32_t size, int32_t x,
                            int32_t y, int dark, int mark) {
  // Patterns may reach over the edge; the part outside is dropped silently, which
  // qr_place_finder_pattern relies on for its border.
  if (x < 0 || y < 0 || x >= size || y >= size) return;
  modules[y * size + x] = dark ? 1 : 0;
  if (mark) functions[y * size + x] = 1;
}

void qr_place_finder_pattern(uint8_t* modules, uint8_t* functions, int32_t size, int32_t x0,
                             int32_t y0) {
  // Runs one module beyond the 7 x 7 pattern on each side, so the light separator is drawn and
  // marked along with it. At a corner the outer part of that border falls outside the matrix.
  for (int32_t dy = -1; dy <= 7; ++dy) {
    for (int32_t dx = -1; dx <= 7; ++dx) {
      bool inside = dx >= 0 && dx <= 6 && dy >= 0 && dy <= 6;
      bool dark = inside && (dx == 0 || dx == 6 || dy == 0 || dy == 6 ||
                             (dx >= 2 && dx <= 4 && dy >= 2 && dy <= 4));
      qr_set_function_module(modules, functions, size, x0 + dx, y0 + dy, dark, 1);
    }
  }
}

// Counts the centre coordinates along one side, not the patterns: 3 for version 7 means a 3 x 3
// grid less the three finder corners, so 6 patterns.
int32_t qr_alignment_count(int32_t version) {
  if (version <= 1) return 0;
  if (version <= 6) return 2;
  return version / 7 + 2;
}

int32_t qr_alignment_position(int32_t version, int32_t i) {
  if (version < 2 || version > kQrMaxVersion) return 0;
  int32_t count = qr_alignment_count(version);
  if (i < 0 || i >= count) return 0;
  if (i == 0) return 6;
  // Centres are laid out backwards from the last one at 4 * version + 10, so any uneven gap falls
  // after the first, fixed at 6. Version 7: 35 / 4 = 8, step 16, giving 6, 22, 38. For version 32
  // the formula would yield 28, hence the exception. Steps are even, which keeps centres in phase
  // with the timing lines.
  int32_t step = version == 32 ? 26 : ((4 * version + 2 * count + 1) / (2 * count - 2)) * 2;
  return 4 * version + 10 - (count - 1 - i) * step;
}

void qr_place_alignment_pattern(uint8_t* modules, uint8_t* functions, int32_t size, int32_t cx,
                                int32_t cy) {
  for (int32_t dy = -2; dy <= 2; ++dy) {
    for (int32_t dx = -2; dx <= 2; ++dx) {
      // The distance to the centre counted in square rings: centre and outer ring are dark, ring 1
      // is light.
      int32_t d = std::max(std::abs(dx), std::abs(dy));
      qr_set_function_module(modules, functions, size, cx + dx, cy + dy, d != 1, 1);
    }
  }
}

uint32_t qr_version_info_bits(int32_t version) {
  // 0 doubles as the sign that the version carries no such block; qr_place_function_patterns tests
  // for it.
  if (version < 7 || version > kQrMaxVersion) return 0;
  uint32_t rem = static_cast<uint32_t>(version) << 12;
  // Leaves the remainder of a division by 0x1F25 in the low 12 bits. Version 7: 0x7000 XOR 0x7C94
  // is 0x0C94, so the word is 0x7C94.
  for (int i = 17; i >= 12; --i) {
    if (rem & (1U << i)) rem ^= 0x1F25U << (i - 12);
  }
  return (static_cast<uint32_t>(version) << 12) | rem;
}

// Expects functions to be all 0 on entry, since the timing lines test it to find out what is
// already occupied. Everything drawn here is marked, and qr_place_data_bits and qr_apply_mask
// leave marked modules alone.
void qr_place_function_patterns(uint8_t* modules, uint8_t* functions, int32_t version) {
  int32_t s = qr_symbol_size(version);
  qr_place_finder_pattern(modules, functions, s, 0, 0);
  qr_place_finder_pattern(modules, functions, s, s - 7, 0);
  qr_place_finder_pattern(modules, functions, s, 0, s - 7);
  for (int32_t i = 0; i < s; ++i) {
    // Row 6 and column 6 also cross the finders; without the test the alternating line would break
    // their solid edges.
    if (!functions[6 * s + i]) qr_set_function_module(modules, functions, s, i, 6, i % 2 == 0, 1);
    if (!functions[i * s + 6]) qr_set_function_module(modules, functions, s, 6, i, i % 2 == 0, 1);
  }
  int32_t count = qr_alignment_count(version);
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < count; ++j) {
      // These three grid corners coincide with the finder patterns.
      if ((i == 0 && j == 0) || (i == count - 1 && j == 0) || (i == 0 && j == count - 1)) continue;
      qr_place_alignment_pattern(modules, functions, s, qr_alignment_position(version, j),
                                 qr_alignment_position(version, i));
    }
  }
  qr_set_function_module(modules, functions, s, 8, s - 8, 1, 1);
  // Reserves the format areas as light until qr_write_format_bits fills them; unmarked, they would
  // be taken by data bits. Index 6 is skipped because (8, 6) and (6, 8) belong to the timing
  // lines.
  for (int32_t i = 0; i <= 8; ++i) {
    if (i == 6) continue;
    qr_set_function_module(modules, functions, s, 8, i, 0, 1);
    qr_set_function_module(modules, functions, s, i, 8, 0, 1);
  }
  for (int32_t i = 0; i < 8; ++i) qr_set_function_module(modules, functions, s, s - 1 - i, 8, 0, 1);
  // Stops at row s - 7, one short of the dark module set above at (8, s - 8).
  for (int32_t i = 0; i < 7; ++i) qr_set_function_module(modules, functions, s, 8, s - 1 - i, 0, 1);
  uint32_t word = qr_version_info_bits(version);
  if (word != 0) {
    for (int32_t i = 0; i < 18; ++i) {
      int dark = (word >> i) & 1U;
      // The 18 bits go, lowest first, into a block 3 wide and 6 high left of the top right finder,
      // and the next line writes its transpose above the bottom left one.
      qr_set_function_module(modules, functions, s, s - 11 + i % 3, i / 3, dark, 1);
      qr_set_function_module(modules, functions, s, i / 3, s - 11 + i % 3, dark, 1);
    }
  }
}

void qr_place_data_bits(uint8_t* modules, uint8_t* functions, int32_t version,
                        const uint8_t* codewords, int32_t codeword_count) {
  int32_t s = qr_symbol_size(version);
  int64_t total_bits = static_cast<int64_t>(codeword_count) * 8;
  int64_t k = 0;
  // r is the right column of a pair, walked from the right edge to the left. Column 6 is all
  // function modules, so the pairs shift by one there and go on as 5-4, 3-2 and 1-0.
  for (int32_t r = s - 1; r > 0; r -= 2) {
    if (r == 6) r = 5;
    // Makes successive pairs alternate, starting upward: with size 21, r 20 goes up and 18 down.
    // It still alternates after the shift, 8 going up and 5 down.
    bool upward = ((r + 1) & 2) == 0;
    for (int32_t j = 0; j < s; ++j) {
      int32_t y = upward ? s - 1 - j : j;
      for (int32_t c = 0; c < 2; ++c) {
        int32_t x = r - c;
        int32_t at = y * s + x;
        if (functions[at]) continue;
        // Bits are taken highest first: k 9 is bit 6 of the second codeword. Modules beyond the
        // last bit become 0, but are masked later like the rest.
        modules[at] = k < total_bits ? (codewords[k / 8] >> (7 - k % 8)) & 1 : 0;
        ++k;
      }
    }
  }
}

// x is the column and y the row. Masks 5 and 6 differ only in the final % 2: mask 5 flips where x
// * y is divisible by 6, mask 6 also where both remainders are 1.
bool qr_mask_condition(int32_t mask, int32_t x, int32_t y) {
  switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (y / 2 + x / 3) % 2 == 0;
    case 5: return (x * y) % 2 + (x * y) % 3 == 0;
    case 6: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    case 7: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    default: return false;
  }
}

void qr_apply_mask(uint8_t* modules, const uint8_t* functions, int32_t size, int32_t mask) {
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      int32_t at = y * size + x;
      // XOR with 1 requires modules to be 0 or 1 already, and applying the same mask twice
      // restores them.
      if (!functions[at] && qr_mask_condition(mask, x, y)) modules[at] ^= 1;
    }
  }
}

uint32_t qr_format_info_bits(int32_t level, int32_t mask) {
  // 0 cannot be confused with a real word, as no table entry is 0.
  if (level < 0 || level > 3 || mask < 0 || mask > 7) return 0;
  return kFormatTable[level][mask];
}

void qr_write_format_bits(uint8_t* modules, uint8_t* functions, int32_t version, int32_t level,
                          int32_t mask) {
  int32_t s = qr_symbol_size(version);
  uint32_t word = qr_format_info_bits(level, mask);
  for (int32_t i = 0; i < 15; ++i) {
    int dark = (word >> i) & 1U;
    qr_set_function_module(modules, functions, s, kFormatFirstCopy[i][0], kFormatFirstCopy[i][1],
                           dark, 1);
    // The second copy is split: bits 0 to 7 run leftward from the right edge in row 8, bits 8 to
    // 14 run down column 8 from row s - 7 to the bottom. This stays clear of the dark module at s
    // - 8.
    if (i < 8) {
      qr_set_function_module(modules, functions, s, s - 1 - i, 8, dark, 1);
    } else {
      qr_set_function_module(modules, functions, s, 8, s - 15 + i, dark, 1);
    }
  }
}

void qr_run_history_push(int32_t length, int32_t* history) {
  // The newest run is at index 0 and the oldest of the seven drops out. The ranges overlap, hence
  // memmove.
  std::memmove(history + 1, history, 6 * sizeof(int32_t));
  history[0] = length;
}

int32_t qr_finder_like_penalty(const int32_t* history) {
  int32_t n = history[1];
  // Looks for dark, light, dark, light, dark in the ratio 1:1:3:1:1, with n as the unit. Runs 4,
  // 1, 1, 3, 1, 1, 1 match with n 1.
  bool core = n > 0 && history[2] == n && history[3] == 3 * n && history[4] == n &&
              history[5] == n;
  if (!core) return 0;
  // One neighbouring light run must be at least 4 units long and the other at least 1. A pattern
  // with wide light runs on both sides still scores 40 once.
  bool sides = (history[0] >= 4 * n && history[6] >= n) || (history[6] >= 4 * n && history[0] >= n);
  return sides ? kFinderLike : 0;
}

int32_t qr_mask_penalty(const uint8_t* modules, int32_t size) {
  int32_t score = 0;
  int64_t dark = 0;
  for (int32_t y = 0; y < size; ++y) {
    score += line_penalty(modules, y * size, 1, size);
    // Adding the bytes counts dark modules only while each one is 0 or 1.
    for (int32_t x = 0; x < size; ++x) dark += modules[y * size + x];
  }
  for (int32_t x = 0; x < size; ++x) score += line_penalty(modules, x, size, size);
  for (int32_t y = 0; y + 1 < size; ++y) {
    for (int32_t x = 0; x + 1 < size; ++x) {
      uint8_t c = modules[y * size + x];
      if (c == modules[y * size + x + 1] && c == modules[(y + 1) * size + x] &&
          c == modules[(y + 1) * size + x + 1]) {
        score += kBlock;
      }
    }
  }
  int64_t area = static_cast<int64_t>(size) * size;
  // Whole steps of 5 percent away from an even split, kept in integers. For size 21 and 250 dark
  // modules, |5000 - 4410| / 441 is 1, costing 10 points; anything under 5 percent costs nothing.
  int64_t k = std::llabs(20 * dark - 10 * area) / area;
  score += static_cast<int32_t>(kBalance * k);
  return score;
}

int32_t qr_choose_and_apply_mask(uint8_t* modules, uint8_t* functions, uint8_t* scratch,
                                 int32_t version, int32_t level, int32_t requested_mask) {
  int32_t s = qr_symbol_size(version);
  size_t bytes = static_cast<size_t>(s) * s;
  // Keeps the unmasked matrix, from which every trial starts afresh; otherwise the masks would
  // pile up on each other.
  std::memcpy(scratch, modules, bytes);
  int32_t best = -1;
  int32_t best_penalty = 0;
  for (int32_t m = 0; m < 8; ++m) {
    // A requested mask from 0 to 7 leaves a single trial, whatever its penalty. The value must not
    // exceed 7, or no trial runs and best stays -1; cmd_createimage_qrcode checks this beforehand.
    if (requested_mask >= 0 && m != requested_mask) continue;
    std::memcpy(modules, scratch, bytes);
    qr_apply_mask(modules, functions, s, m);
    // Written before scoring, because the format bits differ by mask and count towards the
    // penalty.
    qr_write_format_bits(modules, functions, version, level, m);
    int32_t penalty = qr_mask_penalty(modules, s);
    // The strict comparison lets the lowest mask number win a tie.
    if (best < 0 || penalty < best_penalty) {
      best = m;
      best_penalty = penalty;
    }
  }
  // modules still holds the last trial, which need not be the best one, so the winner is rebuilt
  // from the saved matrix.
  std::memcpy(modules, scratch, bytes);
  qr_apply_mask(modules, functions, s, best);
  qr_write_format_bits(modules, functions, version, level, best);
  return best;
}
