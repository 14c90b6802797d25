// CRC-32 and Adler-32 over byte runs, checked against Python's zlib on random data and
// against the published check values.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/numeric/checksums.h"
#include "support/test_support.h"

namespace {

// The checksum functions take unsigned bytes. The pointer refers to the string's own storage, so
// the string must outlive its use and stay unmodified meanwhile.
const unsigned char* bytes_of(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(Checksums, CheckValues) {
  const std::string nine = "123456789";
  EXPECT_EQ(crc32_update(0, bytes_of(nine), nine.size()), 0xCBF43926u);
  EXPECT_EQ(adler32_update(1, bytes_of(nine), nine.size()), 0x091E01DEu);
  // A null pointer is accepted with length 0 and returns the running value unchanged.
  EXPECT_EQ(crc32_update(0, nullptr, 0), 0u);
  EXPECT_EQ(adler32_update(1, nullptr, 0), 1u);
}

// A result can be fed back as the starting value of the next run, so data may be processed in
// pieces. Neither split, 12345 or 7, is a multiple of eight, so the second piece starts at an
// uneven offset.
TEST(Checksums, RunningFormEqualsOneRun) {
  std::string data(100000, '\0');
  std::mt19937 gen(7);
  for (char& c : data) c = static_cast<char>(gen() & 0xFF);
  uint32_t whole = crc32_update(0, bytes_of(data), data.size());
  uint32_t parts = crc32_update(crc32_update(0, bytes_of(data), 12345), bytes_of(data) + 12345,
                                data.size() - 12345);
  EXPECT_EQ(whole, parts);
  uint32_t a_whole = adler32_update(1, bytes_of(data), data.size());
  uint32_t a_parts = adler32_update(adler32_update(1, bytes_of(data), 7), bytes_of(data) + 7,
                                    data.size() - 7);
  EXPECT_EQ(a_whole, a_parts);
}

TEST(Checksums, AgreeWithPythonZlib) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  std::mt19937 gen(12345);
  // 5552 is the largest number of bytes zlib's Adler-32 sums before it must reduce them to stay
  // within 32 bits, so 5552 and 5553 lie on either side of that limit. Size 0 compares the
  // starting values with Python's.
  const size_t sizes[] = {0, 1, 7, 8, 9, 255, 5552, 5553, 65536, 300001};
  for (size_t size : sizes) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(gen() & 0xFF);
    // Long runs of 0xFF push Adler's deferred sums hardest.
    if (size == 300001) std::fill(data.begin(), data.begin() + 200000, '\xFF');
    orvtest::write_file("data.bin", data);
    std::string out;
    int rc = orvtest::run_command(
        "/usr/bin/python3 -c \"import zlib;d=open('data.bin','rb').read();"
        "print(zlib.crc32(d), zlib.adler32(d))\"",
        &out);
    // Stops the test here, since the text parsed next would be meaningless after a failed command.
    ASSERT_EQ(rc, 0);
    unsigned long crc = 0, adler = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lu %lu", &crc, &adler), 2);
    EXPECT_EQ(crc32_update(0, bytes_of(data), data.size()), crc) << "size " << size;
    EXPECT_EQ(adler32_update(1, bytes_of(data), data.size()), adler) << "size " << size;
  }
}

}  // namespace
