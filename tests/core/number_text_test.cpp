// Number texts: the shortest exact form (checked against Python's float formatting on
// thousands of random doubles), the printed 15-digit form, and both text-to-number scans.
#include "runtime/core/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/temps.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// Checks number formatting and parsing against fixed tables and then against Python. The shortest
// form tries 15, 16 and 17 significant digits and keeps the first text that reads back as the same
// double; the printed form stops at 15. NaN stands for NULL in both directions, so formatting
// gives the word NULL and a failed scan gives a NaN. The random test sends raw bit patterns to a
// script and compares its answers, line by line, with this helper's result.
std::string shortest(double value) {
  char buf[kNumberTextBytes];
  format_number_shortest(buf, sizeof buf, value);
  return buf;
}

using NumberTextTest = orvtest::RuntimeTest;

TEST_F(NumberTextTest, ShortestExactForms) {
  // The digit count also decides the notation. 1e15 already fits in 15 digits and gets an
  // exponent, while 9007199254740992 needs 16 and is written out. The smallest subnormal shows 15
  // digits, not 5e-324, because fewer are never tried.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.3, "0.3"},
      {100, "100"},
      {9007199254740992.0, "9007199254740992"},
      {1152921504606846976.0, "1.152921504606847e+18"},
      {1e15, "1e+15"},
      {123456789012345.0, "123456789012345"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {-2.5, "-2.5"},
      {5e-324, "4.94065645841247e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},  // 16 digits overflow to inf
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest(c.value), c.text) << c.text;
  EXPECT_EQ(shortest(rt_null_value()), "NULL");
  EXPECT_EQ(shortest(-std::nan("7")), "NULL");  // any NaN is NULL
}

TEST_F(NumberTextTest, ShortestKeepsErrnoAndCutsToBuffer) {
  // An arbitrary marker value: formatting reads its text back internally, and that must not leak
  // an error code to the caller.
  errno = 1234;
  EXPECT_EQ(shortest(1e-320), "9.99988867182683e-321");  // strtod reports underflow inside
  EXPECT_EQ(errno, 1234);
  // Six bytes hold five characters and the terminator, so the text is cut to 0.333 and stays
  // terminated.
  char small[6];
  format_number_shortest(small, sizeof small, 1.0 / 3.0);
  EXPECT_STREQ(small, "0.333");
  format_number_shortest(small, sizeof small, rt_null_value());
  EXPECT_STREQ(small, "NULL");
}

TEST_F(NumberTextTest, TempRingAndPrintedForms) {
  EXPECT_STREQ(format_number_temp(0.1 + 0.2), "0.30000000000000004");
  EXPECT_STREQ(format_number_temp(rt_null_value()), "NULL");
  EXPECT_STREQ(format_number_as_printed(1.0 / 3.0), "0.333333333333333");
  // At 15 digits the rounding error of 0.1 + 0.2 disappears, whereas the exact form above must
  // keep it.
  EXPECT_STREQ(format_number_as_printed(0.1 + 0.2), "0.3");
  EXPECT_STREQ(format_number_as_printed(1e21), "1e+21");
  EXPECT_STREQ(format_number_as_printed(-0.0), "-0");
  EXPECT_STREQ(format_number_as_printed(rt_null_value()), "NULL");
  temp_free_all();

  // The ring has 16 slots. This call and the 15 in the loop fill them all, so the next one returns
  // the first pointer again and overwrites its text; a caller must not hold a result longer than
  // that.
  char* first = format_number_ring(1.5);
  std::vector<char*> seen{first};
  for (int i = 1; i < 16; ++i) seen.push_back(format_number_ring(i));
  EXPECT_STREQ(first, "1.5");  // still valid after 15 more calls
  EXPECT_EQ(format_number_ring(2.5), first);
  EXPECT_STREQ(first, "2.5");
}

// The whole text must be one number, with only blanks around it. Values out of range, both 1e999
// and 1e-400, give NULL, yet a written inf is accepted as infinity.
TEST_F(NumberTextTest, StrictConversion) {
  struct Case {
    const char* text;
    double value;  // NaN: NULL expected
  } cases[] = {
      {" 12.5 ", 12.5},     {"12.5", 12.5},       {"\t-3e2\r\n", -300}, {"0x1A", 26},
      {"+.5", 0.5},         {"12abc", NAN},       {"", NAN},            {"   ", NAN},
      {"1e999", NAN},       {"nan", NAN},         {"-NaN", NAN},        {"abc", NAN},
      {"1 2", NAN},         {".", NAN},           {"1e-400", NAN},
  };
  for (const Case& c : cases) {
    double got = text_to_number_strict(c.text);
    // A NaN in the table cannot be compared with equality, so it serves as the mark for an
    // expected NULL.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(rt_is_null(got)) << "'" << c.text << "' gave " << got;
    } else {
      EXPECT_EQ(got, c.value) << c.text;
    }
  }
  EXPECT_TRUE(rt_is_null(text_to_number_strict(nullptr)));
  EXPECT_EQ(text_to_number_strict("inf"), HUGE_VAL);
  EXPECT_EQ(text_to_number_strict(" -Infinity "), -HUGE_VAL);
  // Checks the exact bits, since a NULL result must be this one quiet NaN and not just any NaN.
  uint64_t null_bits = std::bit_cast<uint64_t>(text_to_number_strict("x"));
  EXPECT_EQ(null_bits, 0x7FF8000000000000u);
}

// Scans forward to the first place where a number can start, with a sign or point counting only if
// digits follow: "-.x 3" gives 3. Once a number is found the search ends, so an out-of-range 1e999
// gives NULL and the later 7 is not tried.
TEST_F(NumberTextTest, FirstNumberInsideText) {
  struct Case {
    const char* text;
    double value;  // NaN: NULL expected
  } cases[] = {
      {"abc-12.5xyz", -12.5}, {"x.5", 0.5},     {"item7", 7},         {"size 1e999 and 7", NAN},
      {"-", NAN},             {"", NAN},        {"-.x 3", 3},         {"+.25", 0.25},
      {"a+b-4", -4},          {"v1.2.3", 1.2},  {"e5", 5},            {"no digits", NAN},
      {"1e-400 9", NAN},
  };
  for (const Case& c : cases) {
    double got = text_first_number(c.text);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(rt_is_null(got)) << "'" << c.text << "' gave " << got;
    } else {
      EXPECT_EQ(got, c.value) << c.text;
    }
  }
  EXPECT_TRUE(rt_is_null(text_first_number(nullptr)));
}

// Significant digits of a decimal text: no sign, point, exponent, leading or trailing zeros.
std::string significant_digits(const std::string& text) {
  // Without an exponent the search returns npos, and the substring is then the whole text.
  std::string mantissa = text.substr(0, text.find_first_of("eE"));
  std::string digits;
  for (char ch : mantissa) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  size_t first = digits.find_first_not_of('0');
  // Zero has no significant digit; returning here also keeps the erase calls below from getting
  // npos as a position.
  if (first == std::string::npos) return "0";
  digits.erase(0, first);
  // Trailing zeros must go because the two sides write them differently: 100 and Python's 100.0
  // both reduce to 1.
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// Python formats floats with its own correctly rounded conversion, independent of the C
// library: it computes the same 15/16/17 rule and its shortest repr, for every double we
// draw. Our text must equal the rule's text, read back exactly, and (for normal numbers)
// carry the same significant digits as Python's shortest repr.
TEST_F(NumberTextTest, ShortestAgreesWithPythonOnRandomDoubles) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  // The fixed seed makes each run draw the same values, so a failure can be repeated.
  std::mt19937_64 rng(20261214);
  std::vector<double> values;
  while (values.size() < 3000) {
    // Random bits spread the values over the whole exponent range; infinities and NaNs are drawn
    // too and skipped.
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    values.push_back(v);
  }
  // Short decimals and integers, where the 15-digit step matters most.
  for (int i = 0; i < 2000; ++i) {
    // Gives whole numbers from -1000000 to 1000000, then divides by a power of ten from 0 to 11,
    // for example 1234 / 1000 = 1.234.
    double v = static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000);
    values.push_back(v / std::pow(10.0, static_cast<double>(rng() % 12)));
  }
  // The mask clears the sign and all exponent bits, leaving only the fraction.
  for (int i = 0; i < 200; ++i) values.push_back(std::bit_cast<double>(rng() & 0x000FFFFFFFFFFFFFu));  // subnormal
  std::ostringstream input;
  // Passing the bits in hex keeps decimal conversion, the thing under test, out of the input.
  for (double v : values) input << std::hex << std::bit_cast<uint64_t>(v) << "\n";
  orvtest::write_file("values.txt", input.str());
  // Applies the same 15, 16, 17 rule with Python's own conversion. The extra sign test is for
  // zero, since -0.0 == 0.0 would otherwise hide a lost minus.
  orvtest::write_file("shortest.py",
                      "import struct\n"
                      "for line in open('values.txt'):\n"
                      "    x = struct.unpack('<d', struct.pack('<Q', int(line, 16)))[0]\n"
                      "    for p in (15, 16, 17):\n"
                      "        s = '%.*g' % (p, x)\n"
                      "        if float(s) == x and (x != 0 or s.startswith('-') == (str(x)[0] == '-')):\n"
                      "            break\n"
                      "    print(s, repr(x))\n");
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 shortest.py", &output), 0);
  std::istringstream lines(output);
  size_t i = 0;
  std::string rule_text, repr_text;
  while (lines >> rule_text >> repr_text) {
    ASSERT_LT(i, values.size());
    double v = values[i++];
    std::string ours = shortest(v);
    EXPECT_EQ(ours, rule_text) << std::hexfloat << v;
    EXPECT_EQ(std::strtod(ours.c_str(), nullptr), v) << ours;
    // Subnormals are left out, as 15 digits can be more than Python's repr needs:
    // 4.94065645841247e-324 against 5e-324.
    if (std::fpclassify(v) == FP_NORMAL) {
      EXPECT_EQ(significant_digits(ours), significant_digits(repr_text)) << ours << " vs " << repr_text;
    }
  }
  // Catches a script that printed fewer lines than it was given values.
  EXPECT_EQ(i, values.size());
}

}  // namespace
