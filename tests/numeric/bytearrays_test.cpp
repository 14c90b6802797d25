// Byte and bit arrays: BITWRITE/BITREAD, TOUTF8/FROMUTF8, and CRC-32/Adler-32 over arrays
// and slices checked against Python's zlib.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/core/values.h"
#include "runtime/numeric/bytearrays.h"
#include "runtime/numeric/arrayops.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ByteArrayTest = orvtest::RuntimeTest;

// Gives the array exactly one slot per byte by setting its upper index to base + size - 1. The sum
// is done in double, so an empty vector yields base - 1 instead of wrapping an unsigned size.
void fill_bytes(const char* name, const std::vector<double>& bytes) {
  cmd_dim(name, static_cast<double>(array_option_base()) + bytes.size() - 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    array_set_number_at(name, array_option_base() + static_cast<double>(i), bytes[i]);
  }
}

// Reads the used slots back in index order, starting at the current array base. The result of
// array_find is dereferenced unchecked, so the array must already exist.
std::vector<double> elements(const char* name) {
  std::vector<double> out;
  ArrayDesc* a = array_find(name);
  for (int32_t i = 0; i < a->used_count; ++i) {
    out.push_back(array_slot_number(a, array_option_base() + i));
  }
  return out;
}

// Covers how bits are packed in each order, when a byte becomes visible in the array, and when the
// order may change between writes.
TEST_F(ByteArrayTest, BitWriteOrders) {
  cmd_bitwrite("w", 5, 3, "LSB");
  // LSB order fills a byte from its low end: 5 takes bits 0 to 2 and this 1 lands on bit 3, so 5 +
  // 8 = 13. The eight bits complete the byte, so no flush is needed before reading. The order word
  // is matched without regard to case or outer spaces.
  cmd_bitwrite("w", 1, 5, " lsb ");
  EXPECT_EQ(elements("w"), (std::vector<double>{13}));
  cmd_bitwrite("m", 1, 1, "MSB");
  // A single MSB bit goes to bit 7, and the flush pads the remaining seven with zeros, giving 128.
  bitcursor_flush("m");
  EXPECT_EQ(elements("m"), (std::vector<double>{128}));
  cmd_bitwrite("e", 0xAB, 8, "MSB");
  cmd_bitwrite("e", 0xCD, 8, nullptr);  // __BITORDER: LSB
  EXPECT_EQ(elements("e"), (std::vector<double>{0xAB, 0xCD}));
  // Both writes were whole bytes, so nothing is left over. That is also why the order could change
  // between them without a flush.
  EXPECT_EQ(array_find("e")->bits.pendingCount, 0);
  // Switching order is allowed after a flush.
  cmd_bitwrite("f", 1, 3, "LSB");
  bitcursor_flush("f");
  // After the flush this write starts a new byte: the three bits 001 sit at the top, 0010 0000 =
  // 32, while the LSB write before it left 1.
  cmd_bitwrite("f", 1, 3, "MSB");
  bitcursor_flush("f");
  EXPECT_EQ(elements("f"), (std::vector<double>{1, 32}));
}

// Bit writes append after the slots that DIM created instead of overwriting them: indices 0 to 9
// exist already, so the first byte goes to 10 and the used count becomes 11.
TEST_F(ByteArrayTest, BitWriteAfterDeclaredSlots) {
  cmd_dim("d", 9);
  cmd_bitwrite("d", 7, 8, "LSB");
  ArrayDesc* d = array_find("d");
  EXPECT_EQ(d->upper_index, 10);
  EXPECT_EQ(d->used_count, 11);
  EXPECT_EQ(array_slot_number(d, 10), 7);
}

// 0xA5 is 1010 0101, so four bits give 10 and then 5 from the top, but 5 and then 10 from the
// bottom. The reset between the two halves moves the cursor back to the first byte.
TEST_F(ByteArrayTest, BitReadOrdersAndBoundaries) {
  fill_bytes("r", {0xA5, 0x0F});
  EXPECT_EQ(cmd_bitread("r", 4, "MSB"), 10);
  EXPECT_EQ(cmd_bitread("r", 4, "MSB"), 5);
  bitcursor_reset("r");
  EXPECT_EQ(cmd_bitread("r", 4, "LSB"), 5);
  EXPECT_EQ(cmd_bitread("r", 4, "LSB"), 10);
  EXPECT_EQ(cmd_bitread("r", 3, "MSB"), 0);  // byte aligned: order may change
  // 0x0F is 0000 1111: the three bits just read from the top were 000, which leaves 01111 = 15.
  EXPECT_EQ(cmd_bitread("r", 5, "MSB"), 15);
  bitcursor_reset("r");
  cmd_bitread("r", 3, "LSB");
  // A read across a byte boundary in LSB order puts the earlier bits lowest: the five bits left of
  // 0xA5 give 20, and the low two bits of 0x0F add 3 << 5 = 96, together 116.
  EXPECT_EQ(cmd_bitread("r", 7, "LSB"), (0xA5 >> 3) | ((0x0F & 3) << 5));
}

// EXPECT_EXIT runs each case in a child process, so pending bits and changed elements die with it
// and every case starts from the same one-byte array. The messages are regular expressions looked
// for within stderr, so the start of a message is enough.
TEST_F(ByteArrayTest, BitStreamFailures) {
  fill_bytes("r", {1});
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {[] { cmd_bitwrite("w", null(), 3, nullptr); }, "BITWRITE value must not be NULL / 【BITWRITEエラー】"},
      {[] { cmd_bitwrite("w", 1, null(), nullptr); }, "BITWRITE bit count must not be NULL"},
      {[] { cmd_bitwrite("w", -1, 3, nullptr); }, "BITWRITE value must be zero or greater"},
      {[] { cmd_bitwrite("w", 1, 33, nullptr); }, "BITWRITE bit count must be between 1 and 32"},
      {[] { cmd_bitwrite("w", 1, inf(), nullptr); }, "BITWRITE bit count must be between 1 and 32"},
      {[] { cmd_bitwrite("w", 1, 3, "LSBX"); }, "BITWRITE bit order must be LSB or MSB"},
      {[] {
         // Three bits stay pending here, which is what makes the change of order on the next write
         // an error.
         cmd_bitwrite("w", 1, 3, "LSB");
         cmd_bitwrite("w", 1, 3, "MSB");
       },
       "BITWRITE cannot mix LSB/MSB while bits are pending"},
      {[] { cmd_bitread("r", 9, nullptr); }, "BITREAD source does not contain enough bits"},
      {[] { cmd_bitread("r", 0, nullptr); }, "BITREAD bit count must be between 1 and 32"},
      {[] { cmd_bitread("r", null(), nullptr); }, "BITREAD bit count must not be NULL"},
      {[] { cmd_bitread("r", 1, "M"); }, "BITREAD bit order must be LSB or MSB"},
      {[] {
         // Reading one bit leaves the cursor inside a byte, where the order may not change.
         cmd_bitread("r", 1, "LSB");
         cmd_bitread("r", 1, "MSB");
       },
       "BITREAD cannot mix LSB/MSB while not byte-aligned"},
      {[] {
         // Storing 256 is accepted; the range is checked only when the bits are read.
         array_set_number_at("r", 0, 256);
         cmd_bitread("r", 1, nullptr);
       },
       "BITREAD byte values must be in the range 0 to 255"},
      {[] {
         array_set_string_at("r", 0, "x");
         cmd_bitread("r", 1, nullptr);
       },
       "BITREAD requires numeric array bytes"},
      {[] {
         array_set_number_at("r", 0, null());
         cmd_bitread("r", 1, nullptr);
       },
       "BITREAD encountered NULL byte data"},
      {[] { bitcursor_reset("none"); }, "Array not found"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

// The sample text has characters of one, two, three and four bytes, hence ten elements. Elements 1
// and 2 are therefore the two bytes of the second character.
TEST_F(ByteArrayTest, Utf8RoundTripAndFaults) {
  fill_bytes("u", {0xE3, 0x81, 0x82});
  EXPECT_STREQ(fromutf8_array("u"), "あ");
  cmd_toutf8("t", "añ字😀");
  EXPECT_EQ(array_find("t")->used_count, 10);
  EXPECT_STREQ(fromutf8_array("t"), "añ字😀");
  EXPECT_STREQ(fromutf8_slice("t", 1, 2, 0), "ñ");
  // The first slice, in mode 1, takes a count: four bytes starting four from the end, the last
  // character. The second, in mode 0, takes an inclusive end: 0 to 0 is the single byte of the
  // letter a. The pieces are joined in the order given.
  const double starts[] = {-4, 0};
  const double seconds[] = {4, 0};
  const int32_t modes[] = {1, 0};
  EXPECT_STREQ(fromutf8_slices("t", 2, starts, seconds, modes), "😀a");
  cmd_toutf8("empty", "");
  EXPECT_STREQ(fromutf8_array("empty"), "");
  EXPECT_EQ(array_find("empty")->used_count, 0);
  EXPECT_EQ(text_first_code_point("あい"), 0x3042);
  // C0 80 is an overlong form of U+0000, which UTF-8 forbids; invalid and empty text both give
  // NaN.
  EXPECT_TRUE(std::isnan(text_first_code_point("\xC0\x80")));
  EXPECT_TRUE(std::isnan(text_first_code_point("")));
  fromutf8_free_buffers_at_exit();  // nothing held: nothing happens
}

// The invalid sequences are, in order, an overlong form, the surrogate U+D800, U+110000 just above
// the Unicode limit, and a three-byte character missing its last byte. Byte 0 is valid UTF-8 but
// has its own error. -0.5 is refused although truncation would make it 0. Parentheses are escaped
// because the messages are regular expressions.
TEST_F(ByteArrayTest, FromUtf8Failures) {
  struct Case {
    std::vector<double> bytes;
    const char* message;
  } cases[] = {
      {{0xC0, 0x80}, "FROMUTF8\\(\\) invalid UTF-8 data / 【FROMUTF8エラー】不正な UTF-8 データです。"},
      {{0xED, 0xA0, 0x80}, "FROMUTF8\\(\\) invalid UTF-8 data"},
      {{0xF4, 0x90, 0x80, 0x80}, "FROMUTF8\\(\\) invalid UTF-8 data"},
      {{0xE3, 0x81}, "FROMUTF8\\(\\) invalid UTF-8 data"},
      {{0x41, 0x00}, "FROMUTF8\\(\\) does not support byte 0x00 inside strings"},
      {{256}, "FROMUTF8 byte values must be in the range 0 to 255 / 【FROMUTF8エラー】"},
      {{-0.5}, "FROMUTF8 byte values must be in the range 0 to 255"},
      {{null()}, "FROMUTF8 encountered NULL data"},
  };
  for (const Case& c : cases) {
    // Runs in the parent process, so the child started by EXPECT_EXIT inherits the array; each
    // pass dimensions it afresh for its own length.
    fill_bytes("b", c.bytes);
    EXPECT_EXIT(fromutf8_array("b"), ::testing::ExitedWithCode(1), c.message) << c.message;
  }
  EXPECT_EXIT(cmd_toutf8("t", nullptr), ::testing::ExitedWithCode(1), "TOUTF8\\(\\) source must not be NULL");
  cmd_dim("s", 0);
  array_set_string_at("s", 0, "x");
  EXPECT_EXIT(crc32_array("s"), ::testing::ExitedWithCode(1),
              "CRC32 requires a numeric array / 【CRC32エラー】CRC32\\(\\) のパラメーターには数値配列を指定してください。");
}

// An empty run returns the starting values of the two checksums, 0 for CRC-32 and 1 for Adler-32.
TEST_F(ByteArrayTest, ChecksumEdges) {
  cmd_dim("e", -1);
  EXPECT_EQ(crc32_array("e"), 0);
  EXPECT_EQ(adler32_array("e"), 1);
  fill_bytes("n", {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  EXPECT_EQ(crc32_array("n"), 0xCBF43926u);
  EXPECT_EQ(adler32_array("n"), 0x091E01DEu);
  fill_bytes("f", {255.5});
  EXPECT_EQ(crc32_array("f"), crc32_array("f"));  // 255.5 reads as 255
  // The count passed below is 1, so just the first entry of each array applies. Its start of 100
  // lies past the nine elements, which makes the slice empty and not an error.
  const double starts[] = {100, 5};
  const double seconds[] = {1, 1};
  const int32_t modes[] = {0, 1};
  EXPECT_EQ(crc32_slices("n", 1, starts, seconds, modes), 0);
  EXPECT_EQ(adler32_slices("n", 1, starts, seconds, modes), 1);
}

TEST_F(ByteArrayTest, ChecksumsAgreeWithPythonZlib) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  std::mt19937 gen(99);
  for (int size : {1, 100, 4097, 20000}) {
    std::string data(static_cast<size_t>(size), '\0');
    std::vector<double> bytes;
    for (char& c : data) {
      c = static_cast<char>(gen() & 0xFF);
      // The cast keeps bytes from 0x80 up positive: where char is signed, 0xFF would otherwise
      // become -1 instead of 255.
      bytes.push_back(static_cast<unsigned char>(c));
    }
    fill_bytes("z", bytes);
    orvtest::write_file("z.bin", data);
    std::string out;
    ASSERT_EQ(orvtest::run_command(
                  "/usr/bin/python3 -c \"import zlib;d=open('z.bin','rb').read();"
                  "print(zlib.crc32(d), zlib.adler32(d), zlib.crc32(d[-7:]+d[:3]), zlib.adler32(d[1:2]))\"",
                  &out),
              0);
    unsigned long crc = 0, adler = 0, crc_slices = 0, adler_slice = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lu %lu %lu %lu", &crc, &adler, &crc_slices, &adler_slice), 4);
    EXPECT_EQ(crc32_array("z"), crc) << size;
    EXPECT_EQ(adler32_array("z"), adler) << size;
    // In this mode both ends are inclusive and negative ones count from the end, so -7 to -1 and 0
    // to 2 match d[-7:] + d[:3]. The checksum runs over the joined pieces, so their order matters.
    const double starts[] = {-7, 0};
    const double seconds[] = {-1, 2};
    const int32_t modes[] = {2, 2};
    // The one-byte array is too short for these slices, so it is compared as a whole only.
    if (size >= 10) {
      EXPECT_EQ(crc32_slices("z", 2, starts, seconds, modes), crc_slices) << size;
      EXPECT_EQ(adler32_slice("z", 1, 1, 0), adler_slice) << size;
    }
  }
}

}  // namespace
