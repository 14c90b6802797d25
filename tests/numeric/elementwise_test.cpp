// Element-wise members over arrays in their three forms, and the LERP range.
#include "runtime/numeric/elementwise.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "array_values.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::Elem;
using orvtest::elements;
using orvtest::exact;
using orvtest::fill_array;
using orvtest::fill_numbers;
using orvtest::hash_numbers;
using orvtest::kNull;
using orvtest::printed;
using ::testing::ExitedWithCode;
using Elementwise = orvtest::RuntimeWorkDirTest;

// The three forms of one member, held as function pointers so that tests can go through all
// members in a loop. keyword is the name by which the cases and the Python peer find their entry.
struct Entry {
  const char* keyword;
  int32_t (*print)(const char*);
  ArrayDesc* (*to_array)(const char*, const char*);
  int32_t (*to_hash)(const char*, const char*);
};

// Builds the function names by pasting the stem, so a stem of abs gives cmd_abs_print,
// cmd_abs_to_array and cmd_abs_to_hash. The table follows the member list: a member added there
// appears here too, and MembersAgreeWithPythonMath fails until the peer script knows it.
#define ORV_TEST_ENTRY(stem, keyword) {keyword, cmd_##stem##_print, cmd_##stem##_to_array, cmd_##stem##_to_hash},
const Entry kEntries[] = {ORV_ELEMENTWISE_MEMBERS(ORV_TEST_ENTRY)};
#undef ORV_TEST_ENTRY

TEST_F(Elementwise, PrintFormWritesSettingsAndNumbers) {
  // A text element counts as NULL for a numeric member, and NULL elements are still printed and
  // counted, so the returned count is 4.
  fill_array("a", {-1.0, null(), std::string("A"), 2.0});
  int32_t n = 0;
  EXPECT_EQ(printed([&] { n = cmd_abs_print("a"); }), "1,[NULL],[NULL],2");
  EXPECT_EQ(n, 4);
  // Which NULL results print the __PRINT_NULL text and which print_number's "NULL".
  const struct {
    // The last rows separate the rounding members on -2.5: ROUND goes away from zero to -3, INT
    // down to -3, and FIX and CEIL both give -2. SGN of -0.0 prints without a sign.
    const char* keyword;
    double x;
    const char* expected;
  } cases[] = {
      {"SIN", inf(), "NULL"},   {"COS", -inf(), "NULL"}, {"TAN", inf(), "NULL"},
      {"FRAC", inf(), "NULL"},  {"ASIN", 2, "NULL"},     {"ACOS", -2, "NULL"},
      {"LOG", -1, "[NULL]"},    {"LOG", 0, "[NULL]"},    {"LOG10", 0, "[NULL]"},
      {"SQR", -4, "[NULL]"},    {"FACT", 1.5, "[NULL]"}, {"GAMMA", 0, "[NULL]"},
      {"LGAMMA", -1, "[NULL]"}, {"ACOSH", 0, "[NULL]"},  {"ATANH", 1, "[NULL]"},
      {"LOG1P", -1, "[NULL]"},  {"LOG2", -1, "[NULL]"},  {"ERF", inf(), "[NULL]"},
      {"ERFC", inf(), "[NULL]"}, {"DEG", 3.141592653589793, "180"}, {"SGN", -0.0, "0"},
      {"ROUND", -2.5, "-3"},    {"INT", -2.5, "-3"},     {"FIX", -2.5, "-2"},
      {"CEIL", -2.5, "-2"},     {"CBRT", -27, "-3"},     {"EXP", 0, "1"},
  };
  for (const auto& c : cases) {
    fill_numbers("a", {c.x});
    // Without this flag a keyword that matches no entry would run no check at all and the row
    // would pass unnoticed.
    bool found = false;
    for (const Entry& e : kEntries) {
      if (std::strcmp(e.keyword, c.keyword) != 0) continue;
      found = true;
      EXPECT_EQ(printed([&] { e.print("a"); }), c.expected) << c.keyword << " " << c.x;
    }
    EXPECT_TRUE(found) << c.keyword;
  }
  // The settings as they are when written.
  opt_set_print_delimiter(" | ");
  // Changed only after the table has run, since its expected texts are written for the earlier
  // settings. SQR is a square root: 4 gives 2, and -4 gives NULL, printed with the new text.
  opt_set_print_null("-");
  fill_numbers("a", {4, -4});
  EXPECT_EQ(printed([] { cmd_sqr_print("a"); }), "2 | -");
}

TEST_F(Elementwise, ArrayAndHashForms) {
  fill_numbers("a", {2});
  const double asin2 = rt_null_value();
  cmd_asin_to_array("r", "a");
  EXPECT_EQ(elements("r"), std::vector<Elem>{kNull});
  EXPECT_EQ(cmd_asin_to_hash("h", "a"), 1);
  // The NULL number is a NaN, which compares unequal even to itself, so both sides are tested with
  // isnan instead of ==.
  EXPECT_TRUE(std::isnan(hash_get_number("h", "1")) && std::isnan(asin2));
  // From here arrays start at index 1, so two results give an upper index of 2 and not 1. The hash
  // was keyed from "1" under base 0 already.
  opt_set_base(1);
  fill_numbers("a", {4, -4});
  cmd_sqr_to_array("r", "a");
  EXPECT_EQ(elements("r"), (std::vector<Elem>{2.0, kNull}));
  EXPECT_EQ(array_find("r")->upper_index, 2);
  EXPECT_EQ(cmd_sqr_to_hash("h", "a"), 2);
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{2.0, kNull}));
  // A second call replaces every key of the first.
  fill_numbers("a", {9});
  cmd_sqr_to_hash("h", "a");
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{3.0}));
  EXPECT_EQ(hash_count("h"), 1);
  // DEG and RAD are the exact products.
  fill_numbers("a", {3.141592653589793});
  cmd_deg_to_array("r", "a");
  EXPECT_EQ(elements("r"), std::vector<Elem>{180.0});
  fill_numbers("a", {180});
  cmd_rad_to_array("r", "a");
  EXPECT_EQ(elements("r"), std::vector<Elem>{3.141592653589793});
}

TEST_F(Elementwise, ClampAndRoundDigits) {
  fill_array("a", {-5.0, 5.0, 15.0, null(), std::string("x")});
  // The bounds are given in falling order and still act as the range 0 to 10: -5 becomes 0, 5
  // stays and 15 becomes 10. NULL and text elements give NULL.
  cmd_clamp_to_array("r", "a", 10, 0);
  EXPECT_EQ(elements("r"), (std::vector<Elem>{0.0, 5.0, 10.0, kNull, kNull}));
  // A NULL or infinite bound makes the whole result NULL, even for elements the other bound would
  // have decided.
  for (const double bad : {null(), inf()}) {
    cmd_clamp_to_array("r", "a", bad, 10);
    EXPECT_EQ(elements("r"), (std::vector<Elem>{kNull, kNull, kNull, kNull, kNull}));
  }
  EXPECT_EQ(printed([] { cmd_clamp_print("a", null(), 1); }), "[NULL],[NULL],[NULL],[NULL],[NULL]");
  // To 2 digits, 1.2345 goes down to 1.23, and -1.2355 goes to -1.24, away from zero. To 0 digits,
  // the tie at 2.5 gives 3.
  fill_numbers("a", {1.2345, -1.2355, 2.5});
  cmd_round_digits_to_array("r", "a", 2);
  EXPECT_EQ(elements("r"), (std::vector<Elem>{1.23, -1.24, 2.5}));
  EXPECT_EQ(cmd_round_digits_to_hash("h", "a", 0), 3);
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{1.0, -1.0, 3.0}));
  EXPECT_EQ(printed([] { cmd_round_digits_print("a", null()); }), "[NULL],[NULL],[NULL]");
}

TEST_F(Elementwise, InPlaceAndSharedStorage) {
  cmd_dim("a", 9);  // ten slots, used count 0: all ten count
  for (int i = 0; i < 10; ++i) array_set_number_at("a", i, -i);
  // Set by hand, so that the case of a zero count is tested whatever count the writes above left
  // behind.
  array_find("a")->used_count = 0;
  array_assign("b", "a");  // b shares a's storage
  // Writing in place has to give a storage of its own first. If the results went into the shared
  // one, b would change too, and its last element would read 9 instead of -9.
  ArrayDesc* r = cmd_abs_to_array("a", "a");
  EXPECT_EQ(r, array_find("a"));
  EXPECT_EQ(r->used_count, 10);
  EXPECT_EQ(orvtest::numbers_of("a"), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(orvtest::numbers_of("b")[9], -9);
  // A used count below the slots: only those are results, and in place the upper index stays.
  array_find("a")->used_count = 3;
  cmd_sgn_to_array("a", "a");
  EXPECT_EQ(array_find("a")->upper_index, 9);
  EXPECT_EQ(array_find("a")->used_count, 3);
  // Slot 5 lies past the used count. It keeps the 5 from the ABS call, where SGN would have made
  // it 1.
  EXPECT_EQ(array_slot_number(array_find("a"), 5), 5);
  int32_t printed_count = 0;
  EXPECT_EQ(printed([&] { printed_count = cmd_sgn_print("a"); }), "0,1,1");
  EXPECT_EQ(printed_count, 3);
  // Another target takes exactly the results and the source's shape, even when empty.
  fill_numbers("t", {1, 2, 3, 4, 5, 6, 7, 8});
  // t had eight elements and a has ten slots, but only the three used ones are results, so t ends
  // at index 2.
  cmd_int_to_array("t", "a");
  EXPECT_EQ(array_find("t")->upper_index, 2);
  cmd_dim("e", -1);
  // A mark that does not depend on any element: finding it in t shows that the shape is copied
  // even when there is nothing to compute.
  array_find("e")->fft.planeCount = 3;
  cmd_int_to_array("t", "e");
  EXPECT_EQ(array_find("t")->upper_index, -1);
  EXPECT_EQ(array_find("t")->used_count, 0);
  EXPECT_EQ(array_find("t")->fft.planeCount, 3);
}

TEST_F(Elementwise, PixelArrayStaysAPixelArray) {
  cmd_screen("p", 2, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // A 2 by 2 screen has 2 * 2 * 4 = 16 elements. Adding 0.4 makes each one change under ROUND and
  // come back to its own index, so 15.4 must give 15.
  for (int i = 0; i < 16; ++i) array_set_number_at("p", i, i + 0.4);
  ArrayDesc* r = cmd_round_to_array("q", "p");
  EXPECT_EQ(r->width, 2);
  EXPECT_EQ(r->height, 2);
  EXPECT_EQ(pix_usable_element_count(r), 16);
  EXPECT_EQ(orvtest::numbers_of("q")[15], 15);
}

TEST_F(Elementwise, MissingSourceIsFatalBeforeTheHashIsMade) {
  // EXPECT_EXIT runs the call in a child process, so the fatal stop ends the child with status 1
  // and the test goes on.
  EXPECT_EXIT(cmd_abs_print("none"), ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(cmd_abs_to_array("t", "none"), ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(cmd_abs_to_hash("h", "none"), ExitedWithCode(1), "Array not found");
  // Both names are bad here, and the message shows that the source is checked first. With a source
  // that exists, the next case gets as far as the target's name.
  EXPECT_EXIT(cmd_abs_to_array("9bad", "none"), ExitedWithCode(1), "Array not found");
  fill_numbers("a", {1});
  EXPECT_EXIT(cmd_abs_to_array("9bad", "a"), ExitedWithCode(1), "Invalid array name");
}

// Every one-argument member against Python's math module on a few thousand values.
TEST_F(Elementwise, MembersAgreeWithPythonMath) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  std::mt19937_64 rng(24);
  std::vector<double> xs;
  // unit reaches a little past 1 on both sides, so ASIN, ACOS and ATANH are tested inside and
  // outside their domains. tiny stays close to zero, where EXPM1 and LOG1P would lose their digits
  // if worked out through EXP and LOG.
  std::uniform_real_distribution<double> wide(-30, 30), unit(-1.2, 1.2), tiny(-1e-8, 1e-8);
  for (int i = 0; i < 1200; ++i) xs.push_back(wide(rng));
  for (int i = 0; i < 1200; ++i) xs.push_back(unit(rng));
  for (int i = 0; i < 300; ++i) xs.push_back(tiny(rng));
  // Whole numbers give FACT its valid arguments, and those at or below zero meet the poles of
  // GAMMA. In the next line, 170 is the last argument whose factorial fits a double, and 171
  // overflows.
  for (int i = -5; i <= 40; ++i) xs.push_back(i);
  for (double x : {0.5, -0.5, 1.5, -1.5, 2.5, 1e-300, -0.0, 170.0, 171.0}) xs.push_back(x);
  {
    std::FILE* f = std::fopen("x.txt", "w");
    // Hexadecimal notation carries a double without loss, so Python works on the same bits. Its
    // answers come back through float.hex and strtod in the same way.
    for (double x : xs) std::fprintf(f, "%a\n", x);
    std::fclose(f);
  }
  // The script prints one line per member: the keyword, then a word for each x in file order. A
  // domain error becomes N, to be matched by NULL, and an overflow becomes inf. The plain
  // logarithms are wrapped to give N at zero and below.
  orvtest::write_file("peer.py", R"(import math
from decimal import Decimal, ROUND_HALF_UP
xs = [float.fromhex(l) for l in open('x.txt')]
def sgn(x): return 1.0 if x > 0 else (-1.0 if x < 0 else 0.0)
def fact(x):
    if x < 0 or x != math.floor(x): raise ValueError
    return float(math.factorial(int(x))) if x <= 170 else math.inf
def log_pos(f): return lambda x: f(x) if x > 0 else None
members = {
 'ABS': abs, 'INT': math.floor, 'CEIL': math.ceil,
 'ROUND': lambda x: float(Decimal(x).quantize(Decimal(1), rounding=ROUND_HALF_UP)),
 'FIX': math.trunc, 'FRAC': lambda x: x - math.trunc(x), 'SQR': math.sqrt, 'CBRT': math.cbrt,
 'FACT': fact, 'GAMMA': math.gamma, 'LGAMMA': math.lgamma, 'SIN': math.sin, 'SINH': math.sinh,
 'COS': math.cos, 'COSH': math.cosh, 'TAN': math.tan, 'TANH': math.tanh, 'ASINH': math.asinh,
 'ACOSH': math.acosh, 'ATANH': math.atanh, 'ASIN': math.asin, 'ACOS': math.acos, 'SGN': sgn,
 'EXP': math.exp, 'EXPM1': math.expm1, 'LOG': log_pos(math.log), 'LOG1P': math.log1p,
 'LOG2': math.log2, 'ERF': math.erf, 'ERFC': math.erfc, 'LOG10': log_pos(math.log10),
 'DEG': math.degrees, 'RAD': math.radians,
}
for name, f in members.items():
    out = []
    for x in xs:
        try:
            y = f(x)
            out.append('N' if y is None else float(y).hex())
        except ValueError:
            out.append('N')
        except OverflowError:
            out.append('inf')
    print(name, ' '.join(out))
)");
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &output), 0);
  fill_numbers("a", xs);
  std::istringstream lines(output);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    const Entry* entry = nullptr;
    for (const Entry& e : kEntries) {
      if (keyword == e.keyword) entry = &e;
    }
    ASSERT_NE(entry, nullptr) << keyword;
    entry->to_array("r", "a");
    const std::vector<double> ours = orvtest::numbers_of("r");
    // The loop below indexes ours by the position in xs, so a result of another length has to stop
    // the test here.
    ASSERT_EQ(ours.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
      std::string word;
      // The word is read before any continue, which keeps the words in step with xs.
      words >> word;
      const double y = ours[i];
      if (word == "N") {
        EXPECT_TRUE(std::isnan(y)) << keyword << "(" << xs[i] << ") = " << y;
        continue;
      }
      double expected = word == "inf" ? inf() : std::strtod(word.c_str(), nullptr);
      // Python's overflow has no sign; the C library's keeps it.
      if (word == "inf" && y < 0) expected = -inf();
      // The difference of two equal infinities is a NaN, which no tolerance admits, so infinities
      // are compared directly.
      if (std::isinf(expected)) {
        EXPECT_EQ(y, expected) << keyword << "(" << xs[i] << ")";
        continue;
      }
      // Relative for large values and absolute for small ones: an expected 1000 allows 1e-9, and
      // an expected 0.001 allows 1e-12.
      const double tol = 1e-12 * std::max(1.0, std::fabs(expected));
      EXPECT_NEAR(y, expected, tol) << keyword << "(" << xs[i] << ")";
    }
    ++checked;
  }
  // Each line of the peer has found its entry by now; equal counts show that no entry was left
  // without a line.
  EXPECT_EQ(checked, static_cast<int>(std::size(kEntries)));
}

// --- LERP range --------------------------------------------------------------------------------

TEST_F(Elementwise, LerpRangeValues) {
  // The end points are 0 and 10, so each value is ten times t. When start equals end, the range is
  // that single value whichever sign the step has.
  const struct {
    double start, end, step;
    std::vector<double> expected;
  } cases[] = {
      {0, 1, 0.25, {0, 2.5, 5, 7.5, 10}},
      {1, 0, -0.25, {10, 7.5, 5, 2.5, 0}},
      {0.5, 0.5, 1, {5}},
      {0.5, 0.5, -1, {5}},
  };
  for (const auto& c : cases) {
    cmd_lerp_range_to_array("r", 0, 10, c.start, c.end, c.step);
    EXPECT_EQ(orvtest::numbers_of("r"), c.expected) << c.start << " " << c.step;
    EXPECT_EQ(array_find("r")->used_count, static_cast<int32_t>(c.expected.size()));
  }
  // Step 0.1: t accumulates to just below 1, which the tolerance admits.
  cmd_lerp_range_to_array("r", 0, 10, 0, 1, 0.1);
  EXPECT_EQ(orvtest::numbers_of("r").size(), 11u);
  EXPECT_EQ(printed([] { cmd_lerp_range_print(0, 10, 0, 1, 0.1); }), "0,1,2,3,4,5,6,7,8,9,10");
  opt_set_base(1);
  cmd_lerp_range_to_hash("h", 0, 10, 0, 1, 0.5);
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{0.0, 5.0, 10.0}));
  cmd_lerp_range_to_array("r", 0, 10, 0, 1, 0.5);
  EXPECT_EQ(array_find("r")->upper_index, 3);
  // An infinite end point of the interpolation gives NULL values, printed "NULL".
  EXPECT_EQ(printed([] { cmd_lerp_range_print(inf(), 0, 0, 1, 1); }), "NULL,NULL");
}

TEST_F(Elementwise, LerpRangeRefusals) {
  // EXPECT_EXIT takes the message as a regular expression, in which the parentheses of "LERP()"
  // have a meaning of their own. Rows that do not go through exact() use a fragment without them.
  const std::string too_many =
      exact("LERP() range produces too many values / 【LERP関数エラー】LERP()の範囲指定で生成される値が多すぎます。");
  const struct {
    // a is the first end point; the second is 10 in all rows. Near 1e17 neighbouring doubles are
    // 16 apart, so adding 1 changes nothing, and this is refused even when start equals end. In
    // the last row the span 1e308 - (-1e308) overflows to infinity.
    double a, start, end, step;
    std::string message;
  } cases[] = {
      {null(), 0, 1, 1, exact("LERP() range parameters contain NULL / 【LERP関数エラー】LERP()の範囲指定パラメーターにNULLは指定できません。")},
      {0, 0, null(), 1, "range parameters contain NULL"},
      {inf(), 0, inf(), 1, exact("LERP() range parameters must be finite / 【LERP関数エラー】LERP()の範囲指定パラメーターは有限値である必要があります。")},
      {0, 0, 1, 0, exact("LERP() range step cannot be zero / 【LERP関数エラー】LERP()の刻み値に0は指定できません。")},
      {0, 0, 1, -0.25, exact("LERP() range step direction is invalid / 【LERP関数エラー】LERP()の刻み値の向きが範囲と一致していません。")},
      {0, 1, 0, 0.25, "step direction is invalid"},
      // t + step == t: the range would never end.
      {0, 1e17, 1e17 + 1000, 1, too_many},
      {0, 1e17, 1e17, 1, too_many},
      // More values than DIM accepts.
      {0, 0, 3e9, 1, too_many},
      {0, -1e308, 1e308, 1e-300, too_many},
  };
  // The three forms must refuse a range with the same message, so each row is run through all of
  // them.
  for (const auto& c : cases) {
    EXPECT_EXIT(cmd_lerp_range_to_array("r", c.a, 10, c.start, c.end, c.step), ExitedWithCode(1), c.message);
    // The print form writes nothing before it stops.
    EXPECT_EXIT(cmd_lerp_range_print(c.a, 10, c.start, c.end, c.step), ExitedWithCode(1), c.message);
    EXPECT_EXIT(cmd_lerp_range_to_hash("h", c.a, 10, c.start, c.end, c.step), ExitedWithCode(1), c.message);
  }
  // The hash form stops before it empties an existing hash.
  hash_set_number("h", "k", 1);
  EXPECT_EXIT(cmd_lerp_range_to_hash("h", 0, 10, 1e17, 1e17 + 10, 1), ExitedWithCode(1), too_many);
}

TEST_F(Elementwise, LerpRangePrintsNothingWhenRefused) {
  // In a child: the refused range has written no byte to standard output.
  std::fflush(stdout);
  // The capture has to start before the fork, so that the child inherits the redirected output and
  // anything it writes is seen by the parent.
  testing::internal::CaptureStdout();
  pid_t pid = fork();
  if (pid == 0) {
    cmd_lerp_range_print(0, 10, 1e17, 1e17 + 1000, 1);
    // Reached only if the call returns. The status is then 0 and the last check fails. _exit also
    // keeps the child from running exit handlers and flushing buffers it shares in copy with the
    // parent.
    _exit(0);
  }
  int status = 0;
  // The child must have ended before the captured text is read, or late output could be missed.
  waitpid(pid, &status, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
