// BIN, OCT, HEX and DEC: the number forms against Python's format, the width rules, the
// colour text, the array, text-byte and print forms, and every "too long" failure.
#include "runtime/numeric/radix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;
using orvtest::exact;

class Radix : public orvtest::RuntimeTest {};
class RadixFiles : public orvtest::RuntimeWorkDirTest {};

// Flushes before capturing so that text still waiting in the stdio buffer does not end up in the
// result, and again afterwards so that everything the body printed does.
std::string captured_stdout(const std::function<void()>& body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(Radix, NumberFormsAndWidthRules) {
  struct Case {
    const char* (*form)(uint64_t, int32_t);
    int64_t value;
    int32_t width;
    std::string expected;
  };
  // For BIN, OCT and HEX a positive width is exact: short results get leading zeros and long ones
  // keep only their low digits, so 5 at width 2 gives "01". DEC pads but does not cut, and its
  // sign counts towards the width, as in "-0042". A width of zero or less gives the shortest form.
  const Case cases[] = {
      {text_bin, 5, 8, "00000101"},
      {text_bin, 5, 2, "01"},
      {text_bin, 5, 0, "101"},
      {text_bin, 0, 0, "0"},
      {text_bin, 1, 70, std::string(69, '0') + "1"},
      {text_bin, -1, 0, std::string(64, '1')},
      {text_bin, -1, 127, std::string(63, '0') + std::string(64, '1')},
      {text_hex, -1, 0, "FFFFFFFFFFFFFFFF"},
      {text_dec, -1, 0, "-1"},
      {text_hex, 255, 1, "F"},
      {text_oct, 8, 1, "0"},
      {text_dec, 12345, 3, "12345"},
      {text_dec, -42, 5, "-0042"},
      {text_hex, 255, 127, std::string(125, '0') + "FF"},
      {text_oct, 8, -3, "10"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.form(static_cast<uint64_t>(c.value), c.width), c.expected) << c.value << " " << c.width;
}

TEST_F(Radix, LowBitsMask) {
  // Bit counts below 1 give an empty mask and counts from 64 up a full one. Both ends need
  // handling of their own, since shifting a 64-bit value by 64 or by a negative count is undefined
  // in C++.
  EXPECT_EQ(radix_low_bits_mask(-5), 0u);
  EXPECT_EQ(radix_low_bits_mask(0), 0u);
  EXPECT_EQ(radix_low_bits_mask(1), 1u);
  EXPECT_EQ(radix_low_bits_mask(63), 0x7FFFFFFFFFFFFFFFu);
  EXPECT_EQ(radix_low_bits_mask(64), ~uint64_t{0});
  EXPECT_EQ(radix_low_bits_mask(1000), ~uint64_t{0});
}

TEST_F(Radix, NumberFormsAgreeWithPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  // The fixed seed gives the same samples on each run.
  std::mt19937_64 rng(107);
  struct Sample {
    int64_t value;
    int32_t width;
  };
  std::vector<Sample> samples;
  std::ostringstream script;
  // Python integers have no fixed size, so the script masks to 64 bits to get the two's complement
  // digits of negative values. Its dec() pads behind the sign: -42 at width 5 pads "42" to four
  // digits and gives "-0042".
  script << "def low(v, bits):\n"
            "    return v & ((1 << bits) - 1) if bits < 64 else v & ((1 << 64) - 1)\n"
            "def fmt(v, w, base, bits):\n"
            "    u = v & ((1 << 64) - 1)\n"
            "    if w <= 0: return format(u, base)\n"
            "    return format(low(u, bits * w), base).rjust(w, '0')\n"
            "def dec(v, w):\n"
            "    s = str(abs(v)); sign = '-' if v < 0 else ''\n"
            "    return sign + s.rjust(max(w - len(sign), 0), '0') if w > 0 else str(v)\n"
            "for v, w in [\n";
  for (int i = 0; i < 400; ++i) {
    // The random shift spreads the magnitudes. Without it nearly all samples would use almost the
    // full 64 bits and short numbers would hardly be tested.
    int64_t v = static_cast<int64_t>(rng() >> (rng() % 64));
    if (rng() % 2) v = -v;
    // Widths stay within 0..127, because 128 is already fatal.
    int32_t w = static_cast<int32_t>(rng() % 128);
    samples.push_back({v, w});
    script << "  (" << v << ", " << w << "),\n";
  }
  script << "]:\n"
            "    print(fmt(v, w, 'b', 1), fmt(v, w, 'o', 3), fmt(v, w, 'X', 4), dec(v, w))\n";
  orvtest::write_file("radix.py", script.str());
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 radix.py", &output), 0);
  std::istringstream lines(output);
  for (const auto& s : samples) {
    std::string b, o, h, d;
    // None of the four fields contains a space, so reading word by word keeps them in step with
    // the samples. The ASSERT stops at the first missing line.
    ASSERT_TRUE(lines >> b >> o >> h >> d);
    uint64_t u = static_cast<uint64_t>(s.value);
    EXPECT_EQ(text_bin(u, s.width), b) << s.value << " " << s.width;
    EXPECT_EQ(text_oct(u, s.width), o) << s.value << " " << s.width;
    EXPECT_EQ(text_hex(u, s.width), h) << s.value << " " << s.width;
    EXPECT_EQ(text_dec(u, s.width), d) << s.value << " " << s.width;
  }
}

TEST_F(Radix, WidthsPastTheSlotFailInsteadOfCutting) {
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Width 127 still works in NumberFormsAndWidthRules, so 128 is the first to fail. print_oct
  // shares this limit, while print_hex and print_bin accept 200 in PrintForms.
  const Case cases[] = {
      {[] { text_bin(1, 128); }, "BIN() result is too long"},
      {[] { text_hex(255, 200); }, "HEX() result is too long"},
      {[] { text_oct(8, 128); }, "OCT() result is too long"},
      {[] { text_dec(1, 128); }, "DEC() result is too long"},
      {[] { print_oct(8, 128); }, "OCT() result is too long"},
  };
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ExitedWithCode(1), exact(c.message)) << c.message;
}

TEST_F(Radix, PrintForms) {
  EXPECT_EQ(captured_stdout([] { print_hex(255, 200); }), std::string(198, '0') + "FF");
  EXPECT_EQ(captured_stdout([] { print_hex(255, 0); }), "FF");
  EXPECT_EQ(captured_stdout([] { print_bin(5, 200); }), std::string(197, '0') + "101");
  EXPECT_EQ(captured_stdout([] { print_bin(0, 0); }), "0");
  EXPECT_EQ(captured_stdout([] { print_oct(8, 4); }), "0010");
  // The length is passed in, so the zero byte in the middle is printed as eight zeros and does not
  // end the output.
  EXPECT_EQ(captured_stdout([] { print_bin_of_buffer("a\0b", 3); }), "011000010000000001100010");
  EXPECT_EQ(captured_stdout([] { print_hex_of_buffer("a\0b", 3); }), "610062");
  EXPECT_EQ(captured_stdout([] { print_hex_of_buffer(nullptr, 3); }), "");
  EXPECT_EQ(captured_stdout([] { print_hex_of_buffer("ab", 0); }), "");
  EXPECT_EQ(captured_stdout([] { print_bin_of_text("A"); }), "01000001");
  // Each byte takes three octal digits: "A" is 101 and the newline 012.
  EXPECT_EQ(captured_stdout([] { print_oct_of_text("A\n"); }), "101012");
  // The literal is split because "A" is itself a hex digit and would otherwise become part of the
  // \xFF escape.
  EXPECT_EQ(captured_stdout([] { print_hex_of_text("\xFF" "A"); }), "FF41");
}

TEST_F(Radix, ColourText) {
  const double null = rt_null_value();
  // Each channel is limited to 0..255, with NULL as 0, and halves round up: 127.5 becomes 128,
  // which is 80 in hex, and 16.4 becomes 16, which is 10.
  EXPECT_STREQ(text_rgb_hex(255.5, -3, null), "#FF0000");
  EXPECT_STREQ(text_rgb_hex(127.5, 0.49, 1e10), "#8000FF");
  EXPECT_STREQ(text_rgb_hex(inf(), -inf(), 16.4), "#FF0010");
  EXPECT_STREQ(text_rgb_hex(0.5, 1.5, 254.5), "#0102FF");
}

TEST_F(Radix, NumericArrayForms) {
  cmd_dim("x", 2);
  array_set_number_at("x", 0, 1);
  array_set_string_at("x", 1, "text");
  array_set_number_at("x", 2, rt_null_value());
  // Text and NULL elements both come out as NULL. A null separator means a comma, whereas the
  // empty string used for y below joins with nothing in between.
  EXPECT_STREQ(text_hex_of_array("x", 0, nullptr), "1,NULL,NULL");
  cmd_dim("y", 2);
  array_set_number_at("y", 0, 255);
  array_set_number_at("y", 1, -1);
  array_set_number_at("y", 2, 8.9);
  // The width applies to each element: -1 is cut to FFFF, and 8.9 loses its fraction before it is
  // formatted.
  EXPECT_STREQ(text_hex_of_array("y", 4, "; "), "00FF; FFFF; 0008");
  EXPECT_STREQ(text_bin_of_array("y", 0, ""), (std::string("11111111") + std::string(64, '1') + "1000").c_str());
  EXPECT_STREQ(text_dec_of_array("y", 0, nullptr), "255,-1,8");
  EXPECT_STREQ(text_oct_of_array("y", 0, nullptr), "377,1777777777777777777777,10");
  EXPECT_STREQ(text_hex_of_array("missing", 0, nullptr), "");
  cmd_dim("big", 0);
  // 1e19 lies above the signed 64-bit maximum of about 9.22e18, which is fatal and does not wrap.
  array_set_number_at("big", 0, 1e19);
  EXPECT_EXIT(text_dec_of_array("big", 0, nullptr), ExitedWithCode(1),
              exact("Numeric format value outside signed 64-bit range"));
}

TEST_F(Radix, TextByteForms) {
  EXPECT_STREQ(text_hex_of_bytes("AB\xFF"), "4142FF");
  EXPECT_STREQ(text_hex_of_bytes(nullptr), "");
  EXPECT_STREQ(text_bin_of_bytes("\x05"), "00000101");
  // Each byte gets at least three decimal digits even at width 0, giving 065 and 007. A larger
  // width widens each byte.
  EXPECT_STREQ(text_dec_of_bytes("A\x07", 0), "065007");
  EXPECT_STREQ(text_dec_of_bytes("A", 5), "00065");
  EXPECT_STREQ(text_oct_of_bytes("A", -1), "101");
  // The HEX and BIN limits are tested from both sides: 4095 bytes make 8190 hex digits and 2047
  // bytes make 16376 bits, and one more byte in either case is fatal.
  std::string t4095(4095, 'a'), t4096(4096, 'a');
  EXPECT_EQ(std::string(text_hex_of_bytes(t4095.c_str())).size(), 8190u);
  std::string t2047(2047, 'a'), t2048(2048, 'a');
  EXPECT_EQ(std::string(text_bin_of_bytes(t2047.c_str())).size(), 16376u);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { text_hex_of_bytes(t4096.c_str()); }, "HEX() text result is too long"},
      {[&] { text_bin_of_bytes(t2048.c_str()); }, "BIN() text result is too long"},
      {[&] { text_dec_of_bytes(t4096.c_str(), 3); }, "DEC() text result is too long"},
      {[&] { text_oct_of_bytes("a", 20000); }, "OCT() text result is too long"},
  };
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ExitedWithCode(1), exact(c.message)) << c.message;
}

TEST_F(Radix, StringArrayForms) {
  cmd_dim("s", 2);
  array_set_number_at("s", 0, rt_null_value());
  array_set_string_at("s", 1, "AB");
  array_set_number_at("s", 2, 1.5);
  // Each element is turned into text first, so NULL is written as the bytes of "[NULL]" and 1.5 as
  // those of "1.5". HEX ignores the width of 99 here, while DEC applies its 4 to each byte.
  EXPECT_STREQ(text_hex_of_string_array("s", 99, nullptr), "5B4E554C4C5D,4142,312E35");
  EXPECT_STREQ(text_dec_of_string_array("s", 4, "|"), "009100780085007600760093|00650066|004900460053");
  EXPECT_STREQ(text_bin_of_string_array("missing", 0, nullptr), "");
}

TEST_F(RadixFiles, ByteFormatters) {
  char out[64];
  // The hex and binary formatters ignore the width and write two or eight digits. The decimal and
  // octal ones use it, with decimal keeping three digits even at width 0.
  radix_byte_hex(10, 50, out);
  EXPECT_STREQ(out, "0A");
  radix_byte_bin(3, 50, out);
  EXPECT_STREQ(out, "00000011");
  radix_byte_dec(7, 0, out);
  EXPECT_STREQ(out, "007");
  radix_byte_oct(8, 63, out);
  // Width 63 plus the terminator fills the 64-byte buffer exactly, as 61 zeros and "10". Width 64
  // would need one byte more, so the next call must exit.
  EXPECT_EQ(std::string(out), std::string(61, '0') + "10");
  EXPECT_EXIT(radix_byte_dec(1, 64, out), ExitedWithCode(1), exact("DEC() result is too long"));
}

}  // namespace
