// PRINTBIN and BYTE: the checked conversions, byte order, floats, arrays (whole, trimmed,
// counted, ranged), hash elements, bytes through a pipe, random values decoded by Python's
// struct, the stops on a closed pipe, and the byte views and byte stores.
#include "runtime/io/printbin.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/io/print_text.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using Printbin = orvtest::RuntimeWorkDirTest;
using PrintbinDeath = orvtest::RuntimeWorkDirTest;

// Returns what f writes to standard output as a std::string with its own length, so zero bytes
// stay in the result. Calls can't be nested, since gtest allows one stdout capture at a time.
template <class F>
std::string bytes_of(F&& f) {
  testing::internal::CaptureStdout();
  f();
  // Pushes out what stdio still holds before the captured bytes are collected.
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Turns bytes into two-digit uppercase pairs with single spaces between them, which keeps control
// bytes readable in a failed assertion. Empty input gives an empty text.
std::string hex(const std::string& bytes) {
  std::string out;
  // Exactly the longest piece: a space, two digits and the terminator.
  char b[4];
  // The unsigned type matters: a signed char of 0xFF would be promoted to -1 and print as
  // FFFFFFFF.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
    out += b;
  }
  return out;
}

// Sets the byte order that later multi-byte writes read from the options. It stays set until
// changed, so a test that needs a certain order sets it before the write.
void set_big_endian(bool big) { opt_set_code(kOptEndian, big ? 1 : 0); }

TEST_F(Printbin, IntegersAndBytes) {
  const struct {
    double value;
    const char* bytes;
  } cases[] = {{-1, "FF"}, {256, "00"}, {null(), "00"}, {65.9, "41"}, {-0.5, "00"}};
  for (const auto& c : cases) EXPECT_EQ(hex(bytes_of([&] { printbin_byte(printbin_to_int64(c.value)); })), c.bytes);
  EXPECT_EQ(printbin_byte_value(-1), 255);
  set_big_endian(true);
  // 258 is hex 0102. Its two low bytes differ, so a swapped order can't go unnoticed.
  EXPECT_EQ(hex(bytes_of([] { printbin_u16(258); })), "01 02");
  EXPECT_EQ(hex(bytes_of([] { printbin_u32(258); })), "00 00 01 02");
  set_big_endian(false);
  EXPECT_EQ(hex(bytes_of([] { printbin_u16(258); })), "02 01");
  // The value is written in 64-bit two's complement: -2 gives FE, the lowest byte, first and then
  // seven FF.
  EXPECT_EQ(hex(bytes_of([] { printbin_u64(-2); })), "FE FF FF FF FF FF FF FF");
  const int64_t list[] = {1, 258};
  // The arguments are width, count and values. Two bytes each turn 1 into 01 00 and 258 into 02
  // 01.
  EXPECT_EQ(hex(bytes_of([&] { printbin_int_list(2, 2, list); })), "01 00 02 01");
  // Width 0 acts as one byte per value, so 258 shrinks to its low byte 02. A count of 0, as in the
  // next check, writes nothing whatever the width.
  EXPECT_EQ(hex(bytes_of([&] { printbin_int_list(0, 2, list); })), "01 02");
  EXPECT_EQ(hex(bytes_of([&] { printbin_int_list(4, 0, list); })), "");
}

TEST_F(Printbin, Floats) {
  // 1.0 as a 32-bit float is hex 3F800000. No order has been set yet in this test, so the check
  // also pins little-endian as the starting state.
  EXPECT_EQ(hex(bytes_of([] { printbin_float32(printbin_float_value(1)); })), "00 00 80 3F");
  set_big_endian(true);
  EXPECT_EQ(hex(bytes_of([] { printbin_float64(1); })), "3F F0 00 00 00 00 00 00");
  // Infinity and NULL pass through the float conversion, while the integer conversion stops the
  // program on infinity.
  EXPECT_TRUE(std::isinf(printbin_float_value(inf())));
  EXPECT_TRUE(std::isnan(printbin_float_value(null())));
}

TEST_F(PrintbinDeath, RangeChecks) {
  EXPECT_EXIT(printbin_to_int64(1e300), testing::ExitedWithCode(1), "PRINTBIN integer is outside signed 64-bit range");
  // This is 2^63, one more than the largest int64_t. That maximum has no exact double and rounds
  // up to this same value, so the range check has to refuse equality too.
  EXPECT_EXIT(printbin_to_int64(9223372036854775808.0), testing::ExitedWithCode(1), "outside signed 64-bit range");
  EXPECT_EXIT(printbin_to_int64(-inf()), testing::ExitedWithCode(1),
              orvtest::exact("PRINTBIN requires a finite integer / PRINTBIN: INF is not allowed"));
  // The largest finite float is about 3.4e38, so this finite double would turn into infinity.
  EXPECT_EXIT(printbin_float_value(1e39), testing::ExitedWithCode(1), "PRINTBIN FLOAT is outside float range");
  EXPECT_EXIT(byte_of_number(1e19, 1), testing::ExitedWithCode(1), "BYTE numeric value is outside signed 64-bit range");
  cmd_dim("a", 3);
  EXPECT_EXIT(printbin_array_count("a", 0, 2.5), testing::ExitedWithCode(1),
              orvtest::exact("PRINTBIN range length must be an integer in 0..INT_MAX"));
  // The last index lies before the first one, which is an error and not an empty range.
  EXPECT_EXIT(printbin_array_range("a", 2, 1), testing::ExitedWithCode(1), "Illegal function call");
  EXPECT_EXIT(printbin_array_count("nothing", 0, 1), testing::ExitedWithCode(1), "Array not found");
}

TEST_F(Printbin, Arrays) {
  // DIM 2 gives the indexes 0 to 2, so three elements take part.
  cmd_dim("t", 2);
  array_set_number_at("t", 0, 1);
  array_set_number_at("t", 1, 0);
  array_set_number_at("t", 2, 0);
  // A nonzero second argument drops the zeros at the end of the array; with 0 in the next check
  // they are written.
  EXPECT_EQ(hex(bytes_of([] { printbin_array_trim("t", 1); })), "01");
  EXPECT_EQ(hex(bytes_of([] { printbin_array_trim("t", 0); })), "01 00 00");
  // The elements are now 1, NULL, 0. Trimming drops the final 0 but stops at the NULL, which is
  // then written as 00. NULL and 0 give the same byte, yet only the number 0 is trimmed.
  array_set_number_at("t", 1, null());
  EXPECT_EQ(hex(bytes_of([] { printbin_array_trim("t", 1); })), "01 00");

  cmd_dim("m", 4);
  array_set_number_at("m", 0, 65);
  array_set_string_at("m", 1, "bc");
  array_set_number_at("m", 2, 300);
  array_set_number_at("m", 3, -1);
  array_set_number_at("m", 4, 0.5);
  // Numbers give one byte and texts give their own bytes: 65 is A, 300 - 256 = 44 is hex 2C, -1 is
  // FF and 0.5 is 00. The explicit length 6 keeps the final zero byte in the expected string.
  EXPECT_EQ(bytes_of([] { printbin_array("m"); }), std::string("Abc\x2C\xFF\0", 6));
  // The count is in elements, not bytes: two elements from index 1 give three bytes, "bc" and 2C.
  EXPECT_EQ(bytes_of([] { printbin_array_count("m", 1, 2); }), "bc\x2C");
  // A count that runs past the end is cut to what is there, here the elements 3 and 4.
  EXPECT_EQ(bytes_of([] { printbin_array_count("m", 3, 99); }), std::string("\xFF\0", 2));
  // Both ends of the range are included.
  EXPECT_EQ(bytes_of([] { printbin_array_range("m", 0, 1); }), "Abc");
  // The whole-array form writes nothing for a missing array, while the counted form stops with
  // "Array not found".
  EXPECT_EQ(bytes_of([] { printbin_array("missing"); }), "");

  // A byte picture larger than the collection buffer comes out whole and in order.
  cmd_dim("bytes", 20000);
  std::string expect;
  // DIM 20000 has 20001 elements, hence the <=. The pattern repeats after 251, a prime, so a lost
  // or doubled block of a power-of-two size shifts it and the comparison fails.
  for (int i = 0; i <= 20000; ++i) {
    array_set_number_at("bytes", i, i % 251);
    expect.push_back(static_cast<char>(i % 251));
  }
  EXPECT_EQ(bytes_of([] { printbin_array("bytes"); }), expect);
}

TEST_F(Printbin, HashElementsAndTexts) {
  hash_set_number("h", "n", 258);
  hash_set_string("h", "t", "hi");
  // The length is passed separately because the value holds a zero byte, which would end a C
  // string after "a".
  hash_set_bytes("h", "b", "a\0b", 3);
  EXPECT_EQ(hex(bytes_of([] { printbin_hash_element("h", "n"); })), "02");
  EXPECT_EQ(bytes_of([] { printbin_hash_element("h", "t"); }), "hi");
  EXPECT_EQ(bytes_of([] { printbin_hash_element("h", "b"); }), std::string("a\0b", 3));
  // A missing key is written as a zero byte, like NULL, and isn't an error.
  EXPECT_EQ(hex(bytes_of([] { printbin_hash_element("h", "none"); })), "00");
  const char* argv[] = {"prog", "12"};
  args_fill(2, argv);
  // The argument goes out as its two characters, not as the single byte 0C that the number 12
  // would give.
  EXPECT_EQ(bytes_of([] { printbin_hash_element("ARGS", "-1"); }), "12");
  EXPECT_EQ(bytes_of([] { printbin_text("\xC3\xA9\n"); }), "\xC3\xA9\n");
}

// Uses a real pipe as file descriptor 1 in a forked child, so the parent reads precisely what left
// the process. A newline turned into CR LF would arrive as two bytes.
TEST_F(Printbin, NewlineThroughAPipeStaysOneByte) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    printbin_byte(10);
    // _exit doesn't flush stdio, so without this call a buffered byte would be lost.
    printbin_flush();
    _exit(0);
  }
  // The parent has to give up its own write end. Otherwise the read loop below would never see the
  // end of the pipe and would hang.
  close(fds[1]);
  std::string got;
  char buffer[16];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A raw wait status of 0 means that the child exited with code 0 and wasn't killed by a signal.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, "\n");
}

TEST_F(PrintbinDeath, ClosedPipeStops) {
  auto into_closed_pipe = [] {
    // By default SIGPIPE would kill the process at the failed write. With the signal ignored, the
    // write returns an error that PRINTBIN can report.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    // A code other than 1 keeps a failed set-up from passing for the expected stop.
    if (pipe(fds) != 0) std::_Exit(3);
    close(fds[0]);
    dup2(fds[1], 1);
  };
  // The text is long enough for the failure to surface in the write itself, before the flush. If
  // nothing is reported, the block ends with code 0 and the check fails.
  EXPECT_EXIT(
      {
        into_closed_pipe();
        printbin_text(std::string(100000, 'x').c_str());
        printbin_flush();
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "PRINTBIN output write failed");
  // One byte fits in the output buffer, so the write seems to succeed and the error appears at the
  // flush, with its own message.
  EXPECT_EXIT(
      {
        into_closed_pipe();
        printbin_byte(1);
        printbin_flush();
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "PRINTBIN output flush failed");
}

TEST_F(Printbin, RandomValuesDecodeWithPythonStruct) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937_64 random(17);
  std::ostringstream expect;
  // The bytes, the format codes and the expected lines grow in step. The decoder walks the first
  // two together, so an item missing from one of them shifts everything after it.
  std::string bytes;
  std::string formats;
  for (bool big : {false, true}) {
    set_big_endian(big);
    // This prefix also turns off the padding of Python's native mode, so fields can follow one
    // another without gaps.
    const char order = big ? '>' : '<';
    for (int round = 0; round < 40; ++round) {
      const int64_t v = static_cast<int64_t>(random());
      const struct {
        char code;
        int width;
        void (*write)(int64_t);
      } widths[] = {{'B', 1, printbin_byte}, {'H', 2, printbin_u16}, {'I', 4, printbin_u32}, {'Q', 8, printbin_u64}};
      for (const auto& w : widths) {
        bytes += bytes_of([&] { w.write(v); });
        formats += order;
        formats += w.code;
        formats += ' ';
        // Width 8 is a case of its own because shifting a 64-bit value by 64 is undefined. For
        // width 2 the mask is 2^16 - 1 = 65535, which leaves the unsigned number that H decodes.
        const uint64_t mask = w.width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * w.width)) - 1;
        expect << (static_cast<uint64_t>(v) & mask) << "\n";
      }
      // A whole number from -1000000 to 999999 is scaled by 2^-100 to 2^99. The magnitude stays
      // below about 6.4e35, so d / 7 fits in a float further down.
      const double d = std::ldexp(static_cast<double>(random() % 2000000) - 1e6, static_cast<int>(random() % 200) - 100);
      bytes += bytes_of([&] { printbin_float64(d); });
      formats += order;
      formats += "d ";
      char text[64];
      // 17 significant digits tell any two different doubles apart, so equal texts mean equal
      // values.
      std::snprintf(text, sizeof text, "%.17g\n", d);
      expect << text;
      // Rounding to float first makes the checked conversion exact; the expected text then comes
      // from the very value that is written.
      const float f = printbin_float_value(static_cast<double>(static_cast<float>(d / 7)));
      bytes += bytes_of([&] { printbin_float32(f); });
      formats += order;
      formats += "f ";
      std::snprintf(text, sizeof text, "%.17g\n", static_cast<double>(f));
      expect << text;
    }
  }
  orvtest::write_file("values.bin", bytes);
  orvtest::write_file("formats.txt", formats);
  orvtest::write_file("decode.py",
                      "import struct\n"
                      "data = open('values.bin', 'rb').read()\n"
                      "at = 0\n"
                      "for f in open('formats.txt').read().split():\n"
                      "    (v,) = struct.unpack_from(f, data, at)\n"
                      "    at += struct.calcsize(f)\n"
                      "    print('%.17g' % v if f[1] in 'df' else v)\n"
                      "assert at == len(data)\n");
  std::string out;
  ASSERT_EQ(orvtest::run_command("python3 decode.py", &out), 0);
  EXPECT_EQ(out, expect.str());
}

TEST_F(Printbin, ByteViews) {
  const struct {
    // Positions count from the highest byte that the number needs: 258 is 01 02, so position 1
    // gives 1, and 2 or -1 gives 2. A position past the end gives 0. Negative numbers have eight
    // bytes, so -1 still gives 255 at position 8.
    double value, position, byte;
  } numbers[] = {{258, 1, 1}, {258, 2, 2}, {258, -1, 2}, {258, 3, 0}, {-1, 1, 255}, {-1, 8, 255},
                 {255, 1, 255}, {255, 2, 0}, {0, 1, 0}, {258, inf(), 0}};
  for (const auto& c : numbers) EXPECT_EQ(byte_of_number(c.value, c.position), c.byte) << c.value << "@" << c.position;
  // A NULL value stays NULL and doesn't become byte 0.
  EXPECT_TRUE(std::isnan(byte_of_number(null(), 1)));
  EXPECT_EQ(byte_of_text("ABC", -1), 67);
  EXPECT_EQ(byte_of_text("ABC", 1), 65);
  EXPECT_EQ(byte_of_text("ABC", 4), 0);
  EXPECT_EQ(byte_of_text("", 1), 0);
  EXPECT_EQ(byte_of_text(nullptr, 1), 0);
  cmd_dim("e", 1);
  array_set_string_at("e", 0, "\xC3\xA9x");
  array_set_number_at("e", 1, 7);
  // Lengths are in bytes: the accented letter takes two and x takes one. A number counts as one
  // byte.
  EXPECT_EQ(element_byte_length("e", 0), 3);
  EXPECT_EQ(element_byte_length("e", 1), 1);
  Value v = array_peek_at("e", 0);
  EXPECT_EQ(byte_of_element(&v, 1), 0xC3);
}

TEST_F(Printbin, StoringIntegerBytes) {
  const int64_t values[] = {258, -1};
  set_big_endian(true);
  // The arguments are width, count and values, and the array is created here. 258 is stored as 1,2
  // and -1 as 255,255.
  printbin_to_array("s", 2, 2, values);
  EXPECT_STREQ(text_print_array("s"), "1,2,255,255");
  set_big_endian(false);
  // Three bytes of 258 are 00 01 02, stored lowest first. The new contents replace the old four
  // elements entirely.
  printbin_to_array("s", 3, 1, values);
  EXPECT_STREQ(text_print_array("s"), "2,1,0");
  printbin_to_array("s", 1, 2, values);
  EXPECT_STREQ(text_print_array("s"), "2,255");
  printbin_to_array("s", 0, 2, values);
  // A width or count of zero or less leaves an existing but empty array, whose upper index under
  // base 0 is -1.
  EXPECT_EQ(array_find("s")->upper_index, -1);
  printbin_to_array("s", -2, -2, values);
  EXPECT_EQ(array_find("s")->upper_index, -1);
}

}  // namespace
