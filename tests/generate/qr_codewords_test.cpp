// QR versions and codewords: raw module counts, block layouts, the version choice at the
// capacity's edge, the field, Reed-Solomon against the worked example of the standard, and
// the interleaving order.
#include "runtime/generate/qr_codewords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/generate/qr_stream.h"
#include "support/runtime_fixture.h"

using QrCodewords = orvtest::RuntimeTest;

// The counts tie to the codeword totals of the layouts below: version 1 has 208 modules for 26
// codewords of 8 bits, version 40 has 29648 for 3706. Version 2 shows that the division can leave
// a rest, 359 being 44 * 8 + 7. Versions outside 1 to 40 give 0.
TEST_F(QrCodewords, RawModules) {
  struct Case {
    int32_t version, modules;
  } cases[] = {{1, 208}, {2, 359}, {6, 1383}, {7, 1568}, {40, 29648}, {0, 0}, {41, 0}};
  for (const Case& c : cases) EXPECT_EQ(qr_raw_data_module_count(c.version), c.modules) << c.version;
}

TEST_F(QrCodewords, Layouts) {
  struct Case {
    int32_t version, level;
    QrBlockLayout expected;
  } cases[] = {
      {1, 1, {1, 1, 26, 16, 10, 1, 16, 0, 0}},
      {5, 2, {5, 2, 134, 62, 18, 2, 15, 2, 16}},
      {1, 0, {1, 0, 26, 19, 7, 1, 19, 0, 0}},
      {40, 0, {40, 0, 3706, 2956, 30, 19, 118, 6, 119}},
      {40, 3, {40, 3, 3706, 1276, 30, 20, 15, 61, 16}},
  };
  for (const Case& c : cases) {
    QrBlockLayout l;
    // Asserted, not expected, so that the test stops before it reads a layout that was refused and
    // may not be filled in.
    ASSERT_TRUE(qr_block_layout(c.version, c.level, &l));
    const QrBlockLayout& e = c.expected;
    EXPECT_EQ(std::vector<int32_t>({l.version, l.level, l.totalCodewords, l.dataCodewords,
                                    l.ecPerBlock, l.shortBlocks, l.shortDataLength, l.longBlocks,
                                    l.longDataLength}),
              std::vector<int32_t>({e.version, e.level, e.totalCodewords, e.dataCodewords,
                                    e.ecPerBlock, e.shortBlocks, e.shortDataLength, e.longBlocks,
                                    e.longDataLength}))
        << c.version << "-" << c.level;
  }
  // Every layout adds up: blocks times their data and error correction give the total.
  const int32_t kDataAt40[4] = {2956, 2334, 1666, 1276};
  for (int32_t level = 0; level < 4; ++level) {
    for (int32_t v = 1; v <= 40; ++v) {
      QrBlockLayout l;
      ASSERT_TRUE(qr_block_layout(v, level, &l));
      // For 5-Q this is 2 * 15 + 2 * 16 = 62 data codewords, and the next check adds 4 * 18 for
      // error correction to reach 134.
      EXPECT_EQ(l.shortBlocks * l.shortDataLength + l.longBlocks * l.longDataLength, l.dataCodewords);
      EXPECT_EQ((l.shortBlocks + l.longBlocks) * l.ecPerBlock + l.dataCodewords, l.totalCodewords);
    }
    QrBlockLayout l;
    qr_block_layout(40, level, &l);
    EXPECT_EQ(l.dataCodewords, kDataAt40[level]);
  }
  QrBlockLayout l;
  // A false return marks the bounds: versions run from 1 to 40 and levels from 0 to 3.
  EXPECT_FALSE(qr_block_layout(0, 0, &l));
  EXPECT_FALSE(qr_block_layout(41, 0, &l));
  EXPECT_FALSE(qr_block_layout(1, 4, &l));
  EXPECT_FALSE(qr_block_layout(1, -1, &l));
}

TEST_F(QrCodewords, VersionChoice) {
  // BINARY with GS1 makes 16 + 8n bits: 14 bytes fill version 1-M (128 bits) exactly.
  std::vector<uint8_t> p(3000, 'x');
  EXPECT_EQ(qr_choose_version(1, 2, 0, 2, p.data(), 14, 0), 1);
  // One byte more needs 16 + 8 * 15 = 136 bits, past the 128 of 1-M, so the automatic choice moves
  // up to version 2.
  EXPECT_EQ(qr_choose_version(1, 2, 0, 2, p.data(), 15, 0), 2);
  EXPECT_EQ(qr_choose_version(1, 2, 0, 2, p.data(), 14, 1), 1);
  // A requested version is never raised to fit: the answer is 0. A request with room to spare,
  // such as the 5 below, is kept although version 2 would do.
  EXPECT_EQ(qr_choose_version(1, 2, 0, 2, p.data(), 15, 1), 0);
  EXPECT_EQ(qr_choose_version(1, 2, 0, 2, p.data(), 15, 5), 5);
  // UTF-8 text "Hello": 64 bits, version 1.
  EXPECT_EQ(qr_choose_version(1, 0, 0, 0, p.data(), 5, 0), 1);
  // Version 40-L holds 2956 data codewords: 4 + 16 + 8n bits for BINARY.
  EXPECT_EQ(qr_choose_version(0, 2, 0, 0, p.data(), 2953, 0), 40);
  // 2953 bytes need 23644 of the 23648 bits in 2956 codewords; 2954 need 23652, and there is no
  // larger version to move to.
  EXPECT_EQ(qr_choose_version(0, 2, 0, 0, p.data(), 2954, 0), 0);
  EXPECT_EQ(qr_choose_version(3, 2, 0, 0, p.data(), 2954, 0), 0);
  EXPECT_EQ(qr_choose_version(0, 2, 0, 0, p.data(), 1, 41), 0);
}

TEST_F(QrCodewords, FieldAndGenerator) {
  uint8_t antilog[512], log[256];
  qr_build_gf256_tables(antilog, log);
  EXPECT_EQ(antilog[0], 1);
  EXPECT_EQ(antilog[8], 0x1D);
  EXPECT_EQ(antilog[255], 1);
  // Zero has no logarithm, so this entry is only a filler and equals the true log of 1. A
  // multiplication must treat zero operands apart, which the products with a or b at 0 check
  // below.
  EXPECT_EQ(log[0], 0);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(log[antilog[i]], i);
  // The repeated cycle lets the sum of two logs, at most 508, index the table without a reduction
  // modulo 255.
  for (int i = 255; i < 512; ++i) EXPECT_EQ(antilog[i], antilog[i - 255]);
  // Multiplication against carry-less multiplication reduced by 0x11D.
  for (int a = 0; a < 256; a += 7) {
    for (int b = 0; b < 256; b += 5) {
      int r = 0;
      for (int i = 0; i < 8; ++i) {
        if (b & (1 << i)) r ^= a << i;
      }
      // Runs from the top bit down, because clearing one bit can set lower ones that still lie
      // above bit 7. For a = 133 and b = 5, r is 0x291; bit 9 removes 0x23A and leaves 0xAB.
      for (int i = 15; i >= 8; --i) {
        if (r & (1 << i)) r ^= 0x11D << (i - 8);
      }
      EXPECT_EQ(qr_gf256_multiply(static_cast<uint8_t>(a), static_cast<uint8_t>(b), antilog, log), r);
    }
  }
  // (x - 1)(x - 2) = x^2 + 3x + 2.
  uint8_t g[2];
  // The leading coefficient 1 is not stored, so degree 2 fills exactly two bytes, highest
  // remaining power first.
  qr_rs_generator_poly(2, g, antilog, log);
  EXPECT_EQ(g[0], 3);
  EXPECT_EQ(g[1], 2);
}

TEST_F(QrCodewords, ReedSolomonExample) {
  uint8_t antilog[512], log[256];
  qr_build_gf256_tables(antilog, log);
  // After the first six codewords come the alternating QR pad codewords 236 and 17, up to the 16
  // that version 1-M holds.
  const uint8_t data[16] = {16, 32, 12, 86, 97, 128, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17};
  uint8_t ec[10];
  qr_reed_solomon_block(data, 16, 10, ec, antilog, log);
  EXPECT_EQ(std::vector<uint8_t>(ec, ec + 10),
            std::vector<uint8_t>({165, 36, 212, 193, 237, 54, 199, 135, 44, 85}));
}

TEST_F(QrCodewords, Interleaving) {
  uint8_t antilog[512], log[256];
  qr_build_gf256_tables(antilog, log);
  QrBlockLayout l;
  ASSERT_TRUE(qr_block_layout(5, 2, &l));  // 15, 15, 16, 16 data codewords
  std::vector<uint8_t> data(62);
  // Each codeword's value is its own index, so every output byte names the place it came from.
  for (int i = 0; i < 62; ++i) data[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out(l.totalCodewords);
  qr_interleave_codewords(l, data.data(), out.data(), antilog, log);
  // Column by column: 0, 15, 30, 46, 1, 16, 31, 47, ...; the long blocks' last codewords
  // (45 and 61) close the data part.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
            std::vector<uint8_t>({0, 15, 30, 46, 1, 16, 31, 47}));
  // Column 14 is the last that all four blocks share and starts at 14 * 4 = 56. The short blocks
  // have no column 15, so only 30 + 15 = 45 and 46 + 15 = 61 follow.
  EXPECT_EQ(out[56], 14);
  EXPECT_EQ(out[59], 60);
  EXPECT_EQ(out[60], 45);
  EXPECT_EQ(out[61], 61);
  uint8_t ec_block2[18];
  qr_reed_solomon_block(data.data() + 30, 16, 18, ec_block2, antilog, log);
  // Error correction starts after the 62 data codewords and is as long in every block, so each
  // column has four entries, with the third block at offset 2.
  for (int m = 0; m < 18; ++m) EXPECT_EQ(out[62 + m * 4 + 2], ec_block2[m]) << m;
}
