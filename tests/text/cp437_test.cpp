// Code page 437: the table against Python's own cp437 codec, and names turned into UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/cp437.h"
#include "support/test_support.h"

namespace {

std::string to_utf8(const std::string& bytes) {
  // A CP437 character takes at most three UTF-8 bytes, as the blocks U+2588 and U+2591 do, and one
  // more byte holds the terminator: 2 input bytes get room for 7.
  std::string out(3 * bytes.size() + 1, '\0');
  size_t n = cp437_to_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data());
  EXPECT_EQ(out[n], '\0');
  out.resize(n);
  return out;
}

}  // namespace

TEST(Cp437, EveryByteAsPythonsCodecReadsIt) {
  ASSERT_TRUE(orvtest::have_program("python3")) << "scripts/install-deps installs python3";
  std::string all;
  // Byte 0 is left out here and in Python's range(1, 256), so both sides convert the same 255
  // bytes.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string expected;
  // Python writes through sys.stdout.buffer, which sends the encoded bytes as they are; print
  // would add a line end and depend on the locale.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import sys; "
                                 "sys.stdout.buffer.write(bytes(range(1, 256)).decode('cp437').encode('utf-8'))\"",
                                 &expected),
            0);
  EXPECT_EQ(to_utf8(all), expected);
}

TEST(Cp437, Names) {
  const struct {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"", ""},
      {"plain.txt", "plain.txt"},
      {"caf\x82.txt", "caf\xC3\xA9.txt"},                 // é
      {"\x9E\xE1\xFF", "\xE2\x82\xA7\xC3\x9F\xC2\xA0"},    // ₧ ß and the no-break space
      {"\xDB\xB0/x", "\xE2\x96\x88\xE2\x96\x91/x"},        // blocks; '/' stays a separator
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.bytes), c.utf8) << c.bytes;
}
