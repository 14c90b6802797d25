// FORMAT and number output: a generated table of printf-style patterns against
// python3's "%" operator, the refused conversions, star expansion, the code-point text form,
// the argument checks, FIX in its four forms, SPC and TAB.
#include "runtime/text/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using Format = orvtest::RuntimeWorkDirTest;
using FormatDeath = orvtest::RuntimeWorkDirTest;

// NULL as a number is a NaN, so the tests look for it with isnan; a comparison by == would fail
// even against itself.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// One generated printf-style pattern with its value and what we printed.
struct Generated {
  std::string pattern;
  bool integer;
  long long int_value;
  double double_value;
  std::string ours;
};

// The fixed seed gives the same patterns on each run, so a mismatch can be reproduced. Skipped
// combinations are not replaced, so the result holds fewer than count cases.
std::vector<Generated> generate_cases(int count) {
  std::mt19937 rng(20261214);
  const std::string int_convs = "dioxXu";
  const std::string double_convs = "eEfFgG";
  std::vector<Generated> out;
  for (int i = 0; i < count; ++i) {
    Generated g;
    g.integer = (rng() % 2) == 0;
    const char conv = g.integer ? int_convs[rng() % int_convs.size()] : double_convs[rng() % double_convs.size()];
    std::string flags;
    for (char flag : std::string("-+ #0")) {
      if (rng() % 3 == 0) flags += flag;
    }
    std::string pattern = "<%" + flags;
    // The width runs from 0 to 24. A width of 0 puts a "0" into the pattern that printf reads as a
    // flag, but with no width behind it there is nothing to pad, so has('0') need not know of it.
    if (rng() % 2) pattern += std::to_string(rng() % 25);
    // -1 stands for no precision. It is kept as a number because the zero check further down must
    // tell "%.0d" from "%d".
    int precision = -1;
    if (rng() % 2) {
      precision = static_cast<int>(rng() % 12);
      pattern += "." + std::to_string(precision);
    }
    pattern += conv;
    pattern += ">";
    // Where C and Python define the flags differently the case is left out: "%#o" (Python
    // writes "0o"), a sign flag on an unsigned conversion (C ignores it) and "0" beside an
    // integer precision (C ignores the "0").
    auto has = [&](char f) { return flags.find(f) != std::string::npos; };
    if (conv == 'o' && has('#')) continue;
    if (std::string("ouxX").find(conv) != std::string::npos && (has('+') || has(' '))) continue;
    if (g.integer && has('0') && pattern.find('.') != std::string::npos) continue;
    g.pattern = pattern;
    if (g.integer) {
      const bool is_unsigned = conv != 'd' && conv != 'i';
      int32_t v = static_cast<int32_t>(rng());
      // Python prints a minus sign for a negative value under these conversions where C wraps it,
      // so negatives are folded to non-negative ones. Adding 1 before negating avoids overflow:
      // -2147483648 becomes 2147483647 and -1 becomes 0.
      if (is_unsigned && v < 0) v = -(v + 1);
      // About one value in eight is 0, 1 or 2, which a random 32-bit number would hardly ever be.
      if (rng() % 8 == 0) v = static_cast<int32_t>(rng() % 3);
      // Python writes "0x0" for "%#x" of 0 and "0" for "%.0d" of 0, where C writes "0"
      // and nothing.
      if (v == 0 && (has('#') || precision == 0)) v = 1;
      g.int_value = v;
      g.ours = format_int32(pattern.c_str(), v);
    } else {
      // Powers from 1e-12 to 1e17, so that %g meets both its fixed and its exponent form. The
      // remainder is cast to int before 12 is taken off, since the unsigned result of rng() would
      // wrap below zero.
      const double magnitude = std::pow(10.0, static_cast<int>(rng() % 30) - 12);
      // Dividing by 2^32 gives a fraction from 0 up to but not including 1; less 0.5 it yields
      // both signs.
      double v = (static_cast<double>(rng()) / 4294967296.0 - 0.5) * magnitude;
      // One value in ten is a whole number from -1000 to 999, which exercises trailing zeros and
      // the "#" flag.
      if (rng() % 10 == 0) v = static_cast<double>(static_cast<int>(rng() % 2000) - 1000);
      g.double_value = v;
      g.ours = format_double(pattern.c_str(), v);
    }
    out.push_back(g);
  }
  return out;
}

TEST_F(Format, GeneratedPatternsMatchPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::vector<Generated> cases = generate_cases(3000);
  std::ostringstream input;
  for (const Generated& g : cases) {
    char value[64];
    if (g.integer) {
      std::snprintf(value, sizeof value, "%lld", g.int_value);
    } else {
      // "%a" writes the double in hexadecimal without rounding and float.fromhex reads back the
      // same bits, so a mismatch comes from the formatting and not from the way the value
      // travelled.
      std::snprintf(value, sizeof value, "%a", g.double_value);
    }
    // The tab is a safe separator because no generated pattern holds one. Patterns can hold blanks
    // from the flags, which is why the script strips only the line end.
    input << (g.integer ? "i" : "d") << "\t" << g.pattern << "\t" << value << "\n";
  }
  orvtest::write_file("cases.txt", input.str());
  orvtest::write_file("peer.py",
                      "import sys\n"
                      "for line in open('cases.txt'):\n"
                      "    kind, pattern, value = line.rstrip('\\n').split('\\t')\n"
                      "    v = int(value) if kind == 'i' else float.fromhex(value)\n"
                      "    sys.stdout.write((pattern % v) + '\\n')\n");
  std::string peer;
  ASSERT_EQ(orvtest::run_command("python3 peer.py", &peer), 0);
  std::istringstream lines(peer);
  std::string line;
  size_t i = 0;
  int mismatches = 0;
  while (std::getline(lines, line) && i < cases.size()) {
    // Each mismatch is counted, but only the first 19 are printed, so a broad failure does not
    // flood the log.
    if (line != cases[i].ours && ++mismatches < 20) {
      ADD_FAILURE() << cases[i].pattern << " of " << (cases[i].integer ? std::to_string(cases[i].int_value) : std::to_string(cases[i].double_value))
                    << ": ours [" << cases[i].ours << "] python [" << line << "]";
    }
    ++i;
  }
  // If Python writes too few lines the loop ends early without a mismatch; only this count shows
  // it.
  EXPECT_EQ(i, cases.size());
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Format, LiteralsLengthModifiersAndStars) {
  EXPECT_STREQ(format_int32("no conversion", 5), "no conversion");
  EXPECT_STREQ(format_int32("100%%", 5), "100%");
  EXPECT_STREQ(format_int32("%lld", -7), "-7");
  // The length modifiers are accepted but do not change the 32-bit value.
  for (const char* pattern : {"%hhd", "%hd", "%ld", "%jd", "%zd", "%td", "%qd", "%lli"}) EXPECT_STREQ(format_int32(pattern, 9), "9") << pattern;
  // The value is taken as 32 bits in spite of the "l": -1 gives 4294967295 and not the 64-bit
  // maximum.
  EXPECT_STREQ(format_int32("%lu", -1), "4294967295");
  EXPECT_STREQ(format_int32("%c", 65), "A");
  EXPECT_STREQ(format_int32_b("[%5d]", 42), "[   42]");
  EXPECT_STREQ(format_int32_c("[%-5d]", 42), "[42   ]");
  EXPECT_STREQ(format_double("%Lf", 1.5), "1.500000");
  EXPECT_STREQ(format_double("%.3e", 12345.678), "1.235e+04");
  // Star width -6 and precision -1: left-justified in 6, no precision.
  EXPECT_STREQ(format_int32_star("[%*.*d]", true, -6, true, -1, 42), "[42    ]");
  // The precision asks for four digits, 0042, and the width of 6 then adds two blanks before them.
  EXPECT_STREQ(format_int32_star("[%*.*d]", true, 6, true, 4, 42), "[  0042]");
  EXPECT_STREQ(format_double_star("[%*.*f]", true, 8, true, 2, 3.14159), "[    3.14]");
  EXPECT_STREQ(format_int32_b_star("[%*d]", false, 0, false, 0, 7), "[7]");  // "*" -> "0" flag
  EXPECT_STREQ(format_int32_c_star("%*d", true, 3, false, 0, 7), "  7");
  // A star whose precision is not given vanishes and leaves the bare dot. Stars outside the
  // conversion are replaced as well, so the one after "and" also becomes 12.
  EXPECT_STREQ(format_expand_stars("%*.*d and *", true, 12, false, 0), "%12.d and 12");
  EXPECT_STREQ(format_expand_stars("%.*f", false, 0, true, 3), "%.3f");
}

// Width and precision count code points, neither bytes nor visible characters.
TEST_F(Format, TextByCodePoints) {
  // Three code points in six bytes: width 5 adds two blanks, where a count of bytes would add
  // none.
  const char* three = "\xC3\xA9\xC3\xA9\xC3\xA9";
  EXPECT_EQ(std::string(format_text(three, false, 5, -1)), std::string("  ") + three);
  // A precision of 2 keeps two whole characters, four bytes, and does not cut through a sequence.
  EXPECT_STREQ(format_text(three, false, 0, 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(std::string(format_text(three, true, 5, -1)), std::string(three) + "  ");
  // A negative width means left-justified, with the same result as the flag in the line above.
  EXPECT_EQ(std::string(format_text(three, false, -5, -1)), std::string(three) + "  ");
  // A null text prints as [NULL], six characters, and is padded like other text: two blanks fill
  // the width of 8.
  EXPECT_STREQ(format_text(nullptr, false, 8, -1), "  [NULL]");
  EXPECT_STREQ(format_text("e\xCC\x81", false, 3, -1), " e\xCC\x81");  // two code points
}

// Values are truncated toward zero before the range is checked. So 127.9 still fits 8 signed bits
// and -0.5 passes as unsigned 0, while 128 and -1 are fatal in the Failures table.
TEST_F(Format, ArgumentChecks) {
  EXPECT_EQ(format_int_value_signed(127.9, 8), 127);
  EXPECT_EQ(format_int_value_signed(-128.9, 8), -128);
  EXPECT_EQ(format_int_value_unsigned(-0.5, 8), 0u);
  EXPECT_EQ(format_int_value_unsigned(255.5, 8), 255u);
  EXPECT_EQ(format_value_int64(-3.7), -3);
  // NULL takes the fallback in the second argument; a real value such as -4.9 is truncated to -4
  // and keeps its sign.
  EXPECT_EQ(format_width_value(kNull, 9), 9);
  EXPECT_EQ(format_width_value(-4.9, 9), -4);
  EXPECT_EQ(spc_tab_count(3.9), 3);
  // NULL and negative precisions both mean the default of 6 digits. Infinity is fatal instead, as
  // the Failures table shows.
  EXPECT_EQ(fix_digits(kNull), 6);
  EXPECT_EQ(fix_digits(-3), 6);
  EXPECT_EQ(fix_digits(2.7), 2);
}

TEST_F(Format, FixInItsFourForms) {
  // 2.5 is an exact tie in binary and rounds to the even neighbour, 2, as printf does.
  EXPECT_STREQ(text_fix(2.5, 0), "2");
  EXPECT_STREQ(text_fix(1.5, 2), "1.50");
  EXPECT_STREQ(text_fix(1.0 / 3.0, -1), "0.333333");
  cmd_dim("src", 2);
  array_set_number_at("src", 0, 1.5);
  array_set_string_at("src", 1, "text");
  array_set_number_at("src", 2, kNull);

  ::testing::internal::CaptureStdout();
  int32_t n = print_fix_array("src", 2);
  // print_fix_array writes through the buffered stdout; without the flush the captured text could
  // still be empty.
  std::fflush(stdout);
  // The string element prints as [NULL] just like the NULL number: only numbers have a FIX form.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1.50,[NULL],[NULL]");
  EXPECT_EQ(n, 3);

  // The numbers become text elements, while text and NULL elements become NULL numbers, so both
  // kinds stand in one array.
  ArrayDesc* t = fix_to_array("dst", "src", 2);
  EXPECT_EQ(t->used_count, 3);
  EXPECT_EQ(t->upper_index, 2);
  Value v0 = array_peek_at("dst", 0);
  ASSERT_EQ(v0.type, kValueText);
  EXPECT_STREQ(v0.text, "1.50");
  EXPECT_TRUE(std::isnan(array_get_number_at("dst", 1)));
  EXPECT_TRUE(std::isnan(array_get_number_at("dst", 2)));

  // Hash keys count from 1 where the array counts from 0, so element 0 is stored under "1" and
  // element 2 under "3".
  EXPECT_EQ(fix_to_hash("h", "src", 1), 3);
  EXPECT_STREQ(hash_get_text("h", "1"), "1.5");
  EXPECT_TRUE(std::isnan(hash_get_number("h", "3")));

  // The target may be the source.
  fix_to_array("src", "src", 0);
  // Source and target are one array here, so the number has to be read before the text replaces
  // it. 1.5 is a tie that goes to the even 2.
  EXPECT_STREQ(array_peek_at("src", 0).text, "2");
}

TEST_F(Format, SpcAndTab) {
  EXPECT_STREQ(text_spc(3, nullptr), "   ");
  // A count of zero or less gives an empty text and is no error.
  EXPECT_STREQ(text_spc(0, "x"), "");
  EXPECT_STREQ(text_spc(-2, "x"), "");
  EXPECT_STREQ(text_spc(2, "ab"), "abab");
  EXPECT_STREQ(text_tab(2), "\t\t");
  // The length limit counts bytes: 4095 times two bytes is 8190 and passes, while 4096 repeats,
  // 8192 bytes, are fatal in the Failures table.
  EXPECT_EQ(std::string(text_spc(4095, "\xC3\xA9")).size(), 8190u);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(print_spc(3, "-"), 3);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "---");
}

// The fatal calls and their messages in one table. EXPECT_EXIT runs its statement in a child
// process, so a call that ends the program does not end the test run.
TEST_F(FormatDeath, Failures) {
  struct Case {
    const char* message;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*call)();
  } cases[] = {
      {"Unsupported FORMAT conversion", [] { format_int32("%s", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%p", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%n", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%1$d", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%d %d", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%f", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%lc", 65); }},
      {"Unsupported FORMAT conversion", [] { format_int32("%Ld", 1); }},
      {"Unsupported FORMAT conversion", [] { format_int32("50%", 1); }},
      {"Unsupported FORMAT conversion", [] { format_double("%d", 1); }},
      {"Unsupported FORMAT conversion", [] { format_double("%ls", 1); }},
      {"Unsupported FORMAT conversion", [] { format_double("%f%%%e", 1); }},
      {"Unresolved FORMAT width", [] { format_int32("%*d", 1); }},
      {"Unresolved FORMAT precision", [] { format_double("%.*f", 1); }},
      {"FORMAT width exceeds 64 MiB limit", [] { format_int32("%67108865d", 1); }},
      {"FORMAT precision exceeds 64 MiB limit", [] { format_double("%.67108865f", 1); }},
      {"FORMAT width exceeds 64 MiB limit", [] { format_int32_star("%*d", true, -67108865, false, 0, 1); }},
      {"FORMAT precision exceeds 64 MiB limit", [] { format_int32_star("%.*d", false, 0, true, 67108865, 1); }},
      {"FORMAT width exceeds 64 MiB limit", [] { format_text("x", false, 67108865, -1); }},
      {"FORMAT integer value must be finite and non-NULL", [] { format_int_value_signed(kNull, 32); }},
      {"FORMAT signed integer value out of range", [] { format_int_value_signed(128, 8); }},
      {"FORMAT unsigned integer value out of range", [] { format_int_value_unsigned(-1, 8); }},
      {"Numeric format value outside signed 64-bit range", [] { format_value_int64(9.3e18); }},
      {"Numeric format width outside integer range", [] { format_width_value(2147483648.0, 0); }},
      {"SPC/TAB count must be finite and non-NULL", [] { text_spc(kNull, "x"); }},
      {"SPC/TAB count outside integer range", [] { text_spc(2147483648.0, "x"); }},
      {"SPC() result is too long", [] { text_spc(4096, "\xC3\xA9"); }},
      {"FIX precision must be finite or NULL", [] { fix_digits(INFINITY); }},
      {"FIX precision outside integer range", [] { fix_digits(3e9); }},
      {"FORMAT precision exceeds 64 MiB limit", [] { text_fix(1, 67108865); }},
      {"Array not found", [] { print_fix_array("nothing", 2); }},
  };
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ExitedWithCode(1), exact(c.message)) << c.message;
}

TEST_F(Format, WidthAtTheLimitPassesTheCheck) {
  // 67108864 is 64 * 1024 * 1024, the largest width allowed; one more is fatal above. Only the
  // check is called, so no text of that size is built.
  format_check_spec("%67108864d");
  SUCCEED();
}

}  // namespace
