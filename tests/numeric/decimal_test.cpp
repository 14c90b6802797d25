// DECIMAL(): a table of named cases, random operands against Python's decimal module, the
// digit limits, and the element-wise text, array and hash forms.
#include "runtime/numeric/decimal.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// TEST_F forms a test's suite name from the word it is given, so the alias below puts the long
// tests in a suite of their own, DecimalSlow, on the same fixture class, and they can be picked
// out by name.
class Decimal : public orvtest::RuntimeTest {};
// Its long tests (seconds in the optimised build) run in the release half only.
using DecimalSlow = Decimal;

// The lines Python prints for script, run in the current directory.
std::vector<std::string> python_lines(const std::string& script) {
  // The script gets a fixed name in the current directory, so a caller must have its ScopedWorkDir
  // in place before calling.
  orvtest::write_file("decimal_peer.py", script);
  std::string output;
  // An EXPECT rather than an ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one; callers check the number of lines instead. The message keeps the
  // last 400 characters of the output at most.
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 decimal_peer.py", &output), 0)
      << output.substr(output.size() > 400 ? output.size() - 400 : 0);
  std::istringstream in(output);
  std::vector<std::string> lines;
  // Extraction splits at whitespace, not at line ends. That is enough here because both peer
  // scripts print one word per case, a plain number or NULL; a script printing spaces would shift
  // the results against the samples.
  for (std::string line; in >> line;) lines.push_back(line);
  return lines;
}

// Python's decimal context and the helpers both peer scripts use: the rounding modes by
// their DECIMAL names, a value written in plain notation, and at its own scale.
constexpr const char* kPythonPrelude =
    "import decimal\n"
    "from decimal import Decimal as D\n"
    "ctx = decimal.getcontext(); ctx.prec = 10000; ctx.Emax = 10**7; ctx.Emin = -10**7\n"
    "R = {'ROUND': decimal.ROUND_HALF_UP, 'TRUNC': decimal.ROUND_DOWN,\n"
    "     'FLOOR': decimal.ROUND_FLOOR, 'CEIL': decimal.ROUND_CEILING}\n"
    "def plain(d):\n"
    "    s = format(d, 'f')\n"
    "    return s[1:] if s.startswith('-') and s.strip('-0.') == '' else s\n"
    "def own(d): return plain(d.normalize()) if d != 0 else '0'\n";

// One decimal_op call and the text it must return. n is passed on as it stands, so a row can give
// an operator the wrong operand count. What a slot means depends on op: "/" takes its decimals in
// third and its mode in fourth, while SQRT takes decimals in y and mode in third, and ROUND,
// TRUNC, FLOOR and CEIL take decimals in y.
struct Case {
  const char* op;
  int32_t n;
  const char* x;
  const char* y;
  const char* third;
  const char* fourth;
  const char* expected;
};

TEST_F(Decimal, NamedCases) {
  // Rows worth tracing: ROUND to -2 works in hundreds, so 60 passes the half at 50 and gives 100
  // while 40 gives 0. A count of 1.9 is cut to 1, so 1.25 becomes 1.3. Without a mode, division
  // rounds half away from zero: 1/8 to 2 is 0.125 and gives 0.13. MOD takes the sign of the
  // dividend and refuses fractions. SQRT of 4 accepts the unknown mode because nothing has to be
  // rounded, whereas SQRT of 2 does not.
  const Case cases[] = {
      {"+", 2, "0.1", "0.2", nullptr, nullptr, "0.3"},
      {"-", 2, "1", "1", nullptr, nullptr, "0"},
      {"*", 2, "1.5", "2", nullptr, nullptr, "3"},
      {"*", 2, "-2", "0", nullptr, nullptr, "0"},
      {"+", 2, " 12 ", "0", nullptr, nullptr, "12"},
      {"+", 2, "1e3 ", "0", nullptr, nullptr, "1000"},
      {"+", 2, "1.2.3", "0", nullptr, nullptr, "1.23"},
      {"+", 2, "1.5e-2", "0", nullptr, nullptr, "0.015"},
      {"+", 2, "1e", "0", nullptr, nullptr, "NULL"},
      {"+", 2, ".", "0", nullptr, nullptr, "NULL"},
      {"+", 2, "-", "0", nullptr, nullptr, "NULL"},
      {"+", 2, "", "0", nullptr, nullptr, "NULL"},
      {"+", 2, nullptr, "0", nullptr, nullptr, "NULL"},
      {"+", 2, "1x", "0", nullptr, nullptr, "NULL"},
      {"+", 2, "\t-007.50\n", "0", nullptr, nullptr, "-7.5"},
      {"ROUND", 2, "2.5", "0", nullptr, nullptr, "3"},
      {"ROUND", 2, "-2.5", "0", nullptr, nullptr, "-3"},
      {"ROUND", 2, "2.45", "1", nullptr, nullptr, "2.5"},
      {"ROUND", 2, "1.5", "2", nullptr, nullptr, "1.50"},
      {"ROUND", 2, "0.006", "1", nullptr, nullptr, "0.0"},
      {"ROUND", 2, "0.06", "1", nullptr, nullptr, "0.1"},
      {"ROUND", 2, "6", "-2", nullptr, nullptr, "0"},
      {"ROUND", 2, "60", "-2", nullptr, nullptr, "100"},
      {"ROUND", 2, "-60", "-2", nullptr, nullptr, "-100"},
      {"ROUND", 2, "40", "-2", nullptr, nullptr, "0"},
      {"ROUND", 2, "1.25", "1.9", nullptr, nullptr, "1.3"},
      {"ROUND", 2, "1", "4097", nullptr, nullptr, "NULL"},
      {"ROUND", 2, "1", "NULL", nullptr, nullptr, "NULL"},
      {"FLOOR", 2, "-0.5", "0", nullptr, nullptr, "-1"},
      {"CEIL", 2, "0.5", "0", nullptr, nullptr, "1"},
      {"TRUNC", 2, "-0.5", "0", nullptr, nullptr, "0"},
      {"FLOOR", 2, "1.99", "1", nullptr, nullptr, "1.9"},
      {"/", 4, "1", "3", "5", nullptr, "0.33333"},
      {"/", 4, "2", "3", "0", "ROUND", "1"},
      {"/", 4, "-2", "3", "0", "ROUND", "-1"},
      {"/", 4, "-1", "3", "0", "FLOOR", "-1"},
      {"/", 4, "-1", "3", "0", "CEIL", "0"},
      {"/", 4, "1", "0", "0", nullptr, "NULL"},
      {"/", 4, "1", "3", "-1", nullptr, "NULL"},
      {"/", 4, "10", "4", "0", "ROUND", "3"},
      {"/", 4, "1", "3", "2", "UP", "NULL"},
      {"/", 4, "1", "8", "2", nullptr, "0.13"},
      {"MOD", 2, "7", "3", nullptr, nullptr, "1"},
      {"MOD", 2, "-7", "3", nullptr, nullptr, "-1"},
      {"MOD", 2, "7", "-3", nullptr, nullptr, "1"},
      {"MOD", 2, "7.5", "2", nullptr, nullptr, "NULL"},
      {"MOD", 2, "6", "3", nullptr, nullptr, "0"},
      {"MOD", 2, "6", "0", nullptr, nullptr, "NULL"},
      {"MIN", 2, "2", "2.0", nullptr, nullptr, "2"},
      {"MAX", 2, "-1", "-2", nullptr, nullptr, "-1"},
      {"MIN", 2, "-1", "0.5", nullptr, nullptr, "-1"},
      {"SQRT", 3, "2", "5", nullptr, nullptr, "1.41421"},
      {"SQRT", 3, "-1", "5", nullptr, nullptr, "NULL"},
      {"SQRT", 3, "0", "2", nullptr, nullptr, "0.00"},
      {"SQRT", 3, "4", "2", "SIDEWAYS", nullptr, "2.00"},
      {"SQRT", 3, "2", "2", "SIDEWAYS", nullptr, "NULL"},
      {"SQRT", 3, "2", "3", "TRUNC", nullptr, "1.414"},
      {"SIGN", 1, "-0", nullptr, nullptr, nullptr, "0"},
      {"SIGN", 1, "-3.5", nullptr, nullptr, nullptr, "-1"},
      {"SIGN", 1, "0.001", nullptr, nullptr, nullptr, "1"},
      {"ABS", 1, "-1.50", nullptr, nullptr, nullptr, "1.5"},
      {"round", 2, "2.5", "0", nullptr, nullptr, "3"},
      {"Mod", 2, "7", "3", nullptr, nullptr, "1"},
      {"ADD", 2, "1", "1", nullptr, nullptr, "NULL"},
      {"+", 1, "1", "1", nullptr, nullptr, "NULL"},
      {"ABS", 2, "1", "1", nullptr, nullptr, "NULL"},
      {nullptr, 2, "1", "1", nullptr, nullptr, "NULL"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(decimal_op(c.op, c.n, c.x, c.y, c.third, c.fourth), c.expected)
        << (c.op ? c.op : "(null)") << " " << (c.x ? c.x : "(null)") << " " << (c.y ? c.y : "");
}

// The limit lies at 4096 digits, and the cases sit on both sides of it for plain digits, exponents
// and sums.
TEST_F(Decimal, DigitLimits) {
  // Sevens make the square below as long as it can be: 0.777... squared is about 0.605, so the
  // product of two 4096-digit values has the full 4096 + 4096 = 8192 digits.
  std::string d4096(4096, '7'), d4097(4097, '7');
  EXPECT_EQ(std::string(decimal_op("+", 2, d4096.c_str(), "0", nullptr, nullptr)), d4096);
  EXPECT_STREQ(decimal_op("+", 2, d4097.c_str(), "0", nullptr, nullptr), "NULL");
  // A leading zero counts as a digit of the operand: the value still has 4096 significant digits,
  // but the 4097 written ones are refused.
  std::string leading = "0" + d4096;
  EXPECT_STREQ(decimal_op("+", 2, leading.c_str(), "0", nullptr, nullptr), "NULL");
  // 1e4095 written out is a 1 and 4095 zeros, exactly 4096 digits; one more in the exponent makes
  // 4097.
  EXPECT_STREQ(decimal_op("+", 2, "1e4095", "0", nullptr, nullptr), ("1" + std::string(4095, '0')).c_str());
  EXPECT_STREQ(decimal_op("+", 2, "1e4096", "0", nullptr, nullptr), "NULL");
  // Both operands are accepted by themselves, but adding them means aligning them to 200 decimals.
  // The sum then needs 4000 + 200 = 4200 digits, so here it is the result that goes past the
  // limit.
  std::string wide = std::string(4000, '9'), fine = "0." + std::string(199, '0') + "1";
  EXPECT_STREQ(decimal_op("+", 2, wide.c_str(), fine.c_str(), nullptr, nullptr), "NULL");
  // A product is not bound by the digit limit.
  EXPECT_EQ(std::string(decimal_op("*", 2, d4096.c_str(), d4096.c_str(), nullptr, nullptr)).size(), 8192u);
  // A large negative exponent makes a long scale, not many digits.
  EXPECT_EQ(std::string(decimal_op("+", 2, "1e-5000", "0", nullptr, nullptr)), "0." + std::string(4999, '0') + "1");
}

// Random operands of up to 60 digits, every operation against Python's decimal module.
TEST_F(Decimal, AgreesWithPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  // The fixed seed makes the operands the same in each run, so a failure can be repeated. Adding
  // or reordering draws changes all the samples after that point.
  std::mt19937_64 rng(109);
  // Makes an operand as text: 1 to 60 digits, possibly with leading zeros, a point in about three
  // of four cases unless integral is set, a minus in half of them, and a bare "0" about once in
  // twenty.
  auto number = [&](bool integral) {
    int digits = 1 + static_cast<int>(rng() % 60);
    std::string s;
    for (int i = 0; i < digits; ++i) s += static_cast<char>('0' + rng() % 10);
    // The position runs from 0 to the length inclusive, so the point can land before the first
    // digit or after the last. The next two lines complete those forms: ".5" becomes "0.5" and
    // "12." becomes "12.0".
    if (!integral && rng() % 4 != 0) s.insert(rng() % (s.size() + 1), ".");
    if (s.front() == '.') s.insert(0, "0");
    if (s.back() == '.') s.push_back('0');
    // The sign has to come after the point is settled, since the test for a leading point looks at
    // the first character.
    if (rng() % 2) s.insert(0, "-");
    if (rng() % 20 == 0) s = "0";
    return s;
  };
  // The strings own their text, because the operands are built at run time and are needed twice,
  // in the script and in the calls. An empty third or fourth means the argument is not given.
  struct Sample {
    std::string op, x, y, third, fourth;
    int32_t n;
  };
  std::vector<Sample> samples;
  const char* modes[] = {"ROUND", "TRUNC", "FLOOR", "CEIL"};
  // The remainder by 9 chooses the operation, so the kinds are spread evenly: about 166 samples
  // each, and twice that for rounding, which holds two of the nine places. Inside the braces the
  // draws happen from left to right, which keeps the sequence defined.
  for (int i = 0; i < 1500; ++i) {
    switch (i % 9) {
      case 0: samples.push_back({"+", number(false), number(false), "", "", 2}); break;
      case 1: samples.push_back({"-", number(false), number(false), "", "", 2}); break;
      case 2: samples.push_back({"*", number(false), number(false), "", "", 2}); break;
      case 3: samples.push_back({"MIN", number(false), number(false), "", "", 2}); break;
      case 4: samples.push_back({"MAX", number(false), number(false), "", "", 2}); break;
      // Both operands are integral, as MOD answers "NULL" for a fraction and Python would give a
      // number.
      case 5: {
        std::string y = number(true);
        if (y == "0" || y == "-0") y = "7";
        samples.push_back({"MOD", number(true), y, "", "", 2});
        break;
      }
      case 6:
      case 7: {
        // The count runs from -10 to 20. The cast comes before the subtraction because rng() is
        // unsigned, and 3 - 10 would wrap to a huge number instead of giving -7.
        std::string k = std::to_string(static_cast<int>(rng() % 31) - 10);
        samples.push_back({modes[rng() % 4], number(false), k, "", "", 2});
        break;
      }
      default: {
        std::string y = number(false);
        // A divisor made only of zeros, a point and a sign is zero however it is spelled, such as
        // "-0.00", and Python would raise on it and end the script. Division by zero has its own
        // row in NamedCases.
        if (y.find_first_not_of("-0.") == std::string::npos) y = "3";
        samples.push_back({"/", number(false), y, std::to_string(rng() % 51), modes[rng() % 4], 4});
        break;
      }
    }
  }
  std::ostringstream script;
  script << kPythonPrelude
         << "def q(d, k, mode):\n"
          "    return plain(d.quantize(D(1).scaleb(-k), rounding=R[mode]))\n"
          "cases = [\n";
  // Operands go into the script as quoted strings, so Decimal reads their exact digits and no
  // binary float comes between.
  for (const auto& s : samples)
    script << "  ('" << s.op << "', '" << s.x << "', '" << s.y << "', '" << s.third << "', '" << s.fourth << "'),\n";
  // The quotient is first cut, not rounded, at the prelude's 10000 digits, so that q does the only
  // real rounding; rounding twice could carry a value onto a boundary. The remainder of two
  // Decimals has the sign of the dividend, as MOD does, unlike that of Python integers. For a
  // negative k the quantized value has a positive exponent, and own writes it out in full.
  script << "]\n"
            "for op, x, y, t, f in cases:\n"
            "    a, b = D(x), D(y)\n"
            "    if op == '+': r = own(a + b)\n"
            "    elif op == '-': r = own(a - b)\n"
            "    elif op == '*': r = own(a * b)\n"
            "    elif op == 'MIN': r = own(min(a, b))\n"
            "    elif op == 'MAX': r = own(max(a, b))\n"
            "    elif op == 'MOD': r = own(a % b)\n"
            "    elif op == '/':\n"
            "        with decimal.localcontext() as c:\n"
            "            c.rounding = decimal.ROUND_DOWN\n"
            "            exact = a / b\n"
            "        r = q(exact, int(t), f)\n"
            "    else:\n"
            "        k = int(y)\n"
            "        r = q(a, k, op) if k >= 0 else own(a.quantize(D(1).scaleb(-k), rounding=R[op]))\n"
            "    print(r)\n";
  std::vector<std::string> lines = python_lines(script.str());
  // An ASSERT, because the loop indexes lines by sample and a script that stopped early would
  // leave it short.
  ASSERT_EQ(lines.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    const std::string& expected = lines[i];
    // Turns the empty string back into a null pointer, the form in which decimal_op gets an
    // argument that was not given.
    const char* third = s.third.empty() ? nullptr : s.third.c_str();
    const char* fourth = s.fourth.empty() ? nullptr : s.fourth.c_str();
    EXPECT_EQ(decimal_op(s.op.c_str(), s.n, s.x.c_str(), s.y.c_str(), third, fourth), expected)
        << s.op << " " << s.x << " " << s.y << " " << s.third << " " << s.fourth;
  }
}

// SQRT to 1, 30, 2048 and 4096 decimals in every rounding mode against Python's decimal,
// for zero, tiny and huge values, perfect squares and values of many digits. Python's square
// root rounds half-even at the context precision whatever the context's rounding, so the
// script takes it further digits past the decimals asked for and then quantizes in the mode,
// taking more digits while the root lies too close to a rounding boundary to settle it.
// A result of more than 4096 digits is "NULL", as for every result with a count of decimals.
TEST_F(DecimalSlow, SqrtAgreesWithPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  std::mt19937_64 rng(2109);
  // The first digit is drawn from 1 to 9, so the text has exactly count significant digits and
  // does not fall short of the length the case is meant to test.
  auto digits = [&](size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += static_cast<char>('0' + (i == 0 ? 1 + rng() % 9 : rng() % 10));
    return s;
  };
  const std::string nines(4096, '9');
  // The same pattern as 99 * 99 = 9801: 2047 nines, an 8, 2047 zeros and a 1, in all 4096 digits.
  // The root is 2048 nines, so 2048 decimals fill the limit exactly and 4096 decimals exceed it.
  const std::string square_4096 = std::string(2047, '9') + "8" + std::string(2047, '0') + "1";  // (10^2048 - 1)^2
  // Perfect squares such as 0.0625 and 144 take the exact path, and 2 or 10 need rounding. 1e4094
  // has an even exponent and the root 10^2047, while 1e4095 has an odd one and an irrational root.
  // 1e-999999 has a root that is far below the last decimal but not zero.
  const std::vector<std::string> values = {
      "0", "0.0000000001", "1e-7", "1e-5000", "1e-999999", "0.5", "0.0625", "4", "144",
      "152415787532388367501905199875019052100", "1e4094", square_4096, "2", "10", "2e400", nines,
      "1e4095", "3." + digits(4000), digits(4096), "0." + digits(4000), "123456789.987654321"};
  const int32_t precisions[] = {1, 30, 2048, 4096};
  const char* modes[] = {"ROUND", "TRUNC", "FLOOR", "CEIL"};
  struct Sample {
    std::string value;
    int32_t k;
    const char* mode;
  };
  std::vector<Sample> samples;
  for (size_t v = 0; v < values.size(); ++v) {
    for (int32_t k : precisions) {
      // Every mode at the short precisions; the long ones turn through the modes by value.
      if (k <= 30) {
        for (const char* mode : modes) samples.push_back({values[v], k, mode});
      } else {
        // Both long precisions are multiples of 4, so the mode depends on v alone: value 1 gets
        // TRUNC at 2048 and at 4096. That makes 21 * (2 * 4 + 2) = 210 samples.
        samples.push_back({values[v], k, modes[(v + static_cast<size_t>(k)) % 4]});
      }
    }
  }
  // In the script, step is one unit in the last digit of the computed root. If the root moved by a
  // step either way still quantizes to the same r, the unseen digits cannot matter; otherwise the
  // next guard is tried, and after the last one the script stops with an error. Exact roots skip
  // this test, as they may lie on a boundary: 2 plus any step goes up under CEIL at every
  // precision.
  std::ostringstream script;
  script << kPythonPrelude
         << "def settled_root(d, k, guard):\n"
          "    ctx.prec = max(d.adjusted(), 0) // 2 + k + guard\n"
          "    with decimal.localcontext() as c:\n"
          "        c.clear_flags()\n"
          "        s = d.sqrt()\n"
          "        exact = not c.flags[decimal.Inexact]\n"
          "    unit = D(1).scaleb(-k)\n"
          "    r = s.quantize(unit)\n"
          "    if not exact:\n"
          "        step = D(1).scaleb(s.adjusted() - ctx.prec + 1)\n"
          "        if (s + step).quantize(unit) != r or (s - step).quantize(unit) != r: return None\n"
          "    return r\n"
          "def root(x, k, mode):\n"
          "    d = D(x)\n"
          "    ctx.rounding = R[mode]\n"
          "    for guard in (40, 400, 5000):\n"
          "        r = settled_root(d, k, guard)\n"
          "        if r is not None: break\n"
          "    else: raise SystemExit('no settled root for %s to %d' % (x[:40], k))\n"
          "    t = plain(r)\n"
          "    return 'NULL' if len(t.replace('.', '').lstrip('0')) > 4096 else t\n"
          "cases = [\n";
  for (const auto& s : samples) script << "  ('" << s.value << "', " << s.k << ", '" << s.mode << "'),\n";
  script << "]\n"
            "for x, k, mode in cases: print(root(x, k, mode))\n";
  std::vector<std::string> lines = python_lines(script.str());
  ASSERT_EQ(lines.size(), samples.size());
  // SQRT gets its count of decimals as text in the y slot and its mode in the third. The failure
  // message cuts the value to 40 characters, since some have thousands.
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    std::string k = std::to_string(s.k);
    EXPECT_EQ(decimal_op("SQRT", 3, s.value.c_str(), k.c_str(), s.mode, nullptr), lines[i])
        << "SQRT " << s.value.substr(0, 40) << " to " << s.k << " " << s.mode;
  }
}

TEST_F(Decimal, SqrtDigits) {
  // The digits a double cannot hold.
  EXPECT_STREQ(decimal_op("SQRT", 3, "2", "30", nullptr, nullptr), "1.414213562373095048801688724210");
  // Negative values, decimals outside 0 .. 4096, and a root past the digit limit are refused.
  EXPECT_STREQ(decimal_op("SQRT", 3, "-0.0001", "30", nullptr, nullptr), "NULL");
  EXPECT_STREQ(decimal_op("SQRT", 3, "2", "4097", nullptr, nullptr), "NULL");
  EXPECT_STREQ(decimal_op("SQRT", 3, "2", "-1", nullptr, nullptr), "NULL");
  // 2 with 4096 decimals has 4097 digits, one too many; with 4095 it fits exactly.
  EXPECT_STREQ(decimal_op("SQRT", 3, "4", "4096", nullptr, nullptr), "NULL");
  EXPECT_EQ(std::string(decimal_op("SQRT", 3, "4", "4095", nullptr, nullptr)), "2." + std::string(4095, '0'));
  // Leading zeros of the result do not count against the limit, so zero can have all 4096
  // decimals.
  EXPECT_EQ(std::string(decimal_op("SQRT", 3, "0", "4096", nullptr, nullptr)), "0." + std::string(4096, '0'));
  // An exact root needs no rounding, so the mode is not examined.
  EXPECT_STREQ(decimal_op("SQRT", 3, "0.0625", "4", "SIDEWAYS", nullptr), "0.2500");
  // The root is 0.25. Four decimals only add zeros, but one decimal has to round it, and then the
  // unknown mode is refused.
  EXPECT_STREQ(decimal_op("SQRT", 3, "0.0625", "1", "SIDEWAYS", nullptr), "NULL");
  // A tail far below the decimals still counts for CEIL.
  EXPECT_STREQ(decimal_op("SQRT", 3, "1e-999999", "3", "CEIL", nullptr), "0.001");
  // The root is about 1 + 5e-31. CEIL has to see that remainder and step up to 1.01, though 30
  // decimals of the root show only zeros.
  EXPECT_STREQ(decimal_op("SQRT", 3, "1.000000000000000000000000000001", "2", "CEIL", nullptr), "1.01");
  EXPECT_STREQ(decimal_op("SQRT", 3, "0.9999999999999999999999", "2", "ROUND", nullptr), "1.00");
}

TEST_F(Decimal, ElementWiseForms) {
  // The 2 is the upper index, so with the base at 0 there are three elements: 1, 2 and NULL.
  cmd_dim("x", 2);
  array_set_number_at("x", 0, 1);
  array_set_number_at("x", 1, 2);
  array_set_number_at("x", 2, rt_null_value());
  // Built from the current print settings, which the joined text uses for its delimiter and its
  // NULL elements. Each operand is passed as a flag, an array name and a scalar, and the flag
  // tells which of the two is read.
  std::string joined = std::string("2") + opt_print_delimiter() + "3" + opt_print_delimiter() + opt_print_null();
  EXPECT_EQ(decimal_text("+", 2, 1, "x", nullptr, 0, nullptr, "1", nullptr, nullptr), joined);
  EXPECT_STREQ(decimal_text("*", 2, 0, nullptr, "1.5", 0, nullptr, "2", nullptr, nullptr), "3");
  EXPECT_STREQ(decimal_text("+", 2, 1, "missing", nullptr, 0, nullptr, "1", nullptr, nullptr), "");

  decimal_to_array("r", "+", 2, 1, "x", nullptr, 0, nullptr, "1", nullptr, nullptr);
  const ArrayDesc* r = array_find("r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->used_count, 3);
  EXPECT_STREQ(array_slot_text(r, 0), "2");
  EXPECT_STREQ(array_slot_text(r, 1), "3");
  EXPECT_TRUE(rt_is_null(array_slot_number(r, 2)));

  // The scalar is on the left here: 10 - 1 = 9 and 10 - 2 = 8. Hash keys count from "1" although
  // the array starts at index 0.
  decimal_to_hash("h", "-", 2, 0, nullptr, "10", 1, "x", nullptr, nullptr, nullptr);
  EXPECT_EQ(hash_count("h"), 3);
  EXPECT_STREQ(hash_get_text("h", "1"), "9");
  EXPECT_STREQ(hash_get_text("h", "2"), "8");
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "3")));

  // A target that is also an operand reads its elements as they were.
  decimal_to_array("x", "+", 2, 1, "x", nullptr, 0, nullptr, "1", nullptr, nullptr);
  const ArrayDesc* x = array_find("x");
  EXPECT_EQ(x->used_count, 3);
  EXPECT_STREQ(array_slot_text(x, 0), "2");
  EXPECT_STREQ(array_slot_text(x, 1), "3");
  EXPECT_TRUE(rt_is_null(array_slot_number(x, 2)));

  // With no array among the operands there are no elements to work on: the target is still made,
  // but empty, with its upper index one below the base.
  decimal_to_array("e", "+", 2, 0, nullptr, "1", 0, nullptr, "1", nullptr, nullptr);
  const ArrayDesc* e = array_find("e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->used_count, 0);
  EXPECT_EQ(e->upper_index, array_option_base() - 1);
}

// X = DECIMAL(op, X, ...), X = DECIMAL(op, ..., X) and X = DECIMAL(op, X, X): a target that
// is also an operand is read as it was, for every operation, over an array of numbers and
// one of texts (the texts an earlier array result leaves). Each element must be what the
// single-value form gives for that element's own text.
TEST_F(Decimal, TargetAsOperand) {
  // The operation and the arguments that stay the same while the array stands as X, as Y or as
  // both. other is null for the one-operand operations, which are run with the array as X only.
  struct Op {
    const char* op;
    int32_t n;
    const char* other;  // the scalar operand beside the array
    const char* third;
    const char* fourth;
  };
  const Op ops[] = {
      {"+", 2, "1", nullptr, nullptr},     {"-", 2, "0.25", nullptr, nullptr}, {"*", 2, "-3", nullptr, nullptr},
      {"/", 4, "7", "3", "FLOOR"},         {"MIN", 2, "2", nullptr, nullptr},  {"MAX", 2, "2", nullptr, nullptr},
      {"MOD", 2, "4", nullptr, nullptr},   {"ABS", 1, nullptr, nullptr, nullptr},
      {"SIGN", 1, nullptr, nullptr, nullptr}, {"ROUND", 2, "2", nullptr, nullptr},
      {"TRUNC", 2, "1", nullptr, nullptr}, {"FLOOR", 2, "-1", nullptr, nullptr}, {"CEIL", 2, "0", nullptr, nullptr},
      {"SQRT", 3, "3", "CEIL", nullptr},
  };
  // The elements' texts; NULL stands for the NULL number in the array of numbers.
  const std::vector<std::string> numbers = {"1.5", "2", "3", "NULL", "-0.5"};
  // Chosen to show that text elements are read as text: two have more digits than a double can
  // hold, "abc" must become NULL, and " 7 " is accepted with its spaces.
  const std::vector<std::string> texts = {"1.5", "0.1000000000000000000001", "-12345678901234567890.5", "abc", " 7 "};
  enum Position { kX, kY, kBoth };
  const int64_t base = array_option_base();
  for (const Op& op : ops) {
    for (Position position : {kX, kY, kBoth}) {
      if (op.n == 1 && position != kX) continue;
      for (bool as_text : {false, true}) {
        const std::vector<std::string>& elements = as_text ? texts : numbers;
        // The array is made anew in each round because the call under test overwrites it with its
        // results. DIM takes the upper index, hence base + size - 1.
        cmd_dim("a", static_cast<double>(base) + static_cast<double>(elements.size()) - 1.0);
        for (size_t i = 0; i < elements.size(); ++i) {
          double index = static_cast<double>(base) + static_cast<double>(i);
          if (as_text) array_set_string_at("a", index, elements[i].c_str());
          else array_set_number_at("a", index, elements[i] == "NULL" ? rt_null_value() : std::stod(elements[i]));
        }
        bool x_array = position != kY, y_array = position != kX;
        std::vector<std::string> expected;
        // The expected texts come from the element strings, not from the array, and before the
        // call changes it. An operation that read an element it had already overwritten would
        // differ from them, most visibly when the array is both operands.
        for (const std::string& e : elements)
          expected.push_back(decimal_op(op.op, op.n, x_array ? e.c_str() : op.other, y_array ? e.c_str() : op.other,
                                        op.third, op.fourth));
        decimal_to_array("a", op.op, op.n, x_array, "a", x_array ? nullptr : op.other, y_array, "a",
                         y_array ? nullptr : op.other, op.third, op.fourth);
        const ArrayDesc* a = array_find("a");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->used_count, static_cast<int32_t>(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) {
          std::string where = std::string(op.op) + (position == kX ? " x" : position == kY ? " y" : " both") +
                              (as_text ? " texts " : " numbers ") + elements[i];
          const char* got = array_slot_text(a, base + static_cast<int64_t>(i));
          // The single-value form says NULL with a word, but an array element has no text at all
          // and holds the NULL number, so the two are checked differently.
          if (expected[i] == "NULL") {
            EXPECT_EQ(got, nullptr) << where;
            EXPECT_TRUE(rt_is_null(array_slot_number(a, base + static_cast<int64_t>(i)))) << where;
          } else {
            EXPECT_STREQ(got, expected[i].c_str()) << where;
          }
        }
      }
    }
  }
}

}  // namespace
