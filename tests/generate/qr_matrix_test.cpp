// The QR module matrix: alignment centres, version and format words, the function patterns
// and the data modules they leave, the placement's remainder bits, the penalty scan and the
// mask choice.
#include "runtime/generate/qr_matrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/generate/qr_codewords.h"

namespace {

struct Symbol {
  int32_t size;
  std::vector<uint8_t> modules, functions;
  explicit Symbol(int32_t version)
      : size(qr_symbol_size(version)),
        modules(static_cast<size_t>(size) * size, 255),
        functions(static_cast<size_t>(size) * size, 0) {
    qr_place_function_patterns(modules.data(), functions.data(), version);
  }
  uint8_t at(int32_t x, int32_t y) const { return modules[y * size + x]; }
  uint8_t fn(int32_t x, int32_t y) const { return functions[y * size + x]; }
};

}  // namespace

TEST(QrMatrix, AlignmentCentres) {
  struct Case {
    int32_t version;
    std::vector<int32_t> centres;
  } cases[] = {
      {1, {}},
      {2, {6, 18}},
      {6, {6, 34}},
      {7, {6, 22, 38}},
      {14, {6, 26, 46, 66}},
      {32, {6, 34, 60, 86, 112, 138}},
      {36, {6, 24, 50, 76, 102, 128, 154}},
      {40, {6, 30, 58, 86, 114, 142, 170}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> got;
    for (int32_t i = 0; i < qr_alignment_count(c.version); ++i) {
      got.push_back(qr_alignment_position(c.version, i));
    }
    EXPECT_EQ(got, c.centres) << c.version;
  }
  EXPECT_EQ(qr_alignment_position(7, 3), 0);
  EXPECT_EQ(qr_alignment_position(41, 0), 0);
  Symbol v2(2);
  EXPECT_EQ(v2.at(18, 18), 1);
  EXPECT_EQ(v2.at(17, 18), 0);
  EXPECT_EQ(v2.at(16, 18), 1);
  EXPECT_EQ(v2.fn(20, 20), 1);
  EXPECT_EQ(v2.fn(21, 21), 0);
}

TEST(QrMatrix, VersionAndFormatWords) {
  EXPECT_EQ(qr_version_info_bits(7), 0x07C94u);
  EXPECT_EQ(qr_version_info_bits(40), 0x28C69u);
  EXPECT_EQ(qr_version_info_bits(6), 0u);
  struct Case {
    int32_t level, mask;
    uint32_t word;
  } cases[] = {{0, 0, 0x77C4}, {1, 0, 0x5412}, {3, 7, 0x083B}, {2, 5, 0x2183}};
  for (const Case& c : cases) EXPECT_EQ(qr_format_info_bits(c.level, c.mask), c.word);
  // Version 7's word in both blocks: bit i at (s - 11 + i mod 3, i div 3) and mirrored.
  Symbol v7(7);
  for (int32_t i = 0; i < 18; ++i) {
    uint8_t bit = (0x07C94u >> i) & 1u;
    EXPECT_EQ(v7.at(v7.size - 11 + i % 3, i / 3), bit) << i;
    EXPECT_EQ(v7.at(i / 3, v7.size - 11 + i % 3), bit) << i;
  }
}

TEST(QrMatrix, FunctionPatternsLeaveTheDataModules) {
  for (int32_t v = 1; v <= 40; ++v) {
    Symbol sym(v);
    int32_t s = sym.size;
    int32_t data = 0;
    for (uint8_t f : sym.functions) data += f == 0;
    EXPECT_EQ(data, qr_raw_data_module_count(v)) << v;
    EXPECT_EQ(sym.at(8, s - 8), 1) << v;  // the dark module
    for (int32_t y = s - 7; y < s; ++y) EXPECT_EQ(sym.fn(8, y), 1) << v;
    for (int32_t i = 8; i < s - 8; ++i) {
      EXPECT_EQ(sym.at(i, 6), i % 2 == 0) << v;
      EXPECT_EQ(sym.at(6, i), i % 2 == 0) << v;
    }
  }
}

TEST(QrMatrix, PlacementAndRemainderBits) {
  struct Case {
    int32_t version;
    int32_t remainder;
  } cases[] = {{1, 0}, {2, 7}, {7, 0}, {14, 3}, {21, 4}, {40, 0}};
  for (const Case& c : cases) {
    Symbol sym(c.version);
    int32_t count = qr_raw_data_module_count(c.version) / 8;
    std::vector<uint8_t> all_dark(static_cast<size_t>(count), 0xFF);
    qr_place_data_bits(sym.modules.data(), sym.functions.data(), c.version, all_dark.data(), count);
    int32_t dark = 0, light = 0;
    for (size_t i = 0; i < sym.modules.size(); ++i) {
      if (sym.functions[i]) continue;
      ASSERT_NE(sym.modules[i], 255);
      (sym.modules[i] ? dark : light)++;
    }
    EXPECT_EQ(dark, count * 8) << c.version;
    EXPECT_EQ(light, c.remainder) << c.version;
  }
  // Version 1: the first codeword fills the bottom right 2 x 4 block, upwards, right
  // column first; the dark module keeps its colour.
  Symbol v1(1);
  std::vector<uint8_t> cw(26, 0);
  cw[0] = 0xA5;  // 1010 0101
  qr_place_data_bits(v1.modules.data(), v1.functions.data(), 1, cw.data(), 26);
  const uint8_t expected[8][3] = {{20, 20, 1}, {19, 20, 0}, {20, 19, 1}, {19, 19, 0},
                                  {20, 18, 0}, {19, 18, 1}, {20, 17, 0}, {19, 17, 1}};
  for (const auto& e : expected) EXPECT_EQ(v1.at(e[0], e[1]), e[2]) << int(e[0]) << "," << int(e[1]);
  EXPECT_EQ(v1.at(8, 13), 1);
}

TEST(QrMatrix, Masks) {
  // Each pattern's module (x, y) against its condition, spot checks from the drawings of the
  // standard (row 0 and 1 of mask 4: blocks of 3 x 2).
  EXPECT_TRUE(qr_mask_condition(0, 0, 0));
  EXPECT_FALSE(qr_mask_condition(0, 1, 0));
  EXPECT_TRUE(qr_mask_condition(1, 5, 2));
  EXPECT_TRUE(qr_mask_condition(2, 3, 1));
  EXPECT_TRUE(qr_mask_condition(3, 1, 2));
  EXPECT_TRUE(qr_mask_condition(4, 2, 1));
  EXPECT_FALSE(qr_mask_condition(4, 3, 1));
  EXPECT_TRUE(qr_mask_condition(5, 0, 5));
  EXPECT_FALSE(qr_mask_condition(5, 1, 1));
  EXPECT_TRUE(qr_mask_condition(6, 1, 1));
  EXPECT_FALSE(qr_mask_condition(7, 1, 1));
  EXPECT_FALSE(qr_mask_condition(8, 0, 0));
  // Applying a mask leaves function modules alone.
  Symbol sym(1);
  std::vector<uint8_t> before = sym.modules;
  for (size_t i = 0; i < before.size(); ++i) {
    if (!sym.functions[i]) sym.modules[i] = before[i] = 0;
  }
  qr_apply_mask(sym.modules.data(), sym.functions.data(), sym.size, 0);
  for (int32_t y = 0; y < sym.size; ++y) {
    for (int32_t x = 0; x < sym.size; ++x) {
      uint8_t want = sym.fn(x, y) ? before[y * sym.size + x] : (x + y) % 2 == 0;
      EXPECT_EQ(sym.at(x, y), want);
    }
  }
}

TEST(QrMatrix, FormatBitsInBothCopies) {
  Symbol sym(3);
  int32_t s = sym.size;
  qr_write_format_bits(sym.modules.data(), sym.functions.data(), 3, 3, 7);  // 0x083B
  const int32_t first[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
  for (int32_t i = 0; i < 15; ++i) {
    uint8_t bit = (0x083Bu >> i) & 1u;
    EXPECT_EQ(sym.at(first[i][0], first[i][1]), bit) << i;
    if (i < 8) {
      EXPECT_EQ(sym.at(s - 1 - i, 8), bit) << i;
    } else {
      EXPECT_EQ(sym.at(8, s - 15 + i), bit) << i;
    }
  }
  EXPECT_EQ(sym.at(8, s - 8), 1);
}

TEST(QrMatrix, Penalty) {
  std::vector<uint8_t> light(21 * 21, 0);
  EXPECT_EQ(qr_mask_penalty(light.data(), 21), 2098);
  // A checkerboard has no runs or blocks and is balanced (221 dark of 441).
  std::vector<uint8_t> board(21 * 21);
  for (int32_t y = 0; y < 21; ++y) {
    for (int32_t x = 0; x < 21; ++x) board[y * 21 + x] = (x + y) % 2 == 0;
  }
  EXPECT_EQ(qr_mask_penalty(board.data(), 21), 0);
  // The finder-like pattern: dark 1:1:3:1:1 with four light modules on one side and at
  // least one on the other, at any module width.
  int32_t history[7] = {4, 1, 1, 3, 1, 1, 4};
  EXPECT_EQ(qr_finder_like_penalty(history), 40);
  int32_t one_side[7] = {4, 1, 1, 3, 1, 1, 1};
  EXPECT_EQ(qr_finder_like_penalty(one_side), 40);
  int32_t none[7] = {3, 1, 1, 3, 1, 1, 3};
  EXPECT_EQ(qr_finder_like_penalty(none), 0);
  int32_t scaled[7] = {8, 2, 2, 6, 2, 2, 2};
  EXPECT_EQ(qr_finder_like_penalty(scaled), 40);
  int32_t push[7] = {1, 2, 3, 4, 5, 6, 7};
  qr_run_history_push(9, push);
  EXPECT_EQ(std::vector<int32_t>(push, push + 7), std::vector<int32_t>({9, 1, 2, 3, 4, 5, 6}));
}

TEST(QrMatrix, MaskChoice) {
  // Version 1 with placed data: the automatic choice is the lowest penalty, lowest mask on
  // ties; a requested mask is used even when another scores lower.
  Symbol sym(1);
  std::vector<uint8_t> cw(26);
  for (int i = 0; i < 26; ++i) cw[i] = static_cast<uint8_t>(i * 37 + 11);
  qr_place_data_bits(sym.modules.data(), sym.functions.data(), 1, cw.data(), 26);
  int32_t penalties[8];
  std::vector<uint8_t> scratch(sym.modules.size());
  for (int32_t m = 0; m < 8; ++m) {
    std::vector<uint8_t> mods = sym.modules, fns = sym.functions;
    qr_apply_mask(mods.data(), fns.data(), 21, m);
    qr_write_format_bits(mods.data(), fns.data(), 1, 1, m);
    penalties[m] = qr_mask_penalty(mods.data(), 21);
  }
  int32_t best = 0, worst = 0;
  for (int32_t m = 1; m < 8; ++m) {
    if (penalties[m] < penalties[best]) best = m;
    if (penalties[m] > penalties[worst]) worst = m;
  }
  ASSERT_NE(penalties[best], penalties[worst]);
  {
    std::vector<uint8_t> mods = sym.modules, fns = sym.functions;
    EXPECT_EQ(qr_choose_and_apply_mask(mods.data(), fns.data(), scratch.data(), 1, 1, -1), best);
    EXPECT_EQ(qr_mask_penalty(mods.data(), 21), penalties[best]);
  }
  {
    std::vector<uint8_t> mods = sym.modules, fns = sym.functions;
    EXPECT_EQ(qr_choose_and_apply_mask(mods.data(), fns.data(), scratch.data(), 1, 1, worst), worst);
    EXPECT_EQ(qr_mask_penalty(mods.data(), 21), penalties[worst]);
    // The format information of the mask used: M with mask worst.
    uint32_t word = qr_format_info_bits(1, worst);
    EXPECT_EQ(mods[0 * 21 + 8], word & 1u);
  }
}
